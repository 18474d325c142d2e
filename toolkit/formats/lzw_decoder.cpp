#include "formats/lzw_decoder.h"

#include <algorithm>

#include "formats/lzw_dict.h"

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

void LzwDecoder::decodeBytes(LzwDict& dict, const char* data, int length, Array<char>& out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    const int bits = dict.getBitCodeSize();
    // The bit reader of BitInWorker: a code cut off by the end of the input comes out with
    // zero bits in place of the missing ones and ends the stream.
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

        // The string of a code is walked from its last byte back to its first.
        int written;
        while ((written = dict.expandReversed(code, put + used, out.size() - used)) < 0)
        {
            out.resize(2 * out.size() + 64);
            put = out.ptr();
        }
        std::reverse(put + used, put + used + written);
        used += written;
    }
    out.resize(used);
}
