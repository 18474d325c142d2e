// Hydrogen and connectivity estimates of query atoms, derived from the constraint trees,
// the bonds and the element valence rules; min H, max H and implicit H are cached per atom.
#include <algorithm>

#include "molecule/element.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    constexpr int SOURCE_SMARTS = 7;
    // Both bounds are tried by the charge loops, so 14 charges are asked of the tree; one outside
    // them is ignored even if the tree allows it.
    constexpr int MIN_CHARGE = -5;
    constexpr int MAX_CHARGE = 8;

    // The cache entry of the atom, the array grown with the not-computed marker.
    int& cacheEntry(Array<int>& cache, int atom, int notComputed)
    {
        // Growth may move the elements, so the returned reference holds only until the same cache
        // grows again.
        cache.expandFill(atom + 1, notComputed);
        return cache[atom];
    }

    // The valence rules know the chemical elements only; a tree may fix any number.
    bool hydrogensFor(int element, int charge, int radical, int connectivity, int& hydrogens)
    {
        try
        {
            int valence;
            return Element::calcValence(element, charge, radical, connectivity, valence, hydrogens, false);
        }
        catch (const Exception&)
        {
            // A throw counts as no answer: the caller's loop skips this charge and radical and
            // goes on. hydrogens may then be unset, so it is read only after true.
            return false;
        }
    }

    bool valenceMinusHydrogens(int element, int charge, int radical, int connectivity, int& valence)
    {
        try
        {
            valence = Element::calcValenceMinusHyd(element, charge, radical, connectivity);
            return true;
        }
        catch (const Exception&)
        {
            return false;
        }
    }

    bool maximumConnectivity(int element, int charge, int radical, int& connectivity)
    {
        try
        {
            connectivity = Element::getMaximumConnectivity(element, charge, radical, true);
            return true;
        }
        catch (const Exception&)
        {
            return false;
        }
    }
}

// Adds up the bond orders and one per attachment point; the first bond without a usable order
// makes the whole result -1. Orders 1 and 2 with one attachment point give 1 + 2 + 1 = 4.
int QueryMolecule::_calcAtomConnectivity(int atom)
{
    int aromaticity = -1;
    if (sourceFormat == SOURCE_SMARTS)
    {
        int value;
        if (getAtom(atom).sureValue(OP_ATOM_AROMATICITY, value))
            aromaticity = value;
    }

    int connectivity = 0;
    int aromaticBonds = 0;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int bond = vertex.neiEdge(i);
        int order = getBondOrder(bond);
        if (order < 0)
            order = getQueryBondType(getBond(bond));

        if (order >= 1 && order <= 3)
            connectivity += order;
        else if (order == 4 || (sourceFormat == SOURCE_SMARTS && order == 6 && aromaticity == 1))
        {
            // Aromatic bonds alternate 1 and 2, as in a Kekule structure.
            connectivity += (aromaticBonds % 2 == 0) ? 1 : 2;
            aromaticBonds++;
        }
        else if (sourceFormat == SOURCE_SMARTS && order == 6 && aromaticity == 2)
            connectivity += 1;
        else
            return -1;
    }
    // An odd count ended on a 1, so the pair is completed here: one aromatic bond gives 1 + 1 = 2,
    // while two give 1 + 2 = 3 with no correction.
    if (aromaticBonds % 2 == 1)
        connectivity++;

    Array<int> orders;
    getAttachmentIndicesForAtom(atom, orders);
    return connectivity + orders.size();
}

// Tries each charge and radical the tree allows and keeps the largest hydrogen count. -1 means
// unknown: no connectivity, or neither an element nor an explicit valence to reckon from. If no
// combination is accepted the answer is 0.
int QueryMolecule::calcAtomMaxH(int atom, int connectivity)
{
    const int element = getAtomNumber(atom);
    if (connectivity < 0)
        return -1;
    const int explicitValence = getExplicitValence(atom);
    if (element == -1 && explicitValence == -1)
        return -1;

    int result = 0;
    for (int charge = MIN_CHARGE; charge <= MAX_CHARGE; charge++)
    {
        if (!possibleAtomCharge(atom, charge))
            continue;
        for (int radical = 0; radical <= 3; radical++)
        {
            if (!possibleAtomRadical(atom, radical))
                continue;
            if (explicitValence == -1)
            {
                int hydrogens;
                if (hydrogensFor(element, charge, radical, connectivity, hydrogens))
                    result = std::max(result, hydrogens);
            }
            else if (element != -1)
            {
                // With the valence given, hydrogens take what the bonds leave: an explicit valence
                // of 4 with 1 used leaves 3.
                int used;
                if (valenceMinusHydrogens(element, charge, radical, connectivity, used))
                    result = std::max(result, explicitValence - used);
            }
            else
                result = std::max(result, explicitValence - connectivity);
        }
    }
    return result;
}

// A neighbour counts if it may be hydrogen, so one with an open element counts too; getAtomMinH
// counts only those fixed to element 1.
int QueryMolecule::getAtomConnectedH(int atom)
{
    int count = 0;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        if (possibleAtomNumber(vertex.neiVertex(i), 1))
            count++;
    return count;
}

int QueryMolecule::getAtomMaxH(int atom)
{
    getVertex(atom);
    // -1 is a real answer here, meaning unknown, so the marker for not computed is -2 and a hit is
    // tested with >= -1.
    int& cached = cacheEntry(max_h_cache, atom, -2);
    if (cached >= -1)
        return cached;

    int result;
    int total;
    if (getAtom(atom).sureValue(OP_ATOM_TOTAL_H, total))
        result = total;
    else
    {
        // The estimate leaves out neighbours drawn as atoms, whose bonds already use up valence,
        // so they are added back: 2 more with 1 possible hydrogen neighbour give 3.
        const int most = calcAtomMaxH(atom, _calcAtomConnectivity(atom));
        result = most < 0 ? -1 : most + getAtomConnectedH(atom);
    }
    // The estimate above may grow the array; the reference is taken afresh.
    cacheEntry(max_h_cache, atom, -2) = result;
    return result;
}

// Reads the tree alone. In an AND the first child with an answer wins, not the largest, so child
// order matters; OR and NOT give -1 even if their branches limit hydrogens.
int QueryMolecule::_getAtomMinH(Atom* tree)
{
    if (tree->type == OP_ATOM_TOTAL_H)
        return tree->min_value;
    if (tree->type == OP_AND)
    {
        for (int i = 0; i < tree->children.size(); i++)
        {
            const int value = _getAtomMinH(tree->child(i));
            if (value >= 0)
                return value;
        }
    }
    return -1;
}

int QueryMolecule::getAtomMinH(int atom)
{
    getVertex(atom);
    if (cacheEntry(min_h_cache, atom, -1) >= 0)
        return min_h_cache[atom];

    // A minimum in the tree takes precedence; neighbours fixed to hydrogen are counted only
    // without one. A -1 is replaced by that count, which lets -1 mark an empty cache entry.
    int result = _getAtomMinH(&getAtom(atom));
    if (result == -1)
    {
        result = 0;
        const Vertex& vertex = getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (getAtomNumber(vertex.neiVertex(i)) == 1)
                result++;
    }
    cacheEntry(min_h_cache, atom, -1) = result;
    return result;
}

int QueryMolecule::getAtomTotalH(int atom)
{
    int total;
    if (getAtom(atom).sureValue(OP_ATOM_TOTAL_H, total))
        return total;
    const int least = getAtomMinH(atom);
    // The minimum is never -1, so an unknown maximum cannot pass for agreement.
    return least == getAtomMaxH(atom) ? least : -1;
}

int QueryMolecule::getImplicitH(int atom, bool)
{
    getVertex(atom);
    if (cacheEntry(implicit_h_cache, atom, -1) >= 0)
        return implicit_h_cache[atom];

    std::vector<std::unique_ptr<Atom>> list;
    std::map<int, std::unique_ptr<Atom>> properties;
    if (parseQueryAtomSmarts(*this, atom, list, properties) == -1)
    {
        cacheEntry(implicit_h_cache, atom, -1) = 0;
        return 0;
    }

    int result;
    auto implicitLeaf = properties.find(OP_ATOM_IMPLICIT_H);
    if (implicitLeaf != properties.end())
        result = implicitLeaf->second->min_value;
    else
    {
        const int connectivity = _calcAtomConnectivity(atom);
        // This zero stands for unknown and is not cached, so a later call reckons again.
        if (connectivity < 0)
            return 0;
        int hydrogens;
        auto totalLeaf = properties.find(OP_ATOM_TOTAL_H);
        // The total includes hydrogens drawn as neighbours, which are not implicit: a total of 3
        // with one such neighbour leaves 2.
        if (totalLeaf != properties.end())
            hydrogens = totalLeaf->second->min_value - getAtomConnectedH(atom);
        else
            hydrogens = calcAtomMaxH(atom, connectivity);
        auto valenceLeaf = properties.find(OP_ATOM_BOND_ORDER_SUM);
        if (valenceLeaf != properties.end())
        {
            // The bond order sum caps the count: with sum 3, connectivity 2 and 2 hydrogens, 3 < 4
            // lowers it to 3 - 2 = 1.
            const int valence = valenceLeaf->second->min_value;
            if (valence < connectivity + hydrogens)
                hydrogens = valence - connectivity;
        }
        result = std::max(hydrogens, 0);
    }
    cacheEntry(implicit_h_cache, atom, -1) = result;
    return result;
}

void QueryMolecule::setImplicitH(int atom, int count)
{
    getAtom(atom).updateConstraintWithValue(OP_ATOM_IMPLICIT_H, count);
}

int QueryMolecule::getAtomMaxExteralConnectivity(int atom)
{
    const int element = getAtomNumber(atom);
    if (element == -1)
        return -1;
    // The tree-only minimum is used since getAtomMinH would also count hydrogen neighbours, whose
    // bonds connectivity already holds.
    const int leastH = _getAtomMinH(&getAtom(atom));
    const int connectivity = _calcAtomConnectivity(atom);

    int best = 0;
    for (int charge = MIN_CHARGE; charge <= MAX_CHARGE; charge++)
    {
        if (!possibleAtomCharge(atom, charge))
            continue;
        for (int radical = 0; radical <= 2; radical++)
        {
            if (!possibleAtomRadical(atom, radical))
                continue;
            int most;
            if (maximumConnectivity(element, charge, radical, most))
                best = std::max(best, most);
        }
    }
    // Unknown parts subtract nothing, so the result is an upper estimate. A best of 4 with
    // connectivity 2 and 1 hydrogen leaves 1; the floor of 0 keeps -1 for an unknown element.
    const int result = best - (connectivity == -1 ? 0 : connectivity) - (leastH == -1 ? 0 : leastH);
    return std::max(result, 0);
}
