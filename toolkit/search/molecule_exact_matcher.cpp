/*
 * Decides whether two molecules are the same structure under a set of condition flags, by
 * embedding the query in the target and adding tests that leave nothing over. The search first
 * drops implied hydrogens, then compares totals or connected components, prepares per-atom keys
 * and starts the enumerator, which calls back for each atom pair, bond pair and finished
 * embedding. The flags steer all these stages, so they must be set before the search and stay
 * unchanged during it. The static comparison functions take their molecules and flags as arguments
 * and need no matcher instance.
 */
#include "search/molecule_exact_matcher.h"

#include <cstring>

#include "graph/filter.h"
#include "molecule/base_molecule.h"
#include "search/graph_affine_matcher.h"
#include "search/molecule_substructure_matcher.h"

namespace velmor
{
    // With conditionFlags left at 0, bond orders, charges, isotopes and stereo are not compared,
    // and the query may match just some of the target's components.
    MoleculeExactMatcher::MoleculeExactMatcher(BaseMolecule& query, BaseMolecule& target)
        : conditionFlags(0), rmsLimit(0), _query(query), _target(target), _enumerator(target), _useKeys(false)
    {
        // The callbacks are static, so they get back to this object through the context pointer.
        _enumerator.userContext = this;
        _enumerator.vertexMatchCallback = _matchAtoms;
        _enumerator.edgeMatchCallback = _matchBonds;
        _enumerator.embeddingCallback = _embedding;
        _enumerator.setSubgraph(query);
    }

    MoleculeExactMatcher::~MoleculeExactMatcher() = default;

    // Indexed by query atom. Atoms left out of the match hold EmbeddingEnumerator::IGNORED, the
    // value that the component filters and the key builder test for.
    const int* MoleculeExactMatcher::getQueryMapping() const
    {
        return _enumerator.getSubgraphMapping();
    }

    const int* MoleculeExactMatcher::getTargetMapping() const
    {
        return _enumerator.getSupergraphMapping();
    }

    // Call this before find, which takes its counts, components and key degrees from the mapping
    // as it stands at that time.
    void MoleculeExactMatcher::ignoreQueryAtom(int atom)
    {
        _enumerator.ignoreSubgraphVertex(atom);
    }

    void MoleculeExactMatcher::ignoreTargetAtom(int atom)
    {
        _enumerator.ignoreSupergraphVertex(atom);
    }

    bool MoleculeExactMatcher::needCoords() const
    {
        return (conditionFlags & CONDITION_3D) != 0;
    }

    // A terminal hydrogen on a heavier atom is implied by that atom's hydrogen count, so an
    // explicit one must not make two drawings of one structure differ. A labelled hydrogen
    // carries information only when isotopes are compared.
    void MoleculeExactMatcher::ignoreImpliedHydrogens(EmbeddingEnumerator& enumerator, BaseMolecule& molecule,
                                                      bool isQuery, int flags)
    {
        for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
        {
            if (molecule.getAtomNumber(i) != 1)
                continue;
            const Vertex& vertex = molecule.getVertex(i);
            // An isolated hydrogen or one bridging two atoms is kept, because no single
            // neighbour's hydrogen count could stand for it.
            if (vertex.degree() != 1)
                continue;
            // In molecular hydrogen each atom would otherwise be dropped on account of the other,
            // leaving nothing to match.
            if (molecule.getAtomNumber(vertex.neiVertex(vertex.neiBegin())) == 1)
                continue;
            if (molecule.getAtomIsotope(i) != 0 && (flags & CONDITION_ISOTOPE) != 0)
                continue;
            if (isQuery)
                enumerator.ignoreSubgraphVertex(i);
            else
                enumerator.ignoreSupergraphVertex(i);
        }
    }

    bool MoleculeExactMatcher::find()
    {
        if ((conditionFlags & CONDITION_3D) != 0 && !_query.haveXyz)
            throw Error("cannot do 3D match without XYZ in the query");

        // This has to come first: the counts, the decomposition and the keys below all read the
        // mapping and must not see the dropped hydrogens.
        ignoreImpliedHydrogens(_enumerator, _query, true, conditionFlags);
        ignoreImpliedHydrogens(_enumerator, _target, false, conditionFlags);

        if ((conditionFlags & CONDITION_FRAGMENTS) != 0)
        {
            // An embedding sends distinct query atoms and bonds to distinct target ones, so equal
            // totals mean that it covers the whole target. Two atoms against three fail here
            // without a search.
            if (_enumerator.countUnmappedSubgraphVertices() != _enumerator.countUnmappedSupergraphVertices())
                return false;
            if (_enumerator.countUnmappedSubgraphEdges() != _enumerator.countUnmappedSupergraphEdges())
                return false;
        }
        else
        {
            // The decomposers are kept in members because _matchAtoms consults them for every
            // candidate pair when CONDITION_FRAGMENTS is off.
            decomposeMapped(_enumerator, _query, _target, _queryDecomposer, _targetDecomposer);
            // Matched components must have equal sizes, so each query component fills a target
            // component of its own. Three against two cannot fit, while one against two may.
            if (_queryDecomposer->getComponentsCount() > _targetDecomposer->getComponentsCount())
                return false;
        }

        // Atoms of a query molecule may carry constraints instead of plain values, so such pairs
        // go through matchAtoms.
        _useKeys = !_query.isQueryMolecule() && !_target.isQueryMolecule();
        if (_useKeys)
        {
            _buildKeys(_query, _enumerator.getSubgraphMapping(), _queryKeys);
            _buildKeys(_target, _enumerator.getSupergraphMapping(), _targetKeys);
        }

        // The embedding callback returns 0 to accept a mapping and 1 to reject it, so a result of
        // 0 here means that one was accepted.
        return _enumerator.process() == 0;
    }

    // Reads each atom's properties once, so that the many pair tests of the search compare stored
    // integers instead of asking the molecules again.
    void MoleculeExactMatcher::_buildKeys(BaseMolecule& molecule, const int* mapping, std::vector<AtomKey>& keys) const
    {
        // Sized by vertexEnd so that an atom index addresses its key directly, even if the
        // numbering has gaps.
        keys.assign(molecule.vertexEnd(), AtomKey{});
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            AtomKey& key = keys[v];
            key.degree = molecule.getVertex(v).degree();

            // R-sites, pseudo atoms and template atoms need their bits or names compared, which a
            // key does not hold. Only their degree is used; the rest is left to matchAtoms.
            key.special = molecule.isRSite(v) || molecule.isPseudoAtom(v) || molecule.isTemplateAtom(v);
            if (key.special)
                continue;
            key.number = molecule.getAtomNumber(v);
            if ((conditionFlags & CONDITION_ISOTOPE) != 0)
                key.isotope = molecule.getAtomIsotope(v);
            if ((conditionFlags & CONDITION_ELECTRONS) != 0)
            {
                // -100 is the "charge not set" code; it stands for a neutral atom here.
                key.charge = molecule.getAtomCharge(v);
                if (key.charge == -100)
                    key.charge = 0;
                key.valence = molecule.getAtomValence_NoThrow(v, -1);
                // -1 marks a valence that could not be determined. The radical then keeps its
                // default, and _matchKeys compares neither value.
                if (key.valence != -1)
                {
                    key.radical = molecule.getAtomRadical_NoThrow(v, -1);
                    if (key.radical == -1)
                        key.radical = 0;
                }
            }
            if ((conditionFlags & CONDITION_STEREO) != 0)
                key.stereoType = molecule.stereocenters.getType(v);
        }
        // Neighbour lists are symmetric, so walking the few ignored atoms takes each
        // ignored neighbour off the degree without a walk over every atom's neighbours.
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            if (mapping[v] != EmbeddingEnumerator::IGNORED)
                continue;
            const Vertex& vertex = molecule.getVertex(v);
            // A carbon drawn with three ignored hydrogens and one carbon neighbour goes from
            // degree 4 to 1, the same as a carbon drawn without them.
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                keys[vertex.neiVertex(i)].degree--;
        }
    }

    // The plain-atom branch of matchAtoms over the keys.
    inline bool MoleculeExactMatcher::_matchKeys(const AtomKey& query, const AtomKey& target) const
    {
        // These tests must stay in step with matchAtoms. A condition changed in only one of the
        // two would make the answer depend on whether keys are in use.
        if (query.number != target.number)
            return false;
        if ((conditionFlags & CONDITION_ISOTOPE) != 0 && query.isotope != target.isotope)
            return false;
        if ((conditionFlags & CONDITION_ELECTRONS) != 0)
        {
            if (query.charge != target.charge)
                return false;
            // Valence and radical count only when both valences are known: 4 against 3 fails, 4
            // against -1 passes.
            if (query.valence != -1 && target.valence != -1 &&
                (query.valence != target.valence || query.radical != target.radical))
                return false;
        }
        if ((conditionFlags & CONDITION_STEREO) != 0 && query.stereoType != target.stereoType)
            return false;
        return true;
    }

    void MoleculeExactMatcher::decomposeMapped(EmbeddingEnumerator& enumerator, BaseMolecule& query,
                                               BaseMolecule& target, std::unique_ptr<GraphDecomposer>& queryParts,
                                               std::unique_ptr<GraphDecomposer>& targetParts)
    {
        // Only atoms not marked IGNORED enter the components, so the sizes compared later leave
        // out dropped hydrogens on both sides.
        targetParts = std::make_unique<GraphDecomposer>(target);
        Filter targetFilter(enumerator.getSupergraphMapping(), Filter::NEQ, EmbeddingEnumerator::IGNORED);
        targetParts->decompose(&targetFilter);

        queryParts = std::make_unique<GraphDecomposer>(query);
        Filter queryFilter(enumerator.getSubgraphMapping(), Filter::NEQ, EmbeddingEnumerator::IGNORED);
        queryParts->decompose(&queryFilter);
    }

    bool MoleculeExactMatcher::sameComponentSize(const GraphDecomposer& queryParts,
                                                 const GraphDecomposer& targetParts, int queryAtom, int targetAtom)
    {
        const int qc = queryParts.getComponent(queryAtom);
        const int tc = targetParts.getComponent(targetAtom);
        // A negative component number means the atom was filtered out and belongs to no component.
        if (qc < 0 || tc < 0)
            return false;
        // The bond count matters too: a six-membered ring and a chain of six atoms both have 6
        // atoms, but 6 bonds against 5.
        return queryParts.getComponentVerticesCount(qc) == targetParts.getComponentVerticesCount(tc) &&
               queryParts.getComponentEdgesCount(qc) == targetParts.getComponentEdgesCount(tc);
    }

    bool MoleculeExactMatcher::_matchAtoms(Graph&, Graph&, const int*, int queryAtom, int targetAtom, void* context)
    {
        auto& self = *static_cast<MoleculeExactMatcher*>(context);

        // Without whole-molecule counting, equal component sizes are what turns an embedding
        // into an identity component by component.
        if ((self.conditionFlags & CONDITION_FRAGMENTS) == 0 &&
            !sameComponentSize(*self._queryDecomposer, *self._targetDecomposer, queryAtom, targetAtom))
            return false;

        if (self._useKeys)
        {
            const AtomKey& query = self._queryKeys[queryAtom];
            const AtomKey& target = self._targetKeys[targetAtom];
            // The mapping already carries each query bond to a target bond, so equal degrees leave
            // no extra bond at the target atom. A chain end with degree 1 is thus refused a ring
            // atom with degree 2 at once.
            if (query.degree != target.degree)
                return false;
            // If either atom is special, control falls through to matchAtoms, which also rejects
            // pairs of unlike kinds.
            if (!query.special && !target.special)
                return self._matchKeys(query, target);
        }

        return matchAtoms(self._query, self._target, queryAtom, targetAtom, self.conditionFlags);
    }

    bool MoleculeExactMatcher::_matchBonds(Graph&, Graph&, int queryBond, int targetBond, void* context)
    {
        auto& self = *static_cast<MoleculeExactMatcher*>(context);
        return matchBonds(self._query, self._target, queryBond, targetBond, self.conditionFlags);
    }

    bool MoleculeExactMatcher::matchBonds(BaseMolecule& query, BaseMolecule& target, int queryBond, int targetBond,
                                          int flags)
    {
        // Bond orders count as electron data: without this flag a double bond may pair with a
        // single one.
        if ((flags & CONDITION_ELECTRONS) != 0)
            return query.getBondOrder(queryBond) == target.getBondOrder(targetBond);
        return true;
    }

    bool MoleculeExactMatcher::matchAtoms(BaseMolecule& query, BaseMolecule& target, int queryAtom, int targetAtom,
                                          int flags)
    {
        bool queryRSite = query.isRSite(queryAtom);
        bool targetRSite = target.isRSite(targetAtom);
        // For two R-sites the bits alone decide; isotope, charge and stereo are not looked at.
        if (queryRSite && targetRSite)
            return query.getRSiteBits(queryAtom) == target.getRSiteBits(targetAtom);
        if (queryRSite || targetRSite)
            return false;

        bool queryPseudo = query.isPseudoAtom(queryAtom);
        bool targetPseudo = target.isPseudoAtom(targetAtom);
        bool queryTemplate = query.isTemplateAtom(queryAtom);
        bool targetTemplate = target.isTemplateAtom(targetAtom);
        // Equal names are necessary but not sufficient: the pair still goes through the isotope,
        // charge and stereo tests below.
        if (queryPseudo && targetPseudo)
        {
            if (std::strcmp(query.getPseudoAtom(queryAtom), target.getPseudoAtom(targetAtom)) != 0)
                return false;
        }
        else if (queryTemplate && targetTemplate)
        {
            if (std::strcmp(query.getTemplateAtom(queryAtom), target.getTemplateAtom(targetAtom)) != 0)
                return false;
        }
        else if (queryPseudo || targetPseudo || queryTemplate || targetTemplate)
            return false;
        else if (query.getAtomNumber(queryAtom) != target.getAtomNumber(targetAtom))
            return false;

        if ((flags & CONDITION_ISOTOPE) != 0 && query.getAtomIsotope(queryAtom) != target.getAtomIsotope(targetAtom))
            return false;

        if ((flags & CONDITION_ELECTRONS) != 0)
        {
            // -100 is the "charge not set" code; it stands for a neutral atom here.
            int queryCharge = query.getAtomCharge(queryAtom);
            int targetCharge = target.getAtomCharge(targetAtom);
            if (queryCharge == -100)
                queryCharge = 0;
            if (targetCharge == -100)
                targetCharge = 0;
            if (queryCharge != targetCharge)
                return false;

            // Testing only the query atom's kind is enough, since pairs of unlike kinds have
            // already been rejected above.
            if (!queryPseudo && !queryTemplate && !query.isQueryMolecule() && !target.isQueryMolecule())
            {
                int queryValence = query.getAtomValence_NoThrow(queryAtom, -1);
                int targetValence = target.getAtomValence_NoThrow(targetAtom, -1);
                // An unknown valence on either side skips this whole block, including the radical
                // comparison.
                if (queryValence != -1 && targetValence != -1)
                {
                    if (queryValence != targetValence)
                        return false;
                    int queryRadical = query.getAtomRadical_NoThrow(queryAtom, -1);
                    int targetRadical = target.getAtomRadical_NoThrow(targetAtom, -1);
                    if (queryRadical == -1)
                        queryRadical = 0;
                    if (targetRadical == -1)
                        targetRadical = 0;
                    if (queryRadical != targetRadical)
                        return false;
                }
            }
        }

        // Only the type of stereocenter is compared here. The configuration depends on where the
        // neighbours are mapped, so it waits for the full embedding.
        if ((flags & CONDITION_STEREO) != 0 &&
            query.stereocenters.getType(queryAtom) != target.stereocenters.getType(targetAtom))
            return false;

        return true;
    }

    // Runs the checks that need a complete mapping. Returning 1 rejects this embedding and lets
    // the enumerator go on to another one.
    int MoleculeExactMatcher::_embedding(Graph&, Graph&, int* subgraphMap, int* supergraphMap, void* context)
    {
        auto& self = *static_cast<MoleculeExactMatcher*>(context);
        BaseMolecule& query = self._query;
        BaseMolecule& target = self._target;

        if ((self.conditionFlags & CONDITION_STEREO) != 0)
        {
            // When isotopes are not being compared, they must not influence the stereo comparison
            // either.
            bool resetIsotopes = (self.conditionFlags & CONDITION_ISOTOPE) == 0;
            if (!MoleculeStereocenters::checkSub(query, target, subgraphMap, resetIsotopes, nullptr))
                return 1;
            // The first call checks the query's centers against the target; this one, with the
            // inverse mapping, catches centers that only the target has.
            if (!MoleculeStereocenters::checkSub(target, query, supergraphMap, resetIsotopes, nullptr))
                return 1;
            if (!MoleculeCisTrans::checkSub(query, target, subgraphMap))
                return 1;
            if (!MoleculeAlleneStereo::checkSub(query, target, subgraphMap))
                return 1;
            if (!MoleculeAlleneStereo::checkSub(target, query, supergraphMap))
                return 1;
        }

        if ((self.conditionFlags & CONDITION_3D) != 0)
        {
            // Reached only by embeddings that passed any stereo checks. The 3D fit over the mapped
            // atoms then gives the final verdict, with rmsLimit as its tolerance.
            GraphAffineMatcher affine(query, target, subgraphMap);
            affine.cb_get_xyz = MoleculeSubstructureMatcher::getAtomPos;
            return affine.match(self.rmsLimit) ? 0 : 1;
        }

        return 0;
    }
}
