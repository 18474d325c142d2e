#include "pg_zolta_context_handler.h"

#include "base/array_output.h"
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

    std::string zoltaPgTargetName(ZoltaCore& core, const char* bytes, int size)
    {
        try
        {
            const char* found = core.getNameCore(bytes, size);
            return found != nullptr ? found : "";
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
