// ZoltaPgSearchEngine: the common part of the molecule and reaction index searches. Owns
// the scan's private core session, keeps the position of the search in the index, reads
// the scan-key records and the block selection (B_ID, B_COUNT), and offers the two
// candidate sources: fingerprint screening over the sections, and the rows of a
// shadow-table query read through a detached cursor.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"
#include "pg_common/zolta_pg_ext_bitset.h"
#include "zolta_pg_screen_order.h"
#include "zolta_server_face.h"

struct IndexScanDescData;

namespace zolta
{
    class ZoltaContext;
    class PexalContext;
    class TovanContext;
    class ZoltaPgIndex;
    class ZoltaPgCursor;
    class ZoltaPgFpData;
    class ZoltaPgConfigCheck;

    class ZoltaPgSearchEngine
    {
    public:
        ZoltaPgSearchEngine();
        virtual ~ZoltaPgSearchEngine();

        ZoltaPgSearchEngine(const ZoltaPgSearchEngine&) = delete;
        ZoltaPgSearchEngine& operator=(const ZoltaPgSearchEngine&) = delete;

        // itemPointer: block = section, offset = structure.
        virtual bool matchTarget(const ZoltaPgItemPointer& itemPointer);
        virtual bool matchTarget(int section, int structure);
        virtual int getIndexType() const;
        // Resets the position and the sections to search; the engines then set up the query.
        virtual void prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan);
        virtual bool nextMatch(ZoltaPgItemPointer& heapTid);
        // The next match when it is known already and giving it needs neither the server
        // nor the core; false sends the caller to nextMatch.
        virtual bool nextKnownMatch(ZoltaPgItemPointer& heapTid) noexcept;

        // The index's compression dictionary becomes the session's, under the index's
        // dictionary lock, so that stored compact records can be read. Reading and parsing
        // it costs more than many a whole search, so it is done when the first stored record
        // is about to be read (_ensureDictionary); a search without candidates never pays.
        void loadDictionary(ZoltaPgIndex& index);
        // The scan ended: the engine lets go of what was the scan's (its cursor, the
        // index object) and may serve the next scan of the same index.
        void endScan();

        // The index's kept configuration against the one a sequential scan would use now;
        // every query set up afterwards is checked against it.
        void setConfigCheck(std::unique_ptr<ZoltaPgConfigCheck> check);

        ZoltaServerFace& core()
        {
            return _core;
        }
        int firstSection() const
        {
            return _firstSection;
        }
        int endSection() const
        {
            return _endSection;
        }

    protected:
        // A composite scan-key argument: texts zero-terminated (empty for NULL), float4
        // columns as numbers.
        struct KeyRecord
        {
            static constexpr int MAX_COLUMNS = 4;
            std::string texts[MAX_COLUMNS];
            float numbers[MAX_COLUMNS] = {};
        };
        // Fails with ZoltaPgServerFailure carrying the server's message, a cancel as
        // ZoltaPgCanceled; countWord spells columns in the message of a wrong count.
        static void _readKeyRecord(uintptr_t argument, int columns, const char* countWord, KeyRecord& record);
        static int _keyCount(IndexScanDescData* scan);
        static int _keyStrategy(IndexScanDescData* scan, int key);
        static uintptr_t _keyArgument(IndexScanDescData* scan, int key);
        // A strict operator is never true for a NULL operand: such a scan has no rows.
        static bool _hasNullKey(IndexScanDescData* scan);

        void _ensureDictionary();
        // Refuses the search when the index's configuration would make it return other
        // rows than a sequential scan (uses: ZoltaPgConfigCheck::Use values or'ed).
        void _requireSameResults(int uses) const;

        // Takes the block selection out of options and narrows the sections searched.
        void _applyBlockSelection(std::string& options);
        // The set bits among the first nbits of the query's fingerprint.
        void _setQueryFingerprint(const char* bytes, int nbits);
        // The query fingerprint's set bits, ascending.
        int _queryBitCount() const;
        int _queryBit(int i) const;
        // Replaces the current shadow-table query. The shadow tables are the index's own
        // storage: the query is planned and its rights checked as their owner (a reader
        // of the indexed table needs no grant on them), so it names nothing that
        // search_path could resolve otherwise than meant.
        void _openCursor(const char* sql, unsigned int shadowTable);
        ZoltaPgCursor* _currentCursor()
        {
            return _cursor.get();
        }
        // The quoted, schema-qualified name of a relation, for statements that must not
        // depend on search_path.
        static std::string _qualifiedName(unsigned int relationOid);
        static void _checkInterrupts();
        // The relation OIDs of the index's shadow tables (kept on its metapage), 0 for one
        // it does not have.
        static void _shadowTableOids(ZoltaPgIndex& index, unsigned int& shadow, unsigned int& hash);

        // The next candidate left in the section being read; when it has none, the next
        // section (the first at the start) becomes current and the answer is false.
        bool _resumeSection(ZoltaPgItemPointer& heapTid);
        bool _nextScreened(ZoltaPgItemPointer& heapTid);
        bool _nextInSection();
        // The screen of the first section takes the rarest query bits first.
        void _seedScreenOrder();
        bool _nextFromCursor(ZoltaPgItemPointer& heapTid);

        ZoltaServerFace _core;
        bool _inSection = false;
        int _currentSection = -1;
        int _currentStructure = -1;
        int _firstSection = 0;
        int _endSection = 0;
        ZoltaPgIndex* _index = nullptr;
        ZoltaPgExternalBitset _candidates;
        // The order of the query bits in the screen of the next section.
        ZoltaPgScreenOrder _screenOrder;

    private:
        // Only its set bits are filled.
        std::unique_ptr<ZoltaPgFpData> _queryFingerprint;
        std::unique_ptr<ZoltaPgCursor> _cursor;
        ZoltaBoundContexts _contexts;
        // The index whose dictionary is still to be loaded, or null.
        ZoltaPgIndex* _pendingDictionary = nullptr;
        // Whether the index's dictionary was loaded by an earlier scan.
        bool _dictionaryLoaded = false;
        std::unique_ptr<ZoltaPgConfigCheck> _configCheck;
    };
}
