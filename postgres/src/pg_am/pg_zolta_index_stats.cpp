// SQL functions that read a built index without searching it: the section and structure
// counts of its metapage and the warm-up that pulls every block a search touches into the
// server's buffer cache and estimates how large those caches are.
#include <cstring>
#include <memory>
#include <strings.h>

#include "base/array.h"
#include "base/array_output.h"
#include "pexal_context.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"
#include "tovan_context.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_ext_bitset.h"
#include "zolta_index_meta.h"
#include "zolta_pg_buffer.h"
#include "zolta_pg_buffer_call.h"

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

using zolta::ZoltaPgError;
using zolta::ZoltaPgIndex;
using zolta::ZoltaPgText;

namespace
{
    // Payload bytes of one block: the estimates count payloads, not pages.
    constexpr unsigned long long BLOCK_BYTES = 8150;
    constexpr unsigned long long BIN_RECORD_BYTES = 8140;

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
        NameData name = form->relname;
        ReleaseSysCache(tuple);

        const char* method = OidIsValid(accessMethod) ? get_am_name(accessMethod) : nullptr;
        if (kind != RELKIND_INDEX || method == nullptr || std::strcmp(method, "zolta") != 0)
            ereport(ERROR, (errcode(ERRCODE_WRONG_OBJECT_TYPE),
                            errmsg("zolta: \"%s\" is not a zolta index", NameStr(name))));

        const Oid heapOid = IndexGetRelation(indexOid, false);
        const AclResult access = pg_class_aclcheck(heapOid, GetUserId(), ACL_SELECT);
        if (access != ACLCHECK_OK)
            aclcheck_error(access, OBJECT_TABLE, get_rel_name(heapOid));
    }

    Relation openReadableZoltaIndex(Oid indexOid)
    {
        checkReadableZoltaIndex(indexOid);
        return index_open(indexOid, AccessShareLock);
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
            try
            {
                Relation index = _index;
                zolta::zoltaPgServerCall([&] { index_close(index, AccessShareLock); });
            }
            catch (...)
            {
            }
        }
        OpenIndex(const OpenIndex&) = delete;
        OpenIndex& operator=(const OpenIndex&) = delete;

        Relation get() const
        {
            return _index;
        }

    private:
        Relation _index;
    };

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

    struct SizeUnit
    {
        const char* name;
        int shift;
    };

    constexpr SizeUnit SIZE_UNITS[] = {{"B", 0}, {"KB", 10}, {"MB", 20}, {"GB", 30}};

    // White-space separated words, the last one counts; none means MB.
    SizeUnit readSizeUnit(const char* text)
    {
        SizeUnit unit = SIZE_UNITS[2];
        velmor::Array<char> word;
        const char* p = text == nullptr ? "" : text;
        while (*p != 0)
        {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
                p++;
            if (*p == 0)
                break;
            word.clear();
            while (*p != 0 && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
                word.push(*p++);
            word.push(0);
            bool known = false;
            for (const SizeUnit& candidate : SIZE_UNITS)
                if (strcasecmp(word.ptr(), candidate.name) == 0)
                {
                    unit = candidate;
                    known = true;
                }
            if (!known)
                throw ZoltaPgError("unknown parameter: %s", word.ptr());
        }
        return unit;
    }

    // A figure below one unit but above nothing still shows as 1.
    unsigned long long inUnit(unsigned long long bytes, const SizeUnit& unit)
    {
        const unsigned long long value = bytes >> unit.shift;
        return value == 0 && bytes > 0 ? 1 : value;
    }

    // A core session of its own, only to hold the index's configuration block while it is
    // read: nothing of it is applied.
    struct ScratchSession
    {
        ScratchSession()
            : context(new zolta::ZoltaContext(0)), pexal(new zolta::PexalContext(*context)),
              tovan(new zolta::TovanContext(*context))
        {
            core.bound_context = context.get();
            core.bound_pexal = pexal.get();
            core.bound_tovan = tovan.get();
        }
        ~ScratchSession()
        {
            core.bound_tovan = nullptr;
            core.bound_pexal = nullptr;
            core.bound_context = nullptr;
        }

        zolta::ZoltaCore core;
        std::unique_ptr<zolta::ZoltaContext> context;
        std::unique_ptr<zolta::PexalContext> pexal;
        std::unique_ptr<zolta::TovanContext> tovan;
    };

    void precache(Relation relation, const char* unitText, velmor::Array<char>& report)
    {
        const SizeUnit unit = readSizeUnit(unitText);
        velmor::ArrayOutput out(report);
        out.printf("{\n");

        ZoltaPgIndex index(relation);
        index.openForRead();
        const zolta::ZoltaPgIndexMeta& meta = index.meta();
        out.printf("structures_number : %d,\n", meta.structureCount);
        out.printf("blocks_number : %d,\n", meta.sectionCount);
        out.printf("size_in : '%s',\n", unit.name);

        const unsigned long long dictionary = static_cast<unsigned long long>(meta.dictionaryBlocks) * BLOCK_BYTES;
        out.printf("dict_cache_size : %llu,\n", inUnit(dictionary, unit));

        {
            ScratchSession session;
            zolta::ZoltaPgConfig config(session.core);
            index.readConfigBlock(config);
        }

        const unsigned long long indexMeta =
            static_cast<unsigned long long>(meta.sectionCount / 2000 + 1) * BLOCK_BYTES + 2 * BLOCK_BYTES;
        unsigned long long sectionMeta = 0;
        unsigned long long records = 0;
        unsigned long long bitCounts = 0;
        unsigned long long fingerprints = 0;
        unsigned long long total = zolta::ZoltaPgIndexLayout::FIRST_SECTION_BLOCK * BLOCK_BYTES;

        zolta::ZoltaPgExternalBitset bitset(zolta::ZoltaPgExternalBitset::SECTION_BITS);
        velmor::Array<char> record;
        zolta::ZoltaPgItemPointer heapRow;
        const int fingerprintBlocks = meta.fingerprintBlocks;
        for (int s = 0; s < meta.sectionCount; s++)
        {
            const int structures = index.getSectionStructureCount(s);
            index.getSectionStructures(s, bitset);
            unsigned long long recordBytes = 0;
            // Removed structures too: their blocks are still read by a search's screening.
            for (int j = 0; j < structures; j++)
            {
                index.readCmfItem(s, j, record);
                recordBytes += static_cast<unsigned long long>(record.size());
                index.readHeapTid(s, j, heapRow);
            }
            bitset.clear();
            for (int b = 0; b < fingerprintBlocks; b++)
                index.andWithFingerprint(s, b, bitset);
            zolta::zoltaPgReport(NOTICE, "%d blocks processed", s + 1);

            records += (recordBytes / BIN_RECORD_BYTES + 1) * BLOCK_BYTES;
            sectionMeta += static_cast<unsigned long long>(structures / 440 + 1) * BLOCK_BYTES + 2 * BLOCK_BYTES;
            bitCounts += static_cast<unsigned long long>(structures / 4000 + 1) * BLOCK_BYTES;
            fingerprints += static_cast<unsigned long long>(fingerprintBlocks) * BLOCK_BYTES;
            total += static_cast<unsigned long long>(index.getSection(s).getPagesCount()) * BLOCK_BYTES;
        }

        out.printf("index_metapages_size : %llu,\n", inUnit(indexMeta, unit));
        out.printf("block_metapages_size : %llu,\n", inUnit(sectionMeta, unit));
        out.printf("cmf_cache_size : %llu,\n", inUnit(records, unit));
        out.printf("sim_cache_size : %llu,\n", inUnit(bitCounts, unit));
        out.printf("fp_cache_size : %llu,\n", inUnit(fingerprints, unit));
        out.printf("total_cache_size : %llu\n",
                   inUnit(indexMeta + dictionary + sectionMeta + records + bitCounts + fingerprints, unit));
        out.printf("total_index_size : %llu\n", inUnit(total, unit));
        out.printf("}");
        report.push(0);
    }
}

extern "C"
{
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

    PG_FUNCTION_INFO_V1(getindexstructurescount);
    Datum getindexstructurescount(PG_FUNCTION_ARGS)
    {
        return metaCount(fcinfo, Count::STRUCTURES);
    }

    PG_FUNCTION_INFO_V1(_precache_database);
    Datum _precache_database(PG_FUNCTION_ARGS)
    {
        Relation relation = openReadableZoltaIndex(PG_GETARG_OID(0));
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            OpenIndex index(relation);
            ZoltaPgText unit(PG_ARGISNULL(1) ? 0 : PG_GETARG_DATUM(1));
            velmor::Array<char> report;
            precache(index.get(), unit.getString(), report);
            zolta::zoltaPgReport(NOTICE, "%s", report.ptr());
            ZoltaPgText text;
            text.initFromString(report.ptr());
            return PointerGetDatum(text.release());
        });
        return result;
    }
}
