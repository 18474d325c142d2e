/*
 * Gives a molecule new 2D coordinates through a layout graph, then arranges it with its R-group
 * fragments. The constructor already picks the molecule to lay out, a private copy when multiple
 * groups must be collapsed or haptic bonds added, and builds the graph on it. make() passes the
 * options to the graph, lays it out and writes the positions back, through _atom_mapping if there
 * is a copy. With R-groups present, fragments are laid out by nested MoleculeLayout objects unless
 * atom_filter is set, and Metalayout places everything in rows by way of cb_getMol and cb_process.
 */
#include "layout/molecule_layout.h"

#include <map>

#include "graph/filter.h"
#include "layout/molecule_layout_graph_simple.h"
#include "layout/molecule_layout_graph_smart.h"
#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // The kind written ATTACH=ALL.
    const int HAPTIC_ATTACH_ALL = 1009;

    // Finds the representative of x's set and shortens the path on the way: with parents 1 to 2, 2
    // to 3 and 3 to itself, a call for 1 relinks 1 to 3 and returns 3. x must already be a key,
    // since operator[] would insert a missing one with parent 0.
    int findRoot(std::map<int, int>& parent, int x)
    {
        while (parent[x] != x)
        {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
}

MoleculeLayout::MoleculeLayout(BaseMolecule& molecule, bool smart)
    : bond_length(1.0f), haptic_bond_multiplier(1.5f), has_component_spacing(false), respect_existing(false),
      use_existing_direction(false), keep_fixed_layout(false), atom_filter(nullptr), iteration_limit(20),
      orientation_mode(0), ring_drawings(nullptr), _smart(smart), _molecule(molecule), _layout_molecule(&molecule),
      _has_multiple_groups(molecule.sgroups.getSGroupCount(SGroup::SG_TYPE_MUL) > 0)
{
    _init(smart);
}

MoleculeLayout::~MoleculeLayout() = default;

void MoleculeLayout::_init(bool smart)
{
    bond_length = 1.0f;
    haptic_bond_multiplier = 1.5f;
    atom_filter = nullptr;
    if (smart)
        _layout_graph.reset(new MoleculeLayoutGraphSmart());
    else
        _layout_graph.reset(new MoleculeLayoutGraphSimple());
    _layout_graph->use_existing_direction = use_existing_direction;
    _layout_graph->keep_fixed_layout = keep_fixed_layout;
    iteration_limit = 20;
    _atom_mapping.clear();
    _repeated_atoms.clear();
    _layout_molecule = &_molecule;

    if (_has_multiple_groups)
    {
        // Collapsing removes atoms, so it is done on a copy; _atom_mapping gives the index in the
        // copy for an atom of _molecule.
        _molecule_copy = _molecule.neu();
        _molecule_copy->clone(_molecule, nullptr, &_atom_mapping);
        BaseMolecule& copy = *_molecule_copy;
        for (int g = copy.sgroups.begin(); g != copy.sgroups.end(); g = copy.sgroups.next(g))
        {
            if (copy.sgroups.getSGroup(g).type != SGroup::SG_TYPE_MUL)
                continue;
            std::map<int, int> atoms, bonds;
            BaseMolecule::collapse(copy, g, atoms, bonds);
            // Atoms of removed repetitions point at their counterparts in the kept unit.
            for (int i = 0; i < _atom_mapping.size(); i++)
            {
                // Looks up the current mapping and not i, so that successive collapses chain: if
                // one sends 7 to 3 and a later one sends 3 to 1, the atom ends at 1.
                const auto found = atoms.find(_atom_mapping[i]);
                if (found != atoms.end() && found->second != _atom_mapping[i])
                {
                    _atom_mapping[i] = found->second;
                    _repeated_atoms.push(i);
                }
            }
        }
        _layout_molecule = _molecule_copy.get();
    }
    // Has to come before makeOnGraph(), or the graph would lack the added bonds.
    _giveAtomToAtomHapticBondsToTheLayout();
    _layout_graph->makeOnGraph(*_layout_molecule);
    for (int v = _layout_graph->vertexBegin(); v != _layout_graph->vertexEnd(); v = _layout_graph->vertexNext(v))
    {
        const Vec3f& p = _layout_molecule->getAtomXyz(_layout_graph->getVertexExtIdx(v));
        _layout_graph->getPos(v).set(p.x, p.y);
    }
}

// Picks the atom-to-atom haptic bonds of groups in which they close a ring between separate
// components. Components are nodes and bonds are edges, so k linked components with only k - 1
// bonds form a tree and are left out. Two components tied by two bonds pass (2 >= 2), by one bond
// they do not (1 < 2). A passing group returns all its bonds, even those off the ring.
std::vector<std::pair<int, int>> MoleculeLayout::_atomToAtomHapticRings() const
{
    std::vector<std::pair<int, int>> pairs;
    const MoleculeHapticBonds& haptic = _molecule.hapticBonds;
    if (haptic.isEmpty())
        return pairs;
    Array<int> decomposition;
    decomposition.copy(const_cast<BaseMolecule&>(_molecule).getDecomposition());
    for (int i = haptic.begin(); i != haptic.end(); i = haptic.next(i))
    {
        const HapticBond& bond = haptic.at(i);
        if (bond.type() != HAPTIC_ATTACH_ALL || !bond.begin().isAtom() || !bond.end().isAtom())
            continue;
        const int a = bond.begin().index;
        const int b = bond.end().index;
        if (a == b || !_molecule.hasVertex(a) || !_molecule.hasVertex(b) || _molecule.findEdgeIndex(a, b) >= 0)
            continue;
        // A bond within one component links no two nodes, yet it would raise the count and make a
        // tree look like a ring.
        if (decomposition.at(a) == decomposition.at(b))
            continue;
        pairs.push_back({a, b});
    }
    if (pairs.empty())
        return pairs;
    std::map<int, int> parent;
    for (const auto& p : pairs)
    {
        // Each component must be its own root before findRoot() may be called on it.
        parent[decomposition[p.first]] = decomposition[p.first];
        parent[decomposition[p.second]] = decomposition[p.second];
    }
    for (const auto& p : pairs)
    {
        const int ra = findRoot(parent, decomposition[p.first]);
        const int rb = findRoot(parent, decomposition[p.second]);
        if (ra != rb)
            parent[ra] = rb;
    }
    std::map<int, int> members, pair_count;
    std::vector<int> keys;
    for (const auto& kv : parent)
        keys.push_back(kv.first);
    for (int k : keys)
        members[findRoot(parent, k)]++;
    for (const auto& p : pairs)
        pair_count[findRoot(parent, decomposition[p.first])]++;
    std::vector<std::pair<int, int>> result;
    for (const auto& p : pairs)
    {
        const int r = findRoot(parent, decomposition[p.first]);
        if (pair_count[r] >= members[r])
            result.push_back(p);
    }
    return result;
}

void MoleculeLayout::_giveAtomToAtomHapticBondsToTheLayout()
{
    if (_molecule.isQueryMolecule() || _molecule.hapticBonds.isEmpty())
        return;
    const std::vector<std::pair<int, int>> pairs = _atomToAtomHapticRings();
    if (pairs.empty())
        return;
    // A copy made for multiple groups is reused, as _atom_mapping already describes it. The bonds
    // go into the copy alone, so the caller's molecule does not gain them.
    if (_molecule_copy == nullptr)
    {
        _molecule_copy = _molecule.neu();
        _molecule_copy->clone(_molecule, nullptr, &_atom_mapping);
        _layout_molecule = _molecule_copy.get();
    }
    for (const auto& p : pairs)
    {
        const int a = _atom_mapping.at(p.first);
        const int b = _atom_mapping.at(p.second);
        // The test for an existing bond is repeated with copy indices, because after a collapse
        // two pairs can land on the same two atoms.
        if (a >= 0 && b >= 0 && _molecule_copy->hasVertex(a) && _molecule_copy->hasVertex(b) &&
            _molecule_copy->findEdgeIndex(a, b) < 0)
            _molecule_copy->addBond_Silent(a, b, 1);
    }
}

void MoleculeLayout::setCancellationHandler(CancellationHandler* handler)
{
    _layout_graph->cancellation_handler = handler;
}

void MoleculeLayout::make()
{
    _make();
    MoleculeRGroups& rgroups = _molecule.rgroups;
    const int count = rgroups.getRGroupCount();
    if (count < 1)
        return;
    _metalayout.clear();
    _molecules.clear();
    // The main molecule takes the first row and each R-group, numbered from 1, a row below it.
    _pushMol(_metalayout.newLine(), _molecule);
    for (int n = 1; n <= count; n++)
    {
        Metalayout::LayoutLine& line = _metalayout.newLine();
        PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
        for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
        {
            BaseMolecule& fragment = fragments.at(f);
            // With a filter set the fragments are not laid out anew, but they are still scaled and
            // arranged.
            if (atom_filter == nullptr)
            {
                // The nested object starts from defaults, so an option that should reach the
                // fragments has to be copied here.
                MoleculeLayout sub(fragment, _smart);
                sub.iteration_limit = iteration_limit;
                sub.orientation_mode = orientation_mode;
                sub.bond_length = bond_length;
                sub.haptic_bond_multiplier = haptic_bond_multiplier;
                sub.has_component_spacing = has_component_spacing;
                sub.component_spacing = component_spacing;
                sub.ring_drawings = ring_drawings;
                sub.make();
            }
            _pushMol(line, fragment);
        }
    }
    _metalayout.bond_length = bond_length;
    _metalayout.context = this;
    _metalayout.cb_getMol = cb_getMol;
    _metalayout.cb_process = cb_process;
    // prepare() already calls cb_getMol, so the callbacks and the context must be set before it.
    _metalayout.prepare();
    _metalayout.scaleMoleculesSize();
    _metalayout.calcContentSize();
    _metalayout.process();
}

Metalayout::LayoutItem& MoleculeLayout::_pushMol(Metalayout::LayoutLine& line, BaseMolecule& molecule)
{
    std::unique_ptr<Metalayout::LayoutItem> item(new Metalayout::LayoutItem());
    item->type = Metalayout::LayoutItem::ITEM_TYPE_MOLECULE;
    item->fragment = true;
    // Read before the push, so the id equals the index the pointer is about to get.
    item->id = _molecules.size();
    _molecules.push(&molecule);
    Metalayout::getBoundRect(item->min, item->max, molecule);
    item->scaled_size = item->max - item->min;
    line.items.push_back(std::move(item));
    return *line.items.back();
}

BaseMolecule& MoleculeLayout::_getMol(int id)
{
    return *_molecules.at(id);
}

BaseMolecule& MoleculeLayout::cb_getMol(int id, void* context)
{
    return static_cast<MoleculeLayout*>(context)->_getMol(id);
}

void MoleculeLayout::cb_process(Metalayout::LayoutItem& item, const Vec2f& position, void* context)
{
    MoleculeLayout& self = *static_cast<MoleculeLayout*>(context);
    self._metalayout.adjustMol(self._getMol(item.id), item.min, position);
}

void MoleculeLayout::_make()
{
    // Callers write the options after the constructor has built the graph, so they are handed over
    // only now.
    _layout_graph->iteration_limit = iteration_limit;
    _layout_graph->orientation_mode = orientation_mode;
    _layout_graph->use_existing_direction = use_existing_direction;
    _layout_graph->keep_fixed_layout = keep_fixed_layout;
    _layout_graph->haptic_bond_multiplier = haptic_bond_multiplier;
    _layout_graph->ring_drawings = ring_drawings;
    _makeLayout();
    _laid_out = true;
    // Compares the new graph positions with the coordinates the molecule still holds.
    _updateDataSGroups();

    for (int v = _layout_graph->vertexBegin(); v != _layout_graph->vertexEnd(); v = _layout_graph->vertexNext(v))
    {
        const Vec2f& p = _layout_graph->getPos(v);
        _layout_molecule->setAtomXyz(_layout_graph->getVertexExtIdx(v), p.x, p.y, 0);
    }
    if (_molecule_copy != nullptr)
    {
        for (int i = _molecule.vertexBegin(); i != _molecule.vertexEnd(); i = _molecule.vertexNext(i))
        {
            // Atoms of removed repetitions map to their counterparts in the kept unit and so
            // receive the same coordinates; an atom without a valid mapping keeps its own.
            const int c = _atom_mapping.at(i);
            if (c >= 0 && _molecule_copy->hasVertex(c))
                _molecule.setAtomXyz(i, _molecule_copy->getAtomXyz(c));
        }
        // _layout_molecule pointed at this copy, so the steps from here on must work on _molecule.
        _molecule_copy.reset();
    }
    _updateMultipleGroups();
    _updateRepeatingUnits();
}

void MoleculeLayout::_makeLayout()
{
    const Vec2f* spacing = has_component_spacing ? &component_spacing : nullptr;
    if (atom_filter == nullptr)
    {
        _layout_graph->layout(*_layout_molecule, bond_length, nullptr, respect_existing, spacing);
        return;
    }
    // atom_filter judges atom indices, while the graph needs a filter over its own vertices, so
    // the verdicts are translated. If vertex 2 stands for atom 5 and atom 5 is rejected, marks[2]
    // becomes 1 and the NEQ filter turns vertex 2 away.
    Array<int> marks;
    marks.expandFill(_layout_graph->vertexEnd(), 0);
    for (int v = _layout_graph->vertexBegin(); v != _layout_graph->vertexEnd(); v = _layout_graph->vertexNext(v))
        if (!atom_filter->valid(_layout_graph->getVertexExtIdx(v)))
            marks[v] = 1;
    // Built on the buffer of marks, which therefore has to outlive the layout call.
    Filter filter(marks.ptr(), Filter::NEQ, 1);
    _layout_graph->layout(*_layout_molecule, bond_length, &filter, respect_existing, spacing);
}
