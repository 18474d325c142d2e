// Reactions read from editor JSON drawings: sides, blocks, special conditions and pathway
// steps as the detector finds them, the refusals, and query features kept in a query read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"
#include "reaction_json_test_support.h"

using namespace velmor;
using namespace reaction_json_test;

TEST(ReactionJsonLoader, DrawingsGiveTheirReactions)
{
    struct Case
    {
        const char* fixture;
        Target target;
        std::string sides;
        int blocks;
        int conditions;
        // -1 for a reaction that is no pathway.
        int steps;
    };
    const std::vector<Case> cases = {
        {"sum_with_condition.json", Target::PLAIN, "r:CCO r:CN p:CCOCN", 0, 1, -1},
        {"two_steps.json", Target::PLAIN, "r:CCO p:CCCCC i:CCCC", 2, 0, -1},
        // Base sides of a pathway: the root step's reactants and products.
        {"pathway.json", Target::PATHWAY, "r:CCCC p:CCCCC", 0, 0, 2},
        {"multitail_no_steps.json", Target::PATHWAY, "r:CCO p:CCCC", 0, 0, 0},
        {"query.json", Target::QUERY, "r:[#6]~[#6]-[#8,#7] p:[#6]-[#6]-[#6]-[#6]", 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<BaseReaction> rxn = make(c.target);
        load(fixture(c.fixture), *rxn);
        EXPECT_EQ(sides(*rxn), c.sides) << c.fixture;
        EXPECT_EQ(rxn->reactionBlocksCount(), c.blocks) << c.fixture;
        EXPECT_EQ(rxn->specialConditionsCount(), c.conditions) << c.fixture;
        const int steps = rxn->isPathwayReaction() ? rxn->asPathwayReaction().getReactionCount() : -1;
        EXPECT_EQ(steps, c.steps) << c.fixture;
        EXPECT_EQ(rxn->sourceFormat, MoleculeJsonLoader::SOURCE_FORMAT) << c.fixture;
    }
}

TEST(ReactionJsonLoader, PathwayTreeAndStepTexts)
{
    PathwayReaction pathway;
    load(fixture("pathway.json"), pathway);
    ASSERT_EQ(pathway.getReactionCount(), 2);
    // Step 0 is the plain arrow C -> D, step 1 the multi-tailed arrow A + B => C.
    PathwayReaction::SimpleReaction& last = pathway.getReaction(0);
    EXPECT_EQ(textOf(pathway.getMolecule(last.productIndexes[0])), "CCCCC");
    EXPECT_STREQ(last.properties.at("Name"), "oxidation");
    EXPECT_STREQ(last.properties.at("Reaction Conditions"), "KMnO4\n25 C");
    EXPECT_EQ(pathway.getReaction(1).reactantIndexes.size(), 2);
    EXPECT_EQ(pathway.getReactionNode(0).precursorReactionIdxs.size(), 1);
    EXPECT_EQ(pathway.getReactionNode(1).successorReactionIdxs[0], 0);
    EXPECT_EQ(pathway.getRootReactions(), std::vector<int>{0});

    // Every drawing object of the document, in document order.
    const PtrArray<MetaObject>& objects = pathway.meta().metaData();
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0].classId(), ReactionMultitailArrowObject::CID);
    EXPECT_EQ(objects[1].classId(), ReactionArrowObject::CID);
    EXPECT_EQ(objects[2].classId(), SimpleTextObject::CID);
}

TEST(ReactionJsonLoader, RefusesWhatItCannotHold)
{
    struct Case
    {
        const char* fixture;
        Target target;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no_arrow.json", Target::PLAIN, "reaction DOV loader: No arrow in the reaction"},
        {"no_arrow.json", Target::QUERY, "reaction DOV loader: No arrow in the reaction"},
        // A pathway drawing needs a pathway to hold it.
        {"pathway.json", Target::PLAIN, "reaction: asPathwayReaction(): not a PathwayReaction"},
        {"pathway.json", Target::QUERY, "reaction: asPathwayReaction(): not a PathwayReaction"},
        {"query.json", Target::PLAIN, "molecule json loader: atom-list is allowed only for queries"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(fixture(c.fixture), c.target), c.message) << c.fixture;
}
