// _PexalContextHandler and _TovanContextHandler: the session of one row-by-row match
// call, with the core's name of the search type and the prefix of the query's errors.
#pragma once

#include <string>

#include "pg_common/zolta_pg_common.h"

namespace zolta
{
    class ZoltaPgContextHandler : public ZoltaPgCommon::ZoltaSessionHandler
    {
    public:
        ZoltaPgContextHandler(int type, unsigned int functionOid, bool molecule);

        int searchType;
        // Always a valid string, empty for a type the core has no name for.
        velmor::Array<char> searchTypeName;
        // "Error while zolta<type> loading molecule" or "... loading a reaction".
        velmor::Array<char> errorPrefix;
    };

    // The name a target structure carries, for the warning about it: empty when it has none
    // or when the name cannot be read either. Only a cancel passes through.
    std::string zoltaPgTargetName(ZoltaServerFace& core, const char* bytes, int size);

    class _PexalContextHandler : public ZoltaPgContextHandler
    {
    public:
        _PexalContextHandler(int type, unsigned int functionOid) : ZoltaPgContextHandler(type, functionOid, true)
        {
        }
    };

    class _TovanContextHandler : public ZoltaPgContextHandler
    {
    public:
        _TovanContextHandler(int type, unsigned int functionOid) : ZoltaPgContextHandler(type, functionOid, false)
        {
        }
    };
}
