// ZoltaPgError, ZoltaPgCanceled and ZoltaPgServerFailure: the exceptions of the
// server-facing code. A cancel keeps its own class so that it reaches the client as a
// cancel, not as a plain error.
#pragma once

#include <string>

#include "base/exception.h"
#include "zolta_pg_interrupt.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgError, "zolta-postgres: ");
    VELMOR_DECLARE_ERROR(ZoltaPgCanceled, "zolta-postgres: canceled: ");

    // A server error carrying the server's message alone, so that the storage classes can
    // rethrow it with their own message and numbers.
    class ZoltaPgServerFailure : public velmor::Exception
    {
    public:
        explicit ZoltaPgServerFailure(const char* format, ...) VELMOR_PRINTF(2, 3) : velmor::Exception("%s", "")
        {
            va_list args;
            va_start(args, format);
            _appendV(format, args);
            va_end(args);
        }
    };

    // A failure told together with the value or row it concerns: the message of the
    // failing class, unchanged, a DETAIL line for the server's report (the start of the
    // value, or the row's key) and, where there is one, a HINT with the remedy. Never a
    // cancel, which keeps its own class.
    class ZoltaPgDetailedError : public velmor::Exception
    {
    public:
        static constexpr int DETAIL_SIZE = 512;

        ZoltaPgDetailedError(const velmor::Exception& cause, const char* detail, const char* hint = nullptr) noexcept;
        const char* detail() const noexcept
        {
            return _detail;
        }
        const char* hint() const noexcept
        {
            return _hint;
        }

    private:
        char _detail[DETAIL_SIZE];
        char _hint[DETAIL_SIZE];
    };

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
        catch (const ZoltaPgDetailedError& e)
        {
            zoltaPgCheckInterrupts();
            throw ZoltaPgDetailedError(ZoltaPgError("%s: %s", label, e.message()), e.detail(), e.hint());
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

    // Runs body; a failure of its own (neither a cancel nor one that names its value
    // already) goes on with the DETAIL line that describe() gives, and the HINT, if any.
    template <typename Describe, typename Body>
    auto withDetail(Describe&& describe, Body&& body, const char* hint = nullptr) -> decltype(body())
    {
        try
        {
            return body();
        }
        catch (const ZoltaPgCanceled&)
        {
            throw;
        }
        catch (const ZoltaPgDetailedError&)
        {
            throw;
        }
        catch (const velmor::Exception& e)
        {
            const std::string detail = describe();
            throw ZoltaPgDetailedError(e, detail.c_str(), hint);
        }
    }
}
