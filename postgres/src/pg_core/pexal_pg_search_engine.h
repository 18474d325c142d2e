// PexalPgSearchEngine: the searches of a molecule index. Substructure and SMARTS screen
// the sections with the query fingerprint and match the stored compact records; exact,
// gross-formula and mass searches take their candidates from the shadow tables; the
// similarity search bounds the common fingerprint bits by the stored bit counts.
#pragma once

#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "pg_common/zolta_pg_common_bit_counter.h"
#include "zolta_pg_search_engine.h"

namespace zolta
{
    class PexalPgSearchEngine : public ZoltaPgSearchEngine
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule search engine: ");

        explicit PexalPgSearchEngine(const char* indexName);

        using ZoltaPgSearchEngine::matchTarget;
        bool matchTarget(int section, int structure) override;
        int getIndexType() const override
        {
            return 1;
        }
        void prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan) override;
        bool nextMatch(ZoltaPgItemPointer& heapTid) override;
        bool nextKnownMatch(ZoltaPgItemPointer& heapTid) noexcept override;

    protected:
        void _setUpCoreMatch(int strategy, const char* query, const char* options) override;
        void _coreQueryFingerprint(const char*& bytes, int& length) override;
        int _matchUses() const override;
        const char* _engineName() const override
        {
            return "molecule search engine";
        }
        void _raise(const char* message) const override;

    private:
        void _prepareSubSearch(IndexScanDescData* scan);
        void _prepareExactSearch(IndexScanDescData* scan);
        void _prepareGrossSearch(IndexScanDescData* scan);
        void _prepareMassSearch(IndexScanDescData* scan);
        void _prepareSimSearch(IndexScanDescData* scan);
        std::string _hashQuery();
        std::string _tautomerQuery();
        bool _nextSimilar(ZoltaPgItemPointer& heapTid);
        // Narrows the common-bit range of a bit count to the counts whose score is within
        // the similarity bounds.
        void _exactBounds(int targetBits, int queryBits);
        bool _matchBinary(int section, int structure);
        bool _matchGross();

        std::string _indexName;
        std::string _shadowTable;
        std::string _hashTable;
        unsigned int _shadowOid = 0;
        int _searchType = -1;
        // -1 until the first binary match of a query asks the core.
        int _needCoords = -1;
        ZoltaPgCommonBitCounter _commonBits;
        velmor::Array<int> _bitCounts;
        // Bounds of common bits by a structure's bit count (0, 1, ... the section's largest).
        velmor::Array<int> _boundCounts;
        velmor::Array<int> _lowerBounds;
        velmor::Array<int> _upperBounds;
        // The similarity bounds as the query gave them; none when no score can lie within.
        float _similarLower = 0;
        float _similarUpper = 0;
        bool _similarNone = false;
        // The heap rows of the similar structures of the section searched last, and the
        // next of them to give.
        velmor::Array<ZoltaPgItemPointer> _similarRows;
        int _nextSimilarRow = 0;
        velmor::Array<char> _cmf;
        velmor::Array<char> _xyz;
    };
}
