#include "formats/lzw_decoder.h"

#include <algorithm>

#include "formats/lzw_dict.h"
#include "formats/lzw_expansion_cache.h"

using namespace velmor;

LzwDecoder::LzwDecoder(LzwDict& dict, Scanner& in) : _dict(dict), _bitIn(dict.getBitCodeSize(), in)
{
}

bool LzwDecoder::isEOF()
{
    return _bitIn.isEOF() && _stack.size() == 0;
}

int LzwDecoder::get()
{
    if (_stack.size() > 0)
        return _stack.pop();
    if (_bitIn.isEOF())
        throw Error("%s", "end of stream");
    int code = 0;
    _bitIn.readBits(code);
    // Every stored prefix lies below its own code, so this ends.
    const int alphabet = _dict.getAlphabetSize();
    while (code > alphabet)
    {
        _stack.push(_dict.getChar(code));
        code = _dict.getPrefix(code);
    }
    return code;
}

void LzwDecoder::decodeAll(Array<char>& out)
{
    while (_stack.size() > 0)
        out.push(static_cast<char>(_stack.pop()));
    const int alphabet = _dict.getAlphabetSize();
    while (!_bitIn.isEOF())
    {
        int code = 0;
        _bitIn.readBits(code);
        // The string of a code is walked from its last byte back to its first.
        const int start = out.size();
        while (code > alphabet)
        {
            out.push(static_cast<char>(_dict.getChar(code)));
            code = _dict.getPrefix(code);
        }
        out.push(static_cast<char>(code));
        std::reverse(out.ptr() + start, out.ptr() + out.size());
    }
}

namespace
{
    // The bit reader of BitInWorker over bytes in memory, handing each code to expand(code,
    // out, room), which gives the bytes written or -1 for too little room.
    template <typename Expand> void decodeCodes(int bits, const char* data, int length, Array<char>& out, Expand expand)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
        // A code cut off by the end of the input comes out with zero bits in place of the
        // missing ones and ends the stream.
        uint32_t buffer = 0;
        int buffered = 0;
        int pos = 0;
        int used = out.size();
        char* put = out.ptr();
        while (pos < length || buffered >= bits)
        {
            if (pos < length)
                while (buffered < bits)
                {
                    buffer |= static_cast<uint32_t>(bytes[pos++]) << (24 - buffered);
                    buffered += 8;
                    if (pos >= length)
                        break;
                }
            int code = static_cast<int>(buffer >> (32 - bits));
            buffer <<= bits;
            buffered -= bits;

            int written;
            while ((written = expand(code, put + used, out.size() - used)) < 0)
            {
                out.resize(2 * out.size() + 64);
                put = out.ptr();
            }
            used += written;
        }
        out.resize(used);
    }
}

void LzwDecoder::decodeBytes(LzwDict& dict, const char* data, int length, Array<char>& out)
{
    decodeCodes(dict.getBitCodeSize(), data, length, out, [&dict](int code, char* put, int room) {
        // The string of a code is walked from its last byte back to its first.
        const int written = dict.expandReversed(code, put, room);
        if (written > 0)
            std::reverse(put, put + written);
        return written;
    });
}

void LzwDecoder::decodeBytes(LzwDict& dict, const char* data, int length, Array<char>& out, LzwExpansionCache& cache)
{
    decodeCodes(dict.getBitCodeSize(), data, length, out,
                [&dict, &cache](int code, char* put, int room) { return cache.expand(dict, code, put, room); });
}
