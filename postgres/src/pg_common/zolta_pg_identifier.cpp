/*
 * Runs caller-supplied names through the server's own name parser, then either quotes the parts
 * back into a text or looks the relation up. Each server call sits under a guard, so a server
 * error reaches the C++ caller as an exception.
 */
#include "zolta_pg_identifier.h"

#include "base/output.h"
#include "zolta_pg_error.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

namespace zolta
{
    namespace
    {
        const char* quotedPart(const char* part)
        {
            const char* volatile quoted = nullptr;
            zoltaPgGuardedCall<ZoltaPgError>("%s", [&] {
                quoted = quote_identifier(part);
            });
            return quoted;
        }
    }

    void ZoltaPgIdentifier::append(velmor::Output& out, const char* name, int maxParts)
    {
        List* volatile parts = nullptr;
        zoltaPgGuardedCall<ZoltaPgError>("%s", [&] {
#if PG_VERSION_NUM >= 160000
            parts = stringToQualifiedNameList(name, nullptr);
#else
            parts = stringToQualifiedNameList(name);
#endif
            // With maxParts 1, "a.b" gives two parts and is refused; the ERROR raised here is
            // caught by the surrounding guard and leaves as ZoltaPgError.
            if (list_length(parts) > maxParts)
                ereport(ERROR, (errcode(ERRCODE_INVALID_NAME), errmsg("improper qualified name: %s", name)));
        });
        ListCell* cell = nullptr;
        bool first = true;
        foreach (cell, parts)
        {
            if (!first)
                out.writeChar('.');
            // Parts are quoted one by one, so Public."My Tab" is written as public."My Tab".
            out.writeString(quotedPart(strVal(lfirst(cell))));
            first = false;
        }
    }

    bool ZoltaPgIdentifier::relationExists(const char* name)
    {
        volatile bool exists = false;
        zoltaPgGuardedCall<ZoltaPgError>("%s", [&] {
#if PG_VERSION_NUM >= 160000
            List* parts = stringToQualifiedNameList(name, nullptr);
#else
            List* parts = stringToQualifiedNameList(name);
#endif
            // The last argument makes a missing relation yield InvalidOid, hence false, while a
            // malformed name still throws. NoLock means that the answer can be outdated as soon as
            // it is returned.
            exists = OidIsValid(RangeVarGetRelid(makeRangeVarFromNameList(parts), NoLock, true));
        });
        return exists;
    }
}
