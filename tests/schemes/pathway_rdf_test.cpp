// RD files through the reaction auto-loader: the records become one pathway reaction.
#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "base/string_output.h"
#include "formats/reaction_auto_loader.h"
#include "formats/rxnfile_saver.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/pathway_reaction_builder.h"
#include "schemes_test_support.h"

using namespace velmor;
using namespace schemes_test_support;

namespace
{
    // Gives the text of an RXN file for a reaction SMILES. twoRecords() sets one such text behind
    // each $RFMT line, so the loader gets whole records without stored test files.
    std::string rxnfileOf(const char* rsmiles)
    {
        Reaction rxn;
        loadRsmiles(rsmiles, rxn);
        std::string text;
        StringOutput out(text);
        RxnfileSaver saver(out);
        saver.omit_date = true;
        saver.mode = 1;
        saver.saveReaction(rxn);
        return text;
    }

    // Two records, given with the second step first: CC=O -> CC(=O)O, then CCO -> CC=O.
    std::string twoRecords()
    {
        // Order matters in both directions: the data fields of a record must stand after its
        // reaction and before the next $RFMT, and the acid step comes first so that the link has
        // to run from record 1 back to record 0.
        return "$RDFILE 1\n$DATM 12/16/26 10:00\n$RFMT $RIREG 1\n" + rxnfileOf("CC=O>>CC(=O)O") +
               "$DTYPE Name\n$DATUM oxidation to the acid\n$RFMT $RIREG 2\n" + rxnfileOf("CCO>>CC=O") +
               "$DTYPE Reaction Conditions\n$DATUM PCC\n";
    }

    class PathwayRdfTest : public ::testing::Test
    {
    protected:
        // Runs before each test body, so the auto loader already has its pathway builder when the
        // RD text is read.
        void SetUp() override
        {
            PathwayReactionBuilder::installAutoLoaderBuilder();
        }
    };
}

TEST_F(PathwayRdfTest, TwoRecordsBecomeOnePathwayReaction)
{
    // Held in a local because the loader is given a bare pointer into it; the text has to outlive
    // the load.
    const std::string input = twoRecords();
    ReactionAutoLoader loader(input.c_str());
    std::unique_ptr<BaseReaction> rxn = loader.loadReaction(false);
    ASSERT_TRUE(rxn->isPathwayReaction());
    PathwayReaction& pathway = rxn->asPathwayReaction();
    ASSERT_EQ(pathway.reactionsCount(), 2);
    // The two records write four molecules, but CC=O is the product of one and the reactant of the
    // other and is stored once: 4 - 1 = 3.
    EXPECT_EQ(pathway.getMoleculeCount(), 3);
    // The second record makes what the first consumes.
    ASSERT_EQ(pathway.getReactionNode(1).successorReactionIdxs.size(), 1);
    EXPECT_EQ(pathway.getReactionNode(1).successorReactionIdxs[0], 0);
    // Step 0 has no successor, which makes it the only root, and the base sides are taken from it.
    EXPECT_EQ(pathway.getRootReactions(), std::vector<int>{0});
    EXPECT_EQ(baseSides(pathway), "r:CC=O p:CC(O)=O");
    // The records' data fields are the steps' properties.
    EXPECT_STREQ(pathway.getReaction(0).properties.at("Name"), "oxidation to the acid");
    EXPECT_STREQ(pathway.getReaction(1).properties.at("Reaction Conditions"), "PCC");
    // The number comes from the record's own "$RIREG 2" header, not from a data field.
    EXPECT_STREQ(pathway.getReaction(1).properties.at("internal-regno"), "2");
    EXPECT_EQ(pathway.meta().getMetaCount(ReactionArrowObject::CID), 2);
}

TEST_F(PathwayRdfTest, PlainReactionTargetGetsTheMoleculesByRole)
{
    const std::string input = twoRecords();
    ReactionAutoLoader loader(input.c_str());
    Reaction rxn;
    loader.loadReaction(rxn);
    // The prefix is the role: 1 for CCO, which is only consumed, 2 for the acid, which is only
    // made, and 4 for CC=O, which is made by one step and consumed by the other.
    EXPECT_EQ(summary(rxn), "4:CC=O 1:CCO 2:CC(O)=O");
}

TEST_F(PathwayRdfTest, RdFileErrors)
{
    struct Case
    {
        const char* behaviour;
        std::string input;
        bool query;
        const char* message;
    };
    // A null message means that some library Exception must come, whatever its text.
    const Case cases[] = {
        {"a query", twoRecords(), true, "reaction auto loader: RDF queries not supported"},
        {"a broken record", "$RDFILE 1\n$RFMT\n$RXN\n\n  prog\n\n  x  y\n", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        ReactionAutoLoader loader(c.input.c_str());
        try
        {
            loader.loadReaction(c.query);
            // Reached only when the load did not throw. FAIL() returns from the test, so the cases
            // after it are not run.
            FAIL() << "no error";
        }
        catch (const Exception& e)
        {
            if (c.message != nullptr)
            {
                EXPECT_STREQ(e.message(), c.message);
            }
        }
    }
}
