// LzwDecoder: expands an LZW code stream through a shared dictionary that already holds
// every string its encoder used; it never adds strings. Several decoders may read one
// dictionary at once as long as nobody encodes with it meanwhile.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "formats/lzw_bit_in_worker.h"

namespace velmor
{
    class LzwDict;
    class LzwExpansionCache;
    class Scanner;

    class LzwDecoder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "LZW decoder: ");

        LzwDecoder(LzwDict& dict, Scanner& in);

        LzwDecoder(const LzwDecoder&) = delete;
        LzwDecoder& operator=(const LzwDecoder&) = delete;

        bool isEOF();
        // The next byte; the bytes of a long code carry over to the following calls.
        int get();
        // Appends every byte left in the stream to out, as calls of get until isEOF would
        // give them: a stored record expanded in one pass rather than a call per byte.
        void decodeAll(Array<char>& out);
        // Appends the expansion of a whole code stream held in memory, the bytes that a
        // decoder over a scanner of data would give: a stored record expanded without a
        // virtual call per byte.
        static void decodeBytes(LzwDict& dict, const char* data, int length, Array<char>& out);
        // The same, with the strings of the codes copied from (and kept in) a reader's cache.
        static void decodeBytes(LzwDict& dict, const char* data, int length, Array<char>& out,
                                LzwExpansionCache& cache);

    private:
        LzwDict& _dict;
        BitInWorker _bitIn;
        Array<unsigned char> _stack;
    };
}
