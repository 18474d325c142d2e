// SmilesSaver: writes one Molecule as SMILES, or one QueryMolecule as SMILES or SMARTS,
// with the stereo marks of the shared SMILES convention and, optionally, the extended
// block. The canonical writer and the reaction writer build on it and read the order in
// which it wrote atoms, bonds and components.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/ptr_array.h"
#include "formats/smiles_saver_cycle_numbers.h"

namespace velmor
{
    class BaseMolecule;
    class DfsWalk;
    class Molecule;
    class MoleculeStereocenters;
    class Output;
    class QueryMolecule;

    class SmilesSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SMILES saver: ");

        enum SMILES_MODE
        {
            SMILES_CHEMAXON = 0,
            SMILES_DAYLIGHT = 1
        };

        explicit SmilesSaver(Output& output);
        virtual ~SmilesSaver();

        SmilesSaver(const SmilesSaver&) = delete;
        SmilesSaver& operator=(const SmilesSaver&) = delete;

        virtual void saveMolecule(Molecule& molecule);
        void saveQueryMolecule(QueryMolecule& molecule);

        // Options, kept across saves.
        const int* vertex_ranks = nullptr;
        bool ignore_hydrogens = false;
        bool normalize_stereo_groups = false;
        bool extended_block_allowed = true;
        bool polymers_in_block = true;
        bool rsites_as_components = true;
        bool rsite_numbers_as_maps = true;
        bool write_atom_maps = false;
        bool smarts_mode = false;
        bool tolerate_unknown_hcount = true;

        // Results of the last save. Position i of writtenAtoms is atom number i of the
        // extended block; writtenBonds is in the order the bond symbols stand in the text.
        const Array<int>& writtenAtoms() const;
        const Array<int>& writtenBonds() const;
        int writtenComponents() const;
        const Array<int>& getSavedCisTransParities() const;

        // Per atom slot of the last save: the written neighbour order (the order the
        // chirality marks are read against), and the written position (-1 not written).
        void getWrittenNeighbours(int atom, Array<int>& out) const;
        int writtenAtomPosition(int atom) const;
        // Per bond of the last save: set when its cis-trans parity goes to the block.
        bool cisTransInBlock(int bond) const;
        bool hasCisTransInBlock() const;
        // The attachment-point numbers met in the body and the ring numbers given to them.
        const Array<int>& attachmentIndices() const;
        const Array<int>& attachmentCycles() const;
        // The molecule of the current (or last) save.
        BaseMolecule* molecule() const;
        Output& output() const;

        bool getComma() const;
        void setComma(bool value);

        void writeSpecialAtom(int atom, Output& output);
        int findNonABSStereoCenter(MoleculeStereocenters& stereocenters);

        static int parseFormatMode(const std::string& name);
        static void saveFormatMode(SMILES_MODE mode, std::string& name);

    protected:
        // Per atom slot; trivially copyable so that the records live in one array that is
        // reused from save to save.
        struct _WriterAtom
        {
            // The written neighbour order: _written_neighbours[neighbours_begin] onwards,
            // neighbours_count entries. The range holds as many slots as the atom has bonds,
            // which is enough: every walked bond puts exactly one entry at each of its atoms.
            int neighbours_begin = 0;
            int neighbours_count = 0;
            int parent = -1;
            bool aromatic = false;
            bool lowercase = false;
            int chirality = 0;
            int branches_written = 0;
            bool paren_open = false;
            bool starts_unit = false;
            bool ends_unit = false;
            // Hydrogens written for the atom (-1 unknown); the implicit count as the
            // molecule reports it, before left-out hydrogens are added; the number of
            // left-out hydrogens on it.
            int hcount = 0;
            int implicit_h = 0;
            int ignored_h = 0;
            // Where the next ring closure to this atom goes in the written neighbour order:
            // the atom's openings stand together, filled front to back.
            int closure_slot = 0;
            int closures_left = 0;
            // The ring numbers the atom opened, ascending, _open_numbers[open_next] up to
            // open_end; a closure to the atom takes the lowest one still open.
            int open_next = 0;
            int open_end = 0;
        };

        struct _WriterBond
        {
            int cis_trans_at_begin = -1;
            int cis_trans_at_end = -1;
            int direction = 0;
        };

        void _saveMolecule();
        void _validate();
        void _checkRGroupsAndAttachmentPoints();
        void _checkSRU();
        int _countRBonds();
        void _writeCycleNumber(int n) const;
        bool _shouldWriteAromaticBond(int bond);
        void _startExtension();
        void _writeBondDirs(const char* prefix, const Array<int>& pairs);

        // Atoms and hydrogen counts.
        void _calcHydrogensAndAromaticity();
        void _writeAtom(int atom, bool aromatic, bool lowercase, int chirality) const;
        void _writeCharge(int charge) const;
        void _writeChirality(int chirality) const;
        void _writeStarAtom(int chirality, int charge) const;
        bool _hydrogenCountWanted(int atom, int number, int charge) const;
        // Refuses an atom whose numbers the SMILES reader would refuse (counts, charge,
        // isotope beyond its limits), so that nothing is written that cannot be read back.
        void _checkReadableNumbers(int atom) const;
        // The valence model's expected hydrogen count for an uncharged-radical atom of the
        // element, charge and connectivity, false where the model has no answer.
        bool _expectedHydrogens(int number, int charge, int connectivity, int& expected) const;
        // The atom is aromatic and its symbol is written in lower case.
        static bool _lowercaseAtom(BaseMolecule& mol, int atom);

        // Stereo.
        void _markCisTrans();
        void _prepareCisTrans();
        void _spreadSideBondDirections();
        bool _directionsConsistent();
        void _filterCisTransParity();
        // Whether the writer keeps the parity of this cis-trans bond: each end has another
        // single bond, or else an aromatic ring bond that can carry a slash, to an atom not
        // left out (ignored: per-atom flags, may be null), and the bond is in no ring of up
        // to 7 atoms.
        static bool _cisTransExpressible(BaseMolecule& mol, int bond, const int* ignored);
        // An aromatic ring bond between lower-case atoms of a plain molecule: it can carry a
        // slash for an end of a cis-trans bond that has no single bond (a double bond
        // leaving an aromatic ring atom), and reads back aromatic.
        static bool _aromaticSlashBond(BaseMolecule& mol, int bond);
        void _banSlashes();
        // How many kept parities banning the slash carriers at one end of a bond would block.
        int _banCost(int end, int bond);
        int _calcBondDirection(int bond, int from);
        bool _updateSideBonds(int bond);
        void _calcTetrahedralChirality();
        void _calcAlleneChirality();
        void _normalizeStereoGroups();

        // The extended block after the body.
        void _writeExtendedBlock();

        Output& _output;
        BaseMolecule* _bmol = nullptr;
        Molecule* _mol = nullptr;
        QueryMolecule* _qmol = nullptr;

        Array<_WriterAtom> _atoms;
        // This and the other int work arrays of a save, per atom slot unless said otherwise,
        // are slices of _scratch, set at the start of every save.
        int* _written_neighbours = nullptr;

        int* _ignored_atoms = nullptr;
        bool _any_ignored = false;
        int* _polymer_indices = nullptr;
        Array<int> _written_atom_positions;

        Array<int> _cis_trans_parity;
        Array<int> _ban_slashes;
        // Aromatic ring bonds that carry a slash because an end of a cis-trans bond has no
        // single bond; the body writes their mark instead of leaving them unwritten.
        Array<int> _aromatic_slashes;
        Array<int> _cis_trans_block;
        bool _have_block_cis_trans = false;
        Array<_WriterBond> _bonds;
        int _touched_cistransbonds = 0;
        // Some kept parity exists, so _bonds and _ban_slashes are set for this save.
        bool _slashes_possible = false;

        Array<int> _written_atoms;
        Array<int> _written_bonds;
        int _written_components = 0;

        Array<int> _attachment_indices;
        Array<int> _attachment_cycles;

        bool _comma = false;

        // Cis-trans parities of ring bonds (rings of 8 or more atoms) are written with "/" and
        // "\" in the body instead of the block's "c:"/"t:" field. Set by writers that never
        // write a block, so that such a parity is not lost.
        bool _ring_cis_trans_in_body = false;
        // The same for the current save: cleared when the ring parities cannot all be
        // written with slashes at once.
        bool _ring_slashes = false;

    private:
        void _buildWrittenOrders(const DfsWalk& walk);
        void _calcRingBonds(const DfsWalk& walk);
        void _calcSmartsComponents(const DfsWalk& walk, Array<int>& components);
        void _writeBody(const DfsWalk& walk, const Array<int>& components);
        void _writeBond(int bond, int from, int to);
        void _collectAttachmentEntries(int attachmentPoints);

        void _addWrittenNeighbour(int atom, int neighbour)
        {
            _WriterAtom& record = _atoms.ptr()[atom];
            _written_neighbours[record.neighbours_begin + record.neighbours_count] = neighbour;
            record.neighbours_count++;
        }

        // The last answers of _expectedHydrogens in this save, by a hash of the question: a
        // molecule asks about few element, charge and connectivity triples many times.
        struct _ValenceAnswer
        {
            int question = -1;
            int expected = 0;
            bool known = false;
        };
        static constexpr int VALENCE_ANSWERS = 32;
        mutable _ValenceAnswer _valence_answers[VALENCE_ANSWERS];

        Array<int> _closing;
        SmilesSaverCycleNumbers _cycle_numbers;
        Array<int> _open_numbers;
        // The attachment points per atom, in the order of their numbers: a chain from
        // _attachment_first[atom] through _attachment_next (-1 ends it).
        int* _attachment_first = nullptr;
        Array<int> _attachment_next;
        Array<int> _attachment_number;
        Array<int> _carriers;
        Array<int> _handled;
        Array<int> _members;
        // Per bond slot.
        int* _ring_bonds = nullptr;
        int* _ring_low = nullptr;
        // Room for a molecule of common size.
        ScratchArray<int, 1024> _scratch;
    };
}
