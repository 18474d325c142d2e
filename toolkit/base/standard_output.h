// StandardOutput: an Output over the process's stdout stream, counting the bytes it wrote
// (that count is its tell()).
#pragma once

#include "base/output.h"

namespace velmor
{
    class StandardOutput : public Output
    {
    public:
        StandardOutput() = default;
        ~StandardOutput() override;

        void write(const void* data, int size) override;
        // stdout is buffered, so a full disk or closed pipe often shows only here: reported
        // as a write error rather than lost.
        void flush() override;
        long long tell() const override;

    private:
        long long _count = 0;
    };
}
