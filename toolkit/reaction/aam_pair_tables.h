// AamPairTables: the atoms and bonds of the two sides of a reaction that its map numbers
// link, in one numbering over all molecules. The mapping check and the automapper's start
// pairs read them; they describe the numbers as they were when built. Building polls the
// thread's cancellation handler (taken at construction) and ends with the automapper's error.
#pragma once

#include <vector>

#include "base/array.h"
#include "base/cancellation_poll.h"

namespace velmor
{
    class BaseReaction;

    class AamPairTables
    {
    public:
        explicit AamPairTables(BaseReaction& reaction);

        void buildAtomPairs();
        // The atom pairs, then the bond pairs.
        void buildPairs();

        // The atoms of molecule n paired with atom a of molecule m, as indexes within n;
        // true when there is one. Without a list it stops at the first.
        bool atomPartners(int m, int n, int a, Array<int>* list) const;
        bool bondPartners(int m, int n, int b, Array<int>* list) const;
        // The first molecule of the other side after `from` (-1: from the start) holding an
        // atom paired with atom a of m; the reaction's end() when none does.
        int findPartnerMolecule(int m, int from, int a) const;

    private:
        static bool _partners(const std::vector<std::vector<int>>& table, const std::vector<int>& offsets, int m,
                              int n, int index, Array<int>* list);

        void _pollCancellation(unsigned steps);

        BaseReaction& _reaction;
        CancellationPoll _poll;
        std::vector<int> _atomOffsets; // per molecule slot, -1 for unused slots
        std::vector<int> _bondOffsets;
        std::vector<std::vector<int>> _atoms;
        std::vector<std::vector<int>> _bonds;
    };
}
