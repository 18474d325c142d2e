#include "zolta_pg_released_scope.h"

namespace zolta
{
    namespace
    {
        // Only the backend thread frees server-owned objects; scopes may nest when one
        // freed object's memory context holds another's.
        int liveScopes = 0;
    }

    ZoltaPgReleasedScope::ZoltaPgReleasedScope()
    {
        liveScopes++;
    }

    ZoltaPgReleasedScope::~ZoltaPgReleasedScope()
    {
        liveScopes--;
    }

    bool ZoltaPgReleasedScope::active()
    {
        return liveScopes > 0;
    }
}
