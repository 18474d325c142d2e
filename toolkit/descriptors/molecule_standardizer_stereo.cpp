// Standardizer steps on stereo: symmetry-consistent stereocentres and cis-trans bonds,
// clearing of stereo marks, stereo perception from coordinates and wedge upkeep.
#include <algorithm>
#include <vector>

#include "descriptors/molecule_standardizer.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "molecule/stereocenters_options.h"

using namespace velmor;

namespace
{
    constexpr int HYDROGEN = 1;
    constexpr int CARBON = 6;
    constexpr int DIRECTION_EITHER = 3;
    constexpr int STEREO_ANY = 1;
    constexpr int STEREO_ABS = 4;

    // Validity of stereocentres and cis-trans bonds under the molecule's symmetry; the
    // final canonical ordering is not needed.
    void findInvalidStereo(MoleculeAutomorphismSearch& search, Molecule& mol, const int* ignored)
    {
        // The array has one entry per vertex index, with 1 for a vertex to leave out. Only the
        // pointer is handed over, so the array must live until process returns.
        search.excluded_vertices = ignored;
        search.mark_invalid_stereocenters = true;
        search.mark_invalid_cis_trans = true;
        search.want_canonical_order = false;
        search.process(mol);
    }

    std::vector<int> stereocentreAtoms(BaseMolecule& mol)
    {
        // The atoms are copied out so that callers can change or remove centres while they go
        // through the list.
        std::vector<int> atoms;
        MoleculeStereocenters& centres = mol.stereocenters;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
            atoms.push_back(centres.getAtomIndex(i));
        return atoms;
    }

    // A negative type selects every centre. The centre is not taken out with remove; its type is
    // set to 0.
    void clearCentresOfType(BaseMolecule& mol, int type)
    {
        for (int atom : stereocentreAtoms(mol))
            if (type < 0 || mol.stereocenters.getType(atom) == type)
                mol.stereocenters.setType(atom, 0, 0);
    }

    // Sets the direction of every wedge whose narrow end is at the atom to none.
    void clearWedgesFrom(BaseMolecule& mol, int atom)
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (mol.getBondDirection2(atom, vertex.neiVertex(i)) > 0)
                mol.setBondDirection(vertex.neiEdge(i), 0);
    }
}

void MoleculeStandardizer::_standardizeStereo(Molecule& mol)
{
    Array<int> ignored;
    // Sized by vertexEnd, not by the atom count, since vertex indices can have gaps and serve as
    // subscripts here.
    ignored.expandFill(mol.vertexEnd(), 0);
    for (int v : mol.vertices())
        if (mol.convertableToImplicitHydrogen(v))
            ignored[v] = 1;
    MoleculeAutomorphismSearch search;
    // The search runs once, before any mark is changed, so both loops below judge the molecule as
    // it came in.
    findInvalidStereo(search, mol, ignored.ptr());

    for (int v : mol.vertices())
    {
        // A centre that is possible and valid keeps its type if it exists and is added as
        // STEREO_ANY if it does not. An existing centre that fails either test gets type 0.
        if (mol.isPossibleStereocenter(v) && !search.stereocenterIsInvalid(v))
        {
            if (!mol.stereocenters.exists(v))
                mol.addStereocenters(v, STEREO_ANY, 0, false);
        }
        else if (mol.stereocenters.exists(v))
            mol.stereocenters.setType(v, 0, 0);
    }
    for (int b : mol.edges())
    {
        if (!search.cisTransBondIsInvalid(b))
        {
            // The bond is marked as undefined only if the registration succeeds; a valid bond that
            // already has a parity is left alone.
            if (mol.cisTrans.getParity(b) == 0 && mol.registerBondAndSubstituentsCisTrans(b))
            {
                mol.setBondDirection(b, DIRECTION_EITHER);
                mol.cisTrans.setParity(b, 0);
            }
        }
        else if (mol.cisTrans.getParity(b) > 0)
            mol.cisTrans.setParity(b, 0);
    }
}

void MoleculeStandardizer::_clearStereo(BaseMolecule& mol)
{
    mol.stereocenters.clear();
    for (int b : mol.edges())
        if (mol.getBondDirection(b) > 0)
            mol.setBondDirection(b, 0);
    if (mol.cisTrans.exists())
        for (int b : mol.edges())
            if (mol.cisTrans.getParity(b) > 0)
                mol.cisTrans.setParity(b, 0);
    mol.alleneStereo.clear();
}

void MoleculeStandardizer::_clearEnhancedStereo(BaseMolecule& mol)
{
    clearCentresOfType(mol, -1);
}

void MoleculeStandardizer::_clearUnknownStereo(BaseMolecule& mol)
{
    clearCentresOfType(mol, STEREO_ANY);
    // The direction alone decides here, whatever the parity; _clearUnknownCisTransBondStereo also
    // asks for a parity of 0.
    for (int b : mol.edges())
        if (mol.getBondDirection(b) == DIRECTION_EITHER)
            mol.setBondDirection(b, 0);
}

void MoleculeStandardizer::_clearUnknownAtomStereo(BaseMolecule& mol)
{
    clearCentresOfType(mol, STEREO_ANY);
}

void MoleculeStandardizer::_clearUnknownCisTransBondStereo(BaseMolecule& mol)
{
    if (!mol.cisTrans.exists())
        return;
    // A bond with a known parity keeps its direction mark.
    for (int b : mol.edges())
        if (mol.cisTrans.getParity(b) == 0 && mol.getBondDirection(b) == DIRECTION_EITHER)
            mol.setBondDirection(b, 0);
}

void MoleculeStandardizer::_clearCisTransBondStereo(BaseMolecule& mol)
{
    if (!mol.cisTrans.exists())
        return;
    for (int b : mol.edges())
    {
        if (mol.cisTrans.getParity(b) > 0)
        {
            // A known configuration becomes an unknown one: DIRECTION_EITHER with parity 0 is the
            // pair that _clearUnknownCisTransBondStereo looks for.
            mol.setBondDirection(b, DIRECTION_EITHER);
            mol.cisTrans.setParity(b, 0);
        }
    }
}

void MoleculeStandardizer::_setStereoFromCoordinates(BaseMolecule& mol)
{
    _requireCoordinates(mol);
    // The stored stereo goes first, so that nothing old mixes with what is built below. Bond
    // directions are not cleared, as buildFromBonds needs them.
    mol.stereocenters.clear();
    mol.cisTrans.clear();
    mol.alleneStereo.clear();

    StereocentersOptions options;
    Array<int> sensibleBonds;
    // Indexed by bond index, hence edgeEnd. Both buildFromBonds calls are given the same array.
    sensibleBonds.expandFill(mol.edgeEnd(), 0);
    mol.stereocenters.buildFromBonds(mol, options, sensibleBonds.ptr());
    mol.alleneStereo.buildFromBonds(mol, options.ignore_errors, sensibleBonds.ptr());
    mol.cisTrans.build(mol, nullptr);
    // The 3D positions are a fallback: one centre found from the bonds is enough to skip them.
    if (mol.stereocenters.size() == 0)
        mol.stereocenters.buildFrom3dCoordinates(mol, options);
}

void MoleculeStandardizer::_repositionStereoBonds(BaseMolecule& mol)
{
    _requireCoordinates(mol);
    mol.stereocenters.markBonds(mol);
}

void MoleculeStandardizer::_repositionAxialStereoBonds(BaseMolecule& mol)
{
    _requireCoordinates(mol);
    mol.alleneStereo.markBonds(mol);
}

// A ring stereocentre's wedge moves to its first chain bond without one, keeping its
// kind; the bond keeps its atom order.
void MoleculeStandardizer::_fixDirectionOfWedgeBonds(BaseMolecule& mol)
{
    for (int v : mol.vertices())
    {
        // An atom that is not a stereocentre may have no wedge starting at it, whether or not it
        // is in a ring.
        if (!mol.stereocenters.exists(v))
        {
            clearWedgesFrom(mol, v);
            continue;
        }
        if (!mol.vertexInRing(v))
            continue;
        const Vertex& vertex = mol.getVertex(v);
        int ringBond = -1;
        int direction = 0;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int neighbour = vertex.neiVertex(i);
            const int d = mol.getBondDirection2(v, neighbour);
            // The test is on the neighbour atom, not on the bond, so a bond that links this ring
            // to an atom of another ring counts as a ring bond as well.
            if (d > 0 && mol.vertexInRing(neighbour))
            {
                ringBond = vertex.neiEdge(i);
                direction = d;
                break;
            }
        }
        if (ringBond < 0)
            continue;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int neighbour = vertex.neiVertex(i);
            // The ring wedge is cleared only once a place for it is found; with no free chain bond
            // it stays where it is and the centre does not lose its mark.
            if (mol.getBondDirection2(v, neighbour) == 0 && !mol.vertexInRing(neighbour))
            {
                mol.setBondDirection(ringBond, 0);
                mol.setBondDirection(vertex.neiEdge(i), direction);
                break;
            }
        }
    }
}

// The wedge that stays points, in order of preference, to a chain heteroatom, a chain
// carbon, a chain hydrogen, then ring atoms in the same order; equally ranked neighbours
// keep their neighbour order.
void MoleculeStandardizer::_removeExtraStereoBonds(BaseMolecule& mol)
{
    _requireCoordinates(mol);
    for (int v : mol.vertices())
    {
        // The removal has to come before the wedge test below, so that a centre dropped here loses
        // its wedges in the same turn.
        if (mol.stereocenters.exists(v) && !mol.isPossibleStereocenter(v))
            mol.stereocenters.remove(v);
        if (!mol.stereocenters.exists(v))
            clearWedgesFrom(mol, v);
    }

    // A lower rank is better. The ring term of 4 outweighs the element terms, of which at most one
    // applies: chain oxygen gives 0, chain carbon 1, chain hydrogen 2, ring nitrogen 4 and ring
    // carbon 5.
    auto rank = [&mol](int atom)
    {
        return (mol.vertexInRing(atom) ? 4 : 0) + (mol.getAtomNumber(atom) == HYDROGEN ? 2 : 0) +
               (mol.getAtomNumber(atom) == CARBON ? 1 : 0);
    };
    for (int v : mol.vertices())
    {
        if (!mol.stereocenters.exists(v))
            continue;
        struct Wedge
        {
            int neighbour;
            int bond;
        };
        std::vector<Wedge> wedges;
        const Vertex& vertex = mol.getVertex(v);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (mol.getBondDirection2(v, vertex.neiVertex(i)) > 0)
                wedges.push_back(Wedge{vertex.neiVertex(i), vertex.neiEdge(i)});
        if (wedges.size() < 2)
            continue;
        std::stable_sort(wedges.begin(), wedges.end(),
                         [&rank](const Wedge& a, const Wedge& b) { return rank(a.neighbour) < rank(b.neighbour); });
        // Starts at 1 because the first wedge is the one that stays. Wedges to a ring carbon (5),
        // a chain hydrogen (2) and a chain oxygen (0) are sorted as oxygen, hydrogen, carbon, and
        // the last two are cleared.
        for (size_t k = 1; k < wedges.size(); k++)
            mol.setBondDirection(wedges[k].bond, 0);
    }
}

// The trial runs on a copy: possible centres without a mark are added there, those the symmetry
// search finds invalid are removed, and the rest are added to mol as STEREO_ANY. Centres that mol
// already has are not changed, even if the search finds them invalid.
void MoleculeStandardizer::_standardizeStereoMarkUndefined(Molecule& mol)
{
    Molecule copy;
    // The copy must keep the indices, because the last loop uses atom indices of the copy in mol.
    copy.clone_KeepIndices(mol, 0);
    for (int v : copy.vertices())
    {
        if (copy.stereocenters.exists(v) || !copy.isPossibleStereocenter(v))
            continue;
        try
        {
            // All candidates are added before the search runs, so they are judged together; an
            // atom may be a stereocentre only because of other centres around it.
            copy.addStereocenters(v, STEREO_ABS, 0, false);
        }
        catch (const Exception&)
        {
            // An atom whose configuration cannot be built is no candidate.
        }
    }
    MoleculeAutomorphismSearch search;
    findInvalidStereo(search, copy, nullptr);
    for (int atom : stereocentreAtoms(copy))
        if (search.stereocenterIsInvalid(atom))
            copy.stereocenters.remove(atom);

    // The list also holds the centres that came from mol, hence the check that keeps them from
    // being added again.
    for (int atom : stereocentreAtoms(copy))
        if (!mol.stereocenters.exists(atom))
            mol.addStereocenters(atom, STEREO_ANY, 0, false);
}
