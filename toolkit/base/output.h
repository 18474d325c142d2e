// Output: the toolkit's byte sink. Writers (savers, reports, tables) take an Output& and
// never know the destination; subclasses supply write/flush, everything else is built on top.
// All formatted text is produced in the process-wide "C" locale, whatever the host's locale.
#pragma once

#include <cstdarg>
#include <locale.h>

#include "base/exception.h"

namespace velmor
{
    template <typename T> class Array;

    class Output
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "output: ");

        Output() = default;
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        virtual ~Output();

        virtual void write(const void* data, int size) = 0;
        virtual void flush() = 0;
        virtual long long tell() const;
        virtual void writeByte(unsigned char b);

        void printf(const char* format, ...) VELMOR_PRINTF(2, 3);
        void vprintf(const char* format, va_list args);
        // The text, then the line feed in a second write.
        void printfCR(const char* format, ...) VELMOR_PRINTF(2, 3);

        void writeString(const char* s);
        void writeStringCR(const char* s);
        // Line ends are always the single byte 10.
        void writeCR();
        void writeChar(char c);
        // Writes all size() bytes, NULs included.
        void writeArray(const Array<char>& a);

        // Binary values are little-endian regardless of the host.
        void writeBinaryInt(int v);
        void writeBinaryWord(unsigned short v);
        void writeBinaryUInt16(unsigned short v);
        void writeBinaryFloat(float v);

        // 0..127 in one byte, 128..32767 in two (high byte first, flagged by bit 7).
        // Negative values cannot be read back and are refused.
        void writePackedShort(short v);
        // Unsigned LEB128: 7-bit groups, least significant first, 1 to 5 bytes.
        void writePackedUInt(unsigned int v);
    };

    // Empties out, then fills it with the formatted text and a NUL (size = length + 1).
    void bprintf(Array<char>& out, const char* format, ...) VELMOR_PRINTF(2, 3);

    // The process-wide "C" locale used by all formatted output; created once at load.
    locale_t getCLocale();
}
