// MolfileSaver: writes one Molecule or QueryMolecule as an MDL Molfile, V2000 or V3000
// (chosen automatically or forced), with its R-group definitions (an RG-file in V2000) and
// its monomer templates (V3000). Used by the cartridge for every Molfile it returns and
// by the reaction-file writer for each reaction component.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/vec3f.h"

namespace velmor
{
    class BaseMolecule;
    class DataSGroup;
    class Molecule;
    class Output;
    class QueryMolecule;
    class SGroup;
    struct SGroupInfo;

    class MolfileSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molfile saver: ");

        enum
        {
            MODE_AUTO = 0,
            MODE_2000 = 1,
            MODE_3000 = 2
        };

        // Caps of the ring-bond and substitution counts in V2000 query lines.
        static constexpr int MAX_RING_BOND_COUNT = 4;
        static constexpr int MAX_SUBSTITUTION_COUNT = 6;

        // A haptic bond between an atom and an attachment group, as V3000 writes it.
        struct HapticRecord
        {
            int group;
            int atom;
            int attach; // the haptic bond type: 1010 ANY, anything else ALL
            int anchor; // the group's anchor atom, -1 when it has none
            int bond;   // the molecule's anchor-atom bond carrying the record, or -1
        };

        explicit MolfileSaver(Output& output);
        ~MolfileSaver();
        MolfileSaver(const MolfileSaver&) = delete;
        MolfileSaver& operator=(const MolfileSaver&) = delete;

        void saveMolecule(Molecule& mol);
        void saveQueryMolecule(QueryMolecule& mol);
        void saveBaseMolecule(BaseMolecule& mol);
        // The V3000 connection table alone: no header, no counts line, no "M  END".
        void saveCtab3000(Molecule& mol);
        void saveQueryCtab3000(QueryMolecule& mol);

        // "2000" -> 1, "3000" -> 2, "auto" -> 0, letter case ignored.
        static int parseFormatMode(const char* text);
        // The text of a mode ("auto", "2000", "3000"), NUL-terminated.
        static void saveFormatMode(int mode, Array<char>& out);

        // The V3000 counts line (eleven zeros); for other writers.
        void _writeCtabHeader(Output& out);
        void _writeCtabHeader2000(Output& out, BaseMolecule& mol);
        void _writeHeader(BaseMolecule& mol, Output& out, bool threeDimensional);
        void _validate(BaseMolecule& mol);

        void _handleCIP(BaseMolecule& mol);
        void _removeImplicitHGroups(BaseMolecule& mol, Array<int>& groups);
        static bool _hasNeighborEitherBond(BaseMolecule& mol, int bond);
        // The Molfile type of a bond of order 0, which neither dialect has: a hydrogen bond
        // (10) when either end is hydrogen, a coordination bond (9) otherwise.
        static int _zeroOrderBondType(BaseMolecule& mol, int bond);
        static bool _checkAttPointOrder(BaseMolecule& mol, int atom);

        // Options, set by the caller before saving.
        int format_mode;
        bool suppress_chiral_flag;
        int chiral_flag_value;
        bool omit_date;
        bool write_cip_sgroups;
        bool write_implicit_h_groups;
        bool write_query_smarts;

        // Set by each save: the dialect chosen, and the 1-based numbers of the atoms and
        // bonds of the connection table being written.
        bool use_v2000;
        Array<int> atom_numbers;
        Array<int> bond_numbers;

    protected:
        void _saveMolecule(BaseMolecule& mol, bool query);
        // Header, connection table and "M  END" of the molecule, the dialect chosen.
        void _writeFile(BaseMolecule& mol, bool query);
        // The molecule written in place of mol: its copy with Kekule bonds when mol has
        // aromatic bonds, else null (mol itself is written).
        static std::unique_ptr<Molecule> _kekuleCopy(Molecule& mol);
        // The implicit hydrogen count that the file must state for the atom because a
        // reader would derive another one from what the file says, else -1.
        static int _hydrogensToWrite(Molecule& mol, int atom);
        bool _chooseV2000(BaseMolecule& mol);
        // Whether the coordinates of atom fit the 10-column fields of a V2000 atom line.
        static bool _fitsV2000Columns(BaseMolecule& mol, int atom);
        // The ring-bond count as the file states it; exactly one ring bond has no code
        // that a reader accepts, so such a query atom is refused.
        static int _writableRingBondCount(int atom, int value);
        // The first charge or explicit valence that the fixed V2000 columns cannot carry;
        // false when everything fits.
        bool _findV2000Misfit(BaseMolecule& mol, bool query, int& atom, int& value, bool& isCharge);

        // ---------------------------------------------------------------- labels and wedges
        // Refuses a pseudo-atom label or alias that no line of the dialect holds so that it
        // reads back.
        static void _checkLabels(BaseMolecule& mol, bool v2000);
        // Whether a pseudo-atom label reads back from the three-character V2000 symbol field.
        static bool _fitsSymbolField(const char* label);
        // The line after "A  nnn": a long pseudo-atom label or an alias.
        static void _writeTextLine2000(Output& out, const char* text);
        static void _writeLabel3000(Output& out, const char* label);
        // A V3000 value ends at its closing double quote and readers know no escape for
        // one inside, so a text holding a double quote is refused.
        static void _checkValue3000(const char* text);
        // Whether a reader takes the bond's direction as stereo rather than refusing it.
        static bool _isWedgeRead(BaseMolecule& mol, int bond);
        // Whether a reader of the file rebuilds the atom's stereocentre, which it must have
        // for the centre's stereo group to be read.
        static bool _isStereocentreRead(BaseMolecule& mol, int atom);

        // ---------------------------------------------------------------- V2000
        void _writeCtab2000(Output& out, BaseMolecule& mol, bool query);
        void _writeRGroupIndices2000(Output& out, BaseMolecule& mol);
        void _writeAttachmentValues2000(Output& out, BaseMolecule& mol);
        void _writeAtomLabel(Output& out, int element);

        // ---------------------------------------------------------------- V2000 S-groups
        void _writeSGroups2000(Output& out, BaseMolecule& mol);
        void _writeFormattedString(Output& out, const Array<char>& text, int width);
        void _writeDataSGroupDisplay(const DataSGroup& group, Output& out);
        void _writeDataLines2000(Output& out, const DataSGroup& group, int number);

        // ---------------------------------------------------------------- V3000
        void _writeCtab(Output& out, BaseMolecule& mol, bool query);
        void _writeMultiString(Output& out, const char* text, int length);
        static void _collectHapticRecords(BaseMolecule& mol, std::vector<HapticRecord>& records,
                                          std::vector<int>& bondToRecord, std::vector<int>& groupsWithoutAnchor);
        void _writeHapticKeys(Output& out, BaseMolecule& mol, const HapticRecord& record);
        void _formatCoordinates(const Vec3f& xyz, Array<char>& out);
        void _writeAtom3000(Output& line, BaseMolecule& mol, int atom, bool query);
        void _writeCollectionBlock(Output& out, BaseMolecule& mol);
        // One blank-separated V3000 value, in double quotes when it holds a blank.
        static void _writeValue3000(Output& out, const char* text);

        // ---------------------------------------------------------------- V3000 S-groups
        void _writeSGroups3000(Output& out, BaseMolecule& mol);
        void _writeGenericSGroup3000(SGroup& group, const SGroupInfo& info, Output& line);

        // ---------------------------------------------------------------- R-groups and templates
        // The "M  LOG" lines of an RG-file, one per R-group with members.
        void _writeRGroupLogic2000(Output& out, BaseMolecule& mol);
        // The "$RGP" sections of an RG-file.
        void _writeRGroupMembers2000(Output& out, BaseMolecule& mol, bool query);
        // The V3000 R-group blocks after a connection table, one per R-group with members.
        void _writeRGroups3000(Output& out, BaseMolecule& mol);
        void _writeRGroup(Output& out, BaseMolecule& mol, int number);
        // Sequence ids and names of the monomers, numbered along each chain of the
        // molecule's sequence layout before a V3000 connection table is written.
        void _handleMonomers(BaseMolecule& mol);
        static void _calculateSEQIDs(BaseMolecule& mol, const std::vector<std::map<int, int>>& directions,
                                     const std::vector<std::deque<int>>& rows);
        // The V3000 template block after the R-group blocks, when the molecule needs one.
        void _writeTGroups3000(Output& out, BaseMolecule& mol);
        void _writeTGroup(Output& out, BaseMolecule& mol, int index);
        // An R-group member or a template body written as a table of its own: from its
        // Kekule copy when it has aromatic bonds, and put back as it was when writing fails.
        void _writeFragment(Output& out, BaseMolecule& fragment, bool query, bool v2000);
        void _writeFragment2000(Output& out, BaseMolecule& fragment, bool query);
        // Whether every R-group member fits V2000; number and what receive the first misfit.
        bool _rgroupMembersFitV2000(BaseMolecule& mol, bool query, int& number);
        // _checkLabels over the R-group members and template bodies, which must hold no
        // R-group or template definitions of their own.
        static void _checkFragments(BaseMolecule& mol, bool v2000);

        // ---------------------------------------------------------------- shared
        void _numberAtoms(BaseMolecule& mol);
        void _addImplicitHGroup(BaseMolecule& mol, int atom);
        void _checkNotYetSupported(BaseMolecule& mol, bool v2000);

        Output& _output;

        // The state a failed save must undo on the caller's molecule: the implicit-hydrogen
        // groups added, the CIP groups added, and copies of the CIP groups removed.
        Array<int> _implicit_h_groups;
        Array<int> _added_cip_groups;
        std::vector<std::unique_ptr<DataSGroup>> _removed_cip_groups;
        void _resetUndo();
        void _undo(BaseMolecule& mol);
    };
}
