// SmilesExtendedBlockReader: reads the extended block between vertical bars that may follow a
// SMILES or SMARTS text (coordinates, stereo groups, wedges, radicals, labels, highlighting,
// R-groups, S-groups, query counts, ring cis-trans) and applies it to the molecule being loaded.
//
// Usage, by the SMILES reader once the molecule (atoms, bonds, aromaticity, hydrogens, the
// stereo of "@" and "/" marks) is built and the opening "|" has been consumed:
//
//     SmilesExtendedBlockReader block(scanner, molecule);   // Molecule or QueryMolecule
//     block.bond_indices = &bond_index_of_position;          // bond-list position -> molecule bond
//     block.ignore_cistrans_errors = ignore_cistrans_errors;
//     block.assume_chiral_flag = assume_chiral_flag;
//     block.load_fragment = [](const char* smiles, BaseMolecule& fragment) {
//         BufferScanner scanner(smiles);
//         SmilesLoader loader(scanner);                      // default settings
//         if (fragment.isQueryMolecule()) loader.loadQueryMolecule(fragment.asQueryMolecule());
//         else loader.loadMolecule(fragment.asMolecule());
//     };
//     block.read();                                          // consumes through the closing "|"
//     coordinates_read = coordinates_read || block.coordinates_read;
//     wedge_read = wedge_read || block.wedge_read;
//
// Atom n of the block is atom n of the molecule (the n-th atom of the text). Failures are
// SmilesExtendedBlockReader::Error with the prefix "SMILES loader: "; scanner, container and
// molecule errors pass through with their own classes.
#pragma once

#include <functional>
#include <unordered_set>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class QueryMolecule;
    class Scanner;
    class RGroup;

    class SmilesExtendedBlockReader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SMILES loader: ");

        // Highest R-group number the block may name: R-sites hold 32 R-group bits. With the
        // molecule's own bound on attachment-point orders it keeps a hostile number from
        // growing the per-order and per-group lists without bound.
        static constexpr int MAX_RGROUP_NUMBER = 32;
        // An R-group fragment may carry a block with fragments of its own; each level is read
        // by a nested SMILES reader (native stack), so the braces of a fragment may nest at
        // most this deep.
        static constexpr int MAX_RGROUP_NESTING = 32;
        // Numbers of the block are refused above these bounds instead of wrapping: atom,
        // bond and group numbers are what an int holds; the "rb:" and "s:" counts stay below
        // 100, the upper end that a query range reads as "or more".
        static constexpr int MAX_NUMBER = 2147483647;
        static constexpr int MAX_QUERY_COUNT = 99;

        SmilesExtendedBlockReader(Scanner& scanner, BaseMolecule& molecule);

        // Reads from just after the opening "|" up to and including the closing "|".
        void read();

        // Settings.
        // Bond-list position -> molecule bond, for the "c:" and "t:" fields; null: the same number.
        const Array<int>* bond_indices = nullptr;
        bool ignore_cistrans_errors = false;
        bool assume_chiral_flag = false;
        // Loads the SMILES of one R-group fragment into an empty molecule of the target's kind.
        std::function<void(const char* smiles, BaseMolecule& fragment)> load_fragment;

        // One entry of the "$" field applied to an atom, as read() does it, for a reader
        // that splits a reaction-level field among its molecules. An attachment-point
        // entry ("_AP" n) is left alone: it belongs to the molecule-level block only.
        void applyLabel(int atom, const char* label);

        // A "c" or "t" entry on a ring bond: the parity of cis or trans as written, relative
        // to the lower-numbered substituents; a bond that is no stereo bond is skipped when
        // ignore_errors is set.
        static void applyRingCisTrans(BaseMolecule& mol, int bond, char mark, bool ignore_errors);

        // Results of the last read.
        bool coordinates_read = false;
        bool wedge_read = false;

    private:
        void _dispatch(char c);

        void _readCoordinates();
        void _readWedges();
        void _readAbsolute();
        void _readStereoGroup(char c);
        void _readRelative();
        void _readRingBonds();
        void _readSubstitutionCounts();
        void _readUnsaturation();
        void _readRadicals();
        void _readHighlighting();
        void _readRingCisTrans(char c);
        void _readPseudoAtoms();
        void _applyLabel(int atom, Array<char>& label);
        void _applyQueryLabel(int atom, const char* label);
        void _readRGroups();
        void _readRGroupFragments(RGroup& rgroup);
        void _readRGroupLogic();
        void _readSGroup();
        void _readBracketPart();

        // Reads numbers while a digit follows, skipping one "," after each.
        template <typename Handler> void _readList(Handler handle);
        // An unsigned number; above max it fails, what naming it in the message.
        int _readUnsigned(int max, const char* what);
        // Characters up to (not including) one of stops or the end of input; NUL-terminated.
        void _readWordUntil(Array<char>& word, const char* stops);
        bool _lookAhead(const char* text);
        static void _decode(Array<char>& text);
        // "_R" or "_AP" (prefix) followed by a number: the number, else -1.
        static int _prefixedNumber(const char* text, const char* prefix);

        void _checkAtom(int atom);
        void _checkBond(int bond);
        void _checkRGroupNumber(int number);
        void _makeStereocenter(int atom, int type, int group);

        Scanner& _scanner;
        BaseMolecule& _bmol;
        Molecule* _mol;
        QueryMolecule* _qmol;

        std::unordered_set<int> _abs_atoms;
        Array<int> _atoms_to_remove;
        Array<char> _label;
        Array<char> _word;
        Array<char> _fragment;
    };
}
