// Error classes of the toolkit's containers. The containers are templates, so their
// errors live at namespace level rather than nested in each instantiation.
#pragma once

#include "base/exception.h"

namespace velmor
{
    VELMOR_DECLARE_ERROR(ArrayError, "array: ");
    // An array growth that the bound on a call's memory refuses (ArrayMemory): the input
    // asks for more than a call may hold, which a caller may treat as a refused input
    // rather than a fault of the code.
    class ArrayMemoryError : public ArrayError
    {
    public:
        explicit ArrayMemoryError(const char* format, ...) VELMOR_PRINTF(2, 3) : ArrayError("%s", "")
        {
            va_list args;
            va_start(args, format);
            _appendV(format, args);
            va_end(args);
        }
    };
    VELMOR_DECLARE_ERROR(CyclicArrayError, "cyclic array: ");
    VELMOR_DECLARE_ERROR(QueueError, "queue: ");
    VELMOR_DECLARE_ERROR(NullableError, "Nullable: ");
    // Declared for a fixed-capacity deque; no container of the toolkit throws it.
    VELMOR_DECLARE_ERROR(FixedDequeError, "FixedDeque: ");
    VELMOR_DECLARE_ERROR(PtrArrayError, "ptr array: ");
    VELMOR_DECLARE_ERROR(PoolError, "pool: ");
    VELMOR_DECLARE_ERROR(PtrReusablePoolError, "ptr reusable pool: ");
}
