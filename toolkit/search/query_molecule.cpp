// QueryMolecule as a BaseMolecule: tree storage, the molecule questions answered from the
// trees, editing, merging, removal and flipping, bond stereo care and SMARTS components.
#include "search/query_molecule.h"

#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/array_memory.h"
#include "base/array_output.h"
#include "molecule/molecule_dearomatizer.h"
#include "search/query_molecule_aromatizer.h"

using namespace velmor;

namespace
{
    std::unique_ptr<BaseMolecule> createQueryMolecule(const void*)
    {
        // The argument belongs to the factory's signature; a new query molecule needs nothing from
        // it.
        return std::make_unique<QueryMolecule>();
    }

    // Grows an owning array with empty slots up to n entries.
    template <typename T> void coverWithNull(PtrArray<T>& array, int n)
    {
        array.expand(n);
    }

    [[noreturn]] void throwNullTree()
    {
        throw PtrArrayError("add(): null unique_ptr is not allowed; use expand() for null slots");
    }

    // BaseMolecule counts its own object; a query molecule counts the rest of its object
    // and what the heap gives it beyond the bytes of its arrays: the blocks its members
    // take when they are made and the allocator's header of each of its many small array
    // blocks, about 1.3 KB for a one-atom query (measured). A recursive SMARTS holds one
    // such molecule per piece, and hundreds of thousands of them would otherwise take
    // half as much again as the bound on the call's memory lets them count.
    constexpr size_t COUNTED_QUERY_BYTES = sizeof(QueryMolecule) - sizeof(BaseMolecule) + 1344;
}

QueryMolecule::QueryMolecule() : constraints_3d(*this)
{
    // The destructor gives back this same constant. The two calls must stay paired, or the memory
    // count drifts with the number of molecules made and destroyed.
    ArrayMemory::grow(0, COUNTED_QUERY_BYTES);
}

QueryMolecule::~QueryMolecule()
{
    ArrayMemory::release(COUNTED_QUERY_BYTES);
}

PtrReusablePool<BaseMolecule>::Factory QueryMolecule::poolFactory()
{
    // The type index names the concrete class next to the function that creates it, so the two
    // must speak of the same type.
    return PtrReusablePool<BaseMolecule>::Factory{std::type_index(typeid(QueryMolecule)), createQueryMolecule,
                                                  nullptr};
}

// ---------------------------------------------------------------- whole molecule

void QueryMolecule::clear()
{
    // The arrays below run parallel to the base molecule's atom and bond indices. One left
    // uncleared would lend its old entries to new atoms or bonds that get the same index.
    BaseMolecule::clear();
    atom_trees.clear();
    bond_trees.clear();
    constraints_3d.clear();
    fixed_atoms_3d.clear();
    bond_stereo_care.clear();
    min_h_cache.clear();
    max_h_cache.clear();
    implicit_h_cache.clear();
    aromaticity.clear();
    component_ids.clear();
    fragment_smarts.clear();
    updateEditRevision();
}

std::unique_ptr<BaseMolecule> QueryMolecule::neu() const
{
    return std::make_unique<QueryMolecule>();
}

QueryMolecule& QueryMolecule::asQueryMolecule()
{
    return *this;
}

bool QueryMolecule::isQueryMolecule()
{
    return true;
}

void QueryMolecule::optimize()
{
    // Trees are rewritten in place through getAtom, which throws for an atom whose slot is empty.
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        getAtom(i).optimize();
    updateEditRevision();
}

bool QueryMolecule::aromatize(const AromaticityOptions& options)
{
    updateEditRevision();
    return QueryMoleculeAromatizer::aromatizeBonds(*this, options);
}

bool QueryMolecule::dearomatize(const AromaticityOptions& options)
{
    updateEditRevision();
    return MoleculeDearomatizer::dearomatizeMolecule(*this, options);
}

// ---------------------------------------------------------------- trees

void QueryMolecule::_checkTreeDepth(const Node& tree)
{
    // Walks the tree with its own stack, not by recursion, so that measuring a very deep tree
    // cannot exhaust the native stack. The root has depth 1 and a child one more than its parent.
    std::vector<std::pair<const Node*, int>> pending;
    pending.emplace_back(&tree, 1);
    while (!pending.empty())
    {
        const Node* node = pending.back().first;
        const int depth = pending.back().second;
        pending.pop_back();
        if (depth > MAX_TREE_DEPTH)
            throw Error("constraint tree is deeper than %d levels", MAX_TREE_DEPTH);
        for (int i = 0; i < node->children.size(); i++)
            if (node->children.getPtr(i) != nullptr)
                pending.emplace_back(node->children.getPtr(i), depth + 1);
        const Atom* atom = dynamic_cast<const Atom*>(node);
        if (atom == nullptr || !atom->fragment)
            continue;
        // A recursive fragment costs more than a plain level: with the owning leaf at depth 3, the
        // roots of the fragment's atom trees enter at 3 + FRAGMENT_DEPTH_WEIGHT. Nested fragments
        // thus add up against the same limit.
        const PtrArray<Atom>& trees = atom->fragment->atom_trees;
        for (int i = 0; i < trees.size(); i++)
            if (trees.getPtr(i) != nullptr)
                pending.emplace_back(trees.getPtr(i), depth + FRAGMENT_DEPTH_WEIGHT);
    }
}

const QueryMolecule::Atom& QueryMolecule::_tree(int atom) const
{
    // The atom questions below come through here, so an empty slot, such as the one releaseAtom
    // leaves behind, ends in an Error and not in a null dereference.
    const Atom* tree = atom_trees.getPtr(atom);
    if (tree == nullptr)
        throw Error("atom #%d has no constraint tree", atom);
    return *tree;
}

const QueryMolecule::Bond& QueryMolecule::_bondTree(int bond) const
{
    const Bond* tree = bond_trees.getPtr(bond);
    if (tree == nullptr)
        throw Error("bond #%d has no constraint tree", bond);
    return *tree;
}

QueryMolecule::Atom& QueryMolecule::getAtom(int atom)
{
    // A change made through this reference bypasses resetAtom: neither the hydrogen caches nor the
    // edit revision hear of it. allowRGroupOnRSite therefore updates the revision itself.
    return const_cast<Atom&>(_tree(atom));
}

QueryMolecule::Bond& QueryMolecule::getBond(int bond)
{
    return const_cast<Bond&>(_bondTree(bond));
}

std::unique_ptr<QueryMolecule::Atom> QueryMolecule::releaseAtom(int atom)
{
    // Leaves the slot empty and hands the tree to the caller. Until resetAtom fills the slot
    // again, questions about this atom throw.
    updateEditRevision();
    return atom_trees.release(atom);
}

std::unique_ptr<QueryMolecule::Bond> QueryMolecule::releaseBond(int bond)
{
    updateEditRevision();
    return bond_trees.release(bond);
}

void QueryMolecule::resetAtom(int atom, std::unique_ptr<Atom> tree)
{
    // The argument and the slot may hold the same pointer when a caller edited the tree in place.
    // Going on would delete the tree in reset() and then store the dead pointer.
    if (tree && atom >= 0 && atom < atom_trees.size() && atom_trees.getPtr(atom) == tree.get())
    {
        // Already the atom's tree: the slot keeps owning it.
        tree.release();
        updateEditRevision();
        return;
    }
    // Checked before the old tree is destroyed, so that a refused tree leaves the atom as it was.
    if (tree)
        _checkTreeDepth(*tree);
    atom_trees.reset(atom);
    atom_trees.set(atom, std::move(tree));

    // The estimates of the atom and of its neighbours (which count it as a possible
    // hydrogen) are read from the trees.
    if (hasVertex(atom))
    {
        _resetHydrogenCaches(atom);
        const Vertex& vertex = getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            _resetHydrogenCaches(vertex.neiVertex(i));
    }
    updateEditRevision();
}

void QueryMolecule::resetBond(int bond, std::unique_ptr<Bond> tree)
{
    // The same self-assignment case as in resetAtom: the argument gives up its claim without
    // deleting, because the slot still owns the tree.
    if (tree && bond >= 0 && bond < bond_trees.size() && bond_trees.getPtr(bond) == tree.get())
    {
        tree.release();
        updateEditRevision();
        return;
    }
    if (tree)
        _checkTreeDepth(*tree);
    bond_trees.reset(bond);
    bond_trees.set(bond, std::move(tree));
    // This drops the minimum estimates of the whole molecule, not just those of the two ends. The
    // size tests in _resetHydrogenCaches allow for the emptied array.
    min_h_cache.clear();
    if (hasEdge(bond))
    {
        const Edge& edge = getEdge(bond);
        _resetHydrogenCaches(edge.beg);
        _resetHydrogenCaches(edge.end);
    }
    updateEditRevision();
}

int QueryMolecule::addAtom(std::unique_ptr<Atom> tree)
{
    // Both refusals, a null tree and a tree that is too deep, come before the base atom is made,
    // so a failed call does not leave an atom without a tree.
    if (!tree)
        throwNullTree();
    _checkTreeDepth(*tree);
    const int atom = _addBaseAtom();
    coverWithNull(atom_trees, atom + 1);
    atom_trees.set(atom, std::move(tree));
    component_ids.expandFill(atom + 1, 0);
    // expandFill writes only the entries it adds. If the index already lay inside the array, the
    // old component number would survive without this line.
    component_ids[atom] = 0;
    _resetHydrogenCaches(atom);
    updateEditRevision();
    return atom;
}

int QueryMolecule::addBond(int beg, int end, std::unique_ptr<Bond> tree)
{
    if (!tree)
        throwNullTree();
    _checkTreeDepth(*tree);
    const int bond = _addBaseBond(beg, end);
    coverWithNull(bond_trees, bond + 1);
    bond_trees.set(bond, std::move(tree));
    // Goes to the override in this class, which also resets the hydrogen estimates of the atom; a
    // new bond makes them stale.
    invalidateAtom(beg, 2);
    invalidateAtom(end, 2);
    // The bond index may lie within arrays that already hold flags, so both are set explicitly.
    // _flipBond relies on this order and writes its saved flags after addBond returns.
    aromaticity.setCanBeAromatic(bond, false);
    setBondStereoCare(bond, false);
    updateEditRevision();
    return bond;
}

int QueryMolecule::addAtom(int label)
{
    // The R-site leaf starts with no group bits set; allowRGroupOnRSite adds them later. Other
    // labels are taken as element numbers without a check here.
    if (label == 121)
        return addAtom(std::make_unique<Atom>(OP_ATOM_RSITE, 0));
    return addAtom(std::make_unique<Atom>(OP_ATOM_ELEMENT, label));
}

int QueryMolecule::addBond(int beg, int end, int order)
{
    return addBond(beg, end, createQueryMoleculeBond(order, 0, 0));
}

int QueryMolecule::addBond_Silent(int beg, int end, int order)
{
    // The tree is built first, so a failure there leaves the graph unchanged. Unlike addBond, this
    // path does not invalidate the two ends, and their hydrogen estimates stay as they were.
    std::unique_ptr<Bond> tree = createQueryMoleculeBond(order, 0, 0);
    updateEditRevision();
    const int bond = _addBaseBond(beg, end);
    coverWithNull(bond_trees, bond + 1);
    bond_trees.set(bond, std::move(tree));
    aromaticity.setCanBeAromatic(bond, false);
    setBondStereoCare(bond, false);
    updateEditRevision();
    return bond;
}

int QueryMolecule::addTemplateAtom(const char* name)
{
    auto tree = std::make_unique<Atom>(OP_ATOM_TEMPLATE, name);
    // The occurrence goes into the molecule's pool before the atom exists, and the leaf keeps its
    // index. That index is what getTemplateAtomOccurrence returns, so it has meaning only within
    // this molecule's pool.
    const int index = templateOccurrences.add();
    _TemplateOccurrence& occurrence = templateOccurrences.at(index);
    occurrence.nameIdx = templateNames.add(name);
    occurrence.seqId = -1;
    occurrence.displayOption = DisplayOption::Undefined;
    tree->template_occurrence = index;
    return addAtom(std::move(tree));
}

// ---------------------------------------------------------------- atom questions

int QueryMolecule::getAtomNumber(int atom)
{
    // A value is sure only when the constraints settle it. For a query atom that may be nitrogen
    // or oxygen the answer is -1, although possibleAtomNumber accepts both 7 and 8.
    int value;
    return _tree(atom).sureValue(OP_ATOM_ELEMENT, value) ? value : -1;
}

int QueryMolecule::getAtomCharge(int atom)
{
    // The marker for an unsettled charge is -100 because -1 is a real charge.
    int value;
    return _tree(atom).sureValue(OP_ATOM_CHARGE, value) ? value : -100;
}

int QueryMolecule::getAtomIsotope(int atom)
{
    int value;
    return _tree(atom).sureValue(OP_ATOM_ISOTOPE, value) ? value : -1;
}

int QueryMolecule::getAtomRadical(int atom)
{
    int value;
    return _tree(atom).sureValue(OP_ATOM_RADICAL, value) ? value : -1;
}

int QueryMolecule::getAtomAromaticity(int atom)
{
    int value;
    return _tree(atom).sureValue(OP_ATOM_AROMATICITY, value) ? value : -1;
}

int QueryMolecule::getExplicitValence(int atom)
{
    int value;
    return _tree(atom).sureValue(OP_ATOM_BOND_ORDER_SUM, value) ? value : -1;
}

int QueryMolecule::getAtomValence(int)
{
    // Throws for whatever atom is asked about, so code that works on a BaseMolecule must not ask a
    // query for its valence.
    throw Error("not implemented");
}

int QueryMolecule::getAtomSubstCount(int atom)
{
    const Atom& tree = _tree(atom);
    int value;
    // Three attempts in falling order of certainty: an exact count, the count as drawn, and last
    // the lower bound of a sure constraint. A leaf that spans 2 to 4 and reaches the last step
    // gives 2.
    if (tree.sureValue(OP_ATOM_SUBSTITUENTS, value))
        return value;
    if (tree.sureValue(OP_ATOM_SUBSTITUENTS_AS_DRAWN, value))
        return value;
    Atom* leaf = getAtom(atom).sureConstraint(OP_ATOM_SUBSTITUENTS);
    if (leaf != nullptr)
        return leaf->min_value;
    return -1;
}

int QueryMolecule::getAtomRingBondsCount(int atom)
{
    const Atom& tree = _tree(atom);
    int value;
    if (tree.sureValue(OP_ATOM_RING_BONDS, value))
        return value;
    if (tree.sureValue(OP_ATOM_RING_BONDS_AS_DRAWN, value))
        return value;
    return -1;
}

int QueryMolecule::getAtomConnectivity(int)
{
    return 0;
}

void QueryMolecule::setExplicitValence(int atom, int valence)
{
    // The old tree is taken out of its slot, joined with the new leaf and put back. Since the slot
    // is empty by then, resetAtom does not mistake the result for the tree it already owns.
    // Earlier constraints on the atom are carried into the joined tree.
    resetAtom(atom, Atom::und(releaseAtom(atom), std::make_unique<Atom>(OP_ATOM_BOND_ORDER_SUM, valence)));
}

namespace
{
    // The leaf of the kind at the root, or the first such direct child of an AND root.
    const QueryMolecule::Atom* rootLeafOfKind(const QueryMolecule::Atom& tree, int kind)
    {
        if (tree.type == kind)
            return &tree;
        // Looks one level down and through AND alone. A pseudo-atom leaf below an OR is one
        // alternative among several, so the atom as a whole does not count as a pseudo-atom.
        if (tree.type == QueryMolecule::OP_AND)
            for (int i = 0; i < tree.children.size(); i++)
                if (tree.child(i)->type == kind)
                    return tree.child(i);
        return nullptr;
    }
}

bool QueryMolecule::isPseudoAtom(int atom)
{
    return rootLeafOfKind(_tree(atom), OP_ATOM_PSEUDO) != nullptr;
}

const char* QueryMolecule::getPseudoAtom(int atom)
{
    const Atom* leaf = rootLeafOfKind(_tree(atom), OP_ATOM_PSEUDO);
    if (leaf == nullptr)
        throw Error("getPseudoAtom() applied to something that is not a pseudo-atom");
    // An empty text array may have no buffer behind it, so a literal stands in and the caller can
    // count on a valid string.
    return leaf->text.size() > 0 ? leaf->text.ptr() : "";
}

bool QueryMolecule::isTemplateAtom(int atom) const
{
    return rootLeafOfKind(_tree(atom), OP_ATOM_TEMPLATE) != nullptr;
}

int QueryMolecule::getTemplateAtomOccurrence(int atom) const
{
    const Atom* leaf = rootLeafOfKind(_tree(atom), OP_ATOM_TEMPLATE);
    if (leaf == nullptr)
        throw Error("getTemplateAtomOccurrence() applied to something that is not a template atom");
    return leaf->template_occurrence;
}

bool QueryMolecule::isRSite(int atom)
{
    int bits;
    return _tree(atom).sureValue(OP_ATOM_RSITE, bits);
}

unsigned QueryMolecule::getRSiteBits(int atom)
{
    int bits;
    if (!_tree(atom).sureValue(OP_ATOM_RSITE, bits))
        throw Error("getRSiteBits(): atom #%d is not an r-site", atom);
    // The bits travel as an int inside the tree. Group 32 uses the top bit and makes that int
    // negative, and the cast restores the mask.
    return static_cast<unsigned>(bits);
}

void QueryMolecule::allowRGroupOnRSite(int atom, int rgroup)
{
    // The mask has 32 bits, one for each group. Outside 1 to 32 the shift below would be
    // undefined.
    if (rgroup < 1 || rgroup > 32)
        throw Error("allowRGroupOnRSite(): rgroup number %d is invalid", rgroup);
    const unsigned bit = 1u << (rgroup - 1);
    // Both bounds get the same bit, so a leaf whose bounds were equal remains a single value that
    // getRSiteBits can read back. A leaf holding 1 (group 1) that is given group 3 becomes 1 | 4 =
    // 5.
    auto allow = [bit](Atom& leaf) {
        leaf.min_value = static_cast<int>(static_cast<unsigned>(leaf.min_value) | bit);
        leaf.max_value = static_cast<int>(static_cast<unsigned>(leaf.max_value) | bit);
    };

    Atom& tree = getAtom(atom);
    bool found = false;
    if (tree.type == OP_ATOM_RSITE)
    {
        allow(tree);
        found = true;
    }
    else if (tree.type == OP_AND)
    {
        // Each R-site leaf directly under the AND receives the bit, not just the first. Leaves
        // deeper in the tree are not reached and lead to the error below.
        for (int i = 0; i < tree.children.size(); i++)
            if (tree.child(i)->type == OP_ATOM_RSITE)
            {
                allow(*tree.child(i));
                found = true;
            }
    }
    if (!found)
        throw Error("allowRGroupOnRSite(): atom #%d does not seem to be an r-site", atom);
    updateEditRevision();
}

bool QueryMolecule::isSaturatedAtom(int)
{
    throw Error("not implemented");
}

bool QueryMolecule::atomNumberBelongs(int atom, const int* numbers, int count)
{
    return _tree(atom).sureValueBelongs(OP_ATOM_ELEMENT, numbers, count);
}

bool QueryMolecule::possibleAtomNumber(int atom, int number)
{
    return _tree(atom).possibleValue(OP_ATOM_ELEMENT, number);
}

bool QueryMolecule::possibleAtomNumberAndCharge(int atom, int number, int charge)
{
    // The pair is asked as one question because the tree may tie the two values together. For
    // "nitrogen with +1, or oxygen with 0", nitrogen is possible and charge 0 is possible, but not
    // both at once.
    return _tree(atom).possibleValuePair(OP_ATOM_ELEMENT, number, OP_ATOM_CHARGE, charge);
}

bool QueryMolecule::possibleAtomNumberAndIsotope(int atom, int number, int isotope)
{
    return _tree(atom).possibleValuePair(OP_ATOM_ELEMENT, number, OP_ATOM_ISOTOPE, isotope);
}

bool QueryMolecule::possibleAtomIsotope(int atom, int isotope)
{
    return _tree(atom).possibleValue(OP_ATOM_ISOTOPE, isotope);
}

// A query that says nothing about the charge (or the radical) stands for the neutral
// (non-radical) state.
bool QueryMolecule::possibleAtomCharge(int atom, int charge)
{
    const Atom& tree = _tree(atom);
    if (tree.hasConstraint(OP_ATOM_CHARGE))
        return tree.possibleValue(OP_ATOM_CHARGE, charge);
    return charge == 0;
}

bool QueryMolecule::possibleAtomRadical(int atom, int radical)
{
    const Atom& tree = _tree(atom);
    if (tree.hasConstraint(OP_ATOM_RADICAL))
        return tree.possibleValue(OP_ATOM_RADICAL, radical);
    return radical == 0;
}

void QueryMolecule::getAtomDescription(int atom, Array<char>& description)
{
    ArrayOutput out(description);
    writeSmartsAtom(out, &getAtom(atom), -1, 0, 0, false, false, sourceFormat);
    // The zero byte ends the text, so the array can be read as a C string.
    out.writeByte(0);
}

void QueryMolecule::getBondDescription(int bond, Array<char>& description)
{
    ArrayOutput out(description);
    _getBondDescription(&getBond(bond), out);
    out.writeByte(0);
}

bool QueryMolecule::possibleNitrogenV5(int atom)
{
    // Goes through possibleAtomCharge, so a nitrogen query without a charge constraint qualifies,
    // while one fixed at +1 does not.
    return possibleAtomNumber(atom, 7) && possibleAtomCharge(atom, 0);
}

// ---------------------------------------------------------------- bond questions

int QueryMolecule::getBondOrder(int bond) const
{
    int order;
    return _bondTree(bond).sureValue(OP_BOND_ORDER, order) ? order : -1;
}

int QueryMolecule::getBondTopology(int bond)
{
    // A bond that lies in a ring of the query itself is a ring bond whatever its tree says, so the
    // graph is asked first. The tree decides for the others, and -1 means it leaves the topology
    // open.
    if (getEdgeTopology(bond) == TOPOLOGY_RING)
        return 1;
    int topology;
    return _bondTree(bond).sureValue(OP_BOND_TOPOLOGY, topology) ? topology : -1;
}

bool QueryMolecule::possibleBondOrder(int bond, int order)
{
    return _bondTree(bond).possibleValue(OP_BOND_ORDER, order);
}

bool QueryMolecule::possibleAromaticBond(int bond)
{
    // Order 32 is no real order: it is possible only when no order leaf rules orders out.
    if (!possibleBondOrder(bond, 4) && !possibleBondOrder(bond, 32))
        return false;
    const Edge& edge = getEdge(bond);
    // Both ends must be surely aromatic. An end with unknown aromaticity (-1) is enough for a
    // refusal.
    return getAtomAromaticity(edge.beg) == 1 && getAtomAromaticity(edge.end) == 1;
}

bool QueryMolecule::bondStereoCare(int bond)
{
    // The array is grown only when a flag is set, so a bond past its end has no flag.
    if (bond < 0 || bond >= bond_stereo_care.size())
        return false;
    const bool care = bond_stereo_care[bond];
    if (care && cisTrans.getParity(bond) == 0)
        throw Error("bond #%d has stereo-care flag, but is not cis-trans bond", bond);
    return care;
}

void QueryMolecule::setBondStereoCare(int bond, bool flag)
{
    // Clearing a flag that has no entry changes nothing, so neither the array nor the edit
    // revision is touched.
    if (!flag && bond >= bond_stereo_care.size())
        return;
    bond_stereo_care.expandFill(bond + 1, false);
    bond_stereo_care[bond] = flag;
    updateEditRevision();
}

// ---------------------------------------------------------------- components, caches

void QueryMolecule::registerUnfoldedHydrogenQueryComponent(int atom, int hydrogen)
{
    // The array is grown before the atom's entry is read. The hydrogen takes over its atom's
    // component number, so an atom and its unfolded hydrogen stay in one group; an atom index out
    // of range gives 0, no component.
    component_ids.expandFill(hydrogen + 1, 0);
    component_ids[hydrogen] = (atom >= 0 && atom < component_ids.size()) ? component_ids[atom] : 0;
}

// ---------------------------------------------------------------- constraint questions

bool QueryMolecule::hasAtomChargeConstraint(int atom)
{
    return _tree(atom).hasConstraint(OP_ATOM_CHARGE);
}

bool QueryMolecule::hasAtomRadicalConstraint(int atom)
{
    return _tree(atom).hasConstraint(OP_ATOM_RADICAL);
}

bool QueryMolecule::hasAtomIsotopeConstraint(int atom)
{
    return _tree(atom).hasConstraint(OP_ATOM_ISOTOPE);
}

int QueryMolecule::getSureImplicitH(int atom)
{
    int value;
    return _tree(atom).sureValue(OP_ATOM_IMPLICIT_H, value) ? value : -1;
}

void QueryMolecule::replaceBondOrder(int bond, int order, bool)
{
    // The new leaf replaces the whole tree, so other constraints of the bond, such as its
    // topology, are lost. The last parameter has no effect here.
    resetBond(bond, std::make_unique<Bond>(OP_BOND_ORDER, order));
}

void QueryMolecule::getComponentNeighbors(Graph::VertexGroups& groups)
{
    std::map<int, std::unordered_set<int>> byComponent;
    // Number 0 means no component, and entries of absent atoms are passed over. For numbers 1, 1,
    // 2, 0 the result is one group with atoms 0 and 1: component 2 has a single atom and demands
    // nothing of a neighbour. Groups are appended, so what the caller already had stays.
    for (int i = 0; i < component_ids.size(); i++)
        if (component_ids[i] > 0 && hasVertex(i))
            byComponent[component_ids[i]].insert(i);
    for (auto& entry : byComponent)
        if (entry.second.size() >= 2)
            groups.push_back(std::move(entry.second));
}

void QueryMolecule::_collectComponentNeighbors(Graph::VertexGroups& groups)
{
    getComponentNeighbors(groups);
}

void QueryMolecule::_resetHydrogenCaches(int atom)
{
    if (atom < 0)
        return;
    // A cache may be shorter than the molecule or empty, and then there is nothing to forget. The
    // "not computed" marker is -2 in max_h_cache but -1 in the other two, so code that fills them
    // must test for the right one.
    if (atom < min_h_cache.size())
        min_h_cache[atom] = -1;
    if (atom < max_h_cache.size())
        max_h_cache[atom] = -2;
    if (atom < implicit_h_cache.size())
        implicit_h_cache[atom] = -1;
}

void QueryMolecule::invalidateAtom(int atom, int flags)
{
    // The flags steer the base class alone; the hydrogen estimates are reset whatever their value.
    BaseMolecule::invalidateAtom(atom, flags);
    _resetHydrogenCaches(atom);
}

// ---------------------------------------------------------------- merge, flip, removal

void QueryMolecule::_copyTemplateOccurrences(Atom& tree, BaseMolecule& source)
{
    if (tree.type == OP_ATOM_TEMPLATE && source.isValidTemplateOccurrence(tree.template_occurrence))
    {
        const _TemplateOccurrence& original = source.templateOccurrences.at(tree.template_occurrence);
        const int index = templateOccurrences.add();
        _TemplateOccurrence& occurrence = templateOccurrences.at(index);
        // The plain assignment brings over indices into the source's name and class pools, which
        // mean nothing here. Both texts are therefore added to this molecule's pools and the new
        // indices stored: name 3 in the source may become name 0 here. A negative index stays -1.
        occurrence = original;
        occurrence.nameIdx = original.nameIdx >= 0 ? templateNames.add(source.templateNames.at(original.nameIdx)) : -1;
        occurrence.classIdx =
            original.classIdx >= 0 ? templateClasses.add(source.templateClasses.at(original.classIdx)) : -1;
        tree.template_occurrence = index;
    }
    // Fragment sub-queries keep their own pools and are not entered.
    for (int i = 0; i < tree.children.size(); i++)
        _copyTemplateOccurrences(*tree.child(i), source);
}

void QueryMolecule::_mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                          const Array<int>& mapping, int skipFlags)
{
    QueryMolecule& other = source.asQueryMolecule();

    for (int k = 0; k < vertices.size(); k++)
    {
        const int v = vertices[k];
        // A listed atom must have a valid target index, because the result is used for array
        // access without a check.
        const int d = mapping[v];
        coverWithNull(atom_trees, d + 1);
        auto tree = std::make_unique<Atom>();
        // A deep copy, so that later edits of one molecule's tree do not reach the other.
        tree->copy(other._tree(v));
        // Template leaves index the source's occurrence pool; they get their own here.
        if (&other != this)
            _copyTemplateOccurrences(*tree, other);
        atom_trees.set(d, std::move(tree));
        _resetHydrogenCaches(d);
        // As with addAtom, every atom has a component entry (0 unless copied below).
        component_ids.expandFill(d + 1, 0);
        component_ids[d] = 0;
    }

    auto takeBond = [&](int e, int beg, int end) {
        // The graph part of the merge must already be in place: the new bond is looked up by its
        // mapped ends, and a missing one is an internal error.
        const int bond = findEdgeIndex(beg, end);
        if (bond < 0)
            throw Error("_mergeWithSubmolecule: internal");
        coverWithNull(bond_trees, bond + 1);
        bond_trees.set(bond, other._bondTree(e).clone());
        if (!(skipFlags & 0x400))
            aromaticity.setCanBeAromatic(bond, other.aromaticity.canBeAromatic(e));
        // The parity is tested first because bondStereoCare throws for a flagged bond without one.
        // A stray flag in the source is thus left behind and does not stop the merge.
        if (!(skipFlags & 1) && other.cisTrans.getParity(e) != 0)
            setBondStereoCare(bond, other.bondStereoCare(e));
    };

    if (edges != nullptr)
    {
        for (int k = 0; k < edges->size(); k++)
        {
            const int e = (*edges)[k];
            const Edge& edge = other.getEdge(e);
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            // A bond named by the caller must have both ends in the mapping. In the branch without
            // a list, a bond that leaves the selected atoms is simply passed over.
            if (beg == -1 || end == -1)
                throw Error("_mergeWithSubmolecule: internal");
            takeBond(e, beg, end);
        }
    }
    else
    {
        for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
        {
            const Edge& edge = other.getEdge(e);
            // The mapping may be shorter than the source's atom range, so the size is tested
            // before it is read.
            if (edge.beg >= mapping.size() || edge.end >= mapping.size())
                continue;
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            if (beg == -1 || end == -1)
                continue;
            takeBond(e, beg, end);
        }
    }

    if (!(skipFlags & 0x100))
        constraints_3d.buildOnSubmolecule(other.constraints_3d, mapping.ptr());

    if (!(skipFlags & 0x200))
    {
        for (int k = 0; k < other.fixed_atoms_3d.size(); k++)
        {
            const int a = other.fixed_atoms_3d[k];
            // Fixed atoms that were not taken along are dropped, and the rest are appended under
            // their new indices.
            if (a >= 0 && a < mapping.size() && mapping[a] >= 0)
                fixed_atoms_3d.push(mapping[a]);
        }
    }

    if (!(skipFlags & 0x800))
    {
        for (int k = 0; k < vertices.size(); k++)
        {
            const int v = vertices[k];
            if (v >= other.component_ids.size())
                continue;
            const int d = mapping[v];
            component_ids.expandFill(d + 1, 0);
            // Numbers are copied as they are, not renumbered: atoms of component 1 in the source
            // join a component 1 that already exists here. An atom past the end of the source's
            // array keeps the 0 set above.
            component_ids[d] = other.component_ids[v];
        }
    }

    updateEditRevision();
}

void QueryMolecule::_postMergeWithSubmolecule(BaseMolecule&, const Array<int>&, const Array<int>*,
                                              const Array<int>&, int)
{
    // A bond that ends up without a cis-trans parity must not keep its flag, or the next
    // bondStereoCare call on it would throw.
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        if (e < bond_stereo_care.size() && cisTrans.getParity(e) == 0)
            bond_stereo_care[e] = false;
}

void QueryMolecule::_flipBond(int parent, int from, int to)
{
    // The bond between parent and from must still be in the graph, since its index leads to the
    // tree and the flags that move to the new bond.
    const int oldBond = findEdgeIndex(parent, from);
    // Read before anything moves, so that a refused flag leaves the molecule untouched.
    const bool canBeAromatic = aromaticity.canBeAromatic(oldBond);
    const bool care = bondStereoCare(oldBond);
    updateEditRevision();
    std::unique_ptr<Bond> tree = bond_trees.release(oldBond);
    const int newBond = addBond(parent, to, std::move(tree));
    aromaticity.setCanBeAromatic(newBond, canBeAromatic);
    setBondStereoCare(newBond, care);
    // from loses the bond; its estimates no longer hold.
    _resetHydrogenCaches(from);
    updateEditRevision();
}

void QueryMolecule::_removeAtoms(const Array<int>& indices, const int* mapping)
{
    // The mapping holds -1 for atoms being removed, which is also how the bond loop below
    // recognises them.
    constraints_3d.removeAtoms(mapping);

    if (attachmentPointCount() > 0)
    {
        for (int k = 0; k < indices.size(); k++)
            removeAttachmentPointsFromAtom(indices[k]);
        bool anyLeft = false;
        // Orders count from 1, and -1 at position 0 means that order has no atom left. One
        // surviving order keeps the table; if there is none, the table is dropped as a whole.
        for (int order = 1; order <= attachmentPointCount() && !anyLeft; order++)
            anyLeft = getAttachmentPoint(order, 0) != -1;
        if (!anyLeft)
            removeAttachmentPoints();
    }

    for (int k = 0; k < indices.size(); k++)
    {
        const int atom = indices[k];
        if (atom < atom_trees.size())
            atom_trees.reset(atom);
        // The orders are emptied but their array stays in the slot, whereas the atom's tree is
        // destroyed.
        if (atom < rsiteAttachmentOrders.size() && rsiteAttachmentOrders.getPtr(atom) != nullptr)
            rsiteAttachmentOrders.getPtr(atom)->clear();
        _resetHydrogenCaches(atom);
        if (atom < component_ids.size())
            component_ids[atom] = 0;
    }

    // Bonds that lose at least one end are gathered first and removed in one call, so the graph is
    // not changed while it is being walked. If atoms 0-1-2 form a chain and atom 1 goes, both
    // bonds are listed.
    Array<int> bonds;
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const Edge& edge = getEdge(e);
        if (mapping[edge.beg] == -1 || mapping[edge.end] == -1)
            bonds.push(e);
    }
    _removeBonds(bonds);
    updateEditRevision();
}

void QueryMolecule::_removeBonds(const Array<int>& indices)
{
    for (int k = 0; k < indices.size(); k++)
    {
        const int bond = indices[k];
        if (bond < bond_trees.size())
            bond_trees.reset(bond);
        // The end atoms lose a bond: their connectivity-based estimates are stale.
        if (hasEdge(bond))
        {
            const Edge& edge = getEdge(bond);
            _resetHydrogenCaches(edge.beg);
            _resetHydrogenCaches(edge.end);
        }
    }
    // Done even for an empty list, so a call from _removeAtoms that finds no bonds still discards
    // the minimum estimates of the whole molecule.
    min_h_cache.clear();
    updateEditRevision();
}
