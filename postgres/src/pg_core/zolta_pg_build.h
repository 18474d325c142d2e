// ZoltaPgBuild: the index build and update driver behind the access method's build,
// empty-build and insert callbacks. Opens the index, chooses the molecule or reaction
// build engine, loads the configuration, takes heap rows one at a time or in batches for
// parallel preparation, writes each prepared record into the index and the shadow
// tables, and finishes a new index. Lives for one callback; its destructor writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/exception.h"
#include "zolta_pg_build_engine.h"
#include "zolta_pg_index.h"
#include "zolta_pg_update_engines.h"

struct RelationData;

namespace zolta
{
    class ZoltaPgBuild
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "build engine: ");

        // extensionSchema: where the configuration tables and the helper functions live
        // (read only when building).
        ZoltaPgBuild(RelationData* index, const char* extensionSchema, bool building);
        ~ZoltaPgBuild();

        ZoltaPgBuild(const ZoltaPgBuild&) = delete;
        ZoltaPgBuild& operator=(const ZoltaPgBuild&) = delete;

        // The indexed table, whose key names a row that is skipped in its WARNING.
        void setHeap(RelationData* heap);

        // A heap row during a build: prepared at once with one thread, buffered otherwise.
        void insertStructure(uint32_t heapBlock, uint16_t heapOffset, uintptr_t datum);
        // False when the core rejected the row (after its WARNING).
        bool insertStructureSingle(uint32_t heapBlock, uint16_t heapOffset, uintptr_t datum);
        void processParallelBuffer();
        void finish();

        // The empty index of an unlogged index, written to its initialisation fork once the
        // build has made the main fork: after a crash the server puts it in place of the
        // main fork, as it empties the table and its shadow tables (unlogged like the
        // table). It keeps the configuration and the shadow tables of the built index.
        static void writeEmpty(RelationData* index);

    private:
        static constexpr int BUFFER_LIMIT = 1000;

        void _prepareBuilding(const char* extensionSchema);
        void _prepareUpdating();
        void _writeRecord(ZoltaPgFpData& prepared);
        void _writeBuffered(ZoltaPgBuildRecord& record);
        void _storeChangedDictionary();

        RelationData* _relation;
        ZoltaPgIndex _index;
        std::unique_ptr<ZoltaPgBuildEngine> _engine;
        bool _building;
        ZoltaPgBuildEngine::Buffer _buffer;
        // An update's engine goes back to the backend's kept ones at the end, unless
        // this is false or an exception ends the insert.
        bool _keepEngine = false;
        ZoltaPgUpdateEngines::Key _engineKey;
        const int _exceptions;
    };
}
