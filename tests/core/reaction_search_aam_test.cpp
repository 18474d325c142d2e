// The atom-to-atom mapping of the core: the four modes agree with the toolkit automapper,
// the result is a Rxnfile, and bad modes or inputs fail with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/reaction_auto_loader.h"
#include "molecule/base_molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction_search_session.h"

using namespace reaction_search_session;
using namespace velmor;

namespace
{
    // Reads both the SMILES inputs and the Rxnfile answers, as the loader finds the format by
    // itself. The text is passed with its length.
    void load(const std::string& text, Reaction& reaction)
    {
        BufferScanner scanner(text.data(), length(text));
        ReactionAutoLoader loader(scanner);
        loader.loadReaction(reaction);
    }

    // Map numbers of every atom, molecule by molecule in reading order.
    std::vector<int> numbers(Reaction& reaction)
    {
        // Two lists can be compared place by place only because writing and reading a reaction
        // keeps the order of molecules and atoms. An atom without a number adds a 0 and is not
        // skipped.
        std::vector<int> result;
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
        {
            BaseMolecule& molecule = reaction.getBaseMolecule(i);
            for (int atom = molecule.vertexBegin(); atom < molecule.vertexEnd(); atom = molecule.vertexNext(atom))
                result.push_back(reaction.getAAM(i, atom));
        }
        return result;
    }

    // Zero stands for an unmapped atom, so {7, 8, 0} counts as 2.
    int mappedCount(const std::vector<int>& numbers)
    {
        int count = 0;
        for (int n : numbers)
            count += n > 0 ? 1 : 0;
        return count;
    }
}

TEST(ReactionSearchAam, ModesAgreeWithTheToolkitAutomapper)
{
    struct Case
    {
        const char* mode;
        int automapperMode;  // -1 for clearing
        const char* input;
        bool anyMapped;
    };
    // The mode word is accepted in any of the cases used here. The second KEEP row has no numbers
    // in its input, so there KEEP has to map everything itself, while the second DISCARD row has
    // one that must not steer the result.
    const Case cases[] = {
        {"CLEAR", -1, "[CH3:1][OH:2]>>[CH2:1]=[O:2]", false},
        {"clear", -1, "[CH3:1][CH2:2][OH:3]>>[CH3:1][CH:2]=[O:3]", false},
        {"DISCARD", ReactionAutomapper::AAM_REGEN_DISCARD, "CCO>>CC=O", true},
        {"discard", ReactionAutomapper::AAM_REGEN_DISCARD, "[CH3:5]CO>>CC=O", true},
        {"KEEP", ReactionAutomapper::AAM_REGEN_KEEP, "[CH3:7]CO>>[CH3:7]C=O", true},
        {"Keep", ReactionAutomapper::AAM_REGEN_KEEP, "CC(=O)O.OCC>>CC(=O)OCC.O", true},
        {"ALTER", ReactionAutomapper::AAM_REGEN_ALTER, "[CH3:1][OH:2]>>[CH2:2]=[O:1]", true},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            const char* text = tovanAAM(c.input, length(c.input), c.mode);
            ASSERT_NE(text, nullptr) << c.mode << ": " << lastError();
            // Searching backwards from position 0 can only find the text at the very start, so
            // this is a prefix test.
            EXPECT_EQ(std::string(text).rfind("$RXN", 0), 0u) << text;

            Reaction written;
            load(text, written);
            Reaction expected;
            // Loaded afresh from the input, so the toolkit's automapper starts from the same
            // numbers as the core did and the two results can be compared.
            load(c.input, expected);
            if (c.automapperMode < 0)
                expected.clearAAM();
            else
                ReactionAutomapper(expected).automap(c.automapperMode);
            const std::vector<int> got = numbers(written);
            EXPECT_EQ(got, numbers(expected)) << c.mode << " " << c.input;
            // Two lists of zeros would also be equal, so this makes sure that a mapping was made,
            // or for CLEAR that none is left.
            EXPECT_EQ(mappedCount(got) > 0, c.anyMapped) << c.mode << " " << c.input;
        });
    }
}

TEST(ReactionSearchAam, KeepHoldsTheGivenNumbers)
{
    inConfiguredSession([] {
        const std::string input = "[CH3:7][CH2:8]O>>[CH3:7][CH:8]=O";
        const char* text = tovanAAM(input.data(), length(input), "KEEP");
        ASSERT_NE(text, nullptr) << lastError();
        Reaction written;
        load(text, written);
        const std::vector<int> got = numbers(written);
        // Places 0 to 2 are the reactant's atoms and 3 to 5 the product's, so 7 and 8 must stand
        // at 0 and 1 and again at 3 and 4. The oxygens at 2 and 5 came without numbers and are
        // left unchecked.
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], 7);
        EXPECT_EQ(got[1], 8);
        EXPECT_EQ(got[3], 7);
        EXPECT_EQ(got[4], 8);
    });
}

TEST(ReactionSearchAam, ReactionWithoutCoordinatesIsDrawnLeftToRight)
{
    struct Box
    {
        // The edges start inside out, so the first atom sets all four of them.
        float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    };
    const char* const inputs[] = {
        "CCO>>CC=O",
        "c1ccccc1Br.OB(O)c1ccccc1>>c1ccccc1-c1ccccc1",
        "C[C@H](N)C(=O)O.CO>[H+]>C[C@H](N)C(=O)OC.O",
    };
    for (const char* input : inputs)
    {
        inConfiguredSession([&] {
            SCOPED_TRACE(input);
            const char* text = tovanAAM(input, length(input), "DISCARD");
            ASSERT_NE(text, nullptr) << lastError();
            Reaction written;
            load(text, written);
            std::vector<Box> reactants;
            std::vector<Box> products;
            std::vector<Box> all;
            for (int i = written.begin(); i < written.end(); i = written.next(i))
            {
                BaseMolecule& molecule = written.getBaseMolecule(i);
                Box box;
                // The box spans atom centres only, so a lone atom such as the water in the last
                // input has a box of zero size. The strict comparisons below still work for it.
                for (int atom = molecule.vertexBegin(); atom < molecule.vertexEnd(); atom = molecule.vertexNext(atom))
                {
                    const Vec3f& p = molecule.getAtomXyz(atom);
                    box.left = std::min(box.left, p.x);
                    box.right = std::max(box.right, p.x);
                    box.bottom = std::min(box.bottom, p.y);
                    box.top = std::max(box.top, p.y);
                }
                all.push_back(box);
                // A molecule between the arrows goes into neither list: it need not lie left or
                // right of anything, but it must still not overlap the others.
                if (written.getSideType(i) == BaseReaction::REACTANT)
                    reactants.push_back(box);
                else if (written.getSideType(i) == BaseReaction::PRODUCT)
                    products.push_back(box);
            }
            // With an empty list the loops below would check nothing and the test would pass.
            ASSERT_FALSE(reactants.empty());
            ASSERT_FALSE(products.empty());
            // Checking each pair means that even the rightmost reactant ends before the leftmost
            // product begins.
            for (const Box& r : reactants)
                for (const Box& p : products)
                    EXPECT_LT(r.right, p.left);
            for (size_t a = 0; a < all.size(); a++)
                for (size_t b = a + 1; b < all.size(); b++)
                {
                    // A gap along one axis is enough, so molecules may be stacked. Boxes spanning
                    // x from 0 to 2 and from 3 to 4 are apart whatever their heights; boxes that
                    // merely touch are not.
                    const bool apart = all[a].right < all[b].left || all[b].right < all[a].left ||
                                       all[a].top < all[b].bottom || all[b].top < all[a].bottom;
                    EXPECT_TRUE(apart) << "molecules " << a << " and " << b;
                }
        });
    }
}

TEST(ReactionSearchAam, BadModeOrInputFails)
{
    struct Case
    {
        const char* input;
        const char* mode;
        const char* error;
    };
    // The mode is compared whole, so "CLEAR " with its blank is unknown, and a null mode is
    // reported like an empty one. The last row has a good mode but a ring that is never closed;
    // its null error means that any message will do.
    const Case cases[] = {
        {"CCO>>CC=O", "FOO", "tovan AAM: unknown mode: FOO"},
        {"CCO>>CC=O", "", "tovan AAM: unknown mode: "},
        {"CCO>>CC=O", nullptr, "tovan AAM: unknown mode: "},
        {"CCO>>CC=O", "CLEAR ", "tovan AAM: unknown mode: CLEAR "},
        {"C1CC>>C", "KEEP", nullptr},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            EXPECT_EQ(tovanAAM(c.input, length(c.input), c.mode), nullptr);
            if (c.error != nullptr)
            {
                EXPECT_EQ(lastError(), c.error);
            }
            else
            {
                EXPECT_FALSE(lastError().empty());
            }
        });
    }
}
