// Pathway reactions built from drawings by the multi-step detector: the steps, the tree
// links between them, the shared molecules, and the names and conditions read from the
// texts over the arrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/drawing_units_options.h"
#include "molecule/simple_text_object.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "scheme_drawing.h"
#include "schemes_test_support.h"

using namespace velmor;
using namespace schemes_test_support;
using scheme_test::Drawing;

namespace
{
    using Detector = ReactionMultistepDetector;

    // Each string becomes one paragraph, empty strings included, so a test can place the blank
    // paragraph that separates a name from the conditions. The box is the text's place in the
    // drawing.
    std::unique_ptr<SimpleTextObject> text(Rect2f box, const std::vector<std::string>& lines)
    {
        auto object = std::make_unique<SimpleTextObject>(box, "");
        for (const std::string& line : lines)
        {
            SimpleTextObject::DOVTextParagraph paragraph;
            paragraph.text = line;
            object->paragraphs.push_back(paragraph);
        }
        return object;
    }

    // The key is looked up before it is read, so a property that was never set shows as "<unset>"
    // and can't be confused with one set to an empty string.
    std::string property(PathwayReaction::SimpleReaction& step, const char* key)
    {
        if (!step.properties.contains(key))
            return "<unset>";
        return step.properties.at(key);
    }

    // Comma-joined values in array order. An empty array gives an empty string, which the tables
    // below use for "no links".
    std::string ints(const Array<int>& values)
    {
        std::string out;
        for (int k = 0; k < values.size(); k++)
            out += (k ? "," : "") + std::to_string(values[k]);
        return out;
    }

    // Pairs are written as key>value and joined by commas. The map is walked with begin, end and
    // next because its positions need not be consecutive.
    std::string precursorsOf(const PathwayReaction::ReactionNode& node)
    {
        std::string out;
        const auto& map = node.reactantPrecursors;
        for (int k = map.begin(); k != map.end(); k = map.next(k))
            out += (out.empty() ? "" : ",") + std::to_string(map.key(k)) + ">" + std::to_string(map.value(k));
        return out;
    }

    // A and B join in C through a multi-tailed arrow.
    void multitailStep(Drawing& drawing)
    {
        // The multi-tailed arrow's tails end at x 3 on the heights of the two reactants, 2.5 and
        // -2.5, and its head at x 7 points along y 0 to CCCC at x 10.
        drawing.add("CCO", 0, 2.5f).add("CN", 0, -2.5f).add("CCCC", 10, 0);
        drawing.multitail(Vec2f(7, 0), {Vec2f(3, 2.5f), Vec2f(3, -2.5f)}, Vec2f(4, 2.5f), Vec2f(4, -2.5f));
    }

    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, so
    // callers check the number of reactions themselves before they index into the pathway.
    void buildPathway(Drawing& drawing, PathwayReaction& pathway)
    {
        DrawingUnitsOptions options;
        Detector detector(*drawing.molecule, options);
        ASSERT_EQ(detector.classifyDrawing(), Detector::PATHWAY);
        // The texts over the arrows are looked up in the pathway's own meta data, so the drawing's
        // objects have to be copied before the build. Without the copy no step would get a name or
        // conditions.
        pathway.meta().clone(drawing.molecule->meta());
        detector.buildPathwayReaction(pathway);
        // Runs last, once the steps and their links exist; the root sides checked in the first
        // test are those left by this call.
        pathway.copyRootSides();
    }
}

TEST(DetectorPathwayBuild, StepsLinksAndSharedMolecules)
{
    // Expected view of one step and its tree node. Molecules are joined by dots, indexes by
    // commas, and an empty string means that there is no link.
    struct StepView
    {
        std::string reactants;
        std::string products;
        int arrowIndex;
        std::string successors;
        std::string precursors;
        std::string reactantPrecursors;
    };
    struct Case
    {
        const char* name;
        Drawing drawing;
        // Compared in pathway order, so the list fixes both where each molecule is stored and that
        // a shared one is stored once: the second case has two steps naming CCCC but only four
        // molecules.
        std::vector<std::string> molecules;
        std::vector<StepView> steps;
        // Sides of the root step only. For A + B => C -> D they are C and D; the starting
        // molecules CCO and CN don't appear.
        std::string rootSides;
    };
    std::vector<Case> cases;
    {
        // The step's product enters the pathway before its reactants.
        Case c{"A + B => C", {}, {"CCCC", "CCO", "CN"}, {{"CCO.CN", "CCCC", 0, "", "", ""}}, "r:CCO r:CN p:CCCC"};
        multitailStep(c.drawing);
        cases.push_back(std::move(c));
    }
    {
        // The arrow is step 0, the multi-tailed arrow step 1; C is made by one and consumed
        // by the other and is kept once.
        Case c{"A + B => C -> D",
               {},
               {"CCCCC", "CCCC", "CCO", "CN"},
               {{"CCCC", "CCCCC", 0, "", "1", "0>1"}, {"CCO.CN", "CCCC", 1, "0", "", ""}},
               "r:CCCC p:CCCCC"};
        multitailStep(c.drawing);
        // CCCC at x 10 lies between the multi-tailed head at x 7 and this arrow's tail at x 13,
        // which links the steps. This arrow is added second and still gets index 0, so plain
        // arrows are numbered before multi-tailed ones.
        c.drawing.add("CCCCC", 20, 0).arrow(Vec2f(13, 0), Vec2f(17, 0));
        cases.push_back(std::move(c));
    }

    for (Case& c : cases)
    {
        PathwayReaction pathway;
        buildPathway(c.drawing, pathway);
        std::vector<std::string> molecules;
        for (int i = 0; i < pathway.getMoleculeCount(); i++)
            molecules.push_back(canonical(pathway.getMolecule(i)));
        EXPECT_EQ(molecules, c.molecules) << c.name;
        // The loop below uses one index for the expected steps, the reactions and the nodes, so a
        // wrong count has to end the test here.
        ASSERT_EQ(pathway.getReactionCount(), static_cast<int>(c.steps.size())) << c.name;
        ASSERT_EQ(pathway.getReactionNodeCount(), static_cast<int>(c.steps.size())) << c.name;
        for (size_t s = 0; s < c.steps.size(); s++)
        {
            PathwayReaction::SimpleReaction& step = pathway.getReaction(static_cast<int>(s));
            const PathwayReaction::ReactionNode& node = pathway.getReactionNode(static_cast<int>(s));
            EXPECT_EQ(moleculesOf(pathway, step.reactantIndexes), c.steps[s].reactants) << c.name << " step " << s;
            EXPECT_EQ(moleculesOf(pathway, step.productIndexes), c.steps[s].products) << c.name << " step " << s;
            EXPECT_EQ(step.arrowIndex, c.steps[s].arrowIndex) << c.name << " step " << s;
            // Nodes and reactions run in parallel: node s describes reaction s.
            EXPECT_EQ(node.reactionIdx, static_cast<int>(s)) << c.name;
            EXPECT_EQ(ints(node.successorReactionIdxs), c.steps[s].successors) << c.name << " step " << s;
            EXPECT_EQ(ints(node.precursorReactionIdxs), c.steps[s].precursors) << c.name << " step " << s;
            EXPECT_EQ(precursorsOf(node), c.steps[s].reactantPrecursors) << c.name << " step " << s;
        }
        EXPECT_EQ(baseSides(pathway), c.rootSides) << c.name;
    }
}

TEST(DetectorPathwayBuild, TextOverAnArrowNamesItsStep)
{
    Drawing drawing;
    multitailStep(drawing);
    drawing.add("CCCCC", 20, 0).arrow(Vec2f(13, 0), Vec2f(17, 0));
    // Over the plain arrow, and far from everything.
    drawing.molecule->meta().addMetaObject(text(Rect2f(Vec2f(14, 0.5f), Vec2f(16, 1.5f)), {"oxidation", "", "KMnO4", "25 C"}));
    drawing.molecule->meta().addMetaObject(text(Rect2f(Vec2f(40, 40), Vec2f(42, 41)), {"unrelated"}));

    PathwayReaction pathway;
    buildPathway(drawing, pathway);
    ASSERT_EQ(pathway.getReactionCount(), 2);
    // Step 0 is the plain arrow. The blank second paragraph ends the name, and the two paragraphs
    // after it are joined by a line break as the conditions.
    EXPECT_EQ(property(pathway.getReaction(0), "Name"), "oxidation");
    EXPECT_EQ(property(pathway.getReaction(0), "Reaction Conditions"), "KMnO4\n25 C");
    // The multi-tailed step has no text near it, so neither the other arrow's text nor the distant
    // one may end up here.
    EXPECT_EQ(property(pathway.getReaction(1), "Name"), "<unset>");

    // The chosen text goes with the arrows when the drawing objects are reset; the other stays.
    const MetaDataStorage& meta = pathway.meta();
    // The second argument counts texts only, while the result is a position among all the meta
    // objects, arrows included. That position is what the set of reaction objects holds.
    const int chosen = meta.getMetaObjectIndex(SimpleTextObject::CID, 0);
    const int other = meta.getMetaObjectIndex(SimpleTextObject::CID, 1);
    EXPECT_TRUE(meta.explicitReactionObjectIndexes().find(chosen));
    EXPECT_FALSE(meta.explicitReactionObjectIndexes().find(other));
}

TEST(DetectorPathwayBuild, NearestTextToTheAreaCornerIsTaken)
{
    struct Case
    {
        const char* name;
        std::vector<Rect2f> texts;
        // Position among the texts of the one read, or -1.
        int chosen;
    };
    // The area's lower-left corner is the origin, so a text's distance is that of its own
    // lower-left corner from (0, 0). In the fourth case (2, 1) is about 2.24 away and (1, 0.5)
    // about 1.12, so the second text wins; in the last, (1, 0) and (0, 1) are both 1 away.
    const Rect2f area(Vec2f(0, 0), Vec2f(4, 2));
    const std::vector<Case> cases = {
        {"a text overlapping the area", {Rect2f(Vec2f(1, 1), Vec2f(3, 3))}, 0},
        {"a text touching the area's edge counts", {Rect2f(Vec2f(4, 2), Vec2f(6, 3))}, 0},
        {"a text beside the area does not", {Rect2f(Vec2f(4.5f, 0), Vec2f(6, 1))}, -1},
        {"the nearer lower-left corner wins", {Rect2f(Vec2f(2, 1), Vec2f(3, 3)), Rect2f(Vec2f(1, 0.5f), Vec2f(3, 3))}, 1},
        {"a tie keeps the first", {Rect2f(Vec2f(1, 0), Vec2f(3, 3)), Rect2f(Vec2f(0, 1), Vec2f(3, 3))}, 0},
    };
    for (const Case& c : cases)
    {
        PathwayReaction pathway;
        // The search writes into an existing step, so reaction 0 must be there before the call.
        pathway.addReaction();
        for (size_t t = 0; t < c.texts.size(); t++)
            pathway.meta().addMetaObject(text(c.texts[t], {"text " + std::to_string(t)}));
        // The detector's drawing can be empty here: the search needs only the pathway's meta data
        // and the area it is given.
        Molecule empty;
        DrawingUnitsOptions options;
        Detector detector(empty, options);
        detector.findConditionText(0, pathway, area);
        const std::string expected = c.chosen < 0 ? "<unset>" : "text " + std::to_string(c.chosen);
        EXPECT_EQ(property(pathway.getReaction(0), "Name"), expected) << c.name;
        EXPECT_EQ(pathway.meta().explicitReactionObjectIndexes().size(), c.chosen < 0 ? 0 : 1) << c.name;
    }
}

TEST(DetectorPathwayBuild, ParagraphsSplitIntoNameAndConditions)
{
    struct Case
    {
        std::vector<std::string> paragraphs;
        std::string name;
        std::string conditions;
    };
    // The first blank paragraph divides name from conditions, and later blank ones are dropped, so
    // p3, blank, p5 gives two lines. Without a blank paragraph everything is the name; with a
    // leading one the name is empty and isn't stored.
    const std::vector<Case> cases = {
        {{"p1", "", "p3", "p4"}, "p1", "p3\np4"},
        {{"first", "second"}, "first\nsecond", "<unset>"},
        {{"", "p2", "p3"}, "<unset>", "p2\np3"},
        {{"p1", "", "p3", "", "p5"}, "p1", "p3\np5"},
        {{}, "<unset>", "<unset>"},
    };
    for (const Case& c : cases)
    {
        PathwayReaction::SimpleReaction step;
        step.properties.insert("Name", "old");
        const std::unique_ptr<SimpleTextObject> object = text(Rect2f(), c.paragraphs);
        Detector::readConditionText(step, *object);
        // A name read replaces the one there; a text without one leaves it.
        EXPECT_EQ(property(step, "Name"), c.name == "<unset>" ? "old" : c.name) << c.paragraphs.size();
        // When nothing follows the name the key isn't added at all, which is why the expected
        // value is "<unset>" and not an empty string.
        EXPECT_EQ(property(step, "Reaction Conditions"), c.conditions) << c.paragraphs.size();
    }
}
