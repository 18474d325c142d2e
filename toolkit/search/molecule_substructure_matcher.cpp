/*
 * Searches a target molecule for embeddings of a query by driving an EmbeddingEnumerator through
 * static callbacks that get the matcher back as their context. setQuery must come first: it picks
 * the working query, works out what depends on the query and creates the enumerator. find then
 * builds the helpers that depend on the target and runs the search, and findNext resumes it. Atom
 * and bond callbacks prune candidate pairs early, while a complete mapping passes the stereo, 3D,
 * aromaticity and resonance tests before it is stored, highlighted or reported. Hydrogens unfolded
 * for a search are removed afterwards unless the caller keeps them.
 */
#include "search/molecule_substructure_matcher.h"

#include <algorithm>
#include <cmath>

#include "base/cancellation_handler.h"
#include "base/vec3f.h"
#include "graph/embedding_enumerator.h"
#include "graph/filter.h"
#include "graph/graph_decomposer.h"
#include "molecule/molecule.h"
#include "search/aromaticity_matcher.h"
#include "search/edge_rotation_matcher.h"
#include "search/graph_affine_matcher.h"
#include "search/graph_embeddings_storage.h"
#include "search/molecule_3d_constraints_checker.h"
#include "search/molecule_neighbourhood_counters.h"
#include "search/molecule_pi_systems_matcher.h"

namespace velmor
{
    MoleculeSubstructureMatcher::MoleculeSubstructureMatcher(BaseMolecule& target)
        : keepFirstQueryAtom(false), useAromaticityMatcher(true), usePiSystemsMatcher(false),
          vertexEquivalence(nullptr), fragmentMatchCache(nullptr), highlight(false), deferHighlight(false),
          disableUnfoldingTargetHydrogens(false), disableFoldingQueryHydrogens(false),
          restoreUnfoldedHydrogens(true), match3d(0), rmsThreshold(0), findAllEmbeddings(false),
          findUniqueEmbeddings(false), findUniqueByEdges(false), saveForIteration(false),
          embeddingCallback(nullptr), callbackContext(nullptr), _target(target), _query(nullptr),
          _givenQuery(nullptr), _queryNeiCounters(nullptr), _targetNeiCounters(nullptr), _hUnfolded(false),
          _targetIsQuery(target.isQueryMolecule()), _searchStarted(false), _fragmentDepth(0)
    {
        _cancellation = getCancellationHandler();
        _usedRestHydrogens.expandFill(target.vertexEnd(), 0);
    }

    // Defaulted here, where the includes make the helper types complete, as unique_ptr needs in
    // order to delete them.
    MoleculeSubstructureMatcher::~MoleculeSubstructureMatcher() = default;

    // Just the pointers are kept, so both objects must outlive the searches. The count test runs
    // when both are set; with one missing it is skipped.
    void MoleculeSubstructureMatcher::setNeiCounters(const MoleculeAtomNeighbourhoodCounters* queryCounters,
                                                     const MoleculeAtomNeighbourhoodCounters* targetCounters)
    {
        _queryNeiCounters = queryCounters;
        _targetNeiCounters = targetCounters;
    }

    // A query with R-groups is searched through the query held by a MarkushContext, to which
    // fragments get attached, while _givenQuery still points to the caller's. Without R-groups the
    // caller's query is used directly, so it must stay alive as long as the matcher uses it.
    void MoleculeSubstructureMatcher::setQuery(QueryMolecule& query)
    {
        _highlightDeferred = false;
        _givenQuery = &query;
        if (query.rgroups.getRGroupCount() >= 1)
        {
            _markush = std::make_unique<MarkushContext>(query);
            _query = &_markush->query;
        }
        else
        {
            _markush.reset();
            _query = &query;
        }
        _setWorkingQuery(query);
    }

    // Works out which query atoms stay out of the search and whether target hydrogens must be
    // unfolded. The folding options and keepFirstQueryAtom are read here, so they have to be set
    // before setQuery; changing them later has no effect on a query already set.
    void MoleculeSubstructureMatcher::_setWorkingQuery(QueryMolecule& given)
    {
        QueryMolecule& query = *_query;
        const int end = query.vertexEnd();
        _ignoredMarks.resize(end);
        for (int i = 0; i < end; i++)
            _ignoredMarks[i] = 0;
        const bool has3dConstraints = query.constraints_3d.haveConstraints();
        if (!disableFoldingQueryHydrogens)
        {
            markIgnoredHydrogens(query, _ignoredMarks.ptr(), 0, 1);
            if (has3dConstraints)
            {
                // Hydrogens that a 3D constraint refers to get their mark back to 0, since the
                // constraint needs them mapped.
                Molecule3dConstraintsChecker checker(query.constraints_3d);
                checker.markUsedAtoms(_ignoredMarks.ptr(), 0);
            }
        }
        // Comes after the marking, so the first atom stays in the search even if it is a hydrogen
        // marked as ignorable.
        if (keepFirstQueryAtom && query.vertexCount() > 0)
            _ignoredMarks[query.vertexBegin()] = 0;

        // Stays empty while the query has no checking 3D constraints: only those use atoms.
        _usedBy3dConstraints.clear();
        if (given.constraints_3d.haveConstraints())
        {
            // Sized for the larger of the two queries, because the marks come from the caller's
            // query but are looked up by atoms of the working one.
            _usedBy3dConstraints.expandFill(std::max(end, given.vertexEnd()), 0);
            Molecule3dConstraintsChecker checker(given.constraints_3d);
            checker.markUsedAtoms(_usedBy3dConstraints.ptr(), 1);
        }

        _hUnfolded = !disableUnfoldingTargetHydrogens &&
                     _shouldUnfoldTargetHydrogens(query, false, disableFoldingQueryHydrogens) && !_targetIsQuery;

        _groupedQueryAtoms.clear();
        // Collected once so that the grouping test in _matchAtoms loops over these atoms alone; an
        // id of 0 or less means no group.
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
            if (v < query.component_ids.size() && query.component_ids[v] > 0)
                _groupedQueryAtoms.push(v);

        // Of the working query alone: the same for every target it is matched with.
        _aromaticityNecessary = AromaticityMatcher::isNecessary(query);

        _ignoredQueryAtoms.clear();
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
        {
            const bool usedBy3d = v < _usedBy3dConstraints.size() && _usedBy3dConstraints[v] != 0;
            // A marked hydrogen stays in the search when a 3D constraint uses it, but an R-site is
            // left out in either case. The list is kept because targetChanged has to apply it
            // again.
            if ((_ignoredMarks[v] == 1 && !usedBy3d) || query.isRSite(v))
                _ignoredQueryAtoms.push(v);
        }

        _startEnumerator();
    }

    // Replaces the enumerator, so atoms fixed or ignored through the old one are forgotten. The
    // query is set before its atoms are ignored, and _searchStarted goes back to false so that
    // findNext begins with a full find.
    void MoleculeSubstructureMatcher::_startEnumerator()
    {
        _ee = std::make_unique<EmbeddingEnumerator>(_target);
        _wireEnumerator(*_ee);
        _ee->setSubgraph(*_query);
        _ignoreQueryAtoms();

        _embeddingsStorage.reset();
        _searchStarted = false;
    }

    void MoleculeSubstructureMatcher::_ignoreQueryAtoms()
    {
        for (int i = 0; i < _ignoredQueryAtoms.size(); i++)
            _ee->ignoreSubgraphVertex(_ignoredQueryAtoms[i]);
    }

    // Prepares for another search after the content of the same target object has changed, without
    // repeating the query's preparation. Atoms the caller ignored or fixed are not recorded by the
    // matcher, so the caller has to name them again.
    void MoleculeSubstructureMatcher::targetChanged()
    {
        if (_query == nullptr)
            throw Error("%s", "no query");
        _highlightDeferred = false;
        // The host may have put another cancellation handler on the thread since.
        _cancellation = getCancellationHandler();
        // An R-group search may have been left with fragments attached to its working query
        // (a time-out): it starts again from the caller's query.
        if (_markush != nullptr)
        {
            setQuery(*_givenQuery);
            return;
        }
        // The enumerator keeps what it knows of the query (its neighbours and matching
        // order) and starts over on the target as a new one would.
        _ee->setSupergraph(_target);
        _ignoreQueryAtoms();
        _embeddingsStorage.reset();
        _searchStarted = false;
    }

    // The callbacks are static and reach this object through userContext, a raw pointer, so the
    // enumerator must not be used after the matcher is gone.
    void MoleculeSubstructureMatcher::_wireEnumerator(EmbeddingEnumerator& enumerator)
    {
        enumerator.vertexMatchCallback = _matchAtoms;
        enumerator.edgeMatchCallback = _matchBonds;
        enumerator.vertexRemovedCallback = _removeAtom;
        enumerator.edgeAddedCallback = _addBond;
        enumerator.embeddingCallback = _embedding;
        enumerator.userContext = this;
    }

    // For a query with R-groups this is the context's working query, not the object passed to
    // setQuery.
    QueryMolecule& MoleculeSubstructureMatcher::getQuery()
    {
        if (_query == nullptr)
            throw Error("%s", "query not set");
        return *_query;
    }

    // Pins a query atom to a target atom in the current enumerator. Call it after setQuery, which
    // discards earlier pins along with the old enumerator.
    bool MoleculeSubstructureMatcher::fix(int queryAtom, int targetAtom)
    {
        if (_ee == nullptr)
            throw Error("%s", "no query");
        return _ee->fix(queryAtom, targetAtom);
    }

    void MoleculeSubstructureMatcher::ignoreQueryAtom(int atom)
    {
        if (_ee == nullptr)
            throw Error("%s", "no query");
        _ee->ignoreSubgraphVertex(atom);
    }

    void MoleculeSubstructureMatcher::ignoreTargetAtom(int atom)
    {
        if (_ee == nullptr)
            throw Error("%s", "no query");
        _ee->ignoreSupergraphVertex(atom);
    }

    // The mapping belongs to the enumerator, so the pointer must not be kept across setQuery,
    // which replaces it.
    const int* MoleculeSubstructureMatcher::getQueryMapping()
    {
        if (_ee == nullptr)
            throw Error("%s", "no query");
        return _ee->getSubgraphMapping();
    }

    const int* MoleculeSubstructureMatcher::getTargetMapping()
    {
        if (_ee == nullptr)
            throw Error("%s", "no query");
        return _ee->getSupergraphMapping();
    }

    // Null until find has run, and again after setQuery or targetChanged; each find replaces the
    // storage, which ends the life of the one returned before.
    const GraphEmbeddingsStorage* MoleculeSubstructureMatcher::getEmbeddingsStorage() const
    {
        return _embeddingsStorage.get();
    }

    bool MoleculeSubstructureMatcher::needCoords(int match3d, QueryMolecule& query)
    {
        return match3d != 0 || query.constraints_3d.haveConstraints();
    }

    // Atoms that are equivalent in the bond graph may still differ in position or configuration,
    // so the shortcut of trying one for the other is dropped when the query has 3D constraints or
    // stereocenters.
    bool MoleculeSubstructureMatcher::_canUseEquivalenceHeuristic(QueryMolecule& query)
    {
        return !query.constraints_3d.haveConstraints() && query.stereocenters.size() == 0;
    }

    // Runs a new search from the start. Without findAllEmbeddings the answer is whether the
    // enumerator stopped on an embedding, which it signals with 0; with it the search goes on past
    // accepted embeddings, so the answer is read from the storage.
    bool MoleculeSubstructureMatcher::find()
    {
        if (_query == nullptr)
            throw Error("%s", "no query");
        // Missing coordinates in the query are a caller's error and throw, whereas a target
        // without them is merely no match.
        if (match3d != 0)
        {
            if (!_query->haveXyz)
                throw Error("%s", "cannot do 3D match without XYZ in the query");
            if (!_target.haveXyz)
                return false;
        }

        int result = 1;
        _highlightDeferred = false;
        // Highlighting can wait just when one plain mapping describes the result afterwards.
        // Unfolded hydrogens may be removed before then, R-group fragments may be detached, a
        // callback may want to see the highlighted target, and a search for all embeddings has
        // more than one mapping.
        _deferringHighlight = highlight && deferHighlight && _markush == nullptr && !_hUnfolded &&
                              !findAllEmbeddings && embeddingCallback == nullptr;
        // The caller's molecule is as it was on every way out, a time-out included: hydrogens
        // added here never outlive the search unless the caller asked to keep them.
        try
        {
            if (_hUnfolded)
            {
                // Unfolding adds atoms to the target, so the enumerator has to refresh its view of
                // it before the search, and the helpers below are built on the enlarged target.
                _unfoldTargetHydrogens();
                _ee->validate();
            }
            // Sized after unfolding: an empty site may stand for a hydrogen of any target atom.
            const int targetEnd = _target.vertexEnd();
            _usedRestHydrogens.resize(targetEnd);
            for (int i = 0; i < targetEnd; i++)
                _usedRestHydrogens[i] = 0;
            _ee->setEquivalenceHandler(_canUseEquivalenceHeuristic(*_query) ? vertexEquivalence : nullptr);

            if (useAromaticityMatcher && _aromaticityNecessary)
                _aromaticityMatcher = std::make_unique<AromaticityMatcher>(*_query, _target, aromaticityOptions);
            else
                _aromaticityMatcher.reset();

            // Built anew for each search because its systems describe the target as it is now. A
            // target that is itself a query is searched without it.
            if (usePiSystemsMatcher && !_targetIsQuery)
                _piSystemsMatcher = std::make_unique<MoleculePiSystemsMatcher>(_target.asMolecule());
            else
                _piSystemsMatcher.reset();

            if (_query->constraints_3d.haveConstraints())
                _3dConstraintsChecker = std::make_unique<Molecule3dConstraintsChecker>(_query->constraints_3d);
            else
                _3dConstraintsChecker.reset();

            // A fresh storage limits the duplicate test to this search and the findNext calls that
            // continue it.
            _createEmbeddingsStorage();
            _searchStarted = true;
            result = _ee->process();
            // The search stopped at the embedding it accepted: the mapping holds it.
            if (_deferringHighlight && result == 0)
            {
                // Copied, because the enumerator's own mapping changes as soon as the search moves
                // on.
                _deferredMapping.copy(_ee->getSubgraphMapping(), _query->vertexEnd());
                _highlightDeferred = true;
            }
        }
        catch (...)
        {
            if (_hUnfolded && restoreUnfoldedHydrogens)
                _removeUnfoldedHydrogens();
            throw;
        }
        if (_hUnfolded && restoreUnfoldedHydrogens)
            _removeUnfoldedHydrogens();

        if (!findAllEmbeddings)
            return result == 0;
        return _embeddingsStorage != nullptr && !_embeddingsStorage->isEmpty();
    }

    // Carries out the highlight that find put off. The flag is cleared first, so a second call
    // does nothing; setQuery and targetChanged drop a pending highlight, since its mapping would
    // no longer fit.
    void MoleculeSubstructureMatcher::highlightFoundEmbedding()
    {
        if (!_highlightDeferred)
            return;
        _highlightDeferred = false;
        _target.highlightSubmolecule(*_query, _deferredMapping.ptr(), true);
    }

    // Continues the search after the last embedding, or starts one if none has run. The options
    // copied into the storage and the helpers made by find stay in force.
    bool MoleculeSubstructureMatcher::findNext()
    {
        if (_query == nullptr)
            throw Error("%s", "no query");
        // Nothing to continue yet: the enumerator has no search state to resume.
        if (!_searchStarted)
            return find();
        // The embeddings found on highlight as they come, after the deferred one.
        highlightFoundEmbedding();
        _deferringHighlight = false;
        bool found = false;
        try
        {
            // The last call may have removed the unfolded hydrogens, and the search cannot
            // continue on mappings that include them until they are back.
            if (_hUnfolded)
            {
                _unfoldTargetHydrogens();
                // The enumerator's neighbour cache must see the target as it is now.
                _ee->validate();
            }
            found = _ee->processNext();
        }
        catch (...)
        {
            if (_hUnfolded && restoreUnfoldedHydrogens)
                _removeUnfoldedHydrogens();
            throw;
        }
        if (_hUnfolded && restoreUnfoldedHydrogens)
            _removeUnfoldedHydrogens();
        return found;
    }

    // The options are copied here, so changing them after find affects the storage of the next
    // find, not of the current one.
    void MoleculeSubstructureMatcher::_createEmbeddingsStorage()
    {
        _embeddingsStorage = std::make_unique<GraphEmbeddingsStorage>();
        _embeddingsStorage->compareEdges = findUniqueByEdges;
        _embeddingsStorage->checkDuplicates = findUniqueEmbeddings;
        _embeddingsStorage->keepEdges = saveForIteration;
        _embeddingsStorage->keepMapping = saveForIteration;
    }

    // Decides whether query atom q may go to target atom t, given the pairs already in coreSub.
    // The query passed in may differ from the working query, so tests that use data prepared for
    // the working query first compare the addresses.
    bool MoleculeSubstructureMatcher::_matchAtoms(Graph& query, Graph& /*target*/, const int* coreSub, int q, int t,
                                                  void* context)
    {
        MoleculeSubstructureMatcher& self = *static_cast<MoleculeSubstructureMatcher*>(context);
        QueryMolecule& queryMolecule = static_cast<QueryMolecule&>(static_cast<BaseMolecule&>(query));
        BaseMolecule& target = self._target;

        // A query atom used by a 3D constraint must not land on a hydrogen added by unfolding; it
        // has to match an atom the target held before.
        if (self._hUnfolded && &queryMolecule == self._query && q < self._usedBy3dConstraints.size() &&
            self._usedBy3dConstraints[q] != 0 && t < self._unfoldedHydrogenMarkers.size() &&
            self._unfoldedHydrogenMarkers[t] != 0)
            return false;

        // The counts are the cheapest test that rejects most pairs, so it runs first. The
        // other tests have no effect beyond their answer, so the order changes no answer;
        // at most a target whose hydrogens cannot be computed fails later or not at all.
        // Inside a pi system the bond orders are the resonance's business, not the counts'.
        const bool piSystems = self._piSystemsMatcher != nullptr;
        if (self._queryNeiCounters != nullptr && self._targetNeiCounters != nullptr &&
            !self._queryNeiCounters->testSubstructure(*self._targetNeiCounters, q, t, !piSystems))
            return false;

        // Inside a pi system the charge and valence tests are left to the pi-systems matcher.
        unsigned int flags = ~0u;
        // Clears the two lowest bits and leaves the other tests on. acceptEmbedding makes up for
        // them once the whole mapping is known.
        if (piSystems && self._piSystemsMatcher->atomInPiSystem(t))
            flags = ~3u;

        if (!target.isPseudoAtom(t) && !target.isRSite(t) && !target.isTemplateAtom(t))
        {
            int qmin = 0;
            int tmax = 0;
            try
            {
                qmin = queryMolecule.getAtomMinH(q);
            }
            catch (const Exception&)
            {
                qmin = 0;
            }
            // A query that needs 2 hydrogens rejects a target atom that can have at most 1. A
            // target count that throws is taken as 0 and so fails, a negative one lets the pair
            // pass, and a query count that throws demands nothing.
            if (qmin > 0)
            {
                try
                {
                    tmax = target.getAtomMaxH(t);
                }
                catch (const Exception&)
                {
                    tmax = 0;
                }
                if (tmax >= 0 && tmax < qmin)
                    return false;
            }
        }

        // Query atoms with the same group id must lie in one connected component of the target,
        // and those with different ids in different ones. If an atom of group 1 is mapped into
        // component 0, an atom of group 2 is refused there and an atom of group 1 is refused
        // anywhere else.
        if (&queryMolecule == self._query && self._groupedQueryAtoms.size() > 0 &&
            q < queryMolecule.component_ids.size() && queryMolecule.component_ids[q] > 0)
        {
            const int group = queryMolecule.component_ids[q];
            const int component = target.vertexComponent(t);
            for (int k = 0; k < self._groupedQueryAtoms.size(); k++)
            {
                const int j = self._groupedQueryAtoms[k];
                // Pairs with an unmapped atom are left open; they are tested when that atom is
                // placed, as q will be in coreSub by then.
                if (j == q || coreSub[j] < 0)
                    continue;
                const bool sameComponent = target.vertexComponent(coreSub[j]) == component;
                if ((queryMolecule.component_ids[j] == group) != sameComponent)
                    return false;
            }
        }

        if (!_matchQueryAtom(&queryMolecule.getAtom(q), target, t, self.fragmentMatchCache, flags,
                             self._fragmentDepth))
            return false;

        // Compares just the kind of stereocenter; the configuration needs the neighbours mapped
        // and is tested on the complete embedding.
        if (target.stereocenters.getType(t) < queryMolecule.stereocenters.getType(q))
            return false;

        // Mode 1 tests the fit at each added pair and so prunes early, while mode 2 waits for the
        // complete mapping in _embedding_common.
        if (self.match3d == 1 && !self._matchAffine(queryMolecule, coreSub, q, t))
            return false;

        return true;
    }

    // Tests whether the atoms mapped so far, with the new pair added, can be laid over the target.
    // The pair is not yet in coreSub, so it is written into a copy and the enumerator's array
    // stays untouched.
    bool MoleculeSubstructureMatcher::_matchAffine(QueryMolecule& query, const int* coreSub, int q, int t)
    {
        const int end = query.vertexEnd();
        _affineMapping.copy(coreSub, end);
        _affineMapping[q] = t;
        GraphAffineMatcher matcher(query, _target, _affineMapping.ptr());
        matcher.cb_get_xyz = getAtomPos;
        // Counts the whole query even while it is partly mapped, so a partial mapping gets the
        // allowance of the finished one and is not refused too early. With 4 atoms and a threshold
        // of 0.5 the limit is 2 * 0.5 = 1.
        int fitted = query.vertexCount();
        if (query.fixed_atoms_3d.size() > 0)
        {
            matcher.fit_vertices = &query.fixed_atoms_3d;
            fitted = query.fixed_atoms_3d.size();
        }
        // The matcher's limit is on the root of the summed squares, not their mean.
        return matcher.match(std::sqrt(static_cast<float>(fitted)) * rmsThreshold);
    }

    // Tests the fit with rotation about single bonds, one connected part of the mapped query at a
    // time, so the placement of separate parts relative to each other does not count. One part
    // that does not fit rejects the embedding.
    bool MoleculeSubstructureMatcher::_matchConformation(QueryMolecule& query, const int* coreSub)
    {
        Filter mapped(coreSub, Filter::MORE, -1);
        GraphDecomposer decomposer(query);
        const int components = decomposer.decompose(&mapped);
        const int end = query.vertexEnd();
        for (int component = 0; component < components; component++)
        {
            // Atoms of other parts and unmapped atoms stay at -1, which keeps them out of this
            // part's fit.
            _componentMapping.clear();
            _componentMapping.expandFill(end, -1);
            for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
                if (decomposer.getComponent(v) == component)
                    _componentMapping[v] = coreSub[v];
            EdgeRotationMatcher matcher(query, _target, _componentMapping.ptr());
            matcher.cb_get_xyz = getAtomPos;
            matcher.cb_is_rotatable = _isSingleBond;
            matcher.scale_bond_lengths = true;
            if (!matcher.match(rmsThreshold, 0.1f))
                return false;
        }
        return true;
    }

    bool MoleculeSubstructureMatcher::_matchBonds(Graph& query, Graph& /*target*/, int subIdx, int superIdx,
                                                  void* context)
    {
        MoleculeSubstructureMatcher& self = *static_cast<MoleculeSubstructureMatcher*>(context);
        QueryMolecule& queryMolecule = static_cast<QueryMolecule&>(static_cast<BaseMolecule&>(query));
        unsigned int flags = ~0u;
        // Clears bit 2 alone. Inside a pi system the drawn order is one of several possible, so
        // _applyQueryBonds settles it later.
        if (self._piSystemsMatcher != nullptr && self._piSystemsMatcher->bondInPiSystem(superIdx))
            flags = ~4u;
        return matchQueryBond(&queryMolecule.getBond(subIdx), self._target, subIdx, superIdx,
                              self._aromaticityMatcher.get(), flags);
    }

    void MoleculeSubstructureMatcher::_removeAtom(Graph& query, int subIdx, void* context)
    {
        removeAtom(query, subIdx, static_cast<MoleculeSubstructureMatcher*>(context)->_aromaticityMatcher.get());
    }

    void MoleculeSubstructureMatcher::_addBond(Graph& query, Graph& target, int subIdx, int superIdx, void* context)
    {
        addBond(query, target, subIdx, superIdx,
                static_cast<MoleculeSubstructureMatcher*>(context)->_aromaticityMatcher.get());
    }

    // Undoes addBond when the search backtracks: the bonds at the atom lose their fixed state, so
    // the next mapping can set them anew. Without an aromaticity matcher there is no state to
    // undo.
    void MoleculeSubstructureMatcher::removeAtom(Graph& /*query*/, int queryAtom, AromaticityMatcher* aromaticityMatcher)
    {
        if (aromaticityMatcher != nullptr)
            aromaticityMatcher->releaseBondsAtAtom(queryAtom);
    }

    // Records for the aromaticity matcher whether the query bond now lies on an aromatic target
    // bond; a target bond of order 1 or 2 records false.
    void MoleculeSubstructureMatcher::addBond(Graph& /*query*/, Graph& target, int queryBond, int targetBond,
                                              AromaticityMatcher* aromaticityMatcher)
    {
        if (aromaticityMatcher != nullptr)
            aromaticityMatcher->fixQueryBondState(
                queryBond, static_cast<BaseMolecule&>(target).getBondOrder(targetBond) == Molecule::BOND_AROMATIC);
    }

    int MoleculeSubstructureMatcher::_embedding(Graph& /*query*/, Graph& /*target*/, int* coreSub, int* coreSuper,
                                                void* context)
    {
        MoleculeSubstructureMatcher& self = *static_cast<MoleculeSubstructureMatcher*>(context);
        // As long as R-group sites remain, an embedding is an intermediate step. With 2 sites,
        // depths 0 and 1 go on to the next fragment and depth 2 takes the final tests.
        if (self._markush != nullptr && self._markush->depth < self._markush->sites.size())
            return self._embedding_markush(coreSub, coreSuper);
        return self._embedding_common(coreSub, coreSuper);
    }

    // The final tests of a complete mapping. Returning 1 tells the enumerator to go on, be it
    // after a rejection or because more embeddings are wanted; 0 stops it.
    int MoleculeSubstructureMatcher::_embedding_common(int* coreSub, int* coreSuper)
    {
        QueryMolecule& query = *_query;
        if (!MoleculeStereocenters::checkSub(query, _target, coreSub, false, nullptr))
            return 1;
        if (!MoleculeCisTrans::checkSub(query, _target, coreSub))
            return 1;
        if (!MoleculeAlleneStereo::checkSub(query, _target, coreSub))
            return 1;
        if (_3dConstraintsChecker != nullptr && !_3dConstraintsChecker->check(_target, coreSub))
            return 1;
        if (_aromaticityMatcher != nullptr && !_aromaticityMatcher->match(coreSub, coreSuper))
            return 1;
        if (_piSystemsMatcher != nullptr && !_piSystemsMatcher->acceptEmbedding(query, coreSub))
            return 1;
        if (match3d == 2 && !_matchConformation(query, coreSub))
            return 1;

        if (_markush != nullptr && !_checkRGroupConditions())
            return 1;

        // Offered after all the tests, so a rejected mapping never enters the storage. One the
        // storage refuses is neither highlighted nor reported.
        if (findUniqueEmbeddings || saveForIteration)
            if (!_embeddingsStorage->offerEmbedding(_target, query, coreSub))
                return 1;

        if (highlight && !_deferringHighlight)
            _target.highlightSubmolecule(query, coreSub, true);

        // Called after the highlight, so it sees the target already marked. A false answer ends
        // the search even when all embeddings are wanted.
        if (embeddingCallback != nullptr && !embeddingCallback(query, _target, coreSub, coreSuper, callbackContext))
            return 0;

        return findAllEmbeddings ? 1 : 0;
    }

    // Lets the conformation fit turn about bonds of order exactly 1; double, triple and aromatic
    // bonds stay rigid.
    bool MoleculeSubstructureMatcher::_isSingleBond(Graph& graph, int bond)
    {
        return static_cast<BaseMolecule&>(graph).getBondOrder(bond) == 1;
    }

    // Serves query and target alike, since both are BaseMolecule objects behind the Graph
    // reference.
    void MoleculeSubstructureMatcher::getAtomPos(Graph& graph, int atom, Vec3f& position)
    {
        position = static_cast<BaseMolecule&>(graph).getAtomXyz(atom);
    }
}
