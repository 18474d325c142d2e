// The entry of the index structure check (ZoltaPgStructureCheck). It is no SQL function of
// the extension: the install script declares none, and the module gives it no function
// information record, so CREATE FUNCTION cannot name it. The server tests' own library
// (postgres/tests/structure_check) looks it up in the loaded module and calls it with its
// call frame; docs/index_format.md says how to run it by hand.
#include <cstring>
#include <string>
#include <vector>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_core/zolta_pg_structure_check.h"
#include "pg_zolta_update.h"

extern "C"
{
#include "access/genam.h"
#include "catalog/pg_class.h"
#include "commands/defrem.h"
#include "utils/array.h"
#include "utils/rel.h"
}

extern "C"
{
    // (index regclass) -> text[]: one element per disagreement, none for a sound index.
    Datum zolta_pg_check_structure(PG_FUNCTION_ARGS);
    Datum zolta_pg_check_structure(PG_FUNCTION_ARGS)
    {
        // Plain server calls until the body: no C++ object is alive yet.
        Relation index = index_open(PG_GETARG_OID(0), AccessShareLock);
        const char* method = get_am_name(index->rd_rel->relam);
        if (index->rd_rel->relkind != RELKIND_INDEX || method == nullptr || std::strcmp(method, "zolta") != 0)
            ereport(ERROR, (errcode(ERRCODE_WRONG_OBJECT_TYPE),
                            errmsg("zolta: \"%s\" is not a zolta index", RelationGetRelationName(index))));
        // The rows this transaction inserted are part of the index checked.
        zolta::zoltaFlushPendingInserts(index);
        const uintptr_t result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zolta::ZoltaPgStructureCheck check(index);
            check.run();
            const std::vector<std::string>& findings = check.findings();
            ArrayType* array = nullptr;
            zolta::zoltaPgGuardedCall<zolta::ZoltaPgServerFailure>("%s", [&] {
                Datum* items = static_cast<Datum*>(palloc(sizeof(Datum) * (findings.size() + 1)));
                for (size_t i = 0; i < findings.size(); i++)
                    items[i] = CStringGetTextDatum(findings[i].c_str());
                array = construct_array(items, static_cast<int>(findings.size()), TEXTOID, -1, false, TYPALIGN_INT);
            });
            return reinterpret_cast<uintptr_t>(array);
        });
        index_close(index, AccessShareLock);
        PG_RETURN_ARRAYTYPE_P(reinterpret_cast<ArrayType*>(result));
    }
}
