// SQL functions that read a built index without searching it: the section and structure
// counts of its metapage and the warm-up that pulls every block a search touches into the
// server's buffer cache and estimates how large those caches are.
#include <cstring>
#include <memory>

#include "base/array.h"
#include "pg_common/zolta_pg_buffer.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_ext_bitset.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"
#include "pg_core/zolta_pg_index.h"
#include "pg_zolta_precache_estimate.h"
#include "pg_zolta_update.h"
#include "zolta_server_face.h"

// Every function here takes the same path. Plain server calls check and open the relation and
// flush the pending inserts, then the body runs inside zoltaPgErrorForm, where an OpenIndex owns
// the relation until the body ends. The count functions read only the metapage. The warm-up opens
// the index as a search would find it, walks the sections and feeds the sizes it meets to
// ZoltaPgPrecacheEstimate, whose text is sent both as a notice and as the result. The order
// matters: a server ERROR jumps over C++ destructors, so the checks come before any object that
// needs one.
extern "C"
{
#include "access/genam.h"
#include "access/htup_details.h"
#include "catalog/index.h"
#include "catalog/pg_class.h"
#include "commands/defrem.h"
#include "storage/bufpage.h"
#include "utils/acl.h"
#include "utils/rel.h"
#include "utils/syscache.h"
}

using zolta::ZoltaPgIndex;
using zolta::ZoltaPgPrecacheEstimate;
using zolta::ZoltaPgText;

namespace
{
    // Plain server calls only: the caller holds no C++ object yet, so the server's own
    // ERROR may leave through here.
    void checkReadableZoltaIndex(Oid indexOid)
    {
        HeapTuple tuple = SearchSysCache1(RELOID, ObjectIdGetDatum(indexOid));
        if (!HeapTupleIsValid(tuple))
            ereport(ERROR, (errcode(ERRCODE_UNDEFINED_OBJECT),
                            errmsg("zolta: relation with OID %u does not exist", indexOid)));
        Form_pg_class form = reinterpret_cast<Form_pg_class>(GETSTRUCT(tuple));
        const char kind = form->relkind;
        const Oid accessMethod = form->relam;
        // The name is copied by value, like the other fields, because the tuple may not be read
        // after ReleaseSysCache and the error below still prints it.
        NameData name = form->relname;
        ReleaseSysCache(tuple);

        // A view has no access method, so method stays null and must not reach strcmp. A btree
        // index fails on the name, and a partitioned zolta index on its relkind, which is not
        // RELKIND_INDEX.
        const char* method = OidIsValid(accessMethod) ? get_am_name(accessMethod) : nullptr;
        if (kind != RELKIND_INDEX || method == nullptr || std::strcmp(method, "zolta") != 0)
            ereport(ERROR, (errcode(ERRCODE_WRONG_OBJECT_TYPE),
                            errmsg("zolta: \"%s\" is not a zolta index", NameStr(name))));

        // An index has no privileges of its own, so the right to read its table decides. The false
        // makes a missing index an ERROR instead of an invalid OID.
        const Oid heapOid = IndexGetRelation(indexOid, false);
        const AclResult access = pg_class_aclcheck(heapOid, GetUserId(), ACL_SELECT);
        if (access != ACLCHECK_OK)
            aclcheck_error(access, OBJECT_TABLE, get_rel_name(heapOid));
    }

    Relation openReadableZoltaIndex(Oid indexOid)
    {
        // The checks come first, so that a relation of the wrong kind or without SELECT right is
        // refused before it is locked. Until an OpenIndex takes the relation over, an ERROR leaves
        // the lock and reference to the transaction's abort.
        checkReadableZoltaIndex(indexOid);
        Relation index = index_open(indexOid, AccessShareLock);
        // The counts include the rows this transaction inserted.
        zolta::zoltaFlushPendingInserts(index);
        return index;
    }

    // Closes the relation when the body ends, failed or not, before the error is raised.
    class OpenIndex
    {
    public:
        explicit OpenIndex(Relation index) : _index(index)
        {
        }
        ~OpenIndex()
        {
            // No exception may leave the destructor: it can run while another one unwinds the
            // stack, and a second would terminate the server process. A failed close is therefore
            // swallowed, and the error already on its way stays the one reported.
            try
            {
                Relation index = _index;
                zolta::zoltaPgGuardedCall<zolta::ZoltaPgServerFailure>("%s", [&] {
                    index_close(index, AccessShareLock);
                });
            }
            catch (...)
            {
            }
        }
        // A copy would close the same relation a second time.
        OpenIndex(const OpenIndex&) = delete;
        OpenIndex& operator=(const OpenIndex&) = delete;

        Relation get() const
        {
            return _index;
        }

    private:
        Relation _index;
    };

    // Returns the fields by value, so that callers hold no reference to the page once the buffer
    // object is gone.
    zolta::ZoltaPgIndexMeta readMetaFields(Relation index)
    {
        zolta::ZoltaPgBuffer buffer(index, zolta::ZoltaPgIndexLayout::META_BLOCK,
                                    zolta::ZoltaPgBuffer::BUFFER_ACCESS_READ);
        zolta::ZoltaPgIndexMeta meta;
        meta.read(PageGetContents(buffer.getIndexPage()));
        return meta;
    }

    enum class Count
    {
        SECTIONS,
        STRUCTURES
    };

    // Reads the OID without a null test, so the SQL declarations that lead here must be strict.
    // The relation is opened outside the bridge, since a refusal is raised as a plain server
    // ERROR.
    Datum metaCount(FunctionCallInfo fcinfo, Count count)
    {
        Relation relation = openReadableZoltaIndex(PG_GETARG_OID(0));
        const uintptr_t value = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            OpenIndex index(relation);
            const zolta::ZoltaPgIndexMeta meta = readMetaFields(index.get());
            return static_cast<uintptr_t>(count == Count::SECTIONS ? meta.sectionCount : meta.structureCount);
        });
        PG_RETURN_INT32(static_cast<int32>(value));
    }

    // A core session of its own, only to hold the index's configuration block while it is
    // read: nothing of it is applied.
    struct ScratchSession
    {
        ScratchSession() : contexts(core)
        {
        }

        // Must stay declared before contexts, whose constructor takes it: members are built in
        // this order and destroyed in reverse, so core outlives contexts.
        zolta::ZoltaServerFace core;
        zolta::ZoltaBoundContexts contexts;
    };

    // Reads are the purpose here: of what they return, only counts and record lengths are kept,
    // for the report.
    void precache(Relation relation, const char* unitText, velmor::Array<char>& report)
    {
        // Parsed first, so that a misspelt unit fails before any block is read.
        const ZoltaPgPrecacheEstimate::Unit unit = ZoltaPgPrecacheEstimate::parseUnit(unitText);
        ZoltaPgIndex index(relation);
        index.openForRead();
        const zolta::ZoltaPgIndexMeta& meta = index.meta();
        {
            // The inner scope ends the scratch session before the long walk over the sections
            // begins.
            ScratchSession session;
            zolta::ZoltaPgConfig config(session.core);
            index.readConfigBlock(config);
        }

        ZoltaPgPrecacheEstimate estimate(meta.structureCount, meta.sectionCount, meta.dictionaryBlocks);
        zolta::ZoltaPgExternalBitset bitset(zolta::ZoltaPgExternalBitset::SECTION_BITS);
        velmor::Array<char> record;
        zolta::ZoltaPgItemPointer heapRow;
        const int fingerprintBlocks = meta.fingerprintBlocks;
        for (int s = 0; s < meta.sectionCount; s++)
        {
            const int structures = index.getSectionStructureCount(s);
            // The set is not used as an answer: the call is made for the blocks it reads, and
            // clear() below drops the content.
            index.getSectionStructures(s, bitset);
            unsigned long long recordBytes = 0;
            // Removed structures too: their records stay in the bins a search reads.
            for (int j = 0; j < structures; j++)
            {
                index.readCmfItem(s, j, record);
                // The sum starts at 0 for each section, because the estimate rounds the records up
                // to whole bins per section.
                recordBytes += static_cast<unsigned long long>(record.size());
                // heapRow is overwritten each time and never looked at; reading it touches the
                // block that holds the structure's row pointer.
                index.readHeapTid(s, j, heapRow);
            }
            bitset.clear();
            // Goes through every fingerprint block of the section, whereas a search needs only
            // those of its query's bits. The resulting set is not looked at.
            for (int b = 0; b < fingerprintBlocks; b++)
                index.andWithFingerprint(s, b, bitset);
            zolta::zoltaPgReport(NOTICE, "%d blocks processed", s + 1);
            zolta::ZoltaPgSection& section = index.getSection(s);
            estimate.addSection(structures, recordBytes, section.getFingerprintPages(), section.getPagesCount());
        }
        estimate.write(unit, report);
    }
}

extern "C"
{
    // A block in this SQL name is a section of the index, not a page of the relation.
    PG_FUNCTION_INFO_V1(_get_block_count);
    Datum _get_block_count(PG_FUNCTION_ARGS)
    {
        return metaCount(fcinfo, Count::SECTIONS);
    }

    PG_FUNCTION_INFO_V1(_get_structures_count);
    Datum _get_structures_count(PG_FUNCTION_ARGS)
    {
        return metaCount(fcinfo, Count::STRUCTURES);
    }

    // A second SQL name for the count that _get_structures_count returns.
    PG_FUNCTION_INFO_V1(getindexstructurescount);
    Datum getindexstructurescount(PG_FUNCTION_ARGS)
    {
        return metaCount(fcinfo, Count::STRUCTURES);
    }

    PG_FUNCTION_INFO_V1(_precache_database);
    Datum _precache_database(PG_FUNCTION_ARGS)
    {
        // Not strict, so that a null unit means MB; a null index gives no report.
        if (PG_ARGISNULL(0))
            PG_RETURN_NULL();
        Relation relation = openReadableZoltaIndex(PG_GETARG_OID(0));
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            OpenIndex index(relation);
            ZoltaPgText unit(PG_ARGISNULL(1) ? 0 : PG_GETARG_DATUM(1));
            velmor::Array<char> report;
            precache(index.get(), unit.getString(), report);
            // The report is an argument and not the format, so a percent sign in it would stay
            // plain text.
            zolta::zoltaPgReport(NOTICE, "%s", report.ptr());
            ZoltaPgText text;
            text.initFromString(report.ptr());
            return PointerGetDatum(text.release());
        });
        return result;
    }
}
