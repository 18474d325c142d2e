// MolfileSaver: options, entry points, dialect choice, header lines and the routines
// shared by the V2000 and V3000 connection-table writers.
#include "formats/molfile_saver.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "base/output.h"
#include "formats/query_counts.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cip_calculator.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // Both strings must end together: "AUTO" matches "auto", but "autos" does not. The casts
        // matter because tolower is undefined for negative char values.
        bool equalsIgnoreCase(const char* a, const char* b)
        {
            for (; *a != 0 && *b != 0; a++, b++)
                if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
                    return false;
            return *a == 0 && *b == 0;
        }

        // Whether convertTemplateAtomsToSuperatoms(keepPlainContracted) can change anything:
        // with plain contracted template atoms kept, only a transformed or expanded one is
        // converted. Checked first, so that a long sequence written as it is (V3000) is not
        // copied whole only to find nothing to convert.
        bool mayConvertTemplateAtoms(BaseMolecule& mol, bool keepPlainContracted)
        {
            // With every template atom due for conversion there is nothing to look for; the caller
            // has already made sure that template groups exist.
            if (!keepPlainContracted)
                return true;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                if (mol.isTemplateAtom(i) && (!mol.getTemplateAtomTransform(i).isIdentity() ||
                                              mol.getTemplateAtomDisplayOption(i) == DisplayOption::Expanded))
                    return true;
            return false;
        }

        // The type is tested before the cast, since only a data group has a field name, and the
        // size before strcmp, so that an empty array is not read.
        bool isCipGroup(SGroup& group)
        {
            if (group.type != SGroup::SG_TYPE_DAT)
                return false;
            const DataSGroup& data = static_cast<const DataSGroup&>(group);
            return data.field_name.size() > 0 &&
                   std::strcmp(data.field_name.ptr(), MoleculeCIPCalculator::SGROUP_FIELD_NAME) == 0;
        }

        // Copies field by field and is used both ways: _handleCIP saves a group with it and _undo
        // restores one. A field added to DataSGroup has to be added here too, or a failed save
        // loses it. Atoms and bonds are held by index, so a copy fits only the molecule it came
        // from while its indices stand.
        void copyDataGroup(DataSGroup& to, const DataSGroup& from)
        {
            to.subtype = from.subtype;
            to.id = from.id;
            to.external_index = from.external_index;
            to.parent_id = from.parent_id;
            to.parent_index = from.parent_index;
            to.atoms.copy(from.atoms);
            to.bonds.copy(from.bonds);
            to.label.copy(from.label);
            to.bracket_style = from.bracket_style;
            to.brackets.copy(from.brackets);
            to.display_option = from.display_option;
            to.cbonds.copy(from.cbonds);
            to.field_info.copy(from.field_info);
            to.field_name.copy(from.field_name);
            to.field_type.copy(from.field_type);
            to.query_type.copy(from.query_type);
            to.query_op.copy(from.query_op);
            to.field_data.copy(from.field_data);
            to.natreplace.copy(from.natreplace);
            to.display_pos = from.display_pos;
            to.detached = from.detached;
            to.relative = from.relative;
            to.display_units = from.display_units;
            to.displayed_chars = from.displayed_chars;
            to.dasp_pos = from.dasp_pos;
            to.tag = from.tag;
        }

        // Reads the clock once; with omitDate every calendar field is zero.
        struct tm readClock(bool omitDate)
        {
            // Zeroing gives a fixed stamp when the date is omitted. The writers add 1 to the
            // month, so the ten digits come out as "0100000000" and two saves of one molecule can
            // be compared.
            struct tm fields;
            std::memset(&fields, 0, sizeof(fields));
            if (!omitDate)
            {
                const time_t now = std::time(nullptr);
                // Local time, not UTC. The _r form fills the caller's struct instead of a static
                // buffer shared between threads.
                localtime_r(&now, &fields);
            }
            return fields;
        }
    }

    // A chiral_flag_value of -1 means that no value was set, and leaves the flag to
    // suppress_chiral_flag and the molecule. The saver holds a reference to the output, which must
    // outlive it.
    MolfileSaver::MolfileSaver(Output& output)
        : format_mode(MODE_AUTO), suppress_chiral_flag(false), chiral_flag_value(-1), omit_date(false),
          write_cip_sgroups(false), write_implicit_h_groups(true), write_query_smarts(true), use_v2000(true),
          _output(output)
    {
    }

    MolfileSaver::~MolfileSaver() = default;

    void MolfileSaver::saveMolecule(Molecule& mol)
    {
        _saveMolecule(mol, false);
    }

    void MolfileSaver::saveQueryMolecule(QueryMolecule& mol)
    {
        _saveMolecule(mol, true);
    }

    // The molecule itself tells whether it is a query, for callers that have just the base type.
    void MolfileSaver::saveBaseMolecule(BaseMolecule& mol)
    {
        _saveMolecule(mol, mol.isQueryMolecule());
    }

    // Writes the bare connection table, without header lines or "M  END". It takes none of the
    // steps of _saveMolecule that choose a dialect or convert template atoms, so a template atom
    // drawn expanded or transformed is refused here.
    void MolfileSaver::saveCtab3000(Molecule& mol)
    {
        // Group indices kept from an earlier save belong to another state or another molecule;
        // _undo would remove the wrong groups with them.
        _resetUndo();
        _checkNotYetSupported(mol, false);
        _checkLabels(mol, false);
        _checkFragments(mol, false);
        std::unique_ptr<Molecule> kekule = _kekuleCopy(mol);
        // The table is written from the temporary copy, so a failure here leaves nothing to undo
        // in the caller's molecule.
        if (kekule != nullptr)
        {
            _writeCtab(_output, *kekule, false);
            return;
        }
        try
        {
            _writeCtab(_output, mol, false);
        }
        catch (...)
        {
            _undo(mol);
            throw;
        }
    }

    // A query gets no Kekule copy: its bonds are written as they stand and the writer works on the
    // caller's molecule, which is why failures go through _undo.
    void MolfileSaver::saveQueryCtab3000(QueryMolecule& mol)
    {
        _resetUndo();
        try
        {
            _checkNotYetSupported(mol, false);
            _checkLabels(mol, false);
            _checkFragments(mol, false);
            _writeCtab(_output, mol, true);
        }
        catch (...)
        {
            _undo(mol);
            throw;
        }
    }

    // Inverse of saveFormatMode, ignoring case. Text that matches none of the three is an error
    // and does not fall back to auto.
    int MolfileSaver::parseFormatMode(const char* text)
    {
        if (equalsIgnoreCase(text, "2000"))
            return MODE_2000;
        if (equalsIgnoreCase(text, "3000"))
            return MODE_3000;
        if (equalsIgnoreCase(text, "auto"))
            return MODE_AUTO;
        throw Error("unknown format mode: %s, supported values: 2000, 3000, auto", text);
    }

    void MolfileSaver::saveFormatMode(int mode, Array<char>& out)
    {
        const char* text = nullptr;
        if (mode == MODE_AUTO)
            text = "auto";
        else if (mode == MODE_2000)
            text = "2000";
        else if (mode == MODE_3000)
            text = "3000";
        else
            throw Error("unknown format mode: %d", mode);
        // The extra one takes in the terminating zero, so "auto" is stored as five characters.
        out.copy(text, static_cast<int>(std::strlen(text)) + 1);
    }

    void MolfileSaver::_validate(BaseMolecule& mol)
    {
        std::string unresolved;
        // The call both answers whether templates are unresolved and fills the list that becomes
        // the error text.
        if (BaseMolecule::getUnresolvedTemplatesList(mol, unresolved))
            throw Error("%s cannot be written in MDL Molfile format.", unresolved.c_str());
    }

    // Template atoms that a file can only carry expanded into their structures refuse the
    // molecule before any line is written, rather than a file that silently lacks them.
    void MolfileSaver::_checkNotYetSupported(BaseMolecule& mol, bool v2000)
    {
        // V2000 is left to _findV2000Misfit, which reports any template atom that conversion has
        // not replaced.
        if (v2000 || mol.tgroups.getTGroupCount() == 0)
            return;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (!mol.isTemplateAtom(i))
                continue;
            // _saveMolecule converts such atoms beforehand, so this catches those that conversion
            // left in place and those that come through the entry points writing just a table. The
            // number in the message is the internal atom index, not the number in the file.
            if (mol.getTemplateAtomDisplayOption(i) == DisplayOption::Expanded ||
                !mol.getTemplateAtomTransform(i).isIdentity())
                throw Error("template atom %d is drawn expanded or transformed, which is not supported yet", i);
        }
    }

    // Stops at the first atom that does not fit and describes it in the three output arguments,
    // which stay untouched when the result is false. With isCharge false, value is an explicit
    // valence, or 0 for a template atom.
    bool MolfileSaver::_findV2000Misfit(BaseMolecule& mol, bool query, int& atom, int& value, bool& isCharge)
    {
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            const int charge = mol.getAtomCharge(i);
            // Tested before the kinds of atom that are skipped below, so R-sites and pseudo atoms
            // are checked for charge as well. A charge of 15 passes and 16 is a misfit; -100 is
            // let through along with 0.
            if (charge != 0 && charge != -100 && (charge < -15 || charge > 15))
            {
                atom = i;
                value = charge;
                isCharge = true;
                return true;
            }
            if (mol.isTemplateAtom(i))
            {
                // V2000 has no template atoms at all: the V2000 writer refuses them itself.
                atom = i;
                value = 0;
                isCharge = false;
                return true;
            }
            if (mol.isRSite(i) || mol.isPseudoAtom(i))
                continue;
            if (!query && mol.getAtomNumber(i) < 0)
                continue;
            // In the V2000 valence column 15 stands for zero valence, so 14 is the largest value
            // that can be written as itself.
            const int valence = mol.getExplicitValence(i);
            if (valence > 14)
            {
                atom = i;
                value = valence;
                isCharge = false;
                return true;
            }
        }
        return false;
    }

    // An atom in a ring has at least two ring bonds, so a count of 1 describes no atom. Other
    // values pass through unchanged.
    int MolfileSaver::_writableRingBondCount(int atom, int value)
    {
        if (value == 1)
            throw Error("ring bond count 1 on atom #%d cannot be written", atom);
        return value;
    }

    bool MolfileSaver::_fitsV2000Columns(BaseMolecule& mol, int atom)
    {
        // "%10.4f": at most five digits before the point, four with a minus sign.
        const Vec3f& xyz = mol.getAtomXyz(atom);
        // 100000 would print as "100000.0000" and -10000 as "-10000.0000", both eleven characters
        // in a ten-character column, pushing the rest of the line out of place. The test is
        // written as a negated range so that NaN, for which both comparisons are false, is
        // rejected too.
        for (float value : {xyz.x, xyz.y, xyz.z})
            if (!(value < 99999.99995f && value > -9999.99995f))
                return false;
        return true;
    }

    // A fixed mode is obeyed without looking at the molecule. In auto mode V2000 is the result
    // when none of the tests finds a reason for V3000; charges, valences and R-group members are
    // looked at later, in _saveMolecule.
    bool MolfileSaver::_chooseV2000(BaseMolecule& mol)
    {
        if (format_mode == MODE_2000)
            return true;
        if (format_mode == MODE_3000)
            return false;
        if (mol.hasHighlighting())
            return false;
        if (mol.stereocenters.haveEnhancedStereocenter())
            return false;
        // The counts line prints both numbers with "%3d", so 1000 would take a fourth column and
        // shift the fields after it.
        if (mol.vertexCount() > 999 || mol.edgeCount() > 999)
            return false;
        // In auto mode template groups thus lead to V3000, and the conversion of all template
        // atoms for V2000 happens only when that format was asked for.
        if (mol.tgroups.getTGroupCount() > 0)
            return false;
        if (mol.attachmentPointCount() > 9)
            return false;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            if (!_fitsV2000Columns(mol, i))
                return false;
        for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
        {
            SGroup& group = mol.sgroups.getSGroup(i);
            if (group.type == SGroup::SG_TYPE_DAT && group.bonds.size() > 0)
                return false;
        }
        return true;
    }

    // The order matters. The dialect decides which template atoms are converted, the converted
    // structure is what the column checks must look at, and those checks can still move the file
    // to V3000. Only then is use_v2000 final and passed to the remaining checks and the writer.
    void MolfileSaver::_saveMolecule(BaseMolecule& mol, bool query)
    {
        _validate(mol);
        _resetUndo();

        use_v2000 = _chooseV2000(mol);

        // Template atoms become superatoms holding their templates' atoms: every one of them
        // in V2000, which has no template atoms, and in V3000 those drawn expanded or
        // transformed. The conversion works on a copy keeping every index.
        std::unique_ptr<BaseMolecule> converted;
        if (mol.tgroups.getTGroupCount() > 0 && mayConvertTemplateAtoms(mol, !use_v2000))
        {
            converted = mol.neu();
            // Kept indices mean that an atom number in a later error message still points at the
            // same atom in the caller's molecule.
            converted->clone_KeepIndices(mol);
            // False means that nothing was converted; the copy is dropped and the original
            // written.
            if (!converted->convertTemplateAtomsToSuperatoms(!use_v2000))
                converted.reset();
        }
        // From here on the code works with target. It is the caller's own molecule unless a
        // conversion took place.
        BaseMolecule& target = converted ? *converted : mol;

        // Values outside the fixed V2000 columns would otherwise be lost without notice.
        int misfitAtom = -1;
        int misfitValue = 0;
        bool misfitCharge = false;
        if (use_v2000 && _findV2000Misfit(target, query, misfitAtom, misfitValue, misfitCharge))
        {
            // A template atom is reported with value 0 and isCharge false, so without this test
            // the message would speak of an explicit valence of 0.
            if (format_mode == MODE_2000 && target.isTemplateAtom(misfitAtom))
                throw Error("internal: template atom is not supported in V2000 format");
            if (format_mode == MODE_2000)
            {
                if (misfitCharge)
                    throw Error("charge %d of atom %d cannot be written in V2000 format", misfitValue, misfitAtom);
                throw Error("explicit valence %d of atom %d cannot be written in V2000 format", misfitValue,
                            misfitAtom);
            }
            // Reached in auto mode alone: a charge of 16 makes the file V3000 here, while with
            // MODE_2000 the same atom has already thrown. The dialect moves from V2000 to V3000 in
            // this method and not back.
            use_v2000 = false;
        }

        // R-group members are written in the dialect of the molecule: one that V2000 cannot
        // hold makes the whole file V3000.
        int misfitGroup = 0;
        if (use_v2000 && !_rgroupMembersFitV2000(target, query, misfitGroup))
        {
            if (format_mode == MODE_2000)
                throw Error("a member of R-group %d cannot be written in V2000 format", misfitGroup);
            use_v2000 = false;
        }

        // These checks come before the first line is written, so a molecule refused here leaves
        // the output untouched.
        _checkNotYetSupported(target, use_v2000);
        _checkLabels(target, use_v2000);
        _checkFragments(target, use_v2000);

        // Stored files carry Kekule bonds wherever a structure exists; the copy leaves the
        // caller's molecule as it was.
        std::unique_ptr<Molecule> kekule = query ? nullptr : _kekuleCopy(target.asMolecule());
        if (kekule != nullptr)
        {
            // No undo is needed, as groups added or removed for writing belong to the copy.
            _writeFile(*kekule, query);
            return;
        }
        try
        {
            // On failure the molecule is restored, but lines already sent to the output stay
            // there.
            _writeFile(target, query);
        }
        catch (...)
        {
            _undo(target);
            throw;
        }
    }

    // Lays out the file around the tables. A V2000 molecule with R-groups becomes an RG-file,
    // whose $ lines wrap the header, the root table and the members. Without R-groups, or in
    // V3000, the same calls give a plain molfile closed by a single "M  END".
    void MolfileSaver::_writeFile(BaseMolecule& mol, bool query)
    {
        Output& out = _output;
        const bool rgfile = use_v2000 && mol.rgroups.getRGroupCount() > 0;
        if (rgfile)
        {
            const struct tm fields = readClock(omit_date);
            // tm_mon counts from 0 and tm_year from 1900, hence the added 1 and the remainder:
            // 2024 is held as 124 and printed as 24.
            out.printfCR("$MDL  REV  1 %02d%02d%02d%02d%02d", fields.tm_mon + 1, fields.tm_mday,
                         fields.tm_year % 100, fields.tm_hour, fields.tm_min);
            out.writeStringCR("$MOL");
            out.writeStringCR("$HDR");
        }
        _writeHeader(mol, out, BaseMolecule::hasZCoord(mol));
        if (rgfile)
        {
            out.writeStringCR("$END HDR");
            out.writeStringCR("$CTAB");
        }
        if (use_v2000)
        {
            // The counts line has to come first, as a reader sizes the atom and bond blocks from
            // it. The R-group indices and attachment values are property lines and must stay ahead
            // of "M  END".
            _writeCtabHeader2000(out, mol);
            _writeCtab2000(out, mol, query);
            _writeRGroupIndices2000(out, mol);
            _writeAttachmentValues2000(out, mol);
        }
        else
        {
            _writeCtabHeader(out);
            _writeCtab(out, mol, query);
        }
        if (rgfile)
        {
            // The logic lines are still part of the root table, so they go before its "M  END".
            // The members follow once "$END CTAB" has closed the root.
            _writeRGroupLogic2000(out, mol);
            out.writeStringCR("M  END");
            out.writeStringCR("$END CTAB");
            _writeRGroupMembers2000(out, mol, query);
            out.writeStringCR("$END MOL");
        }
        else
            out.writeStringCR("M  END");
    }

    // Writes the three lines that open a molfile: name, program with time and dimension, and an
    // empty comment line. An empty name still gives its line, since readers count lines here.
    void MolfileSaver::_writeHeader(BaseMolecule& mol, Output& out, bool threeDimensional)
    {
        const struct tm fields = readClock(omit_date);

        // A reader takes a first line beginning with "$MDL" for the header of an RG-file.
        if (mol.name.size() >= 4 && std::strncmp(mol.name.ptr(), "$MDL", 4) == 0)
            throw Error("a molecule name beginning with \"$MDL\" cannot be written: it reads as an RG-file header");

        // A line break inside the name would end the first line early and could even
        // forge an SD record separator, so CR and LF are left out.
        for (int i = 0; i < mol.name.size(); i++)
        {
            // The loop ends at the terminating zero that the array's size includes. A name "a",
            // line feed, "b" is written as "ab".
            const char c = mol.name[i];
            if (c == 0)
                break;
            if (c != '\n' && c != '\r')
                out.writeChar(c);
        }
        out.writeCR();

        // The columns are fixed: two blanks for the user's initials, eight characters of program
        // name, ten digits of date and time in columns 11 to 20, and the dimension code in 21 and
        // 22.
        out.printfCR("  -VELMOR-%02d%02d%02d%02d%02d%s", fields.tm_mon + 1, fields.tm_mday, fields.tm_year % 100,
                     fields.tm_hour, fields.tm_min, threeDimensional ? "3D" : "2D");
        out.writeCR();
    }

    // The zeros are placeholders: in V3000 the real counts stand inside the connection table, and
    // a reader needs only the version mark from this line.
    void MolfileSaver::_writeCtabHeader(Output& out)
    {
        out.printfCR("%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d V3000", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }

    void MolfileSaver::_writeCtabHeader2000(Output& out, BaseMolecule& mol)
    {
        int chiral = 0;
        // A value that was set wins even over suppress_chiral_flag. With none set, suppression
        // gives 0, and otherwise the molecule decides.
        if (chiral_flag_value != -1)
            chiral = chiral_flag_value;
        else if (!suppress_chiral_flag)
            chiral = mol.isChiral() ? 1 : 0;
        out.printfCR("%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d V2000", mol.vertexCount(), mol.edgeCount(), 0, 0, chiral, 0,
                     0, 0, 0, 0, 999);
    }

    // Indices can have gaps while file numbers run from 1 without any: atoms at 0, 2 and 5 get 1,
    // 2 and 3, and slots 1, 3 and 4 stay -1. The bond table is only sized and set to -1 here.
    void MolfileSaver::_numberAtoms(BaseMolecule& mol)
    {
        atom_numbers.clear();
        atom_numbers.expandFill(mol.vertexEnd(), -1);
        int number = 0;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            atom_numbers[i] = ++number;
        bond_numbers.clear();
        bond_numbers.expandFill(mol.edgeEnd(), -1);
    }

    // Replaces the CIP groups on the molecule being written, recording both sides for _undo. Old
    // groups go even when write_cip_sgroups is off, so stale descriptors do not reach the file.
    void MolfileSaver::_handleCIP(BaseMolecule& mol)
    {
        MoleculeCIPCalculator calculator;

        // Copies of the groups about to be removed, so that a failed save can put them back.
        for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
        {
            SGroup& group = mol.sgroups.getSGroup(i);
            if (!isCipGroup(group))
                continue;
            // The copy must be made before removeCIPSgroups below takes the group out of the
            // molecule. The list owns it until _resetUndo.
            auto saved = std::make_unique<DataSGroup>();
            copyDataGroup(*saved, static_cast<DataSGroup&>(group));
            _removed_cip_groups.push_back(std::move(saved));
        }
        calculator.removeCIPSgroups(mol);

        if (write_cip_sgroups && calculator.addCIPStereoDescriptors(mol))
        {
            // Marks the indices in use before the new groups come in. Comparing against the old
            // end would not do, as a new group may land in a free slot: with groups at 0 and 2 the
            // marks are 1, 0, 1, and a new group at 1 or at 3 is recorded either way.
            Array<char> before;
            before.expandFill(mol.sgroups.end(), 0);
            for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
                before[i] = 1;
            calculator.addCIPSgroups(mol);
            for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
                if (i >= before.size() || before[i] == 0)
                    _added_cip_groups.push(i);
        }
    }

    void MolfileSaver::_addImplicitHGroup(BaseMolecule& mol, int atom)
    {
        Molecule& plain = mol.asMolecule();
        // The first count serves when it is positive and shouldWriteHCount agrees. Otherwise
        // _hydrogensToWrite decides, and a negative result there means that the atom gets no
        // group.
        int count = saverHydrogenCount(mol, atom, mol.getAtomNumber(atom), mol.getAtomCharge(atom));
        if (count <= 0 || !Molecule::shouldWriteHCount(plain, atom))
        {
            // Also a count of zero: without it a reader would add hydrogens or fail.
            count = _hydrogensToWrite(plain, atom);
            if (count < 0)
                return;
        }
        const int index = mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT);
        static_cast<DataSGroup&>(mol.sgroups.getSGroup(index)).setMrv_implicit(atom, count);
        // Recorded at once, so that the group can be found again for removal, whether writing
        // succeeds or fails.
        _implicit_h_groups.push(index);
    }

    // Both checks guard against an index that no longer names a group added for writing, so that a
    // group of the caller's is not deleted. Clearing the list at the end keeps a later pass from
    // using the indices again.
    void MolfileSaver::_removeImplicitHGroups(BaseMolecule& mol, Array<int>& groups)
    {
        for (int k = 0; k < groups.size(); k++)
        {
            SGroup& group = mol.sgroups.getSGroup(groups[k]);
            if (group.type != SGroup::SG_TYPE_DAT)
                throw Error("internal: wanted data sgroup but got other");
            if (!static_cast<DataSGroup&>(group).isMrv_implicit())
                throw Error("internal: wanted mrv_implicit sgroup but got other");
            mol.sgroups.remove(groups[k]);
        }
        groups.clear();
    }

    // Forgets the records without touching the molecule, so it must not run between a change and
    // the point where _undo may still be needed.
    void MolfileSaver::_resetUndo()
    {
        _implicit_h_groups.clear();
        _added_cip_groups.clear();
        _removed_cip_groups.clear();
    }

    // Puts the caller's molecule back as it was before a failed save: the groups added for
    // writing go, the CIP groups removed for writing come back.
    void MolfileSaver::_undo(BaseMolecule& mol)
    {
        // A group may already be gone when writing fails after part of the clean-up, hence the
        // test before each removal.
        for (int k = 0; k < _implicit_h_groups.size(); k++)
            if (mol.sgroups.hasSGroup(_implicit_h_groups[k]))
                mol.sgroups.remove(_implicit_h_groups[k]);
        for (int k = 0; k < _added_cip_groups.size(); k++)
            if (mol.sgroups.hasSGroup(_added_cip_groups[k]))
                mol.sgroups.remove(_added_cip_groups[k]);
        for (const auto& saved : _removed_cip_groups)
        {
            // The group comes back with its stored id, parent and atoms, at whatever index
            // addSGroup returns.
            const int index = mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT);
            copyDataGroup(static_cast<DataSGroup&>(mol.sgroups.getSGroup(index)), *saved);
        }
        // With the lists empty, a second call would change nothing.
        _resetUndo();
    }

    // In the molfile bond types 10 is a hydrogen bond and 9 a coordination bond. A zero-order bond
    // with an atom of number 1 at either end is written as 10, so O to H gives 10 and N to Fe
    // gives 9.
    int MolfileSaver::_zeroOrderBondType(BaseMolecule& mol, int bond)
    {
        const Edge& edge = mol.getEdge(bond);
        return (mol.getAtomNumber(edge.beg) == 1 || mol.getAtomNumber(edge.end) == 1) ? 10 : 9;
    }

    // Looks at the bonds around both ends for direction 3. Each end is also a neighbour of the
    // other, so the bond itself counts as well as those next to it.
    bool MolfileSaver::_hasNeighborEitherBond(BaseMolecule& mol, int bond)
    {
        const Edge& edge = mol.getEdge(bond);
        const int ends[2] = {edge.beg, edge.end};
        for (int end : ends)
        {
            const Vertex& vertex = mol.getVertex(end);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (mol.getBondDirection2(end, vertex.neiVertex(i)) == 3)
                    return true;
        }
        return false;
    }

    // True when the attachment points do not decrease in their order: 1, 2, 3 passes and 2, 1
    // fails. A missing point, -1, ends the comparison with true, and with fewer than two
    // neighbours there is no pair to compare.
    bool MolfileSaver::_checkAttPointOrder(BaseMolecule& mol, int atom)
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int i = 0; i < vertex.degree() - 1; i++)
        {
            const int current = mol.getRSiteAttachmentPointByOrder(atom, i);
            const int next = mol.getRSiteAttachmentPointByOrder(atom, i + 1);
            if (current == -1 || next == -1)
                return true;
            if (next < current)
                return false;
        }
        return true;
    }
}
