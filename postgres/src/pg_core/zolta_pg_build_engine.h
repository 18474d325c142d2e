// ZoltaPgBuildEngine: the bridge between the index build and update driver and the
// cartridge core. Owns a private core session with its contexts, hands heap rows to the
// core one at a time or in batches for parallel preparation, reads each prepared record
// back, and keeps the shadow tables; the shadow table every index has is kept here.
// PexalPgBuildEngine and TovanPgBuildEngine fill in the molecule and reaction parts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/nullable.h"
#include "zolta_pg_build_record.h"
#include "zolta_pg_index_layout.h"
#include "zolta_pg_shadow_batch.h"
#include "zolta_server_face.h"

struct RelationData;

namespace zolta
{
    class ZoltaContext;
    class PexalContext;
    class TovanContext;
    class ZoltaPgConfig;
    class ZoltaPgIndex;

    class ZoltaPgBuildEngine
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "build engine: ");

        using Buffer = std::vector<std::unique_ptr<ZoltaPgBuildRecord>>;

        // The shadow table's columns as created, as its rows list them and their kinds
        // (ZoltaPgShadowBatch::open).
        struct ShadowColumns
        {
            const char* created;
            const char* inserted;
            const char* kinds;
        };

        // index: the OID of the index relation; owner: its owner's (the shadow tables'
        // owner replaces it once they are known); reaction: a reaction index.
        ZoltaPgBuildEngine(unsigned int index, unsigned int owner, bool reaction, const ShadowColumns& shadow);
        virtual ~ZoltaPgBuildEngine();

        ZoltaPgBuildEngine(const ZoltaPgBuildEngine&) = delete;
        ZoltaPgBuildEngine& operator=(const ZoltaPgBuildEngine&) = delete;

        // True when the record got its prepared data; false when the core rejected the
        // row (the WARNING has been issued).
        virtual bool processStructure(ZoltaPgBuildRecord& record);
        // Every record of the buffer ends up prepared or rejected, unless reading one
        // back failed (it then stays unresolved). onResolved (may be empty) runs on the
        // backend thread after each record the core reports, while the workers go on.
        void processStructureBatch(Buffer& buffer, const std::function<void()>& onResolved);
        // 1 molecule, 2 reaction: the kind the engine was made for.
        virtual int getIndexType() const;
        virtual int getFingerprintBits();
        // A new index: drops the tables of an earlier build of it, creates new ones and
        // returns their OIDs for the metapage.
        virtual ZoltaPgShadowTables createShadowTables(const char* extensionSchema);
        // An existing index: the tables whose OIDs its metapage holds.
        virtual void openShadowTables(const ZoltaPgShadowTables& tables);
        virtual void insertShadowRows(const ZoltaPgFpData& data) = 0;
        // Sends the rows gathered so far.
        virtual void flushShadowRows();
        // Sends them and lets go of the tables: a build, before the tables get their
        // indexes (rows after that go in as statements).
        virtual void closeShadowRows();
        virtual void createShadowIndexes() = 0;

        void startIndexing(ZoltaPgConfig& config);
        int getThreadCount();
        void getDictionary(const char*& data, int& size);
        void loadDictionary(ZoltaPgIndex& index);
        // Whether preparing records grew the core's dictionary since it was loaded or
        // last taken by getDictionary.
        bool dictionaryChanged() const;
        // Inserts compress with the stored dictionary as it is: rewriting its blocks takes
        // one WAL record each, and a crash between them would leave records that no
        // dictionary decodes. A stored dictionary therefore no longer grows after the build.
        void freezeStoredDictionary();
        // The stored compression dictionary becomes the core's: for every session that
        // reads or appends compact records of the index (the search engines too).
        static void loadDictionary(ZoltaServerFace& core, ZoltaPgIndex& index);

        ZoltaServerFace& core()
        {
            return _core;
        }

        // The indexed table, whose key names a skipped row in its WARNING; null for none.
        void setHeap(RelationData* heap)
        {
            _heap = heap;
        }

    protected:
        // Runs one preparation step of a record; a failure other than a cancel becomes a
        // WARNING "%s: %s" with the label (or "%s: zolta unknown error") and the answer false.
        static bool _warnedStep(const char* label, const std::function<void()>& body);
        // The prepared record the core holds now, read back; false after a WARNING.
        virtual bool _readPreparedInfo(int* id, ZoltaPgFpData& data, int fingerprintBits) = 0;
        virtual std::unique_ptr<ZoltaPgFpData> _newFpData() const = 0;
        bool _isReaction() const
        {
            return _reaction;
        }

        bool _processSingle(ZoltaPgBuildRecord& record, bool reaction);
        // The DETAIL line of a message about the record: its row's key and its value.
        std::string _rowDetail(const ZoltaPgBuildRecord& record) const;

        unsigned int _index;
        unsigned int _owner;
        // Zero-terminated, empty when the index has no name any more.
        velmor::Array<char> _indexName;
        // The shadow table's qualified name, zero-terminated, and its rows.
        velmor::Array<char> _shadowTable;
        ZoltaPgShadowBatch _shadowRows;

    private:
        static int _getNextData(void* engine);
        static void _processResultCb(void* engine);
        static void _processErrorCb(int id, void* engine);
        void _processResult();
        void _processError(int id);
        // Runs a callback of the dispatcher; a cancel leaving it is remembered, because the
        // dispatcher hands it on as a plain error.
        void _keepCancel(const std::function<void()>& body);

        const bool _reaction;
        const ShadowColumns _shadowColumns;
        ZoltaServerFace _core;
        ZoltaBoundContexts _contexts;
        Buffer* _buffer = nullptr;
        const std::function<void()>* _onResolved = nullptr;
        int _nextRecord = 0;
        int _fingerprintBits = 0;
        velmor::Nullable<int> _threadCount;
        // The server's message of a cancel that ended the last parallel batch, else empty.
        std::string _cancelMessage;
        RelationData* _heap = nullptr;
    };
}
