/*
 * Hands each written byte straight to the encoder, in order, and buffers nothing itself.
 */
#include "formats/lzw_output.h"

#include "formats/lzw_encoder.h"

using namespace velmor;

LzwOutput::LzwOutput(LzwEncoder& encoder) : _encoder(&encoder)
{
}

LzwOutput::~LzwOutput() = default;

void LzwOutput::write(const void* data, int size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; i++)
        _encoder->send(bytes[i]);
}

// Writes nothing out: the encoder's pending code stays open until its finish().
void LzwOutput::flush()
{
}

long long LzwOutput::tell() const
{
    return 0;
}

void LzwOutput::writeByte(unsigned char b)
{
    _encoder->send(b);
}
