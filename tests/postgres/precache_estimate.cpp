/*
 * Checks the report that estimates how much memory an index needs when its parts are cached. An
 * estimate is built from index-wide counts, addSection adds the figures of each section, and write
 * prints the sums in the unit that parseUnit made of a text. Sizes are counted in blocks of 8150
 * bytes, and the tests read single lines back out of the printed report.
 */
#include <gtest/gtest.h>

#include <string>

#include "pg_am/pg_zolta_precache_estimate.h"

using zolta::ZoltaPgPrecacheEstimate;

namespace
{
    // The string is built from ptr() alone, so write has to leave the text terminated by a zero.
    std::string report(const ZoltaPgPrecacheEstimate& estimate, const char* unit)
    {
        velmor::Array<char> text;
        estimate.write(ZoltaPgPrecacheEstimate::parseUnit(unit), text);
        return text.ptr();
    }

    // The figure of one report line, as written.
    std::string figure(const std::string& text, const char* name)
    {
        // The separator belongs to the key, so the figure starts right behind it. A line that is
        // not found gives a marker no expected figure equals.
        const std::string key = std::string(name) + " : ";
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return "<missing>";
        // Not every line ends in a comma: the two totals are followed by a line break, which ends
        // the figure as well.
        const size_t end = text.find_first_of(",\n}", at);
        return text.substr(at + key.size(), end - at - key.size());
    }
}

TEST(PrecacheEstimate, UnitIsTheLastWordInAnyCase)
{
    struct Case
    {
        const char* text;
        const char* name;
        int shift;
    };
    // Blank text falls back to MB, and of two words the last one decides. The shift turns bytes
    // into the unit, so 20 stands for a division by 1048576.
    const Case cases[] = {
        {"", "MB", 20},      {"   \t ", "MB", 20}, {"kb", "KB", 10}, {"KB GB", "GB", 30},
        {" b ", "B", 0},     {"Gb\n", "GB", 30},   {"mb kb", "KB", 10},
    };
    for (const Case& c : cases)
    {
        const ZoltaPgPrecacheEstimate::Unit unit = ZoltaPgPrecacheEstimate::parseUnit(c.text);
        EXPECT_STREQ(c.name, unit.name) << '"' << c.text << '"';
        EXPECT_EQ(c.shift, unit.shift) << '"' << c.text << '"';
    }
    EXPECT_STREQ("MB", ZoltaPgPrecacheEstimate::parseUnit(nullptr).name);
}

TEST(PrecacheEstimate, UnknownUnitWordNamesTheWord)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"TB", "zolta-postgres: unknown parameter: TB"},
        {"KB bytes", "zolta-postgres: unknown parameter: bytes"},
        {"KBB", "zolta-postgres: unknown parameter: KBB"},
    };
    for (const Case& c : cases)
    {
        try
        {
            ZoltaPgPrecacheEstimate::parseUnit(c.text);
            // Without this a parseUnit that throws nothing would skip the catch block and the case
            // would pass unnoticed.
            ADD_FAILURE() << c.text << " was accepted";
        }
        catch (const ZoltaPgPrecacheEstimate::Error& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
    }
}

TEST(PrecacheEstimate, FigureBelowOneUnitShowsAsOne)
{
    struct Case
    {
        unsigned long long bytes;
        const char* unit;
        unsigned long long shown;
    };
    // Division rounds down, so 8150 bytes are 7 KB. A result of zero is raised to one if there
    // were bytes at all: 8150 bytes show as 1 MB, while 0 bytes stay 0.
    const Case cases[] = {
        {0, "MB", 0},          {1, "GB", 1},           {8150, "MB", 1},        {8150, "KB", 7},
        {8150, "B", 8150},     {1ULL << 20, "MB", 1},  {(3ULL << 30) + 5, "GB", 3},
        {5ULL << 40, "GB", 5120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, ZoltaPgPrecacheEstimate::inUnit(c.bytes, ZoltaPgPrecacheEstimate::parseUnit(c.unit)))
            << c.bytes << ' ' << c.unit;
}

TEST(PrecacheEstimate, SectionFiguresFollowTheBlockCounts)
{
    struct Case
    {
        const char* what;
        int structures;
        unsigned long long recordBytes;
        int fingerprintBlocks;
        int sectionBlocks;
        const char* line;
        const char* expected;
    };
    // Fixed parts of an index with one section: metapage, configuration and one offset
    // block (3 x 8150), and the 28 fixed blocks.
    const Case cases[] = {
        {"1000 structures", 1000, 50000, 100, 300, "block_metapages_size", "40750"},
        {"empty section", 0, 0, 100, 264, "block_metapages_size", "24450"},
        {"empty section", 0, 0, 100, 264, "cmf_cache_size", "8150"},
        {"empty section", 0, 0, 100, 264, "sim_cache_size", "8150"},
        {"1000 structures", 1000, 50000, 100, 300, "cmf_cache_size", "57050"},
        {"records fill bins exactly", 8140, 8140 * 3, 100, 300, "cmf_cache_size", "32600"},
        {"4000 structures", 4000, 0, 100, 300, "sim_cache_size", "16300"},
        {"1000 structures", 1000, 50000, 100, 300, "fp_cache_size", "815000"},
        {"1000 structures", 1000, 50000, 100, 300, "index_metapages_size", "24450"},
        {"1000 structures", 1000, 50000, 100, 300, "total_index_size", "2681350"},
        {"1000 structures", 1000, 50000, 100, 300, "dict_cache_size", "8150"},
        // 24450 + 8150 + 40750 + 57050 + 8150 + 815000
        {"1000 structures", 1000, 50000, 100, 300, "total_cache_size", "953550"},
    };
    for (const Case& c : cases)
    {
        // The last constructor argument is the number of dictionary blocks: 1 here gives a
        // dict_cache_size of 8150, and it also counts in the index total, (28 + 1 + 300) x 8150 =
        // 2681350.
        ZoltaPgPrecacheEstimate estimate(c.structures, 1, 1);
        // Record bytes are divided by the 8140 a bin holds and one block is added: 50000 bytes
        // give 6 + 1 = 7 blocks, 57050 bytes. Exactly 3 x 8140 bytes still get the extra block, 4
        // x 8150 = 32600.
        estimate.addSection(c.structures, c.recordBytes, c.fingerprintBlocks, c.sectionBlocks);
        EXPECT_EQ(c.expected, figure(report(estimate, "B"), c.line)) << c.what << ": " << c.line;
    }
}

TEST(PrecacheEstimate, ReportLinesInOrderWithTheUnit)
{
    ZoltaPgPrecacheEstimate estimate(2, 1, 0);
    estimate.addSection(2, 100, 10, 40);
    // The totals are summed in bytes and converted once. The cache parts add up to 146700 bytes,
    // which is 143 KB, although the rounded lines above come to 139.
    EXPECT_EQ("{\n"
              "structures_number : 2,\n"
              "blocks_number : 1,\n"
              "size_in : 'KB',\n"
              "dict_cache_size : 0,\n"
              "index_metapages_size : 23,\n"
              "block_metapages_size : 23,\n"
              "cmf_cache_size : 7,\n"
              "sim_cache_size : 7,\n"
              "fp_cache_size : 79,\n"
              "total_cache_size : 143\n"
              "total_index_size : 541\n"
              "}",
              report(estimate, "kb"));
}

TEST(PrecacheEstimate, SectionsAddUp)
{
    // Blocks are rounded section by section. All 64440 structures taken together would give 161 +
    // 1 + 2 = 164 metapage blocks, not the 167 expected here.
    ZoltaPgPrecacheEstimate estimate(64440, 2, 0);
    estimate.addSection(64000, 0, 1, 10);
    estimate.addSection(440, 0, 1, 10);
    const std::string text = report(estimate, "B");
    // (64000 / 400 + 1) + 2 and (440 / 400 + 1) + 2 blocks
    EXPECT_EQ(std::to_string((163 + 4) * 8150), figure(text, "block_metapages_size"));
    // (64000 / 4000 + 1) and (440 / 4000 + 1) blocks
    EXPECT_EQ(std::to_string((17 + 1) * 8150), figure(text, "sim_cache_size"));
    // The 28 fixed blocks count once for the index, however many sections are added.
    EXPECT_EQ(std::to_string((28 + 20) * 8150), figure(text, "total_index_size"));
}
