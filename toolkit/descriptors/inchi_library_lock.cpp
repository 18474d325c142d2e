/*
 * Provides the mutex that callers hold around InChI library calls.
 */
#include "descriptors/inchi_library_lock.h"

namespace velmor
{
    std::mutex& InchiLibraryLock::mutex()
    {
        static std::mutex lock;
        return lock;
    }
}
