// SGroupInfo: one entry of MoleculeSGroups::getOrderedSGroups, the S-groups listed with
// every parent before its children; writers number the groups by it.
#pragma once

namespace velmor
{
    class SGroup;

    struct SGroupInfo
    {
        SGroup& sgroup;
        // 1-based position in the ordered list, used as the group's output number.
        int number;
        // The number of the group's parent in the same list; 0 without a parent.
        int parent_number;
    };
}
