// Option words of the standardizer and their parser.
#include "descriptors/standardize_options.h"

#include "base/array.h"
#include "base/buffer_scanner.h"

using namespace velmor;

namespace
{
    bool equalIgnoringAsciiCase(const char* a, const char* b)
    {
        // Only A to Z are changed, so the result doesn't depend on the locale and bytes outside
        // ASCII must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        for (; *a != 0 && *b != 0; a++, b++)
            if (lower(*a) != lower(*b))
                return false;
        // The loop stops at the end of the shorter word, so both must end here. "clear-pi" against
        // "clear-pi-bonds" compares the terminator with "-" and fails.
        return *a == *b;
    }

    // Position 34 is spelt with one underscore; the all-hyphen spelling is no option word.
    const char* const OPTION_WORDS[StandardizeOptions::OPTION_COUNT] = {
        "standardize-stereo",
        "standardize-charges",
        "center-molecule",
        "remove-single-atom-fragments",
        "keep-smallest-fragment",
        "keep-largest-fragment",
        "remove-largest-fragment",
        "make-non-h-atoms-c-atoms",
        "make-non-h-atoms-a-atoms",
        "make-non-c-h-atoms-q-atoms",
        "make-all-bonds-single",
        "clear-coordinates",
        "fix-coordinate-dimension",
        "straighten-triple-bonds",
        "straighten-allenes",
        "clear-molecule",
        "remove-molecule",
        "clear-stereo",
        "clear-enhanced-stereo",
        "clear-unknown-stereo",
        "clear-unknown-atom-stereo",
        "clear-unknown-cis-trans-bond-stereo",
        "clear-cis-trans-bond-stereo",
        "set-stereo-from-coordinates",
        "reposition-stereo-bonds",
        "reposition-axial-stereo-bonds",
        "fix-direction-of-wedge-bonds",
        "clear-charges",
        "clear-pi-bonds",
        "clear-highlight-colors",
        "clear-query-info",
        "clear-atom-labels",
        "clear-bond-labels",
        "neutralize-bonded-zwitterions",
        "clear-unusual_valence",
        "clear-isotopes",
        "clear-dative-bonds",
        "clear-hydrogen-bonds",
        "localize-markush-r-atoms-on-rings",
        "create-coordination-bonds",
        "create-hydrogen-bonds",
        "remove-extra-stereo-bonds",
        "standardize-stereo-mark-undefined",
    };
}

// The fields get their false values from the initializers in the class. A new field without one
// would start out indeterminate.
StandardizeOptions::StandardizeOptions() = default;

// Gives a pointer to a string literal that the caller must not free, or null for a position
// outside 0 to 42.
const char* StandardizeOptions::optionWord(int position)
{
    if (position < 0 || position >= OPTION_COUNT)
        return nullptr;
    return OPTION_WORDS[position];
}

bool* StandardizeOptions::option(int position)
{
    // The cast to const selects the other overload, so there is one switch to maintain; without it
    // this method would call itself endlessly. Removing const from the result is valid because the
    // object is not const here.
    return const_cast<bool*>(static_cast<const StandardizeOptions*>(this)->option(position));
}

// The case numbers are the indexes of OPTION_WORDS: position 34 is the word
// "clear-unusual_valence" and the field clear_unusual_valence. A new option needs its field, word,
// case and OPTION_COUNT changed together, or a word would switch on another option's field.
const bool* StandardizeOptions::option(int position) const
{
    switch (position)
    {
    case 0:
        return &standardize_stereo;
    case 1:
        return &standardize_charges;
    case 2:
        return &center_molecule;
    case 3:
        return &remove_single_atom_fragments;
    case 4:
        return &keep_smallest_fragment;
    case 5:
        return &keep_largest_fragment;
    case 6:
        return &remove_largest_fragment;
    case 7:
        return &make_non_h_atoms_c_atoms;
    case 8:
        return &make_non_h_atoms_a_atoms;
    case 9:
        return &make_non_c_h_atoms_q_atoms;
    case 10:
        return &make_all_bonds_single;
    case 11:
        return &clear_coordinates;
    case 12:
        return &fix_coordinate_dimension;
    case 13:
        return &straighten_triple_bonds;
    case 14:
        return &straighten_allenes;
    case 15:
        return &clear_molecule;
    case 16:
        return &remove_molecule;
    case 17:
        return &clear_stereo;
    case 18:
        return &clear_enhanced_stereo;
    case 19:
        return &clear_unknown_stereo;
    case 20:
        return &clear_unknown_atom_stereo;
    case 21:
        return &clear_unknown_cis_trans_bond_stereo;
    case 22:
        return &clear_cis_trans_bond_stereo;
    case 23:
        return &set_stereo_from_coordinates;
    case 24:
        return &reposition_stereo_bonds;
    case 25:
        return &reposition_axial_stereo_bonds;
    case 26:
        return &fix_direction_of_wedge_bonds;
    case 27:
        return &clear_charges;
    case 28:
        return &clear_pi_bonds;
    case 29:
        return &clear_highlight_colors;
    case 30:
        return &clear_query_info;
    case 31:
        return &clear_atom_labels;
    case 32:
        return &clear_bond_labels;
    case 33:
        return &neutralize_bonded_zwitterions;
    case 34:
        return &clear_unusual_valence;
    case 35:
        return &clear_isotopes;
    case 36:
        return &clear_dative_bonds;
    case 37:
        return &clear_hydrogen_bonds;
    case 38:
        return &localize_markush_r_atoms_on_rings;
    case 39:
        return &create_coordination_bonds;
    case 40:
        return &create_hydrogen_bonds;
    case 41:
        return &remove_extra_stereo_bonds;
    case 42:
        return &standardize_stereo_mark_undefined;
    default:
        // parseFromString dereferences the result without a test, so each position below
        // OPTION_COUNT needs a case above.
        return nullptr;
    }
}

// Reads word by word and sets the field at the matching position. "clear-stereo CLEAR-CHARGES foo"
// switches on positions 17 and 27 and passes over "foo". No field is ever reset, so several texts
// can be parsed into one object and their options add up.
void StandardizeOptions::parseFromString(const char* text)
{
    BufferScanner scanner(text);
    Array<char> word;
    // Skipping white space before the first test keeps a text of blanks only out of the loop.
    scanner.skipSpace();
    while (!scanner.isEOF())
    {
        scanner.skipSpace();
        // No delimiters are given, so words joined by a comma are read as one word and match no
        // option.
        scanner.readWord(word, nullptr);
        for (int i = 0; i < OPTION_COUNT; i++)
        {
            if (equalIgnoringAsciiCase(word.ptr(), OPTION_WORDS[i]))
            {
                *option(i) = true;
                // The words in the table are all different, so the first match is the only one.
                break;
            }
        }
        // Trailing white space is consumed before the loop tests for the end, so that no empty
        // word is read after the last real one.
        scanner.skipSpace();
    }
}
