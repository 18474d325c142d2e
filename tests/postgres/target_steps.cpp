// The steps of a row-by-row match of one target under the row's one memory account, on a
// stand-in core whose preparation, match and fingerprint hold blocks of given sizes as the
// real ones hold their buffers: what they hold at once stays within the bound, and a target
// is refused exactly when the index refuses it: its build prepares the target with the
// fingerprint holding nothing else, its search matches the compact form without the
// structure that the preparation read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/array.h"
#include "base/array_memory.h"
#include "base/container_errors.h"
#include "pg_am/pg_zolta_target_steps.h"

using velmor::Array;
using velmor::ArrayMemory;

namespace
{
    constexpr int MB = 1 << 20;

    // The core's parts as sizes in megabytes: the preparation's buffers (reused by the next
    // preparation), the matcher's buffers for the target (held after the match), and what
    // the fingerprint step holds while it runs.
    struct StandInCore
    {
        int prepared = 0;
        int matcher = 0;
        int fingerprint = 0;
        int answer = 1;

        Array<char> preparation;
        Array<char> matcherBuffers;
        // What the row holds, counted from where the toolkit's memory stood at its start.
        const int64_t start = ArrayMemory::held();
        int64_t peak = 0;
        std::string steps;
        std::string warning;

        const char* warningText() const
        {
            return warning.c_str();
        }
        void setWarningText(const char* text)
        {
            warning = text;
        }

        void hold(Array<char>& block, int megabytes)
        {
            block.reserve(megabytes * MB);
            peak = std::max(peak, ArrayMemory::held() - start);
        }

        // A preparation refused by the bound is a skipped target, as the core tells it.
        bool check(bool withFingerprint)
        {
            steps += withFingerprint ? "F" : "P";
            try
            {
                hold(preparation, prepared);
                if (withFingerprint)
                {
                    Array<char> builder;
                    hold(builder, fingerprint);
                }
                warning.clear();
                return true;
            }
            catch (const velmor::ArrayError& e)
            {
                warning = e.what();
                return false;
            }
        }

        void releasePreparedStructures()
        {
            steps += "R";
            Array<char> given(std::move(preparation));
        }

        int match()
        {
            steps += "M";
            hold(matcherBuffers, matcher);
            if (answer < 0)
                warning = "the matcher could not read the target";
            return answer;
        }
    };
}

TEST(TargetSteps, WhatOneRowHoldsStaysWithinTheBoundAndRefusesAsTheBuild)
{
    struct Case
    {
        const char* name;
        int bound;
        int prepared;
        int matcher;
        int fingerprint;
        int answer;
        int expected;
        const char* steps;
    };
    const int skipped = zolta::ZOLTA_PG_SKIPPED;
    const Case cases[] = {
        {"a small target that matches has its fingerprint after the match", 64, 2, 4, 1, 1, 1, "PMF"},
        {"a small target that does not match makes no fingerprint", 64, 2, 4, 1, 0, 0, "PM"},
        {"an unreadable small target keeps the match's answer", 64, 2, 4, 1, -1, -1, "PMF"},
        {"an unreadable large target", 16, 4, 8, 5, -1, -1, "PFRM"},
        {"a large target whose match and fingerprint do not fit together", 16, 4, 8, 5, 1, 1, "PFRM"},
        {"a large target that does not match", 16, 4, 8, 5, 0, 0, "PFRM"},
        {"a large target whose preparation and match do not fit together", 16, 6, 11, 2, 1, 1, "PFRM"},
        {"a large target that the build skips for its fingerprint", 16, 4, 2, 13, 1, skipped, "PF"},
        {"a target that the build skips for its preparation", 16, 17, 2, 1, 1, skipped, "P"},
        {"no bound", 0, 40, 80, 50, 1, 1, "PMF"},
    };
    for (const Case& c : cases)
    {
        velmor::ScopedArrayMemoryLimit limit(static_cast<int64_t>(c.bound) * MB);
        ArrayMemory::CallScope row;
        StandInCore core;
        core.prepared = c.prepared;
        core.matcher = c.matcher;
        core.fingerprint = c.fingerprint;
        core.answer = c.answer;
        // The warning told for a target the matcher could not read is the match's, whichever
        // step came after it.
        std::string told = "(none)";
        int rc = 0;
        try
        {
            rc = zolta::zoltaPgTargetSteps(
                core, [&](bool withFingerprint) { return core.check(withFingerprint); },
                [&] { return core.match(); }, [&] { told = core.warningText(); });
        }
        catch (const velmor::ArrayError& e)
        {
            // The match refused by the bound ends the statement.
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(rc, c.expected) << c.name;
        EXPECT_EQ(core.steps, c.steps) << c.name;
        EXPECT_EQ(told, c.expected == -1 ? "the matcher could not read the target" : "(none)") << c.name;
        if (c.bound > 0)
        {
            EXPECT_LE(core.peak, static_cast<int64_t>(c.bound) * MB) << c.name;
        }
    }
}
