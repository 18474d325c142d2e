#include "api_frame.h"

namespace zolta
{
    void reportApiFailure(ZoltaCore* core, const char* message) noexcept
    {
        if (core == nullptr)
            return;
        try
        {
            core->error.readString(message, true);
        }
        catch (...)
        {
            // Out of memory for the text itself: the handler still hears of the failure.
        }
        if (core->error_handler != nullptr)
            core->error_handler(message, core->error_handler_context);
    }
}
