// Module start-up: the magic block the server checks when it loads the library, and
// _PG_init, which registers the relation options of zolta indexes.
#include "pg_zolta_build.h"

#include "pg_common/zolta_pg_relation_options.h"
#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "access/reloptions.h"
#include "storage/lockdefs.h"
}

extern "C"
{
    PG_MODULE_MAGIC;
}

namespace zolta
{
    namespace
    {
        // One per backend; the server hands it out when the library is loaded.
        relopt_kind relationOptionKind = RELOPT_KIND_LOCAL;
    }

    uint32_t zoltaPgRelationOptionKind()
    {
        return static_cast<uint32_t>(relationOptionKind);
    }
}

extern "C"
{
    void _PG_init(void);
    void _PG_init(void)
    {
        using zolta::ZoltaPgRelationOptions;
        zolta::relationOptionKind = add_reloption_kind();
        for (int i = 0; i < ZoltaPgRelationOptions::COUNT; i++)
            add_int_reloption(zolta::relationOptionKind, ZoltaPgRelationOptions::name(i), "",
                              ZoltaPgRelationOptions::notGiven(i), ZoltaPgRelationOptions::minimum(i),
                              ZoltaPgRelationOptions::maximum(i), AccessExclusiveLock);
    }
}
