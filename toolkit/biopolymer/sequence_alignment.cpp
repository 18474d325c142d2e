/*
 * Aligns two strands over their whole length by dynamic programming and reports which letters face
 * each other. A table of best scores is filled row by row and then walked back from its last cell
 * to recover the pairs.
 */
#include "biopolymer/sequence_alignment.h"

#include <algorithm>

#include "base/cancellation_poll.h"

namespace velmor
{
    // Appends index pairs to pairs, with -1 for a gap, and returns how many letters face a letter,
    // mismatches included. For "AC" and "C" with a C match of 1 and mismatch and gap of -1, it
    // appends (0, -1) and (1, 0) and returns 1.
    std::size_t alignSequences(const std::string& first, const std::string& second,
                               std::vector<std::pair<int64_t, int64_t>>& pairs, AlignmentScores scores, int mismatch,
                               int gap)
    {
        const std::size_t n = first.size();
        const std::size_t m = second.size();
        if (n > SequenceAlignment::MAX_LENGTH || m > SequenceAlignment::MAX_LENGTH)
            throw SequenceAlignment::Error("strands of %zu and %zu letters are longer than the %zu that can be aligned",
                                           n, m, SequenceAlignment::MAX_LENGTH);

        auto score = [&](std::size_t i, std::size_t j) {
            // The key holds the letter of the second strand first, so an asymmetric score table
            // must be filled in that order.
            auto found = scores.find(std::make_pair(second[i - 1], first[j - 1]));
            return found == scores.end() ? mismatch : found->second;
        };

        const std::size_t width = n + 1;
        std::vector<int> d((m + 1) * width);
        auto at = [&](std::size_t i, std::size_t j) -> int& { return d[i * width + j]; };
        CancellationPoll poll;
        for (std::size_t j = 0; j <= n; j++)
            at(0, j) = gap * static_cast<int>(j);
        for (std::size_t i = 1; i <= m; i++)
        {
            at(i, 0) = gap * static_cast<int>(i);
            if (poll.cancelled(static_cast<unsigned>(n) + 1))
                throw SequenceAlignment::Error("aligning has been cancelled: %s", poll.message());
            for (std::size_t j = 1; j <= n; j++)
                at(i, j) = std::max({at(i - 1, j - 1) + score(i, j), at(i - 1, j) + gap, at(i, j - 1) + gap});
        }

        std::vector<std::pair<int64_t, int64_t>> trace;
        std::size_t paired = 0;
        std::size_t i = m;
        std::size_t j = n;
        while (i > 0)
        {
            // Tested first because the branches below read column j - 1, which would wrap around
            // at zero.
            if (j == 0)
            {
                trace.emplace_back(-1, static_cast<int64_t>(i - 1));
                // On equal scores the walk prefers a pair, then a gap in the first strand, then
                // one in the second.
                i--;
            }
            else if (at(i, j) == at(i - 1, j - 1) + score(i, j))
            {
                trace.emplace_back(static_cast<int64_t>(j - 1), static_cast<int64_t>(i - 1));
                i--;
                j--;
                paired++;
            }
            else if (at(i, j) == at(i - 1, j) + gap)
            {
                trace.emplace_back(-1, static_cast<int64_t>(i - 1));
                i--;
            }
            else
            {
                trace.emplace_back(static_cast<int64_t>(j - 1), -1);
                j--;
            }
        }
        for (; j > 0; j--)
            trace.emplace_back(static_cast<int64_t>(j - 1), -1);
        // The walk ran from the end to the start, so it is appended in reverse.
        pairs.insert(pairs.end(), trace.rbegin(), trace.rend());
        return paired;
    }
}
