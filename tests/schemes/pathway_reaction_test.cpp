// The pathway reaction model: step and molecule iteration, flattening, root sides and clone.
#include <gtest/gtest.h>

#include <string>

#include "reaction/reaction.h"
#include "reaction/schemes/pathway_reaction.h"
#include "schemes_test_support.h"

using namespace velmor;
using namespace schemes_test_support;

namespace
{
    // A -> B, then B -> C, sharing B: molecules CCO, CC=O, CC(=O)O.
    void buildChain(PathwayReaction& pathway)
    {
        // Creates step 0 together with its node and stores CCO as molecule 0 and CC=O as molecule
        // 1.
        addStep(pathway, {{"CCO"}, {"CC=O"}, {{"Name", "oxidation"}}});
        // Step 1 is assembled by hand because it has to reuse molecule 1; giving it to addStep()
        // as SMILES would not refer to the stored CC=O. The node is added separately so that nodes
        // and steps keep the same indexes.
        pathway.addReactionNode();
        PathwayReaction::SimpleReaction& second = pathway.addReaction().second;
        second.reactantIndexes.push(1);
        Molecule acid;
        loadSmiles("CC(=O)O", acid);
        second.productIndexes.push(pathway.addMolecule(acid));
        second.arrowIndex = 1;
        second.properties.insert("Reaction Conditions", "KMnO4");
        // Step 0 feeds step 1 at reactant position 0. This fills the successor of node 0, and the
        // precursor and the reactant precursor of node 1.
        link(pathway, 0, 1, 0);
        pathway.getReaction(0).arrowIndex = 0;
        // Texts, width, arrow indexes and properties are set so that the clone test has step data
        // that can be seen to disappear.
        pathway.getReactionNode(1).nameText.add().readString("line", false);
        pathway.getReactionNode(1).conditionsText.add().readString("KMnO4", false);
        pathway.getReactionNode(1).textWidth = 2.5f;
        // Comes last because the root is found through the links: only with step 0 linked is step
        // 1 the single root whose sides are copied.
        pathway.copyRootSides();
    }

    // Writes the tree as one string: for each node its step, then successors (s), precursors (p)
    // and reactant precursors as position>step (r). The chain gives "0[s 1 p r]1[s p 0 r 0>0]".
    std::string links(PathwayReaction& pathway)
    {
        std::string out;
        for (int i = 0; i < pathway.getReactionNodeCount(); i++)
        {
            const PathwayReaction::ReactionNode& node = pathway.getReactionNode(i);
            out += std::to_string(node.reactionIdx) + "[s";
            for (int k = 0; k < node.successorReactionIdxs.size(); k++)
                out += " " + std::to_string(node.successorReactionIdxs[k]);
            out += " p";
            for (int k = 0; k < node.precursorReactionIdxs.size(); k++)
                out += " " + std::to_string(node.precursorReactionIdxs[k]);
            out += " r";
            // The loop variable is a handle into the map, not a reactant position; the position
            // has to be read with key() and the producing step with value().
            for (int k = node.reactantPrecursors.begin(); k != node.reactantPrecursors.end();
                 k = node.reactantPrecursors.next(k))
                out += " " + std::to_string(node.reactantPrecursors.key(k)) + ">" +
                       std::to_string(node.reactantPrecursors.value(k));
            out += "]";
        }
        return out;
    }
}

TEST(PathwayReactionModel, EmptyPathwayHasNoStepsAndNoRoots)
{
    PathwayReaction pathway;
    EXPECT_EQ(pathway.reactionsCount(), 0);
    // Begin is 1 even without steps, so the loop below visits nothing only because it tests with <
    // against reactionEnd().
    EXPECT_EQ(pathway.reactionBegin(), 1);
    int visits = 0;
    for (int i = pathway.reactionBegin(); i < pathway.reactionEnd(); i = pathway.reactionNext(i))
        visits++;
    EXPECT_EQ(visits, 0);
    EXPECT_TRUE(pathway.getRootReactions().empty());
    // Without a root there is nothing to copy: the call must neither fail nor add molecules to the
    // base sides.
    pathway.copyRootSides();
    EXPECT_EQ(pathway.molecules().count(), 0);
    EXPECT_TRUE(pathway.isPathwayReaction());
    EXPECT_EQ(&pathway.asPathwayReaction(), &pathway);
}

TEST(PathwayReactionModel, OtherReactionsRefuseToBePathways)
{
    Reaction plain;
    EXPECT_FALSE(plain.isPathwayReaction());
    try
    {
        plain.asPathwayReaction();
        FAIL() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.message(), "reaction: asPathwayReaction(): not a PathwayReaction");
    }
    // A pathway cloned from another kind of reaction fails the same way.
    PathwayReaction pathway;
    // The other direction is allowed: PlainCopyTakesMoleculesByRole clones a plain Reaction from a
    // pathway.
    EXPECT_THROW(pathway.clone(plain, nullptr, nullptr, nullptr), BaseReaction::Error);
}

TEST(PathwayReactionModel, StepReactionListsProductsBeforeReactants)
{
    PathwayReaction pathway;
    addStep(pathway, {{"CCO", "O"}, {"CC=O"}, {{"Name", "step"}}});
    // The step comes back as a reaction of its own, owned by the caller. Its product is listed
    // first although addStep() was given the reactants first, and the step's properties come
    // along.
    std::unique_ptr<BaseReaction> step = pathway.getBaseReaction(0);
    EXPECT_EQ(summary(*step), "2:CC=O 1:CCO 1:O");
    EXPECT_STREQ(step->properties().at("Name"), "step");
}

TEST(PathwayReactionModel, FlatteningMakesTheSharedMoleculeAnIntermediate)
{
    PathwayReaction pathway;
    buildChain(pathway);
    Reaction flat;
    pathway.copyToReaction(flat);
    // CC=O is listed once, with role 4, because step 0 makes it and step 1 consumes it. Listing
    // the steps one after the other would have shown it twice, as 2 and as 1.
    EXPECT_EQ(summary(flat), "1:CCO 4:CC=O 2:CC(O)=O");
    // The pathway itself iterates its molecules with the same roles as the flat copy.
    EXPECT_EQ(summary(pathway), "1:CCO 4:CC=O 2:CC(O)=O");
    EXPECT_EQ(pathway.getRootReactions(), std::vector<int>{1});
    EXPECT_EQ(baseSides(pathway), "r:CC=O p:CC(O)=O");
}

TEST(PathwayReactionModel, CloneKeepsTheTreeAndTheMoleculesButNoStepData)
{
    PathwayReaction pathway;
    buildChain(pathway);
    pathway.name.readString("route", true);

    // The copy is made in two moves: neu() supplies an empty reaction of the same kind, then
    // clone() fills it. asPathwayReaction() throws if that kind were not a pathway.
    std::unique_ptr<BaseReaction> copy = pathway.neu();
    copy->clone(pathway, nullptr, nullptr, nullptr);
    PathwayReaction& cloned = copy->asPathwayReaction();

    // Successors and precursors are kept; the reactant precursors are not.
    EXPECT_EQ(links(pathway), "0[s 1 p r]1[s p 0 r 0>0]");
    // The cloned string ends in "r]" where the source has "r 0>0]". Code that needs the reactant
    // precursors cannot take them from a clone.
    EXPECT_EQ(links(cloned), "0[s 1 p r]1[s p 0 r]");
    ASSERT_EQ(cloned.getReactionCount(), 2);
    for (int i = 0; i < cloned.getReactionCount(); i++)
    {
        // -1 stands for no arrow; the source had 0 and 1 here.
        EXPECT_EQ(cloned.getReaction(i).arrowIndex, -1) << i;
        EXPECT_EQ(cloned.getReaction(i).properties.size(), 0) << i;
        EXPECT_EQ(cloned.getReactionNode(i).nameText.size(), 0) << i;
        EXPECT_EQ(cloned.getReactionNode(i).conditionsText.size(), 0) << i;
    }
    EXPECT_EQ(moleculesOf(cloned, cloned.getReaction(1).reactantIndexes), "CC=O");
    // Equal indexes show that the clone still shares one stored molecule between its steps; equal
    // structures alone would also hold for two copies.
    EXPECT_EQ(cloned.getReaction(1).reactantIndexes[0], cloned.getReaction(0).productIndexes[0]);
    EXPECT_EQ(summary(cloned), summary(pathway));
    EXPECT_EQ(baseSides(cloned), "r:CC=O p:CC(O)=O");
    EXPECT_STREQ(cloned.name.ptr(), "route");
    // The source keeps its own.
    EXPECT_EQ(pathway.getReaction(1).arrowIndex, 1);
    EXPECT_STREQ(pathway.getReaction(1).properties.at("Reaction Conditions"), "KMnO4");
}

// Plain reactions copied from a pathway take its molecules by their roles: the copy the
// reaction auto-loader hands to a caller's Reaction, and asReaction.
TEST(PathwayReactionModel, PlainCopyTakesMoleculesByRole)
{
    PathwayReaction pathway;
    buildChain(pathway);
    Reaction plain;
    plain.clone(pathway, nullptr, nullptr, nullptr);
    EXPECT_EQ(summary(plain), "1:CCO 4:CC=O 2:CC(O)=O");
    EXPECT_EQ(summary(pathway.asReaction()), "1:CCO 4:CC=O 2:CC(O)=O");
    // Asked a second time on purpose: a result that grew with each call would list the three
    // molecules twice.
    EXPECT_EQ(summary(pathway.asReaction()), "1:CCO 4:CC=O 2:CC(O)=O");
}

TEST(PathwayReactionModel, ClearEmptiesEverything)
{
    PathwayReaction pathway;
    buildChain(pathway);
    pathway.clear();
    EXPECT_EQ(pathway.getMoleculeCount(), 0);
    EXPECT_EQ(pathway.getReactionCount(), 0);
    EXPECT_EQ(pathway.getReactionNodeCount(), 0);
    // These are the base sides, which buildChain() filled through copyRootSides(). They are stored
    // apart from the pathway's own molecules, so clear() has to empty both.
    EXPECT_EQ(pathway.molecules().count(), 0);
}
