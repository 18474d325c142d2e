// The S-group steps of MoleculeLayout: data fields and brackets follow the new coordinates.
#include <algorithm>
#include <cmath>

#include "layout/molecule_layout.h"
#include "layout/molecule_layout_graph.h"
#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    Vec2f xy(BaseMolecule& molecule, int atom)
    {
        const Vec3f& p = molecule.getAtomXyz(atom);
        return Vec2f(p.x, p.y);
    }

    void addBracket(Array<Vec2f[2]>& brackets, const Vec2f& a, const Vec2f& b)
    {
        // push() gives back the new pair in place, and the reference to an array of two lets both
        // ends be written there, since built-in arrays cannot be assigned whole.
        Vec2f(&bracket)[2] = brackets.push();
        bracket[0] = a;
        bracket[1] = b;
    }

    // Two brackets across d, beyond the group's extent along d measured from o.
    void bracketsAcross(Array<Vec2f[2]>& brackets, BaseMolecule& molecule, const Array<int>& atoms, const Vec2f& o,
                        const Vec2f& d, float bond_length)
    {
        // n is d turned a quarter turn counterclockwise. d has to be of unit length, or both the
        // extents and the offsets below would be scaled by it.
        const Vec2f n(-d.y, d.x);
        float s_min = 0, s_max = 0;
        for (int i = 0; i < atoms.size(); i++)
        {
            const float s = Vec2f::dot(xy(molecule, atoms[i]) - o, d);
            // The first atom seeds both bounds, so a group lying wholly on one side of o is not
            // stretched to reach o. With no atoms both stay 0.
            s_min = i == 0 ? s : std::min(s_min, s);
            s_max = i == 0 ? s : std::max(s_max, s);
        }
        const Vec2f half = n * (0.5f * bond_length);
        // With bond_length 1 and atoms between s = -2 and s = 0, the brackets stand at s = 0.3 and
        // s = -2.3, each one bond long.
        const Vec2f a = o + d * (s_max + 0.3f * bond_length);
        const Vec2f b = o + d * (s_min - 0.3f * bond_length);
        // The two run in opposite senses: for d = (1, 0) the right one goes down and the left one
        // up, as in bracketsAroundBox.
        addBracket(brackets, a + half, a - half);
        addBracket(brackets, b - half, b + half);
    }

    // The left bracket runs up, the right one down, half a bond outside the atoms' box.
    void bracketsAroundBox(Array<Vec2f[2]>& brackets, BaseMolecule& molecule, const Array<int>& atoms,
                           float bond_length)
    {
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
        for (int i = 0; i < atoms.size(); i++)
        {
            const Vec2f p = xy(molecule, atoms[i]);
            min_x = i == 0 ? p.x : std::min(min_x, p.x);
            min_y = i == 0 ? p.y : std::min(min_y, p.y);
            max_x = i == 0 ? p.x : std::max(max_x, p.x);
            max_y = i == 0 ? p.y : std::max(max_y, p.y);
        }
        const float h = 0.5f * bond_length;
        // A single atom at the origin with bond_length 1 gets a left bracket from (-0.5, -0.5) to
        // (-0.5, 0.5). With no atoms the box collapses to the origin in the same way.
        addBracket(brackets, Vec2f(min_x - h, min_y - h), Vec2f(min_x - h, max_y + h));
        addBracket(brackets, Vec2f(max_x + h, max_y + h), Vec2f(max_x + h, min_y - h));
    }
}

// Each step handles its own S-group type. The data step takes new positions from the layout graph,
// while the bracket steps read atom positions from _molecule, so _molecule must hold the final
// coordinates for the brackets to fit.
void MoleculeLayout::updateSGroups()
{
    _updateDataSGroups();
    _updateMultipleGroups();
    _updateRepeatingUnits();
}

void MoleculeLayout::_updateDataSGroups()
{
    // Inverse of getVertexExtIdx: from an atom index of the layout molecule to its graph vertex,
    // -1 for atoms that have none.
    Array<int> vertex_of_atom;
    vertex_of_atom.expandFill(_layout_molecule->vertexEnd(), -1);
    for (int v = _layout_graph->vertexBegin(); v != _layout_graph->vertexEnd(); v = _layout_graph->vertexNext(v))
        vertex_of_atom.at(_layout_graph->getVertexExtIdx(v)) = v;

    MoleculeSGroups& sgroups = _molecule.sgroups;
    for (int g = sgroups.begin(); g != sgroups.end(); g = sgroups.next(g))
    {
        SGroup& sgroup = sgroups.getSGroup(g);
        if (sgroup.type != SGroup::SG_TYPE_DAT)
            continue;
        DataSGroup& data = static_cast<DataSGroup&>(sgroup);
        if (data.relative || !data.display_pos.hasValue())
            continue;
        // Before any layout the graph holds the collapsed unit, whose positions say nothing
        // about where the repetitions are drawn.
        if (!_laid_out)
        {
            // One atom found among _repeated_atoms is enough to leave the whole field where it is.
            bool on_repetition = false;
            for (int i = 0; i < data.atoms.size() && !on_repetition; i++)
                for (int j = 0; j < _repeated_atoms.size() && !on_repetition; j++)
                    on_repetition = _repeated_atoms[j] == data.atoms[i];
            if (on_repetition)
                continue;
        }
        Vec2f old_centre;
        _molecule.getSGroupAtomsCenterPoint(data, old_centre);
        Vec2f new_centre;
        if (data.atoms.size() > 0)
        {
            Vec2f sum;
            for (int i = 0; i < data.atoms.size(); i++)
            {
                int atom = data.atoms[i];
                // A non-empty mapping turns the S-group's atom index into the one vertex_of_atom
                // is keyed by; an empty one means the index is used unchanged.
                if (_atom_mapping.size() > 0)
                    atom = _atom_mapping.at(atom);
                sum += _layout_graph->getPos(vertex_of_atom.at(atom));
            }
            new_centre = sum * (1.0f / static_cast<float>(data.atoms.size()));
        }
        // The field keeps its offset from the group's centre. With the centre going from (2, 0) to
        // (4, 3), a field at (5, 1) moves to (7, 4).
        data.display_pos.set(data.display_pos.get() + new_centre - old_centre);
    }
}

void MoleculeLayout::_updateMultipleGroups()
{
    MoleculeSGroups& sgroups = _molecule.sgroups;
    for (int g = sgroups.begin(); g != sgroups.end(); g = sgroups.next(g))
    {
        SGroup& sgroup = sgroups.getSGroup(g);
        if (sgroup.type != SGroup::SG_TYPE_MUL)
            continue;
        // The helper appends, so without this the old brackets would stay beside the new ones.
        sgroup.brackets.clear();
        bracketsAroundBox(sgroup.brackets, _molecule, sgroup.atoms, bond_length);
    }
}

void MoleculeLayout::_updateRepeatingUnits()
{
    MoleculeSGroups& sgroups = _molecule.sgroups;
    for (int g = sgroups.begin(); g != sgroups.end(); g = sgroups.next(g))
    {
        SGroup& sgroup = sgroups.getSGroup(g);
        if (sgroup.type != SGroup::SG_TYPE_SRU)
            continue;
        Array<int> bonds, flags;
        _collectCrossingBonds(_molecule, sgroup.atoms, bonds, flags);
        // The crossing bonds decide how the brackets are turned: two or more can give a chain axis
        // or one bracket per bond, a single bond gives the axis by itself, and with none there is
        // only the box of the atoms.
        if (bonds.size() >= 2)
            _bracketsForCrossingBonds(sgroup.brackets, _molecule, sgroup.atoms, bonds, flags, bond_length);
        else if (bonds.size() == 1)
            _bracketsForOneCrossingBond(sgroup.brackets, _molecule, sgroup.atoms, bonds[0], flags[0] != 0,
                                        bond_length);
        else
            _bracketsAroundAtoms(sgroup.brackets, _molecule, sgroup.atoms, bond_length);
    }
}

// Fills two parallel arrays: the bonds with one end in the group, and for each a flag that is 1
// when the group's atom is the bond's beg. Bonds are looked for from the inside only, so each is
// listed once as long as atoms has no duplicates.
void MoleculeLayout::_collectCrossingBonds(BaseMolecule& molecule, const Array<int>& atoms, Array<int>& bonds,
                                           Array<int>& flags)
{
    bonds.clear();
    flags.clear();
    Array<int> in_group;
    in_group.expandFill(molecule.vertexEnd(), 0);
    for (int i = 0; i < atoms.size(); i++)
        in_group.at(atoms[i]) = 1;
    for (int i = 0; i < atoms.size(); i++)
    {
        const Vertex& vertex = molecule.getVertex(atoms[i]);
        for (int n = vertex.neiBegin(); n != vertex.neiEnd(); n = vertex.neiNext(n))
        {
            if (in_group.at(vertex.neiVertex(n)) != 0)
                continue;
            const int bond = vertex.neiEdge(n);
            bonds.push(bond);
            flags.push(molecule.getEdge(bond).beg == atoms[i] ? 1 : 0);
        }
    }
}

namespace
{
    // Inner (group) atom first.
    void crossingEnds(BaseMolecule& molecule, int bond, bool flag, Vec2f& inner, Vec2f& outer)
    {
        const Edge& edge = molecule.getEdge(bond);
        inner = xy(molecule, flag ? edge.beg : edge.end);
        outer = xy(molecule, flag ? edge.end : edge.beg);
    }

    // Direction from a to b, scaled to length 1 because callers multiply it, or its perpendicular,
    // by fractions of bond_length.
    Vec2f unitFrom(const Vec2f& a, const Vec2f& b)
    {
        Vec2f d = b - a;
        d.normalize();
        return d;
    }
}

void MoleculeLayout::_bracketsForOneCrossingBond(Array<Vec2f[2]>& brackets, BaseMolecule& molecule,
                                                 const Array<int>& atoms, int bond, bool flag, float bond_length)
{
    brackets.clear();
    Vec2f inner, outer;
    crossingEnds(molecule, bond, flag, inner, outer);
    // Measured from the inner atom along the bond outwards. If no group atom lies further out, the
    // first bracket cuts the bond 0.3 of bond_length from the inner atom; otherwise it moves out
    // past the furthest one. The second closes the far side of the group.
    bracketsAcross(brackets, molecule, atoms, inner, unitFrom(inner, outer), bond_length);
}

void MoleculeLayout::_bracketsForCrossingBonds(Array<Vec2f[2]>& brackets, BaseMolecule& molecule,
                                               const Array<int>& atoms, const Array<int>& bonds,
                                               const Array<int>& flags, float bond_length)
{
    brackets.clear();
    if (bonds.size() == 2)
    {
        Vec2f in1, out1, in2, out2;
        crossingEnds(molecule, bonds[0], flags[0] != 0, in1, out1);
        crossingEnds(molecule, bonds[1], flags[1] != 0, in2, out2);
        const Vec2f d1 = unitFrom(in1, out1);
        const Vec2f d2 = unitFrom(in2, out2);
        // Cosine of the angle between the two outward directions. The limit -0.3 is about 107
        // degrees: bonds leaving at 120 degrees (-0.5) count as a chain, those at 90 degrees (0)
        // do not.
        const double dot = static_cast<double>(d1.x) * d2.x + static_cast<double>(d1.y) * d2.y;
        // A chain unit: the two bonds leave in roughly opposite directions.
        if (dot < -0.3)
        {
            // The axis runs from the middle of the second bond to the middle of the first, and o
            // is the mean of both middles, so the two brackets come out parallel even when the
            // bonds are not. With inner atoms at x = 1 and 0, outer ones at 2 and -1 and
            // bond_length 1, o is at 0.5 and the brackets stand at 1.3 and -0.3.
            Vec2f d = (in1 + out1) - (in2 + out2);
            d.normalize();
            const Vec2f o = (in1 + out1 + in2 + out2) * 0.25f;
            bracketsAcross(brackets, molecule, atoms, o, d, bond_length);
            return;
        }
    }
    // Reached with three or more bonds, or with two that are not opposed enough to share an axis.
    // Each bond then gets a bracket of its own, and the extent of the atoms plays no part.
    for (int i = 0; i < bonds.size(); i++)
    {
        Vec2f inner, outer;
        crossingEnds(molecule, bonds[i], flags[i] != 0, inner, outer);
        const Vec2f d = unitFrom(inner, outer);
        const Vec2f half = Vec2f(-d.y, d.x) * (0.5f * bond_length);
        // A third of the way out from the group's atom: inner (0, 0) and outer (3, 0) give (1, 0).
        const Vec2f p = inner * 0.6666666f + outer * 0.33333334f;
        addBracket(brackets, p + half, p - half);
    }
}

// Used when no bond leaves the group, so there is no direction to turn the brackets to and they
// stay upright.
void MoleculeLayout::_bracketsAroundAtoms(Array<Vec2f[2]>& brackets, BaseMolecule& molecule, const Array<int>& atoms,
                                          float bond_length)
{
    brackets.clear();
    bracketsAroundBox(brackets, molecule, atoms, bond_length);
}
