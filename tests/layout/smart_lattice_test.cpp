// Triangle lattice storage and the walk table of AnswerField: allocation sizes, the filled
// tables of small rings, the walk recovery and the size cap.
#include <gtest/gtest.h>

#include <vector>

#include "layout/answer_field.h"
#include "layout/triangle_lattice.h"

using namespace velmor;

namespace
{
    // Owns the per-position inputs of a walk table. A turning value of 1 lets a vertex turn and 0
    // keeps it straight; an edge value of 2 asks for a trans bond and 0 leaves it free. Weights
    // start at 0, so no turn is penalised until a test sets one.
    struct Ring
    {
        std::vector<int> weight;
        std::vector<int> vertex_stereo;
        std::vector<int> edge_stereo;

        Ring(int n, int turning, int edge) : weight(n, 0), vertex_stereo(n, turning), edge_stereo(n, edge)
        {
        }

        AnswerField field() const
        {
            return AnswerField((int)weight.size(), 0, 0, 0.0f, weight.data(), vertex_stereo.data(),
                               edge_stereo.data());
        }
    };

    // The finite cells of every lattice of one step, as (rot, state, x, y, value).
    std::vector<std::vector<int>> finiteCells(AnswerField& field, int step)
    {
        // Rows come out ordered by rotation, state, x and y, so a test can compare the whole list
        // with a literal one.
        std::vector<std::vector<int>> out;
        // A step changes the rotation by at most one, so after a given number of steps it lies
        // between -step and step; getLattice() answers anything outside that with an empty
        // lattice.
        for (int r = -step; r <= step; r++)
            for (int s = 0; s < 2; s++)
            {
                TriangleLattice& lattice = field.getLattice(step, r, s);
                // The lattice supplies its own y start and stride because it stores only one of
                // three point classes; a plain y++ would visit points that are not its own.
                for (int x = lattice.getFirstValidX(); lattice.isIncreaseForValidX(x); x++)
                    for (int y = lattice.getFirstValidY(x); lattice.isIncreaseForValidY(y); lattice.switchNextY(y))
                        if (lattice.getCell(x, y) < TriangleLattice::UNREACHABLE)
                            out.push_back({r, s, x, y, lattice.getCell(x, y)});
            }
        return out;
    }
}

// The size is 8 bytes per x column plus 2 bytes per stored cell, with the cell count rounded up to
// a full third. For x from -3 to 2 and y from 0 to 6 that is 6 columns and 42 points: 48 + 2 * 14
// = 76 bytes. Bounds with a right or top below the left or bottom take no memory.
TEST(TriangleLattice, AllocationSizeCountsRowPointersAndAThirdOfTheCells)
{
    struct Case
    {
        rectangle bounds;
        long long bytes;
    };
    const Case cases[] = {
        {rectangle::make(0, 0, 0, 0), 10},
        {rectangle::make(0, -1, 0, 0), 0},
        {rectangle::make(0, 0, 1, 0), 0},
        {rectangle::make(-1, 1, -1, 1), 8 * 2 + 8 + 2 * ((9 + 2) / 3)},
        {rectangle::make(-3, 2, 0, 6), 8 * 5 + 8 + 2 * ((7 * 6 + 2) / 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleLattice::getAllocationSize(c.bounds), c.bytes);
}

TEST(TriangleLattice, StoresOnePointClassAndReadsTheSinkOutsideItsBounds)
{
    const rectangle bounds = rectangle::make(-4, 4, -5, 5);
    // One buffer serves all three shifts in turn, so the size must be enough whichever point class
    // is stored. Here 9 columns of 11 points need 72 + 2 * 33 = 138 bytes. The lattice works
    // inside this memory, so the buffer has to outlive it.
    std::vector<unsigned char> buffer((size_t)TriangleLattice::getAllocationSize(bounds));
    for (int shift = 0; shift < 3; shift++)
    {
        TriangleLattice lattice(bounds, shift, buffer.data());
        int value = 0;
        for (int x = lattice.getFirstValidX(); lattice.isIncreaseForValidX(x); x++)
            for (int y = lattice.getFirstValidY(x); lattice.isIncreaseForValidY(y); lattice.switchNextY(y))
            {
                ASSERT_TRUE(lattice.isValid(x, y));
                // Each cell gets a different number. If two points shared a cell, the later write
                // would replace the earlier one and the second pass would read the wrong number.
                lattice.getCell(x, y) = (uint16_t)value++;
            }
        // Every cell is its own: reading back gives what was written.
        value = 0;
        for (int x = lattice.getFirstValidX(); lattice.isIncreaseForValidX(x); x++)
            for (int y = lattice.getFirstValidY(x); lattice.isIncreaseForValidY(y); lattice.switchNextY(y))
                EXPECT_EQ(lattice.getCell(x, y), value++);
        struct Case
        {
            int x, y;
        };
        // These points keep x - y equal to shift modulo 3, the class of the lattice, so it is the
        // bounds alone that exclude them. For shift 1 the third point is (0, 8), where x - y = -8
        // leaves 1.
        const Case outside[] = {{5, 5 - shift}, {-5, -5 - shift}, {0, 6 - shift + 3}, {100, 100 - shift}};
        for (const Case& c : outside)
        {
            EXPECT_EQ(lattice.getCell(c.x, c.y), TriangleLattice::UNREACHABLE);
            // An outside access still yields a writable reference, and the next read must give
            // UNREACHABLE again. A write that stuck would make later walks believe that an outside
            // point can be reached.
            lattice.getCell(c.x, c.y) = 7;
            EXPECT_EQ(lattice.getCell(c.x, c.y), TriangleLattice::UNREACHABLE);
        }
    }
    TriangleLattice empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getCell(0, 0), TriangleLattice::UNREACHABLE);
}

TEST(AnswerField, StepZeroHoldsOnlyTheStartPoint)
{
    AnswerField field = Ring(6, 1, 0).field();
    field.fill();
    // The one row reads rotation 0, state 0, x 0, y 0 and score 0: no turn has been made and
    // nothing has been penalised.
    EXPECT_EQ(finiteCells(field, 0), (std::vector<std::vector<int>>{{0, 0, 0, 0, 0}}));
}

TEST(AnswerField, OutOfRangeLatticesAreTheEmptyVoidLattice)
{
    AnswerField field = Ring(6, 1, 0).field();
    field.fill();
    struct Case
    {
        int step, rot, state;
    };
    // Each row breaks one limit: state 2 of two states, rotation 4 after three steps, a negative
    // step, step 7 of a six-ring, and rotation -3 after two steps.
    const Case cases[] = {{3, 0, 2}, {3, 4, 1}, {-1, 0, 0}, {7, 0, 0}, {2, -3, 0}};
    for (const Case& c : cases)
    {
        TriangleLattice& lattice = field.getLattice(c.step, c.rot, c.state);
        EXPECT_TRUE(lattice.isEmpty());
        EXPECT_EQ(lattice.getCell(0, 0), TriangleLattice::UNREACHABLE);
    }
    // A point beyond every bound of a real lattice reads unreachable too.
    EXPECT_EQ(field.getLattice(6, 6, 1).getCell(30, 30), TriangleLattice::UNREACHABLE);
}

TEST(AnswerField, SixLeftTurnsCloseAHexagonWithScoreZero)
{
    AnswerField field = Ring(6, 1, 0).field();
    field.fill();
    EXPECT_EQ(field.getLattice(6, 6, 1).getCell(0, 0), 0);
    // The fields are rotation, state, x and y. Six left turns of 60 degrees give rotation 6, a
    // full turn, and bring the walk back to the start.
    answer_point end{6, 1, 0, 0};
    EXPECT_EQ(AnswerField::score(field, end), 0);
    // Rotation 4 at the same point is two turns short of a full one. A positive comparison places
    // the first argument behind the second, so the closed hexagon is preferred.
    answer_point other{4, 1, 0, 0};
    EXPECT_GT(AnswerField::_cmp_answer_points(other, end, &field), 0);
}

TEST(AnswerField, StraightRingsReachOnlyTheFarPointInStateZero)
{
    for (int n = 1; n <= 10; n++)
    {
        AnswerField field = Ring(n, 0, 0).field();
        field.fill();
        // Without turns the rotation stays 0 and each step adds 1 to x, so n steps reach (n, 0)
        // and no other cell, still in the start state.
        EXPECT_EQ(finiteCells(field, n), (std::vector<std::vector<int>>{{0, 0, n, 0, 0}})) << n;
    }
}

TEST(AnswerField, RestoresTheWalkBehindAnEndPoint)
{
    struct Case
    {
        const char* name;
        Ring ring;
        answer_point end;
        std::vector<answer_point> walk;
    };
    const Case cases[] = {
        {"hexagon", Ring(6, 1, 0), {6, 1, 0, 0},
         {{0, 0, 0, 0}, {1, 1, 0, 1}, {2, 1, -1, 2}, {3, 1, -2, 2}, {4, 1, -2, 1}, {5, 1, -1, 0}, {6, 1, 0, 0}}},
        {"straight", Ring(3, 0, 0), {0, 0, 3, 0}, {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}}},
    };
    for (const Case& c : cases)
    {
        AnswerField field = c.ring.field();
        field.fill();
        // A walk of n steps has n + 1 points, the start included, so the hexagon needs room for
        // seven.
        std::vector<answer_point> path(c.walk.size());
        // Only the end point is handed in; the points before it come from the filled table. In the
        // hexagon the rotation picks the direction of each step: rotation 1 adds (0, 1), rotation
        // 2 adds (-1, 1), and so on round to rotation 6, which adds (1, 0).
        field._restore_path(path.data(), c.end);
        for (size_t i = 0; i < path.size(); i++)
        {
            // The start state is copied from the first step.
            if (i > 0)
            {
                EXPECT_EQ(path[i].state, c.walk[i].state) << c.name << " " << i;
            }
            EXPECT_EQ(path[i].rot, c.walk[i].rot) << c.name << " " << i;
            EXPECT_EQ(path[i].x, c.walk[i].x) << c.name << " " << i;
            EXPECT_EQ(path[i].y, c.walk[i].y) << c.name << " " << i;
        }
    }
}

TEST(AnswerField, TransBondsAlternateTheTurnsStartingLeft)
{
    // Every bond trans: the first turn is +1 (the start state counts as a right turn) and
    // the turns alternate, so after g steps the rotation is g mod 2 and the state follows.
    AnswerField field = Ring(8, 1, 2).field();
    field.fill();
    for (int g = 1; g <= 8; g++)
    {
        const std::vector<std::vector<int>> cells = finiteCells(field, g);
        // Without this check a step that has no reachable cells would pass the loop below without
        // testing anything.
        ASSERT_FALSE(cells.empty()) << g;
        for (const std::vector<int>& cell : cells)
        {
            // After three steps the turns are +1, -1, +1, so the rotation is 1 and the last turn
            // was left, state 1; a fourth turn takes both back to 0.
            EXPECT_EQ(cell[0], g % 2) << g;
            EXPECT_EQ(cell[1], g % 2) << g;
        }
    }
    // Eight alternating turns end in a right turn: no end point in state 1 exists.
    for (int r = -8; r <= 8; r++)
    {
        TriangleLattice& lattice = field.getLattice(8, r, 1);
        for (int x = lattice.getFirstValidX(); lattice.isIncreaseForValidX(x); x++)
            for (int y = lattice.getFirstValidY(x); lattice.isIncreaseForValidY(y); lattice.switchNextY(y))
                EXPECT_EQ(lattice.getCell(x, y), TriangleLattice::UNREACHABLE);
    }
}

// Rotation 6 after six steps allows no turn but left, so the cell holds the cost of that single
// walk, which cannot avoid vertex 2. A weight of 24 costs the left turn nothing, while -24 adds
// its full size, 24.
TEST(AnswerField, HeavyVertexWeightsPenaliseTheWrongTurn)
{
    Ring ring(6, 1, 0);
    ring.weight[2] = 24;
    AnswerField field = ring.field();
    field.fill();
    // The hexagon of six left turns bends vertex 2 the way its weight forbids.
    EXPECT_EQ(field.getLattice(6, 6, 1).getCell(0, 0), 0);
    ring.weight[2] = -24;
    AnswerField against = ring.field();
    against.fill();
    EXPECT_EQ(against.getLattice(6, 6, 1).getCell(0, 0), 24);
}

TEST(AnswerField, RefusesTablesBeyondItsSizeCap)
{
    struct Case
    {
        int n;
        bool allocated;
    };
    const Case cases[] = {{6, true}, {30, true}, {200, false}};
    for (const Case& c : cases)
    {
        AnswerField field = Ring(c.n, 1, 0).field();
        EXPECT_EQ(field.isAllocated(), c.allocated) << c.n;
        // Filling must also be possible when the table was refused; the field then has no lattice
        // to offer, not even for step 0.
        field.fill();
        if (!c.allocated)
        {
            EXPECT_TRUE(field.getLattice(0, 0, 0).isEmpty());
        }
    }
}

// From the second row on, the points compared are three lattice steps from the start and one turn
// away from rotation 6. The rows then differ in rotation, state, x and y in that order, and the
// smaller value comes first.
TEST(AnswerField, EndPointsOfEqualScoreSortByRotationStateXAndY)
{
    AnswerField field = Ring(6, 1, 0).field();
    field.fill();
    struct Case
    {
        answer_point a;
        answer_point b;
        bool a_first;
    };
    // Beyond the first row the points are unreachable and miss the full turn and the start
    // by the same amounts, so their scores tie and the tie order decides.
    const Case cases[] = {
        {{6, 1, 0, 0}, {4, 1, 0, 0}, true},
        {{5, 1, 3, 0}, {7, 1, 3, 0}, true},
        {{5, 0, 3, 0}, {5, 1, 3, 0}, true},
        {{5, 1, 2, 1}, {5, 1, 3, 0}, true},
        {{5, 1, 3, -1}, {5, 1, 3, 0}, true},
        {{5, 1, 3, 0}, {5, 1, 3, 0}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AnswerField::endPointBefore(field, c.a, c.b), c.a_first)
            << c.a.rot << " " << c.a.state << " " << c.a.x << " " << c.a.y;
        // The order has to be strict, as sorting needs: a pair that is ordered one way must not be
        // ordered the other way too, and two equal points, as in the last row, come before each
        // other in neither direction.
        if (c.a_first)
        {
            EXPECT_FALSE(AnswerField::endPointBefore(field, c.b, c.a));
        }
    }
}
