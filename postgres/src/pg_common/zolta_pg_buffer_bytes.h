// ZoltaPgBufferBytes: the integers of block payloads, always little-endian whatever the
// machine, so that an index reads the same on every server.
#pragma once

#include <cstdint>

namespace zolta
{
    namespace ZoltaPgBufferBytes
    {
        // The bytes are read as unsigned because a negative plain char would sign-extend and set
        // the higher bits of the result.
        inline int32_t readLe32(const char* p)
        {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
            return static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                                        (uint32_t(b[3]) << 24));
        }

        inline void writeLe32(char* p, int32_t value)
        {
            // Shifting the unsigned value gives the same bytes on any machine: -2 becomes
            // 0xFFFFFFFE and is stored as FE FF FF FF.
            const uint32_t v = static_cast<uint32_t>(value);
            for (int i = 0; i < 4; i++)
                p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }

        inline uint16_t readLe16(const char* p)
        {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
            // Both bytes promote to int, where the largest result, 0xFFFF, fits without touching
            // the sign.
            return static_cast<uint16_t>(b[0] | (b[1] << 8));
        }

        inline void writeLe16(char* p, uint16_t value)
        {
            p[0] = static_cast<char>(value & 0xFF);
            p[1] = static_cast<char>(value >> 8);
        }

        inline uint64_t readLe64(const char* p)
        {
            // Each half passes through uint32_t before it is widened; a low half of 0x80000000
            // left as int32_t would sign-extend and overwrite the high half with ones.
            return static_cast<uint32_t>(readLe32(p)) | (uint64_t(static_cast<uint32_t>(readLe32(p + 4))) << 32);
        }

        inline void writeLe64(char* p, uint64_t value)
        {
            writeLe32(p, static_cast<int32_t>(static_cast<uint32_t>(value)));
            writeLe32(p + 4, static_cast<int32_t>(static_cast<uint32_t>(value >> 32)));
        }
    }
}
