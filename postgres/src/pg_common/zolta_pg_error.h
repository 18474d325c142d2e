// ZoltaPgError and ZoltaPgCanceled: the exceptions of the server-facing code. A cancel
// keeps its own class so that it reaches the client as a cancel, not as a plain error.
#pragma once

#include "base/exception.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgError, "zolta-postgres: ");
    VELMOR_DECLARE_ERROR(ZoltaPgCanceled, "zolta-postgres: canceled: ");
}
