// The session's bound on the size of a structure (max_structure_size): a longer text is
// refused before it is read, gzip input once it inflates past the bound, and reactions and
// SMARTS queries alike; the bound is an integer option of the session with a default of
// 16 MB. Also: the matching time-out is laid over the handler its host installed, which
// stops the work too and is current again afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "match_timeout_scope.h"
#include "pexal_context.h"
#include "tovan_context.h"
#include "zolta_context.h"
#include "zolta_core.h"

#include "../formats/formats_test_support.h"

using namespace velmor;
using namespace zolta;

namespace
{
    struct Session
    {
        Session() : context(1), pexal(context), tovan(context)
        {
            core.bindContexts(&context, &pexal, &tovan);
            const char* flags[] = {"treat-x-as-pseudoatom",
                                   "ignore-closing-bond-direction-mismatch",
                                   "ignore-stereocenter-errors",
                                   "stereochemistry-bidirectional-mode",
                                   "stereochemistry-detect-haworth-projection",
                                   "ignore-cistrans-errors",
                                   "allow-non-unique-dearomatization",
                                   "zero-unknown-aromatic-hydrogens",
                                   "ignore-bad-valence",
                                   "reject-invalid-structures"};
            for (const char* flag : flags)
                core.setConfigInt(flag, 0);
            core.setConfigInt("FP_ORD_SIZE", 25);
            core.setConfigInt("FP_ANY_SIZE", 15);
            core.setConfigInt("FP_TAU_SIZE", 10);
            core.setConfigInt("FP_SIM_SIZE", 8);
            core.tautomerRulesReady();
        }

        ~Session()
        {
            core.bindContexts(nullptr, nullptr, nullptr);
        }

        ZoltaContext context;
        PexalContext pexal;
        TovanContext tovan;
        ZoltaCore core;
    };

    // The message of what op throws, or "" when it runs through.
    template <typename Op> std::string failure(Op op)
    {
        try
        {
            op();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    class StopNow : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            return true;
        }
        const char* cancelledRequestMessage() override
        {
            return "the host says stop";
        }
    };
}

TEST(StructureSizeLimitTest, DefaultsTo16MegabytesAndIsAnOption)
{
    Session s;
    int value = 0;
    s.core.getConfigInt("max_structure_size", value);
    EXPECT_EQ(value, 16 * 1024 * 1024);
    s.core.setConfigInt("max-structure-size", 1000);
    s.core.getConfigInt("MAX_STRUCTURE_SIZE", value);
    EXPECT_EQ(value, 1000);
}

TEST(StructureSizeLimitTest, RefusesLongerInputBeforeAndAfterInflating)
{
    Session s;
    s.core.setConfigInt("max_structure_size", 100);
    const std::string atLimit(100, 'C');
    const std::string over(101, 'C');
    const std::string zipped = formats_test_support::gzipText(std::string(200, 'C'));
    const std::string reaction = std::string(50, 'C') + ">>" + std::string(50, 'C');
    struct Case
    {
        const char* behaviour;
        std::function<void()> op;
        std::string error;
    } cases[] = {
        {"a text at the limit", [&] { s.core.pexalSMILES(atLimit.data(), static_cast<int>(atLimit.size()), true); },
         ""},
        {"a text one byte over",
         [&] { s.core.pexalSMILES(over.data(), static_cast<int>(over.size()), true); },
         "molecule auto loader: input of 101 bytes is larger than the limit of 100 bytes"},
        {"gzip input of a few bytes inflating past the limit",
         [&] { s.core.pexalSMILES(zipped.data(), static_cast<int>(zipped.size()), false); },
         "molecule auto loader: gzip input inflates to more than 100 bytes"},
        {"a reaction", [&] { s.core.tovanRSMILES(reaction.data(), static_cast<int>(reaction.size())); },
         "reaction auto loader: input of 102 bytes is larger than the limit of 100 bytes"},
        {"a SMARTS query", [&] { s.core.pexalSetupMatch("smarts", over.c_str(), ""); },
         "SMILES loader: input of 101 bytes is larger than the limit of 100 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        const std::string error = failure(c.op);
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(MatchTimeoutScopeTest, TheHostHandlerStopsTheWorkAndStaysInstalled)
{
    Session s;
    const std::string chain(3000, 'C');
    auto host = std::make_shared<StopNow>();
    resetCancellationHandler(host);
    const std::string error = failure([&] { s.core.pexalSMILES(chain.data(), static_cast<int>(chain.size()), true); });
    EXPECT_NE(error.find("the host says stop"), std::string::npos) << error;
    EXPECT_EQ(getCancellationHandler(), host);
    resetCancellationHandler(nullptr);
    EXPECT_EQ(failure([&] { s.core.pexalSMILES(chain.data(), static_cast<int>(chain.size()), true); }), "");
}

// Scope after scope on one thread (a scan's candidates), each time-out runs on a clock of its
// own and reports itself once; a scope opened inside another has its own limit, and each
// leaves the handler it found.
TEST(MatchTimeoutScopeTest, EachScopeTimesOutOnItsOwn)
{
    resetCancellationHandler(nullptr);
    for (int round = 0; round < 3; round++)
    {
        SCOPED_TRACE(round);
        {
            MatchTimeoutScope scope(1);
            const auto handler = getCancellationHandler();
            ASSERT_NE(handler, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(handler->isCancelled());
            EXPECT_STREQ(handler->cancelledRequestMessage(), "The operation timed out: 1 ms");
        }
        EXPECT_EQ(getCancellationHandler(), nullptr);
        {
            MatchTimeoutScope outer(600000);
            const auto outerHandler = getCancellationHandler();
            EXPECT_FALSE(outerHandler->isCancelled());
            {
                MatchTimeoutScope inner(1);
                const auto innerHandler = getCancellationHandler();
                EXPECT_NE(innerHandler, outerHandler);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                EXPECT_TRUE(innerHandler->isCancelled());
            }
            EXPECT_EQ(getCancellationHandler(), outerHandler);
            EXPECT_FALSE(outerHandler->isCancelled());
        }
        EXPECT_EQ(getCancellationHandler(), nullptr);
    }
}
