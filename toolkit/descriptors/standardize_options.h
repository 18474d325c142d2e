// StandardizeOptions: the 43 on/off switches of the structure standardizer
// (MoleculeStandardizer), one per option word, switched on from a text of words. The
// cartridge's standardize function builds one from its caller's option text.
#pragma once

namespace velmor
{
    // The field order is the order in which the standardizer runs the steps.
    class StandardizeOptions
    {
    public:
        // Every option off.
        StandardizeOptions();

        // Switches on every option whose word (compared ignoring ASCII case) occurs in the
        // text; words are separated by white space only and unknown words are ignored.
        // Options already on stay on.
        void parseFromString(const char* text);

        // The option words in field order.
        static constexpr int OPTION_COUNT = 43;
        static const char* optionWord(int position);
        // The field of an option position; null outside 0 to 42.
        bool* option(int position);
        const bool* option(int position) const;

        bool standardize_stereo = false;
        bool standardize_charges = false;
        bool center_molecule = false;
        bool remove_single_atom_fragments = false;
        bool keep_smallest_fragment = false;
        bool keep_largest_fragment = false;
        bool remove_largest_fragment = false;
        bool make_non_h_atoms_c_atoms = false;
        bool make_non_h_atoms_a_atoms = false;
        bool make_non_c_h_atoms_q_atoms = false;
        bool make_all_bonds_single = false;
        bool clear_coordinates = false;
        bool fix_coordinate_dimension = false;
        bool straighten_triple_bonds = false;
        bool straighten_allenes = false;
        bool clear_molecule = false;
        bool remove_molecule = false;
        bool clear_stereo = false;
        bool clear_enhanced_stereo = false;
        bool clear_unknown_stereo = false;
        bool clear_unknown_atom_stereo = false;
        bool clear_unknown_cis_trans_bond_stereo = false;
        bool clear_cis_trans_bond_stereo = false;
        bool set_stereo_from_coordinates = false;
        bool reposition_stereo_bonds = false;
        bool reposition_axial_stereo_bonds = false;
        bool fix_direction_of_wedge_bonds = false;
        bool clear_charges = false;
        bool clear_pi_bonds = false;
        bool clear_highlight_colors = false;
        bool clear_query_info = false;
        bool clear_atom_labels = false;
        bool clear_bond_labels = false;
        bool neutralize_bonded_zwitterions = false;
        bool clear_unusual_valence = false;
        bool clear_isotopes = false;
        bool clear_dative_bonds = false;
        bool clear_hydrogen_bonds = false;
        bool localize_markush_r_atoms_on_rings = false;
        bool create_coordination_bonds = false;
        bool create_hydrogen_bonds = false;
        bool remove_extra_stereo_bonds = false;
        bool standardize_stereo_mark_undefined = false;
    };
}
