// ZoltaError: the exception of the cartridge core; every failure of a session operation
// reaches the C API or the server bridge as one of these (or as a toolkit error).
#pragma once

#include "base/exception.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaError, "zolta: ");
}
