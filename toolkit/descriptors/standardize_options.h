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

        bool standardize_stereo;
        bool standardize_charges;
        bool center_molecule;
        bool remove_single_atom_fragments;
        bool keep_smallest_fragment;
        bool keep_largest_fragment;
        bool remove_largest_fragment;
        bool make_non_h_atoms_c_atoms;
        bool make_non_h_atoms_a_atoms;
        bool make_non_c_h_atoms_q_atoms;
        bool make_all_bonds_single;
        bool clear_coordinates;
        bool fix_coordinate_dimension;
        bool straighten_triple_bonds;
        bool straighten_allenes;
        bool clear_molecule;
        bool remove_molecule;
        bool clear_stereo;
        bool clear_enhanced_stereo;
        bool clear_unknown_stereo;
        bool clear_unknown_atom_stereo;
        bool clear_unknown_cis_trans_bond_stereo;
        bool clear_cis_trans_bond_stereo;
        bool set_stereo_from_coordinates;
        bool reposition_stereo_bonds;
        bool reposition_axial_stereo_bonds;
        bool fix_direction_of_wedge_bonds;
        bool clear_charges;
        bool clear_pi_bonds;
        bool clear_highlight_colors;
        bool clear_query_info;
        bool clear_atom_labels;
        bool clear_bond_labels;
        bool neutralize_bonded_zwitterions;
        bool clear_unusual_valence;
        bool clear_isotopes;
        bool clear_dative_bonds;
        bool clear_hydrogen_bonds;
        bool localize_markush_r_atoms_on_rings;
        bool create_coordination_bonds;
        bool create_hydrogen_bonds;
        bool remove_extra_stereo_bonds;
        bool standardize_stereo_mark_undefined;
    };
}
