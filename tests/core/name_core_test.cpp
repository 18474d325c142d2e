// The name of a structure text: the word after a one-line SMILES or a file's name line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zolta_core.h"

using namespace zolta;

TEST(NameCore, FindsTheNameOfEachKindOfText)
{
    struct Case
    {
        std::string text;
        const char* name;
    };
    const Case cases[] = {
        {"CCO ethanol", "ethanol"},
        {"CCO   ethanol  ", "ethanol  "},
        {"CCO", ""},
        {"C1=CC=CC=C1 |c:0,2,4| benzene", "benzene"},
        {"C1=CC=CC=C1 |c:0,2,4|", ""},
        // A single bar opens no block: the name follows the first blank.
        {"C|C name", "name"},
        {"CCO ethanol\n", "ethanol"},
        {"aspirin\n  -ZOLTA-\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n", "aspirin"},
        {"$RXN\nesterification\n\n  zolta\n\n  1  1\n", "esterification"},
        {"$RXN\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        ZoltaCore core;
        const char* name = core.getNameCore(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_STREQ(name, c.name) << c.text;
    }
}

TEST(NameCore, ReadsOnlyTheGivenBytes)
{
    const char text[] = "CCO ethanol and more";
    ZoltaCore core;
    EXPECT_STREQ(core.getNameCore(text, 11), "ethanol");
}
