// The multi-step detector's joining of drawn pieces: close pieces in the same part of one
// zone become one component; components without a role go into the nearest one that has a
// role; and the texts over a single arrow become the reaction's conditions.
#include <gtest/gtest.h>

#include <vector>

#include "layout/drawing_units_options.h"
#include "reaction/reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "scheme_drawing.h"

using namespace velmor;
using scheme_test::Drawing;

namespace
{
    using Detector = ReactionMultistepDetector;

    // A stand-in for a rich-text box: the storage files it among the texts by its class id.
    class TextBox : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0x64E5B13B;

        explicit TextBox(const Rect2f& box) : MetaObject(CID), _box(box)
        {
        }
        // The copy is a separate object with the same box, so moving one does not move the other.
        std::unique_ptr<MetaObject> clone() const override
        {
            return std::make_unique<TextBox>(_box);
        }
        void getBoundingBox(Rect2f& out) const override
        {
            out = _box;
        }
        // Both corners move by the same vector, so the box keeps its size.
        void offset(const Vec2f& d) override
        {
            _box = Rect2f(_box.leftBottom() + d, _box.rightTop() + d);
        }

    private:
        Rect2f _box;
    };

    // The box is 1 wide and 0.5 high around the given centre: (5, 1) gives x from 4.5 to 5.5 and y
    // from 0.75 to 1.25.
    Rect2f boxAround(float x, float y)
    {
        return Rect2f(Vec2f(x - 0.5f, y - 0.25f), Vec2f(x + 0.5f, y + 0.25f));
    }
}

TEST(DetectorJoining, ClosePiecesJoinOnlyInsideOneZonePart)
{
    struct Case
    {
        const char* name;
        Drawing drawing;
        // One inner list for each expected component, holding the positions of its pieces in the
        // order they were added. The order inside a list is compared too.
        std::vector<std::vector<uint64_t>> sources;
    };
    std::vector<Case> cases;
    {
        // These two stand 1.2 apart, the same spacing that joins pieces in later cases, so it is
        // the lack of a zone that keeps them separate.
        Case c{"no zone around them", {}, {{0}, {1}}};
        c.drawing.add("[Na+]", 0, 0).add("[Cl-]", 1.2f, 0);
        cases.push_back(std::move(c));
    }
    {
        // Both pieces lie on the same side of the arrow and close together, yet they stay
        // separate: the arrow's line y = 0 runs through neither of them.
        Case c{"both beside an arrow", {}, {{0}, {1}}};
        c.drawing.add("[Pt]", 2.5f, 1.2f).add("[Pd]", 3.7f, 1.2f).arrow(Vec2f(0, 0), Vec2f(6, 0));
        cases.push_back(std::move(c));
    }
    {
        // The two lie in different parts of one zone, left and right of the sign. Joining them
        // would merge the two components that the plus sign separates.
        Case c{"on opposite sides of a plus sign", {}, {{0}, {1}}};
        c.drawing.add("[Na+]", -1.1f, 0).add("[Cl-]", 1.1f, 0).plus(Vec2f(0, 0));
        cases.push_back(std::move(c));
    }
    {
        Case c{"left of a plus sign, both across its line", {}, {{0, 1}}};
        c.drawing.add("[Na+]", -2.0f, 0).add("[Cl-]", -3.2f, 0).plus(Vec2f(0, 0));
        cases.push_back(std::move(c));
    }
    {
        // The centres are about 1.44 apart, less than the 1.5 between neighbours in the chain
        // case, which do join. The offset from the sign's line keeps these apart, not the
        // distance.
        Case c{"left of a plus sign, one above its line", {}, {{0}, {1}}};
        c.drawing.add("[Na+]", -2.0f, 0).add("[Cl-]", -3.2f, 0.8f).plus(Vec2f(0, 0));
        cases.push_back(std::move(c));
    }
    {
        Case c{"on the line behind an arrow's tail", {}, {{0, 1}}};
        c.drawing.add("[Na+]", -1.5f, 0).add("[Cl-]", -2.7f, 0).arrow(Vec2f(0, 0), Vec2f(4, 0));
        cases.push_back(std::move(c));
    }
    {
        Case c{"behind the tail but off its line", {}, {{0}, {1}}};
        c.drawing.add("[Na+]", -1.5f, 0).add("[Cl-]", -2.7f, 0.9f).arrow(Vec2f(0, 0), Vec2f(4, 0));
        cases.push_back(std::move(c));
    }
    {
        // The first and the last are 2.0 apart, not close; each is close to the middle one.
        Case c{"a chain of three, breadth first", {}, {{0, 1, 2}}};
        c.drawing.add("[Na+]", -1.5f, 0).add("[Cl-]", -3.0f, 0).add("[K+]", -4.5f, 0).arrow(Vec2f(0, 0), Vec2f(4, 0));
        cases.push_back(std::move(c));
    }
    for (Case& c : cases)
    {
        DrawingUnitsOptions options;
        Detector detector(*c.drawing.molecule, options);
        detector.classifyDrawing();
        // The count has to match before the loop uses positions of the expected list to index
        // joinedComponents.
        ASSERT_EQ(detector.componentCount(), static_cast<int>(c.sources.size())) << c.name;
        for (size_t i = 0; i < c.sources.size(); i++)
            EXPECT_EQ(detector.joinedComponents()[i].sourceIndexes, c.sources[i]) << c.name << " component " << i;
    }
}

TEST(DetectorJoining, UndefinedComponentGoesIntoTheNearestDefinedOne)
{
    // The sodium sits above the product, off the arrow's line: no arrow claims it, and it
    // is too far off the line to be joined before roles are known.
    Drawing drawing;
    drawing.add("CCO", 0, 0).add("CCCC", 10, 0).add("[Na+]", 10, 1.5f).arrow(Vec2f(3, 0), Vec2f(7, 0));
    DrawingUnitsOptions options;
    Detector detector(*drawing.molecule, options);
    ASSERT_EQ(detector.classifyDrawing(), Detector::SINGLE_STEP);
    ASSERT_EQ(detector.componentCount(), 3);
    // The records follow the step order, not the drawing order: the sodium was drawn last but its
    // record stands between reactant and product.
    const std::vector<ReactionComponent>& records = detector.reactionComponents();
    ASSERT_EQ(records.size(), 3u);
    // Records: reactant, undefined sodium (no step), product; roles stay as they were.
    EXPECT_EQ(records[0].role, BaseReaction::REACTANT);
    EXPECT_EQ(records[1].role, BaseReaction::UNDEFINED);
    EXPECT_EQ(records[2].role, BaseReaction::PRODUCT);
    // Objects keep the drawing order, so 1 is the product and 2 the sodium. The product now has 4
    // + 1 = 5 atoms, and the sodium's entry stays in the list with a null molecule, which code
    // that walks the objects must expect.
    EXPECT_EQ(detector.objects()[1].molecule->vertexCount(), 5);
    EXPECT_EQ(detector.objects()[2].molecule, nullptr);

    Reaction reaction;
    reaction.meta().clone(drawing.molecule->meta());
    detector.buildSingleStepReaction(reaction);
    // The sodium's record still has the undefined role, but its atom has moved into the product,
    // so the build must not add it again as a molecule of its own.
    EXPECT_EQ(reaction.undefinedCount(), 0);
    ASSERT_EQ(reaction.productsCount(), 1);
    EXPECT_EQ(reaction.getBaseMolecule(reaction.productBegin()).vertexCount(), 5);
}

TEST(DetectorJoining, TextsOverTheArrowAreConditionsOfTheSingleStep)
{
    struct Case
    {
        const char* name;
        std::vector<Rect2f> texts;
        // Holds positions among the drawing's texts, not among the conditions: in the last case
        // the first text is passed over, and the single condition is text 1.
        std::vector<int> conditions;
    } cases[] = {
        {"above the middle", {boxAround(5, 1)}, {0}},
        {"one above and one below the arrow", {boxAround(5, 1), boxAround(4, -1)}, {0, 1}},
        {"right of the head", {boxAround(9, 3)}, {}},
        {"one beyond, one above", {boxAround(1, 3), boxAround(6, 1)}, {1}},
    };
    for (const Case& c : cases)
    {
        Drawing drawing;
        drawing.add("CCO", 0, 0).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0));
        for (const Rect2f& box : c.texts)
            drawing.molecule->meta().addMetaObject(std::make_unique<TextBox>(box));
        DrawingUnitsOptions options;
        Detector detector(*drawing.molecule, options);
        ASSERT_EQ(detector.classifyDrawing(), Detector::SINGLE_STEP) << c.name;
        Reaction reaction;
        // Conditions refer to texts by index, so the reaction takes over the drawing's meta
        // objects before the build adds conditions to it.
        reaction.meta().clone(drawing.molecule->meta());
        detector.buildSingleStepReaction(reaction);
        ASSERT_EQ(reaction.specialConditionsCount(), static_cast<int>(c.conditions.size())) << c.name;
        for (size_t i = 0; i < c.conditions.size(); i++)
            EXPECT_EQ(reaction.specialCondition(static_cast<int>(i)).meta_idx, c.conditions[i]) << c.name;
        // The single step has key 0. Without conditions the map must be empty, which differs from
        // a key 0 with an empty list.
        const std::map<int, std::vector<int>> expected =
            c.conditions.empty() ? std::map<int, std::vector<int>>() : std::map<int, std::vector<int>>{{0, c.conditions}};
        EXPECT_EQ(detector.stepConditions(), expected) << c.name;
        // Texts that are no conditions are still listed among the objects, so this count follows
        // the number of texts drawn.
        size_t textObjects = 0;
        for (const DrawingObject& object : detector.objects())
            textObjects += object.kind == DrawingObject::TEXT ? 1 : 0;
        EXPECT_EQ(textObjects, c.texts.size()) << c.name;
    }
}

TEST(DetectorJoining, MultistepBuildWritesNoConditions)
{
    Drawing drawing;
    drawing.add("CCO", 0, 0).add("CCCC", 10, 0).add("CCCCC", 20, 0);
    drawing.arrow(Vec2f(3, 0), Vec2f(7, 0)).arrow(Vec2f(13, 0), Vec2f(17, 0));
    // The same text over the same arrow is a condition in the single-step test. Here the second
    // arrow makes the drawing multi-step, and the text is left out.
    drawing.molecule->meta().addMetaObject(std::make_unique<TextBox>(boxAround(5, 1)));
    DrawingUnitsOptions options;
    Detector detector(*drawing.molecule, options);
    ASSERT_EQ(detector.classifyDrawing(), Detector::MULTI_STEP);
    Reaction reaction;
    reaction.meta().clone(drawing.molecule->meta());
    detector.buildMultistepReaction(reaction);
    EXPECT_EQ(reaction.specialConditionsCount(), 0);
    EXPECT_TRUE(detector.stepConditions().empty());
    // Two arrows link three molecules, which gives two blocks, with CCCC between them as product
    // of the first and reactant of the second.
    EXPECT_EQ(reaction.reactionBlocksCount(), 2);
}

TEST(DetectorJoining, DamagedArrowTypeAndUnassignedRecordsStayConsistent)
{
    // An arrow whose type is no arrow code must not pass for a component.
    {
        Drawing drawing;
        // The last argument sets the arrow's type to 0. Components and arrows share the kind field
        // of DrawingObject, so the detector has to replace such a type with an arrow code; the
        // test expects OPEN_ANGLE.
        drawing.add("CCO", 0, 0).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0), 0);
        DrawingUnitsOptions options;
        Detector detector(*drawing.molecule, options);
        ASSERT_EQ(detector.classifyDrawing(), Detector::SINGLE_STEP);
        ASSERT_EQ(detector.objects().size(), 3u);
        EXPECT_EQ(detector.objects()[2].kind, ReactionArrowObject::OPEN_ANGLE);
        // Two records for three objects show that the arrow was not counted as a component.
        EXPECT_EQ(detector.reactionComponents().size(), 2u);
        Reaction reaction;
        reaction.meta().clone(drawing.molecule->meta());
        detector.buildSingleStepReaction(reaction);
        EXPECT_EQ(reaction.reactantsCount(), 1);
        EXPECT_EQ(reaction.productsCount(), 1);
    }
    // Drawn product, far undefined molecule, reactant: the step order moves the undefined
    // record to the front, and the set of records without a role follows it.
    {
        Drawing drawing;
        drawing.add("CCCC", 10, 0).add("CC", 0, 30).add("CCO", 0, 0).arrow(Vec2f(3, 0), Vec2f(7, 0));
        DrawingUnitsOptions options;
        Detector detector(*drawing.molecule, options);
        detector.classifyDrawing();
        const std::vector<ReactionComponent>& records = detector.reactionComponents();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].role, BaseReaction::UNDEFINED);
        // The set holds positions in the ordered records. The far molecule was drawn at position 1
        // and its record is now at 0, so a set left over from before the ordering would point to
        // another record.
        EXPECT_EQ(detector.unassigned(), std::set<int>{0});
    }
}
