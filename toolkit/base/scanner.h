// Scanner: the toolkit's single input abstraction. A byte source with a position (file,
// memory, gzip, LZW...) implements a dozen virtual byte operations; every text and binary
// reader that the format loaders use is written once here on top of them.
#pragma once

#include <cstdio>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "base/reusable_obj_array.h"

namespace velmor
{
    class Scanner
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "scanner: ");

        // Longest line or word (and longest number text) a reader collects.
        static constexpr int MAX_LINE_LENGTH = 0x100000;

        Scanner() = default;
        Scanner(const Scanner&) = delete;
        Scanner& operator=(const Scanner&) = delete;
        virtual ~Scanner();

        // Byte operations of the source.
        virtual void read(int n, void* dst) = 0;        // exactly n bytes
        virtual void skip(int n) = 0;                   // n >= 0
        virtual bool isEOF() = 0;
        virtual int lookNext() = 0;                     // -1 at the end
        virtual void seek(long long pos, int from) = 0; // from: SEEK_SET, SEEK_CUR, SEEK_END
        virtual long long length() = 0;
        virtual long long tell() = 0;
        virtual unsigned char readByte();
        virtual void readAll(std::string& out);
        virtual void readAll(Array<char>& out); // from tell() to length(), no terminator
        virtual char readChar();

        // Lines end at LF, CR or CR LF; terminators are consumed and never stored.
        void appendLine(Array<char>& out, bool appendZero);
        void appendLine(std::string& out); // replaces out, like readLine
        void readLine(Array<char>& out, bool appendZero);
        void readLine(std::string& out);
        void readQuotedLine(Array<char>& out, bool appendZero);
        bool skipLine(); // also takes LF CR as one terminator
        bool isEOL();
        static bool isSingleLine(Scanner& scanner);

        // Words end before a delimiter (white space when delimiters is null) or at the end;
        // leading blanks are not skipped.
        void readWord(Array<char>& out, const char* delimiters); // NUL-terminated
        void readWord(std::string& out, const char* delimiters);
        void skipSpace();
        void skipUntil(const char* stopChars);
        bool startsWith(const char* prefix);
        void skipBom();

        int readInt();  // drops exactly one leading character that is no sign or digit
        int readInt1(); // skips white space, consumes the character after the number
        int readUnsigned();
        int tryReadUnsigned(); // -1 and position restored when no digit follows
        int readIntFix(int digits);
        float readFloat();
        float readFloatFix(int width);
        bool tryReadFloat(float& value);

        // Little-endian binary values.
        int readBinaryInt();
        unsigned int readBinaryDword();
        unsigned short readBinaryWord();
        float readBinaryFloat();

        // 7-bit groups, least significant first, bit 7 set on every byte but the last.
        short readPackedShort();
        unsigned int readPackedUInt();

        void read(int n, Array<char>& out);
        void readCharsFix(int n, char* buf);
        int readCharsFlexible(int n, char* buf);

        // Keyword search from the current position. On success the scanner stands at the
        // first character of the word found; otherwise the position is restored.
        int findWord(ReusableObjArray<Array<char>>& words); // index of the word found or -1
        bool findWord(const char* word);
        int findWordIgnoreCase(ReusableObjArray<Array<char>>& words);
        bool findWordIgnoreCase(const char* word);

    protected:
        // The bytes from the current position on that the source already holds in memory,
        // for the line and number readers to scan in place and then pass with skip().
        // nullptr (the default) when there are none: the readers then go byte by byte.
        virtual const char* _window(int& available);

        // The decimal parser: true when at least one digit was read. maxChars > 0 bounds
        // the characters consumed before an exponent.
        bool _readDouble(double& value, int maxChars);

        // Knuth-Morris-Pratt prefix function of word.
        static void _prefixFunction(Array<char>& word, Array<int>& pi);

    private:
        class _Cursor;

        static void _prefixFunction(Array<char>& word, Array<int>& pi, bool ignoreCase);
        int _findWord(ReusableObjArray<Array<char>>& words, bool ignoreCase);
        bool _findWord(const char* word, bool ignoreCase);
    };
}
