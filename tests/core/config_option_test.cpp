// Options set and read by name on a core bound to its own context.
#include <gtest/gtest.h>

#include <string>

#include "base/container_errors.h"
#include "formats/lzw_dict.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace zolta;

namespace
{
    // The context is declared before the core, so it is constructed first and destroyed last, and
    // the pointer bound below stays valid for the whole life of the core.
    struct BoundCore
    {
        ZoltaContext context{0};
        ZoltaCore core;
        BoundCore()
        {
            core.bindContexts(&context, nullptr, nullptr);
        }
    };

    // Runs op and turns its outcome into text that a table row can hold: the message of a
    // velmor::Exception, or an empty string when op returns normally. An exception of another type
    // is not caught here and fails the calling test.
    std::string failureOf(const std::function<void()>& op)
    {
        try
        {
            op();
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(ConfigOption, FlagsAcceptBothSpellingsInAnyCase)
{
    struct Case
    {
        // The two names of a row differ in case or in separator, so a value written under one
        // spelling has to be found under the other.
        const char* setName;
        const char* getName;
        int value;
        int expected;
    };
    // Flags read back as 0 or 1 whatever nonzero number was written: 5, -1 and 2 all come back as
    // 1. The numeric options at the end keep their value, so 2500 stays 2500.
    const Case cases[] = {
        {"treat-x-as-pseudoatom", "treat_x_as_pseudoatom", 1, 1},
        {"IGNORE_CLOSING_BOND_DIRECTION_MISMATCH", "ignore-closing-bond-direction-mismatch", 0, 0},
        {"ignore-stereocenter-errors", "Ignore_Stereocenter_Errors", 5, 1},
        {"stereochemistry_bidirectional_mode", "stereochemistry-bidirectional-mode", -1, 1},
        {"stereochemistry-detect-haworth-projection", "STEREOCHEMISTRY_DETECT_HAWORTH_PROJECTION", 1, 1},
        {"ignore_cistrans_errors", "ignore-cistrans-errors", 1, 1},
        {"allow-non-unique-dearomatization", "allow_non_unique_dearomatization", 0, 0},
        {"zero_unknown_aromatic_hydrogens", "zero-unknown-aromatic-hydrogens", 1, 1},
        {"reject_invalid_structures", "reject-invalid-structures", 2, 1},
        {"ignore-bad-valence", "IGNORE_BAD_VALENCE", 1, 1},
        {"ct-format-save-date", "ct_format_save_date", 0, 0},
        {"nthreads", "NTHREADS", 3, 3},
        {"TIMEOUT", "timeout", 2500, 2500},
        {"SUB_SCREENING_MAX_BITS", "sub_screening_max_bits", 12, 12},
        {"sim_screening_pass_mark", "SIM_SCREENING_PASS_MARK", 7, 7},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        bound.core.setConfigInt(c.setName, c.value);
        // No row expects -100, so a read that leaves the variable untouched is noticed.
        int value = -100;
        bound.core.getConfigInt(c.getName, value);
        EXPECT_EQ(value, c.expected) << c.setName;
    }
}

// The bound on what one call may hold: megabytes, 1024 until set, both spellings, back
// to the default on a reset.
TEST(ConfigOption, CallMemoryBoundIsReadInMegabytes)
{
    BoundCore b;
    int value = 0;
    b.core.getConfigInt("max_call_memory", value);
    EXPECT_EQ(value, 1024);
    b.core.setConfigInt("max-call-memory", 16);
    b.core.getConfigInt("MAX_CALL_MEMORY", value);
    EXPECT_EQ(value, 16);
    // Zero is a value of its own here: it reads back as 0 and is not replaced by the default of
    // 1024.
    b.core.setConfigInt("max_call_memory", 0);
    b.core.getConfigInt("max_call_memory", value);
    EXPECT_EQ(value, 0);
    // The reset goes straight to the context while the core stays bound to it, so the next read
    // through the core must already see the default.
    b.context.reset();
    b.core.getConfigInt("max_call_memory", value);
    EXPECT_EQ(value, ZoltaContext::DEFAULT_MAX_CALL_MEMORY);
}

// Sets the four part sizes one by one and reads the two totals that follow from them. A total has
// no setter, so it has to match whichever sizes were written last.
TEST(ConfigOption, FingerprintSizesDeriveTheByteCounts)
{
    struct Case
    {
        int ord, any, tau, sim;
        int moleculeBytes;
        int reactionBytes;
    };
    // The molecule totals fit 3 + 8 * (ord + any + tau + sim): the first row gives 3 + 8 * 58 =
    // 467. The reaction totals fit 6 + 16 * ord, here 6 + 16 * 25 = 406, and the other three sizes
    // add nothing to them, as the last row shows with 6.
    const Case cases[] = {
        {25, 15, 10, 8, 467, 406},
        {1, 0, 0, 0, 11, 22},
        {0, 0, 0, 2, 19, 6},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        bound.core.setConfigInt("FP_ORD_SIZE", c.ord);
        bound.core.setConfigInt("fp_any_size", c.any);
        bound.core.setConfigInt("FP_TAU_SIZE", c.tau);
        bound.core.setConfigInt("FP_SIM_SIZE", c.sim);
        int value = 0;
        bound.core.getConfigInt("fp-size-bytes", value);
        EXPECT_EQ(value, c.moleculeBytes);
        bound.core.getConfigInt("FP_SIZE_BYTES", value);
        EXPECT_EQ(value, c.moleculeBytes);
        bound.core.getConfigInt("reaction_fp_size_bytes", value);
        EXPECT_EQ(value, c.reactionBytes);
        EXPECT_TRUE(bound.context.fp_parameters_set);
    }
}

// It is the name that counts, not the number: writing 0 to a screening value or a size still marks
// the fingerprint parameters as set and turns ext on, while a nonzero timeout or flag leaves both
// off.
TEST(ConfigOption, ScreeningValuesAloneTurnTheFingerprintOn)
{
    struct Case
    {
        const char* name;
        int value;
        bool fingerprintSet;
    };
    const Case cases[] = {
        {"SIM_SCREENING_PASS_MARK", 0, true},
        {"SUB_SCREENING_MAX_BITS", 0, true},
        {"FP_SIM_SIZE", 0, true},
        {"timeout", 10, false},
        {"ignore-bad-valence", 1, false},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        bound.core.setConfigInt(c.name, c.value);
        EXPECT_EQ(bound.context.fp_parameters_set, c.fingerprintSet) << c.name;
        EXPECT_EQ(bound.context.fp_parameters.ext, c.fingerprintSet) << c.name;
    }
}

TEST(ConfigOption, UnknownNamesAreRefusedWithTheirOwnMessages)
{
    struct Case
    {
        // The core is an argument and not a capture, so that one table can run each operation on a
        // core of its own.
        std::function<void(ZoltaCore&)> op;
        const char* message;
    };
    // Scratch outputs captured by reference in the rows below; they have to live as long as the
    // table. Their contents are not checked.
    const char* data = nullptr;
    int length = 0;
    int value = 0;
    // The wording tells the operations apart: setConfigInt quotes the name after a capital
    // "Unknown", the other three use lower case without quotes. An option known to one operation
    // may be unknown to another: fp-size-bytes can be read but not set, SIMILARITY_TYPE can be set
    // but not read back, and timeout is no binary option.
    const Case cases[] = {
        {[](ZoltaCore& core) { core.setConfigInt("no-such-option", 1); },
         "zolta: Unknown parameter name: 'no-such-option'"},
        {[&](ZoltaCore& core) { core.getConfigInt("no-such-option", value); }, "zolta: unknown parameter name: no-such-option"},
        // Sizes are written, never read back by name.
        {[&](ZoltaCore& core) { core.getConfigInt("FP_ORD_SIZE", value); }, "zolta: unknown parameter name: FP_ORD_SIZE"},
        // Only the underscore spelling names a fingerprint size.
        {[](ZoltaCore& core) { core.setConfigInt("FP-ORD-SIZE", 1); }, "zolta: Unknown parameter name: 'FP-ORD-SIZE'"},
        {[](ZoltaCore& core) { core.setConfigInt("fp-size-bytes", 1); }, "zolta: Unknown parameter name: 'fp-size-bytes'"},
        {[](ZoltaCore& core) { core.setConfigBin("no-such-option", "x", 1); }, "zolta: unknown parameter name: no-such-option"},
        {[&](ZoltaCore& core) { core.getConfigBin("SIMILARITY_TYPE", data, length); },
         "zolta: unknown parameter name: SIMILARITY_TYPE"},
        {[&](ZoltaCore& core) { core.getConfigBin("timeout", data, length); }, "zolta: unknown parameter name: timeout"},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        // The core is bound, so the message can only come from the name lookup and not from the
        // check for a context.
        EXPECT_EQ(failureOf([&] { c.op(bound.core); }), c.message);
    }
}

// The message carries the name the flag itself holds, not the spelling of the request: asking for
// IGNORE-BAD-VALENCE reports ignore-bad-valence. That held name mostly uses dashes, but
// ct_format_save_date is held with underscores, so the expected texts cannot be derived from the
// request.
TEST(ConfigOption, UnsetFlagsNameThemselvesWhenRead)
{
    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"treat_x_as_pseudoatom", "Nullable: \"treat-x-as-pseudoatom\" variable was not set"},
        {"IGNORE-BAD-VALENCE", "Nullable: \"ignore-bad-valence\" variable was not set"},
        {"reject_invalid_structures", "Nullable: \"reject-invalid-structures\" variable was not set"},
        {"ct-format-save-date", "Nullable: \"ct_format_save_date\" variable was not set"},
        {"zero_unknown_aromatic_hydrogens", "Nullable: \"zero-unknown-aromatic-hydrogens\" variable was not set"},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        int value = 0;
        EXPECT_EQ(failureOf([&] { bound.core.getConfigInt(c.name, value); }), c.message);
    }
}

TEST(ConfigOption, EveryOperationNeedsABoundContext)
{
    struct Case
    {
        std::function<void(ZoltaCore&)> op;
    };
    int value = 0;
    const char* data = nullptr;
    // The names and arguments are ones a bound core accepts, so the missing context is the only
    // reason to fail. The binary read borrows value as its length output, which works because both
    // are plain ints.
    const Case cases[] = {
        {[&](ZoltaCore& core) { core.getConfigInt("timeout", value); }},
        {[](ZoltaCore& core) { core.setConfigInt("timeout", 1); }},
        {[](ZoltaCore& core) { core.setConfigBin("CT_FORMAT_MODE", "auto", 5); }},
        {[&](ZoltaCore& core) { core.getConfigBin("CT_FORMAT_MODE", data, value); }},
        {[](ZoltaCore& core) { core.addTautomerRule(1, "N", "O"); }},
        {[](ZoltaCore& core) { core.tautomerRulesReady(); }},
        {[](ZoltaCore& core) { core.clearTautomerRules(); }},
    };
    for (const Case& c : cases)
    {
        // A bare core instead of a BoundCore: bindContexts is deliberately not called.
        ZoltaCore core;
        EXPECT_EQ(failureOf([&] { c.op(core); }), "zolta: context not set");
    }
}

TEST(ConfigOption, BinaryOptionsParseTheirWords)
{
    struct Case
    {
        const char* name;
        // A std::string carries its own length, so a row decides whether the NUL is passed along:
        // std::string("2000", 5) hands over five bytes, the plain "3000" four.
        std::string data;
        // Empty when the word must be accepted; otherwise a text that the failure message has to
        // contain.
        std::string failure;
        int mode;
        velmor::SimilarityType similarity;
    };
    // Mode 1 stands for 2000, 2 for 3000 and 0 for the automatic default. Words match in any case,
    // as ecfp4 shows, but only as a whole: v2000 is refused even though it contains a valid word.
    const Case cases[] = {
        {"CT_FORMAT_MODE", std::string("2000", 5), "", 1, velmor::SimilarityType::SIM},
        {"ct-format-mode", std::string("3000", 5), "", 2, velmor::SimilarityType::SIM},
        // The word ends at the given length even without its NUL.
        {"CT_FORMAT_MODE", "3000", "", 2, velmor::SimilarityType::SIM},
        {"CT_FORMAT_MODE", std::string("v2000", 6), "unknown format mode: v2000, supported values: 2000, 3000, auto", 0,
         velmor::SimilarityType::SIM},
        {"SIMILARITY_TYPE", std::string("ecfp4", 6), "", 0, velmor::SimilarityType::ECFP4},
        {"similarity-type", std::string("CHEM", 5), "", 0, velmor::SimilarityType::CHEM},
        {"SIMILARITY_TYPE", std::string("", 1), "", 0, velmor::SimilarityType::SIM},
        {"SIMILARITY_TYPE", std::string("ECFP3", 6), "Unknown similarity type 'ECFP3'", 0, velmor::SimilarityType::SIM},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        const std::string failure = failureOf(
            [&] { bound.core.setConfigBin(c.name, c.data.data(), static_cast<int>(c.data.size())); });
        if (c.failure.empty())
        {
            EXPECT_EQ(failure, "") << c.name << " " << c.data;
        }
        else
        {
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        }
        // Both settings are checked in each row, so writing one option must not disturb the other,
        // and a refused word must leave the defaults of 0 and SIM.
        EXPECT_EQ(bound.context.ct_format_mode, c.mode);
        EXPECT_EQ(bound.context.fp_parameters.similarity_type, c.similarity);
    }
}

TEST(ConfigOption, FormatModeReadsBackAsTextWithItsNul)
{
    struct Case
    {
        // Null means that the option is not written at all, which shows the text of the default.
        const char* word;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, "auto"},
        {"2000", "2000"},
        {"3000", "3000"},
        {"AUTO", "auto"},
    };
    for (const Case& c : cases)
    {
        BoundCore bound;
        // The added 1 passes the closing NUL as part of the data.
        if (c.word != nullptr)
            bound.core.setConfigBin("CT-FORMAT-MODE", c.word, static_cast<int>(std::strlen(c.word)) + 1);
        const char* data = nullptr;
        int length = 0;
        bound.core.getConfigBin("CT_FORMAT_MODE", data, length);
        EXPECT_STREQ(data, c.text);
        // All expected texts have four characters, and the reported length counts the NUL as well:
        // 4 + 1 = 5.
        EXPECT_EQ(length, 5);
    }
}

TEST(ConfigOption, CompressionDictionarySurvivesASaveAndLoad)
{
    BoundCore source;
    source.context.compressionDictionary().init(256, 12);
    const char* data = nullptr;
    int length = 0;
    source.core.getConfigBin("cmf-dict", data, length);
    // Copied with its explicit length, because the serialized dictionary is binary and may hold
    // zero bytes.
    const std::string saved(data, length);
    ASSERT_GT(length, 0);

    struct Case
    {
        std::string bytes;
        bool loads;
    };
    // A header that claims two billion entries must be refused before anything is
    // allocated for them.
    const std::string hugeCount("\x00\x01\x00\x00\x00\x01\x00\x00\xff\xff\xff\x7f\x0c\x00\x00\x00", 16);
    const Case cases[] = {
        {saved, true},
        {saved.substr(0, saved.size() / 2), false},
        {"", false},
        {hugeCount, false},
        {std::string(64, '\xff'), false},
    };
    for (const Case& c : cases)
    {
        BoundCore target;
        // Initialized with the same arguments as the source, so its own serialized form equals the
        // saved one. The comparison at the end of the loop therefore holds both for a dictionary
        // that was loaded and for one that was kept.
        target.context.compressionDictionary().init(256, 12);
        // A refusal has to arrive as a velmor::Exception; a failed allocation would throw another
        // type, pass through failureOf and fail the test.
        const std::string failure =
            failureOf([&] { target.core.setConfigBin("CMF_DICT", c.bytes.data(), static_cast<int>(c.bytes.size())); });
        EXPECT_EQ(failure.empty(), c.loads) << failure;
        // A refused dictionary leaves the previous one in place.
        EXPECT_TRUE(target.context.compressionDictionary().isInitialized());
        const char* again = nullptr;
        int againLength = 0;
        target.core.getConfigBin("cmf_dict", again, againLength);
        EXPECT_EQ(std::string(again, againLength), saved);
    }
}

TEST(ConfigOption, ResetKeepsSizesAndRulesButUnsetsFlags)
{
    BoundCore bound;
    bound.core.setConfigInt("FP_ORD_SIZE", 4);
    bound.core.setConfigInt("timeout", 5);
    bound.core.setConfigInt("nthreads", 2);
    bound.core.setConfigInt("ignore-bad-valence", 1);
    bound.core.setConfigBin("CT_FORMAT_MODE", "3000", 5);
    // The only rule added, under number 2, which matters for the size checked at the end.
    bound.core.addTautomerRule(2, "N", "O");
    bound.core.tautomerRulesReady();
    bound.context.reset();

    struct Case
    {
        const char* name;
        int expected;
    };
    // The timeout goes from 5 back to 60000 and the thread count from 2 to 0, but the byte count
    // still reflects the ord size of 4: 3 + 8 * 4 = 35.
    const Case cases[] = {
        {"timeout", 60000},
        {"nthreads", 0},
        {"fp-size-bytes", 35},
    };
    for (const Case& c : cases)
    {
        int value = -1;
        bound.core.getConfigInt(c.name, value);
        EXPECT_EQ(value, c.expected) << c.name;
    }
    int value = 0;
    EXPECT_EQ(failureOf([&] { bound.core.getConfigInt("ignore-bad-valence", value); }),
              "Nullable: \"ignore-bad-valence\" variable was not set");
    EXPECT_EQ(bound.context.ct_format_mode, 0);
    // The sizes survive the reset, yet the marker that says they were set does not. The tautomer
    // rules behave alike: they stay, while their ready mark is cleared.
    EXPECT_FALSE(bound.context.fp_parameters_set);
    EXPECT_FALSE(bound.context.tautomer_rules_ready);
    // One rule was added and the size is 2, so the size follows the number of the rule and not how
    // many were added.
    EXPECT_EQ(bound.context.tautomer_rules.size(), 2);
}
