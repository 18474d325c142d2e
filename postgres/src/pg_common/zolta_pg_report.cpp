#include "zolta_pg_report.h"

#include <cstring>

#include "zolta_pg_encoding.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

namespace zolta
{
    void ZoltaPgReport::set(Kind kind, const char* message)
    {
        _kind = kind;
        std::strncpy(_message, message, sizeof(_message) - 1);
        _message[sizeof(_message) - 1] = 0;
    }

    void ZoltaPgReport::raiseError() const
    {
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
        if (_kind == UNKNOWN)
            zoltaPgReport(WARNING, "%s: zolta unknown error", label);
        else
            zoltaPgReport(WARNING, "%s: %s", label, _message);
        return true;
    }
}
