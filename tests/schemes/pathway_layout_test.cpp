// Pathway layout geometry: columns, sibling spacing, stacked trees, molecule boxes and the
// arrows between the columns.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule/meta_object.h"
#include "reaction/schemes/pathway_layout.h"
#include "reaction/schemes/pathway_reaction.h"
#include "schemes_test_support.h"

using namespace velmor;
using namespace schemes_test_support;

namespace
{
    constexpr float BOND = 1.0f;
    constexpr float LINE = 0.36f;
    constexpr float ARROW = 7.0f;
    constexpr float MARGIN = 50.0f / 72.0f;

    const PathwayLayout::PathwayLayoutItem& itemOf(const PathwayLayout& layout, int node)
    {
        return *layout.items().at(node);
    }

    Rect2f moleculeBox(PathwayReaction& pathway, int index)
    {
        Rect2f box;
        pathway.getMolecule(index).getBoundingBox(box);
        return box;
    }
}

TEST(PathwayLayoutGeometry, OneStepWithTwoStartingMaterials)
{
    PathwayReaction pathway;
    // Single atoms: boxes of one bond length each way, item width 1 + 1.0.
    addStep(pathway, {{"C", "O"}, {"CO"}, {}});
    PathwayLayout layout(pathway, BOND, LINE, ARROW, MARGIN, true);
    layout.make();

    const PathwayLayout::PathwayLayoutItem& product = itemOf(layout, 0);
    ASSERT_EQ(product.children.size(), 2u);
    const PathwayLayout::PathwayLayoutItem& first = *product.children[0];
    const PathwayLayout::PathwayLayoutItem& second = *product.children[1];
    EXPECT_FLOAT_EQ(first.width, 2.0f);
    EXPECT_FLOAT_EQ(first.height, 1.0f);
    EXPECT_FLOAT_EQ(second.box.width(), 2.0f);

    // Columns: the reactants' right edges lie arrowLength + 2 margins left of the product.
    EXPECT_NEAR(product.box.left() - first.box.right(), ARROW + 2 * MARGIN, 1e-4);
    EXPECT_NEAR(first.box.right(), second.box.right(), 1e-5);
    EXPECT_NEAR(first.box.left(), 0.0f, 1e-5);
    // The first reactant on top, centres (h1 + h2) / 2 + 2.5 apart, product between them.
    EXPECT_NEAR(first.box.center().y - second.box.center().y, 3.5f, 1e-5);
    EXPECT_NEAR(product.box.center().y, (first.box.center().y + second.box.center().y) / 2, 1e-5);
    // The tree's top at -1.5.
    ASSERT_EQ(layout.trees().size(), 1u);
    EXPECT_NEAR(layout.trees()[0].box.top(), -1.5f, 1e-5);
    EXPECT_NEAR(first.box.top(), -1.5f, 1e-5);

    // Molecules stand in their item's box.
    for (const auto& item : {&product, &first, &second})
    {
        const Rect2f box = moleculeBox(pathway, item->molecules[0].first);
        EXPECT_NEAR(box.center().x, item->box.center().x, 1e-4);
        EXPECT_NEAR(box.center().y, item->box.center().y, 1e-4);
    }

    // One multi-tailed arrow: the head a margin left of the product, tails a margin right
    // of the reactants, top first, the spine half a bond right of the tails.
    ASSERT_EQ(pathway.meta().getMetaCount(ReactionMultitailArrowObject::CID), 1);
    EXPECT_EQ(pathway.meta().getMetaCount(ReactionArrowObject::CID), 0);
    const auto& arrow =
        static_cast<const ReactionMultitailArrowObject&>(pathway.meta().getMetaObject(ReactionMultitailArrowObject::CID, 0));
    EXPECT_NEAR(arrow.head().x, product.box.left() - MARGIN, 1e-5);
    EXPECT_NEAR(arrow.head().y, product.box.center().y, 1e-5);
    ASSERT_EQ(arrow.tails().size(), 2);
    EXPECT_NEAR(arrow.tails()[0].y, first.box.center().y, 1e-5);
    EXPECT_NEAR(arrow.tails()[1].y, second.box.center().y, 1e-5);
    EXPECT_NEAR(arrow.tails()[0].x, first.box.right() + MARGIN, 1e-5);
    EXPECT_NEAR(arrow.spineBegin().x, arrow.tails()[0].x + BOND / 2, 1e-5);
    EXPECT_NEAR(arrow.spineBegin().y, arrow.tails()[0].y, 1e-5);
    EXPECT_NEAR(arrow.spineEnd().y, arrow.tails()[1].y, 1e-5);
    // No properties: no texts.
    EXPECT_TRUE(layout.stepTexts().empty());
}

TEST(PathwayLayoutGeometry, ChainAndStackedTrees)
{
    PathwayReaction pathway;
    addStep(pathway, {{"CCO"}, {"CC=O"}, {}});
    addStep(pathway, {{}, {"CC(=O)O"}, {}});
    pathway.getReaction(1).reactantIndexes.push(pathway.getReaction(0).productIndexes[0]);
    link(pathway, 0, 1, 0);
    // A third, unconnected step: a second tree.
    addStep(pathway, {{"c1ccccc1"}, {"Oc1ccccc1"}, {}});
    // Something to be dropped: earlier arrows go.
    pathway.meta().addMetaObject(std::make_unique<ReactionPlusObject>(Vec2f(5, 5)));

    PathwayLayout layout(pathway, BOND, LINE, ARROW, MARGIN, true);
    layout.make();

    ASSERT_EQ(layout.trees().size(), 2u);
    EXPECT_EQ(layout.trees()[0].root, 1);
    EXPECT_EQ(layout.trees()[1].root, 2);
    // The shared molecule's item is the root's only child.
    const PathwayLayout::PathwayLayoutItem& root = itemOf(layout, 1);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0], layout.items()[0].get());
    // Items of the same column share its width; columns are arrowLength + 2 margins apart.
    const auto& tree = layout.trees()[0];
    ASSERT_EQ(tree.items.size(), 3u);
    EXPECT_NEAR(tree.items[1]->box.left() - tree.items[2]->box.right(), ARROW + 2 * MARGIN, 1e-4);
    EXPECT_NEAR(tree.items[0]->box.left() - tree.items[1]->box.right(), ARROW + 2 * MARGIN, 1e-4);
    // The trees start at x = 0 and lie 1.5 apart.
    EXPECT_NEAR(layout.trees()[0].box.left(), 0.0f, 1e-5);
    EXPECT_NEAR(layout.trees()[1].box.left(), 0.0f, 1e-5);
    EXPECT_NEAR(layout.trees()[0].box.bottom() - layout.trees()[1].box.top(), 1.5f, 1e-4);

    // Plain arrows, stored by step, none left of the old objects.
    EXPECT_EQ(pathway.meta().getMetaCount(ReactionPlusObject::CID), 0);
    ASSERT_EQ(pathway.meta().getMetaCount(ReactionArrowObject::CID), 3);
    const auto& arrow = static_cast<const ReactionArrowObject&>(pathway.meta().getMetaObject(ReactionArrowObject::CID, 0));
    const PathwayLayout::PathwayLayoutItem& step0 = itemOf(layout, 0);
    EXPECT_EQ(arrow.arrowType(), ReactionArrowObject::FILLED_TRIANGLE);
    EXPECT_NEAR(arrow.endPoint().x, step0.box.left() - MARGIN, 1e-5);
    EXPECT_NEAR(arrow.beginPoint().x, step0.children[0]->box.right() + MARGIN, 1e-5);
}

TEST(PathwayLayoutGeometry, MoleculesWithoutBondsAreLaidOutAnew)
{
    PathwayReaction pathway;
    // No coordinates at all: laid out although the layout keeps existing ones.
    addStep(pathway, {{"CCCC"}, {"CCCCO"}, {}});
    PathwayLayout layout(pathway, BOND, LINE, ARROW, MARGIN, true);
    layout.make();
    EXPECT_NEAR(pathway.getMolecule(0).getBondsMeanLength(), BOND, 0.05);
    EXPECT_GT(itemOf(layout, 0).width, 1.0f);
}

TEST(PathwayLayoutGeometry, TextSpreadsTwoChildrenButNotOne)
{
    struct Case
    {
        const char* behaviour;
        std::vector<std::string> reactants;
        bool spread;
    };
    const Case cases[] = {
        {"two starting materials make room for nine lines", {"C", "O"}, true},
        {"a single child is not spread", {"C"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        PathwayReaction pathway;
        std::string name;
        for (int i = 0; i < 12; i++)
            name += "line\n";
        addStep(pathway, {c.reactants, {"CO"}, {{"Name", name}}});
        PathwayLayout layout(pathway, BOND, LINE, ARROW, MARGIN, true);
        layout.make();
        const PathwayLayout::PathwayLayoutItem& product = itemOf(layout, 0);
        if (c.spread)
        {
            // Nine lines and the margin between the head and the topmost tail.
            const float room = product.children[0]->box.center().y - product.box.center().y;
            EXPECT_NEAR(room, 9 * LINE + MARGIN, 1e-4);
            ASSERT_EQ(layout.stepTexts().size(), 1u);
            EXPECT_EQ(layout.stepTexts()[0].lines.size(), 9u);
        }
        else
            EXPECT_FLOAT_EQ(product.children[0]->height, 1.0f);
    }
}

TEST(PathwayLayoutGeometry, LinksThatLoopAreRefused)
{
    PathwayReaction pathway;
    for (int i = 0; i < 3; i++)
        addStep(pathway, {{"CC"}, {"CCO"}, {}});
    // Step 2 is the root; steps 0 and 1 name each other as precursors.
    link(pathway, 1, 2, 0);
    link(pathway, 0, 1, 0);
    link(pathway, 1, 0, 0);
    PathwayLayout layout(pathway, BOND, LINE, ARROW, MARGIN, true);
    try
    {
        layout.make();
        FAIL() << "no error";
    }
    catch (const PathwayLayout::Error& e)
    {
        EXPECT_STREQ(e.message(), "pathway_layout: the links between the reaction steps form a cycle");
    }
}
