// alignSequences: Needleman-Wunsch global alignment of two character strings, with which
// the AxoLabs reader pairs the bases of two strands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"

namespace velmor
{
    class SequenceAlignment
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "sequence alignment: ");

        // The score matrix holds (m + 1) * (n + 1) ints; strands past this length are
        // refused instead of asking for gigabytes.
        static constexpr std::size_t MAX_LENGTH = 10000;
    };

    // (character of second, character of first) -> score
    using AlignmentScores = std::map<std::pair<char, char>, int>;

    // pairs receives (index into first or -1, index into second or -1) from the start of
    // both strings; a pair missing from scores scores mismatch. Returns the number of
    // paired positions. Ties prefer pairing, then a step in second, then one in first.
    std::size_t alignSequences(const std::string& first, const std::string& second,
                               std::vector<std::pair<int64_t, int64_t>>& pairs, AlignmentScores scores, int mismatch,
                               int gap);
}
