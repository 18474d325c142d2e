// CRC32: the CRC-32 of ISO-HDLC (the one zlib computes) over strings and byte ranges;
// used for the codes of pseudo-atom labels and template names.
#pragma once

namespace velmor
{
    class CRC32
    {
    public:
        CRC32();
        CRC32(const CRC32& other);
        CRC32& operator=(const CRC32& other);
        virtual ~CRC32();

        // NUL-terminated string, the NUL not included.
        static unsigned get(const char* text);
        // A length of 0 or less gives 0.
        static unsigned get(const char* data, int length);

    private:
        unsigned _table[256];
    };
}
