/*
 * Drives one index build or update from opening to the last page. The constructor either prepares
 * an empty index, picking the engine by the index's support function, or reopens a stored one with
 * an engine kept from an earlier update or made afresh. A row then goes through the engine, which
 * prepares a record, and through _writeRecord, which puts it into the index and the shadow table:
 * at once with one thread, in batches otherwise. A build must end with finish(), which runs the
 * last batch and writes the dictionary and the meta page; rows still buffered at destruction are
 * dropped.
 */
#include "zolta_pg_build.h"

#include <strings.h>

#include <exception>
#include <functional>
#include <utility>

#include "pexal_pg_build_engine.h"
#include "pg_common/zolta_pg_buffer.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_strategy.h"
#include "tovan_pg_build_engine.h"
#include "zolta_pg_pending_inserts.h"
#include "zolta_pg_shadow_cleanup.h"

extern "C"
{
#include "access/genam.h"
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // Looks up the support function of the index's first column. index_getprocid may raise a
        // server error, so it runs inside the guard, which reports it as a ZoltaPgError.
        unsigned int supportFunction(RelationData* index)
        {
            volatile Oid function = InvalidOid;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not find the index build function: %s", [&] {
                function = index_getprocid(index, 1, ZOLTA_PG_KIND_SUPPORT);
            });
            return function;
        }
    }

    // The count of exceptions in flight is taken here so that the destructor can tell a failure
    // during this object's life from one that was already unwinding when it was made.
    ZoltaPgBuild::ZoltaPgBuild(RelationData* index, const char* extensionSchema, bool building)
        : _relation(index), _index(index), _building(building), _exceptions(std::uncaught_exceptions())
    {
        if (building)
            _prepareBuilding(extensionSchema);
        else
            _prepareUpdating();
    }

    // The engine goes first: its destructor ends the core's indexing.
    ZoltaPgBuild::~ZoltaPgBuild()
    {
        _buffer.clear();
        // The heap relation belongs to the current callback, and an engine that is kept outlives
        // it, so the pointer is dropped before the engine is handed on.
        if (_engine)
            _engine->setHeap(nullptr);
        if (_keepEngine && _engine && std::uncaught_exceptions() <= _exceptions)
        {
            // An exception leaving a destructor would end the process. Failing to keep the engine
            // costs just the work of making another one.
            try
            {
                ZoltaPgUpdateEngines::give(std::move(_engineKey), std::move(_engine));
            }
            catch (...)
            {
            }
        }
        // After a successful give the pointer is already empty and this does nothing; otherwise
        // the engine ends here.
        _engine.reset();
    }

    void ZoltaPgBuild::_prepareBuilding(const char* extensionSchema)
    {
        ZoltaPgCommon::PgName functionName;
        ZoltaPgCommon::PgName indexName;
        const char* function = functionName.getFunctionName(supportFunction(_relation));
        const char* name = indexName.getRelationName(RelationGetRelid(_relation));
        zoltaPgReport(DEBUG1, "zolta: index build: start create index '%s'", name);
        // Checked before the engine and the shadow tables are made, so a refused index leaves none
        // behind.
        if (ZoltaPgBuffer::relationBlocks(_relation) > 0)
            throw Error("cannot initialize non-empty zolta index \"%s\"", name);
        // The operator class is recognised by its support function's name, compared without regard
        // to case; a missing or different name ends the build.
        const char* molecule = zoltaPgOpclassMember(ZOLTA_PG_KIND_SUPPORT, true)->supportFunction;
        const char* reaction = zoltaPgOpclassMember(ZOLTA_PG_KIND_SUPPORT, false)->supportFunction;
        if (function != nullptr && strcasecmp(function, molecule) == 0)
            _engine = std::make_unique<PexalPgBuildEngine>(RelationGetRelid(_relation), _relation->rd_rel->relowner);
        else if (function != nullptr && strcasecmp(function, reaction) == 0)
            _engine = std::make_unique<TovanPgBuildEngine>(RelationGetRelid(_relation), _relation->rd_rel->relowner);
        else
            throw Error("internal error: unknown index build function %s", function != nullptr ? function : "");

        // The order matters: defaults, then the index's own options, then startIndexing, which
        // hands them to the core. The fingerprint size asked for next is read back from the core's
        // configuration.
        ZoltaPgConfig config(_engine->core());
        config.readDefaultConfig(extensionSchema);
        config.applyRelationOptions(_relation->rd_options);
        _engine->startIndexing(config);
        _index.openForBuild(_engine->getFingerprintBits(), _engine->getIndexType(), config);
        // Creating the tables yields their identifiers, which the index must hold before its meta
        // page is written in finish().
        _index.setShadowTables(_engine->createShadowTables(extensionSchema));
    }

    void ZoltaPgBuild::_prepareUpdating()
    {
        ZoltaPgCommon::PgName indexName;
        zoltaPgReport(DEBUG1, "zolta: index build: start update index '%s'",
                      indexName.getRelationName(RelationGetRelid(_relation)));
        // The type and the engine's key below both come from the meta page, so it is read first.
        _index.readMetaPage();
        const int type = _index.meta().indexType;
        if (type != 1 && type != 2)
            throw Error("internal error: unknown index type %d", type);

        ZoltaPgIndexIdentity::read(_relation, _index.meta(), _engineKey);
        _index.openForUpdate();
        ZoltaPgShadowCleanup::run(_index);
        _engine = ZoltaPgUpdateEngines::take(_engineKey);
        // Stays true for a kept engine: the destructor gives one back only if its dictionary was
        // stored and unchanged.
        bool dictionaryStored = true;
        if (!_engine)
        {
            if (type == 1)
                _engine = std::make_unique<PexalPgBuildEngine>(RelationGetRelid(_relation), _relation->rd_rel->relowner);
            else
                _engine = std::make_unique<TovanPgBuildEngine>(RelationGetRelid(_relation), _relation->rd_rel->relowner);
            // The configuration comes from the key read out of the index, not from the present
            // defaults, so new rows are prepared like the stored ones.
            ZoltaPgConfig config(_engine->core());
            config.deserialize(_engineKey.config.data(), static_cast<int>(_engineKey.config.size()));
            _engine->startIndexing(config);
            velmor::Array<char> dictionary;
            _index.readDictionaryBlocks(dictionary);
            if (dictionary.size() > 0)
                _engine->core().setConfigBin("cmf_dict", dictionary.ptr(), dictionary.size());
            dictionaryStored = dictionary.size() > 0;
            // Comes after the stored dictionary is loaded, so that what later rows add can be told
            // from what the index already has.
            _engine->freezeStoredDictionary();
        }
        // Until a dictionary is stored, the first insert grows one and stores it: the
        // engine then holds more than its key says.
        _keepEngine = dictionaryStored;
        // Done for a kept engine too, since the table's name and owner are looked up again for
        // this update.
        _engine->openShadowTables(_index.shadowTables());
    }

    void ZoltaPgBuild::setHeap(RelationData* heap)
    {
        _engine->setHeap(heap);
    }

    void ZoltaPgBuild::insertStructure(uint32_t heapBlock, uint16_t heapOffset, uintptr_t datum)
    {
        // With one thread nothing is buffered. The result can be ignored: false means the row was
        // rejected and its WARNING is already out.
        if (_engine->getThreadCount() == 1)
        {
            insertStructureSingle(heapBlock, heapOffset, datum);
            return;
        }
        _buffer.push_back(std::make_unique<ZoltaPgBuildRecord>(heapBlock, heapOffset, datum));
        // The test follows the push, so with a limit of 1000 the 1001st row starts the batch,
        // which then holds 1001 rows.
        if (static_cast<int>(_buffer.size()) > BUFFER_LIMIT)
            processParallelBuffer();
    }

    // An update stores the dictionary only when preparing the rows changed it: rewriting
    // its blocks costs a WAL record each.
    void ZoltaPgBuild::_storeChangedDictionary()
    {
        if (!_engine->dictionaryChanged())
            return;
        const char* dictionary = nullptr;
        int size = 0;
        _engine->getDictionary(dictionary, size);
        _index.writeDictionary(dictionary, size);
        _index.writeMetaPage();
        // The key was read before this change and no longer describes the engine, so the
        // destructor must end it instead of keeping it.
        _keepEngine = false;
    }

    // An update stores the record and its shadow rows at once, in the (sub)transaction
    // of its heap row, so that they share its fate; only the screening bits wait, to be
    // set with those of the backend's next inserts into the index.
    void ZoltaPgBuild::_writeRecord(ZoltaPgFpData& prepared)
    {
        if (_building)
        {
            _index.insertStructure(prepared);
            _engine->insertShadowRows(prepared);
            return;
        }
        // The pending bits are queued last: if storing the record or its shadow rows throws,
        // nothing is left waiting for a row that failed.
        ZoltaPgPendingStructure pending;
        _index.insertStructureDeferred(prepared, pending);
        _engine->insertShadowRows(prepared);
        ZoltaPgPendingInserts::add(RelationGetRelid(_relation), std::move(pending));
    }

    // While building, each record is written as soon as it and every record before it
    // are resolved, so the index grows while the workers prepare the rest; the order is
    // the buffer's either way. An update stores the dictionary first.
    void ZoltaPgBuild::processParallelBuffer()
    {
        if (_buffer.empty())
            return;
        // Shared by the callback and the loop after the batch, so that a record written early is
        // not written twice.
        size_t written = 0;
        // Stops at the first unresolved record. If record 1 resolves before record 0, nothing is
        // written; once 0 resolves, both are, and 2 waits its turn.
        const std::function<void()> writeResolved = [&] {
            while (written < _buffer.size() && (_buffer[written]->prepared || _buffer[written]->rejected))
                _writeBuffered(*_buffer[written++]);
        };
        _engine->processStructureBatch(_buffer, _building ? writeResolved : std::function<void()>());
        if (!_building)
            _storeChangedDictionary();
        // Writes what the callback left, which for an update is the whole buffer. A record that
        // the batch never resolved is caught here by _writeBuffered.
        while (written < _buffer.size())
            _writeBuffered(*_buffer[written++]);
        _buffer.clear();
    }

    // Expects exactly one outcome for a record. A rejected one is passed over without a word, as
    // its WARNING came when it was rejected; both outcomes or neither end the build.
    void ZoltaPgBuild::_writeBuffered(ZoltaPgBuildRecord& record)
    {
        const int block = static_cast<int>(record.heapBlock);
        const int offset = static_cast<int>(record.heapOffset);
        if (record.prepared && record.rejected)
            throw Error("internal error: parallel zolta build resolved ctid='(%d,%d)'::tid as both prepared and "
                        "rejected",
                        block, offset);
        if (record.prepared)
            _writeRecord(*record.prepared);
        else if (!record.rejected)
            throw Error("internal error: parallel zolta build did not resolve ctid='(%d,%d)'::tid as prepared or "
                        "rejected",
                        block, offset);
    }

    bool ZoltaPgBuild::insertStructureSingle(uint32_t heapBlock, uint16_t heapOffset, uintptr_t datum)
    {
        ZoltaPgBuildRecord record(heapBlock, heapOffset, datum);
        const int block = static_cast<int>(heapBlock);
        const int offset = static_cast<int>(heapOffset);
        zoltaPgReport(DEBUG1, "zolta: insert structure: processing the table entry with ctid='(%d,%d)'::tid", block,
                      offset);
        if (!_engine->processStructure(record))
            return false;
        if (!record.prepared)
            throw Error("internal error: zolta build reported success without prepared data for ctid='(%d,%d)'::tid",
                        block, offset);
        // Preparing the row may have extended the dictionary, so that is stored ahead of the
        // record.
        if (!_building)
            _storeChangedDictionary();
        _writeRecord(*record.prepared);
        // finish() returns early for an update and closes no shadow rows, so they are flushed
        // here.
        if (!_building)
            _engine->flushShadowRows();
        zoltaPgReport(DEBUG1, "zolta: insert structure: finish processing the table entry with ctid='(%d,%d)'::tid",
                      block, offset);
        return true;
    }

    void ZoltaPgBuild::writeEmpty(RelationData* index)
    {
        int fingerprintBits = 0;
        int indexType = 0;
        ZoltaPgShadowTables tables;
        velmor::Array<char> stored;
        {
            // The built index is read from its main fork in a block of its own, so that the reader
            // and its page buffer are gone before work turns to the initialisation fork.
            ZoltaPgIndex built(index);
            built.readMetaPage();
            // The meta page's count of fingerprint blocks serves as the number of bits:
            // openForBuild takes it back as such.
            fingerprintBits = built.meta().fingerprintBlocks;
            indexType = built.meta().indexType;
            tables = built.shadowTables();
            ZoltaPgBuffer block(index, ZoltaPgIndexLayout::CONFIG_BLOCK, ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* data = block.getIndexData(length);
            // The data belongs to the page buffer, which ends with this block, so the bytes are
            // copied out.
            stored.copy(data, length);
        }
        ZoltaServerFace core;
        ZoltaPgConfig config(core);
        config.deserialize(stored.ptr(), stored.size());

        // From here on the block count and the writes concern the initialisation fork; the main
        // fork already has pages and would fail the next test.
        ZoltaPgBuffer::InitForkScope initFork(index);
        if (ZoltaPgBuffer::relationBlocks(index) > 0)
            throw Error("cannot initialize non-empty zolta index \"%s\"", RelationGetRelationName(index));
        ZoltaPgIndex empty(index);
        empty.openForBuild(fingerprintBits, indexType, config);
        empty.setShadowTables(tables);
        empty.finishBuild();
        // With no rows there is no dictionary; the first insert into the emptied index stores one.
        empty.writeDictionary(nullptr, 0);
        empty.writeMetaPage();
    }

    void ZoltaPgBuild::finish()
    {
        // An update has written its rows already, and a second call after a build finds the flag
        // cleared below.
        if (!_building)
            return;
        processParallelBuffer();
        // Every record is written: the preparers and the worker threads' results give
        // back the last records they hold before the sections' buffers are made, within
        // the same bound.
        _engine->core().resetIndexing();
        _index.finishBuild();
        const char* dictionary = nullptr;
        int size = 0;
        // Taken after the last batch, since preparing rows can still extend the dictionary.
        _engine->getDictionary(dictionary, size);
        _index.writeDictionary(dictionary, size);
        _index.writeMetaPage();
        // The rows are completed before the table's indexes are made, so the indexes are built
        // once over the full table.
        _engine->closeShadowRows();
        _engine->createShadowIndexes();
        _building = false;
    }
}
