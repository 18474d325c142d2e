#include "pg_zolta_context_handler.h"

#include <cstring>

#include "base/array_output.h"
#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"

namespace zolta
{
    ZoltaPgContextHandler::ZoltaPgContextHandler(int type, unsigned int functionOid, bool molecule)
        : ZoltaSessionHandler(functionOid), searchType(type)
    {
        ZoltaPgCommon::getSearchTypeString(type, searchTypeName, molecule);
        if (searchTypeName.size() == 0)
            searchTypeName.push(0);
        setFunctionName(searchTypeName.ptr());
        velmor::ArrayOutput out(errorPrefix);
        out.printf("Error while zolta%s loading %s", searchTypeName.ptr(), molecule ? "molecule" : "a reaction");
        out.writeChar(0);
    }

    std::string zoltaPgTargetName(ZoltaServerFace& core, const char* bytes, int size)
    {
        try
        {
            // As much of the name as a value's DETAIL line quotes of the value: a name
            // line runs to the end of its input, and a warning per row with all of it
            // would flood the client and the log.
            constexpr int QUOTED_NAME_BYTES = 60;
            const char* found = core.getNameCore(bytes, size);
            if (found == nullptr)
                return "";
            return zoltaPgTextHead(found, static_cast<int>(std::strlen(found)), QUOTED_NAME_BYTES);
        }
        catch (const ZoltaPgCanceled&)
        {
            throw;
        }
        catch (...)
        {
            return "";
        }
    }
}
