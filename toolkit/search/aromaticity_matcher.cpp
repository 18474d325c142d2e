/*
 * Keeps a state for each query bond during a substructure search and tests a complete embedding
 * against the Kekule structures of the matched target part. While the embedding grows,
 * allowsQueryBond() filters pairs, fixQueryBondState() records the aromaticity of the chosen
 * target bond, and releaseBondsAtAtom() undoes this when an atom is given up. match() relies on
 * those states: it copies the matched target atoms and bonds into a fragment, marks the aromatic
 * bonds that lie in rings, and fixes the demanded orders one by one. The state array is indexed by
 * query bond and has to grow with the query through resizeToQuery().
 */
#include "search/aromaticity_matcher.h"

#include "graph/filter.h"
#include "graph/spanning_tree.h"
#include "molecule/base_molecule.h"
#include "molecule/dearomatization_matcher.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"
#include "molecule/molecule_rgroups.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    constexpr int AROMATIC_ORDER = 4;
    // Every optional part of a molecule: the fragment needs atoms and bonds only.
    constexpr int SKIP_ALL = 1023;

    bool acceptsInRing(const QueryMolecule::Bond& tree, int order)
    {
        // Order and ring topology are asked as a pair, since the bonds tested are aromatic ring
        // bonds. A query bond that accepts order 1 only in a chain thus doesn't count as accepting
        // a single bond here.
        return tree.possibleValuePair(QueryMolecule::OP_BOND_ORDER, order, QueryMolecule::OP_BOND_TOPOLOGY,
                                      TOPOLOGY_RING);
    }
}

AromaticityMatcher::AromaticityMatcher(QueryMolecule& query, BaseMolecule& target, const AromaticityOptions& options)
    : _query(query), _target(target), _options(options), _fragment(target.neu())
{
    _queryBondState.expandFill(query.edgeEnd(), _NOT_FIXED);
}

AromaticityMatcher::~AromaticityMatcher() = default;

bool AromaticityMatcher::isNecessary(QueryMolecule& query)
{
    for (int e = query.edgeBegin(); e != query.edgeEnd(); e = query.edgeNext(e))
    {
        if (!query.aromaticity.canBeAromatic(e))
            continue;
        const QueryMolecule::Bond& tree = query.getBond(e);
        // A bond that can be aromatic but accepts neither order 1 nor 2 needs no Kekule structure,
        // so it gives no reason for a matcher.
        if (tree.possibleValue(QueryMolecule::OP_BOND_ORDER, 1) || tree.possibleValue(QueryMolecule::OP_BOND_ORDER, 2))
            return true;
    }

    MoleculeRGroups& rgroups = query.rgroups;
    const int count = rgroups.getRGroupCount();
    for (int n = 1; n <= count; n++)
    {
        PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
        // R-group fragments are queries of their own and may have R-groups too, hence the
        // recursion.
        for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            if (isNecessary(fragments.at(f).asQueryMolecule()))
                return true;
    }
    return false;
}

void AromaticityMatcher::resizeToQuery()
{
    const int size = _query.edgeEnd();
    // Shrinking drops the states of removed bonds, while growing keeps the existing ones.
    if (size < _queryBondState.size())
        _queryBondState.resize(size);
    else
        _queryBondState.expandFill(size, _NOT_FIXED);
}

int AromaticityMatcher::_state(int queryBond) const
{
    // Bonds beyond the array count as not fixed, so a query that has just grown can be asked about
    // before resizeToQuery().
    if (queryBond < 0 || queryBond >= _queryBondState.size())
        return _NOT_FIXED;
    return _queryBondState[queryBond];
}

bool AromaticityMatcher::allowsQueryBond(int queryBond, bool aromatic) const
{
    switch (_state(queryBond))
    {
    case _FIXED_AROMATIC:
        return aromatic;
    case _FIXED_NOT_AROMATIC:
        return !aromatic;
    default:
        // For a bond not yet fixed, a non-aromatic target bond passes here; an aromatic one needs
        // the query bond to be able to be aromatic.
        return !aromatic || _query.aromaticity.canBeAromatic(queryBond);
    }
}

void AromaticityMatcher::fixQueryBondState(int queryBond, bool aromatic)
{
    const int state = aromatic ? _FIXED_AROMATIC : _FIXED_NOT_AROMATIC;
    if (queryBond >= _queryBondState.size())
        _queryBondState.expandFill(queryBond + 1, _NOT_FIXED);
    int& current = _queryBondState[queryBond];
    // Fixing the same state twice is allowed. A different state means the bond was not released
    // first, and overwriting it would hide that.
    if (current != _NOT_FIXED && current != state)
        throw Error("%s", "bond has already been fixed with another state");
    current = state;
}

void AromaticityMatcher::releaseBondsAtAtom(int queryAtom)
{
    // All bonds at the atom are reset, whether or not the neighbour is still mapped, because a
    // bond needs both ends to have a state.
    const Vertex& vertex = _query.getVertex(queryAtom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int bond = vertex.neiEdge(i);
        if (bond < _queryBondState.size())
            _queryBondState[bond] = _NOT_FIXED;
    }
}

// Only a bond that demands an order, sits on an aromatic target bond and is not itself
// aromatic by the query can be contradicted by the Kekule structures.
bool AromaticityMatcher::_needsKekuleCheck() const
{
    // This cheap scan lets match() return before it builds a fragment.
    for (int e = _query.edgeBegin(); e != _query.edgeEnd(); e = _query.edgeNext(e))
    {
        if (_state(e) != _FIXED_AROMATIC)
            continue;
        if (!_query.getBond(e).hasConstraint(QueryMolecule::OP_BOND_ORDER))
            continue;
        if (_query.getBondOrder(e) != AROMATIC_ORDER)
            return true;
    }
    return false;
}

void AromaticityMatcher::_buildFragment(const int* queryMapping, Array<int>& externalConnectivity)
{
    _atoms.clear();
    for (int v = _query.vertexBegin(); v != _query.vertexEnd(); v = _query.vertexNext(v))
        if (queryMapping[v] >= 0)
            _atoms.push(queryMapping[v]);

    _bonds.clear();
    _bondInFragment.clear();
    _bondInFragment.expandFill(_target.edgeEnd(), 0);
    for (int e = _query.edgeBegin(); e != _query.edgeEnd(); e = _query.edgeNext(e))
    {
        const Edge& edge = _query.getEdge(e);
        const int beg = queryMapping[edge.beg];
        const int end = queryMapping[edge.end];
        // Bonds with an unmapped end are left out. If both ends are mapped, the target must have
        // the bond, or the mapping is not an embedding.
        if (beg < 0 || end < 0)
            continue;
        const int targetBond = _target.findEdgeIndex(beg, end);
        if (targetBond == -1)
            throw Error("%s", "(AromaticityMatcher::match) target edge wasn't found");
        _bonds.push(targetBond);
        _bondInFragment[targetBond] = 1;
    }

    Array<int> mapping;
    _fragment->makeEdgeSubmolecule(_target, _atoms, _bonds, &mapping, SKIP_ALL);

    // Bonds to the rest of the target fix how many electrons each fragment atom can give
    // to the ring; an aromatic one counts as single.
    externalConnectivity.clear();
    externalConnectivity.expandFill(_atoms.size(), 0);
    for (int i = 0; i < _atoms.size(); i++)
    {
        const Vertex& vertex = _target.getVertex(_atoms[i]);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int bond = vertex.neiEdge(k);
            // Only bonds outside the fragment are summed, since the dearomatizer sees the others
            // itself. An atom with one double and one aromatic bond to the outside gets 2 + 1 = 3.
            if (_bondInFragment[bond])
                continue;
            const int order = _target.getBondOrder(bond);
            externalConnectivity[i] += order == AROMATIC_ORDER ? 1 : order;
        }
    }
}

void AromaticityMatcher::_markChainAromaticBonds(Array<int>& marks)
{
    BaseMolecule& fragment = *_fragment;
    marks.clear();
    marks.expandFill(fragment.edgeEnd(), 0);
    for (int e = fragment.edgeBegin(); e != fragment.edgeEnd(); e = fragment.edgeNext(e))
        if (fragment.getBondOrder(e) == AROMATIC_ORDER)
            marks[e] = 1;

    {
        Filter aromaticBonds(marks.ptr(), Filter::EQ, 1);
        SpanningTree tree(fragment, nullptr, &aromaticBonds);
        // The cycle marks go to a separate array because the filter works on the marks buffer;
        // they are copied back only once the tree has been used.
        Array<int> inCycle;
        inCycle.expandFill(fragment.edgeEnd(), 0);
        tree.markAllEdgesInCycles(inCycle.ptr(), 1);
        for (int e = 0; e < marks.size(); e++)
            marks[e] = inCycle[e];
    }

    // An aromatic bond outside every aromatic ring of the fragment has no Kekule order to
    // offer: it is taken out of the dearomatization.
    for (int e = fragment.edgeBegin(); e != fragment.edgeEnd(); e = fragment.edgeNext(e))
    {
        if (marks[e] != 0 || fragment.getBondOrder(e) != AROMATIC_ORDER)
            continue;
        if (fragment.isQueryMolecule())
        {
            QueryMolecule& query = fragment.asQueryMolecule();
            std::unique_ptr<QueryMolecule::Bond> tree = query.releaseBond(e);
            tree->removeConstraints(QueryMolecule::OP_BOND_ORDER);
            query.resetBond(e, QueryMolecule::Bond::und(std::move(tree), std::make_unique<QueryMolecule::Bond>(
                                                                             QueryMolecule::OP_BOND_ORDER, 4)));
        }
        else
            fragment.asMolecule().setBondOrder(e, 1, false);
        marks[e] = 2;
    }
}

bool AromaticityMatcher::match(const int* queryMapping, const int* targetMapping)
{
    if (!_needsKekuleCheck())
        return true;

    Array<int> externalConnectivity;
    _buildFragment(queryMapping, externalConnectivity);
    Array<int> marks;
    _markChainAromaticBonds(marks);

    BaseMolecule& fragment = *_fragment;
    // The storage is declared before the matcher built on it, so it is destroyed after it.
    std::unique_ptr<DearomatizationsStorage> storage;
    std::unique_ptr<DearomatizationMatcher> kekule;
    for (int e = fragment.edgeBegin(); e != fragment.edgeEnd(); e = fragment.edgeNext(e))
    {
        const Edge& edge = fragment.getEdge(e);
        // The fragment is walked, so each bond goes back through _atoms to target atoms and
        // through targetMapping to query atoms.
        const int queryBeg = targetMapping[_atoms[edge.beg]];
        const int queryEnd = targetMapping[_atoms[edge.end]];
        const int queryBond = queryBeg < 0 || queryEnd < 0 ? -1 : _query.findEdgeIndex(queryBeg, queryEnd);
        if (queryBond == -1)
            throw Error("%s", "(AromaticityMatcher::match) query edge wasn't found");
        if (_state(queryBond) != _FIXED_AROMATIC)
            continue;

        const QueryMolecule::Bond& tree = _query.getBond(queryBond);
        // A query bond that takes an aromatic ring bond as it is demands no Kekule order.
        if (acceptsInRing(tree, AROMATIC_ORDER))
            continue;
        // The target bond is aromatic but in no aromatic ring of the fragment, so no Kekule
        // structure can supply the order.
        if (marks[e] == 2)
            return false;
        // Other constraints can't be judged from a bond order and topology alone, so they throw
        // instead of giving a doubtful answer.
        if (!tree.hasNoConstraintExcept({QueryMolecule::OP_BOND_ORDER, QueryMolecule::OP_BOND_TOPOLOGY,
                                         QueryMolecule::OP_BOND_ANY}))
            throw Error("%s", "Only bond with order and topology constraints are supported");

        const bool single = acceptsInRing(tree, 1);
        const bool dbl = acceptsInRing(tree, 2);
        // A tree that accepts both orders, or neither, singles out no order to fix.
        if (single == dbl)
            continue;
        const int order = single ? 1 : 2;

        // The structures are enumerated at the first bond that needs them and reused for the later
        // ones.
        if (!kekule)
        {
            storage = std::make_unique<DearomatizationsStorage>();
            Dearomatizer dearomatizer(fragment, externalConnectivity.ptr(), _options);
            dearomatizer.enumerateDearomatizations(*storage);
            kekule = std::make_unique<DearomatizationMatcher>(*storage, fragment, externalConnectivity.ptr(), false);
        }
        // Later bonds are tested only against the structures that keep the earlier orders.
        if (!kekule->isAbleToFixBond(e, order))
            return false;
        // In a benzene ring matched whole, fixing one bond as double leaves its neighbours single,
        // so a query with two adjacent double bonds fails at the second.
        kekule->fixBond(e, order);
    }
    return true;
}
