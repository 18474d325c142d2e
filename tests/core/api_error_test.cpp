// The frame of exported calls: error texts, the error handler and failure values.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core_test_support.h"
#include "zolta_api.h"

namespace
{
    using core_test_support::inNewSession;

    // Collects what the error handler is told. The handler is a plain function pointer, so
    // handle() is static and finds its Recorder through the context pointer given at registration.
    // Each text is copied into a string and so does not depend on the library's buffer.
    struct Recorder
    {
        std::vector<std::string> messages;
        static void handle(const char* message, void* context)
        {
            static_cast<Recorder*>(context)->messages.push_back(message);
        }
    };
}

TEST(ApiError, FailuresReturnTheirValueAndCallTheHandlerOnce)
{
    struct Case
    {
        std::function<long long()> call;
        long long failure;
        const char* message;
    };
    // The lambdas below write through references to these two, so they have to outlive the case
    // table.
    int value = 0;
    const char* data = nullptr;
    // The texts are pinned exactly, with their differences: setting an unknown integer option
    // gives a capital letter and quotes, the other option calls neither. The known flag
    // "ignore-bad-valence" has no default here, so reading it before it is set is a failure too.
    const Case cases[] = {
        {[] { return zoltaSetConfigInt("nope", 1); }, 0, "zolta: Unknown parameter name: 'nope'"},
        {[&] { return zoltaGetConfigInt("nope", &value); }, 0, "zolta: unknown parameter name: nope"},
        {[] { return zoltaSetConfigBin("nope", "", 1); }, 0, "zolta: unknown parameter name: nope"},
        {[&] { return zoltaGetConfigBin("nope", &data, &value); }, 0, "zolta: unknown parameter name: nope"},
        {[&] { return zoltaGetConfigInt("ignore-bad-valence", &value); }, 0,
         "Nullable: \"ignore-bad-valence\" variable was not set"},
        // The rule calls answer 0 either way: only the text and the handler tell.
        {[] { return zoltaAddTautomerRule(32, "N", "O"); }, 0, "zolta: tautomer rule index 32 is out of range"},
        {[] { return zoltaAddTautomerRule(1, "2N", "O"); }, 0, "zolta: Bad tautomer configuration string format"},
        {[] { return zoltaAddTautomerRule(1, "N", "N;O"); }, 0, "zolta: Bad label list format"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            Recorder recorder;
            // Installed before the context is bound, so an error during binding would also be
            // recorded and spoil the count of one.
            zoltaSetErrorHandler(&Recorder::handle, &recorder);
            ASSERT_EQ(zoltaSetContext(0), 1);
            EXPECT_EQ(c.call(), c.failure);
            // Fatal, because the next line reads the first message and there must be one.
            ASSERT_EQ(recorder.messages.size(), 1u) << c.message;
            EXPECT_EQ(recorder.messages[0], c.message);
            EXPECT_STREQ(zoltaGetError(), c.message);
        });
    }
}

TEST(ApiError, CallsWithoutAContextFailWithContextNotSet)
{
    struct Case
    {
        std::function<long long()> call;
        long long failure;
    };
    int value = 0;
    const char* data = nullptr;
    // The option names are all valid, so the missing context is the only reason left for a
    // failure. It is reported ahead of anything about the arguments.
    const Case cases[] = {
        {[&] { return zoltaGetConfigInt("timeout", &value); }, 0},
        {[] { return zoltaSetConfigInt("timeout", 1); }, 0},
        {[&] { return zoltaGetConfigBin("CT_FORMAT_MODE", &data, &value); }, 0},
        {[] { return zoltaClearTautomerRules(); }, 0},
        {[] { return zoltaTautomerRulesReady(); }, 0},
    };
    for (const Case& c : cases)
    {
        // Binds no context on purpose, unlike the test above.
        inNewSession([&] {
            EXPECT_EQ(c.call(), c.failure);
            EXPECT_STREQ(zoltaGetError(), "zolta: context not set");
        });
    }
}

TEST(ApiError, SuccessfulCallKeepsTheLastFailureText)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSetContext(0), 1);
        EXPECT_EQ(zoltaSetConfigInt("nope", 1), 0);
        int value = 0;
        // Success does not clear the stored text. Callers must look at the return value first,
        // since a text alone does not show that the latest call failed.
        EXPECT_EQ(zoltaGetConfigInt("timeout", &value), 1);
        EXPECT_STREQ(zoltaGetError(), "zolta: Unknown parameter name: 'nope'");
    });
}

TEST(ApiError, SuccessesAndSilencedHandlerCallNothing)
{
    inNewSession([] {
        Recorder recorder;
        zoltaSetErrorHandler(&Recorder::handle, &recorder);
        ASSERT_EQ(zoltaSetContext(0), 1);
        EXPECT_EQ(zoltaSetConfigInt("timeout", 10), 1);
        EXPECT_EQ(zoltaClearTautomerRules(), 1);
        EXPECT_TRUE(recorder.messages.empty());
        // A null handler turns off the callback only. The next failure still returns 0 and stores
        // its text for zoltaGetError().
        zoltaSetErrorHandler(nullptr, nullptr);
        EXPECT_EQ(zoltaSetConfigInt("nope", 1), 0);
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_STREQ(zoltaGetError(), "zolta: Unknown parameter name: 'nope'");
    });
}

TEST(ApiError, OutsideTextIsNeverTakenAsAFormat)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSetContext(0), 1);
        // The name becomes part of the message. Were the finished message used as a format, %s and
        // %n would ask for arguments that nobody passed, so the percent signs must come back
        // unchanged.
        EXPECT_EQ(zoltaSetConfigInt("%s%n%d", 1), 0);
        EXPECT_STREQ(zoltaGetError(), "zolta: Unknown parameter name: '%s%n%d'");
    });
}

TEST(ApiError, WarningIsEmptyUntilAStructureWarns)
{
    inNewSession([] { EXPECT_STREQ(zoltaGetWarning(), ""); });
}
