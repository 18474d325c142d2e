// zoltaSetContext and the per-session registry of options contexts.
#include <gtest/gtest.h>

#include <thread>

#include "context_registry.h"
#include "core_test_support.h"
#include "pexal_context.h"
#include "session_registry.h"
#include "tovan_context.h"
#include "zolta_api.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace zolta;

namespace
{
    using core_test_support::inNewSession;

    // Starting from -1 keeps a failed read from passing as a real timeout. The check is an EXPECT
    // because the fatal ASSERT macros can only stand in functions that return void.
    int timeoutOfBoundContext()
    {
        int value = -1;
        EXPECT_EQ(zoltaGetConfigInt("timeout", &value), 1);
        return value;
    }
}

TEST(ApiContext, RebindingAnIdGivesTheSameContextBack)
{
    struct Case
    {
        int first;
        int second;
        bool same;
    };
    // Each row binds two ids in turn. Equal ids must lead to the same object and different ids to
    // different ones, with 0 as an ordinary id.
    const Case cases[] = {
        {0, 0, true},
        {1, 2, false},
        {7, 7, true},
    };
    for (const Case& c : cases)
    {
        // A new session for each row keeps contexts made by one row out of the next. An ASSERT
        // that fails in here leaves only the lambda, and the loop goes on.
        inNewSession([&] {
            ASSERT_EQ(zoltaSetContext(c.first), 1);
            ZoltaContext* first = currentSessionCore().boundContext();
            ASSERT_EQ(zoltaSetContext(c.second), 1);
            ZoltaContext* second = currentSessionCore().boundContext();
            // Compares addresses, not option values, since two new contexts would hold equal
            // defaults.
            EXPECT_EQ(first == second, c.same);
            EXPECT_EQ(second->id(), c.second);
            EXPECT_EQ(second, &getZoltaContext(c.second));
        });
    }
}

TEST(ApiContext, ContextKeepsItsOptionsWhileAnotherIsBound)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSetContext(1), 1);
        ASSERT_EQ(zoltaSetConfigInt("timeout", 111), 1);
        ASSERT_EQ(zoltaSetContext(2), 1);
        // 60000 is the default, so the 111 set on context 1 has not reached context 2.
        EXPECT_EQ(timeoutOfBoundContext(), 60000);
        ASSERT_EQ(zoltaSetConfigInt("timeout", 222), 1);
        ASSERT_EQ(zoltaSetContext(1), 1);
        EXPECT_EQ(timeoutOfBoundContext(), 111);
    });
}

TEST(ApiContext, SessionsDoNotSeeEachOthersContexts)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSetContext(0), 1);
        ASSERT_EQ(zoltaSetConfigInt("timeout", 5), 1);
        ZoltaContext* mine = currentSessionCore().boundContext();
        // The inner session runs while the outer one is still alive, so the two contexts with id 0
        // exist at the same time and their addresses can be compared. The last check needs the
        // helper to put the outer session back.
        inNewSession([&] {
            ASSERT_EQ(zoltaSetContext(0), 1);
            EXPECT_NE(currentSessionCore().boundContext(), mine);
            EXPECT_EQ(timeoutOfBoundContext(), 60000);
        });
        EXPECT_EQ(timeoutOfBoundContext(), 5);
    });
}

TEST(ApiContext, AllocatingTheSessionAgainResetsTheBoundOptions)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSetContext(0), 1);
        ASSERT_EQ(zoltaSetConfigInt("timeout", 5), 1);
        ZoltaContext* context = currentSessionCore().boundContext();
        // The reset puts the options back to their defaults inside the existing object and unbinds
        // it. The old pointer therefore stays valid for the next check, and binding id 0 again
        // finds the same object.
        currentSessionCore().resetSession();
        EXPECT_EQ(context->timeout, 60000);
        ASSERT_EQ(zoltaSetContext(0), 1);
        EXPECT_EQ(currentSessionCore().boundContext(), context);
    });
}

TEST(ApiContext, MatcherContextsFollowTheirOptionsContext)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSetContext(3), 1);
        // The core belongs to the session, so this reference stays good while contexts are bound
        // and switched below.
        ZoltaCore& core = currentSessionCore();
        PexalContext* molecules = core.boundPexalContext();
        TovanContext* reactions = core.boundTovanContext();
        ASSERT_NE(molecules, nullptr);
        ASSERT_NE(reactions, nullptr);
        // Binding an options context also binds one context for molecules and one for reactions,
        // and both point back to it. They are kept per id: going to 4 and back to 3 gives the same
        // two objects.
        EXPECT_EQ(molecules->context, core.boundContext());
        EXPECT_EQ(reactions->context, core.boundContext());
        ASSERT_EQ(zoltaSetContext(4), 1);
        EXPECT_NE(core.boundPexalContext(), molecules);
        ASSERT_EQ(zoltaSetContext(3), 1);
        EXPECT_EQ(core.boundPexalContext(), molecules);
        EXPECT_EQ(core.boundTovanContext(), reactions);
        EXPECT_EQ(&getPexalContext(3), molecules);

        // Another session's context 3 is its own.
        PexalContext* other = nullptr;
        // Only the address leaves the inner session. It is compared afterwards and never
        // dereferenced, since its owner may be gone by then.
        inNewSession([&] {
            ASSERT_EQ(zoltaSetContext(3), 1);
            other = currentSessionCore().boundPexalContext();
        });
        EXPECT_NE(other, molecules);

        // A reset session has nothing bound.
        core.resetSession();
        // With nothing bound these two accessors throw, so callers need no check for null.
        EXPECT_THROW(core.pexalContext(), velmor::Exception);
        EXPECT_THROW(core.tovanContext(), velmor::Exception);
    });
}

TEST(ApiContext, MoleculeGuardNamesTheFirstMissingPiece)
{
    inNewSession([] {
        ZoltaCore& core = currentSessionCore();
        struct Case
        {
            const char* step;
            const char* message;
        };
        // The rows build on each other within one session: each adds one piece, and the guard must
        // then complain about the next. They cannot be reordered or run alone.
        const Case cases[] = {
            {"", "zolta: context not set"},
            {"bind", "zolta: treat_x_as_pseudoatom option not set"},
            {"treat-x-as-pseudoatom", "zolta: ignore_closing_bond_direction_mismatch option not set"},
            {"ignore-closing-bond-direction-mismatch", ""},
        };
        for (const Case& c : cases)
        {
            if (std::string(c.step) == "bind")
            {
                ASSERT_EQ(zoltaSetContext(0), 1);
            }
            else if (*c.step != 0)
            {
                // Setting 0 is enough, because the guard asks whether the option was ever set and
                // not whether it is on.
                ASSERT_EQ(zoltaSetConfigInt(c.step, 0), 1);
            }
            // Stays empty when the guard does not throw, which is what the last row expects.
            std::string message;
            try
            {
                core.pexalCheckContext();
            }
            catch (const velmor::Exception& e)
            {
                message = e.message();
            }
            EXPECT_EQ(message, c.message) << c.step;
        }
    });
}
