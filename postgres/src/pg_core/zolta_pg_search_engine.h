// ZoltaPgSearchEngine: the common part of the molecule and reaction index searches. Owns
// the scan's private core session, keeps the position of the search in the index, reads
// the scan-key records and the block selection (B_ID, B_COUNT), and offers the two
// candidate sources: fingerprint screening over the sections, and the rows of a
// shadow-table query read through a detached cursor.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"
#include "pg_common/zolta_pg_error.h"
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
        // The record of the scan's only key, its query and options in the last two of its
        // columns. A second key is refused: secondary names what takes its query as a
        // secondary condition instead. A failure reading it is the engine's own error.
        void _readQueries(IndexScanDescData* scan, const char* secondary, KeyRecord& record, int columns = 2);
        static int _keyCount(IndexScanDescData* scan);
        static int _keyStrategy(IndexScanDescData* scan, int key);
        static uintptr_t _keyArgument(IndexScanDescData* scan, int key);
        // A strict operator is never true for a NULL operand: such a scan has no rows.
        static bool _hasNullKey(IndexScanDescData* scan);

        // The first key's strategy once the count of keys is checked, or -1 when a key is
        // NULL; the base preparation has run.
        int _startQuery(ZoltaPgIndex& index, IndexScanDescData* scan);
        // Reads the scan's only key (its record of columns), takes the block selection out
        // of its options where blocks says the search has one, sets the core's match of the
        // key's strategy up with query and options, and checks the configuration that match
        // depends on. A failure of the set-up is labelled and names the query in a DETAIL.
        void _setUpKeyMatch(IndexScanDescData* scan, const char* secondary, const char* label, bool blocks,
                            KeyRecord& record, int columns = 2);
        // The substructure and SMARTS preparation: the key's match with its block selection,
        // then its query fingerprint.
        void _prepareScreenedSearch(IndexScanDescData* scan, const char* secondary, const char* setUpLabel,
                                    const char* fingerprintLabel);
        // The query fingerprint of the match set up, asked of the core under label.
        void _takeQueryFingerprint(const char* label);
        // A stored compact record matched by match, which gives the core's answer; a
        // negative answer (the core could not read or match the target) is told in a WARNING.
        // Failures name the structure's heap row; a cancel passes.
        template <typename Match> int _matchStored(int section, int structure, const char* label, Match&& match);

        // What each engine's kind of core does: set up the match (strategy, query and
        // options as the key gave them), give its query fingerprint (bytes, length in
        // bytes), and name the configuration uses (ZoltaPgConfigCheck::Use values or'ed)
        // the match set up depends on.
        virtual void _setUpCoreMatch(int strategy, const char* query, const char* options) = 0;
        virtual void _coreQueryFingerprint(const char*& bytes, int& length) = 0;
        virtual int _matchUses() const = 0;
        // The engine's name at the start of the messages that are not its own class's
        // ("molecule search engine"); _raise throws its own error class with message, and
        // _fail with the formatted text.
        virtual const char* _engineName() const = 0;
        virtual void _raise(const char* message) const = 0;
        void _fail(const char* format, ...) const VELMOR_PRINTF(2, 3);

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
        [[noreturn]] void _failedMatch(int section, int structure, const char* label, const char* message) const;
        void _warnUnmatched(int section, int structure, const char* label) const;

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

    // Inline: it runs for every candidate, and the match itself is the only call.
    template <typename Match>
    int ZoltaPgSearchEngine::_matchStored(int section, int structure, const char* label, Match&& match)
    {
        int rc = 0;
        try
        {
            rc = match();
        }
        catch (const ZoltaPgCanceled&)
        {
            throw;
        }
        catch (const velmor::Exception& e)
        {
            _failedMatch(section, structure, label, e.message());
        }
        catch (...)
        {
            _failedMatch(section, structure, label, nullptr);
        }
        if (rc < 0)
            _warnUnmatched(section, structure, label);
        return rc;
    }
}
