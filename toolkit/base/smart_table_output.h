// SmartTableOutput: an Output that turns tab-separated lines into an aligned plain-text
// table. Lines are buffered until flush(), when column widths are known over all lines;
// each line is laid out by a line format such as "|l|rrrrr|" (letters align a column,
// a digit 1-8 before a letter spans that many columns, other characters are printed as
// they are). Used by the profiling report. With layout off, bytes pass straight through.
#pragma once

#include "base/array.h"
#include "base/output.h"
#include "base/reusable_obj_array.h"

namespace velmor
{
    class SmartTableOutput : public Output
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "smart table output: ");

        // target is not owned; it is neither flushed nor closed by this object.
        SmartTableOutput(Output& target, bool layout);
        // Prints lines still pending, as flush() would.
        ~SmartTableOutput() override;

        void write(const void* data, int size) override;
        // Prints the table and empties the line list (layout on); the target is not flushed.
        void flush() override;

        // Applies to the current line and every later line until the next call.
        void setLineFormat(const char* format);
        // A rule across every column, on a line of its own.
        void printHLine();

    private:
        // A line holding only this byte is a horizontal rule.
        static constexpr char _RULE = 7;

        Array<char>& _currentLine();
        void _newLine();
        void _resetLines();
        void _printTable();
        void _updateWidths(int line, Array<int>& widths);
        void _printLine(int line, const Array<int>& widths);
        void _printRepeated(char c, int count);

        ReusableObjArray<Array<char>> _lines;
        ReusableObjArray<Array<char>> _lineFormats;
        Array<int> _lineFormatIndex;
        bool _layout;
        Output& _target;
    };
}
