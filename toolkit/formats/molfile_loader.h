// MolfileLoader: reads an MDL Molfile (a V2000 or V3000 connection table, optionally an
// RG-file with its R-group members) from a Scanner into a Molecule or a QueryMolecule.
// Used by the format detectors, the SD and Rxnfile readers and the template reader.
//
// Sources: molfile_loader.cpp (entry points, header and counts line, shared helpers,
// post-load), molfile_loader_v2000.cpp (V2000 atom and bond blocks, property lines, 3D
// features, S-group lines), molfile_loader_rgfile.cpp (V2000 R-group members),
// molfile_loader_v3000.cpp (V3000 connection table, R-groups, haptic bonds),
// molfile_loader_v3000_sgroups.cpp (V3000 S-groups and collections, field display),
// molfile_loader_v3000_templates.cpp (V3000 template blocks), molfile_loader_nucleotides.cpp
// (nucleotide template atoms split into their sugar, phosphate and base).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "formats/loader_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"
#include "search/query_molecule.h"

namespace velmor
{
    class Scanner;
    class BaseMolecule;
    class Molecule;
    class DataSGroup;
    class MonomerTemplateLibrary;
    class TGroup;

    // The option fields, set by setOptions or directly, are the LoaderOptions members.
    class MolfileLoader : public LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molfile loader: ");

        // Atom type codes, one per atom line, set from the atom's label.
        enum
        {
            _ATOM_STAR = 0,
            _ATOM_R = 1,
            _ATOM_A = 2,
            _ATOM_X = 3,
            _ATOM_Q = 4,
            _ATOM_M = 5,
            _ATOM_AH = 6,
            _ATOM_XH = 7,
            _ATOM_QH = 8,
            _ATOM_MH = 9,
            _ATOM_LIST = 10,
            _ATOM_NOTLIST = 11,
            _ATOM_PSEUDO = 12,
            _ATOM_TEMPLATE = 13,
            _ATOM_ELEMENT = 14
        };

        // library may be null.
        MolfileLoader(Scanner& scanner, MonomerTemplateLibrary* library = nullptr);
        ~MolfileLoader();

        MolfileLoader(const MolfileLoader&) = delete;
        MolfileLoader& operator=(const MolfileLoader&) = delete;

        void loadMolecule(Molecule& mol);
        void loadQueryMolecule(QueryMolecule& mol);

        // A bare V3000 block of a V3000 Rxnfile: the target is neither cleared nor given
        // the valence settings.
        void loadMolBlock3000(Molecule& mol);
        void loadQueryMolBlock3000(QueryMolecule& mol);

        LoaderOptions getOptions() const;
        void setOptions(const LoaderOptions& options);

        // The seven option fields, abs_stereo_override and the template library.
        void copyProperties(const MolfileLoader& other);

        // Not 0: every absolute stereocentre gets this type in group 1 after the load.
        int abs_stereo_override;

    protected:
        // Asked once per atom and bond line: a file of a few hundred thousand atoms takes
        // seconds.
        void _pollCancellation();

        Scanner& _scanner;
        CancellationPoll _cancellation;
        MonomerTemplateLibrary* _monomer_library;

        // ---- per-load flags and counts
        bool _rgfile;
        bool _v2000;
        int _atoms_num;
        int _bonds_num;
        bool _chiral;
        int _max_template_id;
        // Set on the nested loader of a template body so that its superatoms stay.
        bool _disable_sgroups_conversion;

        // ---- per-atom working state (sized by _init, zero-filled)
        Array<int> _stereo_care_atoms;
        Array<int> _stereocenter_types;
        Array<int> _stereocenter_groups;
        Array<int> _stereo_parities;

        // ---- per-bond working state (sized by _init, zero-filled)
        Array<int> _stereo_care_bonds;
        Array<int> _sensible_bond_directions;
        Array<int> _ignore_cistrans;

        // ---- grown by one entry per atom read (emptied by _init)
        Array<int> _atom_types;
        // 0 not given, otherwise the Molfile hydrogen-count value.
        Array<int> _hcount;

        // ---- by S-group file id (1-based in the file, index = id), -1 for ids not declared
        Array<int> _sgroup_types;
        Array<int> _sgroup_mapping;

        // Star atom ("*" centre of a haptic bond) -> attachment group index.
        std::map<int, int> _star_atoms;

        // ---- the target: _bmol always set, exactly one of _mol and _qmol
        BaseMolecule* _bmol;
        Molecule* _mol;
        QueryMolecule* _qmol;

        // ---- frame (molfile_loader.cpp)
        void _loadMolecule();
        void _readHeader();
        void _readCtabHeader();
        void _checkEndOfMolBlock3000();
        void _init();
        static int _getElement(const char* label);
        static char* _strtrim(char* s);
        static int _asc_cmp_cb(const int& a, const int& b, void* context);
        // Scanner::readInt and readInt1, whose values stop at the int limits, made to fail
        // with the loader's error for a number that does not fit.
        static int _readInt(Scanner& scanner);
        static int _readInt1(Scanner& scanner);
        // A 1-based atom or bond number of the file must lie in 1..count; field names the
        // place in the message ("M  SAL refers to atom 9, which is outside 1..3").
        static void _checkNumber(const char* field, const char* kind, int number, int count);
        // Both atom numbers of bond line bond (0-based) within the atom block of the table.
        void _checkBondAtoms(int bond, int first, int second);
        // A coordinate as read; one beyond the float range (read as infinity) is refused,
        // since the molecule could not be written back.
        static float _finiteCoordinate(float value);
        static void _convertCharge(int code, int& charge, int& radical);
        static void _appendQueryAtom(const char* label, std::unique_ptr<QueryMolecule::Atom>& accumulator);

        // ---- post-load (molfile_loader.cpp)
        void _postLoad();
        static int _implicitHCount(const Array<char>& value);
        void _buildStereocentersFromParity();
        void _fillSGroupsParentIndices();
        void _preparePseudoAtomLabel(Array<char>& label);
        // Adds a bond of Molfile bond type between zero-based atoms of the plain molecule;
        // the query-only types are refused. Returns the bond index.
        int _addPlainBond(int beg, int end, int type);
        // Makes fragment, read as a query or a plain molecule, the molecule being loaded.
        void _setTarget(BaseMolecule& fragment, bool query);

        // ---- V2000 (molfile_loader_v2000.cpp)
        void _readCtab2000();
        void _readAtoms2000();
        void _readBonds2000();
        void _readProperties2000();
        // The property readers take a scanner over the current line (with its line feed).
        void _readAtomList2000(Scanner& line);
        // One " aaa vvv" entry of a property line: the atom, made zero-based and checked
        // against the atom table, and its value.
        std::pair<int, int> _readAtomEntry2000(Scanner& line);
        // For a query feature on a property line: false when a query is loaded; true (skip
        // the feature) for a plain molecule with tolerate_query_features; throws error else.
        bool _skipsQueryFeature(const char* error);
        void _readSmartsExtension2000(Scanner& line);
        void _readSGroupLine2000(const char* tag, Scanner& line);
        // One "$3D" feature, line positioned at its code: appended to the query's 3D
        // constraints (code -17: to its fixed atoms), the first one after the atoms' points.
        void _read3dFeature2000(Scanner& line);
        void _closeCtab2000();
        // Grows both S-group maps to hold index id.
        void _growSGroupMaps(int id);

        // ---- V2000 R-group files (molfile_loader_rgfile.cpp)
        void _readRGroups2000();

        // ---- V3000 (molfile_loader_v3000.cpp)
        void _readCtab3000();
        void _readMultiString(Array<char>& out);
        void _readStringInQuotes(Scanner& scanner, Array<char>* out);
        // "(" n m1 .. mn ")" of an S-group line: each number checked against count (atoms or
        // bonds as kind says) and stored minus 1 when out is given.
        void _readList3000(Scanner& sc, const char* field, const char* kind, int count, Array<int>* out);
        void _readSGroupsBlock3000();
        void _readSGroup3000(const char* line);
        void _readSGroupDisplay(Scanner& scanner, DataSGroup& group);
        void _readCollectionBlock3000();
        void _readRGroups3000();
        void _readTGroups3000();
        void _readEndpoints3000(Scanner& scanner, std::vector<int>& endpoints);

        // ---- nucleotides (molfile_loader_nucleotides.cpp)
        // (short class name, name) of a part -> the molecule's template group made for it.
        using NucleotidePartMap = std::map<std::pair<std::string, std::string>, int>;
        // Post-load: monomer superatoms collapse into template atoms; then every plain-molecule
        // template atom of a nucleotide class whose group is found by name becomes a
        // phosphate, a sugar and a base, and the groups split are removed.
        void _postLoadTemplates();
        // False, nothing changed, when the built-in table does not know the nucleotide.
        bool _expandNucleotide(int atom, int group, NucleotidePartMap& parts);
        // The molecule's template group for the part, added on first use.
        int _insertTemplate(const std::string& monomerClass, const std::string& name, const TGroup& group,
                            NucleotidePartMap& parts);
        void _addHapticBond3000(int a1, int a2, const std::vector<int>& endpoints, int type);

        // ---- V3000 helpers (molfile_loader_v3000.cpp)
        // One ATOM block line (the logical line) for table atom index; as_drawn receives
        // bit 1 for SUBST=-2 and bit 2 for RBCNT=-2, counted once the bonds are known.
        void _readAtom3000(const char* line, int index, int& as_drawn);
        void _readBond3000(const char* line, int index);
    };
}
