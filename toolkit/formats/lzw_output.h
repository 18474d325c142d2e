// LzwOutput: an Output whose bytes go into an LzwEncoder, so that the compact writers write
// the same way whether they compress or not. The encoder is not owned.
#pragma once

#include "base/output.h"

namespace velmor
{
    class LzwEncoder;

    class LzwOutput : public Output
    {
    public:
        explicit LzwOutput(LzwEncoder& encoder);
        ~LzwOutput() override;

        void write(const void* data, int size) override;
        void flush() override;
        long long tell() const override;
        void writeByte(unsigned char b) override;

    private:
        LzwEncoder* _encoder;
    };
}
