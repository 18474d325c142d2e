/*
 * Removes from an index's two shadow tables the rows whose structure is gone, then offers the
 * space of earlier deletions to new rows. When the metapage carries the mark, run clears it and
 * passes each table to cleanTable, which takes on the owner's role and opens the SPI connection
 * that collectStale and deleteRows work through. collectStale gathers row addresses in memory and
 * deleteRows removes them in chunks. offerFreedSpace comes last, under the caller's own role, and
 * works on heap pages instead of through SQL.
 */
#include "zolta_pg_shadow_cleanup.h"

#include <string>
#include <vector>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_interrupt.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_index.h"
#include "zolta_pg_shadow_table.h"

extern "C"
{
#include "access/heapam.h"
#include "access/table.h"
#include "access/tableam.h"
#include "storage/bufmgr.h"
#include "storage/freespace.h"
#include "storage/itemptr.h"
#include "utils/array.h"
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // Serves both as the cursor's fetch size and as the largest array given to one DELETE: at
        // 6 bytes an address, at most 60000 bytes of addresses. Interrupts are checked once per
        // batch.
        constexpr int FETCH_ROWS = 10000;

        // The rows of the table whose b_id no longer names a structure of the index.
        void collectStale(ZoltaPgIndex& index, const char* qualified, std::vector<ItemPointerData>& stale)
        {
            // The name goes into the text as it is, so it must arrive already quoted. The
            // SPI_getbinval calls below rely on the order of the columns: 1 is ctid, 2 is b_id.
            const std::string sql = std::string("SELECT ctid, b_id FROM ") + qualified;
            Portal portal = nullptr;
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                SPIPlanPtr plan = SPI_prepare(sql.c_str(), 0, NULL);
                if (plan == NULL)
                    elog(ERROR, "could not prepare a scan of %s", qualified);
                portal = SPI_cursor_open(NULL, plan, NULL, NULL, true);
            });
            // Ends on the first fetch that returns nothing: 25000 rows take fetches of 10000,
            // 10000, 5000 and 0. SPI_processed is copied at once because it is a global that later
            // SPI calls overwrite.
            for (;;)
            {
                zoltaPgCheckInterrupts();
                uint64 rows = 0;
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    SPI_cursor_fetch(portal, true, FETCH_ROWS);
                    rows = SPI_processed;
                });
                if (rows == 0)
                    break;
                for (uint64 r = 0; r < rows; r++)
                {
                    ItemPointerData row;
                    ItemPointerData name;
                    bool nullRow = true;
                    bool nullName = true;
                    // A tid is passed by reference, so each Datum points into the fetched tuple.
                    // Copying it into row and name lets the address outlive the SPI_freetuptable
                    // at the end of the batch.
                    zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                        HeapTuple tuple = SPI_tuptable->vals[r];
                        const Datum ctid = SPI_getbinval(tuple, SPI_tuptable->tupdesc, 1, &nullRow);
                        const Datum bid = SPI_getbinval(tuple, SPI_tuptable->tupdesc, 2, &nullName);
                        if (!nullRow)
                            row = *reinterpret_cast<ItemPointer>(DatumGetPointer(ctid));
                        if (!nullName)
                            name = *reinterpret_cast<ItemPointer>(DatumGetPointer(bid));
                    });
                    if (nullRow)
                        continue;
                    // The NoCheck accessors take the stored numbers as they are; the checked ones
                    // assert that the offset is not zero.
                    const ZoltaPgItemPointer structure =
                        nullName ? ZoltaPgItemPointer()
                                 : ZoltaPgItemPointer::make(ItemPointerGetBlockNumberNoCheck(&name),
                                                            ItemPointerGetOffsetNumberNoCheck(&name));
                    // A row without a b_id names no structure and counts as stale without asking
                    // the index.
                    if (nullName || index.isStructureRemoved(structure))
                        stale.push_back(row);
                }
                // Each fetch allocates its own tuple table. Without this, all batches would stay
                // in memory until SPI_finish.
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { SPI_freetuptable(SPI_tuptable); });
            }
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { SPI_cursor_close(portal); });
        }

        // Deletes the rows by address, one statement per chunk; an empty list runs no statement.
        // It needs the SPI connection and the role that cleanTable sets up.
        void deleteRows(const char* qualified, const std::vector<ItemPointerData>& rows)
        {
            const std::string sql =
                std::string("DELETE FROM ") + qualified + " WHERE ctid OPERATOR(pg_catalog.=) ANY ($1)";
            for (size_t first = 0; first < rows.size(); first += FETCH_ROWS)
            {
                zoltaPgCheckInterrupts();
                // The last chunk takes what is left: with 25000 rows, first is 0, 10000 and 20000,
                // and count is 10000, 10000 and 5000.
                const size_t count = rows.size() - first < static_cast<size_t>(FETCH_ROWS) ? rows.size() - first
                                                                                           : FETCH_ROWS;
                const ItemPointerData* chunk = rows.data() + first;
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    Datum* items = static_cast<Datum*>(palloc(sizeof(Datum) * count));
                    for (size_t i = 0; i < count; i++)
                        items[i] = PointerGetDatum(&chunk[i]);
                    // construct_array copies the addresses the items point to. The length and
                    // short alignment passed here must match the server's tid type, or the array
                    // would be laid out wrongly.
                    ArrayType* array = construct_array(items, static_cast<int>(count), TIDOID, sizeof(ItemPointerData),
                                                       false, TYPALIGN_SHORT);
                    Oid types[1] = {TIDARRAYOID};
                    Datum values[1] = {PointerGetDatum(array)};
                    const int result = SPI_execute_with_args(sql.c_str(), 1, types, values, NULL, false, 0);
                    if (result != SPI_OK_DELETE)
                        elog(ERROR, "could not delete the stale rows of %s", qualified);
                    pfree(array);
                    pfree(items);
                });
            }
        }

        // The rows that an earlier cleanup deleted are dead to everyone by now, but only a
        // vacuum of the table tells its free space map, and the heap's VACUUM cannot run
        // one: the inserts after every cleanup would extend the table while its pages hold
        // the space of the rows deleted before. Each page is pruned where the server
        // allows it (what a reader of the page would do) and its free space recorded, so
        // that the rows inserted next take that space. Line pointers of the pruned rows
        // stay until the table's own vacuum, which also trims its indexes.
        void offerFreedSpace(unsigned int table)
        {
            if (table == 0)
                return;
            Relation relation = nullptr;
            BufferAccessStrategy strategy = nullptr;
            BlockNumber blocks = 0;
            // Pages are read as heap pages: a table made with another default access method
            // is left to its own vacuum.
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                // The lock is kept until the transaction ends, as table_close below is given
                // NoLock. For a table of another access method blocks stays 0, so the page loop is
                // skipped but the relation is still closed.
                relation = table_open(table, RowExclusiveLock);
                if (relation->rd_tableam == GetHeapamTableAmRoutine())
                    blocks = RelationGetNumberOfBlocks(relation);
                // A ring of buffers, as a sequential scan reads: a large table does not
                // push the rest out of the server's buffers.
                strategy = GetAccessStrategy(BAS_BULKREAD);
            });
            for (BlockNumber block = 0; block < blocks; block++)
            {
                zoltaPgCheckInterrupts();
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    Buffer buffer = ReadBufferExtended(relation, MAIN_FORKNUM, block, RBM_NORMAL, strategy);
                    // Pruning wants the page pinned but not locked, since it tries for its own
                    // cleanup lock and gives up if it cannot get it. The share lock is therefore
                    // taken only afterwards, to read the free space.
                    heap_page_prune_opt(relation, buffer);
                    LockBuffer(buffer, BUFFER_LOCK_SHARE);
                    const Size space = PageGetHeapFreeSpace(BufferGetPage(buffer));
                    UnlockReleaseBuffer(buffer);
                    RecordPageWithFreeSpace(relation, block, space);
                });
            }
            // Recording a page updates its own entry, but larger values may stay hidden from
            // searches until this call carries them to the upper levels of the map.
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (blocks > 0)
                    FreeSpaceMapVacuum(relation);
                FreeAccessStrategy(strategy);
                table_close(relation, NoLock);
            });
        }

        void cleanTable(ZoltaPgIndex& index, unsigned int table)
        {
            if (table == 0)
                return;
            velmor::Array<char> qualified;
            ZoltaPgShadowTable::qualifiedName(table, qualified);
            const unsigned int owner = ZoltaPgShadowTable::owner(table);
            Oid savedUser = InvalidOid;
            int savedContext = 0;
            GetUserIdAndSecContext(&savedUser, &savedContext);
            // The name and owner are looked up before the switch. The flags are added to the saved
            // context, so restrictions already in force stay on.
            SetUserIdAndSecContext(owner, savedContext | SECURITY_LOCAL_USERID_CHANGE | SECURITY_RESTRICTED_OPERATION);
            bool connected = false;
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    if (SPI_connect() != SPI_OK_CONNECT)
                        elog(ERROR, "could not connect to SPI");
                });
                connected = true;
                std::vector<ItemPointerData> stale;
                collectStale(index, qualified.ptr(), stale);
                deleteRows(qualified.ptr(), stale);
                // Cleared before SPI_finish, so that a failure in that call does not lead the
                // handler to call it a second time.
                connected = false;
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { SPI_finish(); });
            }
            catch (...)
            {
                if (connected)
                {
                    // A second failure here is swallowed so that the first exception is the one
                    // rethrown, after the role is restored.
                    try
                    {
                        zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { SPI_finish(); });
                    }
                    catch (...)
                    {
                    }
                }
                SetUserIdAndSecContext(savedUser, savedContext);
                throw;
            }
            SetUserIdAndSecContext(savedUser, savedContext);
        }
    }

    void ZoltaPgShadowCleanup::run(ZoltaPgIndex& index)
    {
        if (index.meta().shadowCleanup == 0)
            return;
        index.setShadowCleanup(false);
        const ZoltaPgShadowTables tables = index.shadowTables();
        cleanTable(index, tables.shadow);
        cleanTable(index, tables.hash);
        // Rows deleted just above belong to a transaction still in progress, so pruning leaves
        // them; their space can be offered by a later cleanup.
        offerFreedSpace(tables.shadow);
        offerFreedSpace(tables.hash);
    }
}
