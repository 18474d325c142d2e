// ZoltaPgError and ZoltaPgCanceled: the exceptions of the server-facing code. A cancel
// keeps its own class so that it reaches the client as a cancel, not as a plain error.
#pragma once

#include "base/exception.h"
#include "zolta_pg_interrupt.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgError, "zolta-postgres: ");
    VELMOR_DECLARE_ERROR(ZoltaPgCanceled, "zolta-postgres: canceled: ");

    // Runs body; its toolkit failures become ZoltaPgError "%s: %s" with the label (or "%s:
    // zolta unknown error" for anything else), while a cancel stays a cancel, also when the
    // failure is the toolkit's answer to a cancel the server has pending.
    template <typename Body> auto labelledCall(const char* label, Body&& body) -> decltype(body())
    {
        try
        {
            return body();
        }
        catch (const ZoltaPgCanceled&)
        {
            throw;
        }
        catch (const velmor::Exception& e)
        {
            zoltaPgCheckInterrupts();
            throw ZoltaPgError("%s: %s", label, e.message());
        }
        catch (...)
        {
            zoltaPgCheckInterrupts();
            throw ZoltaPgError("%s: zolta unknown error", label);
        }
    }
}
