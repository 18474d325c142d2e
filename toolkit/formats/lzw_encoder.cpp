/*
 * Greedy LZW matching: send() keeps the code of the longest string matched so far and writes it
 * only when the next byte does not extend it; finish() writes the last one.
 */
#include "formats/lzw_encoder.h"

#include "formats/lzw_dict.h"

using namespace velmor;

LzwEncoder::LzwEncoder(LzwDict& dict, Output& out) : _dict(dict), _bitOut(dict.getBitCodeSize(), out)
{
    _dict.ensureChained();
}

LzwEncoder::~LzwEncoder()
{
    if (!_finished)
        finish();
}

void LzwEncoder::start()
{
    _finished = false;
}

void LzwEncoder::send(int byte)
{
    if (_pending == -1)
    {
        // The mask turns a byte passed as -1 into 255, which cannot be taken for the "nothing
        // pending" mark.
        _pending = byte & 0xFF;
        return;
    }
    _last = static_cast<unsigned char>(byte);
    const int hash = _dict.hashFunction(_pending, _last);
    const int code = _dict.dictSearch(_pending, _last, hash);
    if (code == -1)
    {
        // For "abab", with neither pair known yet, this branch writes a, then b.
        _dict.addElem(_pending, _last, hash);
        _bitOut.writeBits(_pending);
        _pending = _last;
    }
    else
        _pending = code;
}

void LzwEncoder::finish()
{
    if (_finished)
        return;
    if (_pending != -1)
        _bitOut.writeBits(_pending);
    _bitOut.close();
    _pending = -1;
    _finished = true;
}
