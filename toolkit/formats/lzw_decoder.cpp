#include "formats/lzw_decoder.h"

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
