/*
 * Implements the text and binary readers of Scanner on top of a few primitives: read, skip, seek,
 * tell, lookNext, isEOF and length. Line and number readers first try to work on a window of bytes
 * that are already available, then fall back to one byte at a time; the window is only looked at,
 * so the bytes used must be skipped before the scanner is read directly again. Text is collected
 * into an Array<char> or a std::string through small overloads, so both share the same templates.
 * Failures are thrown as Scanner::Error, while the try and find functions mostly report a miss and
 * go back to where they started.
 */
#include "base/scanner.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>


namespace velmor
{
    namespace
    {
        // The "C" locale's classification, written out, so that the process locale never
        // changes what counts as a blank or a digit.
        inline bool _isSpace(int c)
        {
            // The range from tab to CR covers tab, LF, vertical tab, form feed and CR. The -1 that
            // lookNext() gives at the end of the input is neither a blank nor a digit, so loops
            // built on these tests stop there by themselves.
            return c == ' ' || (c >= '\t' && c <= '\r');
        }

        inline bool _isDigit(int c)
        {
            return c >= '0' && c <= '9';
        }

        inline int _toLower(int c)
        {
            return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        }

        inline bool _same(char a, char b, bool ignoreCase)
        {
            return a == b || (ignoreCase && _toLower(static_cast<unsigned char>(a)) == _toLower(static_cast<unsigned char>(b)));
        }

        // The "%d" conversion of the collected number text: an optional sign followed by at
        // least one digit; the rest is ignored. Values beyond the int range saturate.
        bool _convertInt(const std::string& text, int& value)
        {
            size_t i = 0;
            bool negative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            {
                negative = text[i] == '-';
                i++;
            }
            if (i >= text.size() || !_isDigit(text[i]))
                return false;
            long long v = 0;
            for (; i < text.size() && _isDigit(text[i]); i++)
            {
                // Digits stop being added once v has passed 2147483648, so v never exceeds
                // 21474836489 and cannot overflow, however long the text is. The limit is INT_MAX
                // + 1 so that "-2147483648" is still converted exactly; "99999999999" stops at
                // 9999999999 and is clamped to INT_MAX below.
                if (v <= static_cast<long long>(INT_MAX) + 1)
                    v = v * 10 + (text[i] - '0');
            }
            if (negative)
                v = -v;
            if (v > INT_MAX)
                v = INT_MAX;
            if (v < INT_MIN)
                v = INT_MIN;
            value = static_cast<int>(v);
            return true;
        }

        // double to float without the undefined behaviour of an out-of-range conversion.
        inline float _toFloat(double v)
        {
            // A double beyond the float range becomes an infinity of the same sign. NaN fails both
            // comparisons and goes through the plain cast.
            if (v > FLT_MAX)
                return HUGE_VALF;
            if (v < -FLT_MAX)
                return -HUGE_VALF;
            return static_cast<float>(v);
        }

        inline unsigned int _littleEndian32(const unsigned char* b)
        {
            // Built by shifts, so the result does not depend on the byte order of the host. Each
            // byte is widened to unsigned first, because shifting a promoted int by 24 could run
            // into its sign bit.
            return static_cast<unsigned int>(b[0]) | (static_cast<unsigned int>(b[1]) << 8) |
                   (static_cast<unsigned int>(b[2]) << 16) | (static_cast<unsigned int>(b[3]) << 24);
        }
        // The two text buffers the readers fill, Array<char> and std::string, seen alike.
        inline void _push(Array<char>& out, char c)
        {
            out.push(c);
        }

        inline void _push(std::string& out, char c)
        {
            out.push_back(c);
        }

        inline size_t _textLength(const Array<char>& out)
        {
            return static_cast<size_t>(out.size());
        }

        inline size_t _textLength(const std::string& out)
        {
            return out.size();
        }

        inline void _resize(Array<char>& out, long long n)
        {
            out.resize(static_cast<int>(n));
        }

        inline void _resize(std::string& out, long long n)
        {
            out.resize(static_cast<size_t>(n));
        }

        inline char* _data(Array<char>& out)
        {
            return out.ptr();
        }

        inline char* _data(std::string& out)
        {
            return &out[0];
        }

        inline void _checkTextLength(size_t length)
        {
            // A text of exactly MAX_LINE_LENGTH characters passes; the first one beyond it throws.
            // Callers that add one character at a time check after each, so a wrong file cannot
            // grow the buffer without bound.
            if (length > static_cast<size_t>(Scanner::MAX_LINE_LENGTH))
                throw Scanner::Error("Line length is too long. Probably the file format is not correct.");
        }

        // Replaces out with everything from tell() to length().
        template <typename Text>
        void _readRest(Scanner& scanner, Text& out)
        {
            // Both checks come before out is touched, so a refused input leaves the caller's old
            // text in place. The upper bound is needed because read() takes an int count.
            const long long n = scanner.length() - scanner.tell();
            if (n > INT_MAX)
                throw Scanner::Error("Cannot read more than %d into memory", INT_MAX);
            if (n < 0)
                throw Scanner::Error("readAll(): the length of the input is unknown");
            out.clear();
            _resize(out, n);
            // With nothing left there is no read, so the address of an empty buffer is never asked
            // for.
            if (n > 0)
                scanner.read(static_cast<int>(n), _data(out));
        }

        inline void _append(Array<char>& out, const char* text, size_t n)
        {
            if (n == 0)
                return;
            const int start = out.size();
            out.resize(start + static_cast<int>(n));
            std::memcpy(out.ptr() + start, text, n);
        }

        inline void _append(std::string& out, const char* text, size_t n)
        {
            out.append(text, n);
        }

        // Appends the characters up to the end of the line, consuming the terminator (LF,
        // CR or CR LF). The caller has made sure the scanner is not at its end. window
        // holds the next available bytes of the scanner, or is null.
        template <typename Text>
        void _appendLineText(Scanner& scanner, Text& out, const char* window, int available)
        {
            if (window != nullptr && available > 0)
            {
                // The first LF or CR, found with two library scans: a CR is rare, so the
                // second scan is over the line alone.
                const size_t n = static_cast<size_t>(available);
                const void* lf = std::memchr(window, '\n', n);
                // k becomes the length of the line inside the window: the position of the LF, or
                // the whole window if there is none, cut back to an earlier CR. For "ab\r\ncd" the
                // LF is at 3, the scan of those three bytes finds the CR at 2, and k is 2.
                size_t k = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - window) : n;
                const void* cr = std::memchr(window, '\r', k);
                if (cr != nullptr)
                    k = static_cast<size_t>(static_cast<const char*>(cr) - window);
                const size_t length = _textLength(out);
                const size_t limit = static_cast<size_t>(Scanner::MAX_LINE_LENGTH);
                if (length + k > limit)
                {
                    // Consumed up to the first character past the limit, as the byte reader does.
                    const size_t take = length >= limit ? 1 : limit - length + 1;
                    _append(out, window, take);
                    // The text is now over the limit, so the check on the next line throws;
                    // skipping first leaves the scanner just after the offending character. With a
                    // limit of 10 and 4 characters already collected, 7 are taken, which makes 11.
                    scanner.skip(static_cast<int>(take));
                    _checkTextLength(_textLength(out));
                }
                _append(out, window, k);
                if (k < n)
                {
                    const bool cr = window[k] == '\r';
                    // The + 1 consumes the terminator itself. The LF of a CR LF pair is looked for
                    // through the scanner, not in the window, because the CR may be the window's
                    // last byte.
                    scanner.skip(static_cast<int>(k) + 1);
                    if (cr && scanner.lookNext() == '\n')
                        scanner.skip(1);
                    return;
                }
                // The window held no terminator, so all of it belongs to the line and the byte
                // loop below carries on from there. The end test is needed because that loop reads
                // before it checks, and a last line may have no terminator.
                scanner.skip(static_cast<int>(k));
                if (scanner.isEOF())
                    return;
            }
            while (true)
            {
                const char c = scanner.readChar();
                if (c == '\r')
                {
                    if (scanner.lookNext() == '\n')
                        continue; // the LF ends the line on the next pass
                    break;
                }
                if (c == '\n')
                    break;
                _push(out, c);
                _checkTextLength(_textLength(out));
                if (scanner.isEOF())
                    break;
            }
        }

        // Replaces out with the characters before the next delimiter (white space when
        // delimiters is null) or the end.
        template <typename Text>
        void _readWordText(Scanner& scanner, Text& out, const char* delimiters)
        {
            out.clear();
            if (scanner.isEOF())
                throw Scanner::Error("readWord(): end of stream");
            while (true)
            {
                // The delimiter is only looked at and stays unread. If the very first character is
                // a delimiter the word is empty and the scanner does not move, so a caller reading
                // word after word has to skip the separators itself.
                const int c = scanner.lookNext();
                if (c == -1)
                    break;
                // With explicit delimiters a NUL byte also ends the word; with the white space
                // default it is an ordinary character of the word.
                if (delimiters == nullptr ? _isSpace(c) : (c == 0 || std::strchr(delimiters, c) != nullptr))
                    break;
                _push(out, scanner.readChar());
                _checkTextLength(_textLength(out));
                if (scanner.isEOF())
                    break;
            }
        }
    }

    // Reads through the scanner's window while it lasts and byte by byte after it; flush()
    // passes the bytes looked at in the window before the scanner is used directly again.
    // The window gives the bytes as lookNext() does, 0..255, so that only the end of the
    // input is -1.
    class Scanner::_Cursor
    {
    public:
        explicit _Cursor(Scanner& scanner) : _scanner(scanner)
        {
            _window = scanner._window(_available);
        }

        int look()
        {
            if (_window != nullptr)
            {
                // The cast keeps bytes from 0x80 up from turning negative where char is signed;
                // 0xFF would otherwise look like the end of the input.
                if (_used < _available)
                    return static_cast<unsigned char>(_window[_used]);
                // The window is used up: the scanner is moved past it, and from here on look() and
                // next() work on the scanner directly.
                flush();
            }
            return _scanner.lookNext();
        }

        // Call it only after look() has returned a character. In the window it just counts,
        // leaving the scanner behind by _used bytes until flush().
        void next()
        {
            if (_window != nullptr)
                _used++;
            else
                _scanner.readChar();
        }

        void flush()
        {
            if (_window == nullptr)
                return;
            // Clearing the window first makes a second flush() do nothing, so it can be called on
            // every way out without skipping the same bytes twice.
            _window = nullptr;
            if (_used > 0)
                _scanner.skip(_used);
            _used = 0;
        }

    private:
        Scanner& _scanner;
        const char* _window = nullptr;
        int _available = 0;
        int _used = 0;
    };

    Scanner::~Scanner()
    {
    }

    // Offers no window, which sends _Cursor and _appendLineText down their byte-by-byte paths. A
    // window that is offered must begin at the current position and must not advance it, since
    // both of them skip the bytes they use.
    const char* Scanner::_window(int& available)
    {
        available = 0;
        return nullptr;
    }

    unsigned char Scanner::readByte()
    {
        unsigned char b;
        read(1, &b);
        return b;
    }

    char Scanner::readChar()
    {
        char c;
        read(1, &c);
        return c;
    }

    void Scanner::readAll(Array<char>& out)
    {
        _readRest(*this, out);
    }

    void Scanner::readAll(std::string& out)
    {
        _readRest(*this, out);
    }

    void Scanner::appendLine(Array<char>& out, bool appendZero)
    {
        // The line reader takes at least one character without asking, so the end has to be ruled
        // out here. An empty line is not an end: it has a terminator and adds nothing to out.
        if (isEOF())
            throw Error("appendLine(): end of stream");
        // Continue a text that a previous call terminated rather than keeping its NUL.
        while (out.size() > 0 && out.top() == 0)
            out.pop();
        int available = 0;
        const char* window = _window(available);
        _appendLineText(*this, out, window, available);
        if (appendZero)
            out.push(0);
    }

    void Scanner::readLine(std::string& out)
    {
        out.clear();
        if (isEOF())
            throw Error("appendLine(): end of stream");
        int available = 0;
        const char* window = _window(available);
        _appendLineText(*this, out, window, available);
    }

    void Scanner::appendLine(std::string& out)
    {
        readLine(out);
    }

    void Scanner::readLine(Array<char>& out, bool appendZero)
    {
        out.clear();
        appendLine(out, appendZero);
    }

    void Scanner::readQuotedLine(Array<char>& out, bool appendZero)
    {
        out.clear();
        Array<char> line;
        appendLine(line, appendZero);
        // The length without the NUL that appendLine() adds on request, so that the closing quote
        // is looked for at the last real character.
        const int textLength = line.size() - (appendZero ? 1 : 0);
        // At least two characters are required, so that a lone quote is not taken as both the
        // opening and the closing one.
        if (textLength >= 2 && line[0] == '"' && line[textLength - 1] == '"')
        {
            // The closing quote goes first, while its index is still right; removing the first
            // character shifts the rest down. A trailing NUL stays last.
            line.remove(textLength - 1);
            line.remove(0);
        }
        out.copy(line);
    }

    // Returns true when a line terminator was consumed, and false when the input ended first, even
    // if characters were skipped on the way.
    bool Scanner::skipLine()
    {
        if (isEOF())
            return false;
        while (true)
        {
            const char c = readChar();
            if (c == '\n' || c == '\r')
            {
                // Takes CR LF and LF CR each as one terminator. Two equal characters in a row,
                // such as LF LF, remain two line ends.
                const int companion = (c == '\n') ? '\r' : '\n';
                if (lookNext() == companion)
                    readChar();
                return true;
            }
            if (isEOF())
                return false;
        }
    }

    bool Scanner::isEOL()
    {
        if (isEOF())
            return true;
        const int c = lookNext();
        return c == '\n' || c == '\r';
    }

    // True when nothing follows the first line, so "abc" and "abc\n" are single lines but
    // "abc\n\n" is not. The position is restored in both cases.
    bool Scanner::isSingleLine(Scanner& scanner)
    {
        const long long pos = scanner.tell();
        scanner.skipLine();
        const bool single = scanner.isEOF();
        scanner.seek(pos, SEEK_SET);
        return single;
    }

    void Scanner::readWord(Array<char>& out, const char* delimiters)
    {
        _readWordText(*this, out, delimiters);
        out.push(0);
    }

    void Scanner::readWord(std::string& out, const char* delimiters)
    {
        _readWordText(*this, out, delimiters);
    }

    void Scanner::skipSpace()
    {
        while (_isSpace(lookNext()))
            readChar();
    }

    void Scanner::skipUntil(const char* stopChars)
    {
        if (stopChars == nullptr)
            stopChars = "";
        // strchr() also finds the terminator, so a NUL byte always stops. At the end of the
        // input the skip() reports the end of the data, even when 0xFF is a stop character.
        while (true)
        {
            const int c = lookNext();
            if (c != -1 && std::strchr(stopChars, static_cast<char>(c)) != nullptr)
                return;
            skip(1);
        }
    }

    // The position is put back whether the prefix matches or not. Input shorter than the prefix
    // gives false instead of an error, because the end is tested before each character.
    bool Scanner::startsWith(const char* prefix)
    {
        if (prefix == nullptr)
            return false;
        const long long pos = tell();
        bool result = true;
        for (const char* p = prefix; *p != 0; p++)
        {
            if (isEOF() || readChar() != *p)
            {
                result = false;
                break;
            }
        }
        seek(pos, SEEK_SET);
        return result;
    }

    void Scanner::skipBom()
    {
        const long long pos = tell();
        if (length() < 3)
            return;
        unsigned char bom[3];
        read(3, bom);
        // Only the three bytes of the UTF-8 byte order mark are swallowed; anything else is handed
        // back by returning to the old position.
        if (bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF)
            seek(pos, SEEK_SET);
    }

    int Scanner::readInt()
    {
        std::string text;
        const char first = readChar();
        if (first == '+' || first == '-' || _isDigit(first))
            text.push_back(first);
        // Reads up to the first non-digit and leaves it unread: from "-12,5" the result is -12 and
        // the comma comes next. A sign without digits fails in the conversion below.
        while (_isDigit(lookNext()))
        {
            text.push_back(readChar());
            _checkTextLength(text.size());
        }
        int value;
        if (!_convertInt(text, value))
            throw Error("readInt(): error parsing %s", text.c_str());
        return value;
    }

    // Differs from readInt() in skipping leading blanks and in consuming the character that ends
    // the number: from "  42,7" it returns 42 and the next character is 7.
    int Scanner::readInt1()
    {
        while (_isSpace(lookNext()))
            readChar();
        std::string text;
        while (!isEOF())
        {
            const char c = readChar();
            if (!_isDigit(c) && c != '+' && c != '-')
                break;
            text.push_back(c);
            _checkTextLength(text.size());
        }
        int value;
        if (!_convertInt(text, value))
            throw Error("readInt(): error parsing %s", text.c_str());
        return value;
    }

    int Scanner::tryReadUnsigned()
    {
        const long long pos = tell();
        if (isEOF())
        {
            seek(pos, SEEK_SET);
            return -1;
        }
        unsigned int value = 0; // wraps like the 32-bit arithmetic it stands for
        bool digits = false;
        while (true)
        {
            const char c = readChar();
            if (!_isDigit(c))
            {
                // One character too many has been read to find the end of the digits, so it is
                // given back. When the input ends right after a digit there is nothing to give
                // back, and the value is returned at the bottom of the loop.
                seek(-1, SEEK_CUR);
                if (digits)
                    return static_cast<int>(value);
                seek(pos, SEEK_SET);
                return -1;
            }
            value = value * 10 + static_cast<unsigned int>(c - '0');
            digits = true;
            if (isEOF())
                return static_cast<int>(value);
        }
    }

    int Scanner::readUnsigned()
    {
        const int value = tryReadUnsigned();
        if (value < 0)
            throw Error("readUnsigned(): no digits");
        return value;
    }

    int Scanner::readIntFix(int digits)
    {
        if (digits < 0 || digits > 18)
            throw Error("readIntFix(): digits = %d", digits);
        // Room for the 18 characters allowed above plus the NUL, which is neither a blank nor a
        // digit and so stops the scans below within the field.
        char field[20];
        read(digits, field);
        field[digits] = 0;
        // The "%lld" conversion of strtoll() in the "C" locale, written out: leading blanks,
        // an optional sign, decimal digits. At most 18 digits cannot overflow.
        const char* p = field;
        while (_isSpace(static_cast<unsigned char>(*p)))
            p++;
        bool negative = false;
        if (*p == '+' || *p == '-')
        {
            negative = *p == '-';
            p++;
        }
        long long value = 0;
        const char* end = field;
        if (_isDigit(*p))
        {
            while (_isDigit(*p))
                value = value * 10 + (*p++ - '0');
            if (negative)
                value = -value;
            end = p;
        }
        // end moves off the start of the field only when a digit was found, so a blank field or a
        // lone sign is invalid. After the digits only blanks may follow: "12 " is 12, while "1 2"
        // is refused.
        bool valid = end != field;
        for (const char* q = end; valid && q < field + digits; q++)
        {
            if (!_isSpace(static_cast<unsigned char>(*q)))
                valid = false;
        }
        if (!valid)
            throw Error("readIntFix(%d): invalid number representation: \"%s\"", digits, field);
        if (value > INT_MAX)
            return INT_MAX;
        if (value < INT_MIN)
            return INT_MIN;
        return static_cast<int>(value);
    }

    // Reads an optional sign, digits with at most one point, and an optional exponent. Returns
    // whether a digit was seen, with value holding a partial result even on failure, so callers
    // pass a local. A maxChars of 0 or less means no limit; otherwise leading blanks count towards
    // it too.
    bool Scanner::_readDouble(double& value, int maxChars)
    {
        value = 0;
        bool plus = false;
        bool minus = false;
        bool digit = false;
        bool point = false;
        double divisor = 0;
        int consumed = 0;
        _Cursor cursor(*this);

        while (maxChars <= 0 || consumed < maxChars)
        {
            const int c = cursor.look();
            if (c == -1)
                break;
            if (c == '+' || c == '-')
            {
                // A sign is accepted only as the first character after the blanks, so "1-2" and
                // "+-1" fail. The offending character is left unread.
                if (plus || minus || digit || point)
                {
                    cursor.flush();
                    return false;
                }
                (c == '+' ? plus : minus) = true;
            }
            else if (_isDigit(c))
            {
                if (!point)
                    value = value * 10 + (c - '0');
                else
                {
                    // divisor is 10 for the first decimal and grows tenfold with each one. For
                    // "12.25" the value goes from 12 to 12 + 2/10 and then to 12.2 + 5/100.
                    value += (c - '0') / divisor;
                    divisor *= 10;
                }
                digit = true;
            }
            else if (c == '.')
            {
                if (point)
                {
                    cursor.flush();
                    return false;
                }
                point = true;
                divisor = 10;
            }
            else if (c == 'e' || c == 'E')
            {
                // The exponent is read by the scanner itself, so the cursor must first bring it up
                // to the e, which readChar() then takes. This branch returns on its own, so it
                // also has to apply the minus sign that the end of the function otherwise handles.
                cursor.flush();
                readChar();
                if (minus)
                    value = -value;
                const int exponent = readInt();
                // One factor at a time, but never past the point where the value can no
                // longer change: 0 stays 0 and infinity stays infinity, so an exponent such
                // as 1e999999999 costs a few hundred steps, not a billion.
                if (exponent > 0)
                {
                    for (int i = 0; i < exponent && value != 0 && std::isfinite(value); i++)
                        value *= 10;
                }
                else
                {
                    for (int i = 0; i > exponent && value != 0 && std::isfinite(value); i--)
                        value /= 10;
                }
                return digit;
            }
            else if (_isSpace(c))
            {
                // Leading blanks belong to the field; a blank after anything ends the number.
                if (plus || minus || digit || point)
                    break;
            }
            else
                break;
            // Reached only for characters that were accepted; each break above comes earlier, so
            // the character that ends the number stays unread.
            cursor.next();
            consumed++;
        }
        cursor.flush();
        if (minus)
            value = -value;
        return digit;
    }

    float Scanner::readFloat()
    {
        double value;
        if (!_readDouble(value, 0))
            throw Error("readFloat(): error parsing");
        return _toFloat(value);
    }

    // On a false result the position is restored and value keeps what the caller had in it,
    // because parsing goes into a local.
    bool Scanner::tryReadFloat(float& value)
    {
        const long long pos = tell();
        double v;
        if (!_readDouble(v, 0))
        {
            seek(pos, SEEK_SET);
            return false;
        }
        value = _toFloat(v);
        return true;
    }

    float Scanner::readFloatFix(int width)
    {
        const long long pos = tell();
        double value;
        if (!_readDouble(value, width))
            throw Error("readFloatFix(): error parsing");
        // The number may end before the field does; the rest must be blank and is consumed, so the
        // next field starts in the right place. With a width of 8, "1.5" followed by five blanks
        // leaves 5 to check, whereas "1.5 2.0 " is refused at the 2.
        for (long long rest = width - (tell() - pos); rest > 0; rest--)
        {
            if (!_isSpace(static_cast<unsigned char>(readChar())))
                throw Error("readFloatFix(): garbage after the number");
        }
        return _toFloat(value);
    }

    int Scanner::readBinaryInt()
    {
        return static_cast<int>(readBinaryDword());
    }

    unsigned int Scanner::readBinaryDword()
    {
        unsigned char b[4];
        read(4, b);
        return _littleEndian32(b);
    }

    unsigned short Scanner::readBinaryWord()
    {
        unsigned char b[2];
        read(2, b);
        return static_cast<unsigned short>(b[0] | (b[1] << 8));
    }

    float Scanner::readBinaryFloat()
    {
        unsigned char b[4];
        read(4, b);
        const unsigned int bits = _littleEndian32(b);
        float value;
        // Copies the bit pattern rather than converting the number; memcpy does this without
        // breaking the aliasing rules that a pointer cast would.
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    short Scanner::readPackedShort()
    {
        const unsigned int first = readByte();
        if (first < 0x80)
            return static_cast<short>(first);
        const unsigned int second = readByte();
        // A first byte of 0x80 or more gives the upper seven bits and the second byte the lower
        // eight: 0x81 0x05 is 256 + 5 = 261. The largest value is 0x7FFF, so the result is never
        // negative.
        return static_cast<short>(((first - 0x80) << 8) | second);
    }

    // Seven bits per byte, lowest group first, with the top bit saying that another byte follows:
    // 0xAC 0x02 is 44 + (2 << 7) = 300. The checks at shift 28 also guarantee that the loop ends
    // after five bytes.
    unsigned int Scanner::readPackedUInt()
    {
        unsigned int b = readByte();
        unsigned int value = b & 0x7F;
        for (int shift = 7; (b & 0x80) != 0; shift += 7)
        {
            b = readByte();
            // The fifth byte carries bits 28..31: a continuation bit or higher bits there
            // would have to be shifted past 32 bits, so such input is not ours.
            if (shift == 28)
            {
                if ((b & 0x80) != 0)
                    throw Error("readPackedUInt(): more than 5 bytes");
                if ((b & 0x70) != 0)
                    throw Error("readPackedUInt(): value exceeds 32 bits");
            }
            value |= (b & 0x7F) << shift;
        }
        return value;
    }

    void Scanner::read(int n, Array<char>& out)
    {
        if (n < 0)
            throw Error("read(): negative count %d", n);
        out.resize(n);
        if (n > 0)
            read(n, out.ptr());
    }

    void Scanner::readCharsFix(int n, char* buf)
    {
        read(n, buf);
    }

    // Stops at the end of the input instead of failing, so the caller must use the returned count.
    // No NUL is added to buf.
    int Scanner::readCharsFlexible(int n, char* buf)
    {
        int count = 0;
        while (count < n && !isEOF())
            buf[count++] = readChar();
        return count;
    }

    void Scanner::_prefixFunction(Array<char>& word, Array<int>& pi)
    {
        _prefixFunction(word, pi, false);
    }

    // Fills pi so that pi[j] is the length of the longest proper prefix of the word that also ends
    // at position j; "abab" gives 0, 0, 1, 2. The search uses it to know how much of a broken
    // match can be kept.
    void Scanner::_prefixFunction(Array<char>& word, Array<int>& pi, bool ignoreCase)
    {
        pi.clear();
        pi.push(0);
        for (int j = 1; j < word.size(); j++)
        {
            int k = pi[j - 1];
            while (k > 0 && !_same(word[j], word[k], ignoreCase))
                k = pi[k - 1];
            if (_same(word[j], word[k], ignoreCase))
                k++;
            pi.push(k);
        }
    }

    // Looks for all the words at once in a single forward pass and returns the index of the one
    // whose match is completed first, leaving the scanner at the start of that match. If two words
    // are completed by the same character, the lower index wins. Without a match it returns -1 and
    // the position is as before.
    int Scanner::_findWord(ReusableObjArray<Array<char>>& words, bool ignoreCase)
    {
        if (isEOF())
            return -1;
        const long long pos = tell();
        const int count = words.size();
        // The prefix function is taken under the same comparison as the search: a
        // case-sensitive one would make the ignore-case search miss matches whose word
        // mixes cases (aAb in aaAb).
        ReusableObjArray<Array<int>> prefixes;
        Array<int> matched;
        for (int i = 0; i < count; i++)
        {
            _prefixFunction(words.at(i), prefixes.push(), ignoreCase);
            matched.push(0);
        }
        while (!isEOF())
        {
            const char c = readChar();
            for (int i = 0; i < count; i++)
            {
                Array<char>& word = words.at(i);
                Array<int>& pi = prefixes.at(i);
                int q = matched[i];
                // On a mismatch the longest part that still fits is kept, so no input is read
                // twice. Searching "aab" in "aaab": at the third a, q falls from 2 to pi[1] = 1
                // and rises to 2 again, and the b completes the match.
                while (q > 0 && !_same(word[q], c, ignoreCase))
                    q = pi[q - 1];
                if (_same(word[q], c, ignoreCase))
                    q++;
                if (q == word.size())
                {
                    // The scanner stands just after the match, so going back by q, the word's
                    // length, puts it on the first character.
                    seek(-q, SEEK_CUR);
                    return i;
                }
                matched[i] = q;
            }
        }
        seek(pos, SEEK_SET);
        return -1;
    }

    bool Scanner::_findWord(const char* word, bool ignoreCase)
    {
        ReusableObjArray<Array<char>> words;
        // Copied without the terminating NUL, which would otherwise have to be matched in the
        // input as well.
        words.push().copy(word, static_cast<int>(std::strlen(word)));
        return _findWord(words, ignoreCase) == 0;
    }

    int Scanner::findWord(ReusableObjArray<Array<char>>& words)
    {
        return _findWord(words, false);
    }

    bool Scanner::findWord(const char* word)
    {
        return _findWord(word, false);
    }

    int Scanner::findWordIgnoreCase(ReusableObjArray<Array<char>>& words)
    {
        return _findWord(words, true);
    }

    bool Scanner::findWordIgnoreCase(const char* word)
    {
        return _findWord(word, true);
    }
}
