// BitOutWorker: packs fixed-width LZW codes most significant bit first into an Output, for
// the LZW encoder. A finished stream ends on a byte boundary, padded with zero bits.
#pragma once

#include <cstdint>

namespace velmor
{
    class Output;

    class BitOutWorker
    {
    public:
        BitOutWorker(int bits, Output& out);
        ~BitOutWorker();

        BitOutWorker(const BitOutWorker&) = delete;
        BitOutWorker& operator=(const BitOutWorker&) = delete;

        // The code is not masked: callers pass 0 .. 2^bits - 1 only.
        bool writeBits(int code);
        void close();

    private:
        int _bits;
        int _pending = 0;
        uint32_t _buffer = 0;
        Output& _out;
    };
}
