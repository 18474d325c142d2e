#include "zolta_pg_report.h"

#include <cstring>

#include "zolta_pg_encoding.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_interrupt.h"
#include "zolta_pg_server.h"

namespace zolta
{
    void ZoltaPgReport::set(Kind kind, const char* message)
    {
        _kind = kind;
        std::strncpy(_message, message, sizeof(_message) - 1);
        _message[sizeof(_message) - 1] = 0;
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
        // Every escaped byte takes four characters.
        char message[4 * sizeof(_message)];
        switch (_kind)
        {
        case NONE:
            return;
        case CANCELED:
            ereport(ERROR, (errcode(ERRCODE_QUERY_CANCELED),
                            errmsg("error: %s", zoltaPgValidText(_message, message, sizeof(message)))));
            break;
        case FAILED:
            ereport(ERROR, (errmsg("error: %s", zoltaPgValidText(_message, message, sizeof(message)))));
            break;
        case UNKNOWN:
            ereport(ERROR, (errmsg("zolta unknown error")));
            break;
        }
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
            zoltaPgReport(WARNING, "%s: %s", label, _message);
        return true;
    }
}
