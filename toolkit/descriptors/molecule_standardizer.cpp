// The two entry points of MoleculeStandardizer, the steps that only refuse, and the
// standardize members of the molecule classes.
#include "descriptors/molecule_standardizer.h"

#include "descriptors/standardize_options.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The texts are passed as arguments of a "%s" format, so their own characters are never read
    // as format codes.
    const char* const NOT_FOR_QUERY = "This option is not available for QueryMolecule object";
    const char* const ONLY_FOR_QUERY = "This option is available only for QueryMolecule object";
    // The question mark is part of the system's text.
    const char* const ONLY_FOR_QUERY_ASKED = "This option is available only for QueryMolecule object?";
    const char* const NOT_USED = "This option is not used for Velmor";
}

bool Molecule::standardize(const StandardizeOptions& options)
{
    // Runs before the steps, so it also takes place when no option is set or when a step throws.
    // MoleculeStandardizer::standardize does not make this call itself.
    updateEditRevision();
    return MoleculeStandardizer::standardize(*this, options);
}

bool QueryMolecule::standardize(const StandardizeOptions& options)
{
    // As for Molecule, the call comes first and so also covers a run that a refused option ends
    // early.
    updateEditRevision();
    return MoleculeStandardizer::standardize(*this, options);
}

// Each option switches on one step, and the steps run in this fixed order on the same molecule,
// each seeing what the earlier ones left. A step that throws ends the run: changes made before it
// stay in the molecule and later options are not carried out. Moving a step can therefore change
// the result.
bool MoleculeStandardizer::standardize(Molecule& mol, const StandardizeOptions& options)
{
    if (options.standardize_stereo)
        _standardizeStereo(mol);
    if (options.standardize_charges)
        _standardizeCharges(mol);
    if (options.center_molecule)
        _centerMolecule(mol);
    if (options.remove_single_atom_fragments)
        _removeSingleAtomFragments(mol);
    // The three steps on fragment size run one after another, not as alternatives. With smallest
    // and largest both set, the second gets only what the first has left.
    if (options.keep_smallest_fragment)
        _keepSmallestFragment(mol);
    if (options.keep_largest_fragment)
        _keepLargestFragment(mol);
    if (options.remove_largest_fragment)
        _removeLargestFragment(mol);
    if (options.make_non_h_atoms_c_atoms)
        _makeNonHAtomsCAtoms(mol);
    // For a Molecule this option and the next one always end in an Error, after the steps above
    // have already changed the molecule.
    if (options.make_non_h_atoms_a_atoms)
        _makeNonHAtomsAAtoms(mol);
    if (options.make_non_c_h_atoms_q_atoms)
        _makeNonCHAtomsQAtoms(mol);
    if (options.make_all_bonds_single)
        _makeAllBondsSingle(mol);
    if (options.clear_coordinates)
        _clearCoordinates(mol);
    if (options.fix_coordinate_dimension)
        _fixCoordinateDimension(mol);
    // This step and the later ones that work from coordinates come after clear_coordinates, so
    // setting both hands them the molecule as it is after the clearing.
    if (options.straighten_triple_bonds)
        _straightenTripleBonds(mol);
    if (options.straighten_allenes)
        _straightenAllenes(mol);
    if (options.clear_molecule)
        _clearMolecule(mol);
    if (options.remove_molecule)
        _removeMolecule(mol);
    if (options.clear_stereo)
        _clearStereo(mol);
    if (options.clear_enhanced_stereo)
        _clearEnhancedStereo(mol);
    if (options.clear_unknown_stereo)
        _clearUnknownStereo(mol);
    if (options.clear_unknown_atom_stereo)
        _clearUnknownAtomStereo(mol);
    if (options.clear_unknown_cis_trans_bond_stereo)
        _clearUnknownCisTransBondStereo(mol);
    if (options.clear_cis_trans_bond_stereo)
        _clearCisTransBondStereo(mol);
    if (options.set_stereo_from_coordinates)
        _setStereoFromCoordinates(mol);
    if (options.reposition_stereo_bonds)
        _repositionStereoBonds(mol);
    if (options.reposition_axial_stereo_bonds)
        _repositionAxialStereoBonds(mol);
    if (options.fix_direction_of_wedge_bonds)
        _fixDirectionOfWedgeBonds(mol);
    // Runs long after standardize_charges, so with both set it works on charges that were already
    // standardized.
    if (options.clear_charges)
        _clearCharges(mol);
    if (options.clear_pi_bonds)
        _clearPiBonds(mol);
    if (options.clear_highlight_colors)
        _clearHighlightColors(mol);
    if (options.clear_query_info)
        _clearQueryInfo(mol);
    if (options.clear_atom_labels)
        _clearAtomLabels(mol);
    if (options.clear_bond_labels)
        _clearBondLabels(mol);
    if (options.neutralize_bonded_zwitterions)
        _neutralizeBondedZwitterions(mol);
    if (options.clear_unusual_valence)
        _clearUnusualValence(mol);
    if (options.clear_isotopes)
        _clearIsotopes(mol);
    if (options.clear_dative_bonds)
        _clearDativeBonds(mol);
    if (options.clear_hydrogen_bonds)
        _clearHydrogenBonds(mol);
    // Refused for a Molecule by the step itself, whereas the query overload passes over the option
    // silently.
    if (options.localize_markush_r_atoms_on_rings)
        _localizeMarkushRAtomsOnRings(mol);
    if (options.create_coordination_bonds)
        _createCoordinationBonds(mol);
    // Creation follows clear_hydrogen_bonds, so with both options set the old bonds are dealt with
    // first and new ones are not cleared again in the same run. Coordination and dative bonds are
    // ordered the same way.
    if (options.create_hydrogen_bonds)
        _createHydrogenBonds(mol);
    if (options.remove_extra_stereo_bonds)
        _removeExtraStereoBonds(mol);
    // Kept last, so it sees the stereo that all the other steps have left.
    if (options.standardize_stereo_mark_undefined)
        _standardizeStereoMarkUndefined(mol);
    // No step reports through the return value: a run either gets here or leaves by an exception.
    return true;
}

// Repeats the order of the Molecule overload, so a new option has to be added to both at the same
// place. Four options are refused here with an Error, and two have no branch at all.
bool MoleculeStandardizer::standardize(QueryMolecule& query, const StandardizeOptions& options)
{
    // The refusals stand at the place of their step and are not gathered at the top. These two
    // come before any change to the query, but the later ones are met after earlier steps have
    // run.
    if (options.standardize_stereo)
        throw Error("%s", NOT_FOR_QUERY);
    if (options.standardize_charges)
        throw Error("%s", NOT_FOR_QUERY);
    if (options.center_molecule)
        _centerMolecule(query);
    if (options.remove_single_atom_fragments)
        _removeSingleAtomFragments(query);
    if (options.keep_smallest_fragment)
        _keepSmallestFragment(query);
    if (options.keep_largest_fragment)
        _keepLargestFragment(query);
    if (options.remove_largest_fragment)
        _removeLargestFragment(query);
    if (options.make_non_h_atoms_c_atoms)
        _makeNonHAtomsCAtoms(query);
    // The argument's type picks the overload, so this call does not reach the refusing Molecule
    // version further down.
    if (options.make_non_h_atoms_a_atoms)
        _makeNonHAtomsAAtoms(query);
    if (options.make_non_c_h_atoms_q_atoms)
        _makeNonCHAtomsQAtoms(query);
    if (options.make_all_bonds_single)
        _makeAllBondsSingle(query);
    if (options.clear_coordinates)
        _clearCoordinates(query);
    if (options.fix_coordinate_dimension)
        _fixCoordinateDimension(query);
    if (options.straighten_triple_bonds)
        _straightenTripleBonds(query);
    if (options.straighten_allenes)
        _straightenAllenes(query);
    if (options.clear_molecule)
        _clearMolecule(query);
    if (options.remove_molecule)
        _removeMolecule(query);
    if (options.clear_stereo)
        _clearStereo(query);
    if (options.clear_enhanced_stereo)
        _clearEnhancedStereo(query);
    if (options.clear_unknown_stereo)
        _clearUnknownStereo(query);
    if (options.clear_unknown_atom_stereo)
        _clearUnknownAtomStereo(query);
    if (options.clear_unknown_cis_trans_bond_stereo)
        _clearUnknownCisTransBondStereo(query);
    if (options.clear_cis_trans_bond_stereo)
        _clearCisTransBondStereo(query);
    if (options.set_stereo_from_coordinates)
        _setStereoFromCoordinates(query);
    if (options.reposition_stereo_bonds)
        _repositionStereoBonds(query);
    if (options.reposition_axial_stereo_bonds)
        _repositionAxialStereoBonds(query);
    if (options.fix_direction_of_wedge_bonds)
        _fixDirectionOfWedgeBonds(query);
    if (options.clear_charges)
        _clearCharges(query);
    if (options.clear_pi_bonds)
        _clearPiBonds(query);
    if (options.clear_highlight_colors)
        _clearHighlightColors(query);
    if (options.clear_query_info)
        _clearQueryInfo(query);
    if (options.clear_atom_labels)
        _clearAtomLabels(query);
    if (options.clear_bond_labels)
        _clearBondLabels(query);
    // By now the steps above have been applied, so a query refused here may already be changed.
    if (options.neutralize_bonded_zwitterions)
        throw Error("%s", NOT_FOR_QUERY);
    if (options.clear_unusual_valence)
        _clearUnusualValence(query);
    if (options.clear_isotopes)
        _clearIsotopes(query);
    if (options.clear_dative_bonds)
        _clearDativeBonds(query);
    if (options.clear_hydrogen_bonds)
        _clearHydrogenBonds(query);
    // Positions 38 and 41 have no effect on a query.
    if (options.create_coordination_bonds)
        _createCoordinationBonds(query);
    // Counted from zero, position 38 is localize_markush_r_atoms_on_rings, passed over before the
    // coordination bonds, and 41 is remove_extra_stereo_bonds, passed over after this step.
    if (options.create_hydrogen_bonds)
        _createHydrogenBonds(query);
    if (options.standardize_stereo_mark_undefined)
        throw Error("%s", NOT_FOR_QUERY);
    return true;
}

// Refuses only for a Molecule; the parameter is unnamed because nothing is read from it.
void MoleculeStandardizer::_makeNonHAtomsAAtoms(Molecule&)
{
    throw Error("%s", ONLY_FOR_QUERY);
}

void MoleculeStandardizer::_makeNonCHAtomsQAtoms(Molecule&)
{
    throw Error("%s", ONLY_FOR_QUERY);
}

// Changes nothing itself, but setting the option stops the whole run here, so the options after it
// have no effect.
void MoleculeStandardizer::_fixCoordinateDimension(BaseMolecule&)
{
    throw Error("%s", NOT_USED);
}

void MoleculeStandardizer::_removeMolecule(BaseMolecule&)
{
    throw Error("%s", "Not implemented yet");
}

void MoleculeStandardizer::_clearPiBonds(BaseMolecule&)
{
    throw Error("%s", NOT_USED);
}

void MoleculeStandardizer::_clearQueryInfo(BaseMolecule&)
{
    throw Error("%s", NOT_USED);
}

void MoleculeStandardizer::_clearAtomLabels(BaseMolecule&)
{
    throw Error("%s", ONLY_FOR_QUERY_ASKED);
}

void MoleculeStandardizer::_clearBondLabels(BaseMolecule&)
{
    throw Error("%s", ONLY_FOR_QUERY_ASKED);
}

void MoleculeStandardizer::_localizeMarkushRAtomsOnRings(Molecule&)
{
    throw Error("%s", ONLY_FOR_QUERY_ASKED);
}

// Neither standardize overload makes this check, so a step that depends on atom positions has to
// call it before it changes anything.
void MoleculeStandardizer::_requireCoordinates(BaseMolecule& mol)
{
    if (!BaseMolecule::hasCoord(mol))
        throw Error("%s", "Atoms coordinates are not defined");
}

// Lets steps written for BaseMolecule set an order without knowing which kind of molecule they
// hold.
void MoleculeStandardizer::_setBondOrder(BaseMolecule& mol, int bond, int order)
{
    // A query bond is a condition, not a plain number, so it is replaced by a new one that asks
    // for this order; whatever else the old condition demanded is not carried over.
    if (mol.isQueryMolecule())
        mol.asQueryMolecule().resetBond(bond,
                                        std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, order, 0));
    else
        mol.asMolecule().setBondOrder(bond, order, false);
}
