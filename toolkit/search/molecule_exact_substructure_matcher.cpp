/*
 * Searches a target for the atoms and bonds of a query: the enumerator proposes pairs and the
 * callbacks here judge them by the exact matcher's static comparisons. find drops implied
 * hydrogens, collects the components of what is left, refuses some pairs by counts and then runs
 * the enumerator; findNext continues that run. The callbacks read the flags during the search, so
 * set them before find.
 */
#include "search/molecule_exact_substructure_matcher.h"

#include "molecule/base_molecule.h"
#include "search/molecule_exact_matcher.h"

namespace velmor
{
    // The flags start as -1, every bit set, so a caller who sets nothing gets all conditions. The
    // enumerator keeps this object's address for the static callbacks.
    MoleculeExactSubstructureMatcher::MoleculeExactSubstructureMatcher(BaseMolecule& query, BaseMolecule& target)
        : conditionFlags(-1), _query(query), _target(target), _enumerator(target), _searchStarted(false)
    {
        _enumerator.userContext = this;
        _enumerator.vertexMatchCallback = _matchAtoms;
        _enumerator.edgeMatchCallback = _matchBonds;
        _enumerator.embeddingCallback = _embedding;
        _enumerator.setSubgraph(query);
    }

    MoleculeExactSubstructureMatcher::~MoleculeExactSubstructureMatcher() = default;

    const int* MoleculeExactSubstructureMatcher::getQueryMapping() const
    {
        return _enumerator.getSubgraphMapping();
    }

    const int* MoleculeExactSubstructureMatcher::getTargetMapping() const
    {
        return _enumerator.getSupergraphMapping();
    }

    void MoleculeExactSubstructureMatcher::ignoreQueryAtom(int atom)
    {
        // Call it before find, which builds the components from the atoms still mapped at that
        // moment.
        _enumerator.ignoreSubgraphVertex(atom);
    }

    void MoleculeExactSubstructureMatcher::ignoreTargetAtom(int atom)
    {
        _enumerator.ignoreSupergraphVertex(atom);
    }

    bool MoleculeExactSubstructureMatcher::find()
    {
        // The hydrogens go first because the components and counts below cover only what the
        // search still maps.
        MoleculeExactMatcher::ignoreImpliedHydrogens(_enumerator, _query, true, conditionFlags);
        MoleculeExactMatcher::ignoreImpliedHydrogens(_enumerator, _target, false, conditionFlags);

        // The vertex callback compares component sizes under FRA, so the components are
        // collected on that path too.
        MoleculeExactMatcher::decomposeMapped(_enumerator, _query, _target, _queryDecomposer, _targetDecomposer);
        if ((conditionFlags & MoleculeExactMatcher::CONDITION_FRAGMENTS) != 0)
        {
            if (_enumerator.countUnmappedSupergraphVertices() < _enumerator.countUnmappedSubgraphVertices())
                return false;
            if (_enumerator.countUnmappedSupergraphEdges() < _enumerator.countUnmappedSubgraphEdges())
                return false;
        }
        else if (_targetDecomposer->getComponentsCount() < _queryDecomposer->getComponentsCount())
            return false;

        // Set only after the count tests, so when a first find is refused by them, findNext
        // returns false without touching the enumerator.
        _searchStarted = true;
        return _enumerator.process() == 0;
    }

    bool MoleculeExactSubstructureMatcher::findNext()
    {
        if (!_searchStarted)
            return false;
        return _enumerator.processNext();
    }

    bool MoleculeExactSubstructureMatcher::_matchAtoms(Graph&, Graph&, const int*, int queryAtom, int targetAtom,
                                                       void* context)
    {
        auto& self = *static_cast<MoleculeExactSubstructureMatcher*>(context);

        // Under FRA a query atom may map only into a component of the same size: a ring of six
        // atoms and six bonds fits no component of seven atoms. find has filled both decomposers
        // before the search calls this.
        if ((self.conditionFlags & MoleculeExactMatcher::CONDITION_FRAGMENTS) != 0 &&
            !MoleculeExactMatcher::sameComponentSize(*self._queryDecomposer, *self._targetDecomposer, queryAtom,
                                                     targetAtom))
            return false;

        return MoleculeExactMatcher::matchAtoms(self._query, self._target, queryAtom, targetAtom,
                                                self.conditionFlags);
    }

    bool MoleculeExactSubstructureMatcher::_matchBonds(Graph&, Graph&, int queryBond, int targetBond, void* context)
    {
        auto& self = *static_cast<MoleculeExactSubstructureMatcher*>(context);
        return MoleculeExactMatcher::matchBonds(self._query, self._target, queryBond, targetBond,
                                                self.conditionFlags);
    }

    int MoleculeExactSubstructureMatcher::_embedding(Graph&, Graph&, int* subgraphMap, int* supergraphMap,
                                                     void* context)
    {
        // Stereo depends on the whole mapping, so it is judged here and not atom by atom.
        // Returning 1 rejects the embedding and 0 accepts it.
        auto& self = *static_cast<MoleculeExactSubstructureMatcher*>(context);
        if ((self.conditionFlags & MoleculeExactMatcher::CONDITION_STEREO) == 0)
            return 0;

        // Allene configurations are not compared here, unlike in the exact matcher.
        bool resetIsotopes = (self.conditionFlags & MoleculeExactMatcher::CONDITION_ISOTOPE) == 0;
        // Stereocentres are checked from the query to the target and back, each way with its own
        // map; cis-trans bonds only from the query.
        if (!MoleculeStereocenters::checkSub(self._query, self._target, subgraphMap, resetIsotopes, nullptr))
            return 1;
        if (!MoleculeStereocenters::checkSub(self._target, self._query, supergraphMap, resetIsotopes, nullptr))
            return 1;
        if (!MoleculeCisTrans::checkSub(self._query, self._target, subgraphMap))
            return 1;
        return 0;
    }
}
