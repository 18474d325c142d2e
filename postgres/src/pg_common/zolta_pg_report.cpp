#include "zolta_pg_report.h"

#include <cstring>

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
        switch (_kind)
        {
        case NONE:
            return;
        case CANCELED:
            ereport(ERROR, (errcode(ERRCODE_QUERY_CANCELED), errmsg("error: %s", _message)));
            break;
        case FAILED:
            ereport(ERROR, (errmsg("error: %s", _message)));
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
