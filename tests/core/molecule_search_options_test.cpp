// The option grammars of the molecule matchers: 3D and resonance words, exact conditions,
// tautomer conditions, similarity metrics, and the gross-formula condition with its SQL text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exception.h"
#include "pexal_exact.h"
#include "pexal_gross.h"
#include "pexal_similarity.h"
#include "pexal_substructure.h"
#include "pexal_tautomer.h"
#include "zolta_context.h"

using namespace zolta;
using namespace velmor;

namespace
{
    // Returns the message of the exception thrown by the call, or an empty string if nothing was
    // thrown. Only Exception is caught; any other type escapes and fails the test. Callers compare
    // with "" to tell success from failure.
    std::string failureOf(const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

// A refused text makes parse() answer false rather than throw. What was read before the refused
// word stays set, so a matcher that answered false is not back in its starting state.
TEST(MoleculeSearchOptions, SubstructureWordsSet3dModeAndResonance)
{
    struct Case
    {
        const char* options;
        bool accepted;
        int mode;
        float tolerance;
        bool resonance;
    };
    // A second 3D word is refused even if it repeats the first: "AFF 0.5 CONF 0.5" keeps mode 1
    // and 0.5 from AFF. In the same way "RES FAST" is refused but leaves resonance on. Null, empty
    // and blank texts are accepted and mean the plain search.
    const Case cases[] = {
        {nullptr, true, 0, 0, false},
        {"", true, 0, 0, false},
        {"   ", true, 0, 0, false},
        {"AFF 0.5", true, 1, 0.5f, false},
        {"conf 1.25", true, 2, 1.25f, false},
        {"RES", true, 0, 0, true},
        {"res AFF 2", true, 1, 2, true},
        {"AFF 0.5 CONF 0.5", false, 1, 0.5f, false},
        {"CONF 1 CONF 1", false, 2, 1, false},
        {"TAU R*", false, 0, 0, false},
        {"RES FAST", false, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        PexalSubstructure matcher(context);
        // Switched on beforehand to show that parse() switches it off, whether or not it accepts
        // the text.
        matcher.setHighlightingMode(true);
        EXPECT_EQ(matcher.parse(c.options), c.accepted) << (c.options ? c.options : "(null)");
        EXPECT_EQ(matcher.mode3d(), c.mode) << (c.options ? c.options : "(null)");
        EXPECT_FLOAT_EQ(matcher.tolerance3d(), c.tolerance) << (c.options ? c.options : "(null)");
        EXPECT_EQ(matcher.resonance(), c.resonance) << (c.options ? c.options : "(null)");
        EXPECT_FALSE(matcher.highlightingMode());
    }
}

// A 3D word without its number throws, unlike an unknown word, which only gives false. In "CONF
// RES" the next word is there but is not a number.
TEST(MoleculeSearchOptions, SubstructureToleranceIsRequired)
{
    ZoltaContext context(0);
    PexalSubstructure matcher(context);
    EXPECT_NE(failureOf([&] { matcher.parse("AFF"); }), "");
    EXPECT_NE(failureOf([&] { matcher.parse("CONF RES"); }), "");
}

// The conditions are a bit set: ELE is 1, MAS 2, STE 4, FRA 8, ALL is 15, and a tolerance adds
// 0x10. No text at all means 15, whereas a text with words starts from nothing.
TEST(MoleculeSearchOptions, ExactConditionsAddAndRemoveBits)
{
    struct Case
    {
        const char* options;
        bool accepted;
        int conditions;
        float tolerance;
    };
    // "ALL -STE" is 15 - 4 = 11. In "ELE 0.5 STE" the result is 1 + 0x10 = 0x11 without the 4, so
    // a word after the tolerance no longer adds its bit. Any text with TAU is refused with false.
    const Case cases[] = {
        {nullptr, true, 15, 0},
        {"", true, 15, 0},
        {"NONE", true, 0, 0},
        {"ELE MAS", true, 3, 0},
        {"ALL -STE", true, 11, 0},
        {"-ALL", true, 0, 0},
        {"fra", true, 8, 0},
        {"ELE 0.5 STE", true, 0x11, 0.5f},
        {"ELE TAU", false, -1, 0},
        {"tau", false, -1, 0},
        {"TAU HYD", false, -1, 0},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        PexalExact matcher(context);
        EXPECT_EQ(matcher.parse(c.options), c.accepted) << (c.options ? c.options : "(null)");
        // The -1 of a refused row is only a filler; conditions are not compared for it.
        if (!c.accepted)
            continue;
        EXPECT_EQ(matcher.conditions(), c.conditions) << (c.options ? c.options : "(null)");
        EXPECT_FLOAT_EQ(matcher.tolerance(), c.tolerance) << (c.options ? c.options : "(null)");
        EXPECT_EQ(matcher.needCoords(), (c.conditions & 0x10) != 0);
        // Fragments are matched one against another only when the FRA bit is absent, so this is
        // the inverse of bit 8.
        EXPECT_EQ(matcher.needComponentMatching(), (c.conditions & 8) == 0);
    }
    ZoltaContext context(0);
    PexalExact matcher(context);
    // An unknown word throws and names itself, while TAU above merely gives false. A caller can
    // thus tell a tautomer text from a misspelt one.
    EXPECT_NE(failureOf([&] { matcher.parse("ELE BOND"); }).find("parseConditions(): unknown token BOND"),
              std::string::npos);
}

// TAU has to come first: without it, or with another word before it, the text is refused with
// false. The remaining words set switches or rule bits in any number.
TEST(MoleculeSearchOptions, TautomerConditionsSetRulesAndSwitches)
{
    struct Case
    {
        const char* options;
        bool accepted;
        int mask;
        bool hyd;
        bool ringChain;
        bool inner;
    };
    // Rule Rn sets bit n - 1, so R1 and R3 give 1 + 4 = 5, and R32 gives the top bit, which is
    // negative as an int and hence needs the cast. R* sets the lower 24 bits only. INCHI and
    // RSMARTS are accepted but change none of the checked values.
    const Case cases[] = {
        {nullptr, false, 0, false, false, false},
        {"", false, 0, false, false, false},
        {"HYD TAU", false, 0, false, false, false},
        {"TAU", true, 0, false, false, false},
        {"tau", true, 0, false, false, false},
        {"TAU R1 R3", true, 5, false, false, false},
        {"TAU R*", true, 0xFFFFFF, false, false, false},
        {"TAU R32", true, static_cast<int>(0x80000000u), false, false, false},
        {"TAU HYD R-C INNER", true, 0, true, true, true},
        {"TAU INCHI", true, 0, false, false, false},
        {"TAU RSMARTS R2", true, 2, false, false, false},
    };
    for (const Case& c : cases)
    {
        // Both entry points read the same grammar and must give the same result; they differ only
        // in the substructure mode they leave behind.
        for (bool substructure : {true, false})
        {
            ZoltaContext context(0);
            PexalTautomer matcher(context);
            matcher.setHighlightingMode(true);
            const bool accepted = substructure ? matcher.parseSub(c.options) : matcher.parseExact(c.options);
            EXPECT_EQ(accepted, c.accepted) << (c.options ? c.options : "(null)");
            EXPECT_FALSE(matcher.highlightingMode());
            if (!c.accepted)
                continue;
            EXPECT_EQ(matcher.ruleMask(), c.mask) << c.options;
            EXPECT_EQ(matcher.hyd(), c.hyd) << c.options;
            EXPECT_EQ(matcher.ringChain(), c.ringChain) << c.options;
            EXPECT_EQ(matcher.inner(), c.inner) << c.options;
            EXPECT_EQ(matcher.substructureMode(), substructure);
        }
    }
    ZoltaContext context(0);
    PexalTautomer matcher(context);
    // R32 is the last rule that fits the 32-bit mask. R33 throws instead of wrapping round to
    // another rule.
    EXPECT_NE(failureOf([&] { matcher.parseSub("TAU R33"); }).find("parseConditions(): unknown token R33"),
              std::string::npos);
}

TEST(MoleculeSearchOptions, SimilarityMetricWords)
{
    struct Case
    {
        const char* options;
        int metric;
        float alpha;
        float beta;
        const char* failure;
    };
    // An empty failure marks an accepted row. The other metrics have no weights, so alpha and beta
    // are expected to be 0 there.
    const Case cases[] = {
        {nullptr, PexalSimilarity::TANIMOTO, 0, 0, ""},
        {"", PexalSimilarity::TANIMOTO, 0, 0, ""},
        {"tanimoto", PexalSimilarity::TANIMOTO, 0, 0, ""},
        {"TANIMOTO", PexalSimilarity::TANIMOTO, 0, 0, ""},
        {"tversky", PexalSimilarity::TVERSKY, 0.5f, 0.5f, ""},
        {"TVERSKY", PexalSimilarity::TVERSKY, 0.5f, 0.5f, ""},
        {"tversky 0.3 0.7", PexalSimilarity::TVERSKY, 0.3f, 0.7f, ""},
        {"euclid-sub", PexalSimilarity::EUCLID_SUB, 0, 0, ""},
        {"tversky 0.3", 0, 0, 0, "pexal similarity: unknown metrics: tversky 0.3"},
        {"tversky 0.3 0.7 0.1", 0, 0, 0, "pexal similarity: unknown metrics: tversky 0.3 0.7 0.1"},
        {"cosine", 0, 0, 0, "pexal similarity: unknown metrics: cosine"},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        PexalSimilarity matcher(context);
        const std::string failure = failureOf([&] { matcher.setMetrics(c.options); });
        EXPECT_EQ(failure, c.failure) << (c.options ? c.options : "(null)");
        // After a failure the metric is not checked, and the zeros in those rows say nothing about
        // it.
        if (!failure.empty())
            continue;
        EXPECT_EQ(matcher.metric(), c.metric) << (c.options ? c.options : "(null)");
        EXPECT_FLOAT_EQ(matcher.alpha(), c.alpha);
        EXPECT_FLOAT_EQ(matcher.beta(), c.beta);
    }
}

// The condition narrows the rows in SQL before the formula itself is compared. Counts exist as
// columns for C, N, O, P, S and H only, and the parts come out in that order whatever the order in
// the query.
TEST(MoleculeSearchOptions, GrossConditionIsBuiltFromTheParsedFormula)
{
    struct Case
    {
        const char* query;
        const char* conditions;
    };
    // An element without a number counts as 1, hence cnt_S >= 1. For "<=" the unnamed columns are
    // held to 0, since an absent element allows no atoms. For "=" the whole text is compared.
    // Chlorine has no column, so ">= Cl" gives no condition and is left to checkGross().
    const Case cases[] = {
        {">= C6", "cnt_C >= 6"},
        {">= C6 H6", "cnt_C >= 6 AND cnt_H >= 6"},
        {" >=H6 C6 S", "cnt_C >= 6 AND cnt_S >= 1 AND cnt_H >= 6"},
        {"<= C6", "cnt_C <= 6 AND cnt_N <= 0 AND cnt_O <= 0 AND cnt_P <= 0 AND cnt_S <= 0 AND cnt_H <= 0"},
        // Printed back in the order of the stored gross column: by element number, H last.
        {"= H2 O", "gross = 'O H2'"},
        {"=O H2", "gross = 'O H2'"},
        {"= C2 H6 O", "gross = 'C2 O H6'"},
        {">= Cl", ""},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        PexalGross gross(context);
        gross.parseQuery(c.query);
        EXPECT_STREQ(gross.getConditions(), c.conditions) << c.query;
    }
}

// The sign is mandatory and is read character by character: after '>' or '<' the very next one
// must be '='. A text starting with anything else is refused with that first character in the
// message.
TEST(MoleculeSearchOptions, GrossQueryNeedsASign)
{
    struct Case
    {
        const char* query;
        const char* failure;
    };
    const Case cases[] = {
        {"> C6", "gross formula: expecting '=' after '>'"},
        {"<C6", "gross formula: expecting '=' after '<'"},
        {"C6 H6", "gross formula: expected one of '<= >= =', got C"},
        {"!= C6", "gross formula: expected one of '<= >= =', got !"},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        PexalGross gross(context);
        EXPECT_EQ(failureOf([&] { gross.parseQuery(c.query); }), c.failure) << c.query;
    }
    // Whatever follows the sign must be a formula: no text of the caller reaches the SQL.
    ZoltaContext context(0);
    PexalGross gross(context);
    EXPECT_NE(failureOf([&] { gross.parseQuery("= C6' OR 1=1 --"); }), "");
    // The failed parse must not leave a half-built condition behind.
    EXPECT_STREQ(gross.getConditions(), "");
}

// This comparison covers elements that have no SQL column, such as Cl and Na. The target is a
// gross formula text, not a structure.
TEST(MoleculeSearchOptions, GrossCheckComparesEveryElement)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool match;
    };
    // For "<=" and "=" an element missing from the query counts as 0, so C6 H5 Cl fails "<= C6 H6"
    // because of its chlorine, and the extra Na breaks the equality. For ">=" unnamed elements are
    // free, and ">= Cl2" fails on one chlorine.
    const Case cases[] = {
        {">= C6", "C6 H6", true},
        {">= C6", "C5 H12", false},
        {">= Cl", "C6 H5 Cl", true},
        {">= Cl2", "C6 H5 Cl", false},
        {"<= C6 H6", "C6 H6", true},
        {"<= C6 H6", "C6 H5 Cl", false},
        {"<= C6 H6", "C2 H6", true},
        {"= C2 H6 O", "C2 H6 O", true},
        {"= C2 H6 O", "C2 H6 O2", false},
        {"= C2 H6 O", "C2 H6 O Na", false},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        PexalGross gross(context);
        gross.parseQuery(c.query);
        EXPECT_EQ(gross.checkGross(c.target), c.match) << c.query << " vs " << c.target;
    }
}
