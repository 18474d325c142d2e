// MolfileLoaderColumns: reads the fixed-width fields of one V2000 atom or bond line in
// place. Writers often cut the optional tail of these lines short; the tail is read here
// without exceptions, while a required field that is missing or malformed still fails
// with the scanner's own message, as if the line had been read through a BufferScanner.
#pragma once

#include <memory>

#include "base/array.h"

namespace velmor
{
    class BufferScanner;

    class MolfileLoaderColumns
    {
    public:
        // line holds the text without its line end; it must outlive the reader.
        explicit MolfileLoaderColumns(const Array<char>& line);
        ~MolfileLoaderColumns();

        MolfileLoaderColumns(const MolfileLoaderColumns&) = delete;
        MolfileLoaderColumns& operator=(const MolfileLoaderColumns&) = delete;

        // Optional fields. As with the scanner, a skip moves even when it passes the end
        // (every later read then fails), and an integer field that is present but not a
        // number is consumed.
        bool skip(int n);
        bool tryInt(int width, int& value);
        // Up to n characters, fewer at the end of the line; returns how many were read.
        int readChars(int n, char* out);

        // Required fields: a field that is not there or not a number throws the scanner's
        // error, exactly as Scanner::readIntFix, readFloatFix and skip do.
        int readInt(int width);
        float readFloat(int width);
        void skipRequired(int n);

    private:
        // The scanner over the same line at the current column, for the rare field that
        // the fast paths do not take.
        BufferScanner& _scannerHere();
        void _syncFromScanner();

        const char* _text;
        int _length;
        int _pos = 0;
        std::unique_ptr<BufferScanner> _scanner;
        const Array<char>& _line;
    };
}
