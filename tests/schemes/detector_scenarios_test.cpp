// Drawings classified and built end to end by the multi-step reaction detector: roles,
// steps, the order of the reaction components after renumbering, and the reactions built.
#include <gtest/gtest.h>

#include <vector>

#include "layout/drawing_units_options.h"
#include "search/query_molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "scheme_drawing.h"

using namespace velmor;
using scheme_test::buildDetectedReaction;
using scheme_test::Drawing;

namespace
{
    using Detector = ReactionMultistepDetector;

    // One role per record in the detector's final order, so comparing the list checks the
    // renumbering as well as the roles.
    std::vector<int> rolesOf(const Detector& detector)
    {
        std::vector<int> roles;
        for (const ReactionComponent& record : detector.reactionComponents())
            roles.push_back(record.role);
        return roles;
    }

    // A record's step is that of the arrow that makes it. Reactants, catalysts and undefined
    // molecules are made by no arrow and keep -1.
    std::vector<int> stepsOf(const Detector& detector)
    {
        std::vector<int> steps;
        for (const ReactionComponent& record : detector.reactionComponents())
            steps.push_back(record.step);
        return steps;
    }

    // The atom count of each record's molecules, record by record.
    std::vector<int> atomsOf(const Detector& detector)
    {
        // Members are indexes into objects(). The molecule is read without a null check, so each
        // member has to be an object that still owns one, as joined components do.
        std::vector<int> atoms;
        for (const ReactionComponent& record : detector.reactionComponents())
        {
            int n = 0;
            for (int m : record.members)
                n += detector.objects()[static_cast<size_t>(m)].molecule->vertexCount();
            atoms.push_back(n);
        }
        return atoms;
    }

    // Molecules on each side of the built reaction, which can differ from the number of records: A
    // + B is one record but counts as two reactants.
    struct Sides
    {
        int reactants;
        int products;
        int intermediates;
        int catalysts;
        int undefined;
    };

    void expectSides(BaseReaction& reaction, const Sides& sides, const char* name)
    {
        EXPECT_EQ(reaction.reactantsCount(), sides.reactants) << name;
        EXPECT_EQ(reaction.productsCount(), sides.products) << name;
        EXPECT_EQ(reaction.intermediateCount(), sides.intermediates) << name;
        EXPECT_EQ(reaction.catalystCount(), sides.catalysts) << name;
        EXPECT_EQ(reaction.undefinedCount(), sides.undefined) << name;
    }

    constexpr int R = BaseReaction::REACTANT;
    constexpr int P = BaseReaction::PRODUCT;
    constexpr int I = BaseReaction::INTERMEDIATE;
    constexpr int U = BaseReaction::UNDEFINED;
    constexpr int K = BaseReaction::CATALYST;
}

TEST(DetectorScenarios, RolesStepsAndBuiltSides)
{
    struct Case
    {
        const char* name;
        Drawing drawing;
        int result;
        // Roles, steps and atoms run in parallel, one entry per record. The atom count tells which
        // molecules a record holds, since the drawings use molecules of different sizes where the
        // order matters.
        std::vector<int> roles;
        std::vector<int> steps;
        std::vector<int> atoms;
        Sides sides;
        bool retrosynthetic;
    };
    std::vector<Case> cases;
    {
        // The one arrow is step 0. It is recorded on CCCC, which it makes, while CCO keeps -1.
        Case c{"A -> B", {}, Detector::SINGLE_STEP, {R, P}, {-1, 0}, {3, 4}, {1, 1, 0, 0, 0}, false};
        c.drawing.add("CCO", 0, 0).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0));
        cases.push_back(std::move(c));
    }
    {
        // The plus sign at x 3 puts CCO and CN into one record of 3 + 2 = 5 atoms. The build takes
        // the record apart again and adds two reactants.
        Case c{"A + B -> C", {}, Detector::SINGLE_STEP, {R, P}, {-1, 0}, {5, 5}, {2, 1, 0, 0, 0}, false};
        c.drawing.add("CCO", 0, 0).add("CN", 6, 0).add("CCOCN", 16, 0);
        c.drawing.plus(Vec2f(3, 0)).arrow(Vec2f(9, 0), Vec2f(13, 0));
        cases.push_back(std::move(c));
    }
    {
        // The ions lie 1.2 apart on the arrow's line: one reactant of two atoms.
        Case c{"a salt", {}, Detector::SINGLE_STEP, {R, P}, {-1, 0}, {2, 3}, {1, 1, 0, 0, 0}, false};
        c.drawing.add("[Na+]", 0, 0).add("[Cl-]", 1.2f, 0).add("CCO", 10, 0).arrow(Vec2f(3.5f, 0), Vec2f(7, 0));
        cases.push_back(std::move(c));
    }
    {
        // The platinum lies 1.2 above the middle of the arrow. Its record stands between reactant
        // and product, and its step stays -1 because no arrow makes it.
        Case c{"a catalyst beside the arrow", {}, Detector::SINGLE_STEP, {R, K, P}, {-1, -1, 0}, {3, 1, 4},
               {1, 1, 0, 1, 0}, false};
        c.drawing.add("CCO", 0, 0).add("[Pt]", 5, 1.2f).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0));
        cases.push_back(std::move(c));
    }
    {
        // Read from its end to its begin: the product lies beyond the begin, on the left.
        Case c{"a retrosynthetic arrow", {}, Detector::SINGLE_STEP, {R, P}, {-1, 0}, {4, 3}, {1, 1, 0, 0, 0}, true};
        // The arrow's points run from x 3 to x 7 as in the first case, yet CCCC, with 4 atoms, is
        // now the reactant and CCO the product.
        c.drawing.add("CCO", 0, 0).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0), ReactionArrowObject::RETROSYNTHETIC);
        cases.push_back(std::move(c));
    }
    {
        // CCCC is the product of step 0 and the reactant of step 1, which makes it an
        // intermediate. It carries the step that makes it, 0, and CCCCC carries 1.
        Case c{"A -> B -> C", {}, Detector::MULTI_STEP, {R, I, P}, {-1, 0, 1}, {3, 4, 5}, {1, 1, 1, 0, 0}, false};
        c.drawing.add("CCO", 0, 0).add("CCCC", 10, 0).add("CCCCC", 20, 0);
        c.drawing.arrow(Vec2f(3, 0), Vec2f(7, 0)).arrow(Vec2f(13, 0), Vec2f(17, 0));
        cases.push_back(std::move(c));
    }
    {
        // Two tails but only one molecule behind them: not a pathway; the tail that found a
        // molecule still makes it a reactant.
        Case c{"a multi-tailed arrow missing a tail", {}, Detector::SINGLE_STEP, {R, P}, {-1, 1}, {3, 4},
               {1, 1, 0, 0, 0}, false};
        c.drawing.add("CCO", 0, 2).add("CCCC", 10, 0);
        // The tail at (3, 2) meets CCO and the one at (3, -2) meets nothing. With the plain arrow
        // below numbered 0, this arrow is step 1, which is the step expected for its product.
        c.drawing.multitail(Vec2f(7, 0), {Vec2f(3, 2), Vec2f(3, -2)}, Vec2f(4, 2), Vec2f(4, -2));
        // A plain arrow elsewhere keeps the step numbers of the multi-tailed arrow after it.
        c.drawing.arrow(Vec2f(0, -20), Vec2f(4, -20));
        cases.push_back(std::move(c));
    }
    {
        Case c{"an undefined molecule far from everything", {}, Detector::SINGLE_STEP, {U, R, P}, {-1, -1, 0},
               {2, 3, 4}, {1, 1, 0, 0, 1}, false};
        // CC is drawn first and lies 30 above the rest. It gets no role but still has a record,
        // which keeps its place ahead of the reactant and the product.
        c.drawing.add("CC", 0, 30).add("CCO", 0, 0).add("CCCC", 10, 0).arrow(Vec2f(3, 0), Vec2f(7, 0));
        cases.push_back(std::move(c));
    }

    for (Case& c : cases)
    {
        DrawingUnitsOptions options;
        Detector detector(*c.drawing.molecule, options);
        const int result = detector.classifyDrawing();
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(rolesOf(detector), c.roles) << c.name;
        EXPECT_EQ(stepsOf(detector), c.steps) << c.name;
        EXPECT_EQ(atomsOf(detector), c.atoms) << c.name;
        // Every component must belong to a record, even an undefined one. Arrows and plus signs
        // are let through because they may hold a marker such as TAKEN or FREE instead of a
        // record's index.
        for (const DrawingObject& object : detector.objects())
            EXPECT_TRUE(object.kind != DrawingObject::COMPONENT || object.recordIndex >= 0) << c.name;

        Reaction reaction;
        buildDetectedReaction(detector, result, c.drawing, reaction);
        expectSides(reaction, c.sides, c.name);
        EXPECT_EQ(reaction.isRetrosyntetic(), c.retrosynthetic) << c.name;
    }
}

TEST(DetectorScenarios, SaltPiecesJoinIntoOneComponent)
{
    Drawing drawing;
    drawing.add("[Na+]", 0, 0).add("[Cl-]", 1.2f, 0).add("CCO", 10, 0).arrow(Vec2f(3.5f, 0), Vec2f(7, 0));
    DrawingUnitsOptions options;
    Detector detector(*drawing.molecule, options);
    detector.classifyDrawing();
    // Three molecules were drawn, and the two ions now count as one component. The indexes 0 and 1
    // used below depend on this.
    ASSERT_EQ(detector.componentCount(), 2);
    // The chloride, nearer the arrow, starts the group and takes the sodium.
    EXPECT_EQ(detector.joinedComponents()[0].sourceIndexes, (std::vector<uint64_t>{1, 0}));
    // Source indexes refer to the molecules as drawn, so CCO is still 2 although it is now
    // component 1.
    EXPECT_EQ(detector.joinedComponents()[1].sourceIndexes, (std::vector<uint64_t>{2}));
    // The list of drawn pieces keeps its length after joining. The sodium's entry is still there,
    // but its molecule has gone into the chloride's group, so readers of this list must expect
    // null.
    EXPECT_EQ(detector.components()[0].molecule, nullptr);
}

TEST(DetectorScenarios, StepOrderRenumbersLinksAndObjects)
{
    // Drawn C, B, A: the components come in that order, the steps run A -> B -> C.
    Drawing drawing;
    // The drawing order is the reverse of the reaction order, so an index left over from before
    // the renumbering would show up in the checks below.
    drawing.add("CCCCC", 20, 0).add("CCCC", 10, 0).add("CCO", 0, 0);
    drawing.arrow(Vec2f(3, 0), Vec2f(7, 0)).arrow(Vec2f(13, 0), Vec2f(17, 0));
    DrawingUnitsOptions options;
    Detector detector(*drawing.molecule, options);
    ASSERT_EQ(detector.classifyDrawing(), Detector::MULTI_STEP);

    const std::vector<ReactionComponent>& records = detector.reactionComponents();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(atomsOf(detector), (std::vector<int>{3, 4, 5}));
    // Links have to be rewritten along with the records. As drawn, C, B and A are 0, 1 and 2;
    // afterwards they are 2, 1 and 0. B's predecessor therefore goes from 2 to 0 and its successor
    // from 0 to 2.
    EXPECT_EQ(records[0].successors, std::vector<int>{1});
    EXPECT_EQ(records[1].predecessors, std::vector<int>{0});
    EXPECT_EQ(records[1].successors, std::vector<int>{2});
    EXPECT_EQ(records[2].predecessors, std::vector<int>{1});
    // The single role of B is INTERMEDIATE; this list keeps what it does in each step, product in
    // step 0 and reactant in step 1.
    EXPECT_EQ(records[1].roleSteps, (std::vector<std::pair<int, int>>{{P, 0}, {R, 1}}));
    // Objects: C, B, A, then the two arrows (taken).
    const std::vector<DrawingObject>& objects = detector.objects();
    ASSERT_EQ(objects.size(), 5u);
    // The objects themselves stay in drawing order and only the record they point to changes: C,
    // drawn first, now points to the last record.
    EXPECT_EQ(objects[0].recordIndex, 2);
    EXPECT_EQ(objects[1].recordIndex, 1);
    EXPECT_EQ(objects[2].recordIndex, 0);
    EXPECT_EQ(objects[3].recordIndex, DrawingObject::TAKEN);
    EXPECT_EQ(objects[4].recordIndex, DrawingObject::TAKEN);
    EXPECT_TRUE(detector.unassigned().empty());

    Reaction reaction;
    detector.buildMultistepReaction(reaction);
    ASSERT_EQ(reaction.reactionBlocksCount(), 2);
    const auto list = [](const Array<int>& a) { return std::vector<int>(a.ptr(), a.ptr() + a.size()); };
    // Each side of this reaction holds one molecule, so the first index of a side identifies A, B
    // or C in the blocks.
    const int a = reaction.reactantBegin();
    const int b = reaction.intermediateBegin();
    const int c = reaction.productBegin();
    EXPECT_EQ(list(reaction.reactionBlock(0).reactants), std::vector<int>{a});
    EXPECT_EQ(list(reaction.reactionBlock(0).products), std::vector<int>{b});
    // B has the same index as in the products of block 0. The two steps share one molecule in the
    // reaction instead of holding a copy each.
    EXPECT_EQ(list(reaction.reactionBlock(1).reactants), std::vector<int>{b});
    EXPECT_EQ(list(reaction.reactionBlock(1).products), std::vector<int>{c});
    EXPECT_EQ(reaction.getBaseMolecule(a).vertexCount(), 3);
    EXPECT_EQ(reaction.getBaseMolecule(c).vertexCount(), 5);
    // No text was drawn, so no block gets conditions.
    EXPECT_EQ(reaction.specialConditionsCount(), 0);
}

TEST(DetectorScenarios, PlusSignsGroupComponents)
{
    struct Case
    {
        const char* name;
        Drawing drawing;
        // Members are component indexes and pluses are plus sign indexes, one list per record. The
        // last field gives the record index expected on each plus sign itself: FREE if it joined
        // nothing, -1 once it has been used.
        std::vector<std::vector<int>> members;
        std::vector<std::vector<int>> pluses;
        std::vector<int> plusRecords;
    };
    std::vector<Case> cases;
    {
        Case c{"A + B + C", {}, {{0, 1, 2}}, {{0, 1}}, {-1, -1}};
        // The first sign groups components 0 and 1. The second lies between 1 and 2, and since 1
        // is already in a group, 2 is added to that group instead of starting another.
        c.drawing.add("CC", 0, 0).add("CN", 6, 0).add("CO", 12, 0).plus(Vec2f(3, 0)).plus(Vec2f(9, 0));
        cases.push_back(std::move(c));
    }
    {
        // The third plus sign joins the two groups and is recorded in neither.
        Case c{"two groups joined", {}, {{0, 1, 2, 3}}, {{0, 1}}, {-1, -1, -1}};
        c.drawing.add("CC", 0, 0).add("CN", 6, 0).add("CO", 12, 0).add("CS", 18, 0);
        // The outer signs come first, so {0, 1} and {2, 3} are separate groups when the sign at x
        // 9 is reached. It lies between components 1 and 2 and merges both groups. It counts as
        // used although only signs 0 and 1 are listed.
        c.drawing.plus(Vec2f(3, 0)).plus(Vec2f(15, 0)).plus(Vec2f(9, 0));
        cases.push_back(std::move(c));
    }
    {
        // CC lies to the left of the sign, but nothing lies to its right, and CN is 10 above. A
        // sign needs a neighbour on both sides, so the components stay in separate records.
        Case c{"a plus sign with one neighbour", {}, {{0}, {1}}, {{}, {}}, {DrawingObject::FREE}};
        c.drawing.add("CC", 0, 0).add("CN", 0, 10).plus(Vec2f(3, 0));
        cases.push_back(std::move(c));
    }
    {
        // With a molecule above and one below, the sign groups them just as it does a left and
        // right pair.
        Case c{"above and below", {}, {{0, 1}}, {{0}}, {-1}};
        c.drawing.add("CC", 0, 3).add("CN", 0, -3).plus(Vec2f(0, 0));
        cases.push_back(std::move(c));
    }
    for (Case& c : cases)
    {
        DrawingUnitsOptions options;
        Detector detector(*c.drawing.molecule, options);
        // A drawing without arrows is still classified as a single step, the result when nothing
        // calls for more.
        EXPECT_EQ(detector.classifyDrawing(), Detector::SINGLE_STEP) << c.name;
        const std::vector<ReactionComponent>& records = detector.reactionComponents();
        ASSERT_EQ(records.size(), c.members.size()) << c.name;
        for (size_t i = 0; i < records.size(); i++)
        {
            EXPECT_EQ(records[i].members, c.members[i]) << c.name << " record " << i;
            EXPECT_EQ(records[i].pluses, c.pluses[i]) << c.name << " record " << i;
        }
        // Objects list the components first and the plus signs after them in drawing order, so
        // sign l is found at componentCount() + l.
        for (size_t l = 0; l < c.plusRecords.size(); l++)
            EXPECT_EQ(detector.objects()[static_cast<size_t>(detector.componentCount()) + l].recordIndex,
                      c.plusRecords[l])
                << c.name << " plus " << l;
    }
}

TEST(DetectorScenarios, ArrowObjectsAndClassification)
{
    struct Case
    {
        const char* name;
        Drawing drawing;
        int result;
        // The arrow's points in reading order, from the reactant side to the product side.
        std::vector<Vec2f> points;
        // The expected box has a margin of 0.9 at the bottom and top only. A flat arrow at y 0
        // gets -0.9 to 0.9 and keeps x 0 to 4; an upright one from y 0 to 4 gets -0.9 to 4.9 and
        // keeps a width of zero.
        float l, b, r, t;
    };
    std::vector<Case> cases;
    {
        Case c{"retrosynthetic arrow", {}, Detector::SINGLE_STEP, {Vec2f(0, 0), Vec2f(4, 0)}, 0, -0.9f, 4, 0.9f};
        // Drawn from x 4 to x 0, but stored the other way round because a retrosynthetic arrow is
        // read from its end. The downward arrow below isn't one and keeps its points as drawn.
        c.drawing.arrow(Vec2f(4, 0), Vec2f(0, 0), ReactionArrowObject::RETROSYNTHETIC);
        cases.push_back(std::move(c));
    }
    {
        // The margin widens a downward arrow's box as it does every other one.
        Case c{"downward arrow", {}, Detector::SINGLE_STEP, {Vec2f(0, 4), Vec2f(0, 0)}, 0, -0.9f, 0, 4.9f};
        c.drawing.arrow(Vec2f(0, 4), Vec2f(0, 0));
        cases.push_back(std::move(c));
    }
    {
        Case c{"upward arrow", {}, Detector::SINGLE_STEP, {Vec2f(0, 0), Vec2f(0, 4)}, 0, -0.9f, 0, 4.9f};
        c.drawing.arrow(Vec2f(0, 0), Vec2f(0, 4));
        cases.push_back(std::move(c));
    }
    {
        Case c{"three arrows", {}, Detector::MULTI_STEP, {Vec2f(0, 0), Vec2f(4, 0)}, 0, -0.9f, 4, 0.9f};
        // Several plain arrows are enough for a multi-step result, even with no molecule near
        // them.
        c.drawing.arrow(Vec2f(0, 0), Vec2f(4, 0)).arrow(Vec2f(0, 5), Vec2f(4, 5)).arrow(Vec2f(0, 10), Vec2f(4, 10));
        cases.push_back(std::move(c));
    }
    for (Case& c : cases)
    {
        DrawingUnitsOptions options;
        Detector detector(*c.drawing.molecule, options);
        EXPECT_EQ(detector.classifyDrawing(), c.result) << c.name;
        // With no components ahead of them, the arrows start at objects()[0], which the checks
        // below rely on.
        EXPECT_EQ(detector.componentCount(), 0) << c.name;
        EXPECT_TRUE(detector.reactionComponents().empty()) << c.name;
        ASSERT_FALSE(detector.objects().empty()) << c.name;
        const DrawingObject& arrow = detector.objects()[0];
        EXPECT_EQ(arrow.points, c.points) << c.name;
        // The margin is added in floating point, so the box is compared with a tolerance, while
        // the points are taken over unchanged and compared exactly.
        EXPECT_NEAR(arrow.box.left(), c.l, 1e-5) << c.name;
        EXPECT_NEAR(arrow.box.bottom(), c.b, 1e-5) << c.name;
        EXPECT_NEAR(arrow.box.right(), c.r, 1e-5) << c.name;
        EXPECT_NEAR(arrow.box.top(), c.t, 1e-5) << c.name;
    }
}

TEST(DetectorScenarios, MultitailArrowWithAllTailsIsAPathway)
{
    Drawing drawing;
    drawing.add("CCO", 0, 2).add("CN", 0, -2).add("CCCC", 10, 0);
    // Both tails end next to a molecule here, at y 2 and y -2. That is the difference from the
    // multi-tailed arrow missing a tail, which is no pathway.
    drawing.multitail(Vec2f(7, 0), {Vec2f(3, 2), Vec2f(3, -2)}, Vec2f(4, 2), Vec2f(4, -2));
    DrawingUnitsOptions options;
    Detector detector(*drawing.molecule, options);
    ASSERT_EQ(detector.classifyDrawing(), Detector::PATHWAY);
    EXPECT_EQ(rolesOf(detector), (std::vector<int>{R, R, P}));
    // The product is linked to the molecule of every tail, in record order, and not just to one of
    // them.
    EXPECT_EQ(detector.reactionComponents()[2].predecessors, (std::vector<int>{0, 1}));

}

TEST(DetectorScenarios, SingleStepBuildSettlesUndefinedByAtomsAlongTheArrow)
{
    // A molecule of 10 atoms over the arrow, not touching its side zones' reach: it stays
    // undefined in the detection and the build decides by its atoms.
    struct Case
    {
        const char* name;
        int between;
        // The share of atoms along the arrow must exceed one half: 6 of 10 makes the molecule a
        // catalyst, while exactly 5 of 10 leaves it undefined.
        int catalysts;
        int undefined;
    } cases[] = {
        {"six of ten between tail and head", 6, 1, 0},
        {"five of ten", 5, 0, 1},
    };
    for (const Case& c : cases)
    {
        Drawing drawing;
        drawing.add("CCO", 0, 0).add("CCCC", 14, 0).arrow(Vec2f(3, 0), Vec2f(11, 0));
        Molecule chain;
        // With six atoms between, x runs from 4 to 6.5 for those and from 11.5 to 13 for the other
        // four, past the head at 11. All of them lie at y 30, far above the arrow.
        for (int i = 0; i < 10; i++)
        {
            // Atoms between x 3 and 11 for the first `between` ones, beyond the head after.
            const float x = i < c.between ? 4.0f + i * 0.5f : 11.5f + (i - c.between) * 0.5f;
            chain.setAtomXyz(chain.addAtom(6), x, 30.0f, 0);
            // The bonds make the ten atoms one component, so they are judged together. A new
            // molecule numbers its atoms from 0, which lets i serve as the atom index.
            if (i > 0)
                chain.addBond_Silent(i - 1, i, 1);
        }
        drawing.molecule->mergeWithMolecule(chain, nullptr, 0);
        DrawingUnitsOptions options;
        Detector detector(*drawing.molecule, options);
        ASSERT_EQ(detector.classifyDrawing(), Detector::SINGLE_STEP) << c.name;
        Reaction reaction;
        reaction.meta().clone(drawing.molecule->meta());
        detector.buildSingleStepReaction(reaction);
        EXPECT_EQ(reaction.catalystCount(), c.catalysts) << c.name;
        EXPECT_EQ(reaction.undefinedCount(), c.undefined) << c.name;
        // Whichever way the chain is settled, it must not be counted as a reactant or a product.
        EXPECT_EQ(reaction.reactantsCount(), 1) << c.name;
        EXPECT_EQ(reaction.productsCount(), 1) << c.name;
    }
}

TEST(DetectorScenarios, QueryDrawingGivesQueryComponents)
{
    // A query drawing A -> B: its components are query molecules and fill a query reaction.
    QueryMolecule drawing;
    // Loads a SMARTS pattern, places its atoms one unit apart along y 0 starting at x, and merges
    // it into the drawing. The two calls below cover x 0 to 1 and x 10 to 12, leaving room for the
    // arrow from 3 to 7.
    const auto addQuery = [&drawing](const char* smarts, float x) {
        QueryMolecule mol;
        BufferScanner scanner(smarts);
        SmilesLoader loader(scanner);
        loader.loadSMARTS(mol);
        // The position counter k is kept apart from i, because vertex indexes may have gaps and
        // the spacing must not depend on them.
        for (int i = mol.vertexBegin(), k = 0; i != mol.vertexEnd(); i = mol.vertexNext(i), k++)
            mol.setAtomXyz(i, x + k, 0, 0);
        drawing.mergeWithMolecule(mol, nullptr, 0);
    };
    addQuery("[#6][#8]", 0);
    addQuery("[#6][#7][#6]", 10);
    drawing.meta().addMetaObject(
        std::make_unique<ReactionArrowObject>(ReactionArrowObject::OPEN_ANGLE, Vec2f(3, 0), Vec2f(7, 0)));

    DrawingUnitsOptions options;
    Detector detector(drawing, options);
    ASSERT_EQ(detector.classifyDrawing(), Detector::SINGLE_STEP);
    EXPECT_EQ(rolesOf(detector), (std::vector<int>{R, P}));
    // Components take the kind of the drawing they are cut from, which is what lets them go into a
    // query reaction.
    for (const DrawingComponent& component : detector.joinedComponents())
        EXPECT_TRUE(component.molecule->isQueryMolecule());

    QueryReaction reaction;
    reaction.meta().clone(drawing.meta());
    detector.buildSingleStepReaction(reaction);
    ASSERT_EQ(reaction.reactantsCount(), 1);
    ASSERT_EQ(reaction.productsCount(), 1);
    // Three atoms identify the second pattern, so the molecule beyond the head became the product
    // and not the two-atom one.
    EXPECT_EQ(reaction.getBaseMolecule(reaction.productBegin()).vertexCount(), 3);
}

TEST(DetectorScenarios, TwoArrowsFromOneReactantGiveTwoBlocks)
{
    // A -> B to the right and A -> C downwards.
    Drawing drawing;
    drawing.add("CCO", 0, 0).add("CCCC", 10, 0).add("CCCCC", 0, -10);
    // Both arrows start at CCO: the first leaves it to the right, the second goes down from y -3
    // to y -7 towards CCCCC.
    drawing.arrow(Vec2f(3, 0), Vec2f(7, 0)).arrow(Vec2f(0, -3), Vec2f(0, -7));
    DrawingUnitsOptions options;
    Detector detector(*drawing.molecule, options);
    ASSERT_EQ(detector.classifyDrawing(), Detector::MULTI_STEP);
    EXPECT_EQ(rolesOf(detector), (std::vector<int>{R, P, P}));
    // One record holds both branches, with a successor for each arrow. CCO is a reactant in both
    // steps, so it doesn't become an intermediate.
    EXPECT_EQ(detector.reactionComponents()[0].successors, (std::vector<int>{1, 2}));

    Reaction reaction;
    detector.buildMultistepReaction(reaction);
    // Blocks follow the arrows, so a shared reactant doesn't merge the two steps into one.
    ASSERT_EQ(reaction.reactionBlocksCount(), 2);
    const auto list = [](const Array<int>& a) { return std::vector<int>(a.ptr(), a.ptr() + a.size()); };
    const int a = reaction.reactantBegin();
    // Both blocks name the same molecule index, so CCO is stored once even though two steps use
    // it.
    EXPECT_EQ(list(reaction.reactionBlock(0).reactants), std::vector<int>{a});
    EXPECT_EQ(list(reaction.reactionBlock(1).reactants), std::vector<int>{a});
    // Only the difference is checked, which leaves open which product belongs to which block.
    EXPECT_NE(list(reaction.reactionBlock(0).products), list(reaction.reactionBlock(1).products));
    EXPECT_EQ(reaction.productsCount(), 2);
}
