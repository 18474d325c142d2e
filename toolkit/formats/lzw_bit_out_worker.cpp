/*
 * Gathers codes in a 32-bit buffer and writes out each byte as it fills.
 */
#include "formats/lzw_bit_out_worker.h"

#include "base/output.h"

using namespace velmor;

BitOutWorker::BitOutWorker(int bits, Output& out) : _bits(bits), _out(out)
{
}

BitOutWorker::~BitOutWorker()
{
    close();
}

bool BitOutWorker::writeBits(int code)
{
    // Places the code right below the pending bits: a 12-bit ABC writes byte AB and leaves C
    // pending.
    _buffer |= static_cast<uint32_t>(code) << (32 - _pending - _bits);
    _pending += _bits;
    while (_pending >= 8)
    {
        _out.writeByte(static_cast<unsigned char>(_buffer >> 24));
        _buffer <<= 8;
        _pending -= 8;
    }
    return true;
}

void BitOutWorker::close()
{
    if (_pending > 0)
        _out.writeByte(static_cast<unsigned char>(_buffer >> 24));
    _pending = 0;
    _buffer = 0;
}
