// ReactionDiagramLayout: the row of reactants, arrow area and products with its spaces,
// the new arrow and "+" objects, reactions it leaves alone, checkAndRelayout keeping or
// redoing a drawing, and cancellation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/rect2f.h"
#include "formats/reaction_smiles_loader.h"
#include "layout/reaction_diagram_layout.h"
#include "molecule/base_molecule.h"
#include "molecule/meta_object.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    void load(const char* smiles, Reaction& reaction)
    {
        BufferScanner scanner(smiles);
        RSmilesLoader loader(scanner);
        loader.loadReaction(reaction);
    }

    // Opens up members of the layout that the tests cannot reach from outside: the line of items
    // that make leaves behind, and the box overlap check, which can be called without an object.
    struct Probe : ReactionDiagramLayout
    {
        using ReactionDiagramLayout::ReactionDiagramLayout;
        using ReactionDiagramLayout::_boxesOverlap;
        Metalayout& metalayout()
        {
            return _metalayout;
        }
    };

    // Reports cancellation from the very first poll, so a layout that asks at all has to stop. The
    // message is distinctive so that the test can find it in the error text.
    class FiringHandler : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            return true;
        }
        const char* cancelledRequestMessage() override
        {
            return "stop requested";
        }
    };

    Rect2f boxOf(BaseMolecule& mol)
    {
        Rect2f box;
        mol.getBoundingBox(box);
        return box;
    }

    // Returns the arrow at index 0 without checking that one exists, so a test has to be sure of
    // an arrow first. The reference points into the reaction's own meta objects and must not
    // outlive the reaction.
    const ReactionArrowObject& arrowOf(Reaction& r)
    {
        return static_cast<const ReactionArrowObject&>(r.meta().getMetaObject(ReactionArrowObject::CID, 0));
    }

    // Flattens the x and y of the atoms, molecule by molecule, into one list. Two lists from the
    // same reaction compare position by position as long as no molecule or atom was added or
    // removed between them; tests use exact inequality to tell that something moved.
    std::vector<Vec2f> coordinatesOf(Reaction& r)
    {
        std::vector<Vec2f> out;
        for (int i = r.begin(); i != r.end(); i = r.next(i))
        {
            BaseMolecule& m = r.getBaseMolecule(i);
            for (int a = m.vertexBegin(); a != m.vertexEnd(); a = m.vertexNext(a))
                out.push_back(Vec2f(m.getAtomXyz(a).x, m.getAtomXyz(a).y));
        }
        return out;
    }

    // Molecule items are written as -1; spaces as their width.
    const float M = -1;
}

TEST(ReactionDiagramLayout, LinesUpSidesArrowAreaAndPlusSpaces)
{
    struct Case
    {
        const char* smiles;
        std::vector<float> items;
    };
    // Each molecule has a 1.3 margin on both sides, kept as separate space items and not merged
    // with their neighbours. For CCO>>CC=O that gives margin, molecule, margin, arrow area of 4.8,
    // margin, molecule, margin: seven items.
    const Case cases[] = {
        // The arrow area is 2 x 1.4 + 2.0 wide.
        {"CCO>>CC=O", {1.3f, M, 1.3f, 4.8f, 1.3f, M, 1.3f}},
        // Between two reactants the "+" space with a component margin on each side.
        {"CC.O>>CCO", {1.3f, M, 1.3f, 1.4f, 1.0f, 1.4f, 1.3f, M, 1.3f, 4.8f, 1.3f, M, 1.3f}},
        // A catalyst sits in the arrow area between two margins on each side.
        {"CC>O>CO", {1.3f, M, 1.3f, 1.4f, 1.4f, 1.3f, M, 1.3f, 1.4f, 1.4f, 1.3f, M, 1.3f}},
    };
    for (const Case& c : cases)
    {
        Reaction r;
        load(c.smiles, r);
        Probe layout(r, false);
        layout.make();
        // The line is filled by make and belongs to the layout, so it is read after that call and
        // while the layout is still alive.
        Metalayout::LayoutLine& line = layout.metalayout().getLine(0);
        // The sizes have to agree before the loop indexes both lists together, hence an assertion
        // that ends the test.
        ASSERT_EQ(line.items.size(), c.items.size()) << c.smiles;
        for (size_t i = 0; i < c.items.size(); i++)
        {
            const Metalayout::LayoutItem& item = *line.items[i];
            // Comparing floats exactly is fine here, because M is a marker copied unchanged into
            // the table and no space has a negative width.
            if (c.items[i] == M)
            {
                EXPECT_EQ(item.type, Metalayout::LayoutItem::ITEM_TYPE_MOLECULE) << c.smiles << " item " << i;
                EXPECT_TRUE(item.fragment) << c.smiles << " item " << i;
                continue;
            }
            EXPECT_EQ(item.type, Metalayout::LayoutItem::ITEM_TYPE_SPACE) << c.smiles << " item " << i;
            EXPECT_FALSE(item.fragment) << c.smiles << " item " << i;
            EXPECT_NEAR(item.scaled_size.x, c.items[i], 1e-5) << c.smiles << " item " << i;
        }
    }
}

TEST(ReactionDiagramLayout, DrawsTheArrowBetweenReactantsAndProducts)
{
    const char* const cases[] = {
        "CCO>>CC=O",
        "CC.O>>CCO",
        "c1ccccc1C(=O)O.OCC>>c1ccccc1C(=O)OCC.O",
        "CC>O>CO",
        "C1CCCCC1>>C1=CCCCC1.[H][H]",
    };
    for (const char* smiles : cases)
    {
        Reaction r;
        load(smiles, r);
        ReactionDiagramLayout layout(r, false);
        layout.make();
        ASSERT_EQ(r.meta().getMetaCount(ReactionArrowObject::CID), 1) << smiles;
        const ReactionArrowObject& arrow = arrowOf(r);
        EXPECT_EQ(arrow.arrowType(), ReactionArrowObject::OPEN_ANGLE) << smiles;
        std::vector<Rect2f> boxes;
        for (int i = r.reactantBegin(); i != r.reactantEnd(); i = r.reactantNext(i))
        {
            // These boxes have no margin, so the comparison with the arrow concerns the atoms
            // alone. Catalysts are left out of the list: in CC>O>CO the middle molecule shares the
            // arrow area and would not lie on either side of the arrow.
            boxes.push_back(boxOf(r.getBaseMolecule(i)));
            EXPECT_LT(boxes.back().right(), arrow.beginPoint().x) << smiles;
        }
        for (int i = r.productBegin(); i != r.productEnd(); i = r.productNext(i))
        {
            boxes.push_back(boxOf(r.getBaseMolecule(i)));
            EXPECT_GT(boxes.back().left(), arrow.endPoint().x) << smiles;
        }
        EXPECT_LT(arrow.beginPoint().x, arrow.endPoint().x) << smiles;
        EXPECT_FALSE(Probe::_boxesOverlap(boxes)) << smiles;
        // A side with n molecules needs n - 1 plus signs, so CC.O>>CCO gives 1 + 0 = 1. The
        // formula holds only when both sides have a molecule, as in all the cases above; an empty
        // side would count as -1.
        EXPECT_EQ(r.meta().getMetaCount(ReactionPlusObject::CID), r.reactantsCount() - 1 + r.productsCount() - 1)
            << smiles;
    }
}

TEST(ReactionDiagramLayout, PutsTheArrowAPadFromTheGrownBoxes)
{
    Reaction r;
    load("CC.O>>CCO", r);
    ReactionDiagramLayout layout(r, false);
    layout.make();
    Rect2f first, second, product;
    // The boxes are grown by the 1.3 molecule margin, as the layout does, since the arrow's
    // distance is measured from the grown edge and not from the outermost atom.
    r.getBaseMolecule(r.reactantBegin()).getBoundingBox(first, Vec2f(1.3f, 1.3f));
    r.getBaseMolecule(r.reactantNext(r.reactantBegin())).getBoundingBox(second, Vec2f(1.3f, 1.3f));
    r.getBaseMolecule(r.productBegin()).getBoundingBox(product, Vec2f(1.3f, 1.3f));
    const ReactionArrowObject& arrow = arrowOf(r);
    // The pad is the component margin plus the molecule margin: 1.4 + 1.3.
    EXPECT_NEAR(arrow.beginPoint().x, second.right() + 2.7f, 1e-4);
    EXPECT_NEAR(arrow.endPoint().x, product.left() - 2.7f, 1e-4);
    // The arrow's height is the vertical centre of the first reactant, not of the second one,
    // which stands next to the arrow.
    EXPECT_NEAR(arrow.beginPoint().y, (first.bottom() + first.top()) / 2, 1e-4);
    ASSERT_EQ(r.meta().getMetaCount(ReactionPlusObject::CID), 1);
    const auto& plus = static_cast<const ReactionPlusObject&>(r.meta().getMetaObject(ReactionPlusObject::CID, 0));
    // The plus sign sits midway between the facing edges of the two reactants. Growing both boxes
    // moves those edges towards each other by the same 1.3, so the midpoint is the same with or
    // without the margin.
    EXPECT_NEAR(plus.position().x, (first.right() + second.left()) / 2, 1e-4);
    EXPECT_NEAR(plus.position().y, (first.bottom() + first.top()) / 2, 1e-4);
}

TEST(ReactionDiagramLayout, KeepsTheKindOfAnExistingArrowAndLeavesDrawingsWithGraphicsAlone)
{
    enum Extra
    {
        ONE_ARROW,
        TWO_ARROWS,
        GRAPHICS
    };
    struct Case
    {
        Extra extra;
        bool laidOut;
    };
    const Case cases[] = {{ONE_ARROW, true}, {TWO_ARROWS, false}, {GRAPHICS, false}};
    for (const Case& c : cases)
    {
        Reaction r;
        load("CCO>>CC=O", r);
        // Type 5 and height 0.7 are there to be recognised again: the layout may move the arrow,
        // but both values have to survive. The end points given here do not matter to the checks.
        r.meta().addMetaObject(new ReactionArrowObject(5, Vec2f(0, 0), Vec2f(1, 0), 0.7f));
        if (c.extra == TWO_ARROWS)
            r.meta().addMetaObject(new ReactionArrowObject(2, Vec2f(0, 1), Vec2f(1, 1)));
        if (c.extra == GRAPHICS)
            r.meta().addMetaObject(new SimpleGraphicsObject(SimpleGraphicsObject::LINE, Vec2f(), Vec2f(1, 1)));
        // The snapshot is taken just before make, so any difference found later comes from the
        // layout and not from loading.
        const std::vector<Vec2f> before = coordinatesOf(r);
        ReactionDiagramLayout layout(r, false);
        layout.make();
        EXPECT_EQ(coordinatesOf(r) != before, c.laidOut) << c.extra;
        if (!c.laidOut)
        {
            // A reaction that is left alone must not gain an arrow either: the count stays at what
            // the test itself added.
            EXPECT_EQ(r.meta().getMetaCount(ReactionArrowObject::CID), c.extra == TWO_ARROWS ? 2 : 1);
            continue;
        }
        ASSERT_EQ(r.meta().getMetaCount(ReactionArrowObject::CID), 1);
        EXPECT_EQ(arrowOf(r).arrowType(), 5);
        EXPECT_FLOAT_EQ(arrowOf(r).height(), 0.7f);
    }
}

TEST(ReactionDiagramLayout, CheckAndRelayoutKeepsAWellOrderedDrawing)
{
    struct Case
    {
        const char* what;
        Vec2f productShift;
        bool relaid;
    };
    // The reactants cover x 0 to 1 and 3 to 4 at y 0, and the product starts at x = 3 + shift and
    // is 2.4 wide. A shift of 10 puts it at 13, well clear; -10 puts it at -7, left of both; 2.5
    // puts it at 5.5, a gap of 1.5 where 3 is needed; 0.5 puts it at 3.5, within the second
    // reactant's x range.
    const Case cases[] = {
        {"well ordered", Vec2f(10, 0), false},
        {"products left of the reactants", Vec2f(-10, 0), true},
        {"products above, no common band", Vec2f(10, 10), true},
        // Ordered, but closer than the arrow length plus two pads (1 + 2 x 1).
        {"too close for the arrow", Vec2f(2.5f, 0), true},
        // Boxes overlapping.
        {"overlapping", Vec2f(0.5f, 0), true},
    };
    for (const Case& c : cases)
    {
        Reaction r;
        load("CC.CO>>CCOC", r);
        float x = 0;
        // The step also advances x by 3, so the second reactant starts 2 units to the right of
        // where the first one ends.
        for (int i = r.reactantBegin(); i != r.reactantEnd(); i = r.reactantNext(i), x += 3)
        {
            BaseMolecule& m = r.getBaseMolecule(i);
            m.setAtomXyz(0, x, 0, 0);
            m.setAtomXyz(1, x + 1, 0, 0);
        }
        BaseMolecule& p = r.getBaseMolecule(r.productBegin());
        // A zigzag with bonds of about 0.94 (0.8 across, 0.5 up or down), close to the reactants'
        // bonds of 1, so the drawing itself has sensible bond lengths and only the shift decides
        // the outcome.
        for (int a = 0; a < 4; a++)
            p.setAtomXyz(a, 3 + c.productShift.x + static_cast<float>(a) * 0.8f,
                         c.productShift.y + (a % 2 == 0 ? 0.0f : 0.5f), 0);
        const std::vector<Vec2f> before = coordinatesOf(r);
        DrawingUnitsOptions options;
        ReactionDiagramLayout layout(r, false, options);
        layout.checkAndRelayout();
        EXPECT_EQ(coordinatesOf(r) != before, c.relaid) << c.what;
        // The reaction starts without meta objects, so the arrow and the plus sign between the two
        // reactants have to be added even when the atoms stay where they are.
        ASSERT_EQ(r.meta().getMetaCount(ReactionArrowObject::CID), 1) << c.what;
        EXPECT_EQ(r.meta().getMetaCount(ReactionPlusObject::CID), 1) << c.what;
        // Either way the reactants end up left of the arrow and the product right of it.
        const ReactionArrowObject& arrow = arrowOf(r);
        for (int i = r.reactantBegin(); i != r.reactantEnd(); i = r.reactantNext(i))
            EXPECT_LT(boxOf(r.getBaseMolecule(i)).right(), arrow.beginPoint().x) << c.what;
        EXPECT_GT(boxOf(p).left(), arrow.endPoint().x) << c.what;
    }
}

TEST(ReactionDiagramLayout, CheckAndRelayoutRedrawsMoleculesWithoutAUsableDrawing)
{
    // A reaction read without coordinates: every molecule's atoms sit at one point.
    Reaction r;
    load("CCO>>CC=O", r);
    ReactionDiagramLayout layout(r, false, DrawingUnitsOptions());
    layout.checkAndRelayout();
    // A total bond length above zero shows that the atoms no longer sit on one point.
    for (int i = r.begin(); i != r.end(); i = r.next(i))
        EXPECT_GT(Metalayout::getTotalMoleculeBondLength(r.getBaseMolecule(i)), 0.0f);
    ASSERT_EQ(r.meta().getMetaCount(ReactionArrowObject::CID), 1);
}

TEST(ReactionDiagramLayout, OnlyProductsEndTheArrowAPadBeforeThem)
{
    Reaction r;
    load(">>CC=O", r);
    ReactionDiagramLayout layout(r, false);
    layout.make();
    Rect2f product;
    r.getBaseMolecule(r.productBegin()).getBoundingBox(product, Vec2f(1.3f, 1.3f));
    const ReactionArrowObject& arrow = arrowOf(r);
    EXPECT_NEAR(arrow.endPoint().x, product.left() - 2.7f, 1e-4);
    // With no reactant to start from, the beginning is counted back from the end: an arrow length
    // of 2.0 plus two pads of 2.7, so 7.4 to the left of the end point.
    EXPECT_NEAR(arrow.beginPoint().x, arrow.endPoint().x - 2.0f - 2 * 2.7f, 1e-4);
}

TEST(ReactionDiagramLayout, AFiringCancellationHandlerStopsTheLayout)
{
    struct Case
    {
        const char* smiles;
    };
    const Case cases[] = {{"CCO>>CC=O"}, {"c1ccccc1>>C1CCCCC1"}};
    for (const Case& c : cases)
    {
        Reaction r;
        load(c.smiles, r);
        // The layout is given only the handler's address, so the handler is declared first and is
        // destroyed after the layout.
        FiringHandler handler;
        ReactionDiagramLayout layout(r, false);
        layout.setCancellationHandler(&handler);
        try
        {
            layout.make();
            ADD_FAILURE() << c.smiles << ": no error";
        }
        catch (const Exception& e)
        {
            // The handler's message is searched for within the text, not compared whole, so the
            // error may add words around it.
            EXPECT_NE(std::string(e.message()).find("stop requested"), std::string::npos) << e.message();
        }
        // The stop has to come before the arrow is added, so a cancelled reaction is not left with
        // one.
        EXPECT_EQ(r.meta().getMetaCount(ReactionArrowObject::CID), 0) << c.smiles;
    }
}

TEST(ReactionDiagramLayout, TellsOverlappingBoxesFromTouchingOnes)
{
    struct Case
    {
        const char* what;
        std::vector<Rect2f> boxes;
        bool overlap;
    };
    // Boxes that share only an edge do not overlap: 0 to 1 and 1 to 2 meet at x = 1 and count as
    // apart. Overlap is needed in both directions at once, yet a box of no size still overlaps
    // when it lies inside another.
    const Case cases[] = {
        {"apart", {Rect2f(Vec2f(0, 0), Vec2f(1, 1)), Rect2f(Vec2f(2, 0), Vec2f(3, 1))}, false},
        {"overlapping", {Rect2f(Vec2f(0, 0), Vec2f(2, 2)), Rect2f(Vec2f(1, 1), Vec2f(3, 3))}, true},
        {"side by side, touching", {Rect2f(Vec2f(0, 0), Vec2f(1, 1)), Rect2f(Vec2f(1, 0), Vec2f(2, 1))}, false},
        {"stacked, touching", {Rect2f(Vec2f(0, 0), Vec2f(1, 1)), Rect2f(Vec2f(0, 1), Vec2f(1, 2))}, false},
        {"one inside the other", {Rect2f(Vec2f(0, 0), Vec2f(4, 4)), Rect2f(Vec2f(1, 1), Vec2f(2, 2))}, true},
        {"overlapping in x only", {Rect2f(Vec2f(0, 0), Vec2f(2, 1)), Rect2f(Vec2f(1, 2), Vec2f(3, 3))}, false},
        // A single atom's box has no width; it must not stay in the sweep after its x.
        {"point before a box", {Rect2f(Vec2f(0, 0.5f), Vec2f(0, 0.5f)), Rect2f(Vec2f(1, 0), Vec2f(2, 1))}, false},
        {"point inside a box", {Rect2f(Vec2f(0, 0), Vec2f(2, 2)), Rect2f(Vec2f(1, 1), Vec2f(1, 1))}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Probe::_boxesOverlap(c.boxes), c.overlap) << c.what;
}
