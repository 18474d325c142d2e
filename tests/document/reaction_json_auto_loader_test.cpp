// The reaction auto loader reads editor JSON reactions through the reader installed by the
// document area: plain, query and pathway reactions, a multi-tailed arrow that makes no
// steps, and the hint-specific refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/reaction_auto_loader.h"
#include "reaction_json_test_support.h"

using namespace velmor;
using namespace reaction_json_test;

namespace
{
    struct Loaded
    {
        std::string kind;
        std::string sides;
        int steps = -1;
    };

    Loaded autoLoad(const std::string& text, bool query, const char* hint = "")
    {
        ReactionJsonLoader::installAutoLoaderReader();
        ReactionAutoLoader loader(text.c_str());
        loader.input_format = hint;
        std::unique_ptr<BaseReaction> rxn = loader.loadReaction(query);
        Loaded loaded;
        loaded.kind = rxn->isPathwayReaction() ? "pathway" : rxn->isQueryReaction() ? "query" : "plain";
        loaded.sides = sides(*rxn);
        loaded.steps = rxn->isPathwayReaction() ? rxn->asPathwayReaction().getReactionCount() : -1;
        return loaded;
    }

    std::string autoLoadError(const std::string& text, const char* hint)
    {
        try
        {
            autoLoad(text, false, hint);
            return "";
        }
        catch (Exception& e)
        {
            return e.message();
        }
    }
}

TEST(ReactionJsonAutoLoader, ReadsEditorJsonReactions)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool query;
        const char* hint;
        std::string kind;
        std::string sides;
        // -1 for a reaction that is no pathway.
        int steps;
    };
    const std::vector<Case> cases = {
        {"a single step", fixture("sum_with_condition.json"), false, "", "plain", "r:CCO r:CN p:CCOCN", -1},
        {"with the hint", fixture("sum_with_condition.json"), false, "dov", "plain", "r:CCO r:CN p:CCOCN", -1},
        {"after a byte-order mark", "\xEF\xBB\xBF" + fixture("two_steps.json"), false, "", "plain",
         "r:CCO p:CCCCC i:CCCC", -1},
        {"a query", fixture("query.json"), true, "", "query", "r:[#6]~[#6]-[#8,#7] p:[#6]-[#6]-[#6]-[#6]", -1},
        {"a pathway", fixture("pathway.json"), false, "", "pathway", "r:CCCC p:CCCCC", 2},
        // The multi-tailed arrow misses a tail: no steps, so a plain reaction with the sides.
        {"a multi-tailed arrow without steps", fixture("multitail_no_steps.json"), false, "", "plain",
         "r:CCO p:CCCC", -1},
    };
    for (const Case& c : cases)
    {
        const Loaded loaded = autoLoad(c.text, c.query, c.hint);
        EXPECT_EQ(loaded.kind, c.kind) << c.name;
        EXPECT_EQ(loaded.sides, c.sides) << c.name;
        EXPECT_EQ(loaded.steps, c.steps) << c.name;
    }
}

TEST(ReactionJsonAutoLoader, RefusesWhatIsNoEditorReaction)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* hint;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no arrow with the hint", R"({"root":{"nodes":[]}})", "dov",
         "reaction auto loader: Input is not a valid JSON object expected for dov format"},
        {"no root with the hint", R"({"arrow":{"nodes":[]}})", "dov",
         "reaction auto loader: JSON object has no 'root' or 'nodes' members expected for dov format"},
        {"no JSON with the hint", R"({"arrow": )", "dov",
         "reaction auto loader: JSON object has no 'root' or 'nodes' members expected for dov format"},
        {"a root that is no object", R"({"root":"arrow"})", "dov",
         "reaction auto loader: JSON object has no 'root' or 'nodes' members expected for dov format"},
        // The word is a node's name, not a drawn arrow.
        {"no arrow drawn",
         R"({"root":{"nodes":[{"$ref":"arrow"}]},"arrow":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}]}})",
         "", "reaction DOV loader: No arrow in the reaction"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(autoLoadError(c.text, c.hint), c.message) << c.name;

    // Without the hint, a JSON object that is no document goes on to the later readers.
    const std::string later = autoLoadError(R"({"arrow":{"nodes":[]}})", "");
    EXPECT_NE(later, "") << later;
    EXPECT_EQ(later.find("dov format"), std::string::npos) << later;
}
