// The CDX loaders over damaged drawings: every prefix and thousands of byte flips of the
// binary fixtures, and mutated CDXML texts, end in an error or a clean load, never a crash
// or a read outside the input (run under the sanitizer preset to see the latter).
#include <gtest/gtest.h>

#include <cstdint>

#include "cdx_drawings.h"
#include "cdx_loader_support.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

using namespace velmor;
using namespace cdx_test;

namespace
{
    // Both loaders run even if the first one fails, as EXPECT_EQ does not end the function. The
    // fault texts are reported here, and the result lets the caller's own assertion fail too.
    bool survives(const std::string& bytes, bool binary)
    {
        const std::string molecule = refusalFault([&] {
            Molecule mol;
            loadMolecule(bytes, binary, mol, true);
        });
        EXPECT_EQ(molecule, "");
        const std::string reaction = refusalFault([&] {
            Reaction reaction;
            loadReaction(bytes, binary, reaction);
        });
        EXPECT_EQ(reaction, "");
        return molecule.empty() && reaction.empty();
    }

    // Advances the caller's state and returns its upper 24 bits. The low eight bits are dropped
    // because callers take small remainders, and the lowest bits repeat quickly.
    uint32_t nextRandom(uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
}

TEST(CdxLoaderDamagedInput, EveryPrefixOfTheBinaryDrawings)
{
    for (const Drawing& drawing : drawings())
    {
        SCOPED_TRACE(drawing.name);
        const std::string document = drawing.build().document();
        // The bound is inclusive, so the run starts with empty input and ends with the undamaged
        // document.
        for (size_t length = 0; length <= document.size(); length++)
            EXPECT_TRUE(survives(document.substr(0, length), true));
    }
}

TEST(CdxLoaderDamagedInput, ByteFlipsOfTheBinaryDrawings)
{
    // One fixed seed serves all drawings, so runs repeat exactly, but a change to an earlier
    // drawing also changes the damage done to later ones.
    uint32_t state = 12345;
    for (const Drawing& drawing : drawings())
    {
        SCOPED_TRACE(drawing.name);
        const std::string document = drawing.build().document();
        for (int round = 0; round < 1000; round++)
        {
            std::string damaged = document;
            // Gives one to three changes, which may fall on the same byte.
            const int flips = 1 + static_cast<int>(nextRandom(state) % 3);
            for (int k = 0; k < flips; k++)
            {
                // The remainder needs a drawing that is not empty.
                const size_t at = nextRandom(state) % damaged.size();
                const uint32_t kind = nextRandom(state) % 3;
                if (kind == 0)
                    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (nextRandom(state) % 8)));
                else if (kind == 1)
                    damaged[at] = static_cast<char>(0xFF);
                else
                    damaged[at] = 0;
            }
            EXPECT_TRUE(survives(damaged, true));
        }
    }
}

TEST(CdxLoaderDamagedInput, MutatedCdxmlTexts)
{
    // Digits, signs, quotes and tag characters break numbers as well as markup.
    static const char replacements[] = "0123456789-. \"<>/=RxyzA";
    uint32_t state = 777;
    for (const Drawing& drawing : drawings())
    {
        SCOPED_TRACE(drawing.name);
        const std::string text = readDataFile(std::string(drawing.name) + ".cdxml");
        // Steps of seven keep the run short.
        for (size_t length = 0; length <= text.size(); length += 7)
            EXPECT_TRUE(survives(text.substr(0, length), false));
        for (int round = 0; round < 500; round++)
        {
            std::string damaged = text;
            const size_t at = nextRandom(state) % damaged.size();
            // The subtraction leaves out the literal's terminating zero.
            damaged[at] = replacements[nextRandom(state) % (sizeof(replacements) - 1)];
            EXPECT_TRUE(survives(damaged, false));
        }
    }
}
