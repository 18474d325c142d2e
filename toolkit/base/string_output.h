// StringOutput: an Output appending to a caller's std::string, keeping any text already
// there in front. The string belongs to the caller and must outlive the output.
#pragma once

#include <string>

#include "base/output.h"

namespace velmor
{
    class StringOutput : public Output
    {
    public:
        explicit StringOutput(std::string& target);
        ~StringOutput() override;

        void write(const void* data, int size) override;
        void flush() override;
        long long tell() const override;

        void clear();

    private:
        std::string& _target;
    };
}
