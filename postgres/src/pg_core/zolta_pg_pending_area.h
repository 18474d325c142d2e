// ZoltaPgPendingArea: the pending-area blocks of an index (see zolta_pg_pending_area_layout.h)
// read and changed through the index's buffers, each change of a block logged as such.
// Writers hold the index's writer lock; readers take each block's share lock in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pg_common/zolta_pg_pending_structure.h"
#include "zolta_pg_pending_area_layout.h"

struct RelationData;

namespace zolta
{
    class ZoltaPgPendingArea
    {
    public:
        ZoltaPgPendingArea(RelationData* index, uint32_t firstBlock);

        // All of structures, or none when they do not fit (false).
        bool park(const std::vector<ZoltaPgPendingStructure>& structures);
        // Adds the parked structures to out.
        void read(std::vector<ZoltaPgPendingStructure>& out);
        // Visits the parked structures as they lie in the blocks.
        void visit(const std::function<void(const ZoltaPgPendingAreaLayout::EntryView&)>& visitor);
        // Empties every block that holds an entry.
        void clear();

    private:
        RelationData* _index;
        uint32_t _firstBlock;
    };
}
