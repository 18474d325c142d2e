// ZoltaPgStructureCheck: reads a whole zolta index and lists where its parts disagree:
// each section's structure and slot bitsets against its counts, the stripes' slice
// directories, the fingerprint slices against the slots taken, the map entries against
// the bins, and the shadow tables against the map. The server tests run it after a crash
// or a replay (see docs/index_format.md); it reads only and changes nothing.
#pragma once

#include <string>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"

struct RelationData;

namespace zolta
{
    class ZoltaPgExternalBitset;
    class ZoltaPgIndex;
    class ZoltaPgSection;
    struct ZoltaPgSectionMeta;

    class ZoltaPgStructureCheck
    {
    public:
        // Findings past this many are counted, not kept.
        static constexpr int MAX_FINDINGS = 50;

        explicit ZoltaPgStructureCheck(RelationData* index);

        // The metapage and section metadata are checked as every reader checks them: a
        // failure there ends the check with that error. The rest becomes findings.
        void run();
        // One line per disagreement, naming the section and the slot; empty when sound.
        const std::vector<std::string>& findings() const
        {
            return _findings;
        }

    private:
        void _report(const char* format, ...) VELMOR_PRINTF(2, 3);
        void _checkSection(ZoltaPgIndex& index, int number);
        // The structure bitset against the slot bitset and the counts.
        void _checkSlots(const ZoltaPgSectionMeta& meta, int number, const ZoltaPgExternalBitset& present,
                         const ZoltaPgExternalBitset& used);
        void _checkFingerprints(ZoltaPgSection& section, int number, const ZoltaPgExternalBitset& used);
        // The map entries of the taken slots; those of present structures are kept.
        void _checkMapEntries(ZoltaPgSection& section, int number, const ZoltaPgExternalBitset& present,
                              const ZoltaPgExternalBitset& used);
        void _checkPlace(ZoltaPgSection& section, int number, int slot, const char* kind,
                         const ZoltaPgItemPointer& place);
        void _checkStripes(ZoltaPgSection& section, int number);
        void _checkShadowTables(ZoltaPgIndex& index);

        // A structure present in its section, for the comparison with the shadow tables.
        struct Present
        {
            int section = 0;
            int slot = 0;
            int generation = 0;
            ZoltaPgItemPointer tid;
        };

        RelationData* _index;
        std::vector<Present> _present;
        std::vector<std::string> _findings;
        int _dropped = 0;
        // A record read back, kept for its memory.
        velmor::Array<char> _record;
    };
}
