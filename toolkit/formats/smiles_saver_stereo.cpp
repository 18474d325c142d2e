// SmilesSaver: stereo preparation: which cis-trans bonds get "/" and "\" and on which
// single bonds (or aromatic ring bonds, for an end that has no single bond), and the
// "@"/"@@" marks of tetrahedral and allene centres.
#include "formats/smiles_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_allene_stereo.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;

namespace
{
    constexpr int MAX_SMALL_RING = 7;

    // The end of the bond has another single bond to an atom not left out (ignored may be
    // null).
    bool hasSingleSideBond(BaseMolecule& mol, int bond, int end, const int* ignored)
    {
        const Vertex& vertex = mol.getVertex(end);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int e = vertex.neiEdge(k);
            if (e != bond && (ignored == nullptr || ignored[vertex.neiVertex(k)] == 0) && mol.getBondOrder(e) == 1)
                return true;
        }
        return false;
    }
}

void SmilesSaver::_markCisTrans()
{
    _ring_slashes = _ring_cis_trans_in_body;
    _prepareCisTrans();
    if (!_ring_slashes || !_slashes_possible)
        return;
    // Slashes around a ring can close a cycle of side bonds whose parities contradict
    // each other, which no choice of marks satisfies. Whether that happens does not depend
    // on the order in which the text meets the bonds, so trying all directions here once
    // decides it; ring parities then stay unwritten, as they do for a writer with a block
    // that is not written.
    bool ringCarried = false;
    for (int b = _bmol->edgeBegin(); b != _bmol->edgeEnd() && !ringCarried; b = _bmol->edgeNext(b))
        ringCarried = _cis_trans_parity[b] != 0 && _cis_trans_block[b] == 0 && _bmol->getEdgeTopology(b) == 1;
    if (ringCarried && !_directionsConsistent())
    {
        _ring_slashes = false;
        _prepareCisTrans();
    }
}

// Sets the slash directions that the directions already chosen imply, round after round,
// until a round touches no new cis-trans bond.
void SmilesSaver::_spreadSideBondDirections()
{
    BaseMolecule& mol = *_bmol;
    while (true)
    {
        int count = 0;
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            // Every kept parity outside the block has usable slash carriers: a chain bond,
            // or a ring bond of a writer that carries ring parities in the body.
            if (_cis_trans_parity[b] != 0 && _cis_trans_block[b] == 0 && _updateSideBonds(b))
                count++;
        if (count == _touched_cistransbonds)
            break;
        _touched_cistransbonds = count;
    }
}

bool SmilesSaver::_directionsConsistent()
{
    BaseMolecule& mol = *_bmol;
    bool consistent = true;
    try
    {
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            _WriterBond& record = _bonds[e];
            if ((record.cis_trans_at_begin < 0 && record.cis_trans_at_end < 0) || record.direction != 0 ||
                (mol.getBondOrder(e) != 1 && _aromatic_slashes[e] == 0))
                continue;
            record.direction = 1;
            _spreadSideBondDirections();
        }
    }
    catch (const Error&)
    {
        consistent = false;
    }
    for (int e = 0; e < _bonds.size(); e++)
        _bonds[e].direction = 0;
    _touched_cistransbonds = 0;
    return consistent;
}

void SmilesSaver::_prepareCisTrans()
{
    BaseMolecule& mol = *_bmol;
    const int bondEnd = mol.edgeEnd();
    _cis_trans_block.resize(bondEnd);
    for (int i = 0; i < bondEnd; i++)
        _cis_trans_block[i] = 0;
    _have_block_cis_trans = false;
    _touched_cistransbonds = 0;
    _slashes_possible = false;

    _filterCisTransParity();

    if (mol.cisTrans.count() == 0)
        return;
    bool anyKept = false;
    for (int b = 0; b < _cis_trans_parity.size() && !anyKept; b++)
        anyKept = _cis_trans_parity[b] != 0;
    // Without a parity to express there is nothing to ban and nothing to record.
    if (!anyKept)
        return;

    // The direction records and bans are needed (and read) only from here on.
    _slashes_possible = true;
    _bonds.resize(bondEnd);
    _ban_slashes.resize(bondEnd);
    _aromatic_slashes.resize(bondEnd);
    for (int i = 0; i < bondEnd; i++)
    {
        _bonds[i] = _WriterBond{};
        _ban_slashes[i] = 0;
        _aromatic_slashes[i] = 0;
    }

    _banSlashes();

    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        if (_cis_trans_parity[b] == 0)
            continue;
        const Edge& edge = mol.getEdge(b);
        const int ends[2] = {edge.beg, edge.end};
        bool usable = true;
        for (int side = 0; side < 2 && usable; side++)
        {
            const Vertex& vertex = mol.getVertex(ends[side]);
            bool found = false;
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int e = vertex.neiEdge(k);
                if (e == b || _ignored_atoms[vertex.neiVertex(k)] != 0 || _ban_slashes[e] != 0)
                    continue;
                if (mol.getBondOrder(e) == 1 || _aromatic_slashes[e] != 0)
                {
                    found = true;
                    break;
                }
            }
            usable = found;
        }
        if (!usable)
        {
            _cis_trans_block[b] = 1;
            _have_block_cis_trans = true;
            continue;
        }
        for (int side = 0; side < 2; side++)
        {
            const Vertex& vertex = mol.getVertex(ends[side]);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int e = vertex.neiEdge(k);
                // A banned bond stays unmarked even when another bond carries the parity:
                // its mark would reach the double bond it was banned for.
                if (e == b || _ignored_atoms[vertex.neiVertex(k)] != 0 || _ban_slashes[e] != 0)
                    continue;
                if (mol.getEdge(e).beg == ends[side])
                    _bonds[e].cis_trans_at_begin = b;
                else
                    _bonds[e].cis_trans_at_end = b;
            }
        }
    }
}

void SmilesSaver::_filterCisTransParity()
{
    BaseMolecule& mol = *_bmol;
    _cis_trans_parity.resize(mol.edgeEnd());
    for (int i = 0; i < _cis_trans_parity.size(); i++)
        _cis_trans_parity[i] = 0;
    // The count is kept by the molecule: no record need be read when it is zero.
    if (mol.cisTrans.count() == 0)
        return;

    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        const int parity = mol.cisTrans.getParity(b);
        if (parity != 0 && _cisTransExpressible(mol, b, _ignored_atoms))
            _cis_trans_parity[b] = parity;
    }
}

bool SmilesSaver::_cisTransExpressible(BaseMolecule& mol, int bond, const int* ignored)
{
    const Edge& edge = mol.getEdge(bond);
    const int ends[2] = {edge.beg, edge.end};
    for (int side = 0; side < 2; side++)
    {
        if (hasSingleSideBond(mol, bond, ends[side], ignored))
            continue;
        const Vertex& vertex = mol.getVertex(ends[side]);
        bool found = false;
        for (int k = vertex.neiBegin(); k != vertex.neiEnd() && !found; k = vertex.neiNext(k))
        {
            const int e = vertex.neiEdge(k);
            found = e != bond && (ignored == nullptr || ignored[vertex.neiVertex(k)] == 0) && _aromaticSlashBond(mol, e);
        }
        if (!found)
            return false;
    }
    return !(mol.getEdgeTopology(bond) == 1 && mol.edgeSmallestRingSize(bond) <= MAX_SMALL_RING);
}

bool SmilesSaver::_aromaticSlashBond(BaseMolecule& mol, int bond)
{
    // The reader takes a lone slash after a lower-case atom as an unwritten bond, which
    // becomes aromatic again only on a ring of lower-case atoms; a query writes its
    // aromatic bonds with ":", which leaves no place for a slash.
    if (mol.isQueryMolecule() || mol.getBondOrder(bond) != 4 || mol.getEdgeTopology(bond) != 1)
        return false;
    const Edge& edge = mol.getEdge(bond);
    return _lowercaseAtom(mol, edge.beg) && _lowercaseAtom(mol, edge.end);
}

void SmilesSaver::_banSlashes()
{
    BaseMolecule& mol = *_bmol;
    Array<int>& carriers = _carriers;
    carriers.resize(mol.edgeEnd());
    for (int i = 0; i < carriers.size(); i++)
        carriers[i] = 0;

    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        if (_cis_trans_parity[b] == 0)
            continue;
        // A kept ring parity (ring of 8 or more) normally goes to the block, so its single
        // bonds must stay unmarked; a writer without a block carries it with slashes instead.
        const bool chain = _ring_slashes || mol.getEdgeTopology(b) == 2;
        const Edge& edge = mol.getEdge(b);
        const int ends[2] = {edge.beg, edge.end};
        for (int side = 0; side < 2; side++)
        {
            // An end without a single bond (a double bond leaving an aromatic ring atom)
            // carries its slashes on its aromatic ring bonds.
            const bool single = hasSingleSideBond(mol, b, ends[side], _ignored_atoms);
            const Vertex& vertex = mol.getVertex(ends[side]);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int e = vertex.neiEdge(k);
                if (e == b)
                    continue;
                if (mol.getBondOrder(e) != 1)
                {
                    if (single || _ignored_atoms[vertex.neiVertex(k)] != 0 || !_aromaticSlashBond(mol, e))
                        continue;
                    if (chain)
                        _aromatic_slashes[e] = 1;
                }
                if (chain)
                    carriers[e] = 1;
                else
                    _ban_slashes[e] = 1;
            }
        }
    }

    int substituents[4];
    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        if (mol.getBondOrder(b) != 2)
            continue;
        const Edge& edge = mol.getEdge(b);
        const int ends[2] = {edge.beg, edge.end};
        bool both = true;
        for (int side = 0; side < 2 && both; side++)
        {
            const Vertex& vertex = mol.getVertex(ends[side]);
            bool found = false;
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                if (carriers[vertex.neiEdge(k)] != 0)
                {
                    found = true;
                    break;
                }
            both = found;
        }
        if (!both)
            continue;
        if (_cis_trans_parity[b] != 0 && (_ring_slashes || mol.getEdgeTopology(b) != 1))
            continue;
        if (!MoleculeCisTrans::isGeomStereoBond(mol, b, substituents, false))
            continue;
        // Marks at both ends would give this bond a geometry it does not have; unmarked
        // carriers at one end are enough to prevent that. The end is the one whose carriers
        // some other bond can stand in for, so that no parity is lost for it: banning both
        // ends would drop, say, a styryl E next to a ring written in Kekule form.
        const int costs[2] = {_banCost(ends[0], b), _banCost(ends[1], b)};
        int side = costs[0] < costs[1] ? 0 : 1;
        if (costs[0] == costs[1])
        {
            const int rank0 = vertex_ranks != nullptr ? vertex_ranks[ends[0]] : ends[0];
            const int rank1 = vertex_ranks != nullptr ? vertex_ranks[ends[1]] : ends[1];
            side = rank0 < rank1 ? 0 : 1;
        }
        // In a ring of up to seven atoms the ring fixes the geometry, and no parity the
        // reader might take from the marks is ever written again: a parity that can only
        // be written with marks at both ends is kept rather than dropped for it.
        if (costs[side] > 0 && mol.getEdgeTopology(b) == 1 && mol.edgeSmallestRingSize(b) <= MAX_SMALL_RING)
            continue;
        const Vertex& vertex = mol.getVertex(ends[side]);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            if (carriers[vertex.neiEdge(k)] != 0)
                _ban_slashes[vertex.neiEdge(k)] = 1;
    }
}

int SmilesSaver::_banCost(int end, int bond)
{
    // The kept parities that banning the carriers at `end` would leave without a bond to
    // carry their marks at the atom across the carrier.
    BaseMolecule& mol = *_bmol;
    int cost = 0;
    const Vertex& vertex = mol.getVertex(end);
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
    {
        const int carrier = vertex.neiEdge(k);
        if (carrier == bond || _carriers[carrier] == 0 || _ban_slashes[carrier] != 0)
            continue;
        const int atom = vertex.neiVertex(k);
        const Vertex& far = mol.getVertex(atom);
        bool parity = false;
        bool other = false;
        for (int j = far.neiBegin(); j != far.neiEnd(); j = far.neiNext(j))
        {
            const int e = far.neiEdge(j);
            if (e == carrier)
                continue;
            if (_cis_trans_parity[e] != 0)
                parity = true;
            else if (_ignored_atoms[far.neiVertex(j)] == 0 && _ban_slashes[e] == 0 &&
                     (mol.getBondOrder(e) == 1 || _aromatic_slashes[e] != 0))
                other = true;
        }
        if (parity && !other)
            cost++;
    }
    return cost;
}

int SmilesSaver::_calcBondDirection(int bond, int from)
{
    BaseMolecule& mol = *_bmol;
    if (!_slashes_possible || bond >= _bonds.size())
        return 0;
    _WriterBond& record = _bonds[bond];
    if (record.cis_trans_at_begin < 0 && record.cis_trans_at_end < 0)
        return 0;
    if (mol.getBondOrder(bond) != 1 && _aromatic_slashes[bond] == 0)
        throw Error("internal: directed bond order %d", mol.getBondOrder(bond));

    _spreadSideBondDirections();

    if (record.direction == 0)
        record.direction = mol.getEdge(bond).beg == from ? 1 : 2;
    return record.direction;
}

bool SmilesSaver::_updateSideBonds(int bond)
{
    BaseMolecule& mol = *_bmol;
    const Edge& edge = mol.getEdge(bond);
    const int parity = _cis_trans_parity[bond];
    int substituents[4];
    mol.getSubstituents_All(bond, substituents);

    int sides[4] = {-1, -1, -1, -1};
    int centres[4] = {edge.beg, edge.beg, edge.end, edge.end};
    for (int k = 0; k < 4; k++)
        if (substituents[k] >= 0)
            sides[k] = mol.findEdgeIndex(centres[k], substituents[k]);

    // Outward marks of pattern A: 1 for "/", 2 for "\".
    int pattern[4] = {1, 2, 1, 2};
    if (parity == 2)
    {
        pattern[2] = 2;
        pattern[3] = 1;
    }

    int agreeA = 0;
    int agreeB = 0;
    for (int k = 0; k < 4; k++)
    {
        if (sides[k] < 0)
            continue;
        const int direction = _bonds[sides[k]].direction;
        if (direction == 0)
            continue;
        const bool atBegin = mol.getEdge(sides[k]).beg == centres[k];
        const int outward = ((direction == 1) == atBegin) ? 1 : 2;
        if (outward == pattern[k])
            agreeA++;
        else
            agreeB++;
    }

    if (agreeA > 0 && agreeB > 0)
        throw Error("incompatible cis-trans configuration");
    if (agreeA == 0 && agreeB == 0)
        return false;

    for (int k = 0; k < 4; k++)
    {
        if (sides[k] < 0)
            continue;
        const int outward = agreeA > 0 ? pattern[k] : 3 - pattern[k];
        const bool atBegin = mol.getEdge(sides[k]).beg == centres[k];
        _bonds[sides[k]].direction = (outward == 1) == atBegin ? 1 : 2;
    }
    return true;
}

void SmilesSaver::_calcTetrahedralChirality()
{
    BaseMolecule& mol = *_bmol;
    MoleculeStereocenters& centres = mol.stereocenters;
    for (int s = centres.begin(); s != centres.end(); s = centres.next(s))
    {
        int atom, type, group;
        int pyramid[4];
        centres.get(s, atom, type, group, pyramid);
        if (type <= MoleculeStereocenters::ATOM_ANY || !centres.isTetrahydral(atom))
            continue;
        if (_written_atom_positions[atom] < 0)
            continue;

        int implicitPlace = -1;
        if (pyramid[3] == -1)
            implicitPlace = 3;
        else
            for (int k = 0; k < 4; k++)
                if (pyramid[k] >= 0 && _ignored_atoms[pyramid[k]] != 0)
                {
                    implicitPlace = k;
                    break;
                }

        const _WriterAtom& record = _atoms[atom];
        int order[4];
        int count = 0;
        auto placeOf = [&pyramid](int neighbour) {
            for (int k = 0; k < 4; k++)
                if (pyramid[k] == neighbour)
                    return k;
            return -1;
        };
        if (record.parent >= 0)
        {
            const int place = placeOf(record.parent);
            if (place >= 0)
                order[count++] = place;
        }
        if (implicitPlace >= 0)
            order[count++] = implicitPlace;
        for (int i = 0; i < record.neighbours_count; i++)
        {
            const int neighbour = _written_neighbours[record.neighbours_begin + i];
            if (neighbour == record.parent)
                continue;
            const int place = placeOf(neighbour);
            if (place < 0)
                continue;
            if (count == 4)
                throw Error("internal: pyramid overflow");
            order[count++] = place;
        }

        if (count == 3)
        {
            // A pyramid with two hydrogens left out (no real centre): the missing place
            // goes last, which keeps the mark well defined.
            const int missing = 0 + 1 + 2 + 3 - order[0] - order[1] - order[2];
            order[count++] = missing;
        }
        if (count != 4)
            throw Error("cannot calculate chirality");
        const int first = order[0];
        order[0] = order[1];
        order[1] = order[2];
        order[2] = order[3];
        order[3] = first;

        _atoms[atom].chirality = MoleculeStereocenters::isPyramidMappingRigid(order) ? 1 : 2;
    }
}

void SmilesSaver::_calcAlleneChirality()
{
    BaseMolecule& mol = *_bmol;
    MoleculeAlleneStereo& allenes = mol.alleneStereo;
    for (int i = allenes.begin(); i != allenes.end(); i = allenes.next(i))
    {
        int atom, left, right, parity;
        int substituents[4];
        allenes.get(i, atom, left, right, substituents, parity);
        if (_written_atom_positions[atom] < 0)
            continue;
        int positions[4];
        for (int k = 0; k < 4; k++)
            positions[k] = substituents[k] >= 0 ? _written_atom_positions[substituents[k]] : -1;
        if (positions[0] < 0)
            positions[0] = _written_atom_positions[left];
        else if (positions[1] < 0)
            positions[1] = _written_atom_positions[left];
        if (positions[2] < 0)
            positions[2] = _written_atom_positions[right];
        else if (positions[3] < 0)
            positions[3] = _written_atom_positions[right];
        for (int k = 0; k < 4; k++)
            if (positions[k] < 0)
                throw Error("internal: allene subsituent not mapped");
        if (positions[1] < positions[0])
            parity = 3 - parity;
        if (positions[3] < positions[2])
            parity = 3 - parity;
        _atoms[atom].chirality = 3 - parity;
    }
}

void SmilesSaver::_normalizeStereoGroups()
{
    BaseMolecule& mol = *_bmol;
    MoleculeStereocenters& centres = mol.stereocenters;
    if (centres.begin() == centres.end())
        return;
    Array<int>& handled = _handled;
    handled.resize(mol.vertexEnd());
    for (int i = 0; i < handled.size(); i++)
        handled[i] = 0;
    Array<int>& members = _members;
    for (int i = 0; i < _written_atoms.size(); i++)
    {
        const int atom = _written_atoms[i];
        if (handled[atom] != 0 || _atoms[atom].chirality == 0 || !centres.exists(atom) ||
            !centres.isTetrahydral(atom))
            continue;
        const int type = centres.getType(atom);
        if (type != MoleculeStereocenters::ATOM_AND && type != MoleculeStereocenters::ATOM_OR)
            continue;
        const int group = centres.getGroup(atom);
        members.clear();
        for (int j = i; j < _written_atoms.size(); j++)
        {
            const int other = _written_atoms[j];
            if (_atoms[other].chirality == 0 || !centres.exists(other))
                continue;
            if (centres.getType(other) == type && centres.getGroup(other) == group)
            {
                members.push(other);
                handled[other] = 1;
            }
        }
        if (_atoms[members[0]].chirality == 1)
            for (int k = 0; k < members.size(); k++)
                _atoms[members[k]].chirality = 3 - _atoms[members[k]].chirality;
    }
}

int SmilesSaver::findNonABSStereoCenter(MoleculeStereocenters& stereocenters)
{
    for (int i = stereocenters.begin(); i != stereocenters.end(); i = stereocenters.next(i))
    {
        int atom, type, group;
        int pyramid[4];
        stereocenters.get(i, atom, type, group, pyramid);
        if (type != MoleculeStereocenters::ATOM_ABS)
            return i;
    }
    return -1;
}
