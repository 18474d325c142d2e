// The error classes of Kekule-structure finding. DearomatizationException is the common
// parent; NonUniqueDearomatizationException is raised when a unique Kekule structure is
// required and a group has several, so callers can catch exactly that case.
#pragma once

#include "base/exception.h"

namespace velmor
{
    VELMOR_DECLARE_ERROR(DearomatizationException, "dearomatization: ");
    VELMOR_ERROR_CLASS(NonUniqueDearomatizationException, DearomatizationException, "non-unique dearomatization: ");
}
