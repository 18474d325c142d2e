// A drawing with a stereocentre the wedge build cannot read (two of its bonds less than a
// few degrees apart) is refused with the stereocentre error by default; with the option
// "ignore-stereocenter-errors" every format loads it, that centre left undefined and the
// others kept. The drawing is a cage whose crowded centre another program drew so.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "reaction_search_session.h"
#include "zolta_api.h"
#include "../base/test_data.h"

using namespace reaction_search_session;

namespace
{
    std::string dataText(const std::string& name)
    {
        std::ifstream in(std::string(testData("/stereo/")) + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string canonicalOf(const std::string& text)
    {
        return resultText(pexalSMILES(text.data(), length(text), 1));
    }

    const char* const REFUSAL = "stereocenters: angle between bonds is too small";
}

TEST(StereocentreErrors, CrowdedCentreIsRefusedUnlessItsErrorsAreIgnored)
{
    const char* const files[] = {
        "crowded_centre.mol", "crowded_centre_v3000.mol", "crowded_centre.cml", "crowded_centre.json",
        "crowded_centre.cdxml",
    };
    inConfiguredSession([&] {
        // The structure with the crowded centre (the carbon bearing the hydroxyl next to the
        // bromine) left undefined.
        const std::string expected =
            canonicalOf("CC(C)(C)[C@@H]1C[C@H]2OC(=O)[C@]34C[C@@H](Br)C(O)C23C15[C@@H](OC(=O)[C@H]5O)O4");
        ASSERT_EQ(expected.find("(null)"), std::string::npos) << expected;
        for (const char* file : files)
        {
            const std::string text = dataText(file);
            ASSERT_FALSE(text.empty()) << file;

            zoltaSetConfigInt("ignore-stereocenter-errors", 0);
            EXPECT_EQ(pexalSMILES(text.data(), length(text), 1), nullptr) << file;
            EXPECT_NE(lastError().find(REFUSAL), std::string::npos) << file << ": " << lastError();

            // The server's configuration table spells the option with underscores.
            zoltaSetConfigInt("ignore_stereocenter_errors", 1);
            EXPECT_EQ(canonicalOf(text), expected) << file;
            // The molecule's other conversions read it the same way.
            const std::string molfile = resultText(pexalMolfile(text.data(), length(text)));
            EXPECT_EQ(canonicalOf(molfile), expected) << file << ": " << molfile;
        }

        // A reaction whose components carry the drawing.
        const std::string rxnfile = dataText("crowded_centre.rxn");
        zoltaSetConfigInt("ignore-stereocenter-errors", 0);
        EXPECT_EQ(tovanRSMILES(rxnfile.data(), length(rxnfile)), nullptr);
        EXPECT_NE(lastError().find(REFUSAL), std::string::npos) << lastError();
        zoltaSetConfigInt("ignore-stereocenter-errors", 1);
        EXPECT_EQ(resultText(tovanRSMILES(rxnfile.data(), length(rxnfile))).find("(null)"), std::string::npos)
            << lastError();
    });
}
