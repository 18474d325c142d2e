#include "formats/molfile_loader_columns.h"

#include <cstdio>

#include "base/buffer_scanner.h"
#include "base/scanner.h"

namespace velmor
{
    namespace
    {
        // The "C" locale's white space, as the scanner's fixed-width readers test it.
        inline bool isBlank(char c)
        {
            return c == ' ' || (c >= '\t' && c <= '\r');
        }

        inline bool isDigit(char c)
        {
            return c >= '0' && c <= '9';
        }

        // The field rules of Scanner::readIntFix over width bytes (at most 18 digits, so no
        // overflow): blanks, an optional sign, at least one digit, then only blanks.
        bool parseInt(const char* field, int width, int& value)
        {
            // Nearly every field is one right-aligned digit.
            if (width >= 1 && isDigit(field[width - 1]) && (width == 1 || field[width - 2] == ' '))
            {
                int k = width - 2;
                while (k >= 0 && field[k] == ' ')
                    k--;
                if (k < 0)
                {
                    value = field[width - 1] - '0';
                    return true;
                }
            }
            const char* p = field;
            const char* end = field + width;
            while (p < end && isBlank(*p))
                p++;
            bool negative = false;
            if (p < end && (*p == '+' || *p == '-'))
            {
                negative = *p == '-';
                p++;
            }
            if (p == end || !isDigit(*p))
                return false;
            long long v = 0;
            while (p < end && isDigit(*p))
                v = v * 10 + (*p++ - '0');
            for (; p < end; p++)
            {
                if (!isBlank(*p))
                    return false;
            }
            value = static_cast<int>(negative ? -v : v);
            return true;
        }

        // The common shape of a coordinate field: blanks, an optional sign, digits, an
        // optional point and digits, blanks to the end of the field. The arithmetic is the
        // scanner's decimal parser step for step, so the value is the same to the bit.
        // False for any other shape, which the scanner then reads.
        bool parseSimpleFloat(const char* field, int width, float& result)
        {
            const char* p = field;
            const char* end = field + width;
            while (p < end && isBlank(*p))
                p++;
            bool minus = false;
            if (p < end && (*p == '+' || *p == '-'))
            {
                minus = *p == '-';
                p++;
            }
            if (p == end || !isDigit(*p))
                return false;
            double value = 0;
            while (p < end && isDigit(*p))
                value = value * 10 + (*p++ - '0');
            if (p < end && *p == '.')
            {
                p++;
                double divisor = 10;
                while (p < end && isDigit(*p))
                {
                    value += (*p++ - '0') / divisor;
                    divisor *= 10;
                }
            }
            for (; p < end; p++)
            {
                if (!isBlank(*p))
                    return false;
            }
            if (minus)
                value = -value;
            // At most ten characters: far inside the float range.
            result = static_cast<float>(value);
            return true;
        }
    }

    MolfileLoaderColumns::MolfileLoaderColumns(const Array<char>& line)
        : _text(line.ptr()), _length(line.size()), _line(line)
    {
    }

    MolfileLoaderColumns::~MolfileLoaderColumns() = default;

    bool MolfileLoaderColumns::skip(int n)
    {
        _pos += n;
        return _pos <= _length;
    }

    bool MolfileLoaderColumns::tryInt(int width, int& value)
    {
        if (_pos > _length - width)
            return false;
        const int start = _pos;
        _pos += width;
        return parseInt(_text + start, width, value);
    }

    int MolfileLoaderColumns::readChars(int n, char* out)
    {
        int count = 0;
        while (count < n && _pos < _length)
            out[count++] = _text[_pos++];
        return count;
    }

    int MolfileLoaderColumns::readInt(int width)
    {
        int value;
        if (_pos <= _length - width && parseInt(_text + _pos, width, value))
        {
            _pos += width;
            return value;
        }
        value = _scannerHere().readIntFix(width);
        _syncFromScanner();
        return value;
    }

    float MolfileLoaderColumns::readFloat(int width)
    {
        float value;
        if (_pos <= _length - width && parseSimpleFloat(_text + _pos, width, value))
        {
            _pos += width;
            return value;
        }
        value = _scannerHere().readFloatFix(width);
        _syncFromScanner();
        return value;
    }

    void MolfileLoaderColumns::skipRequired(int n)
    {
        _pos += n;
        if (_pos > _length)
            throw Scanner::Error("skip() passes after end of buffer");
    }

    BufferScanner& MolfileLoaderColumns::_scannerHere()
    {
        if (!_scanner)
            _scanner = std::make_unique<BufferScanner>(_line);
        _scanner->seek(_pos, SEEK_SET);
        return *_scanner;
    }

    void MolfileLoaderColumns::_syncFromScanner()
    {
        _pos = static_cast<int>(_scanner->tell());
    }
}
