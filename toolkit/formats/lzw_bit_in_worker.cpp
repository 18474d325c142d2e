/*
 * Collects input bytes at the top of a 32-bit buffer and cuts codes off from there.
 */
#include "formats/lzw_bit_in_worker.h"

#include "base/scanner.h"

using namespace velmor;

BitInWorker::BitInWorker(int bits, Scanner& in) : _bits(bits), _in(in)
{
}

bool BitInWorker::isEOF()
{
    return _in.isEOF() && _buffered < _bits;
}

bool BitInWorker::readBits(int& code)
{
    if (_in.isEOF())
    {
        if (_buffered < _bits)
            return false;
    }
    else
    {
        while (_buffered < _bits)
        {
            _buffer |= static_cast<uint32_t>(_in.readByte()) << (24 - _buffered);
            _buffered += 8;
            if (_in.isEOF())
                break;
        }
    }
    // With 12-bit codes, bytes AB CD give code ABC and leave the four bits of D buffered.
    code = static_cast<int>(_buffer >> (32 - _bits));
    _buffer <<= _bits;
    _buffered -= _bits;
    return true;
}
