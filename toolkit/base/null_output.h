// NullOutput: an Output that discards everything, for callers that need a sink but not
// the bytes (measuring runs, disabled logs).
#pragma once

#include "base/output.h"

namespace velmor
{
    class NullOutput : public Output
    {
    public:
        NullOutput() = default;
        ~NullOutput() override;

        void write(const void* data, int size) override;
        void flush() override;
    };
}
