// Mutated SMARTS queries (every prefix, single-byte replacements) against a few targets:
// each ends in an answer or an error of the toolkit, never a crash, and the target stays as
// it was. Meant to run under the sanitizer build as well.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "substructure_test_support.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    const char* const seeds[] = {
        "[$(C=O)]N",
        "c1ccccc1[N+](=O)[O-]",
        "[#6;R2]@[#7;!H0]",
        "(C).(C)",
        "(C.C)",
        "[C;$([C][$(C=O)])]",
        "[$([$([$(CO)]C)]C)]",
        "[H][H]",
        "[2H]C",
        "*~*~[!#1]",
        "[!#6;X2;v2]",
        "C/C=C/C",
        "[C@H](F)(Cl)Br",
        "[#1,#6]C",
        "[r5,r6;a]:[n;H1]",
        "[D3;+0]-,=[O;h0]",
    };

    const char* const targets[] = {
        "CC(=O)NC1=CC=CC=C1",
        "F/C=C/F",
        "C[C@H](N)O",
        "[2H]C.[H][H]",
        "c1ccc2ccccc2c1O",
        "C1CC[NH2+]CC1.[O-]C(=O)C",
    };

    const char replacements[] = "()[]$#=:~@!;,&.+-0123456789HhCcNnOoRrXxDv*/\\%";

    std::vector<std::string> mutations()
    {
        std::vector<std::string> texts;
        for (const char* seed : seeds)
        {
            const std::string text = seed;
            for (size_t n = 0; n <= text.size(); n++)
                texts.push_back(text.substr(0, n));
            for (size_t i = 0; i < text.size(); i++)
                for (const char* r = replacements; *r != 0; r++)
                {
                    std::string mutated = text;
                    mutated[i] = *r;
                    texts.push_back(mutated);
                }
        }
        return texts;
    }
}

TEST(SubstructureFuzz, MutatedSmartsEndInAnswersOrErrors)
{
    std::vector<std::unique_ptr<Molecule>> loaded;
    std::vector<Snapshot> before;
    for (const char* text : targets)
    {
        loaded.push_back(loadTarget(text));
        before.push_back(snapshot(*loaded.back()));
    }
    int answered = 0;
    int refused = 0;
    for (const std::string& text : mutations())
    {
        std::unique_ptr<QueryMolecule> query;
        try
        {
            query = loadQuery(text, true);
        }
        catch (const Exception&)
        {
            continue;
        }
        for (size_t t = 0; t < loaded.size(); t++)
        {
            try
            {
                search(*query, *loaded[t]);
                answered++;
            }
            catch (const Exception&)
            {
                refused++;
            }
            ASSERT_TRUE(snapshot(*loaded[t]) == before[t]) << text << " changed " << targets[t];
        }
    }
    // Most mutations still read as SMARTS and get an answer.
    EXPECT_GT(answered, refused);
}
