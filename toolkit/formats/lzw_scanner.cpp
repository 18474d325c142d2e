/*
 * Takes each byte from the decoder's get() as it is asked for, so reading only moves forward, and
 * calls that need a position, a length or a look ahead throw.
 */
#include "formats/lzw_scanner.h"

#include "formats/lzw_decoder.h"

using namespace velmor;

LzwScanner::LzwScanner(LzwDecoder& decoder) : _decoder(decoder)
{
}

LzwScanner::~LzwScanner() = default;

void LzwScanner::read(int length, void* buffer)
{
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // The end is not tested here: what a read past it gives is up to the decoder.
    for (int i = 0; i < length; i++)
        bytes[i] = static_cast<unsigned char>(_decoder.get());
}

// Throws even for a count of zero.
void LzwScanner::skip(int)
{
    throw Error("%s", "skip is not implemented");
}

bool LzwScanner::isEOF()
{
    return _decoder.isEOF();
}

int LzwScanner::lookNext()
{
    throw Error("%s", "lookNext is not implemented");
}

void LzwScanner::seek(long long, int)
{
    throw Error("%s", "seek is not implemented");
}

long long LzwScanner::length()
{
    throw Error("%s", "length is not implemented");
}

long long LzwScanner::tell()
{
    throw Error("%s", "tell is not implemented");
}

unsigned char LzwScanner::readByte()
{
    return static_cast<unsigned char>(_decoder.get());
}
