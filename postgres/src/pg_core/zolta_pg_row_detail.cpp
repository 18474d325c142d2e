/*
 * Builds the detail text for one heap row: rowKey finds the table's key index, fetches the row by
 * its block and offset and lets the server write the key, and zoltaPgRowDetail puts that in front
 * of the detail of the value. Without a key the text is the value's detail alone.
 */
#include "zolta_pg_row_detail.h"

#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "access/genam.h"
#include "access/tableam.h"
#include "catalog/index.h"
#include "executor/tuptable.h"
#include "nodes/execnodes.h"
#include "utils/rel.h"
#include "utils/relcache.h"
#include "utils/snapmgr.h"
}

namespace zolta
{
    namespace
    {
        // "(id)=(42)", or null. The row is read whatever its visibility: a build sees rows
        // that no snapshot of the caller may, and an insert's row is its own.
        char* rowKey(Relation heap, uint32_t block, uint16_t offset)
        {
            // Stays null when the table has neither kind of key index, the key has an expression,
            // the row can not be fetched, or the server withholds the key from this user.
            char* volatile key = nullptr;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not read the key of a row: %s", [&] {
                Oid keyIndex = RelationGetPrimaryKeyIndex(heap);
                if (!OidIsValid(keyIndex))
                    keyIndex = RelationGetReplicaIndex(heap);
                if (OidIsValid(keyIndex))
                {
                    Relation index = index_open(keyIndex, AccessShareLock);
                    IndexInfo* info = BuildIndexInfo(index);
                    // A key made of plain columns needs no executor state.
                    if (info->ii_Expressions == NIL)
                    {
                        TupleTableSlot* slot = table_slot_create(heap, nullptr);
                        ItemPointerData tid;
                        ItemPointerSet(&tid, block, offset);
                        if (table_tuple_fetch_row_version(heap, &tid, SnapshotAny, slot))
                        {
                            // INDEX_MAX_KEYS is the most columns an index can have, so the arrays
                            // fit every key.
                            Datum values[INDEX_MAX_KEYS];
                            bool isnull[INDEX_MAX_KEYS];
                            // The null executor state is allowed only because keys with
                            // expressions were turned away above.
                            FormIndexDatum(info, slot, nullptr, values, isnull);
                            key = BuildIndexValueDescription(index, values, isnull);
                        }
                        // Dropped whether or not the row was found: the slot may hold a pin on the
                        // row's page, and that pin goes with it.
                        ExecDropSingleTupleTableSlot(slot);
                    }
                    index_close(index, AccessShareLock);
                }
            });
            return key;
        }
    }

    std::string zoltaPgRowDetail(RelationData* heap, uint32_t block, uint16_t offset, const char* value, int size)
    {
        std::string detail;
        if (heap != nullptr)
        {
            char* key = rowKey(heap, block, offset);
            if (key != nullptr)
            {
                // The key is copied into the string first, as the server allocated it and pfree
                // ends it. For id 42 the text begins "The row's key is (id)=(42). ".
                detail = std::string("The row's key is ") + key + ". ";
                pfree(key);
            }
        }
        return detail + zoltaPgValueDetail("value", value, size);
    }
}
