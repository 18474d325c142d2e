// Sessions of the C API: ids, the per-thread core, sharing and releasing.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "session_registry.h"
#include "zolta_api.h"
#include "zolta_core.h"

using namespace zolta;

namespace
{
    // Runs f on a new thread, whose session id starts unset.
    template <typename F> void onFreshThread(F f)
    {
        // Joining before the return makes each call finish before the next step. Lambdas may
        // therefore capture the caller's locals by reference, and threads that share a session
        // never overlap in these tests.
        std::thread thread(f);
        thread.join();
    }
}

TEST(ApiSession, ThreadWithoutIdWorksOnSessionZero)
{
    onFreshThread([] {
        EXPECT_EQ(zoltaGetSessionID(), 0ULL);
        EXPECT_EQ(&currentSessionCore(), &getSessionCore(0));
        // The missing context fails the call before the null result pointer matters. This needs
        // session 0 to have no bound context, so other tests in this program must not bind one
        // there.
        EXPECT_EQ(zoltaGetConfigInt("timeout", nullptr), 0);
        EXPECT_STREQ(zoltaGetError(), "zolta: context not set");
        EXPECT_STREQ(getSessionCore(0).errorText().ptr(), "zolta: context not set");
    });
}

TEST(ApiSession, AllocatedIdsCountUpAndDoNotSwitchTheThread)
{
    onFreshThread([] {
        const zolta_session_id first = zoltaAllocateSessionID();
        const zolta_session_id second = zoltaAllocateSessionID();
        EXPECT_GT(first, 0ULL);
        // Exact only while no other thread allocates an id between the two calls.
        EXPECT_EQ(second, first + 1);
        // Allocating leaves the thread on its old session. Only zoltaSetSessionID() moves it.
        EXPECT_EQ(zoltaGetSessionID(), 0ULL);
        zoltaSetSessionID(second);
        EXPECT_EQ(zoltaGetSessionID(), second);
        zoltaReleaseSessionID(first);
        zoltaReleaseSessionID(second);
    });
}

TEST(ApiSession, ThreadsSharingAnIdShareErrors)
{
    const zolta_session_id id = zoltaAllocateSessionID();
    struct Case
    {
        const char* badName;
        const char* message;
    };
    const Case cases[] = {
        {"first-bad-name", "zolta: Unknown parameter name: 'first-bad-name'"},
        {"second-bad-name", "zolta: Unknown parameter name: 'second-bad-name'"},
    };
    // The context is bound by a thread that ends at once. The later threads can still use it,
    // because the binding belongs to the session and not to the thread.
    onFreshThread([id] {
        zoltaSetSessionID(id);
        EXPECT_EQ(zoltaSetContext(0), 1);
    });
    for (const Case& c : cases)
    {
        onFreshThread([&] {
            zoltaSetSessionID(id);
            EXPECT_EQ(zoltaSetConfigInt(c.badName, 1), 0);
        });
        // Holds a copy of the text, taken on a third thread, which neither bound the context nor
        // caused the error.
        std::string seen;
        onFreshThread([&] {
            zoltaSetSessionID(id);
            seen = zoltaGetError();
        });
        EXPECT_EQ(seen, c.message);
    }
    zoltaReleaseSessionID(id);
}

TEST(ApiSession, ReleaseFreesTheSessionAndItsContexts)
{
    onFreshThread([] {
        const zolta_session_id id = zoltaAllocateSessionID();
        zoltaSetSessionID(id);
        ASSERT_EQ(zoltaSetContext(3), 1);
        ASSERT_EQ(zoltaSetConfigInt("timeout", 42), 1);
        // Fails on purpose, to leave an error text that the release has to clear.
        EXPECT_EQ(zoltaSetConfigInt("bad-name", 1), 0);

        // The thread keeps the released id, so the calls that follow work on a new session under
        // the same number.
        zoltaReleaseSessionID(id);

        // The id starts afresh: no error text, no context, and a new options context
        // with its defaults when the id is bound again.
        EXPECT_STREQ(zoltaGetError(), "");
        int value = 0;
        EXPECT_EQ(zoltaGetConfigInt("timeout", &value), 0);
        EXPECT_STREQ(zoltaGetError(), "zolta: context not set");
        ASSERT_EQ(zoltaSetContext(3), 1);
        ASSERT_EQ(zoltaGetConfigInt("timeout", &value), 1);
        // The 42 set before the release is gone, which shows that context 3 was made anew and not
        // found again.
        EXPECT_EQ(value, 60000);
        // The calls after the first release brought the session back to life, so it has to be
        // released a second time.
        zoltaReleaseSessionID(id);
    });
}

TEST(ApiSession, AllocatingResetsTheCore)
{
    onFreshThread([] {
        const zolta_session_id id = zoltaAllocateSessionID();
        zoltaSetSessionID(id);
        ASSERT_EQ(zoltaSetContext(0), 1);
        // The reset works on this core in place, so the reference stays valid across it and shows
        // both states.
        ZoltaCore& core = currentSessionCore();
        EXPECT_NE(core.boundContext(), nullptr);
        core.resetSession();
        EXPECT_EQ(core.boundContext(), nullptr);
        EXPECT_STREQ(core.errorText().ptr(), "");
        EXPECT_STREQ(core.warningText().ptr(), "");
        zoltaReleaseSessionID(id);
    });
}
