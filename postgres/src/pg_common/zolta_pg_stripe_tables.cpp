/*
 * Remembers stripe tables by section start and stripe number, and hands one back only while the
 * stripe's slice count and the first blocks of its directory and page list equal those noted when
 * it was kept.
 */
#include "zolta_pg_stripe_tables.h"

#include "zolta_pg_section_layout.h"

namespace zolta
{
    std::shared_ptr<const ZoltaPgStripeTables::Table> ZoltaPgStripeTables::find(int sectionStart, int stripe,
                                                                                const ZoltaPgStripe& now) const
    {
        const auto found = _kept.find({sectionStart, stripe});
        if (found == _kept.end())
            return nullptr;
        const Kept& kept = found->second;
        if (kept.sliceCount != now.sliceCount || kept.directoryBlock != now.directoryBlocks[0] ||
            kept.pageListBlock != now.pageListBlocks[0])
            return nullptr;
        return kept.table;
    }

    void ZoltaPgStripeTables::keep(int sectionStart, int stripe, const ZoltaPgStripe& now,
                                   std::shared_ptr<const Table> table)
    {
        // Replaces an older entry for the same stripe; a caller still holding the old table keeps
        // it alive through its shared pointer.
        Kept& kept = _kept[{sectionStart, stripe}];
        kept.sliceCount = now.sliceCount;
        kept.directoryBlock = now.directoryBlocks[0];
        kept.pageListBlock = now.pageListBlocks[0];
        kept.table = std::move(table);
    }
}
