/*
 * Ignores the arguments of a write, so no data is read.
 */
#include "base/null_output.h"

namespace velmor
{
    NullOutput::~NullOutput()
    {
    }

    void NullOutput::write(const void* /*data*/, int /*size*/)
    {
    }

    void NullOutput::flush()
    {
    }
}
