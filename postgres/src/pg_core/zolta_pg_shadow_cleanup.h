// ZoltaPgShadowCleanup: deletes the shadow rows of structures a vacuum took out of the
// index. A vacuum may not delete rows, so it only marks the metapage; the next insert
// into the index clears the mark and deletes, in its own transaction, every shadow row
// whose slot holds another structure now or none (the next vacuum reclaims their space:
// ZoltaPgShadowVacuum). Should that transaction fail, the rows
// stay until a later vacuum marks the index again: searches never take them for the
// structures that hold their slots, since the generation in b_id tells them apart. The
// cleanup then records in each table's free space map the space of the rows an earlier
// cleanup deleted, for the rows inserted next.
#pragma once

namespace zolta
{
    class ZoltaPgIndex;

    namespace ZoltaPgShadowCleanup
    {
        // Under the index's writer lock, with the index open for update.
        void run(ZoltaPgIndex& index);
    }
}
