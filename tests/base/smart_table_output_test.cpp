/*
 * Feeds tab-separated text and line formats to SmartTableOutput and compares the aligned result
 * with literal expected tables. With layout on, text is held back until flush() or the destructor,
 * because column widths depend on all pending lines; with layout off, bytes go straight to the
 * target. The target is a StringOutput writing into a local string, so each test can see exactly
 * when output arrives. Malformed lines are accepted by printf() and reported when the table is
 * laid out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/smart_table_output.h"
#include "base/string_output.h"

using namespace velmor;

namespace
{
    struct Case
    {
        const char* name;
        std::function<void(SmartTableOutput&)> script;
        const char* expected;
    };

    // Runs script on a table with layout on, flushes it and returns what reached the target.
    std::string table(const std::function<void(SmartTableOutput&)>& script)
    {
        // Declared before the target and the table, so it is destroyed after both; the table's
        // destructor may still print.
        std::string text;
        StringOutput target(text);
        SmartTableOutput out(target, true);
        script(out);
        out.flush();
        return text;
    }

    // Turns the outcome of an action into text, so that success ("<no error>") and failure can be
    // compared in the same way.
    std::string errorText(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "<no error>";
    }
}

TEST(SmartTableOutputTest, PrintsAlignedTables)
{
    const Case cases[] = {
        {"left and right columns",
         [](SmartTableOutput& t) {
             // The letters l, r and c align a column and other characters are printed as they
             // stand. The widths here are 2 and 3, the longest texts, and each cell gets one space
             // on either side, so "1" becomes "   1 ".
             t.setLineFormat("|l|r|");
             t.printf("ab\t1\nx\t123\n");
         },
         "| ab |   1 |\n"
         "| x  | 123 |\n"},
        {"rule lines keep the literal characters",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|r|");
             // A rule fills the cell including its padding: 2 + 2 dashes, then 3 + 2. Being queued
             // before the text, it still gets the widths of lines that come later.
             t.printHLine();
             t.printf("ab\t1\nx\t123\n");
             t.printHLine();
         },
         "|----|-----|\n"
         "| ab |   1 |\n"
         "| x  | 123 |\n"
         "|----|-----|\n"},
        {"centred cells give an odd surplus to the right",
         [](SmartTableOutput& t) {
             // The width is 4, so "a" has 3 spaces to spare: one goes left and two go right,
             // besides the padding.
             t.setLineFormat("[c]");
             t.printf("abcd\nab\na\n");
         },
         "[ abcd ]\n"
         "[  ab  ]\n"
         "[  a   ]\n"},
        {"a spanning title widens its columns",
         [](SmartTableOutput& t) {
             // A number before the letter spans that many columns. The 18 characters over 5
             // columns give each a width of 18 / 5 + 1 = 4 in whole numbers; with padding that is
             // 5 * 6 = 30, leaving 6 spaces on each side of the title.
             t.setLineFormat("|5c|");
             t.printf("eighteen-char-text\t\t\t\t\n");
             t.setLineFormat("|lllll|");
             t.printf("a\tb\tc\td\te\n");
         },
         "|      eighteen-char-text      |\n"
         "| a     b     c     d     e    |\n"},
        {"a span of one column still adds one to the length",
         [](SmartTableOutput& t) {
             // The same sum for a span of one gives 3 / 1 + 1 = 4, one more than a plain "r" would
             // need.
             t.setLineFormat("<1r>");
             t.printf("abc\nz\n");
         },
         "<  abc >\n"
         "<    z >\n"},
        {"text after the last line feed is the last line",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|");
             t.printf("first\nlast");
         },
         "| first |\n"
         "| last  |\n"},
        {"a rule after text without line feed gets its own line",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|");
             t.printf("text");
             // The open line has to be ended first, or the rule would run into the text.
             t.printHLine();
         },
         "| text |\n"
         "|------|\n"},
        {"empty lines print nothing",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|");
             t.printf("a\n\n\nb\n");
         },
         "| a |\n"
         "| b |\n"},
        {"a trailing tab supplies empty cells",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|l|l|");
             // The second line has a single tab but three columns to fill; the remaining cells
             // print empty. Without that tab the line would be an error, as in the missing cell
             // case further down.
             t.printf("a\tbb\tc\nd\t\n");
         },
         "| a | bb | c |\n"
         "| d |    |   |\n"},
        {"a format applies to the current and later lines",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|");
             // The second cell has no column in "|l|" and is not printed. The first is padded to
             // width 2 because "yy" below shares its column, although the format differs.
             t.printf("x\t1\n");
             t.setLineFormat("(r:r)");
             t.printf("yy\t22\nz\t3\n");
         },
         "| x  |\n"
         "( yy : 22 )\n"
         "(  z :  3 )\n"},
        {"columns are framed by any literal characters",
         [](SmartTableOutput& t) {
             // The space between the letters is a literal, so with the padding of both cells three
             // spaces separate a and b.
             t.setLineFormat("l r");
             t.printf("a\tb\n");
         },
         " a   b \n"},
        {"profiling report header",
         [](SmartTableOutput& t) {
             // The longest name has 21 characters, giving 23 dashes. "Statistics" spans two
             // columns: 10 / 2 + 1 = 6 each, wider than "total", so that part is 2 * (6 + 2) = 16
             // dashes.
             t.setLineFormat("|c|2c|");
             t.printHLine();
             t.printf("Name\tStatistics\t\n");
             t.setLineFormat("|l|cc|");
             t.printf("\ttotal\tcount\n");
             t.printHLine();
             t.setLineFormat("|l|rr|");
             t.printf("mol_auto.first_search\t1.5\t12\n");
             t.printHLine();
         },
         "|-----------------------|----------------|\n"
         "|         Name          |   Statistics   |\n"
         "|                       | total   count  |\n"
         "|-----------------------|----------------|\n"
         "| mol_auto.first_search |    1.5      12 |\n"
         "|-----------------------|----------------|\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table(c.script), c.expected);
    }
}

TEST(SmartTableOutputTest, PassesBytesThroughWithLayoutOff)
{
    std::string text;
    StringOutput target(text);
    SmartTableOutput out(target, false);
    out.setLineFormat("|l|");
    out.printf("a\tb\n");
    // Checked before any flush: with layout off the text, tabs included, arrives at once.
    EXPECT_EQ(text, "a\tb\n");
    // Without layout there are no widths to draw a rule from, and the target stays unchanged.
    out.printHLine();
    out.flush();
    EXPECT_EQ(text, "a\tb\n");
    EXPECT_EQ(out.tell(), 0);
}

TEST(SmartTableOutputTest, KeepsEverythingUntilFlushed)
{
    std::string text;
    StringOutput target(text);
    SmartTableOutput out(target, true);
    out.setLineFormat("|l|");
    out.printf("a\n");
    out.printHLine();
    EXPECT_EQ(text, "");
    // The position does not move for text that is merely pending.
    EXPECT_EQ(out.tell(), 0);
    out.flush();
    EXPECT_EQ(text, "| a |\n|---|\n");
}

TEST(SmartTableOutputTest, DestructorPrintsPendingLines)
{
    std::string text;
    {
        // The target must be declared before the table: destruction runs in reverse order, and the
        // table's destructor still writes to it.
        StringOutput target(text);
        SmartTableOutput out(target, true);
        out.setLineFormat("|r|");
        out.printf("pending");
    }
    EXPECT_EQ(text, "| pending |\n");
}

TEST(SmartTableOutputTest, StartsAFreshTableAfterFlush)
{
    std::string text;
    StringOutput target(text);
    SmartTableOutput out(target, true);
    out.setLineFormat("|l|");
    out.printf("long first\n");
    out.flush();
    // The format outlives the flush, as it is not set again, but the widths do not: "b" gets a
    // column of 1 instead of the 10 that "long first" needed.
    out.printf("b\n");
    out.flush();
    EXPECT_EQ(text, "| long first |\n| b |\n");
}

TEST(SmartTableOutputTest, ReportsMalformedLinesAsIndexErrors)
{
    struct ErrorCase
    {
        const char* name;
        std::function<void(SmartTableOutput&)> script;
        const char* expected;
    };
    // The messages come from the array lookups made during layout. Index -1 stands for a line
    // without a format, index 1 for the second column of a one-cell line, and index 2 for the
    // third cell of a span when the line has two.
    const ErrorCase cases[] = {
        {"line before any format", [](SmartTableOutput& t) { t.printf("a\n"); }, "array: invalid index -1 (size=0)"},
        {"missing cell",
         [](SmartTableOutput& t) {
             t.setLineFormat("|l|l|");
             t.printf("a\n");
         },
         "array: invalid index 1 (size=1)"},
        {"span beyond the cells",
         [](SmartTableOutput& t) {
             t.setLineFormat("|3c|");
             t.printf("a\tb\n");
         },
         "array: invalid index 2 (size=2)"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        StringOutput target(text);
        SmartTableOutput out(target, true);
        c.script(out);
        EXPECT_EQ(errorText([&] { out.flush(); }), c.expected);
        // The failed lines are gone: neither a second flush nor the destructor fails again.
        EXPECT_EQ(errorText([&] { out.flush(); }), "<no error>");
    }
}

TEST(SmartTableOutputTest, DestructorSurvivesMalformedLines)
{
    std::string text;
    {
        StringOutput target(text);
        SmartTableOutput out(target, true);
        // The destructor meets the same error that flush() reports. It must not let the exception
        // out, since that would end the process, and nothing reaches the target.
        out.printf("no format\n");
    }
    EXPECT_EQ(text, "");
}
