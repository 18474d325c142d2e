// ZoltaPgShadowVacuum: at the end of a VACUUM of the indexed table, makes the space of
// the shadow rows that a cleanup deleted (ZoltaPgShadowCleanup) reusable, heap and
// indexes, as the shadow table's own vacuum would: the heap's VACUUM may neither vacuum
// another table nor delete rows, but it may prune pages, remove index entries and free
// line pointers, none of which needs a transaction id. Without it, each round of updates
// of every row leaves a round of dead rows, their line pointers and their index entries
// until autovacuum reaches the shadow tables. Rows not yet dead to every transaction,
// the tables' toast tables and their statistics are left to their own vacuum.
#pragma once

struct RelationData;
struct BufferAccessStrategyData;

namespace zolta
{
    namespace ZoltaPgShadowVacuum
    {
        // index: the zolta index being vacuumed; strategy: the vacuum's buffer ring.
        // A shadow table that another vacuum holds is skipped.
        void run(RelationData* index, BufferAccessStrategyData* strategy);
    }
}
