// MolfileSaver: S-group lines of V2000 connection tables and the S-group block of V3000
// connection tables.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/array_output.h"
#include "base/output.h"
#include "formats/molfile_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"
#include "molecule/sgroup_info.h"

namespace velmor
{
    namespace
    {
        // An array of size zero holds no terminator, so its pointer must not reach strlen or
        // printf; "" stands in for it. A non-empty array is expected to end in a zero byte. The
        // pointer belongs to the array and is good only while the array is unchanged.
        const char* textOf(const Array<char>& text)
        {
            return text.size() > 0 ? text.ptr() : "";
        }

        // Text can be empty in two ways: no elements at all, or just the terminator. Code that
        // passes this test may call ptr() directly, as the writers below do.
        bool isEmptyText(const Array<char>& text)
        {
            return text.size() == 0 || text[0] == 0;
        }

        bool hasSpace(const char* text)
        {
            return std::strchr(text, ' ') != nullptr;
        }

        // The text without line breaks, which would end the line early.
        void writeInline(Output& out, const char* text)
        {
            for (const char* p = text; *p != 0; p++)
                if (*p != '\n' && *p != '\r')
                    out.writeChar(*p);
        }

        // Quotes go around the text but none inside it are escaped. The V3000 callers therefore
        // run _checkValue3000 first, which throws on a double quote.
        void writeMaybeQuoted(Output& out, const char* text)
        {
            if (hasSpace(text))
            {
                out.writeChar('"');
                writeInline(out, text);
                out.writeChar('"');
            }
            else
                writeInline(out, text);
        }

        // Writes "<opening> %3d%3d" (group number, count) with up to eight " %3d" entries a line.
        void writeNumberLines(Output& out, const char* opening, int number, const std::vector<int>& values)
        {
            // The count in each line's opening covers that line alone: 19 values give lines of 8,
            // 8 and 3. An empty list writes no line at all, so callers need no check of their own.
            for (size_t start = 0; start < values.size(); start += 8)
            {
                const size_t count = std::min<size_t>(8, values.size() - start);
                out.printf("%s %3d%3d", opening, number, static_cast<int>(count));
                for (size_t k = start; k < start + count; k++)
                    out.printf(" %3d", values[k]);
                out.writeCR();
            }
        }

        const char* connectKeyword(const Nullable<int>& connectivity)
        {
            // An unset connectivity is written as head to tail, the same keyword as an explicit
            // HEAD_TO_TAIL.
            if (!connectivity.hasValue())
                return "HT";
            if (connectivity.get() == RepeatingUnit::HEAD_TO_HEAD)
                return "HH";
            if (connectivity.get() == RepeatingUnit::HEAD_TO_TAIL)
                return "HT";
            // Whatever value is set but is neither of the two above ends up here.
            return "EU";
        }
    }

    // Writes exactly width characters, cutting a longer text and padding a shorter one with
    // blanks. The fields of an SDT line have no separators between them, so a field of another
    // length would shift the ones after it.
    void MolfileSaver::_writeFormattedString(Output& out, const Array<char>& text, int width)
    {
        const char* value = textOf(text);
        int length = static_cast<int>(std::strlen(value));
        if (length > width)
            length = width;
        // A line break becomes a blank instead of being dropped, because the padding below counts
        // from length and a missing character would leave the field short.
        for (int i = 0; i < length; i++)
            out.writeChar(value[i] == '\n' || value[i] == '\r' ? ' ' : value[i]);
        for (int i = length; i < width; i++)
            out.writeChar(' ');
    }

    // Composes the fixed-column display text used by both formats: the V2000 SDD line and the
    // quoted FIELDDISP value of V3000. It ends no line, so the caller adds the line end or the
    // closing quote. Blanks are part of the layout, and an unset position is written as 0, 0.
    void MolfileSaver::_writeDataSGroupDisplay(const DataSGroup& group, Output& out)
    {
        const float x = group.display_pos.hasValue() ? group.display_pos.get().x : 0.0f;
        const float y = group.display_pos.hasValue() ? group.display_pos.get().y : 0.0f;
        out.printf("%10.4f%10.4f    %c%c%c", x, y, group.detached ? 'D' : 'A', group.relative ? 'R' : 'A',
                   group.display_units ? 'U' : ' ');
        const int chars = group.displayed_chars.hasValue() ? group.displayed_chars.get() : 0;
        const char tag = group.tag.hasValue() ? group.tag.get() : ' ';
        const int dasp = group.dasp_pos.hasValue() ? group.dasp_pos.get() : 0;
        // Zero, which also stands for an unset count, means all characters. "ALL" takes the three
        // columns of %3d, so the tag and the last digit stay in place in both forms: 12 characters
        // give "    12  1" where the other branch gives "   ALL  1".
        if (chars == 0)
            out.printf("   ALL  1    %c  %1d  ", tag, dasp);
        else
            out.printf("   %3d  1    %c  %1d  ", chars, tag, dasp);
    }

    // Cuts the field data into pieces of at most 69 bytes, which with the 11 columns of the
    // opening make a line of 80. A run of 150 characters without a line break becomes two SCD
    // lines of 69 and an SED line of 12.
    void MolfileSaver::_writeDataLines2000(Output& out, const DataSGroup& group, int number)
    {
        if (group.field_data.size() == 0)
            return;
        const char* text = group.field_data.ptr();
        int length = group.field_data.size();
        // The stored size may include the terminator. It is taken off here so that it is neither
        // written nor counted as a character still to come.
        if (text[length - 1] == 0)
            length--;
        int pos = 0;
        while (pos < length)
        {
            int piece = 0;
            // A piece stops at the width limit, at the end of the data or before a line break,
            // whichever comes first. It is empty when a line break stands at pos, and then the
            // line carries no text.
            while (piece < 69 && pos + piece < length && text[pos + piece] != '\n')
                piece++;
            const bool continued = piece == 69 && pos + piece < length;
            out.printf("M  %s%3d ", continued ? "SCD " : "SED ", number);
            // Carriage returns are left out of the output but still count towards the 69, so such
            // a line comes out shorter.
            for (int k = 0; k < piece; k++)
                if (text[pos + k] != '\r')
                    out.writeChar(text[pos + k]);
            out.writeCR();
            pos += piece;
            // The line break is consumed, not written. This step also keeps the loop moving: an
            // empty piece arises only at a line break, so pos grows on every pass. A break at the
            // very end of the data adds no further line.
            if (pos < length && text[pos] == '\n')
                pos++;
        }
    }

    // Writes the lines that list many groups first (types, parents, labels, connectivity), then a
    // block of detail lines for each group. Atoms and bonds are stored as molecule indices and
    // written through atom_numbers and bond_numbers, so both must be filled before this is called.
    void MolfileSaver::_writeSGroups2000(Output& out, BaseMolecule& mol)
    {
        if (mol.sgroups.getSGroupCount() == 0)
            return;

        // Group numbers and parent numbers come from this list, while the lines follow the order
        // of mol.sgroups. The map and the vectors below hold pointers to its elements, so it must
        // stay alive and must not be resized until the function ends.
        std::vector<SGroupInfo> ordered = mol.sgroups.getOrderedSGroups();
        std::unordered_map<const SGroup*, const SGroupInfo*> infoOf;
        for (const SGroupInfo& info : ordered)
            infoOf[&info.sgroup] = &info;

        std::vector<const SGroupInfo*> pool;
        // The lookup goes by the address of the group, so the ordered list must refer to the
        // molecule's own groups and not to copies. at() throws if a group is not in the list.
        for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
            pool.push_back(infoOf.at(&mol.sgroups.getSGroup(i)));

        // Differs from writeNumberLines in that the opening holds only a count and each entry
        // names its own group. Ten groups give a line with count 8 and one with count 2; an empty
        // list gives none.
        auto entryLines = [&out](const char* opening, const std::vector<const SGroupInfo*>& groups,
                                 const auto& writeEntry) {
            for (size_t start = 0; start < groups.size(); start += 8)
            {
                const size_t count = std::min<size_t>(8, groups.size() - start);
                out.printf("%s%3d", opening, static_cast<int>(count));
                for (size_t k = start; k < start + count; k++)
                    writeEntry(*groups[k]);
                out.writeCR();
            }
        };

        entryLines("M  STY", pool, [&out](const SGroupInfo& info) {
            out.printf(" %3d %s", info.number, SGroup::typeToString(info.sgroup.type));
        });

        // A parent number of zero or less marks a top-level group, which gets no SPL entry.
        std::vector<const SGroupInfo*> children;
        for (const SGroupInfo* info : pool)
            if (info->parent_number > 0)
                children.push_back(info);
        entryLines("M  SPL", children,
                   [&out](const SGroupInfo& info) { out.printf(" %3d %3d", info.number, info.parent_number); });

        entryLines("M  SLB", pool, [&out](const SGroupInfo& info) {
            // An external index of 0 means none was given, and the group's own number takes its
            // place: group 3 without one is written as "  3   3".
            const int external = info.sgroup.external_index;
            out.printf(" %3d %3d", info.number, external == 0 ? info.number : external);
        });

        std::vector<const SGroupInfo*> units;
        for (const SGroupInfo* info : pool)
            if (info->sgroup.type == SGroup::SG_TYPE_SRU)
                units.push_back(info);
        entryLines("M  SCN", units, [&out](const SGroupInfo& info) {
            const RepeatingUnit& unit = static_cast<const RepeatingUnit&>(info.sgroup);
            // The blank after the two-letter keyword fills a third column, so the next entry on
            // the line starts where it would after a three-letter code.
            out.printf(" %3d %s ", info.number, connectKeyword(unit.connectivity));
        });

        for (const SGroupInfo* info : pool)
        {
            SGroup& group = info->sgroup;
            const int number = info->number;

            // This vector is reused for the atom, bond and parent atom lists, so it has to be
            // cleared before each refill.
            std::vector<int> values;
            for (int k = 0; k < group.atoms.size(); k++)
                values.push_back(atom_numbers[group.atoms[k]]);
            writeNumberLines(out, "M  SAL", number, values);

            values.clear();
            const Array<int>& bonds = group.getBonds();
            for (int k = 0; k < bonds.size(); k++)
                values.push_back(bond_numbers[bonds[k]]);
            writeNumberLines(out, "M  SBL", number, values);

            // Multiple groups are left out because their SMT line carries the multiplier, written
            // further down; a label here would give them a second SMT line with another meaning.
            if (group.type != SGroup::SG_TYPE_MUL && !isEmptyText(group.label))
            {
                out.printf("M  SMT %3d ", number);
                writeMaybeQuoted(out, group.label.ptr());
                out.writeCR();
            }

            // The type field alone decides the downcasts in these branches, so it has to agree
            // with the real class of the group.
            if (group.type == SGroup::SG_TYPE_SUP)
            {
                Superatom& sup = static_cast<Superatom&>(group);
                if (!isEmptyText(sup.class_name))
                {
                    out.printf("M  SCL %3d ", number);
                    writeInline(out, sup.class_name.ptr());
                    out.writeCR();
                }
                for (int k = 0; k < sup.bond_vectors.size(); k++)
                {
                    const Superatom::_BondVector& vector = sup.bond_vectors[k];
                    out.printfCR("M  SBV %3d %3d %9.4f %9.4f", number, bond_numbers[vector.bond], vector.dir.x,
                                 vector.dir.y);
                }
                // Only an explicit 0 is written as expanded. An unset option or another value
                // leaves no line.
                if (sup.display_option.hasValue() && sup.display_option.get() == 0)
                    out.printfCR("M  SDS EXP  1 %3d", number);

                // The indices are gathered first because each line states its count before its
                // entries, and the total is not known while walking the pool. Eight points give a
                // line of six and a line of two.
                std::vector<int> points;
                for (int p = sup.attachment_points.begin(); p != sup.attachment_points.end();
                     p = sup.attachment_points.next(p))
                    points.push_back(p);
                for (size_t start = 0; start < points.size(); start += 6)
                {
                    const size_t count = std::min<size_t>(6, points.size() - start);
                    out.printf("M  SAP %3d%3d", number, static_cast<int>(count));
                    for (size_t k = start; k < start + count; k++)
                    {
                        const Superatom::_AttachmentPoint& point = sup.attachment_points.at(points[k]);
                        const char* id = textOf(point.id);
                        // A negative index means no leaving atom. It is written as 0 and must not
                        // be used as an index into atom_numbers.
                        const int leaving = point.leaving_atom < 0 ? 0 : atom_numbers[point.leaving_atom];
                        // The name is right-aligned in two columns: "1" becomes " 1", "Al" fills
                        // the field, a longer name keeps its first two characters and an empty one
                        // leaves two blanks.
                        char field[3] = {' ', ' ', 0};
                        const size_t length = std::min<size_t>(std::strlen(id), 2);
                        std::memcpy(field + (2 - length), id, length);
                        // A line break in the name would end the line early, as in the
                        // data fields.
                        for (char& c : field)
                            if (c == '\n' || c == '\r')
                                c = ' ';
                        out.printf(" %3d %3d %.*s", atom_numbers[point.atom], leaving, 2, field);
                    }
                    out.writeCR();
                }
            }
            else if (group.type == SGroup::SG_TYPE_DAT)
            {
                DataSGroup& data = static_cast<DataSGroup&>(group);
                // The widths 30, 2, 20, 2 and 15 add up to 69, which with the 11 columns of the
                // opening fill 80. A field is known only by its position, so the order and widths
                // of these calls must not change.
                out.printf("M  SDT %3d ", number);
                _writeFormattedString(out, data.field_name, 30);
                _writeFormattedString(out, data.field_type, 2);
                _writeFormattedString(out, data.field_info, 20);
                _writeFormattedString(out, data.query_type, 2);
                _writeFormattedString(out, data.query_op, 15);
                out.writeCR();
                out.printf("M  SDD %3d ", number);
                _writeDataSGroupDisplay(data, out);
                out.writeCR();
                _writeDataLines2000(out, data, number);
            }
            else if (group.type == SGroup::SG_TYPE_MUL)
            {
                MultipleGroup& multiple = static_cast<MultipleGroup&>(group);
                values.clear();
                for (int k = 0; k < multiple.parent_atoms.size(); k++)
                    values.push_back(atom_numbers[multiple.parent_atoms[k]]);
                writeNumberLines(out, "M  SPA", number, values);
                // For this type SMT holds the repeat count instead of a label; an unset multiplier
                // is written as 0.
                out.printfCR("M  SMT %3d %d", number, multiple.multiplier.hasValue() ? multiple.multiplier.get() : 0);
            }

            for (int k = 0; k < group.brackets.size(); k++)
            {
                // Each bracket is stored as the two end points of one line, hence the fixed count
                // of 4 coordinates.
                const Vec2f* ends = group.brackets[k];
                out.printfCR("M  SDI %3d  4 %9.4f %9.4f %9.4f %9.4f", number, ends[0].x, ends[0].y, ends[1].x,
                             ends[1].y);
            }
            // A style is written only if there is a bracket to apply it to and the value is above
            // 0.
            if (group.brackets.size() > 0 && group.bracket_style.hasValue() && group.bracket_style.get() > 0)
                out.printfCR("M  SBT  1 %3d %3d", number, group.bracket_style.get());
            if (group.subtype.hasValue())
            {
                static const char* const names[4] = {nullptr, "ALT", "RAN", "BLO"};
                const int subtype = group.subtype.get();
                // Slot 0 of the table is a null pointer and the table ends at 3, so the range
                // check must come before the lookup. Subtype 2 gives RAN; a value outside 1 to 3
                // is skipped.
                if (subtype >= 1 && subtype <= 3)
                    out.printfCR("M  SST  1 %3d %s", number, names[subtype]);
            }
        }
    }

    // ---------------------------------------------------------------- V3000

    void MolfileSaver::_writeGenericSGroup3000(SGroup& group, const SGroupInfo& info, Output& line)
    {
        // This is the opening part that all group types share; _writeSGroups3000 appends the
        // keywords of the particular type to the same line. As in V2000, an external index of 0 is
        // replaced by the group's own number.
        line.printf("%d %s %d", info.number, SGroup::typeToString(group.type),
                    group.external_index == 0 ? info.number : group.external_index);
        if (group.atoms.size() > 0)
        {
            // The first number inside the parentheses is the count of those that follow, so atoms
            // 4, 5 and 7 are written as "ATOMS=(3 4 5 7)". An empty list is left out together with
            // its keyword.
            line.printf(" ATOMS=(%d", group.atoms.size());
            for (int k = 0; k < group.atoms.size(); k++)
                line.printf(" %d", atom_numbers[group.atoms[k]]);
            line.writeChar(')');
        }
        if (group.bonds.size() > 0)
        {
            line.printf(" XBONDS=(%d", group.bonds.size());
            for (int k = 0; k < group.bonds.size(); k++)
                line.printf(" %d", bond_numbers[group.bonds[k]]);
            line.writeChar(')');
        }
        // Only data groups have cbonds, so the cast is made after the type test.
        if (group.type == SGroup::SG_TYPE_DAT)
        {
            const DataSGroup& data = static_cast<const DataSGroup&>(group);
            if (data.cbonds.size() > 0)
            {
                line.printf(" CBONDS=(%d", data.cbonds.size());
                for (int k = 0; k < data.cbonds.size(); k++)
                    line.printf(" %d", bond_numbers[data.cbonds[k]]);
                line.writeChar(')');
            }
        }
        if (group.subtype.hasValue())
        {
            static const char* const names[4] = {nullptr, "ALT", "RAN", "BLO"};
            const int subtype = group.subtype.get();
            if (subtype >= 1 && subtype <= 3)
                line.printf(" SUBTYPE=%s", names[subtype]);
        }
        if (info.parent_number > 0)
            line.printf(" PARENT=%d", info.parent_number);
        for (int k = 0; k < group.brackets.size(); k++)
        {
            const Vec2f* ends = group.brackets[k];
            // The nine numbers are three points of x, y and z. The two bracket ends fill the first
            // two with z at 0, and the third point is all zeros.
            line.printf(" BRKXYZ=(9 %f %f %f %f %f %f %f %f %f)", ends[0].x, ends[0].y, 0.0, ends[1].x, ends[1].y, 0.0,
                        0.0, 0.0, 0.0);
        }
        // Every style above 0 becomes PAREN here, whereas the V2000 line writes the number itself.
        if (group.brackets.size() > 0 && group.bracket_style.hasValue() && group.bracket_style.get() > 0)
            line.writeString(" BRKTYP=PAREN");
    }

    // Groups come out in the order of getOrderedSGroups, not in that of mol.sgroups as in V2000.
    // There is no early return for a molecule without groups, which would still get the BEGIN and
    // END lines.
    void MolfileSaver::_writeSGroups3000(Output& out, BaseMolecule& mol)
    {
        std::vector<SGroupInfo> ordered = mol.sgroups.getOrderedSGroups();
        out.writeStringCR("M  V30 BEGIN SGROUP");
        Array<char> buffer;
        for (const SGroupInfo& info : ordered)
        {
            SGroup& group = info.sgroup;
            // A group is composed in memory as one logical line and passed on whole at the end of
            // the loop. If a value is refused on the way, nothing of that group has reached out
            // yet, though earlier groups have.
            ArrayOutput line(buffer);
            _writeGenericSGroup3000(group, info, line);

            // Shared by superatoms and repeating units, which place the label at different points
            // among their keywords. A label with a double quote throws and ends the save.
            auto writeLabel = [&line, &group]() {
                if (isEmptyText(group.label))
                    return;
                _checkValue3000(group.label.ptr());
                line.writeString(" LABEL=");
                writeMaybeQuoted(line, group.label.ptr());
            };

            switch (group.type)
            {
            case SGroup::SG_TYPE_DAT: {
                DataSGroup& data = static_cast<DataSGroup&>(group);
                const struct
                {
                    const char* keyword;
                    const Array<char>& text;
                } fields[4] = {{" FIELDNAME=", data.field_name},
                               {" FIELDINFO=", data.field_info},
                               {" QUERYTYPE=", data.query_type},
                               {" QUERYOP=", data.query_op}};
                for (const auto& field : fields)
                {
                    if (isEmptyText(field.text))
                        continue;
                    _checkValue3000(field.text.ptr());
                    line.writeString(field.keyword);
                    writeMaybeQuoted(line, field.text.ptr());
                }
                // The display text is always quoted, since its fixed columns contain blanks.
                line.writeString(" FIELDDISP=\"");
                _writeDataSGroupDisplay(data, line);
                line.writeChar('"');
                if (!isEmptyText(data.field_data))
                {
                    const char* text = data.field_data.ptr();
                    _checkValue3000(text);
                    // Each line of the data becomes a FIELDDATA value of its own: "a", a line
                    // break and "b" give two values. An empty line in between gives an empty
                    // quoted value, while a break at the very end adds nothing. The scan relies on
                    // the terminator.
                    while (*text != 0)
                    {
                        const char* end = std::strchr(text, '\n');
                        const int length = end != nullptr ? static_cast<int>(end - text) : static_cast<int>(std::strlen(text));
                        line.writeString(" FIELDDATA=\"");
                        line.write(text, length);
                        line.writeChar('"');
                        text += length;
                        if (*text == '\n')
                            text++;
                    }
                }
                break;
            }
            case SGroup::SG_TYPE_SUP: {
                Superatom& sup = static_cast<Superatom&>(group);
                for (int k = 0; k < sup.bond_vectors.size(); k++)
                {
                    const Superatom::_BondVector& vector = sup.bond_vectors[k];
                    // The 4 counts the values after it: the bond number and the x, y and z of the
                    // vector, with z always 0.
                    line.printf(" CSTATE=(4 %d %f %f %f)", bond_numbers[vector.bond], vector.dir.x, vector.dir.y, 0.0);
                }
                writeLabel();
                if (!isEmptyText(sup.class_name))
                {
                    line.writeString(" CLASS=");
                    // The class CHEM is renamed to LINKER in V3000 only; the V2000 SCL line writes
                    // the class name as stored.
                    writeInline(line, std::strcmp(sup.class_name.ptr(), "CHEM") == 0 ? "LINKER" : sup.class_name.ptr());
                }
                if (sup.display_option.hasValue() && sup.display_option.get() == 0)
                    line.writeString(" ESTATE=E");
                for (int p = sup.attachment_points.begin(); p != sup.attachment_points.end();
                     p = sup.attachment_points.next(p))
                {
                    const Superatom::_AttachmentPoint& point = sup.attachment_points.at(p);
                    const int leaving = point.leaving_atom < 0 ? 0 : atom_numbers[point.leaving_atom];
                    line.printf(" SAP=(3 %d %d ", atom_numbers[point.atom], leaving);
                    // Unlike the two-column V2000 field, the name is neither cut nor padded here.
                    writeInline(line, textOf(point.id));
                    line.writeChar(')');
                }
                // An unset, zero or negative sequence number is left out.
                if (sup.seqid.hasValue() && sup.seqid.get() > 0)
                    line.printf(" SEQID=%d", sup.seqid.get());
                if (!isEmptyText(sup.natreplace))
                {
                    // Quoted when it holds a blank, so that it reads back as one value.
                    _checkValue3000(sup.natreplace.ptr());
                    line.writeString(" NATREPLACE=");
                    writeMaybeQuoted(line, sup.natreplace.ptr());
                }
                break;
            }
            case SGroup::SG_TYPE_SRU:
                // The keyword is written even if the connectivity is unset, because connectKeyword
                // then returns HT.
                line.printf(" CONNECT=%s", connectKeyword(static_cast<RepeatingUnit&>(group).connectivity));
                writeLabel();
                break;
            case SGroup::SG_TYPE_MUL: {
                MultipleGroup& multiple = static_cast<MultipleGroup&>(group);
                if (multiple.parent_atoms.size() > 0)
                {
                    line.printf(" PATOMS=(%d", multiple.parent_atoms.size());
                    for (int k = 0; k < multiple.parent_atoms.size(); k++)
                        line.printf(" %d", atom_numbers[multiple.parent_atoms[k]]);
                    line.writeChar(')');
                }
                line.printf(" MULT=%d", multiple.multiplier.hasValue() ? multiple.multiplier.get() : 0);
                break;
            }
            case SGroup::SG_TYPE_COP:
                line.printf(" CONNECT=%s", connectKeyword(static_cast<CopolymerGroup&>(group).connectivity));
                break;
            // The remaining types have nothing to add to what _writeGenericSGroup3000 wrote.
            default:
                break;
            }
            // The length is passed along with the pointer, so the buffer needs no terminator.
            _writeMultiString(out, buffer.ptr(), buffer.size());
        }
        out.writeStringCR("M  V30 END SGROUP");
    }
}
