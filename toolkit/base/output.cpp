#include "base/output.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/array.h"
#include "base/array_output.h"

namespace velmor
{
    namespace
    {
        // Owns the "C" locale handle for the life of the process. glibc has no vsnprintf_l,
        // so the formatter switches the calling thread to this locale with uselocale().
        class CLocaleHolder
        {
        public:
            CLocaleHolder() : _locale(newlocale(LC_ALL_MASK, "C", (locale_t)0))
            {
            }

            ~CLocaleHolder()
            {
                if (_locale != (locale_t)0)
                    freelocale(_locale);
            }

            locale_t get() const
            {
                return _locale;
            }

        private:
            locale_t _locale;
        };

        CLocaleHolder& cLocaleHolder()
        {
            static CLocaleHolder holder;
            return holder;
        }

        // Created while the library is loaded, before any thread can format.
        const bool cLocaleCreated = cLocaleHolder().get() != (locale_t)0;

        // vsnprintf in the "C" locale; restores the thread's previous locale afterwards.
        int formatInCLocale(char* buffer, size_t size, const char* format, va_list args)
        {
            locale_t cLocale = getCLocale();
            locale_t previous = (locale_t)0;
            if (cLocale != (locale_t)0)
                previous = uselocale(cLocale);
            int r = vsnprintf(buffer, size, format, args);
            if (cLocale != (locale_t)0)
                uselocale(previous);
            return r;
        }
    }

    locale_t getCLocale()
    {
        (void)cLocaleCreated;
        return cLocaleHolder().get();
    }

    Output::~Output()
    {
    }

    long long Output::tell() const
    {
        return 0;
    }

    void Output::writeByte(unsigned char b)
    {
        write(&b, 1);
    }

    void Output::printf(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        vprintf(format, args);
        va_end(args);
    }

    void Output::vprintf(const char* format, va_list args)
    {
        // Ordinary lines fit the local buffer: one formatting pass, one write.
        const int LOCAL_SIZE = 2048;
        char local[LOCAL_SIZE];
        char* buffer = local;
        std::unique_ptr<char[]> heap;
        size_t size = LOCAL_SIZE;

        for (;;)
        {
            // Every pass consumes its own copy: a va_list cannot be reused after vsnprintf.
            va_list pass;
            va_copy(pass, args);
            int r = formatInCLocale(buffer, size, format, pass);
            va_end(pass);

            // glibc always reports the full length, so a negative result is a genuine
            // formatting failure (bad conversion, text longer than INT_MAX), not a short buffer.
            if (r < 0)
                throw Error("printf(): formatting failed for format \"%s\"", format);
            if ((size_t)r < size)
            {
                write(buffer, r);
                return;
            }
            size = (size_t)r + 1;
            heap.reset(new char[size]);
            buffer = heap.get();
        }
    }

    void Output::printfCR(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        vprintf(format, args);
        va_end(args);
        writeCR();
    }

    void Output::writeString(const char* s)
    {
        write(s, (int)strlen(s));
    }

    void Output::writeStringCR(const char* s)
    {
        writeString(s);
        writeCR();
    }

    void Output::writeCR()
    {
        writeChar('\n');
    }

    void Output::writeChar(char c)
    {
        writeByte((unsigned char)c);
    }

    void Output::writeArray(const Array<char>& a)
    {
        write(a.ptr(), a.size());
    }

    void Output::writeBinaryInt(int v)
    {
        unsigned int u = (unsigned int)v;
        unsigned char bytes[4] = {(unsigned char)(u & 0xFF), (unsigned char)((u >> 8) & 0xFF), (unsigned char)((u >> 16) & 0xFF),
                                  (unsigned char)((u >> 24) & 0xFF)};
        write(bytes, 4);
    }

    void Output::writeBinaryWord(unsigned short v)
    {
        unsigned char bytes[2] = {(unsigned char)(v & 0xFF), (unsigned char)((v >> 8) & 0xFF)};
        write(bytes, 2);
    }

    void Output::writeBinaryUInt16(unsigned short v)
    {
        writeBinaryWord(v);
    }

    void Output::writeBinaryFloat(float v)
    {
        unsigned int u;
        static_assert(sizeof(u) == sizeof(v), "float must be 32 bits");
        memcpy(&u, &v, sizeof(u));
        writeBinaryInt((int)u);
    }

    void Output::writePackedShort(short v)
    {
        // The reader takes a first byte >= 0x80 as the high half of a two-byte value, so the
        // lone low byte of a negative value would swallow the next byte of the stream.
        if (v < 0)
            throw Error("writePackedShort(): negative value %d", (int)v);
        if (v < 128)
        {
            writeByte((unsigned char)(v & 0xFF));
            return;
        }
        writeByte((unsigned char)((v >> 8) | 0x80));
        writeByte((unsigned char)(v & 0xFF));
    }

    void Output::writePackedUInt(unsigned int v)
    {
        if (v == 0)
        {
            writeByte(0);
            return;
        }
        while (v != 0)
        {
            if (v >= 0x80)
                writeByte((unsigned char)((v & 0x7F) | 0x80));
            else
                writeByte((unsigned char)v);
            v >>= 7;
        }
    }

    void bprintf(Array<char>& out, const char* format, ...)
    {
        ArrayOutput output(out);
        va_list args;
        va_start(args, format);
        output.vprintf(format, args);
        va_end(args);
        out.push(0);
    }
}
