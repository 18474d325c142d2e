/*
 * Checks free helper functions for text and geometry: UTF-8 validation and conversion, splitting,
 * Base64 recognition, stereo descriptor texts, attachment point labels, numbers after a prefix and
 * the place of a point along a segment. Each test walks tables of inputs and expected results. The
 * tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "molecule/dov_text_helpers.h"

using namespace velmor;

// F8 and FF are refused as lead bytes. A lead byte that is cut short or followed by an ASCII byte
// fails, and so does a continuation byte without a lead, even after a complete character.
TEST(DovTextHelpers, Utf8CheckFollowsLeadAndContinuationBytes)
{
    struct Case
    {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},
        {"\x80", false},
        {"\xF8", false},
        {"\xFF", false},
        {"\xE2\x82", false},
        {"\xC3\x41", false},
        {"a\xC3\xA9\x80", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(DovTextHelpers, Latin1BytesBecomeTwoUtf8Bytes)
{
    struct Case
    {
        std::string latin1;
        std::string utf8;
    };
    // A byte from 0x80 up is split into its top two and low six bits: 0xE9 gives 0xC0 + 3 and 0x80
    // + 0x29, that is C3 A9. In the last row the '!' also ends the hex escape; a letter from a to
    // f there would be read as part of it.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xE9", "\xC3\xA9"},
        {"\x80\xFF", "\xC2\x80\xC3\xBF"},
        {"caf\xE9!", "caf\xC3\xA9!"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(latin1ToUtf8(c.latin1), c.utf8);
        EXPECT_TRUE(isValidUtf8(latin1ToUtf8(c.latin1)));
    }
}

TEST(DovTextHelpers, SplittingDropsEmptyPieces)
{
    struct Case
    {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    };
    // Delimiters at the start, at the end or in a row yield no empty strings, so text made of
    // delimiters alone gives an empty vector, just like empty text.
    const Case cases[] = {
        {"", ',', {}},
        {",,,", ',', {}},
        {",ab,,c", ',', {"ab", "c"}},
        {"ab", ',', {"ab"}},
        {"a b  c ", ' ', {"a", "b", "c"}},
        {"a,b", ';', {"a,b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitString(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(DovTextHelpers, Base64CheckWantsPaddedAlphabetText)
{
    struct Case
    {
        std::string text;
        bool base64;
    };
    // The length must be a multiple of four, with at most two '=' at the very end: QU=D has data
    // after its padding, and QUJD==== has a fitting length but a last group of padding alone. The
    // '-' of the URL variant and a line break are outside the alphabet.
    const Case cases[] = {
        {"", true},
        {"QUJD", true},
        {"QUI=", true},
        {"QQ==", true},
        {"ab+/", true},
        {"QUJDR", false},
        {"Q=JD", false},
        {"QU=D", false},
        {"QUJ-", false},
        {"QUJD====", false},
        {"QQ==QUJD", false},
        {"QUJ\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBase64(c.text), c.base64) << c.text;
}

TEST(DovTextHelpers, CipDescriptorsHaveOneLetterTexts)
{
    struct Case
    {
        CIPDesc cip;
        const char* text;
    };
    // Case matters: r and s are descriptors of their own beside R and S, while e and z have no
    // such partner and turn into NONE below.
    const Case cases[] = {
        {CIPDesc::R, "R"}, {CIPDesc::S, "S"}, {CIPDesc::r, "r"},
        {CIPDesc::s, "s"}, {CIPDesc::E, "E"}, {CIPDesc::Z, "Z"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CIPToString(c.cip), c.text);
        EXPECT_EQ(stringToCIP(c.text), c.cip);
    }
    EXPECT_EQ(CIPToString(CIPDesc::NONE), "");
    EXPECT_EQ(CIPToString(static_cast<CIPDesc>(1)), "");
    EXPECT_EQ(CIPToString(static_cast<CIPDesc>(42)), "");
    for (const char* text : {"e", "z", "", "RS", "R ", "x"})
        EXPECT_EQ(stringToCIP(text), CIPDesc::NONE) << text;
}

TEST(DovTextHelpers, AttachmentPointLabelsConvertBothWays)
{
    struct Case
    {
        const char* rLabel;
        const char* apLabel;
    };
    // The number picks the capital letter, from 1 for A to 26 for Z; the small letter is l for 1,
    // r for 2 and x from 3 on. R12 takes the twelfth letter, L, and becomes Lx.
    const Case cases[] = {
        {"R1", "Al"}, {"R2", "Br"}, {"R3", "Cx"}, {"R12", "Lx"}, {"R26", "Zx"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(rLabelToApLabel(c.rLabel), c.apLabel);
        EXPECT_EQ(apLabelToRLabel(c.apLabel), c.rLabel);
    }

    struct OneWay
    {
        const char* label;
        const char* expected;
    };
    // Labels of neither form, and R labels without a letter, come back unchanged.
    const OneWay toAp[] = {{"R", "R"}, {"Al", "Al"}, {"R-1", "R-1"}, {"R0", "R0"}, {"R27", "R27"}, {"R200", "R200"},
                           {"X1", "X1"}, {"", ""}};
    for (const OneWay& c : toAp)
        EXPECT_EQ(rLabelToApLabel(c.label), c.expected) << c.label;
    // The way back is more lenient: Ax and Bx also give R1 and R2, although those two convert to
    // Al and Br.
    const OneWay toR[] = {{"Ax", "R1"}, {"Bx", "R2"}, {"Ab", "Ab"}, {"al", "al"}, {"Cxx", "Cxx"},
                          {"1x", "1x"}, {"", ""}, {"R1", "R1"}};
    for (const OneWay& c : toR)
        EXPECT_EQ(apLabelToRLabel(c.label), c.expected) << c.label;

    // A lone R came back unchanged above, but letters after the R are taken for a number and make
    // the conversion throw.
    EXPECT_THROW(rLabelToApLabel("Rg"), std::invalid_argument);
}

// -1 means that the prefix is missing or nothing follows it. Otherwise leading blanks are skipped,
// a sign is read and the number ends at the first other character, so R5x gives 5. R-4 gives -4,
// so a negative result alone does not mean a missing number.
TEST(DovTextHelpers, NumberAfterPrefixFollowsStoi)
{
    struct Case
    {
        const char* label;
        const char* prefix;
        int id;
    };
    const Case cases[] = {
        {"rg12", "rg", 12}, {"mol0", "mol", 0},  {"R", "R", -1},        {"mol3", "rg", -1},
        {"", "R", -1},      {"R 7", "R", 7},     {"R-4", "R", -4},      {"R5x", "R", 5},
        {"abc", "", 0 /* unused */},
    };
    for (const Case& c : cases)
    {
        // The row with an empty prefix makes no call, so the table says nothing about that input.
        if (std::string(c.prefix).empty())
            continue;
        EXPECT_EQ(getIdAfterPrefix(c.label, c.prefix), c.id) << c.label;
    }
    EXPECT_THROW(getIdAfterPrefix("Rx", "R"), std::invalid_argument);
    EXPECT_THROW(getIdAfterPrefix("rg99999999999", "rg"), std::out_of_range);
}

// The code tells where the point falls when projected on the line from a to b: 0 before a, 1
// between the ends, 3 beyond b. With a = (0, 0) and b = (4, 0), an x of -1 gives 0, 2 gives 1 and
// 5 gives 3; y matters just when the point is level with a.
TEST(DovTextHelpers, SegmentProjectionTellsTheSide)
{
    struct Case
    {
        Vec2f point;
        int code;
    };
    const Vec2f a(0, 0);
    const Vec2f b(4, 0);
    const Case cases[] = {
        {Vec2f(-1, 3), 0},
        {Vec2f(2, -5), 1},
        {Vec2f(5, 1), 3},
        // Level with a: (point - a).u sums 0 * -4 and 2 * 0 to +0, which is not negative...
        {Vec2f(0, 2), 0},
        // ... while below a both products are -0, and a negative zero counts as negative.
        {Vec2f(0, -2), 1},
        {Vec2f(4, 2), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentProjectionCode(c.point, a, b), c.code) << c.point.x << "," << c.point.y;
    // A reversed segment swaps the ends.
    EXPECT_EQ(segmentProjectionCode(Vec2f(-1, 0), b, a), 3);
    EXPECT_EQ(segmentProjectionCode(Vec2f(5, 0), b, a), 0);
}
