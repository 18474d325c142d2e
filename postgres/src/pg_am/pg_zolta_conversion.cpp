/*
 * Decides what becomes of a value whose conversion failed: an error that ends the statement, or a
 * warning after which runWith hands back SQL NULL.
 */
#include "pg_zolta_conversion.h"

#include <cstring>
#include <string>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"

namespace zolta
{
    void ZoltaPgConversion::_copy(char* target, int size, const char* text)
    {
        // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
        // hand; size must be at least 1.
        std::strncpy(target, text, size - 1);
        target[size - 1] = 0;
    }

    void ZoltaPgConversion::rejectOrWarn(ZoltaServerFace& core, const char* label, const char* message, uintptr_t input)
    {
        int reject = 0;
        core.getConfigInt("reject_invalid_structures", reject);
        const std::string detail = zoltaPgDescribeDatum("input", input);
        // The text is quoted before this choice, so the error and the warning carry the same
        // DETAIL.
        if (reject > 0)
        {
            if (message == nullptr)
                throw ZoltaPgDetailedError(ZoltaPgError("%s: zolta unknown error", label), detail.c_str());
            throw ZoltaPgDetailedError(ZoltaPgError("%s: %s", label, message), detail.c_str());
        }
        if (message == nullptr)
            zolta::zoltaPgReportDetail(WARNING, detail.c_str(), "%s: zolta unknown error", label);
        else
            zolta::zoltaPgReportDetail(WARNING, detail.c_str(), "%s: %s", label, message);
    }
}
