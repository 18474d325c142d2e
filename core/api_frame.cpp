#include "api_frame.h"

namespace zolta
{
    void reportApiFailure(ZoltaCore* core, const char* message) noexcept
    {
        if (core == nullptr)
            return;
        try
        {
            core->errorText().readString(message, true);
        }
        catch (...)
        {
            // Out of memory for the text itself: the handler still hears of the failure.
        }
        core->callErrorHandler(message);
    }
}
