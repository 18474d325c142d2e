#include "graph/crc32.h"

#include <cstring>

using namespace velmor;

CRC32::CRC32()
{
    // Reflected table of the polynomial 0x04C11DB7 (bit-reversed 0xEDB88320).
    for (unsigned i = 0; i < 256; i++)
    {
        unsigned value = i;
        for (int step = 0; step < 8; step++)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        _table[i] = value;
    }
}

CRC32::CRC32(const CRC32& other)
{
    std::memcpy(_table, other._table, sizeof(_table));
}

CRC32& CRC32::operator=(const CRC32& other)
{
    std::memcpy(_table, other._table, sizeof(_table));
    return *this;
}

CRC32::~CRC32() = default;

namespace
{
    // Built during program start-up and read-only afterwards; a function-local static
    // keeps it safe to use from other static initialisers as well.
    const CRC32& _instance()
    {
        static const CRC32 instance;
        return instance;
    }

    const CRC32& _startupInstance = _instance();
}

unsigned CRC32::get(const char* text)
{
    return get(text, static_cast<int>(std::strlen(text)));
}

unsigned CRC32::get(const char* data, int length)
{
    if (length <= 0)
        return 0;
    const unsigned* table = _instance()._table;
    unsigned crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; i++)
        crc = (crc >> 8) ^ table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}
