// SmilesLoader: reads one molecule written as SMILES or SMARTS from a scanner into a
// Molecule or a QueryMolecule. Used by the format detectors, the reaction SMILES reader,
// SMARTS searches and the readers that embed SMARTS atoms and bonds.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "base/string_pool.h"
#include "formats/loader_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"
#include "search/query_molecule.h"

namespace velmor
{
    class Scanner;
    class BaseMolecule;
    class Molecule;

    class SmilesLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SMILES loader: ");

        // Recursive SMARTS '$(...)' may nest this deep; deeper text is refused rather than
        // being read by ever deeper nested readers (each level costs native stack).
        static constexpr int MAX_RECURSIVE_SMARTS_DEPTH = 32;

        // Numbers written in an atom are refused above these bounds, never cut to fewer
        // digits. Mass numbers of known nuclides stay below 300; charges stay clear of -100,
        // which a query reports for "charge not fixed"; counts (H, D, X, R, r, v, x, q, w, h)
        // stay below 100, the upper end that a query range reads as "or more"; "#n" names an
        // element of the periodic table; map numbers are what an int holds.
        static constexpr int MAX_ISOTOPE = 999;
        static constexpr int MAX_CHARGE = 99;
        static constexpr int MAX_ATOM_COUNT = 99;
        static constexpr int MAX_ELEMENT_NUMBER = 118;
        static constexpr int MAX_ATOM_MAP = 2147483647;

        // A polymer mark "{+nn=k}" copies its unit k - 1 times: bounds on k and on the atoms
        // that the copies add.
        static constexpr int MAX_POLYMER_REPEAT = 1000;
        static constexpr int MAX_POLYMER_EXPANSION = 100000;

        explicit SmilesLoader(Scanner& scanner);
        ~SmilesLoader();

        SmilesLoader(const SmilesLoader&) = delete;
        SmilesLoader& operator=(const SmilesLoader&) = delete;

        void loadMolecule(Molecule& mol);
        void loadQueryMolecule(QueryMolecule& mol);
        void loadSMARTS(QueryMolecule& mol);

        static void readSmartsAtomStr(const std::string& text, std::unique_ptr<QueryMolecule::Atom>& tree);
        static void readSmartsBondStr(const std::string& text, std::unique_ptr<QueryMolecule::Bond>& tree);

        // The record's members that SMILES takes; the others stay at their defaults.
        static constexpr int OPTION_MEMBERS = STEREOCENTERS_OPTIONS | VALENCE_MODE | IGNORE_BAD_VALENCE |
                                              ASSUME_CHIRAL_FLAG;
        LoaderOptions getOptions() const;
        void setOptions(const LoaderOptions& options);

        using LoaderOptions::assume_chiral_flag;
        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::valence_mode;

        Array<int>* ignorable_aam;
        bool inside_reaction;
        bool smarts_mode;
        bool ignore_closing_bond_direction_mismatch;
        bool ignore_cistrans_errors;
        bool a_means_any_non_hydrogen;

        // Set by the extended-block reader.
        bool coordinates_read;
        bool wedge_read;

        // Bond-list position -> molecule bond of the last load: the numbering of the bond
        // numbers of a block (the reaction reader numbers a part's bonds this way).
        void getBondPositions(Array<int>& out) const;

    protected:
        struct _AtomDesc
        {
            void reset();

            // Neighbour list: a singly linked chain through _neighbour_pool.
            int nei_head;
            int nei_tail;
            int nei_count;

            int parent;
            int label;
            int isotope;
            int charge;
            int hydrogens;
            int chirality;
            // The mark as written: its class (0 "@" or "@@", 1 TH, 2 AL, 3 SP, 4 TB, 5 OH)
            // and number, kept to name a class that the stereo steps cannot read.
            int chirality_class;
            int chirality_number;
            int aromatic;
            int aam;
            bool ignorable_aam;
            bool brackets;
            bool star;
            bool opens_polymer;
            bool closes_polymer;
            int polymer_index;
            int rsite_number;
        };

        struct _NeighbourElem
        {
            int value;
            int next;
        };

        struct _BondDesc
        {
            int begin;
            int end;
            int order;
            int dir;
            int index;
        };

        // The begin of a description whose ring bond has moved to the end of the list.
        static constexpr int _MOVED_BOND = -2;

        struct _RingClosureDesc
        {
            int open_atom;
            int pending_bond;
            int pending_bond_text;
            int placeholder; // the neighbour-list element that holds -n while the ring is open
        };

        // Settings of one atom or bond text reading.
        struct _ReadContext
        {
            bool smarts_mode;
            bool inside_reaction;
            bool a_means_any_non_hydrogen;
            int recursion_depth;
        };

        void _start(BaseMolecule& mol);
        void _loadMolecule();

        // ---- first pass (smiles_loader.cpp)
        void _parseMolecule();
        void _readRingClosure(int number, int bond_with_symbol, const char* bond_text, int bond_text_length,
                              std::unique_ptr<QueryMolecule::Bond>& bond_tree);
        int _readCycleNumber();
        void _dropMovedBonds();
        void _addNeighbour(int atom, int value);
        int _pending(int atom, int n);
        void _closure(int n, int placeholder, int partner);
        int _addAtomDesc();
        int _addBondDesc();
        void _readAtomText(bool& brackets);
        void _addQueryBondAt(int desc, std::unique_ptr<QueryMolecule::Bond> tree);
        bool _mayBeAromatic(int atom);

        // ---- atoms (smiles_loader_atom.cpp)
        static void _readAtom(const char* text, int length, bool first_in_brackets, _AtomDesc& desc,
                              std::unique_ptr<QueryMolecule::Atom>* tree, const _ReadContext& context);
        static bool _readAtomLogic(const char* text, int length, bool first_in_brackets, _AtomDesc& desc,
                                   std::unique_ptr<QueryMolecule::Atom>* tree, const _ReadContext& context);
        static std::unique_ptr<QueryMolecule::Atom> _readRecursiveSmarts(const char* text, int length,
                                                                         int recursion_depth);

        // ---- bonds (smiles_loader_bond.cpp)
        static void _readBond(const char* text, int length, _BondDesc& desc,
                              std::unique_ptr<QueryMolecule::Bond>* tree, bool smarts_mode);
        static void _readBondSub(const char* text, int length, _BondDesc& desc,
                                 std::unique_ptr<QueryMolecule::Bond>* tree, bool smarts_mode);

        // ---- second pass (smiles_loader_build.cpp)
        void _loadParsedMolecule();
        void _markAromaticBonds();
        void _markBondAromatic(int desc);
        void _markAromaticCycleBonds();
        void _setRadicalsAndHCounts();
        void _readOtherStuff();

        // ---- stereo (smiles_loader_stereo.cpp)
        void _addExplicitHForStereo();
        void _addLigandsForStereo();
        bool _isAlleneLike(int atom);
        void _calcStereocenters();
        void _calcCisTrans();
        void _validateStereoCenters();
        void _addStereoLigand(int atom, std::unique_ptr<QueryMolecule::Atom> tree, int label);

        // ---- polymers (smiles_loader_polymer.cpp)
        void _handleCurlyBrace(int atom, bool& inside_polymer);
        static int _parseCurly(const char* text, int length, int& count);
        void _handlePolymerRepetition(int i);

        // Every loop over the atoms and bonds of the text asks it: a text of a million atoms
        // takes seconds to read.
        void _pollCancellation();

        Scanner& _scanner;
        CancellationPoll _cancellation;
        BaseMolecule* _bmol;
        Molecule* _mol;
        QueryMolecule* _qmol;
        int _recursion_depth;

        Array<int> _atom_stack;
        Array<_RingClosureDesc> _cycles;
        StringPool _pending_bonds_pool;
        Array<_NeighbourElem> _neighbour_pool;
        Array<_AtomDesc> _atoms;
        Array<_BondDesc> _bonds;
        Array<int> _polymer_repetitions;

        int _balance;
        int _current_compno;
        bool _inside_smarts_component;

        // Work buffers kept across loads so that a load does not allocate per atom.
        Array<char> _atom_text;
        Array<char> _bond_text;
        Array<int> _marks;
        Array<int> _bond_indices;
        // Ring search of the aromatic-bond step: the bonds between lower-case atoms as
        // neighbour runs.
        struct _AdjElem
        {
            int atom;
            int bond;
        };

        friend class SmilesLoaderTestAccess;
    };
}
