// The steps of a row-by-row match of one target (its preparation as the index build does it,
// the match, the fingerprint), run under the one memory account of the row, in an order that
// keeps what they hold at once within the bound on a call's memory.
// Free of server headers, so that the order can be tried on a stand-in core.
#pragma once

#include <cstdint>
#include <string>

#include "base/array_memory.h"

namespace zolta
{
    // The answer of a row-by-row match for a target that the index build would skip: such a
    // row matches nothing, through the index or row by row.
    constexpr int ZOLTA_PG_SKIPPED = -2;

    // Whether the target's preparation, begun when the row's account stood at takenBefore,
    // took more than an eighth of the bound on the row's memory. The matcher's buffers for a
    // target are about twice what its preparation holds, and the fingerprint step about half
    // of it; for a target below this share the three fit in the bound together, also beside
    // the buffers of a kept session that it reuses.
    inline bool zoltaPgLargeTarget(int64_t takenBefore)
    {
        const int64_t bound = velmor::ArrayMemory::limit();
        return bound > 0 && velmor::ArrayMemory::taken() - takenBefore > bound / 8;
    }

    // 1 match, 0 no match, ZOLTA_PG_SKIPPED for a target the index would skip, -1 when the
    // matcher could not evaluate the target; both negative answers have been warned about
    // (by warn, with core's warning text). check(withFingerprint) prepares the target as the
    // build does (false, warned, when the build would skip it), match() matches the prepared
    // record. The fingerprint, which only the index needs, shows whether the build skips a
    // target that the preparation without it accepted.
    // Every step counts against the row's one account, so what they hold at once stays within
    // the bound. The build prepares a target with its fingerprint while holding nothing else,
    // and the index's search matches its compact form without the structure it was read from;
    // the match's buffers for the target, though, are still held after the match. So a large
    // target has its fingerprint made before the match, beside only its preparation's buffers,
    // which the second preparation reuses, and then its structure given back: it is refused
    // as the build and the search refuse it. A small one has its fingerprint made only when
    // the match does not answer no.
    template <typename Core, typename Check, typename Match, typename Warn>
    int zoltaPgTargetSteps(Core& core, Check check, Match match, Warn warn)
    {
        const int64_t takenBefore = velmor::ArrayMemory::taken();
        if (!check(false))
            return ZOLTA_PG_SKIPPED;
        const bool fingerprintFirst = zoltaPgLargeTarget(takenBefore);
        if (fingerprintFirst)
        {
            if (!check(true))
                return ZOLTA_PG_SKIPPED;
            core.releasePreparedStructures();
        }
        const int rc = match();
        if (rc == 0)
            return 0;
        if (!fingerprintFirst)
        {
            // The fingerprint step writes the core's warning text: the match's is put back.
            const std::string matchWarning(core.warningText());
            if (!check(true))
                return ZOLTA_PG_SKIPPED;
            if (rc < 0)
                core.setWarningText(matchWarning.c_str());
        }
        if (rc < 0)
            warn();
        return rc;
    }
}
