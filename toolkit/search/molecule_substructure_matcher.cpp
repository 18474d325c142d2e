#include "search/molecule_substructure_matcher.h"

#include "base/vec3f.h"
#include "graph/embedding_enumerator.h"
#include "molecule/molecule.h"
#include "search/graph_embeddings_storage.h"
#include "search/molecule_neighbourhood_counters.h"

namespace velmor
{
    MoleculeSubstructureMatcher::MoleculeSubstructureMatcher(BaseMolecule& target)
        : keepFirstQueryAtom(false), useAromaticityMatcher(true), usePiSystemsMatcher(false),
          vertexEquivalence(nullptr), fragmentMatchCache(nullptr), highlight(false),
          disableUnfoldingTargetHydrogens(false), disableFoldingQueryHydrogens(false),
          restoreUnfoldedHydrogens(true), match3d(0), rmsThreshold(0), findAllEmbeddings(false),
          findUniqueEmbeddings(false), findUniqueByEdges(false), saveForIteration(false),
          embeddingCallback(nullptr), callbackContext(nullptr), _target(target), _query(nullptr),
          _queryNeiCounters(nullptr), _targetNeiCounters(nullptr), _hUnfolded(false),
          _targetIsQuery(target.isQueryMolecule()), _searchStarted(false), _fragmentDepth(0)
    {
    }

    MoleculeSubstructureMatcher::~MoleculeSubstructureMatcher() = default;

    void MoleculeSubstructureMatcher::setNeiCounters(const MoleculeAtomNeighbourhoodCounters* queryCounters,
                                                     const MoleculeAtomNeighbourhoodCounters* targetCounters)
    {
        _queryNeiCounters = queryCounters;
        _targetNeiCounters = targetCounters;
    }

    void MoleculeSubstructureMatcher::setQuery(QueryMolecule& query)
    {
        // R-group queries need the Markush search, which this matcher does not run; refusing
        // them is better than answering for the core alone.
        if (query.rgroups.getRGroupCount() >= 1)
            throw Error("%s", "queries with R-groups are not supported");
        _query = &query;

        const int end = query.vertexEnd();
        _ignoredMarks.resize(end);
        for (int i = 0; i < end; i++)
            _ignoredMarks[i] = 0;
        if (!disableFoldingQueryHydrogens)
            markIgnoredHydrogens(query, _ignoredMarks.ptr(), 0, 1);
        if (keepFirstQueryAtom && query.vertexCount() > 0)
            _ignoredMarks[query.vertexBegin()] = 0;

        // Stays empty while the query has no 3D constraints: every atom then reads as unused.
        _usedBy3dConstraints.clear();

        _hUnfolded = !disableUnfoldingTargetHydrogens &&
                     _shouldUnfoldTargetHydrogens(query, false, disableFoldingQueryHydrogens) && !_targetIsQuery;

        _groupedQueryAtoms.clear();
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
            if (v < query.component_ids.size() && query.component_ids[v] > 0)
                _groupedQueryAtoms.push(v);

        _ee = std::make_unique<EmbeddingEnumerator>(_target);
        _ee->vertexMatchCallback = _matchAtoms;
        _ee->edgeMatchCallback = _matchBonds;
        _ee->vertexRemovedCallback = _removeAtom;
        _ee->edgeAddedCallback = _addBond;
        _ee->embeddingCallback = _embedding;
        _ee->userContext = this;
        _ee->setSubgraph(query);

        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
        {
            const bool usedBy3d = v < _usedBy3dConstraints.size() && _usedBy3dConstraints[v] != 0;
            if ((_ignoredMarks[v] == 1 && !usedBy3d) || query.isRSite(v))
                _ee->ignoreSubgraphVertex(v);
        }

        _embeddingsStorage.reset();
        _searchStarted = false;
    }

    QueryMolecule& MoleculeSubstructureMatcher::getQuery()
    {
        if (_query == nullptr)
            throw Error("%s", "query not set");
        return *_query;
    }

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

    const GraphEmbeddingsStorage* MoleculeSubstructureMatcher::getEmbeddingsStorage() const
    {
        return _embeddingsStorage.get();
    }

    bool MoleculeSubstructureMatcher::needCoords(int match3d, QueryMolecule& /*query*/)
    {
        return match3d != 0;
    }

    bool MoleculeSubstructureMatcher::find()
    {
        if (_query == nullptr)
            throw Error("%s", "no query");
        if (match3d != 0)
        {
            if (!_query->haveXyz)
                throw Error("%s", "cannot do 3D match without XYZ in the query");
            if (!_target.haveXyz)
                return false;
        }

        int result = 1;
        // The caller's molecule is as it was on every way out, a time-out included: hydrogens
        // added here never outlive the search unless the caller asked to keep them.
        try
        {
            if (_hUnfolded)
            {
                _unfoldTargetHydrogens();
                _ee->validate();
            }
            if (_query->stereocenters.size() == 0)
                _ee->setEquivalenceHandler(vertexEquivalence);
            else
                _ee->setEquivalenceHandler(nullptr);

            _createEmbeddingsStorage();
            _searchStarted = true;
            result = _ee->process();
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

    bool MoleculeSubstructureMatcher::findNext()
    {
        if (_query == nullptr)
            throw Error("%s", "no query");
        // Nothing to continue yet: the enumerator has no search state to resume.
        if (!_searchStarted)
            return find();
        bool found = false;
        try
        {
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

    void MoleculeSubstructureMatcher::_createEmbeddingsStorage()
    {
        _embeddingsStorage = std::make_unique<GraphEmbeddingsStorage>();
        _embeddingsStorage->compareEdges = findUniqueByEdges;
        _embeddingsStorage->checkDuplicates = findUniqueEmbeddings;
        _embeddingsStorage->keepEdges = saveForIteration;
        _embeddingsStorage->keepMapping = saveForIteration;
    }

    bool MoleculeSubstructureMatcher::_matchAtoms(Graph& query, Graph& /*target*/, const int* coreSub, int q, int t,
                                                  void* context)
    {
        MoleculeSubstructureMatcher& self = *static_cast<MoleculeSubstructureMatcher*>(context);
        QueryMolecule& queryMolecule = static_cast<QueryMolecule&>(static_cast<BaseMolecule&>(query));
        BaseMolecule& target = self._target;

        if (self._hUnfolded && &queryMolecule == self._query && q < self._usedBy3dConstraints.size() &&
            self._usedBy3dConstraints[q] != 0 && t < self._unfoldedHydrogenMarkers.size() &&
            self._unfoldedHydrogenMarkers[t] != 0)
            return false;

        // The counts are the cheapest test that rejects most pairs, so it runs first. The
        // other tests have no effect beyond their answer, so the order changes no answer;
        // at most a target whose hydrogens cannot be computed fails later or not at all.
        if (self._queryNeiCounters != nullptr && self._targetNeiCounters != nullptr &&
            !self._queryNeiCounters->testSubstructure(*self._targetNeiCounters, q, t, true))
            return false;

        const unsigned int flags = ~0u;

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

        if (&queryMolecule == self._query && self._groupedQueryAtoms.size() > 0 &&
            q < queryMolecule.component_ids.size() && queryMolecule.component_ids[q] > 0)
        {
            const int group = queryMolecule.component_ids[q];
            const int component = target.vertexComponent(t);
            for (int k = 0; k < self._groupedQueryAtoms.size(); k++)
            {
                const int j = self._groupedQueryAtoms[k];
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

        if (target.stereocenters.getType(t) < queryMolecule.stereocenters.getType(q))
            return false;

        return true;
    }

    bool MoleculeSubstructureMatcher::_matchBonds(Graph& query, Graph& /*target*/, int subIdx, int superIdx,
                                                  void* context)
    {
        MoleculeSubstructureMatcher& self = *static_cast<MoleculeSubstructureMatcher*>(context);
        QueryMolecule& queryMolecule = static_cast<QueryMolecule&>(static_cast<BaseMolecule&>(query));
        return matchQueryBond(&queryMolecule.getBond(subIdx), self._target, subIdx, superIdx, nullptr, ~0u);
    }

    void MoleculeSubstructureMatcher::_removeAtom(Graph& query, int subIdx, void* /*context*/)
    {
        removeAtom(query, subIdx, nullptr);
    }

    void MoleculeSubstructureMatcher::_addBond(Graph& query, Graph& target, int subIdx, int superIdx,
                                               void* /*context*/)
    {
        addBond(query, target, subIdx, superIdx, nullptr);
    }

    void MoleculeSubstructureMatcher::removeAtom(Graph& /*query*/, int /*queryAtom*/,
                                                 AromaticityMatcher* /*aromaticityMatcher*/)
    {
    }

    void MoleculeSubstructureMatcher::addBond(Graph& /*query*/, Graph& /*target*/, int /*queryBond*/,
                                              int /*targetBond*/, AromaticityMatcher* /*aromaticityMatcher*/)
    {
    }

    int MoleculeSubstructureMatcher::_embedding(Graph& /*query*/, Graph& /*target*/, int* coreSub, int* coreSuper,
                                                void* context)
    {
        return static_cast<MoleculeSubstructureMatcher*>(context)->_embedding_common(coreSub, coreSuper);
    }

    int MoleculeSubstructureMatcher::_embedding_common(int* coreSub, int* coreSuper)
    {
        QueryMolecule& query = *_query;
        if (!MoleculeStereocenters::checkSub(query, _target, coreSub, false, nullptr))
            return 1;
        if (!MoleculeCisTrans::checkSub(query, _target, coreSub))
            return 1;
        if (!MoleculeAlleneStereo::checkSub(query, _target, coreSub))
            return 1;

        if (findUniqueEmbeddings || saveForIteration)
            if (!_embeddingsStorage->offerEmbedding(_target, query, coreSub))
                return 1;

        if (highlight)
            _target.highlightSubmolecule(query, coreSub, true);

        if (embeddingCallback != nullptr && !embeddingCallback(query, _target, coreSub, coreSuper, callbackContext))
            return 0;

        return findAllEmbeddings ? 1 : 0;
    }

    bool MoleculeSubstructureMatcher::_isSingleBond(Graph& graph, int bond)
    {
        return static_cast<BaseMolecule&>(graph).getBondOrder(bond) == 1;
    }

    void MoleculeSubstructureMatcher::getAtomPos(Graph& graph, int atom, Vec3f& position)
    {
        position = static_cast<BaseMolecule&>(graph).getAtomXyz(atom);
    }
}
