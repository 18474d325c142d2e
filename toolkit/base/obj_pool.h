// ObjPool: a Pool with the same slots and operations, used for small per-atom sets such
// as the attachment-point indices of template atoms.
#pragma once

#include "base/pool.h"

namespace velmor
{
    template <typename T> class ObjPool : public Pool<T>
    {
    };
}
