// apiFrame: the boundary shared by every exported call. It runs the operation on the
// calling thread's core and turns any failure into the session's error text, the error
// handler's call and the function's failure value, so no exception crosses into C.
#pragma once

#include "base/exception.h"
#include "session_registry.h"
#include "zolta_core.h"

namespace zolta
{
    // Records a failure on the core (when the lookup got that far) and calls its handler.
    void reportApiFailure(ZoltaCore* core, const char* message) noexcept;

    template <typename Result, typename Operation> Result apiFrame(Result failure, Operation&& operation) noexcept
    {
        ZoltaCore* core = nullptr;
        try
        {
            core = &currentSessionCore();
            return operation(*core);
        }
        catch (const velmor::Exception& e)
        {
            reportApiFailure(core, e.message());
        }
        catch (...)
        {
            reportApiFailure(core, "INTERNAL UNKNOWN ERROR");
        }
        return failure;
    }
}
