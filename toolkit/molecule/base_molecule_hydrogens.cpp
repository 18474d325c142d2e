// Moving hydrogens between their implicit form (a count on the heavy atom) and explicit
// hydrogen atoms, and small atom tests that writers and structure checks ask.
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"

using namespace velmor;

void BaseMolecule::unfoldHydrogens(Array<int>* markers, int maxPerAtom, bool implicitHNoThrow, bool selectedOnly)
{
    // The end is taken before hydrogens are added and also sets the initial length of markers.
    const int n = vertexEnd();

    Array<int> atoms;
    Array<int> counts;
    for (int i = vertexBegin(); i < n; i = vertexNext(i))
    {
        if (selectedOnly && !isAtomSelected(i))
            continue;
        if (isPseudoAtom(i) || isRSite(i) || isTemplateAtom(i))
            continue;
        atoms.push(i);
        // Counts are collected for the unchanged molecule first; the bonds added in the loop below
        // cannot influence them.
        counts.push(getImplicitH(i, implicitHNoThrow));
    }

    if (markers != nullptr)
    {
        markers->clear();
        markers->expandFill(n, 0);
    }

    for (int k = 0; k < atoms.size(); k++)
    {
        const int atom = atoms[k];
        const int count = counts[k];
        if (count == 0)
            continue;
        // A limit of -1 unfolds the full count. With 3 implicit hydrogens and a limit of 2, two
        // atoms are added and one stays implicit.
        const int unfold = (maxPerAtom == -1 || count < maxPerAtom) ? count : maxPerAtom;

        for (int j = 0; j < unfold; j++)
        {
            const int hydrogen = addAtom(1);
            const int bond = addBond(atom, hydrogen, 1);
            if (selectedOnly)
            {
                selectAtom(hydrogen);
                selectBond(bond);
            }
            if (markers != nullptr)
            {
                markers->expandFill(hydrogen + 1, 0);
                (*markers)[hydrogen] = 1;
            }
            // The stereo stores, S-groups and query components are told of each new atom, so that
            // a hydrogen they knew only implicitly is now represented by it.
            stereocenters.registerUnfoldedHydrogen(atom, hydrogen);
            cisTrans.registerUnfoldedHydrogen(*this, atom, hydrogen);
            alleneStereo.registerUnfoldedHydrogen(atom, hydrogen);
            sgroups.registerUnfoldedHydrogen(atom, hydrogen);
            registerUnfoldedHydrogenQueryComponent(atom, hydrogen);
        }
        // The remainder is set explicitly, so explicit and implicit hydrogens together still make
        // up the count read at the start.
        setImplicitH(atom, count - unfold);
    }

    updateEditRevision();
}

bool BaseMolecule::convertableToImplicitHydrogen(int atom)
{
    // A hydrogen with a stated isotope stays explicit, because a plain count could not carry the
    // isotope.
    if (getAtomNumber(atom) != 1 || getAtomIsotope(atom) >= 1)
        return false;
    const Vertex& vertex = getVertex(atom);
    if (vertex.degree() != 1)
        return false;

    const int neighbour = vertex.neiVertex(vertex.neiBegin());
    // An isotopic neighbour counts as a heavy atom here: in H-D the plain hydrogen is judged by
    // this branch, not by the rule for H2.
    if (getAtomNumber(neighbour) != 1 || getAtomIsotope(neighbour) > 0)
    {
        // A stereocentre with three drawn bonds needs this hydrogen as one of them; folding it
        // would leave two.
        if (stereocenters.getType(neighbour) >= 1 && getVertex(neighbour).degree() == 3)
            return false;
        return cisTrans.convertableToImplicitHydrogen(*this, atom);
    }

    // H2: only the second end of the bond may be folded, so one hydrogen stays.
    const Edge& edge = getEdge(vertex.neiEdge(vertex.neiBegin()));
    return edge.end == atom;
}

bool BaseMolecule::isPiBonded(int atom) const
{
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int order = getBondOrder(vertex.neiEdge(i));
        if (order == 2 || order == 3 || order == 4)
            return true;
    }
    return false;
}

bool BaseMolecule::restoreAromaticHydrogens(bool uniqueOnly)
{
    // Nothing to restore unless an aromatic atom has no hydrogen count: the dearomatizer
    // asks every atom the same questions first and gives up then. The answers fill only
    // caches that it would fill the same way.
    if (!isQueryMolecule())
    {
        Molecule& plain = asMolecule();
        // A settled molecule has been found to need no restoring, so the atom scan is not
        // repeated.
        if (plain.aromaticHydrogensSettled())
            return false;
        bool aromaticOpenAtom = false;
        for (int v = plain.vertexBegin(); v != plain.vertexEnd() && !aromaticOpenAtom; v = plain.vertexNext(v))
        {
            if (plain.isRSite(v) || plain.isPseudoAtom(v) || plain.isTemplateAtom(v))
                continue;
            // A result of -1 means that no hydrogen count could be found. Atoms with a count need
            // nothing, and the first aromatic atom without one ends the scan.
            if (plain.getImplicitH_NoThrow(v, -1) != -1)
                continue;
            aromaticOpenAtom = plain.getAtomAromaticity(v) == 1;
        }
        if (!aromaticOpenAtom)
        {
            plain.markAromaticHydrogensSettled();
            return false;
        }
    }
    return MoleculeDearomatizer::restoreHydrogensByDearomatization(*this, uniqueOnly);
}

std::string BaseMolecule::getAtomDescription(int atom)
{
    Array<char> description;
    getAtomDescription(atom, description);
    int length = 0;
    // The text ends at the first zero or at the end of the array, so a terminator does not become
    // part of the string.
    while (length < description.size() && description[length] != 0)
        length++;
    return std::string(description.ptr(), static_cast<size_t>(length));
}
