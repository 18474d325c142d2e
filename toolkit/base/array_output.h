// ArrayOutput: an Output appending to a caller's Array<char>, the usual way savers build
// a result in memory. The array belongs to the caller and must outlive the output.
#pragma once

#include "base/output.h"

namespace velmor
{
    class ArrayOutput : public Output
    {
    public:
        // Empties target: the output always starts from nothing.
        explicit ArrayOutput(Array<char>& target);
        ~ArrayOutput() override;

        void write(const void* data, int size) override;
        void flush() override;
        long long tell() const override;

        void clear();

    private:
        Array<char>& _target;
    };
}
