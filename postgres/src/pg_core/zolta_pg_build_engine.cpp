/*
 * Turns the text of heap rows into prepared index records through the core, for molecules and
 * reactions alike. startIndexing must come first, and the shadow table must be created or opened
 * before rows are written to it. A single row is prepared by a direct call; a batch is run by the
 * core, which asks for texts and returns results through static callbacks that find the engine by
 * their context pointer. While a batch runs, the callbacks share the buffer, the next position and
 * the fingerprint size held in the engine. A record the core refuses becomes a WARNING, while an
 * exception ends the statement, and a cancel is kept apart from both.
 */
#include "zolta_pg_build_engine.h"

#include <cstring>
#include <string>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_relation_options.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_index.h"
#include "zolta_pg_row_detail.h"
#include "zolta_pg_shadow_table.h"
#include "zolta_server_face.h"

namespace zolta
{
    namespace
    {
        const char* warningText(const ZoltaServerFace& core)
        {
            return core.warningText();
        }
    }

    ZoltaPgBuildEngine::ZoltaPgBuildEngine(unsigned int index, unsigned int owner, bool reaction,
                                           const ShadowColumns& shadow)
        : _index(index), _owner(owner), _reaction(reaction), _shadowColumns(shadow), _contexts(_core)
    {
        _threadCount.setName("nthreads");
        ZoltaPgCommon::PgName name;
        const char* indexName = name.getRelationName(index);
        // A relation without a name gets an empty one, so the copy below has a string to measure.
        if (indexName == nullptr)
            indexName = "";
        // The name is copied, terminator included, because the holder it came from is local and
        // the destructor still reports it.
        _indexName.copy(indexName, static_cast<int>(std::strlen(indexName)) + 1);
        zoltaPgReport(DEBUG1, reaction ? "zolta: tovan build: start building '%s'" : "zolta: pexal build: start building '%s'",
                      _indexName.ptr());
    }

    // The core's indexing ends first; the core only points at the contexts, so they go
    // before it, molecule and reaction first.
    ZoltaPgBuildEngine::~ZoltaPgBuildEngine()
    {
        // Nothing may leave a destructor, so a failure to report or to end the indexing is
        // dropped, and the two steps after it run either way.
        try
        {
            zoltaPgReport(DEBUG1,
                          _reaction ? "zolta: tovan build: finish building '%s'" : "zolta: pexal build: finish building '%s'",
                          _indexName.ptr());
            _core.indexEnd();
        }
        catch (...)
        {
        }
        _core.resetIndexing();
        _contexts.unbind();
    }

    bool ZoltaPgBuildEngine::processStructure(ZoltaPgBuildRecord& record)
    {
        return _processSingle(record, _reaction);
    }

    int ZoltaPgBuildEngine::getIndexType() const
    {
        // The number an update finds in the meta page when it chooses the engine again: 1 for
        // molecules, 2 for reactions.
        return _reaction ? 2 : 1;
    }

    // The core is configured in bytes and the index in bits: 64 bytes give 512. The configuration
    // must have been set up before this is asked.
    int ZoltaPgBuildEngine::getFingerprintBits()
    {
        int bytes = 0;
        _core.getConfigInt(_reaction ? "reaction-fp-size-bytes" : "fp-size-bytes", bytes);
        return bytes * 8;
    }

    ZoltaPgShadowTables ZoltaPgBuildEngine::createShadowTables(const char* extensionSchema)
    {
        // Tables this index already owns are dropped first, so that making the new one does not
        // leave an older one beside it.
        ZoltaPgShadowTable::dropOwned(_index, extensionSchema);
        ZoltaPgShadowTables tables;
        tables.shadow = ZoltaPgShadowTable::create(_index, extensionSchema, nullptr, "shadow", _shadowColumns.created,
                                                   _shadowTable);
        // The owner given to the constructor is replaced by that of the table itself, and the rows
        // are inserted with the latter.
        _owner = ZoltaPgShadowTable::owner(tables.shadow);
        _shadowRows.open(_shadowTable.ptr(), _shadowColumns.inserted, _shadowColumns.kinds, _owner, tables.shadow);
        return tables;
    }

    // Reaches the existing table by the identifier stored in the index, from which both its name
    // and its owner are looked up. An update calls this even for a kept engine.
    void ZoltaPgBuildEngine::openShadowTables(const ZoltaPgShadowTables& tables)
    {
        ZoltaPgShadowTable::qualifiedName(tables.shadow, _shadowTable);
        _owner = ZoltaPgShadowTable::owner(tables.shadow);
        _shadowRows.open(_shadowTable.ptr(), _shadowColumns.inserted, _shadowColumns.kinds, _owner);
    }

    void ZoltaPgBuildEngine::flushShadowRows()
    {
        _shadowRows.flush();
    }

    void ZoltaPgBuildEngine::closeShadowRows()
    {
        _shadowRows.close();
    }

    void ZoltaPgBuildEngine::startIndexing(ZoltaPgConfig& config)
    {
        // Has to come first: getThreadCount keeps the value it reads, so a count read before the
        // configuration would stay.
        config.setUpConfiguration();
        // An index refuses a thread count out of range before it holds a row, so an
        // empty table's index does not leave the refusal to its first insert.
        getThreadCount();
        _core.tautomerRulesReady();
        _core.indexBegin();
    }

    // Reads the count from the core once and keeps it, so later configuration changes do not alter
    // it. An out-of-range value throws before it is kept, and the next call would check again.
    int ZoltaPgBuildEngine::getThreadCount()
    {
        if (!_threadCount.hasValue())
        {
            int count = 0;
            _core.getConfigInt("nthreads", count);
            // zolta.zolta_config takes any number, but the range of the relation option
            // holds as well: every worker is a thread of this backend.
            const int lowest = ZoltaPgRelationOptions::minimum(ZoltaPgRelationOptions::NTHREADS);
            const int highest = ZoltaPgRelationOptions::maximum(ZoltaPgRelationOptions::NTHREADS);
            if (count < lowest || count > highest)
            {
                // The allowed range goes into the DETAIL, built from the same limits as the test,
                // so the two cannot differ.
                const std::string detail = "Valid values are between \"" + std::to_string(lowest) + "\" and \"" +
                                           std::to_string(highest) + "\".";
                throw ZoltaPgDetailedError(
                    Error("value %d out of bounds for option \"nthreads\" of zolta.zolta_config", count), detail.c_str());
            }
            _threadCount.set(count);
        }
        return _threadCount.get();
    }

    void ZoltaPgBuildEngine::getDictionary(const char*& data, int& size)
    {
        // Until a first structure is compressed there is none: nothing is stored, and
        // the first insert stores the one it starts.
        if (!_contexts.dictionaryStarted())
        {
            data = nullptr;
            size = 0;
            return;
        }
        // Hands out the core's dictionary as it stands at this moment; a caller that wants the
        // final one asks after the last row is prepared.
        _core.getConfigBin("cmf-dict", data, size);
    }

    void ZoltaPgBuildEngine::loadDictionary(ZoltaPgIndex& index)
    {
        loadDictionary(_core, index);
    }

    // Runs a step whose failure is not to end the statement: true when it completes, false after a
    // WARNING with the label and the error's text.
    bool ZoltaPgBuildEngine::_warnedStep(const char* label, const std::function<void()>& body)
    {
        try
        {
            body();
            return true;
        }
        catch (const ZoltaPgCanceled&)
        {
            // Caught ahead of the other handlers, which would turn the user's cancel into a
            // WARNING and carry on.
            throw;
        }
        catch (const velmor::Exception& e)
        {
            zoltaPgReport(WARNING, "%s: %s", label, e.message());
        }
        catch (...)
        {
            zoltaPgReport(WARNING, "%s: zolta unknown error", label);
        }
        return false;
    }

    void ZoltaPgBuildEngine::freezeStoredDictionary()
    {
        _contexts.freezeDictionary();
    }

    bool ZoltaPgBuildEngine::dictionaryChanged() const
    {
        return _contexts.dictionaryChanged();
    }

    // An index without a stored dictionary leaves the core as it is, because setting an empty one
    // is skipped.
    void ZoltaPgBuildEngine::loadDictionary(ZoltaServerFace& core, ZoltaPgIndex& index)
    {
        velmor::Array<char> bytes;
        index.readDictionaryBlocks(bytes);
        if (bytes.size() > 0)
            core.setConfigBin("cmf_dict", bytes.ptr(), bytes.size());
    }

    // Builds the DETAIL that names a row, from the table given by setHeap, the row's position and
    // its text.
    std::string ZoltaPgBuildEngine::_rowDetail(const ZoltaPgBuildRecord& record) const
    {
        int size = 0;
        const char* text = record.text->getText(size);
        return zoltaPgRowDetail(_heap, record.heapBlock, record.heapOffset, text, size);
    }

    // Prepares one row in the calling thread. There are two kinds of failure: a result below 1
    // means the core refused the text, which gives a WARNING and false; an exception is thrown on
    // with the row's position and DETAIL added. The refusal is told by the result alone, as the
    // record's rejected flag is not set here.
    bool ZoltaPgBuildEngine::_processSingle(ZoltaPgBuildRecord& record, bool reaction)
    {
        const char* const label = reaction ? "reaction" : "molecule";
        try
        {
            int size = 0;
            const char* text = record.text->getText(size);
            // Record number 0 will do, as there is just one; the null id passed to
            // _readPreparedInfo below likewise asks for no number back.
            _core.setIndexRecordData(0, text, size);
            const int prepared =
                reaction ? _core.tovanIndexProcessSingleRecord() : _core.pexalIndexProcessSingleRecord();
            if (prepared < 1)
            {
                zoltaPgReportDetail(WARNING, _rowDetail(record).c_str(), "%s with ctid='(%d,%d)'::tid: %s",
                                    reaction ? "reaction build engine: error while processing record"
                                             : "molecule build engine: error while processing record",
                                    static_cast<int>(record.heapBlock), static_cast<int>(record.heapOffset),
                                    warningText(_core));
                return false;
            }
            std::unique_ptr<ZoltaPgFpData> data = _newFpData();
            // The core has accepted the row by now, so failing to read its result is an internal
            // error and not a rejection.
            if (!_readPreparedInfo(nullptr, *data, getFingerprintBits()))
                throw Error("internal error while reading prepared %s data for ctid='(%d,%d)'::tid; see the previous "
                            "warning",
                            label, static_cast<int>(record.heapBlock), static_cast<int>(record.heapOffset));
            record.setPrepared(std::move(data));
            return true;
        }
        catch (const ZoltaPgCanceled&)
        {
            // Passed on unchanged, so that a cancel is not reworded as an error in this row.
            throw;
        }
        catch (const velmor::Exception& e)
        {
            const ZoltaPgError error("%s build engine: error while processing records with ctid='(%d,%d)'::tid: %s",
                                     label, static_cast<int>(record.heapBlock), static_cast<int>(record.heapOffset),
                                     e.message());
            throw ZoltaPgDetailedError(error, _rowDetail(record).c_str());
        }
        catch (...)
        {
            const ZoltaPgError error("%s build engine: error while processing records with ctid='(%d,%d)'::tid: zolta "
                                     "unknown error",
                                     label, static_cast<int>(record.heapBlock), static_cast<int>(record.heapOffset));
            throw ZoltaPgDetailedError(error, _rowDetail(record).c_str());
        }
    }

    // Runs the core over the whole buffer and returns when it is done. A refused record is marked
    // and the batch goes on; a thrown error ends the batch under a common label, without naming a
    // row.
    void ZoltaPgBuildEngine::processStructureBatch(Buffer& buffer, const std::function<void()>& onResolved)
    {
        const char* const label = _isReaction() ? "reaction build engine: error while processing records"
                                                : "molecule build engine: error while processing records";
        _nextRecord = 0;
        _buffer = &buffer;
        // Holds the address of the caller's function, which is valid just for this call, so each
        // way out clears it together with the buffer. An empty function becomes null, which the
        // callbacks test.
        _onResolved = onResolved ? &onResolved : nullptr;
        // Read once for the batch, so that the callbacks need not ask the core for each result.
        _fingerprintBits = getFingerprintBits();
        try
        {
            // A text left from an earlier batch would make an ordinary failure of this one look
            // like a cancel.
            _cancelMessage.clear();
            _core.indexProcess(_isReaction(), _getNextData, _processResultCb, _processErrorCb, this);
        }
        catch (const ZoltaPgCanceled&)
        {
            _buffer = nullptr;
            _onResolved = nullptr;
            throw;
        }
        catch (const velmor::Exception& e)
        {
            _buffer = nullptr;
            // A kept text shows that a callback was cancelled, so the cancel is thrown again with
            // its own type, which callers handle apart from errors.
            _onResolved = nullptr;
            // The dispatcher hands on a callback's failure as a plain error with its text.
            if (!_cancelMessage.empty())
                throw ZoltaPgCanceled("%s", _cancelMessage.c_str());
            throw ZoltaPgError("%s: %s", label, e.message());
        }
        catch (...)
        {
            _buffer = nullptr;
            _onResolved = nullptr;
            throw ZoltaPgError("%s: zolta unknown error", label);
        }
        _buffer = nullptr;
        _onResolved = nullptr;
    }

    // Feeds the core the next text: 1 when a record was handed over, 0 when the buffer is used up.
    int ZoltaPgBuildEngine::_getNextData(void* context)
    {
        ZoltaPgBuildEngine& engine = *static_cast<ZoltaPgBuildEngine*>(context);
        if (engine._nextRecord >= static_cast<int>(engine._buffer->size()))
            return 0;
        const ZoltaPgBuildRecord& record = *(*engine._buffer)[engine._nextRecord];
        int size = 0;
        const char* text = record.text->getText(size);
        // The position in the buffer serves as the record's number, by which the result and error
        // callbacks find it again, in whatever order they come.
        engine._core.setIndexRecordData(engine._nextRecord, text, size);
        engine._nextRecord++;
        return 1;
    }

    void ZoltaPgBuildEngine::_processResultCb(void* context)
    {
        ZoltaPgBuildEngine& engine = *static_cast<ZoltaPgBuildEngine*>(context);
        engine._keepCancel([&] { engine._processResult(); });
    }

    // Runs a callback's body and notes the text of a cancel before letting it go on, because its
    // type is lost on the way through the core. processStructureBatch restores it from that text.
    void ZoltaPgBuildEngine::_keepCancel(const std::function<void()>& body)
    {
        try
        {
            body();
        }
        catch (const ZoltaPgCanceled& e)
        {
            // Kept without the class prefix, which the cancel thrown again adds back.
            static const char prefix[] = "zolta-postgres: canceled: ";
            const char* text = e.message();
            // The prefix is 26 characters long, and the 1 taken off sizeof leaves out the
            // terminator. For instance, "zolta-postgres: canceled: by user" is kept as "by user";
            // a text without the prefix is kept whole.
            if (std::strncmp(text, prefix, sizeof(prefix) - 1) == 0)
                text += sizeof(prefix) - 1;
            _cancelMessage = text;
            throw;
        }
    }

    void ZoltaPgBuildEngine::_processResult()
    {
        ZoltaPgBuildEngine& engine = *this;
        // Stays -1 if reading fails before the number is known, and the range test below then
        // treats the record as unknown.
        int id = -1;
        std::unique_ptr<ZoltaPgFpData> data = engine._newFpData();
        const bool read = engine._readPreparedInfo(&id, *data, engine._fingerprintBits);
        const bool known = id >= 0 && id < static_cast<int>(engine._buffer->size());
        if (read && known)
        {
            (*engine._buffer)[id]->setPrepared(std::move(data));
            // Called after the record is marked as prepared, since the writer behind it goes by
            // that mark to see how far it can write.
            if (engine._onResolved != nullptr)
                (*engine._onResolved)();
            return;
        }
        const char* const kind = engine._isReaction() ? "reaction" : "molecule";
        // The result could not be used. The record is left neither prepared nor rejected, so after
        // this WARNING the build driver stops with an error when it reaches it.
        if (known)
        {
            const ZoltaPgBuildRecord& record = *(*engine._buffer)[id];
            zoltaPgReport(WARNING,
                          "%s build engine: internal error while processing record with ctid='(%d,%d)'::tid: see at "
                          "the previous warning",
                          kind, static_cast<int>(record.heapBlock), static_cast<int>(record.heapOffset));
        }
        else
            zoltaPgReport(WARNING, "%s build engine: internal error while processing record: see at the previous warning",
                          kind);
    }

    void ZoltaPgBuildEngine::_processErrorCb(int id, void* context)
    {
        ZoltaPgBuildEngine& engine = *static_cast<ZoltaPgBuildEngine*>(context);
        engine._keepCancel([&] { engine._processError(id); });
    }

    // Marks a record the core refused and warns with its position and text. A number outside the
    // buffer or a record already prepared means the bookkeeping is broken, and throws.
    void ZoltaPgBuildEngine::_processError(int id)
    {
        ZoltaPgBuildEngine& engine = *this;
        if (id < 0 || id >= static_cast<int>(engine._buffer->size()))
            throw Error("internal error: parallel zolta build returned invalid rejected record id %d", id);
        ZoltaPgBuildRecord& record = *(*engine._buffer)[id];
        if (record.prepared)
            throw Error("internal error: parallel zolta build returned record %d as both prepared and rejected", id);
        // Set before the notification below, so that the writer can step past this record to
        // prepared ones waiting behind it.
        record.rejected = true;
        zoltaPgReportDetail(WARNING, engine._rowDetail(record).c_str(),
                            "build engine: error while processing record with ctid='(%d,%d)'::tid: %s",
                            static_cast<int>(record.heapBlock), static_cast<int>(record.heapOffset),
                            warningText(engine._core));
        if (engine._onResolved != nullptr)
            (*engine._onResolved)();
    }
}
