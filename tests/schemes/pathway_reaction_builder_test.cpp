// Linking single-step reactions into a pathway by the InChIKeys of their molecules, in
// either input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "layout/drawing_units_options.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/pathway_reaction_builder.h"
#include "schemes_test_support.h"

using namespace velmor;
using namespace schemes_test_support;

namespace
{
    struct Case
    {
        const char* behaviour;
        std::vector<std::string> steps;
        // Links as "producer>consumer" in the steps' own numbering, for the steps given in
        // order and in reverse order.
        std::set<std::string> links;
        // Written in the same numbering as links, since check() translates the indexes back. The
        // two sets differ only where the choice of a consumer depends on the input order.
        std::set<std::string> reversedLinks;
        // Counted after sharing. With two consumers of CC=O the three steps write 6 molecules and
        // the single link merges one pair, which leaves 5: the unlinked consumer keeps a CC=O of
        // its own.
        int molecules;
        std::set<int> roots;
    };

    // In the two-product case the step using only C=C is not linked, so it stays a root beside the
    // step that uses both products. That one link shares two molecules: 3 + 2 + 3 - 2 = 6.
    const Case cases[] = {
        {"a chain shares the molecule between its two steps",
         {"CCO>>CC=O", "CC=O>>CC(=O)O"}, {"0>1"}, {"0>1"}, 3, {1}},
        {"a step with two products feeds only the step that uses both",
         {"CCCC>>CC.C=C", "C=C>>CCO", "CC.C=C>>CCCC(C)"}, {"0>2"}, {"0>2"}, 6, {1, 2}},
        {"two consumers of one product: the lower-numbered one is linked",
         {"CCO>>CC=O", "CC=O>>CC(=O)O", "CC=O>>CC=NO"}, {"0>1"}, {"0>2"}, 5, {1, 2}},
        {"unrelated steps stay unconnected, each its own root",
         {"CCO>>CC=O", "c1ccccc1>>Oc1ccccc1"}, {}, {}, 4, {0, 1}},
        {"catalysts do not enter the pathway",
         {"CCO>[Pt]>CC=O", "CC=O>[Pd].[Cu]>CC(=O)O"}, {"0>1"}, {"0>1"}, 3, {1}},
    };

    // Runs the builder on the steps in the order given. The input reactions are gone when this
    // returns, so the checks read only what the pathway itself holds.
    std::unique_ptr<PathwayReaction> build(const std::vector<std::string>& steps)
    {
        std::deque<Reaction> reactions;
        for (const std::string& smiles : steps)
        {
            reactions.emplace_back();
            loadRsmiles(smiles, reactions.back());
            // The SMILES serves as a name tag: check() reads it back to see that step i of the
            // pathway is still input i.
            reactions.back().properties().insert("Name", smiles);
        }
        DrawingUnitsOptions units;
        PathwayReactionBuilder builder;
        return builder.buildPathwayReaction(reactions, units);
    }

    // Builds one case in the given or the reversed order and compares the result with the table.
    // An ASSERT that fails here leaves only this helper, so the remaining cases still run.
    void check(const Case& c, bool reversed)
    {
        SCOPED_TRACE(std::string(c.behaviour) + (reversed ? " (reversed)" : ""));
        std::vector<std::string> steps = c.steps;
        const int n = static_cast<int>(steps.size());
        if (reversed)
            std::reverse(steps.begin(), steps.end());
        // Maps a step's index in the pathway to its number in the table. With n = 3 and reversed
        // input, step 0 is labelled 2 and step 2 is labelled 0.
        auto label = [&](int index) { return reversed ? n - 1 - index : index; };

        std::unique_ptr<PathwayReaction> pathway = build(steps);
        ASSERT_EQ(pathway->getReactionCount(), n);
        // Steps and nodes run in parallel: the loop below uses one index for both, so their counts
        // have to agree first.
        ASSERT_EQ(pathway->getReactionNodeCount(), n);
        EXPECT_EQ(pathway->getMoleculeCount(), c.molecules);

        std::set<std::string> links;
        for (int i = 0; i < n; i++)
        {
            const PathwayReaction::ReactionNode& node = pathway->getReactionNode(i);
            // A step feeds at most one other step, so following successors gives a single path
            // towards a root.
            EXPECT_LE(node.successorReactionIdxs.size(), 1);
            for (int k = 0; k < node.successorReactionIdxs.size(); k++)
            {
                const int j = node.successorReactionIdxs[k];
                links.insert(std::to_string(label(i)) + ">" + std::to_string(label(j)));
                // A link is stored at both ends. The consumer has to name step i among its
                // precursors, or a walk from the root would miss it.
                const PathwayReaction::ReactionNode& consumer = pathway->getReactionNode(j);
                bool listed = false;
                for (int p = 0; p < consumer.precursorReactionIdxs.size(); p++)
                    listed = listed || consumer.precursorReactionIdxs[p] == i;
                EXPECT_TRUE(listed);
                // Every product of the producer is the consumer's molecule at the
                // position mapped to the producer.
                const PathwayReaction::SimpleReaction& made = pathway->getReaction(i);
                const PathwayReaction::SimpleReaction& used = pathway->getReaction(j);
                for (int q = 0; q < made.productIndexes.size(); q++)
                {
                    bool shared = false;
                    // The map's key is a position in the consumer's reactantIndexes and its value
                    // is the producing step. Comparing molecule indexes, not structures, shows
                    // that both steps refer to one stored molecule and not to two equal copies.
                    for (int r = consumer.reactantPrecursors.begin(); r != consumer.reactantPrecursors.end();
                         r = consumer.reactantPrecursors.next(r))
                        shared = shared || (consumer.reactantPrecursors.value(r) == i &&
                                            used.reactantIndexes[consumer.reactantPrecursors.key(r)] ==
                                                made.productIndexes[q]);
                    EXPECT_TRUE(shared) << "product " << q << " of step " << i;
                }
            }
            EXPECT_STREQ(pathway->getReaction(i).properties.at("Name"), steps[i].c_str());
            // The step's arrowIndex stays at -1 although the builder's layout has put arrows into
            // the pathway's drawing objects.
            EXPECT_EQ(pathway->getReaction(i).arrowIndex, -1);
        }
        // For the case with two consumers, reversed input puts the producer at 2 and the consumers
        // at 0 and 1. The lower one, 0, is linked, and 2>0 is labelled "0>2".
        EXPECT_EQ(links, reversed ? c.reversedLinks : c.links);

        std::set<int> roots;
        for (int root : pathway->getRootReactions())
            roots.insert(label(root));
        // Compared as a set of labels, because reversing the input also reverses the order in
        // which the roots are found.
        EXPECT_EQ(roots, c.roots);

        // The base sides are those of the first root step in the given order.
        const int first = pathway->getRootReactions().front();
        // With several roots the first one depends on the input order, so the expected sides are
        // put together from the pathway instead of being listed in the table.
        const PathwayReaction::SimpleReaction& rootStep = pathway->getReaction(first);
        std::string expected;
        for (int k = 0; k < rootStep.reactantIndexes.size(); k++)
            expected += (expected.empty() ? "" : " ") + std::string("r:") +
                        canonical(pathway->getMolecule(rootStep.reactantIndexes[k]));
        for (int k = 0; k < rootStep.productIndexes.size(); k++)
            expected += (expected.empty() ? "" : " ") + std::string("p:") +
                        canonical(pathway->getMolecule(rootStep.productIndexes[k]));
        EXPECT_EQ(baseSides(*pathway), expected);
    }
}

TEST(PathwayReactionBuilderLinks, LinksStepsBySharedSubstancesInEitherOrder)
{
    for (const Case& c : cases)
    {
        check(c, false);
        check(c, true);
    }
}

// Uses fixed strings where check() derives its expectation from the pathway. The final step is
// given first, so it is step 0 and the only root, and its sides must come out as the base sides.
TEST(PathwayReactionBuilderLinks, ChainRootSidesHoldTheFinalStep)
{
    std::unique_ptr<PathwayReaction> pathway = build({"CC=O>>CC(=O)O", "CCO>>CC=O"});
    EXPECT_EQ(baseSides(*pathway), "r:CC=O p:CC(O)=O");
    // Laid out: every step got an arrow.
    EXPECT_EQ(pathway->meta().getMetaCount(ReactionArrowObject::CID), 2);
}
