// SdfLoader: cuts an SD file (plain or gzip-compressed) into records, each the text of a
// Molfile block with its data items plus the items as an ordered name/value map. Used by
// the molecule auto loader and by the cartridge's SD import.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "base/properties_map.h"

namespace velmor
{
    class Scanner;

    class SdfLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "SDF loader: ");

        // Largest record text the Molfile block (and the data items behind it) may grow to.
        static constexpr int MAX_DATA_SIZE = 0xa00000;

        // Reads the first two bytes of scanner to detect gzip; the caller's scanner must
        // outlive the reader.
        explicit SdfLoader(Scanner& scanner);
        ~SdfLoader();

        SdfLoader(const SdfLoader&) = delete;
        SdfLoader& operator=(const SdfLoader&) = delete;

        // Consumes the white space ahead of the next record (kept for that record's text,
        // and bounded like it); true when nothing else is left.
        bool isEOF();
        void readNext();

        // The current record's lines, each followed by a line feed, no NUL terminator.
        Array<char> data;
        // The current record's data items in order of first appearance.
        PropertiesMap properties;

    private:
        // Where a read refused for its size stopped: nowhere, in an over-long line, or
        // after a whole line that took the record past its limit.
        enum CutShort
        {
            NOT_CUT,
            CUT_IN_LINE,
            CUT_AT_LINE_END
        };

        void _readRecord();
        // Drops what is left of the current record, up to and with its "$$$$" line;
        // inLine: the source stands in the middle of a line.
        void _skipRecordRest(bool inLine);
        // The next line into _line: the lines that a look-ahead gave back come first.
        void _readLine();
        bool _atEnd();
        // Whether _line (no data header, no "$$$$") is the name line of a Molfile that
        // follows without a "$$$$" line: the third line after it is a counts line. The
        // lines looked at are given back, with _line in front of them when it is.
        bool _startsMolfile();
        static bool _isCountsLine(const char* line, size_t length);
        bool _lineIsCounts() const;
        void _appendLine();
        void _checkSize();
        // Name between the first '<' of the header line and the next '>'; false when the
        // line names no item.
        bool _itemName(std::string& name) const;
        bool _lineIsEnd() const;
        bool _lineIsBlank() const;

        Scanner* _scanner;
        std::unique_ptr<Scanner> _own_scanner;
        Array<char> _preread;
        // Lines read ahead and given back, in file order.
        std::deque<std::string> _pending;
        Array<char> _line; // NUL-terminated
        std::string _value;
        CutShort _cutShort = NOT_CUT;
    };
}
