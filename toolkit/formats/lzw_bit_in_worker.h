// BitInWorker: reads the fixed-width codes of an LZW code stream from a Scanner, most
// significant bit first; the LZW decoder's input.
#pragma once

#include <cstdint>

namespace velmor
{
    class Scanner;

    class BitInWorker
    {
    public:
        BitInWorker(int bits, Scanner& in);

        BitInWorker(const BitInWorker&) = delete;
        BitInWorker& operator=(const BitInWorker&) = delete;

        bool isEOF();
        // A code cut off by the end of the input comes out with zero bits in place of the
        // missing ones; isEOF holds from then on.
        bool readBits(int& code);

    private:
        int _bits;
        int _buffered = 0;
        uint32_t _buffer = 0;
        Scanner& _in;
    };
}
