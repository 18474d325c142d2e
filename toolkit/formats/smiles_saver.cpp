/*
 * Writes a molecule or query as SMILES or SMARTS text. A save sets the molecule pointers, checks
 * what the text can express, and runs a depth-first walk whose sequence drives the rest. From that
 * sequence come the written neighbour order, the atom positions and the ring bonds, and _writeBody
 * then prints atoms, bonds, branches and ring numbers in one pass. Per-atom records and scratch
 * slices are shared between these steps, so the order in _saveMolecule has to be kept. The
 * accessors for written atoms, bonds and attachment points describe the latest save.
 */
#include "formats/smiles_saver.h"

#include <algorithm>

#include "base/cancellation_poll.h"
#include "base/output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_extended_block_writer.h"
#include "graph/dfs_walk.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // Ring numbers for attachment points and R-site bonds are taken from this number up,
    // so that they stand apart from the ordinary ring closures.
    constexpr int HIGH_CYCLE_START = 91;
}

// The output is held by reference and has to outlive the saver.
SmilesSaver::SmilesSaver(Output& output) : _output(output)
{
}

SmilesSaver::~SmilesSaver() = default;

// Exactly one of _mol and _qmol is set during a save, and later steps test _qmol to tell a query
// from a plain molecule. _bmol is set in both cases.
void SmilesSaver::saveMolecule(Molecule& molecule)
{
    _bmol = &molecule;
    _mol = &molecule;
    _qmol = nullptr;
    _saveMolecule();
}

void SmilesSaver::saveQueryMolecule(QueryMolecule& molecule)
{
    _bmol = &molecule;
    _mol = nullptr;
    _qmol = &molecule;
    _saveMolecule();
}

const Array<int>& SmilesSaver::writtenAtoms() const
{
    return _written_atoms;
}

const Array<int>& SmilesSaver::writtenBonds() const
{
    return _written_bonds;
}

int SmilesSaver::writtenComponents() const
{
    return _written_components;
}

const Array<int>& SmilesSaver::getSavedCisTransParities() const
{
    return _cis_trans_parity;
}

// Copies the atom's slice of the shared neighbour array. The order is that of the text: the atom
// before it, its ring openings, then whatever follows.
void SmilesSaver::getWrittenNeighbours(int atom, Array<int>& out) const
{
    out.clear();
    const _WriterAtom& record = _atoms.at(atom);
    for (int k = 0; k < record.neighbours_count; k++)
        out.push(_written_neighbours[record.neighbours_begin + k]);
}

// Gives -1 for an atom that was left out of the text, such as a hydrogen folded into its
// neighbour.
int SmilesSaver::writtenAtomPosition(int atom) const
{
    return _written_atom_positions.at(atom);
}

bool SmilesSaver::cisTransInBlock(int bond) const
{
    return bond >= 0 && bond < _cis_trans_block.size() && _cis_trans_block[bond] != 0;
}

bool SmilesSaver::hasCisTransInBlock() const
{
    return _have_block_cis_trans;
}

const Array<int>& SmilesSaver::attachmentIndices() const
{
    return _attachment_indices;
}

const Array<int>& SmilesSaver::attachmentCycles() const
{
    return _attachment_cycles;
}

BaseMolecule* SmilesSaver::molecule() const
{
    return _bmol;
}

Output& SmilesSaver::output() const
{
    return _output;
}

bool SmilesSaver::getComma() const
{
    return _comma;
}

void SmilesSaver::setComma(bool value)
{
    _comma = value;
}

int SmilesSaver::parseFormatMode(const std::string& name)
{
    if (name == "daylight")
        return SMILES_DAYLIGHT;
    if (name == "chemaxon")
        return SMILES_CHEMAXON;
    throw Error("unknown SMILES format: %s, supported values: chemaxon, daylight", name.c_str());
}

void SmilesSaver::saveFormatMode(SMILES_MODE mode, std::string& name)
{
    if (mode == SMILES_CHEMAXON)
        name = "chemaxon";
    else if (mode == SMILES_DAYLIGHT)
        name = "daylight";
    else
        throw Error("unknown SMILES format mode: %d", static_cast<int>(mode));
}

void SmilesSaver::_validate()
{
    std::string names;
    if (BaseMolecule::getUnresolvedTemplatesList(*_bmol, names))
        throw Error("%s cannot be written in SMILES/SMARTS format.", names.c_str());
}

// The two lists are emptied here because _writeBody only appends to them, so entries of an earlier
// save would otherwise be printed again. Each attachment number may sit on several atoms, and -1
// ends its list.
void SmilesSaver::_checkRGroupsAndAttachmentPoints()
{
    _attachment_indices.clear();
    _attachment_cycles.clear();
    int count = 0;
    for (int n = 1; n <= _bmol->attachmentPointCount(); n++)
        for (int k = 0; _bmol->getAttachmentPoint(n, k) != -1; k++)
            count++;
    if (count > 0 && !extended_block_allowed)
        throw Error("can not write attachment points without permission to write the Extended SMILES block "
                    "(probably because you are saving reaction SMILES)");
}

// Gives each atom the index of its repeating unit, or -1. Brace marks can only express units that
// do not overlap, lie within one component and have two outer bonds. When polymers go to the
// extended block the indices all stay -1 and none of this is checked.
void SmilesSaver::_checkSRU()
{
    BaseMolecule& mol = *_bmol;
    const int vertexEnd = mol.vertexEnd();
    std::fill(_polymer_indices, _polymer_indices + vertexEnd, -1);
    if (polymers_in_block)
        return;

    MoleculeSGroups& sgroups = mol.sgroups;
    for (int g = sgroups.begin(); g != sgroups.end(); g = sgroups.next(g))
    {
        SGroup& group = sgroups.getSGroup(g);
        if (group.type != SGroup::SG_TYPE_SRU || group.atoms.size() == 0)
            continue;
        const int component = mol.vertexComponent(group.atoms[0]);
        for (int k = 0; k < group.atoms.size(); k++)
        {
            const int atom = group.atoms[k];
            if (atom < 0 || atom >= vertexEnd)
                throw ArrayError("invalid index %d (size=%d)", atom, vertexEnd);
            if (_polymer_indices[atom] >= 0)
                throw Error("overlapping (nested?) repeating units can not be saved");
            if (mol.vertexComponent(atom) != component)
                throw Error("disconnected repeating units not supported");
            _polymer_indices[atom] = g;
        }
    }
    for (int g = sgroups.begin(); g != sgroups.end(); g = sgroups.next(g))
    {
        SGroup& group = sgroups.getSGroup(g);
        if (group.type != SGroup::SG_TYPE_SRU)
            continue;
        // In the chain X-A-B-Y with unit A, B, the bonds A-X and B-Y make the required two. A unit
        // at the end of a chain has just one and is refused.
        int outgoing = 0;
        for (int k = 0; k < group.atoms.size(); k++)
        {
            const Vertex& vertex = mol.getVertex(group.atoms[k]);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (_polymer_indices[vertex.neiVertex(i)] != g)
                    outgoing++;
        }
        if (outgoing != 2)
            throw Error("repeating units must have exactly two outgoing bonds, has %d", outgoing);
    }
}

// A bond between two R-sites is counted from both ends. The sum serves to reserve ring numbers, so
// counting too many does no harm.
int SmilesSaver::_countRBonds()
{
    int count = 0;
    for (int i = _bmol->vertexBegin(); i != _bmol->vertexEnd(); i = _bmol->vertexNext(i))
        if (_bmol->isRSite(i))
            count += _bmol->getVertex(i).degree();
    return count;
}

// 7 is written as "7", 12 as "%12" and 123 as "%(123)"; without the percent sign "12" would read
// as rings 1 and 2. Zero and negative numbers throw.
void SmilesSaver::_writeCycleNumber(int n) const
{
    if (n > 0 && n < 10)
        _output.writeChar(static_cast<char>('0' + n));
    else if (n >= 10 && n < 100)
        _output.printf("%%%2d", n);
    else if (n >= 100 && n < 100000)
        _output.printf("%%(%d)", n);
    else
        throw Error("bad cycle number: %d", n);
}

// The colon is left out only between two lowercase atoms on a ring bond, where a reader assumes an
// aromatic bond anyway. Outside a ring an unmarked bond could be taken for a single one. Needs the
// result of _calcRingBonds.
bool SmilesSaver::_shouldWriteAromaticBond(int bond)
{
    if (_qmol != nullptr)
        return true;
    const Edge& edge = _bmol->getEdge(bond);
    if (!_atoms[edge.beg].lowercase || !_atoms[edge.end].lowercase)
        return true;
    return _ring_bonds[bond] == 0;
}

void SmilesSaver::_calcRingBonds(const DfsWalk& walk)
{
    // The walk is a depth-first search, so every ring closure joins an atom to one of its
    // ancestors: a tree bond lies in a ring exactly when some closure from the subtree
    // below it reaches above its lower atom. One backward pass over the sequence gives
    // that lowest reach per atom; this spares computing the whole graph's topology.
    const DfsWalk::SeqElem* const sequence = walk.getSequence().ptr();
    const int length = walk.getSequence().size();
    int* const ring = _ring_bonds;
    std::fill(ring, ring + _bmol->edgeEnd(), 0);
    int* const low = _ring_low;
    const int* const position = _written_atom_positions.ptr();
    // Each atom starts with its own position as its lowest reach. Closure elements are passed over
    // because their idx names the opening atom, which has its own element.
    for (int i = 0; i < length; i++)
    {
        const int bond = sequence[i].parent_edge;
        if (bond >= 0 && walk.isClosure(bond))
            continue;
        low[sequence[i].idx] = position[sequence[i].idx];
    }
    for (int i = 0; i < length; i++)
    {
        const int bond = sequence[i].parent_edge;
        if (bond >= 0 && walk.isClosure(bond))
        {
            ring[bond] = 1;
            // In a closure element parent_vertex is the later atom and idx the earlier one that
            // opened the ring.
            const int later = sequence[i].parent_vertex;
            const int target = position[sequence[i].idx];
            if (target < low[later])
                low[later] = target;
        }
    }
    // Children come after their parents in the sequence, so going backward a child's value is
    // final before it is handed up. For the chain 0-1-2-3 closed from 3 to 1, low[3] is 1, which
    // marks 2-3 and then 1-2; at atom 1 low equals its position, so 0-1 stays outside the ring.
    for (int i = length - 1; i >= 0; i--)
    {
        const int bond = sequence[i].parent_edge;
        if (bond < 0 || walk.isClosure(bond))
            continue;
        const int v = sequence[i].idx;
        const int p = sequence[i].parent_vertex;
        if (low[v] < position[v])
            ring[bond] = 1;
        if (low[v] < low[p])
            low[p] = low[v];
    }
}

// The first entry opens the extended block with a space and a bar, and later ones are set off by
// commas. _comma records that the block is open.
void SmilesSaver::_startExtension()
{
    if (_comma)
        _output.writeChar(',');
    else
    {
        _output.writeString(" |");
        _comma = true;
    }
}

// The list is flat, two numbers per entry: 3, 5, 7, 9 is written as "3.5,7.9" after the prefix. An
// empty list writes nothing and does not open the block.
void SmilesSaver::_writeBondDirs(const char* prefix, const Array<int>& pairs)
{
    for (int i = 0; i + 1 < pairs.size(); i += 2)
    {
        if (i == 0)
        {
            _startExtension();
            _output.writeString(prefix);
        }
        else
            _output.writeChar(',');
        _output.printf("%d.%d", pairs[i], pairs[i + 1]);
    }
}

void SmilesSaver::_saveMolecule()
{
    BaseMolecule& mol = *_bmol;

    _validate();

    {
        // Written neighbours: one slot per bond end, at most two per bond slot.
        const int atomSlots = mol.vertexEnd();
        const int bondSlots = mol.edgeEnd();
        // One allocation is cut into four slices per atom, one per bond and a last one of two per
        // bond. With 5 atom slots and 4 bond slots that is 20 + 4 + 8 = 32. Sizes come from
        // vertexEnd and edgeEnd because the slices are indexed directly by atom and bond number,
        // which may have gaps.
        int* store = _scratch.take(4 * atomSlots + 3 * bondSlots);
        for (int** slice : {&_ignored_atoms, &_polymer_indices, &_attachment_first, &_ring_low})
        {
            *slice = store;
            store += atomSlots;
        }
        _ring_bonds = store;
        _written_neighbours = store + bondSlots;
    }
    // The scratch memory may hold values of an earlier save, so a slice has to be filled before it
    // is read.
    std::fill(_ignored_atoms, _ignored_atoms + mol.vertexEnd(), 0);
    _any_ignored = false;
    if (ignore_hydrogens)
    {
        if (_qmol != nullptr)
            throw Error("ignore_hydrogens does not make sense for query molecules");
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            if (mol.convertableToImplicitHydrogen(i))
            {
                _ignored_atoms[i] = 1;
                _any_ignored = true;
            }
    }

    _checkRGroupsAndAttachmentPoints();
    _checkSRU();
    _markCisTrans();

    const int vertexEnd = mol.vertexEnd();
    // The valence model of one save's molecule answers the same question the same way.
    for (_ValenceAnswer& answer : _valence_answers)
        answer = _ValenceAnswer{};
    _atoms.resize(vertexEnd);
    _WriterAtom* const atoms = _atoms.ptr();
    std::fill(atoms, atoms + vertexEnd, _WriterAtom{});
    int slots = 0;
    // Running sums of the degrees give every atom its own stretch of the neighbour array. Degrees
    // 1, 3, 1 start at 0, 1 and 4, and the total is twice the number of bonds.
    for (int i = mol.vertexBegin(); i != vertexEnd; i = mol.vertexNext(i))
    {
        atoms[i].neighbours_begin = slots;
        slots += mol.getVertex(i).degree();
    }
    _written_atoms.clear();
    _written_bonds.clear();
    _written_atoms.reserve(vertexEnd);
    _written_bonds.reserve(mol.edgeEnd());
    _written_components = 0;
    _written_atom_positions.resize(vertexEnd);
    // Atoms that the walk does not reach keep -1.
    std::fill(_written_atom_positions.ptr(), _written_atom_positions.ptr() + vertexEnd, -1);

    _calcHydrogensAndAromaticity();

    DfsWalk walk(mol);
    walk.ignored_vertices = _ignored_atoms;
    walk.vertex_ranks = vertex_ranks;
    if (mol.sgroups.isPolimer())
        walk.vertex_classes = _polymer_indices;
    if (rsites_as_components)
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            if (mol.isRSite(i))
                walk.setNoEntry(i);
    walk.walk();

    Array<int> components;
    if (smarts_mode && _qmol != nullptr)
        _calcSmartsComponents(walk, components);

    // _calcRingBonds compares the positions that _buildWrittenOrders assigns, so the two cannot
    // change places. _writeBody comes last because it prints from the records filled before it.
    _buildWrittenOrders(walk);
    _calcRingBonds(walk);

    _calcTetrahedralChirality();
    _calcAlleneChirality();
    if (normalize_stereo_groups)
        _normalizeStereoGroups();

    _writeBody(walk, components);
}

// Gives each sequence element its component number, with 0 for none. A component is written as one
// pair of parentheses, so its fragments have to follow one another: starting numbers 1, 1, 2 pass,
// while 1, 2, 1 throws.
void SmilesSaver::_calcSmartsComponents(const DfsWalk& walk, Array<int>& components)
{
    const Array<DfsWalk::SeqElem>& sequence = walk.getSequence();
    const Array<int>& ids = _qmol->component_ids;
    // Component numbers already left behind; meeting one again means its atoms are split.
    Array<int> seen;
    int previous = 0;
    components.resize(sequence.size());
    for (int i = 0; i < sequence.size(); i++)
    {
        const int atom = sequence[i].idx;
        const bool known = atom >= 0 && atom < ids.size();
        if (sequence[i].parent_vertex < 0)
        {
            // A fragment's first atom without an entry counts as ungrouped, while a later atom
            // without one takes the number of the element before it.
            const int number = known ? ids[atom] : 0;
            if (number > 0 && number != previous)
            {
                for (int k = 0; k < seen.size(); k++)
                    if (seen[k] == number)
                        throw Error("SMARTS fragments need to reaarange.");
                seen.push(number);
            }
            components[i] = number;
        }
        else
        {
            const int number = known ? ids[atom] : previous;
            // A connected fragment cannot be divided between two parentheses, so the number may
            // change only where a new fragment starts.
            if (number != previous)
                throw Error("Fragment contains atoms from different components.");
            components[i] = number;
        }
        previous = components[i];
    }
}

// Fills the neighbour slices in text order and records positions, unit borders and the order of
// written bonds. A tree element introduces the atom idx; a closure element refers back to idx as
// the opening atom, with parent_vertex as the atom that closes the ring.
void SmilesSaver::_buildWrittenOrders(const DfsWalk& walk)
{
    const DfsWalk::SeqElem* const sequence = walk.getSequence().ptr();
    const int length = walk.getSequence().size();
    const bool polymer = !polymers_in_block;
    _WriterAtom* const atoms = _atoms.ptr();
    int* const positions = _written_atom_positions.ptr();

    for (int i = 0; i < length; i++)
    {
        const int v = sequence[i].idx;
        const int p = sequence[i].parent_vertex;
        const int b = sequence[i].parent_edge;
        const bool closure = b >= 0 && walk.isClosure(b);
        _WriterAtom& atom = atoms[v];

        if (b >= 0)
        {
            if (closure)
            {
                // The partner goes into a slot reserved when the opening atom was written, since
                // its place in the order is that of the ring digit. An atom with parent p, one
                // opening and child a holds p, -1, a until the closure replaces the -1.
                if (atom.closures_left == 0)
                    throw Error("internal: can not put closing bond to its place");
                _written_neighbours[atom.closure_slot++] = p;
                atom.closures_left--;
                _addWrittenNeighbour(p, v);
            }
            else
            {
                _addWrittenNeighbour(v, p);
                atom.parent = p;
                _addWrittenNeighbour(p, v);
            }
        }
        if (!closure)
        {
            // The parent has been entered by now, so the next free slot is where the ring openings
            // begin. Reserving them before any child is added keeps them ahead of the branches.
            atom.closure_slot = atom.neighbours_begin + atom.neighbours_count;
            atom.closures_left = walk.numOpenings(v);
            for (int k = atom.closures_left; k > 0; k--)
                _addWrittenNeighbour(v, -1);
        }

        if (polymer)
        {
            if (!closure)
            {
                // Borders are found by comparing an atom with its parent in the walk. In X-A-B-Y
                // with unit A, B, atom A starts the unit because X is outside, and B ends it when
                // Y is reached.
                const int unit = _polymer_indices[v];
                if (unit >= 0 && (p < 0 || _polymer_indices[p] != unit))
                    atom.starts_unit = true;
                if (p >= 0 && _polymer_indices[p] >= 0 && _polymer_indices[p] != unit)
                    _atoms[p].ends_unit = true;
            }
        }

        if (!closure)
        {
            positions[v] = _written_atoms.size();
            _written_atoms.push(v);
        }
        // Closure bonds are recorded as well, at the point where the ring is closed, which is also
        // where _writeBody prints their symbol.
        if (b >= 0)
            _written_bonds.push(b);
    }
}

// Builds a linked list per atom in flat arrays: _attachment_first holds the head, _attachment_next
// the following entry and -1 the end. This spares _writeBody a search through all attachment
// points for every atom.
void SmilesSaver::_collectAttachmentEntries(int attachmentPoints)
{
    const int vertexEnd = _bmol->vertexEnd();
    std::fill(_attachment_first, _attachment_first + vertexEnd, -1);
    _attachment_next.clear();
    _attachment_number.clear();
    if (attachmentPoints == 0)
        return;
    // Chains are built from the highest number down, so that each atom's chain comes out
    // in ascending order of number and of position within the number.
    Array<int> atoms;
    for (int n = attachmentPoints; n >= 1; n--)
    {
        atoms.clear();
        for (int k = 0; _bmol->getAttachmentPoint(n, k) != -1; k++)
            atoms.push(_bmol->getAttachmentPoint(n, k));
        // New entries go to the head of the chain, so everything is inserted in reverse. If points
        // 1 and 2 both sit on atom 4, 2 is entered first and 1 in front of it, and reading gives
        // 1, 2.
        for (int k = atoms.size() - 1; k >= 0; k--)
        {
            const int atom = atoms[k];
            if (atom < 0 || atom >= vertexEnd)
                throw ArrayError("invalid index %d (size=%d)", atom, vertexEnd);
            _attachment_next.push(_attachment_first[atom]);
            _attachment_number.push(n);
            _attachment_first[atom] = _attachment_next.size() - 1;
        }
    }
}

// Writes the symbol for a bond going from one atom to the next in text order. In SMARTS mode the
// query's own bond constraint is written instead.
void SmilesSaver::_writeBond(int bond, int from, int to)
{
    if (smarts_mode && _qmol != nullptr)
    {
        QueryMolecule::writeSmartsBond(_output, &_qmol->getBond(bond), false);
        return;
    }
    const int order = _bmol->getBondOrder(bond);
    // The stored direction refers to the edge from beg to end, while a slash is read in writing
    // order. Direction 1 gives "/" when written toward the edge's end and a backslash when written
    // the other way.
    auto writeSlash = [&](int direction) {
        const bool forward = _bmol->getEdge(bond).end == to;
        _output.writeChar((direction == 1) == forward ? '/' : '\\');
    };
    if (order == 1)
    {
        const int direction = _calcBondDirection(bond, from);
        // Two aromatic atoms with nothing between them would be read as joined by an aromatic
        // bond, so the single bond is spelled out.
        if (direction != 0)
            writeSlash(direction);
        else if (_atoms[from].aromatic && _atoms[to].aromatic)
            _output.writeChar('-');
    }
    else if (order == 2)
        _output.writeChar('=');
    else if (order == 3)
        _output.writeChar('#');
    else if (order == 4)
    {
        // An aromatic bond can carry a slash for a neighbouring double bond. The slash then takes
        // the place of the colon.
        const bool carries = _slashes_possible && bond < _aromatic_slashes.size() && _aromatic_slashes[bond] != 0;
        const int direction = carries ? _calcBondDirection(bond, from) : 0;
        if (direction != 0)
            writeSlash(direction);
        else if (_shouldWriteAromaticBond(bond))
            _output.writeChar(':');
    }
}

// Walks the sequence once, printing each element as it comes. Ring numbers are taken when the
// opening atom is written and released at the closure, so they can be used again further on.
void SmilesSaver::_writeBody(const DfsWalk& walk, const Array<int>& components)
{
    BaseMolecule& mol = *_bmol;
    const Array<DfsWalk::SeqElem>& sequence = walk.getSequence();
    const bool grouping = smarts_mode && _qmol != nullptr;

    int highStart = HIGH_CYCLE_START;
    int attachmentEntries = 0;
    // SMARTS has no trailing components to close attachment-point rings on, so a SMARTS
    // text leaves attachment points out rather than opening rings that nothing closes.
    const int attachmentPoints = smarts_mode ? 0 : mol.attachmentPointCount();
    for (int n = 1; n <= attachmentPoints; n++)
        for (int k = 0; mol.getAttachmentPoint(n, k) != -1; k++)
            attachmentEntries++;
    const int highCount = _countRBonds() + attachmentEntries;
    // Up to nine high entries fit into 91 to 99. Beyond that the start moves down: 20 entries
    // start at 79 and end at 98, which keeps them to two digits.
    if (highCount > 9)
        highStart = 99 - highCount;
    // With more than 98 high entries the range would start below 1; ordinary numbering
    // from 1 keeps every number valid and distinct through the shared table.
    if (highStart < 1)
        highStart = 1;

    _cycle_numbers.clear();
    _open_numbers.clear();
    _collectAttachmentEntries(attachmentPoints);

    // A million atoms take seconds to write.
    CancellationPoll cancellation;
    for (int i = 0; i < sequence.size(); i++)
    {
        if (cancellation.cancelled())
            throw Error("writing has been cancelled: %s", cancellation.message());
        const int v = sequence[i].idx;
        const int p = sequence[i].parent_vertex;
        const int b = sequence[i].parent_edge;

        if (p < 0)
        {
            // Components 1, 1, 2 come out as (a.b).(c): the dot stays inside the parentheses while
            // the number is unchanged, and a new number closes one pair and opens the next.
            if (grouping)
            {
                const int number = components[i];
                const int previous = i > 0 ? components[i - 1] : 0;
                if (i == 0)
                {
                    if (number > 0)
                        _output.writeChar('(');
                }
                else
                {
                    if (previous > 0 && previous != number)
                        _output.writeChar(')');
                    _output.writeChar('.');
                    if (number > 0 && number != previous)
                        _output.writeChar('(');
                }
            }
            else if (i > 0)
                _output.writeChar('.');
            _written_components++;
        }
        else
        {
            _WriterAtom& parent = _atoms[p];
            const bool closure = walk.isClosure(b);
            const int k = walk.numBranches(p);
            // All branches but the last go in parentheses, and a pair is closed only when the next
            // branch of the same atom arrives. Three children give (a)(b)c. Ring closures count as
            // branches but are written without parentheses.
            if (k > 1)
            {
                if (parent.branches_written > 0 && parent.paren_open)
                {
                    _output.writeChar(')');
                    parent.paren_open = false;
                }
                if (parent.branches_written < k - 1)
                {
                    if (closure)
                        parent.paren_open = false;
                    else
                    {
                        _output.writeChar('(');
                        parent.paren_open = true;
                    }
                }
            }
            parent.branches_written++;
            if (parent.branches_written > k)
                throw Error("unexpected branch");

            // Ring openings are written as a bare number, so the bond symbol of a ring bond
            // appears here, at its closing end.
            _writeBond(b, p, v);

            if (closure)
            {
                _WriterAtom& opener = _atoms[v];
                if (opener.open_next == opener.open_end)
                    throw Error("cycle number not found");
                // The opening atom's numbers lie between open_next and open_end, and each closure
                // uses up the next one. Releasing it lets a later ring take the same number.
                const int number = _open_numbers[opener.open_next++];
                _writeCycleNumber(number);
                _cycle_numbers.release(number);
                continue;
            }
        }

        _WriterAtom& atom = _atoms[v];
        _checkReadableNumbers(v);
        if (smarts_mode)
        {
            if (_qmol == nullptr)
                throw Error("SMARTS format available for query only!");
            const int aam = v < mol.aamArray.size() ? mol.aamArray[v] : 0;
            QueryMolecule::writeSmartsAtom(_output, &_qmol->getAtom(v), aam, atom.chirality, 0, false, false,
                                           _qmol->sourceFormat);
        }
        else
            _writeAtom(v, atom.aromatic, atom.lowercase, atom.chirality);

        walk.getClosingNeighbors(v, _closing);
        // Attachment entries share the list with ring partners and are told apart by sign. Their
        // numbers start at 1, so the negated value is always below zero and cannot be confused
        // with atom 0.
        for (int k = _attachment_first[v]; k >= 0; k = _attachment_next[k])
            _closing.push(-_attachment_number[k]); // atom indices are never negative
        atom.open_next = _open_numbers.size();
        for (int k = 0; k < _closing.size(); k++)
        {
            const int entry = _closing[k];
            const bool attachment = entry < 0;
            const bool high = attachment || (rsites_as_components && mol.isRSite(entry));
            // Attachment points, and R-sites written as components, draw from the high range, and
            // other rings take numbers from 1 up.
            const int number = _cycle_numbers.take(high ? highStart : 1);
            _writeCycleNumber(number);
            _open_numbers.push(number);
            if (attachment)
            {
                // Kept for the end of the text, where the trailing star components use the same
                // numbers to close these openings.
                _attachment_indices.push(-entry);
                _attachment_cycles.push(number);
            }
        }
        atom.open_end = _open_numbers.size();
        // Numbers of the low and the high range interleave, so the atom's own list is
        // sorted for its closures to take the lowest first.
        std::sort(_open_numbers.ptr() + atom.open_next, _open_numbers.ptr() + atom.open_end);

        // A brace mark applies to the atom before it, so it follows the atom's ring numbers. A
        // unit of one atom gets both marks, the opening one first.
        if (atom.starts_unit)
            _output.writeString("{-}");
        if (atom.ends_unit)
            _output.writeString("{+n}");
    }

    // Inside the loop a group is closed only when another fragment follows, so the last one is
    // closed here.
    if (grouping && sequence.size() > 0 && components[sequence.size() - 1] > 0)
        _output.writeChar(')');

    if (smarts_mode)
        return;
    if (!polymers_in_block || extended_block_allowed)
        for (int k = 0; k < _attachment_indices.size(); k++)
        {
            // Repeating the ring number bonds a star atom to the attachment atom. A lone carbon
            // with attachment point 1 gives C%91.[*:1]%91, with the point's number as the star's
            // atom map.
            _output.printf(".[*:%d]", _attachment_indices[k]);
            _writeCycleNumber(_attachment_cycles[k]);
        }
    if (extended_block_allowed && polymers_in_block)
        _writeExtendedBlock();
}

// Hands the block writer pointers to this saver's own arrays, so these must not change until
// writeBlock returns.
void SmilesSaver::_writeExtendedBlock()
{
    SmilesExtendedBlockWriter block(_output, *_bmol, _written_atoms, _written_bonds);
    block.attachment_orders = &_attachment_indices;
    block.cis_trans_block_marks = &_cis_trans_block;
    block.cis_trans_parities = &_cis_trans_parity;
    // R-group fragments: canonical when this writer leaves hydrogens out (as the
    // canonical writer does), otherwise a default writer; queries stay queries.
    const bool canonicalFragments = ignore_hydrogens;
    // Each fragment gets a writer of its own. Using this saver again would overwrite the orders
    // and marks the block is still reading.
    block.save_fragment = [canonicalFragments](BaseMolecule& fragment, Output& out) {
        if (fragment.isQueryMolecule())
        {
            SmilesSaver nested(out);
            nested.saveQueryMolecule(fragment.asQueryMolecule());
        }
        else if (canonicalFragments)
        {
            CanonicalSmilesSaver nested(out);
            nested.saveMolecule(fragment.asMolecule());
        }
        else
        {
            SmilesSaver nested(out);
            nested.saveMolecule(fragment.asMolecule());
        }
    };
    // The block starts with no entry written. Taking the flag back afterwards lets later additions
    // continue the same block with a comma.
    _comma = false;
    block.setComma(false);
    block.writeBlock();
    _comma = block.getComma();
}
