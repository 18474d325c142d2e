#include "zolta_pg_report.h"

#include <malloc.h>

#include <cstring>
#include <string>

#include "zolta_pg_encoding.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_interrupt.h"
#include "zolta_pg_server.h"

namespace zolta
{
    namespace
    {
        void copyBounded(char* target, size_t size, const char* text)
        {
            std::strncpy(target, text != nullptr ? text : "", size - 1);
            target[size - 1] = 0;
        }

        // The report's text as the server may take it, into out, which has room for every
        // byte escaped (four characters each). The text is made before the ERROR leaves
        // this frame by a jump, which runs no destructor.
        template <size_t SIZE>
        const char* validCopy(const char* text, char (&out)[SIZE]) noexcept
        {
            try
            {
                copyBounded(out, SIZE, zoltaPgValidMessage(text, static_cast<int>(std::strlen(text))).c_str());
            }
            catch (...)
            {
                copyBounded(out, SIZE, "(the text could not be escaped)");
            }
            return out;
        }
    }

    ZoltaPgDetailedError::ZoltaPgDetailedError(const velmor::Exception& cause, const char* detail,
                                               const char* hint) noexcept
        : velmor::Exception("%s", cause.message())
    {
        copyBounded(_detail, sizeof(_detail), detail);
        copyBounded(_hint, sizeof(_hint), hint);
    }

    void ZoltaPgReport::set(Kind kind, const char* message)
    {
        _kind = kind;
        copyBounded(_message, sizeof(_message), message);
    }

    void ZoltaPgReport::setDetail(const char* detail, const char* hint)
    {
        copyBounded(_detail, sizeof(_detail), detail);
        copyBounded(_hint, sizeof(_hint), hint);
    }

    void ZoltaPgReport::setFailure(const velmor::Exception& failure)
    {
        set(FAILED, failure.message());
        const ZoltaPgDetailedError* detailed = dynamic_cast<const ZoltaPgDetailedError*>(&failure);
        if (detailed != nullptr)
            setDetail(detailed->detail(), detailed->hint());
        else
            setDetail("");
    }

    // A computation that the server's cancel stopped fails with an error of its own; the
    // client is owed the cancel instead.
    void ZoltaPgReport::_takePendingCancel()
    {
        if (_kind == NONE || _kind == CANCELED)
            return;
        try
        {
            zoltaPgCheckInterrupts();
        }
        catch (const ZoltaPgCanceled& e)
        {
            set(CANCELED, e.message());
        }
        catch (const velmor::Exception&)
        {
            // The server could not process its interrupt: the failure is reported as it is.
        }
    }

    void ZoltaPgReport::raiseError()
    {
        _takePendingCancel();
        if (_kind == NONE)
            return;
        // A call that failed, or was cancelled, midway through a large structure leaves the
        // heap full of freed blocks between the live ones, which the allocator keeps
        // resident for the backend's lifetime: hand those pages back to the system, so that
        // the backend's size after the error is where it stood before the call.
        malloc_trim(0);
        if (_kind == UNKNOWN)
            ereport(ERROR, (errmsg("zolta unknown error")));
        char messageText[4 * sizeof(_message)];
        char detailText[4 * sizeof(_detail)];
        char hintText[4 * sizeof(_hint)];
        const char* message = validCopy(_message, messageText);
        const char* detail = _detail[0] != 0 ? validCopy(_detail, detailText) : nullptr;
        const char* hint = _hint[0] != 0 ? validCopy(_hint, hintText) : nullptr;
        if (_kind == CANCELED)
            ereport(ERROR, (errcode(ERRCODE_QUERY_CANCELED), errmsg("error: %s", message)));
        ereport(ERROR, (errmsg("error: %s", message), detail != nullptr ? errdetail("%s", detail) : 0,
                        hint != nullptr ? errhint("%s", hint) : 0));
    }

    bool ZoltaPgReport::warn(const char* label) const
    {
        if (_kind == NONE)
            return false;
        // A value that failed because the statement is being cancelled is no bad value.
        zoltaPgCheckInterrupts();
        if (_kind == UNKNOWN)
            zoltaPgReport(WARNING, "%s: zolta unknown error", label);
        else
            zoltaPgReportDetail(WARNING, _detail, "%s: %s", label, _message);
        return true;
    }
}
