// Standardizer steps on atoms and bonds of a plain molecule and those shared with queries:
// charges, fragments, atom kinds, bond kinds, coordination and hydrogen bonds.
#include <set>
#include <vector>

#include "descriptors/molecule_standardizer.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    constexpr int HYDROGEN = 1;
    constexpr int CARBON = 6;
    constexpr int NITROGEN = 7;
    constexpr int OXYGEN = 8;
    constexpr int SULFUR = 16;

    // Tells which end of a bond to a metal may give the lone pair in _createCoordinationBonds. 15
    // and 34 are the atomic numbers of phosphorus and selenium.
    bool isDonor(int element)
    {
        return element == CARBON || element == NITROGEN || element == OXYGEN || element == 15 || element == SULFUR ||
               element == 34;
    }

    bool isNobleGas(int element)
    {
        return element == 2 || element == 10 || element == 18 || element == 36 || element == 54 || element == 86;
    }

    // Metal-like atoms that take a lone pair: every element that is neither a donor, a
    // halogen nor a noble gas.
    bool isAcceptor(int element)
    {
        // Hydrogen passes this test, as it is in none of the excluded groups, so the caller has to
        // sort it out first. Boron and silicon count as acceptors too.
        return element >= 1 && element <= 118 && !isDonor(element) && !Element::isHalogen(element) &&
               !isNobleGas(element);
    }

    // The bond order is not looked at: a doubly bonded oxygen counts as well, and so does a
    // hydroxyl oxygen whose hydrogen is implicit.
    bool isTerminalOxygen(BaseMolecule& mol, int atom)
    {
        return mol.getAtomNumber(atom) == OXYGEN && mol.getVertex(atom).degree() == 1;
    }

    // The charge is set, not added, so an oxygen that already carries -1 keeps it.
    void chargeTerminalOxygens(Molecule& mol, int nitrogen)
    {
        const Vertex& vertex = mol.getVertex(nitrogen);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (isTerminalOxygen(mol, vertex.neiVertex(i)))
                mol.setAtomCharge(vertex.neiVertex(i), -1);
    }
}

int MoleculeStandardizer::_getNumberOfBonds(BaseMolecule& mol, int atom, int order, bool elementOnly, int element)
{
    int count = 0;
    const Vertex& vertex = mol.getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        // Orders are compared exactly, so an aromatic bond counts neither as single nor as double
        // and has to be asked for separately.
        if (mol.getBondOrder(vertex.neiEdge(i)) != order)
            continue;
        if (elementOnly && mol.getAtomNumber(vertex.neiVertex(i)) != element)
            continue;
        count++;
    }
    return count;
}

// Charges follow from the bond pattern alone: a rule that fits overwrites the charge it finds, and
// an atom that fits no rule keeps its own. Only bonds present in the graph are counted, so
// implicit hydrogens do not add to single or degree.
void MoleculeStandardizer::_standardizeCharges(Molecule& mol)
{
    for (int v : mol.vertices())
    {
        const int element = mol.getAtomNumber(v);
        const int degree = mol.getVertex(v).degree();
        const int single = _getNumberOfBonds(mol, v, 1, false, 0);
        const int double_ = _getNumberOfBonds(mol, v, 2, false, 0);
        if (element == NITROGEN)
        {
            const int aromatic = _getNumberOfBonds(mol, v, Molecule::BOND_AROMATIC, false, 0);
            if (single == 4 || (single == 1 && aromatic == 2))
            {
                mol.setAtomCharge(v, 1);
                // In trimethylamine N-oxide single is 4 and one of these bonds goes to oxygen, so
                // nitrogen gets +1 and the oxygen -1. In a tetraalkylammonium the oxygen count is
                // 0 and only nitrogen is charged.
                if (_getNumberOfBonds(mol, v, 1, true, OXYGEN) == 1)
                    chargeTerminalOxygens(mol, v);
            }
            else if (single == 1 && double_ == 2 && _getNumberOfBonds(mol, v, 2, true, OXYGEN) == 2)
            {
                // A nitro group drawn with two N=O bonds: single is 1, double_ is 2 and both
                // double bonds lead to oxygen. It becomes N+ with one singly bonded O- and one
                // N=O, so the charges of the group add up to 0.
                mol.setAtomCharge(v, 1);
                const Vertex& vertex = mol.getVertex(v);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int bond = vertex.neiEdge(i);
                    if (mol.getBondOrder(bond) == 2 && isTerminalOxygen(mol, vertex.neiVertex(i)))
                    {
                        mol.setAtomCharge(vertex.neiVertex(i), -1);
                        mol.setBondOrder(bond, 1, false);
                        // Only one oxygen may change; going on would turn the second N=O into a
                        // charged single bond too and leave the group at -1.
                        break;
                    }
                }
            }
            else if (single == 2 && double_ == 1)
                mol.setAtomCharge(v, 1);
        }
        else if (element == OXYGEN || element == SULFUR)
        {
            if (degree == 3 || (degree == 2 && single == 1 && double_ == 1))
                mol.setAtomCharge(v, 1);
        }
        else if (element == 9 || element == 17 || element == 35 || element == 53)
        {
            // A halogen becomes an anion only when the graph gives it no bond; a bonded one keeps
            // its charge.
            if (degree == 0)
                mol.setAtomCharge(v, -1);
        }
    }
}

void MoleculeStandardizer::_removeSingleAtomFragments(BaseMolecule& mol)
{
    // The atoms are collected first and removed in one call, so the loop does not walk a graph
    // that is changing. A lone hydrogen is kept.
    Array<int> lonely;
    for (int v : mol.vertices())
        if (mol.getVertex(v).degree() == 0 && mol.getAtomNumber(v) != HYDROGEN)
            lonely.push(v);
    if (lonely.size() > 0)
        mol.removeAtoms(lonely);
}

// smallest picks the component, and keep says whether it is the part that stays or the part that
// goes. A molecule with a single component is left unchanged, so _removeLargestFragment does not
// empty it.
void MoleculeStandardizer::_fragmentStep(BaseMolecule& mol, bool smallest, bool keep)
{
    if (mol.vertexCount() <= 1)
        return;
    const int components = mol.countComponents();
    if (components <= 1)
        return;
    // Ties go to the lower component index: only a strictly better count replaces it.
    int chosen = -1;
    // The total count is a valid start for the smallest search: with two or more components each
    // one has fewer atoms than the whole, so chosen is always set.
    int best = smallest ? mol.vertexCount() : 0;
    for (int c = 0; c < components; c++)
    {
        const int size = mol.countComponentVertices(c);
        if (smallest ? size < best : size > best)
        {
            best = size;
            chosen = c;
        }
    }
    Array<int> removed;
    // With component sizes 3, 7 and 7 the largest search chooses index 1. keep true removes
    // components 0 and 2; keep false removes component 1 and leaves the equally large component 2.
    for (int v : mol.vertices())
        if ((mol.vertexComponent(v) == chosen) != keep)
            removed.push(v);
    if (removed.size() > 0)
        mol.removeAtoms(removed);
}

void MoleculeStandardizer::_keepSmallestFragment(BaseMolecule& mol)
{
    _fragmentStep(mol, true, true);
}

void MoleculeStandardizer::_keepLargestFragment(BaseMolecule& mol)
{
    _fragmentStep(mol, false, true);
}

void MoleculeStandardizer::_removeLargestFragment(BaseMolecule& mol)
{
    _fragmentStep(mol, false, false);
}

void MoleculeStandardizer::_makeNonHAtomsCAtoms(Molecule& mol)
{
    for (int v : mol.vertices())
    {
        const int element = mol.getAtomNumber(v);
        // Numbers outside 2 to 118 are left alone, so hydrogen and atoms that are not a plain
        // element stay as they are.
        if (element >= 2 && element <= 118 && element != CARBON)
            mol.resetAtom(v, CARBON);
    }
}

void MoleculeStandardizer::_makeAllBondsSingle(Molecule& mol)
{
    for (int b : mol.edges())
        if (mol.getBondOrder(b) != 1)
            mol.setBondOrder(b, 1, false);
}

void MoleculeStandardizer::_clearCharges(Molecule& mol)
{
    for (int v : mol.vertices())
        mol.setAtomCharge(v, 0);
}

void MoleculeStandardizer::_clearHighlightColors(BaseMolecule& mol)
{
    mol.unhighlightAll();
}

// Works against the nitro rule of _standardizeCharges: opposite charges on bonded atoms cancel one
// unit at a time while the bond order goes up by one. N+ singly bonded to O- becomes a neutral
// N=O.
void MoleculeStandardizer::_neutralizeBondedZwitterions(Molecule& mol)
{
    for (int v : mol.vertices())
    {
        const int element = mol.getAtomNumber(v);
        if (mol.getAtomCharge(v) == 0 ||
            !(element == CARBON || element == NITROGEN || element == 15 || element == SULFUR))
            continue;
        const Vertex& vertex = mol.getVertex(v);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int neighbour = vertex.neiVertex(i);
            const int bond = vertex.neiEdge(i);
            // Both charges are read again for each neighbour, as earlier turns change them. An
            // atom with +2 and two singly bonded O- neighbours goes from 2 to 1 to 0 and ends with
            // two double bonds; once n is 0 neither branch applies.
            const int n = mol.getAtomCharge(v);
            const int m = mol.getAtomCharge(neighbour);
            const int order = mol.getBondOrder(bond);
            if (m == 0 || order == 3)
                continue;
            if (n > 0 && m < 0)
            {
                mol.setAtomCharge(v, n - 1);
                mol.setAtomCharge(neighbour, m + 1);
            }
            else if (n < 0 && m > 0)
            {
                mol.setAtomCharge(v, n + 1);
                mol.setAtomCharge(neighbour, m - 1);
            }
            else
                continue;
            // Bonds of another order keep it; only the charges change.
            if (order == 1 || order == 2)
                mol.setBondOrder(bond, order + 1, false);
        }
    }
}

void MoleculeStandardizer::_clearUnusualValence(Molecule& mol)
{
    for (int v : mol.vertices())
    {
        if (mol.getExplicitValence(v) > 0)
        {
            mol.setExplicitValence(v, 0);
            // Hydrogen counts depend on the valence, so those worked out with the old one must not
            // be used any longer.
            mol.invalidateHCounters();
        }
    }
}

void MoleculeStandardizer::_clearIsotopes(Molecule& mol)
{
    for (int v : mol.vertices())
        mol.setAtomIsotope(v, 0);
}

void MoleculeStandardizer::_clearDativeBonds(BaseMolecule& mol)
{
    // Collected first, since removing a bond inside the loop would change the edges being walked.
    // A dative bond with a hydrogen at either end is left in place.
    Array<int> bonds;
    for (int b : mol.edges())
    {
        const Edge& edge = mol.getEdge(b);
        if (mol.getBondOrder(b) == Molecule::BOND_DATIVE && mol.getAtomNumber(edge.beg) != HYDROGEN &&
            mol.getAtomNumber(edge.end) != HYDROGEN)
            bonds.push(b);
    }
    if (bonds.size() > 0)
        mol.removeBonds(bonds);
}

void MoleculeStandardizer::_clearHydrogenBonds(BaseMolecule& mol)
{
    Array<int> bonds;
    for (int b : mol.edges())
    {
        const Edge& edge = mol.getEdge(b);
        // One hydrogen end is enough; a bond of this kind between two other atoms stays.
        if (mol.getBondOrder(b) == Molecule::BOND_HYDROGEN &&
            (mol.getAtomNumber(edge.beg) == HYDROGEN || mol.getAtomNumber(edge.end) == HYDROGEN))
            bonds.push(b);
    }
    if (bonds.size() > 0)
        mol.removeBonds(bonds);
}

// A donor whose valence the model refuses is taken to give a lone pair to the metal. A
// query cannot tell any valence, so each of its candidate bonds is converted.
void MoleculeStandardizer::_createCoordinationBonds(BaseMolecule& mol)
{
    for (int b : mol.edges())
    {
        if (mol.getBondOrder(b) != 1)
            continue;
        const Edge& edge = mol.getEdge(b);
        const int first = mol.getAtomNumber(edge.beg);
        const int second = mol.getAtomNumber(edge.end);
        // isAcceptor lets hydrogen through, so without this check the bond between a donor and its
        // hydrogen would be a candidate too.
        if (first == HYDROGEN || second == HYDROGEN)
            continue;
        int donor;
        if (isDonor(first) && isAcceptor(second))
            donor = edge.beg;
        else if (isAcceptor(first) && isDonor(second))
            donor = edge.end;
        else
            continue;
        try
        {
            // The returned valence is not used, only whether the call throws: a donor with an
            // accepted valence keeps its single bond.
            mol.getAtomValence(donor);
        }
        catch (const Exception&)
        {
            _setBondOrder(mol, b, Molecule::BOND_DATIVE);
        }
    }
}

void MoleculeStandardizer::_createHydrogenBonds(BaseMolecule& mol)
{
    // Holds the atoms that have already given up a bond, so that each loses at most one here. With
    // two hydrogens bridging the same two atoms, the first hydrogen uses one atom and the second
    // the other. A hydrogen whose neighbours are both used keeps its two single bonds.
    std::set<int> used;
    for (int v : mol.vertices())
    {
        if (mol.getAtomNumber(v) != HYDROGEN || _getNumberOfBonds(mol, v, 1, false, 0) != 2)
            continue;
        const Vertex& vertex = mol.getVertex(v);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int neighbour = vertex.neiVertex(i);
            if (used.count(neighbour) != 0)
                continue;
            used.insert(neighbour);
            _setBondOrder(mol, vertex.neiEdge(i), 0);
            // One bond per hydrogen: changing both would leave it without a single bond.
            break;
        }
    }
}
