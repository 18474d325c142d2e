/*
 * Folds multiple groups, whose repeated copies are drawn in full, back to their first copy. The
 * form without a group index walks the S-groups and hands on each multiple one; the form without
 * maps supplies throwaway ones. The last form does the work: it maps each atom to its counterpart
 * in the first copy, re-attaches outer bonds there and only then removes the other copies, so that
 * their bonds can still be read.
 */
#include "molecule/base_molecule.h"

using namespace velmor;

void BaseMolecule::collapse(BaseMolecule& mol)
{
    for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
        if (mol.sgroups.getSGroup(i).type == SGroup::SG_TYPE_MUL)
            collapse(mol, i);
}

void BaseMolecule::collapse(BaseMolecule& mol, int group)
{
    std::map<int, int> atoms;
    std::map<int, int> bonds;
    collapse(mol, group, atoms, bonds);
}

void BaseMolecule::collapse(BaseMolecule& mol, int group, std::map<int, int>& atomMap, std::map<int, int>& bondMap)
{
    SGroup& sgroup = mol.sgroups.getSGroup(group);
    if (sgroup.type != SGroup::SG_TYPE_MUL)
        throw Error("%s", "The group is wrong type");
    MultipleGroup& mg = static_cast<MultipleGroup&>(sgroup);
    const int m = mg.multiplier.hasValue() ? mg.multiplier.get() : 0;
    const int n = mg.atoms.size();
    const int p = mg.parent_atoms.size();
    // With multiplier 3 and 2 parent atoms the group must list 6 atoms; an unset multiplier counts
    // as 0.
    if (n != m * p)
        throw Error("%s", "The group is already collapsed or invalid");

    Array<int> removed;
    for (int i = 0; i < n; i++)
    {
        const int a = mg.atoms[i];
        // The first p atoms are the first copy: with p = 2, the atom at index 5 maps to the one at
        // index 1.
        const int r = mg.atoms[i % p];
        const auto found = atomMap.find(a);
        if (found != atomMap.end() && found->second != r)
            throw Error("%s", "Invalid mapping in MultipleGroup::collapse");
        atomMap[a] = r;
        if (i >= p)
            removed.push(a);
    }

    // The loop also meets the bonds it adds: one end of each is a first-copy atom mapped
    // to itself, so they pass by.
    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        const Edge& edge = mol.getEdge(b);
        const int u = edge.beg;
        const int v = edge.end;
        const auto fu = atomMap.find(u);
        const auto fv = atomMap.find(v);
        int x = -1, y = -1;
        if (fu == atomMap.end() && fv != atomMap.end() && fv->second != v)
        {
            x = u;
            y = fv->second;
        }
        else if (fu != atomMap.end() && fu->second != u && fv == atomMap.end())
        {
            x = fu->second;
            y = v;
        }
        else
            continue;
        const int order = mol.getBondOrder(b);
        const int topology = mol.getBondTopology(b);
        const int nb = mol.addBond(x, y, order);
        mol.setEdgeTopology(nb, topology);
        // The map leads from new bond to old.
        if (bondMap.find(nb) == bondMap.end())
            bondMap[nb] = b;
    }

    for (int i = 0; i < removed.size(); i++)
        mol.removeAtom(removed[i]);
}
