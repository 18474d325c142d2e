// ZoltaPgStripeTables: the slice directories and page lists of an index's stripes as a
// backend read them, kept from one scan of the index to the next. A stripe's slices are
// only ever added, so a table stays good while its stripe has as many slices as when
// it was read; the owner drops the whole memo when the index is built anew.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zolta
{
    struct ZoltaPgStripe;

    class ZoltaPgStripeTables
    {
    public:
        struct Table
        {
            // The slice of each fingerprint bit (ZoltaPgSectionLayout::NO_SLICE for none).
            std::vector<uint16_t> directory;
            // The blocks of the stripe's slice pages, in order.
            std::vector<uint32_t> pages;
            // The buffer each slice page was last read from (0 for none, or not yet sized),
            // for ZoltaPgBuffer::readRecentBuffer: a guess that the server checks, so that
            // a kept table, otherwise only read, updates it.
            mutable std::vector<int> recentBuffers;
        };

        // The table of the stripe of the section starting at sectionStart, if it was kept
        // for the stripe as it is now; null otherwise.
        std::shared_ptr<const Table> find(int sectionStart, int stripe, const ZoltaPgStripe& now) const;
        void keep(int sectionStart, int stripe, const ZoltaPgStripe& now, std::shared_ptr<const Table> table);

    private:
        struct Kept
        {
            int32_t sliceCount = 0;
            int32_t directoryBlock = 0;
            int32_t pageListBlock = 0;
            std::shared_ptr<const Table> table;
        };
        std::map<std::pair<int, int>, Kept> _kept;
    };
}
