// MoleculeStandardizer: rewrites a molecule or a query in place as a StandardizeOptions
// record asks (stereo marks, charges, fragments, atom and bond kinds, coordinates,
// coordination and hydrogen bonds). Molecule::standardize, QueryMolecule::standardize and
// the cartridge's standardize function call it.
#pragma once

#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class QueryMolecule;
    class StandardizeOptions;

    // No state: every step is a static function named after its option word. The options
    // are looked at in their field order and each step runs before the next is looked at;
    // a step that fails ends the run and the steps before it keep their effect.
    class MoleculeStandardizer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Molecule Standardizer: ");

        static bool standardize(Molecule& mol, const StandardizeOptions& options);
        // Refuses the charge and stereo-perception options; atom, bond, charge, valence and
        // isotope options rewrite the constraint trees.
        static bool standardize(QueryMolecule& query, const StandardizeOptions& options);

    protected:
        static void _standardizeStereo(Molecule& mol);
        static void _standardizeCharges(Molecule& mol);
        static void _centerMolecule(BaseMolecule& mol);
        static void _removeSingleAtomFragments(BaseMolecule& mol);
        static void _keepSmallestFragment(BaseMolecule& mol);
        static void _keepLargestFragment(BaseMolecule& mol);
        static void _removeLargestFragment(BaseMolecule& mol);
        static void _makeNonHAtomsCAtoms(Molecule& mol);
        static void _makeNonHAtomsCAtoms(QueryMolecule& query);
        static void _makeNonHAtomsAAtoms(Molecule& mol);
        static void _makeNonHAtomsAAtoms(QueryMolecule& query);
        static void _makeNonCHAtomsQAtoms(Molecule& mol);
        static void _makeNonCHAtomsQAtoms(QueryMolecule& query);
        static void _makeAllBondsSingle(Molecule& mol);
        static void _makeAllBondsSingle(QueryMolecule& query);
        static void _clearCoordinates(BaseMolecule& mol);
        static void _fixCoordinateDimension(BaseMolecule& mol);
        static void _straightenTripleBonds(BaseMolecule& mol);
        static void _straightenAllenes(BaseMolecule& mol);
        static void _clearMolecule(BaseMolecule& mol);
        static void _removeMolecule(BaseMolecule& mol);
        static void _clearStereo(BaseMolecule& mol);
        static void _clearEnhancedStereo(BaseMolecule& mol);
        static void _clearUnknownStereo(BaseMolecule& mol);
        static void _clearUnknownAtomStereo(BaseMolecule& mol);
        static void _clearUnknownCisTransBondStereo(BaseMolecule& mol);
        static void _clearCisTransBondStereo(BaseMolecule& mol);
        static void _setStereoFromCoordinates(BaseMolecule& mol);
        static void _repositionStereoBonds(BaseMolecule& mol);
        static void _repositionAxialStereoBonds(BaseMolecule& mol);
        static void _fixDirectionOfWedgeBonds(BaseMolecule& mol);
        static void _clearCharges(Molecule& mol);
        static void _clearCharges(QueryMolecule& query);
        static void _clearPiBonds(BaseMolecule& mol);
        static void _clearHighlightColors(BaseMolecule& mol);
        static void _clearQueryInfo(BaseMolecule& mol);
        static void _clearAtomLabels(BaseMolecule& mol);
        static void _clearBondLabels(BaseMolecule& mol);
        static void _neutralizeBondedZwitterions(Molecule& mol);
        static void _clearUnusualValence(Molecule& mol);
        static void _clearUnusualValence(QueryMolecule& query);
        static void _clearIsotopes(Molecule& mol);
        static void _clearIsotopes(QueryMolecule& query);
        static void _clearDativeBonds(BaseMolecule& mol);
        static void _clearHydrogenBonds(BaseMolecule& mol);
        static void _localizeMarkushRAtomsOnRings(Molecule& mol);
        static void _createCoordinationBonds(BaseMolecule& mol);
        static void _createHydrogenBonds(BaseMolecule& mol);
        static void _removeExtraStereoBonds(BaseMolecule& mol);
        static void _standardizeStereoMarkUndefined(Molecule& mol);

        // Bonds of the atom with that order; with elementOnly, only those to an atom of
        // the element.
        static int _getNumberOfBonds(BaseMolecule& mol, int atom, int order, bool elementOnly, int element);
        // Whether the atom's first two neighbours lie on a straight line through it.
        static bool _isStraight(BaseMolecule& mol, int atom);
        // Moves the atom to the midpoint of its first two neighbours.
        static void _straightenAtom(BaseMolecule& mol, int atom);
        // Throws "Atoms coordinates are not defined" unless the molecule has coordinates.
        static void _requireCoordinates(BaseMolecule& mol);

    private:
        // Makes the bond one of exactly that order: a new single-leaf tree on a query.
        static void _setBondOrder(BaseMolecule& mol, int bond, int order);
        // Removes the atoms of the component (keep false) or of all other components.
        static void _fragmentStep(BaseMolecule& mol, bool smallest, bool keep);
    };
}
