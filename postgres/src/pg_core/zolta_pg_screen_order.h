// ZoltaPgScreenOrder: the order in which a scan ANDs the fingerprint blocks of its query's
// bits into a section's candidates, learned from the sections screened before. A query
// has hundreds of bits, and the first ones ANDed decide how many fingerprint pages are
// read whole: taken as the query has them, common bits come first and the candidates stay
// dense for tens of blocks. Each AND reports the candidates before and after; a later
// section takes first the bits that kept the smallest share, then the bits not tried yet,
// then the bits that kept every candidate they saw. Before the first AND the rarest bits
// go first, by the counts of the section's build, when it has them. Only the order changes which bits are
// read: the screen stays the query's fingerprint, and the matcher decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolta
{
    class ZoltaPgScreenOrder
    {
    public:
        // A query of bits bits (its set bits, numbered 0 to bits - 1) and nothing learned.
        void reset(int bits);
        // Before anything is learned: the bits go rarest first, by how many structures of
        // a section had each (counts, one per query bit); bits not told apart by what is
        // learned later keep this order.
        void seed(const std::vector<int>& counts);
        int bits() const
        {
            return static_cast<int>(_order.size());
        }
        // The query bit to AND at position k of the current section's screen.
        int at(int k) const
        {
            return _order[static_cast<size_t>(k)];
        }
        // Whether the bit at position k is still worth its fingerprint block, when the
        // last unchanged ANDs of the section removed no candidate.
        bool worthAnding(int k, int unchanged) const;
        // The AND of query bit i left after of the before candidates.
        void record(int i, int before, int after);
        // Orders the bits for the next section by what the sections so far have shown.
        void learn();

    private:
        std::vector<int> _order;
        // The order that ties of the learned keys keep.
        std::vector<int> _base;
        // Per query bit: the candidates its ANDs saw and left, summed over the sections.
        std::vector<int64_t> _seen;
        std::vector<int64_t> _left;
        std::vector<float> _keys;
        // The bits recorded since the last learn, whose keys are to be computed again.
        std::vector<int> _recorded;
        std::vector<uint8_t> _isRecorded;
        // learn's lists of the untried bits and of those that kept all, kept for reuse.
        std::vector<int> _untried;
        std::vector<int> _keptAll;
        // The sort keys of seed and learn, kept for the next query's, and the radix sort's
        // second buffer.
        std::vector<uint64_t> _sortKeys;
        std::vector<uint64_t> _sortSpare;
    };
}
