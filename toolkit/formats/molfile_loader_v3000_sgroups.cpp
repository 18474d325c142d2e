// MolfileLoader, V3000 part: the SGROUP block (one logical line per S-group), the
// field-display text of data S-groups (shared with the V2000 "M  SDD" line) and the
// COLLECTION block (enhanced-stereo groups, highlighting, other named collections).

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/buffer_scanner.h"
#include "base/container_errors.h"
#include "base/scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace
    {
        // strncmp stops at the terminator, so a text shorter than the prefix compares as different
        // and is not read past its end.
        bool _startsWith(const char* text, const char* prefix)
        {
            return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
        }

        // A 1-based number of the file as a 0-based index; INT_MIN (a saturated number)
        // stays as it is rather than wrapping around.
        int _zeroBased(int number)
        {
            return number == INT_MIN ? INT_MIN : number - 1;
        }

        // Takes an int so that a peeked character can be passed in unconverted. The range from
        // '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return, and the
        // test does not depend on the locale.
        bool _isBlank(int c)
        {
            return c == ' ' || (c >= '\t' && c <= '\r');
        }

        // A list whose members are skipped as numbers of any kind.
        void _skipFloatList(Scanner& sc)
        {
            // Steps over "(". The leading count, not the ")", decides how many members are read:
            // in "(2 1 0.5)" it is 2. Reading them as floats accepts whole numbers as well.
            sc.skip(1);
            const int n = sc.readInt1();
            for (int k = 0; k < n; k++)
            {
                sc.skipSpace();
                sc.readFloat();
            }
            sc.skipSpace();
            sc.skip(1);
        }

        // Characters up to a blank or the end, appended to text and terminated.
        void _appendWord(Scanner& sc, Array<char>* text)
        {
            // The word is collected before the null test, so the scanner moves past the value even
            // when the caller has nowhere to store it.
            Array<char> word;
            while (!sc.isEOF() && !_isBlank(sc.lookNext()))
                word.push(sc.readChar());
            if (text == nullptr)
                return;
            // Dropping the old terminator makes a second call continue the same string: "AB"
            // followed by "C" ends up as "ABC" with one zero at the end, not two strings in one
            // array.
            while (text->size() > 0 && text->top() == 0)
                text->pop();
            for (int i = 0; i < word.size(); i++)
                text->push(word[i]);
            text->push(0);
        }

        // Skips to just after the next ")" (or to the end).
        void _skipPastParenthesis(Scanner& sc)
        {
            while (!sc.isEOF())
            {
                if (sc.readChar() == ')')
                    return;
            }
        }
    }

    // Reads "(n v1 ... vn)" and appends the members to out as 0-based indices, so a keyword
    // repeated in one line extends the list. With a null out the members are still consumed and
    // checked against count, which means a bad number is reported even where the list itself is
    // dropped.
    void MolfileLoader::_readList3000(Scanner& sc, const char* field, const char* kind, int count, Array<int>* out)
    {
        sc.skip(1);
        const int n = _readInt1(sc);
        for (int k = 0; k < n; k++)
        {
            // Plain _readInt leaves the character after the number alone. The last member can be
            // followed directly by ")", which the final skip(1) has to find.
            const int value = _readInt(sc);
            sc.skipSpace();
            // The check comes before the subtraction, so the number is tested as it stands in the
            // file, 1-based.
            _checkNumber(field, kind, value, count);
            if (out != nullptr)
                out->push(value - 1);
        }
        sc.skip(1);
    }

    void MolfileLoader::_readSGroupsBlock3000()
    {
        Array<char> line;
        while (true)
        {
            _readMultiString(line);
            if (_startsWith(line.ptr(), "END SGROUP"))
                break;
            // A DEFAULT line describes no group and does not start with a number, so it must not
            // reach _readSGroup3000, which reads an id first.
            if (_startsWith(line.ptr(), "DEFAULT"))
                continue;
            _readSGroup3000(line.ptr());
        }
        // PARENT values are stored as ids while the groups are read. Linking waits until the block
        // is complete, because a group may name a parent that is listed after it.
        _fillSGroupsParentIndices();
    }

    // Parses an id, a type, an external index and then KEY=value pairs up to the end of the line.
    // Each branch has to consume its whole value, even one that does not apply to the group's
    // type, or the rest would be taken for the next keyword. An unknown keyword is passed over by
    // the shape of its value: "(" starts a number list, anything else goes to the quoted-string
    // reader.
    void MolfileLoader::_readSGroup3000(const char* line)
    {
        BufferScanner sc(line);
        Array<char> type_name;
        sc.skipSpace();
        const int id = _readInt1(sc);
        sc.skipSpace();
        sc.readWord(type_name, nullptr);
        sc.skipSpace();
        const int external_index = _readInt1(sc);
        sc.skipSpace();

        // The type name has to be read first, since it determines which kind of group is created.
        // The reference taken next is used until the end of the method, so no further group may be
        // added in between.
        const int index = _bmol->sgroups.addSGroup(type_name.ptr());
        SGroup& sgroup = _bmol->sgroups.getSGroup(index);
        sgroup.id = id;
        sgroup.external_index = external_index;

        // At most one of these four pointers is non-null. A null pointer below means that the
        // keyword belongs to another type, and its value is read and dropped. The casts rely on
        // addSGroup creating the class that matches the type field.
        DataSGroup* data = sgroup.type == SGroup::SG_TYPE_DAT ? static_cast<DataSGroup*>(&sgroup) : nullptr;
        Superatom* superatom = sgroup.type == SGroup::SG_TYPE_SUP ? static_cast<Superatom*>(&sgroup) : nullptr;
        RepeatingUnit* unit = sgroup.type == SGroup::SG_TYPE_SRU ? static_cast<RepeatingUnit*>(&sgroup) : nullptr;
        MultipleGroup* multiple = sgroup.type == SGroup::SG_TYPE_MUL ? static_cast<MultipleGroup*>(&sgroup) : nullptr;

        Array<char> keyword;
        Array<char> word;
        while (!sc.isEOF())
        {
            // The keyword ends before the "=", which stays in the scanner for the skip(1) below.
            sc.readWord(keyword, "=");
            if (sc.isEOF())
                break; // trailing text without "=" is ignored
            sc.skip(1);
            // Points into the buffer of keyword, so it is valid until the next pass refills that
            // array. Branches that need a word of their own use the separate word array.
            const char* kw = keyword.ptr();

            if (std::strcmp(kw, "ATOMS") == 0)
                _readList3000(sc, "ATOMS", "atom", _atoms_num, &sgroup.atoms);
            else if (std::strcmp(kw, "XBONDS") == 0)
                _readList3000(sc, "XBONDS", "bond", _bonds_num, &sgroup.bonds);
            else if (std::strcmp(kw, "CBONDS") == 0)
                _readList3000(sc, "CBONDS", "bond", _bonds_num, &sgroup.getBonds());
            else if (std::strcmp(kw, "PATOMS") == 0)
                _readList3000(sc, "PATOMS", "atom", _atoms_num, multiple != nullptr ? &multiple->parent_atoms : nullptr);
            else if (std::strcmp(kw, "SUBTYPE") == 0)
            {
                // ALT, RAN and BLO become 1, 2 and 3. Any other word is consumed and leaves the
                // subtype unset by this keyword.
                sc.readWord(word, nullptr);
                if (std::strcmp(word.ptr(), "ALT") == 0)
                    sgroup.subtype.set(1);
                else if (std::strcmp(word.ptr(), "RAN") == 0)
                    sgroup.subtype.set(2);
                else if (std::strcmp(word.ptr(), "BLO") == 0)
                    sgroup.subtype.set(3);
            }
            else if (std::strcmp(kw, "MULT") == 0)
            {
                const int multiplier = _readInt1(sc);
                if (multiple != nullptr)
                    multiple->multiplier.set(multiplier);
            }
            else if (std::strcmp(kw, "PARENT") == 0)
                sgroup.parent_id.set(_readInt1(sc));
            else if (std::strcmp(kw, "BRKTYP") == 0)
            {
                sc.readWord(word, nullptr);
                if (std::strcmp(word.ptr(), "BRACKET") == 0)
                    sgroup.bracket_style.set(0);
                else if (std::strcmp(word.ptr(), "PAREN") == 0)
                    sgroup.bracket_style.set(1);
            }
            else if (std::strcmp(kw, "BRKXYZ") == 0)
            {
                sc.skip(1);
                // The nine numbers are three points of x, y and z. The first two points give the
                // ends of one bracket; their z values and the whole third point are dropped. For
                // "(9 1 2 0 1 5 0 0 0 0)" the bracket runs from (1, 2) to (1, 5).
                const int n = _readInt1(sc);
                if (n != 9)
                    throw Error("BRKXYZ number is %d (must be 9)", n);
                float values[9];
                for (float& v : values)
                {
                    sc.skipSpace();
                    v = _finiteCoordinate(sc.readFloat());
                }
                // The bracket is added after all nine values have been read, so a failure among
                // them leaves no half-filled entry. Each further BRKXYZ adds another bracket.
                Vec2f(&bracket)[2] = sgroup.brackets.push();
                bracket[0].set(values[0], values[1]);
                bracket[1].set(values[3], values[4]);
                sc.skipSpace();
                sc.skip(1);
            }
            else if (std::strcmp(kw, "CONNECT") == 0)
            {
                // The third zero terminates the two characters for strcmp. A pair other than HT or
                // HH leaves the connectivity as it was.
                char connect[3] = {0, 0, 0};
                sc.read(2, connect);
                if (unit != nullptr)
                {
                    if (std::strcmp(connect, "HT") == 0)
                        unit->connectivity.set(RepeatingUnit::HEAD_TO_TAIL);
                    else if (std::strcmp(connect, "HH") == 0)
                        unit->connectivity.set(RepeatingUnit::HEAD_TO_HEAD);
                }
            }
            else if (std::strcmp(kw, "FIELDNAME") == 0)
                _readStringInQuotes(sc, data != nullptr ? &data->field_name : nullptr);
            else if (std::strcmp(kw, "FIELDINFO") == 0)
                _readStringInQuotes(sc, data != nullptr ? &data->field_info : nullptr);
            else if (std::strcmp(kw, "FIELDDISP") == 0)
            {
                Array<char> display;
                _readStringInQuotes(sc, &display);
                if (data != nullptr)
                {
                    // The array size includes the terminating zero, which must not count as text:
                    // _readSGroupDisplay picks its layout by length, and 35 characters plus the
                    // zero would pass for 36.
                    const int length = display.size() > 0 ? display.size() - 1 : 0;
                    BufferScanner display_scanner(display.ptr(), length);
                    _readSGroupDisplay(display_scanner, *data);
                }
            }
            else if (std::strcmp(kw, "FIELDDATA") == 0)
                _readStringInQuotes(sc, data != nullptr ? &data->field_data : nullptr);
            else if (std::strcmp(kw, "QUERYTYPE") == 0)
                _readStringInQuotes(sc, data != nullptr ? &data->query_type : nullptr);
            else if (std::strcmp(kw, "QUERYOP") == 0)
                _readStringInQuotes(sc, data != nullptr ? &data->query_op : nullptr);
            else if (std::strcmp(kw, "LABEL") == 0)
            {
                // As in _appendWord, the old terminator goes first, so a repeated LABEL continues
                // the text.
                Array<char>& label = sgroup.label;
                while (label.size() > 0 && label.top() == 0)
                    label.pop();
                // A bare label ends at the first space. A quote switches to quoted mode, where
                // spaces are kept and the next quote ends the label: "Ph ring" in quotes is stored
                // whole and without the quotes, while unquoted it would stop after Ph.
                bool quoted = false;
                while (!sc.isEOF())
                {
                    const char c = sc.readChar();
                    if (c == '"')
                    {
                        if (quoted)
                            break;
                        quoted = true;
                        continue;
                    }
                    if (c == ' ' && !quoted)
                        break;
                    label.push(c);
                }
                label.push(0);
            }
            else if (std::strcmp(kw, "CLASS") == 0)
                _appendWord(sc, superatom != nullptr ? &superatom->class_name : nullptr);
            else if (std::strcmp(kw, "SEQID") == 0)
            {
                const int seqid = _readInt1(sc);
                // Zero and negative numbers are consumed but not stored.
                if (superatom != nullptr && seqid > 0)
                    superatom->seqid.set(seqid);
            }
            else if (std::strcmp(kw, "NATREPLACE") == 0)
            {
                // Two of the group types have this field. For the others text stays null and
                // _appendWord just moves past the word.
                Array<char>* text = nullptr;
                if (superatom != nullptr)
                    text = &superatom->natreplace;
                else if (data != nullptr)
                    text = &data->natreplace;
                _appendWord(sc, text);
            }
            else if (std::strcmp(kw, "ESTATE") == 0)
            {
                // Every character up to the blank sets the option again, so the last one decides:
                // 'E' gives 0, anything else -1.
                while (!sc.isEOF() && !_isBlank(sc.lookNext()))
                {
                    const char c = sc.readChar();
                    if (superatom != nullptr)
                        superatom->display_option.set(c == 'E' ? 0 : -1);
                }
            }
            else if (std::strcmp(kw, "CSTATE") == 0)
            {
                if (superatom != nullptr)
                {
                    // The value is "(4 bond x y z)". Bond, x and y are stored, and
                    // _skipPastParenthesis then takes z together with the ")". For other group
                    // types that same call passes over the entire value.
                    sc.skip(1);
                    const int n = _readInt1(sc);
                    if (n != 4)
                        throw Error("CSTATE number is %d (must be 4)", n);
                    Superatom::_BondVector& vector = superatom->bond_vectors.push();
                    sc.skipSpace();
                    const int bond = _readInt(sc);
                    _checkNumber("CSTATE", "bond", bond, _bonds_num);
                    vector.bond = bond - 1;
                    sc.skipSpace();
                    const float x = _finiteCoordinate(sc.readFloat());
                    sc.skipSpace();
                    const float y = _finiteCoordinate(sc.readFloat());
                    vector.dir.set(x, y);
                }
                _skipPastParenthesis(sc);
            }
            else if (std::strcmp(kw, "SAP") == 0)
            {
                if (superatom != nullptr)
                {
                    // The value is "(3 atom leaving id)". "(3 5 0 1)" gives atom 4, leaving atom
                    // -1 and the id "1".
                    sc.skip(1);
                    const int n = _readInt1(sc);
                    if (n != 3)
                        throw Error("SAP number is %d (must be 3)", n);
                    sc.skipSpace();
                    const int atom = _readInt(sc);
                    sc.skipSpace();
                    const int leaving = _readInt(sc);
                    _checkNumber("SAP", "atom", atom, _atoms_num);
                    // 0: no leaving atom.
                    if (leaving != 0)
                        _checkNumber("SAP", "atom", leaving, _atoms_num);
                    // Takes the single separator after the leaving atom, so that the id loop below
                    // starts on the first character of the id and copies it unchanged up to the
                    // ")".
                    sc.skip(1);
                    // The point is created after both atom numbers have passed their checks, so a
                    // rejected number adds no attachment point.
                    Superatom::_AttachmentPoint& point =
                        superatom->attachment_points.at(superatom->attachment_points.add());
                    point.atom = _zeroBased(atom);
                    point.leaving_atom = _zeroBased(leaving);
                    point.id.clear();
                    while (!sc.isEOF())
                    {
                        const char c = sc.readChar();
                        if (c == ')')
                            break;
                        point.id.push(c);
                    }
                    point.id.push(0);
                }
                else
                    _skipPastParenthesis(sc);
            }
            else if (sc.lookNext() == '(')
                _skipFloatList(sc);
            else
                _readStringInQuotes(sc, nullptr);

            // Without this, blanks at the end of the line would keep the loop going, and the next
            // keyword would start with a space and match nothing.
            sc.skipSpace();
        }
    }

    // Fills the display fields from left to right, storing each as soon as it is known. A text of
    // 36 or more characters is read by fixed columns; a shorter one is read loosely, with a
    // limited search for the next non-blank at each gap.
    void MolfileLoader::_readSGroupDisplay(Scanner& scanner, DataSGroup& group)
    {
        const bool fixed = scanner.length() >= 36;
        try
        {
            const float x = _finiteCoordinate(scanner.readFloatFix(10));
            const float y = _finiteCoordinate(scanner.readFloatFix(10));
            group.display_pos.set(Vec2f(x, y));

            char c = ' ';
            if (fixed)
            {
                // Counting from 0, the coordinates fill columns 0 to 19, so this skip leads to
                // column 24. The three letters are then read from columns 24, 25 and 26.
                scanner.skip(4);
                c = scanner.readChar();
            }
            else
            {
                // Accepts up to four blanks before the letter. If all five characters are blank, c
                // is still ' ' and the test below throws.
                for (int k = 0; k < 5; k++)
                {
                    c = scanner.readChar();
                    if (c != ' ')
                        break;
                }
            }
            if (c == 'A')
                group.detached = false;
            else if (c == 'D')
                group.detached = true;
            else
                throw Error("Expected 'A' or 'D' but got '%c'.", c);

            c = scanner.readChar();
            // 'A' is accepted without touching the field, so it does not reset a group that is
            // already relative. The units letter below works the same way with a blank.
            if (c == 'R')
                group.relative = true;
            else if (c != 'A')
                throw Error("Expected 'A' or 'R' but got '%c'.", c);

            c = scanner.readChar();
            if (c == 'U')
                group.display_units = true;
            else if (c != ' ')
                throw Error("Expected 'U' or ' ' but got '%c'.", c);

            // The letters end at column 26, and this skip leads to the character count in columns
            // 30 to 32.
            if (fixed)
                scanner.skip(3);
            else
            {
                // Peeking before reading leaves the first non-blank in place, since it already
                // belongs to the three-character count.
                for (int k = 0; k < 4 && scanner.lookNext() == ' '; k++)
                    scanner.readChar();
            }

            char chars[4] = {0, 0, 0, 0};
            scanner.read(3, chars);
            if (std::strcmp(chars, "ALL") == 0)
                group.displayed_chars.set(0);
            else
            {
                // "ALL" is stored as 0, and a number such as " 12" as 12. If strtol finds no
                // digits, end stays at chars and the method returns, leaving the tag and the
                // position digit unread.
                char* end = nullptr;
                const long n = std::strtol(chars, &end, 10);
                if (end == chars)
                    return;
                group.displayed_chars.set(static_cast<int>(n));
            }

            if (fixed)
            {
                // Moves from column 33 to column 40, where the tag is a single character.
                scanner.skip(7);
                group.tag.set(scanner.readChar());
            }
            else
            {
                for (int k = 0; k < 3 && scanner.lookNext() == ' '; k++)
                    scanner.readChar();
                // The first non-blank among the next five characters is the tag. If there is none,
                // the tag is not set.
                for (int k = 0; k < 5; k++)
                {
                    c = scanner.readChar();
                    if (c != ' ')
                    {
                        group.tag.set(c);
                        break;
                    }
                }
            }

            int next = scanner.lookNext();
            if (next == '\n' || next == '\r')
                return;
            if (scanner.length() - scanner.tell() < 2)
                return;
            // Advances one character at a time and looks for a line end after each step, so that a
            // digit from a following line is never taken as the position.
            for (int k = 0; k < 2; k++)
            {
                scanner.skip(1);
                next = scanner.lookNext();
                if (next == '\n' || next == '\r')
                    return;
            }
            // Only the digits 1 to 9 count, and '7' is stored as 7. A '0' or any other character
            // leaves the position unset.
            c = scanner.readChar();
            if (c >= '1' && c <= '9')
                group.dasp_pos.set(c - '0');
        }
        catch (Scanner::Error&)
        {
            // A short or loosely written display text keeps the fields read so far.
        }
    }

    // Sorts each line by its first 13 characters. Stereo lines set the type and group of the atoms
    // they list, HILITE lines mark atoms or bonds, and any other line is kept as text. For
    // "MDLV30/STERAC1 ATOMS=(2 5 7)" the atoms with index 4 and 6 get type 2 and group 1.
    void MolfileLoader::_readCollectionBlock3000()
    {
        Array<char> line;
        Array<char> word;
        while (true)
        {
            _readMultiString(line);
            if (_startsWith(line.ptr(), "END COLLECTION"))
                break;
            BufferScanner sc(line.ptr());
            // The four names compared below are all 13 characters long; the extra element holds
            // the terminator.
            char name[14];
            sc.read(13, name);
            name[13] = 0;

            int type = 0;
            int group = 0;
            if (std::strcmp(name, "MDLV30/STERAC") == 0 || std::strcmp(name, "MDLV30/STEREL") == 0)
            {
                // The two names differ in their last character: STERAC ends in 'C' and gets 2,
                // STEREL gets 3. The group number follows the name directly, and reading it also
                // takes the blank before "ATOMS".
                type = name[12] == 'C' ? 2 : 3;
                group = _readInt1(sc);
            }
            else if (std::strcmp(name, "MDLV30/STEABS") == 0)
            {
                type = 4;
                // This kind has no group number, so group stays 0. The blank is skipped by hand to
                // leave the scanner at "ATOMS", as the branch above does.
                sc.skip(1);
            }
            else if (std::strcmp(name, "MDLV30/HILITE") == 0)
            {
                sc.skipSpace();
                sc.readWord(word, " =");
                const bool atoms = std::strcmp(word.ptr(), "ATOMS") == 0;
                if (!atoms && std::strcmp(word.ptr(), "BONDS") != 0)
                    throw Error("unknown highlighted object: %s", word.ptr());
                // Steps over "=(", because readWord stopped in front of the "=".
                sc.skip(2);
                const int n = _readInt1(sc);
                const int limit = atoms ? _atoms_num : _bonds_num;
                for (int k = 0; k < n; k++)
                {
                    const int number = _readInt1(sc);
                    // The highlighting arrays grow to any index given, so a number outside
                    // the table gets the containers' error instead.
                    if (number < 1 || number > limit)
                        throw ArrayError("invalid index %d (size=%d)", _zeroBased(number), limit);
                    if (atoms)
                        _bmol->highlightAtom(number - 1);
                    else
                        _bmol->highlightBond(number - 1);
                }
                // The code after the branches expects a stereo line, so highlighting and custom
                // lines must not fall through to it.
                continue;
            }
            else
            {
                // The whole line is stored, including its name, since nothing of it has been
                // interpreted.
                _bmol->customCollections.add(line.ptr());
                continue;
            }

            sc.skip(7); // "ATOMS=("
            const int n = _readInt1(sc);
            for (int k = 0; k < n; k++)
            {
                const int atom = _zeroBased(_readInt1(sc));
                // An atom listed again in a later stereo line takes the type and group of that
                // later line.
                _stereocenter_types[atom] = type;
                _stereocenter_groups[atom] = group;
            }
        }
    }
}
