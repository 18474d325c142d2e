/*
 * Lays out tab-separated text as aligned columns on another output. With layout on, write() only
 * collects lines, and flush() or the destructor prints them, because a column's width depends on
 * all buffered lines. A line carries the index of its format, a string of alignment letters, span
 * digits and literal separators. Printing measures every line first, then walks the formats again
 * to pad the cells. With layout off, bytes pass straight through.
 */
#include "base/smart_table_output.h"

#include <cstring>

namespace velmor
{
    namespace
    {
        bool isAlignment(char c)
        {
            return c == 'l' || c == 'c' || c == 'r';
        }

        // 0 and 9 are no spans, so a format prints them as literal separators.
        bool isSpanDigit(char c)
        {
            return c >= '1' && c <= '8';
        }
    }

    SmartTableOutput::SmartTableOutput(Output& target, bool layout) : _layout(layout), _target(target)
    {
        _lines.push();
        // -1 means no format yet; printing fails in at() if the line has text and still no format.
        _lineFormatIndex.push(-1);
    }

    SmartTableOutput::~SmartTableOutput()
    {
        // A destructor must not throw: a failing target or a line without a valid format
        // loses the pending table rather than terminating the process.
        try
        {
            flush();
        }
        catch (...)
        {
        }
    }

    Array<char>& SmartTableOutput::_currentLine()
    {
        return _lines.at(_lines.size() - 1);
    }

    void SmartTableOutput::_newLine()
    {
        _lines.push();
        // The new line takes the newest format, so one setLineFormat() call serves until the next.
        _lineFormatIndex.push(_lineFormats.size() - 1);
    }

    void SmartTableOutput::write(const void* data, int size)
    {
        if (!_layout)
        {
            _target.write(data, size);
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        int start = 0;
        // The extra step at i == size stores the text after the last newline; that line stays open
        // for the next write() to continue.
        for (int i = 0; i <= size; i++)
        {
            if (i < size && bytes[i] != '\n')
                continue;
            int count = i - start;
            if (count > 0)
            {
                Array<char>& line = _currentLine();
                int old = line.size();
                line.resize(old + count);
                memcpy(line.ptr() + old, bytes + start, (size_t)count);
            }
            if (i < size)
                _newLine();
            start = i + 1;
        }
    }

    void SmartTableOutput::setLineFormat(const char* format)
    {
        _lineFormats.push().copy(format, (int)strlen(format));
        // The line being filled changes format too, even if it already holds text.
        _lineFormatIndex.top() = _lineFormats.size() - 1;
    }

    void SmartTableOutput::printHLine()
    {
        if (!_layout)
            return;
        // A rule needs a line of its own: _updateWidths() recognises it only at size 1.
        if (_currentLine().size() > 0)
            _newLine();
        _currentLine().push(_RULE);
        _newLine();
    }

    void SmartTableOutput::flush()
    {
        if (!_layout || _lines.size() == 0)
            return;
        // The lines are dropped even when printing fails, so that the destructor does not
        // print them a second time.
        try
        {
            _printTable();
        }
        catch (...)
        {
            _resetLines();
            throw;
        }
        _resetLines();
    }

    // The formats are kept, so the one in force before a flush also lays out the lines written
    // after it.
    void SmartTableOutput::_resetLines()
    {
        _lines.clear();
        _lineFormatIndex.clear();
        // Later writes start a fresh line in the newest format instead of writing nowhere.
        _newLine();
    }

    void SmartTableOutput::_printTable()
    {
        Array<int> widths;
        for (int i = 0; i < _lines.size(); i++)
            _updateWidths(i, widths);
        for (int i = 0; i < _lines.size(); i++)
            _printLine(i, widths);
    }

    void SmartTableOutput::_updateWidths(int index, Array<int>& widths)
    {
        const Array<char>& line = _lines.at(index);
        if (line.size() == 0 || (line.size() == 1 && line[0] == _RULE))
            return;

        Array<int> lengths;
        lengths.push(0);
        for (int i = 0; i < line.size(); i++)
        {
            if (line[i] == '\t')
                lengths.push(0);
            else
                lengths.top()++;
        }

        // A spanning cell shares its text length out over the spanned columns.
        const Array<char>& format = _lineFormats.at(_lineFormatIndex.at(index));
        int column = 0;
        for (int i = 0; i < format.size(); i++)
        {
            char c = format[i];
            if (isAlignment(c))
                column++;
            else if (isSpanDigit(c))
            {
                int span = c - '0';
                // Rounded up so the text fits: 7 characters over 2 columns give 7 / 2 + 1 = 4
                // each, or 12 with padding, where 9 are needed. The line must supply a cell for
                // every spanned column, or at() fails.
                int share = lengths.at(column) / span + 1;
                for (int j = column; j < column + span; j++)
                    lengths.at(j) = share;
                column += span;
                // Skips the span's own alignment letter, which would otherwise count as another
                // column.
                i++;
            }
        }

        widths.expandFill(lengths.size(), 0);
        for (int c = 0; c < lengths.size(); c++)
        {
            if (widths[c] < lengths[c] + 2)
                widths[c] = lengths[c] + 2;
        }
    }

    void SmartTableOutput::_printRepeated(char c, int count)
    {
        for (int i = 0; i < count; i++)
            _target.writeChar(c);
    }

    void SmartTableOutput::_printLine(int index, const Array<int>& widths)
    {
        const Array<char>& line = _lines.at(index);
        // Empty lines print nothing, not even a newline, so the open line left after a final
        // newline adds no output.
        if (line.size() == 0)
            return;

        const Array<char>& format = _lineFormats.at(_lineFormatIndex.at(index));
        int column = 0;
        int pos = 0;
        bool rule = false;
        for (int i = 0; i < format.size(); i++)
        {
            char c = format[i];
            int width = column < widths.size() ? widths[column] : 0;
            int span = 1;
            if (isSpanDigit(c))
            {
                span = c - '0';
                for (int j = 1; j < span; j++)
                    width += column + j < widths.size() ? widths[column + j] : 0;
                // Moves to the last column covered; the column++ after the cell steps past it.
                column += span - 1;
                if (++i >= format.size())
                    break;
                c = format[i];
            }
            if (!isAlignment(c))
            {
                _target.writeChar(c);
                continue;
            }

            // A missing cell shows here as the array's index error.
            if (rule || line.at(pos) == _RULE)
            {
                // From here on pos stays put and the remaining columns fill with dashes, while
                // separators still print in place.
                rule = true;
                _printRepeated('-', width);
                column++;
                continue;
            }

            int end = pos;
            while (end < line.size() && line[end] != '\t')
                end++;
            int length = end - pos;
            // What is left after the text and one blank on either side. With width 9 and length 4
            // it is 3: 'l' pads 1 and 4, 'r' 4 and 1, 'c' 2 and 3, the odd blank going right.
            int surplus = width - 2 - length;
            int left = 1, right = surplus + 1;
            if (c == 'r')
            {
                left = surplus + 1;
                right = 1;
            }
            else if (c == 'c')
            {
                int half = surplus / 2;
                left = half + 1;
                right = surplus - half + 1;
            }
            _printRepeated(' ', left);
            _target.write(line.ptr() + pos, length);
            _printRepeated(' ', right);

            // Step over the cells this column covers; a trailing tab is never stepped past,
            // so a line ending in a tab supplies empty cells for the remaining columns.
            for (int j = 0; j < span; j++)
            {
                // For a span this also drops any text in the covered cells after the first.
                while (pos < line.size() && line[pos] != '\t')
                    pos++;
                if (pos < line.size() - 1)
                    pos++;
            }
            column++;
        }
        _target.printf("\n");
    }
}
