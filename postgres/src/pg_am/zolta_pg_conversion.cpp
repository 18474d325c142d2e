/*
 * Copies text into fixed-size fields and turns a structure that can not be processed into an error
 * or a warning, as the configuration says.
 */
#include "zolta_pg_conversion.h"

#include <cstring>

#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_guard.h"

namespace zolta
{
    void ZoltaPgConversion::_copy(char* target, int size, const char* text)
    {
        // strncpy adds no terminator when the text fills the room, so the last byte is set
        // separately; size must be at least 1.
        std::strncpy(target, text, size - 1);
        target[size - 1] = 0;
    }

    void ZoltaPgConversion::rejectOrWarn(ZoltaCore& core, const char* label, const char* message)
    {
        int reject = 0;
        // reject stays 0, meaning a warning, if the call leaves it untouched.
        core.getConfigInt("reject_invalid_structures", reject);
        if (reject > 0)
        {
            if (message == nullptr)
                throw ZoltaPgError("%s: zolta unknown error", label);
            throw ZoltaPgError("%s: %s", label, message);
        }
        if (message == nullptr)
            zolta::zoltaPgReport(WARNING, "%s: zolta unknown error", label);
        else
            zolta::zoltaPgReport(WARNING, "%s: %s", label, message);
    }
}
