// ZoltaPgPendingInserts: the structures that this backend's inserts have stored in an
// index whose screening bits are not set yet, per index. An insert changes a fingerprint
// block for every bit of its fingerprint; setting the bits of many inserts at once changes
// each block once. The server side sets them before anything could miss them: when an
// index has LIMIT waiting, at the end of a writing statement, before a scan or a vacuum of
// the index, and before the transaction commits or is prepared; a rebuild of the index
// and the end of an aborted transaction drop them. The few structures of a short
// statement go to the index's pending area instead, whose bits are set when it is full.
#pragma once

#include <vector>

#include "pg_common/zolta_pg_pending_structure.h"

namespace zolta
{
    class ZoltaPgPendingInserts
    {
    public:
        // An index with this many waiting structures has them set at once.
        static constexpr int LIMIT = 1000;

        static void add(unsigned int index, ZoltaPgPendingStructure structure);
        static int count(unsigned int index);
        static bool empty();
        // The indexes with waiting structures.
        static std::vector<unsigned int> indexes();
        // The index's waiting structures, which leave the list; putBack returns them (a
        // failed attempt to set them), ahead of any added since.
        static std::vector<ZoltaPgPendingStructure> take(unsigned int index);
        static void putBack(unsigned int index, std::vector<ZoltaPgPendingStructure> structures);
        static void discard(unsigned int index);
        static void discardAll();
    };
}
