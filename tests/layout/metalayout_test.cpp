// Metalayout: the common bond length of fragments, line widths and heights, and the
// positions given to items on, above and below their lines.
#include <gtest/gtest.h>

#include <vector>

#include "layout/metalayout.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // A chain of bonds with the given lengths along +x.
    void chain(Molecule& mol, const std::vector<float>& lengths)
    {
        // Atom positions are running sums, so lengths {2, 0.5} give atoms at x = 0, 2 and 2.5. An
        // empty list leaves one atom at the origin and no bond.
        float x = 0;
        int prev = mol.addAtom(6);
        mol.setAtomXyz(prev, 0, 0, 0);
        for (float l : lengths)
        {
            x += l;
            const int a = mol.addAtom(6);
            mol.setAtomXyz(a, x, 0, 0);
            mol.addBond(prev, a, 1);
            prev = a;
        }
    }

    // Stands in for the owner of the molecules: items carry an id, and the callbacks turn it back
    // into a molecule through this object. Molecules are held by bare pointer, so whoever calls
    // add() must keep them alive while the layout is in use.
    struct Fixture
    {
        std::vector<Molecule*> molecules;
        std::vector<Vec2f> positions;
        Metalayout layout;

        Fixture()
        {
            // The callbacks are captureless lambdas and reach the fixture through this pointer.
            // Copying or moving a Fixture would leave the new layout pointing at the old object.
            layout.context = this;
            layout.cb_getMol = [](int id, void* context) -> BaseMolecule& {
                return *static_cast<Fixture*>(context)->molecules.at(id);
            };
            // Records positions in the order process() visits the items, which is what lets a test
            // compare them with a plain list.
            layout.cb_process = [](Metalayout::LayoutItem& item, const Vec2f& position, void* context) {
                static_cast<Fixture*>(context)->positions.push_back(position);
                (void)item;
            };
        }

        void add(Metalayout::LayoutLine& line, Molecule& mol)
        {
            std::unique_ptr<Metalayout::LayoutItem> item(new Metalayout::LayoutItem());
            item->fragment = true;
            // The id is read before the molecule is pushed, so it equals the index the molecule is
            // about to get. Swapping the two steps would make every id one too large and at()
            // would throw or return the wrong molecule.
            item->id = static_cast<int>(molecules.size());
            molecules.push_back(&mol);
            // The box is measured here, once, so the atoms need their coordinates before add() is
            // called.
            Metalayout::getBoundRect(item->min, item->max, mol);
            line.items.push_back(std::move(item));
        }

        // Sets the scaled size directly, so tests built on spaces can start at calcContentSize()
        // without prepare(). The returned reference is to the heap object owned by the line.
        Metalayout::LayoutItem& space(Metalayout::LayoutLine& line, float width, float height, int alignment = 0)
        {
            std::unique_ptr<Metalayout::LayoutItem> item(new Metalayout::LayoutItem());
            item->type = Metalayout::LayoutItem::ITEM_TYPE_SPACE;
            item->scaled_size = Vec2f(width, height);
            item->vertical_alignment = alignment;
            line.items.push_back(std::move(item));
            return *line.items.back();
        }
    };
}

TEST(Metalayout, AveragesBondLengthsOverAllFragmentsBondByBond)
{
    struct Case
    {
        std::vector<std::vector<float>> fragments;
        float average;
    };
    // In the first case the mean of the two fragment averages would be (2 + 0.5) / 2 = 1.25, so
    // 1.75 can only come from weighting by bonds.
    const Case cases[] = {
        // 5 bonds of 2.0 and one of 0.5: 10.5 / 6, not the mean of the averages.
        {{{2, 2, 2, 2, 2}, {0.5f}}, 1.75f},
        {{{1.5f}}, 1.5f},
        // Single atoms only: 1.0.
        {{{}, {}}, 1.0f},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        // Owns the molecules for the length of one case, because the fixture keeps no more than
        // their addresses.
        std::vector<std::unique_ptr<Molecule>> mols;
        Metalayout::LayoutLine& line = f.layout.newLine();
        for (const auto& lengths : c.fragments)
        {
            mols.emplace_back(new Molecule());
            chain(*mols.back(), lengths);
            f.add(line, *mols.back());
        }
        f.layout.prepare();
        EXPECT_FLOAT_EQ(f.layout.getAverageBondLength(), c.average);
        EXPECT_FLOAT_EQ(f.layout.getScaleFactor(), 1.0f / c.average);
    }
}

TEST(Metalayout, TakesNearestNeighbourDistancesWithoutBondsAndFailsWhenAtomsCoincide)
{
    struct Case
    {
        float spacing;
        bool fails;
    };
    // At spacing 2 the atoms lie at 0, 2 and 4, and the nearest neighbour of each is 2 away, so
    // the average is 2 even though the outer pair is 4 apart. At spacing 0 the average would be 0,
    // which has no usable inverse as a scale factor.
    const Case cases[] = {{2.0f, false}, {0.0f, true}};
    for (const Case& c : cases)
    {
        Fixture f;
        Molecule mol;
        for (int i = 0; i < 3; i++)
            mol.setAtomXyz(mol.addAtom(6), i * c.spacing, 0, 0);
        f.add(f.layout.newLine(), mol);
        if (c.fails)
        {
            try
            {
                f.layout.prepare();
                // Reached when prepare() returns normally, which is a failure for coinciding
                // atoms.
                ADD_FAILURE();
            }
            catch (const Metalayout::Error& e)
            {
                EXPECT_STREQ(e.message(), "metalayout: average bond length is too small");
            }
        }
        else
        {
            f.layout.prepare();
            EXPECT_FLOAT_EQ(f.layout.getAverageBondLength(), c.spacing);
        }
    }
}

TEST(Metalayout, PacksItemsWithoutGapsAndStacksLinesDownwards)
{
    Fixture f;
    Metalayout::LayoutLine& first = f.layout.newLine();
    f.space(first, 1, 2);
    f.space(first, 2, 1);
    f.space(first, 3, 0);
    Metalayout::LayoutLine& second = f.layout.newLine();
    f.space(second, 1, 3);
    f.layout.calcContentSize();
    f.layout.process();

    // The item widths add up to 6, so the expected line width has one unit more than its items.
    // Vertically, 2 + 3 + 0.8 = 5.8, and the second line starts at -(2 + 0.8) = -2.8.
    EXPECT_FLOAT_EQ(first.width, 7.0f);
    EXPECT_FLOAT_EQ(f.layout.getContentSize().y, 5.8f);
    const std::vector<Vec2f> expected = {Vec2f(0, 0), Vec2f(1, 0), Vec2f(3, 0), Vec2f(0, -2.8f)};
    ASSERT_EQ(f.positions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
    {
        EXPECT_NEAR(f.positions[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(f.positions[i].y, expected[i].y, 1e-5) << i;
    }
}

TEST(Metalayout, RaisesItemsAboveTheLineAndLowersItemsBelowIt)
{
    struct Case
    {
        int alignment;
        float y;
    };
    // Above: 0.5 * top height 2 + 0.5; below: -0.5 * (bottom height 2 + bond length 1).
    const Case cases[] = {{0, 0.0f}, {1, 1.5f}, {2, -1.5f}};
    for (const Case& c : cases)
    {
        Fixture f;
        Metalayout::LayoutLine& line = f.layout.newLine();
        f.space(line, 1, 2, c.alignment);
        f.layout.calcContentSize();
        f.layout.process();
        ASSERT_EQ(f.positions.size(), 1u);
        EXPECT_FLOAT_EQ(f.positions[0].y, c.y) << c.alignment;
    }
}

TEST(Metalayout, ReusesAClearedLineWithItsItemsDeleted)
{
    Fixture f;
    Metalayout::LayoutLine& line = f.layout.newLine();
    f.space(line, 1, 1);
    f.layout.clear();
    EXPECT_TRUE(f.layout.isEmpty());
    Metalayout::LayoutLine& again = f.layout.newLine();
    // clear() keeps the line object for reuse, so a reference taken before it names the same line
    // that the next newLine() hands out, now without its items.
    EXPECT_EQ(&again, &line);
    EXPECT_TRUE(again.items.empty());
}
