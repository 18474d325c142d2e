// MolfileLoader, V3000 template blocks: each TEMPLATE line with its names and keywords and
// the connection table after it, read by a nested loader into a template group.
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_tgroups.h"

namespace velmor
{
    namespace
    {
        // The text up to a blank or "/", empty at the end of the line.
        void readNamePart(Scanner& sc, Array<char>& out)
        {
            // Both branches leave a zero-terminated word in out, so at the end of the line it has
            // size 1, not 0.
            if (sc.isEOF())
            {
                out.clear();
                out.push(0);
                return;
            }
            sc.readWord(out, " /");
        }

        // Word sizes count the terminating zero: "A" has size 2 and is copied, while size 1 is an
        // empty word and clears the target.
        void copyText(Array<char>& target, const Array<char>& word)
        {
            if (word.size() > 1)
                target.copy(word);
            else
                target.clear();
        }
    }

    // Takes zero or more template blocks in a row. On a line that opens no such block the scanner
    // goes back to that line's start, so the caller can read it again.
    void MolfileLoader::_readTGroups3000()
    {
        Array<char> str;
        Array<char> line;
        Array<char> word;
        while (!_scanner.isEOF())
        {
            const long long blockStart = _scanner.tell();
            _scanner.readLine(str, true);
            // The 21 characters compared are the whole keyword, so text after it on the line is
            // accepted.
            if (std::strncmp(str.ptr(), "M  V30 BEGIN TEMPLATE", 21) != 0)
            {
                _scanner.seek(blockStart, SEEK_SET);
                return;
            }

            while (!_scanner.isEOF())
            {
                _pollCancellation();
                _readMultiString(line);
                if (std::strcmp(line.ptr(), "END TEMPLATE") == 0)
                    break;
                // The comparisons here and above have no "M  V30 " prefix, because
                // _readMultiString hands the line over without it.
                if (std::strncmp(line.ptr(), "TEMPLATE", 8) != 0)
                    throw Error("can not read template index");

                BufferScanner sc(line.ptr());
                sc.skip(8);
                int id = 0;
                // A missing number becomes 0 and so meets the same error as a written 0.
                try
                {
                    id = _readInt1(sc);
                }
                catch (const Scanner::Error&)
                {
                    id = 0; // no number after the word
                }
                if (id == 0)
                    throw Error("can not read template index");

                const int index = _bmol->tgroups.addTGroup();
                TGroup& group = _bmol->tgroups.getTGroup(index);
                group.template_id = id;
                if (id > _max_template_id)
                    _max_template_id = id;

                // "AA/Ala/A" gives class AA, name Ala and alias A. "Ala" with no slash gives a
                // name alone.
                sc.skipSpace();
                readNamePart(sc, word);
                const char after = sc.isEOF() ? 0 : sc.readChar();
                if (after == '/')
                {
                    copyText(group.template_class, word);
                    readNamePart(sc, word);
                    copyText(group.template_name, word);
                    // The alias is read when a second slash follows and text comes after it. A
                    // blank here is consumed by the same test and ends the name part.
                    if (!sc.isEOF() && sc.readChar() == '/' && !sc.isEOF())
                    {
                        readNamePart(sc, word);
                        copyText(group.alias, word);
                        if (!sc.isEOF())
                            sc.skip(1);
                    }
                }
                else
                    copyText(group.template_name, word);

                // The rest of the line is a run of KEYWORD=value pairs. Both "COMMENT" and
                // "COMMENT=" at the end of the line are errors, hence the two checks around the
                // skipped sign.
                while (true)
                {
                    sc.skipSpace();
                    if (sc.isEOF())
                        break;
                    Array<char> keyword;
                    sc.readWord(keyword, "=");
                    if (sc.isEOF())
                        throw Error("template keyword %s has no value", keyword.ptr());
                    sc.skip(1);
                    if (sc.isEOF())
                        throw Error("template keyword %s has no value", keyword.ptr());
                    // Stays null for a keyword other than the three below, so no field of the
                    // group is chosen for it.
                    Array<char>* target = nullptr;
                    if (std::strcmp(keyword.ptr(), "COMMENT") == 0)
                        target = &group.comment;
                    else if (std::strcmp(keyword.ptr(), "NATREPLACE") == 0)
                        target = &group.natreplace;
                    else if (std::strcmp(keyword.ptr(), "FULLNAME") == 0)
                        target = &group.full_name;
                    _readStringInQuotes(sc, target);
                }

                if (_scanner.isEOF())
                    return;
                // The line is only peeked at: the nested loader shares this scanner and must start
                // at BEGIN CTAB itself.
                const long long tableStart = _scanner.tell();
                _scanner.readLine(str, true);
                if (std::strcmp(str.ptr(), "M  V30 BEGIN CTAB") != 0)
                    throw Error("unexpected string in template: %s", str.ptr());
                _scanner.seek(tableStart, SEEK_SET);

                // The fragment is of the same kind as the enclosing molecule, and the query flag
                // passed below follows _qmol to match. Once the nested loader has read its table,
                // the shared scanner stands where the outer loop looks for the next TEMPLATE or
                // END TEMPLATE line.
                group.fragment = _bmol->neu();
                MolfileLoader loader(_scanner, nullptr);
                loader._disable_sgroups_conversion = true;
                loader.copyProperties(*this);
                loader._setTarget(*group.fragment, _qmol != nullptr);
                loader._readCtab3000();
                loader._postLoad();
            }
        }
    }
}
