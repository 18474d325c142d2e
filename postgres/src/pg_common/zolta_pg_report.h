// ZoltaPgReport and the two outward forms of the error bridge: every function the server
// calls runs its body through zoltaPgErrorForm (failures end the statement) or, for the
// per-value work, zoltaPgWarningForm (failures warn and the value is NULL). No exception
// leaves towards the server, and the server's report is only made once every handler
// and destructor of the body has run.
#pragma once

#include <cstdint>

#include "base/array_memory.h"
#include "zolta_pg_error.h"
#include "zolta_pg_interrupt.h"

namespace zolta
{
    // The text of one pending report, held inline so that it outlives the exception.
    class ZoltaPgReport
    {
    public:
        enum Kind
        {
            NONE,
            CANCELED,
            FAILED,
            UNKNOWN
        };

        void set(Kind kind, const char* message);
        // The DETAIL and HINT lines of the report (the value or row that failed, the
        // remedy); empty for none.
        void setDetail(const char* detail, const char* hint = nullptr);
        // set, with the detail the failure carries, if any.
        void setFailure(const velmor::Exception& failure);
        // ERROR: "error: %s" (with the cancel code for a cancel) or "zolta unknown error";
        // returns only when nothing is pending. A failure while the server has a cancel
        // pending is reported as that cancel.
        void raiseError();
        // WARNING "%s: %s" with the label, or "%s: zolta unknown error", with the detail;
        // true when one was issued. Throws ZoltaPgCanceled instead when the server has a cancel pending.
        bool warn(const char* label) const;

    private:
        void _takePendingCancel();

        // Inline, as the report outlives the exception and an ERROR leaves by a jump that
        // runs no destructor.
        Kind _kind = NONE;
        char _message[velmor::Exception::MESSAGE_SIZE] = {};
        char _detail[ZoltaPgDetailedError::DETAIL_SIZE] = {};
        char _hint[ZoltaPgDetailedError::DETAIL_SIZE] = {};
    };

    template <typename Body>
    uintptr_t zoltaPgErrorForm(Body&& body)
    {
        ZoltaPgReport report;
        uintptr_t result = 0;
        try
        {
            ZoltaPgInterruptScope interrupts;
            // Each call of the server (each row of a statement) has the whole bound on
            // memory, whatever earlier calls left reserved.
            velmor::ArrayMemory::CallScope memory;
            result = body();
        }
        catch (const ZoltaPgCanceled& e)
        {
            report.set(ZoltaPgReport::CANCELED, e.message());
        }
        catch (const velmor::Exception& e)
        {
            report.setFailure(e);
        }
        catch (...)
        {
            report.set(ZoltaPgReport::UNKNOWN, "");
        }
        report.raiseError();
        return result;
    }

    // Returns false when the body failed and the WARNING was issued. A cancel is not a
    // failure of the value: it goes on to the enclosing ERROR form.
    template <typename Body>
    bool zoltaPgWarningForm(const char* label, Body&& body)
    {
        ZoltaPgReport report;
        try
        {
            body();
        }
        catch (const ZoltaPgCanceled&)
        {
            throw;
        }
        catch (const velmor::Exception& e)
        {
            report.setFailure(e);
        }
        catch (...)
        {
            report.set(ZoltaPgReport::UNKNOWN, "");
        }
        return !report.warn(label);
    }
}
