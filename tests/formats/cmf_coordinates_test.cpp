// The CMF coordinate block: the box and the 16-bit words written for small molecules and
// S-groups, what the loader makes of them, and the writer's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "cmf_test_support.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;
using cmf_test_support::errorOf;

namespace
{
    // The block in decoded form: the low corner of the box, its extent on each axis, the flag for
    // z and the words that follow.
    struct Block
    {
        float min[3];
        float range[3];
        int haveZ;
        std::vector<int> words;
    };

    // The header takes 25 bytes: three floats of the minimum, three of the range and the flag
    // byte. The rest is read as 16-bit words, low byte first. With S-groups present, packed counts
    // stand between the words, so there only the header fields are meaningful.
    Block parse(const Array<char>& data)
    {
        Block block{};
        std::memcpy(block.min, data.ptr(), 12);
        std::memcpy(block.range, data.ptr() + 12, 12);
        block.haveZ = static_cast<unsigned char>(data[24]);
        for (int i = 25; i + 1 < data.size(); i += 2)
            block.words.push_back(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
        return block;
    }

    // Builds a chain of carbons, one for each point. The molecule must be empty on entry, since
    // the loop joins neighbours by index from 0 and would also link atoms already there.
    Molecule& atoms(Molecule& mol, const std::vector<Vec3f>& points)
    {
        for (const Vec3f& p : points)
            mol.setAtomXyz(mol.addAtom(6), p);
        for (int i = 1; i < mol.vertexCount(); i++)
            mol.addBond(i - 1, i, 1);
        // Setting the positions is not enough for the tests to rely on: the saver refuses
        // coordinates of a molecule that is not marked as having them.
        mol.haveXyz = true;
        return mol;
    }

    // Saves mol and its block, then loads both back into out; returns the block.
    Array<char> roundTrip(Molecule& mol, Molecule& out)
    {
        // One saver writes both streams and one loader reads both, in this order, because the
        // coordinate block has no atom list of its own and depends on the molecule handled just
        // before.
        Array<char> cmf;
        Array<char> xyz;
        ArrayOutput cmfOut(cmf);
        ArrayOutput xyzOut(xyz);
        CmfSaver saver(cmfOut);
        saver.saveMolecule(mol);
        saver.saveXyz(xyzOut);
        BufferScanner cmfIn(cmf);
        BufferScanner xyzIn(xyz);
        CmfLoader loader(cmfIn);
        loader.loadMolecule(out);
        loader.loadXyz(xyzIn);
        return xyz;
    }
}

// A word is the distance from the minimum, as a share of the range, times 65535. The middle atom
// gives 0.5 * 65535 = 32767.5, stored as 32768, and an axis without extent gives 0. A z extent as
// small as 0.0000005 does not count as depth, so no z words follow. The minimum starts from 10000,
// so a lone atom at 20000 leaves it there and gets a range of 10000.
TEST(CmfCoordinatesTest, BlockHoldsTheBoxAndQuantisedWords)
{
    struct Case
    {
        const char* name;
        std::vector<Vec3f> points;
        std::vector<float> min;
        std::vector<float> range;
        int haveZ;
        std::vector<int> words;
    } cases[] = {
        {"single atom", {{1.5f, -2, 0}}, {1.5f, -2, 0}, {0, 0, 0}, 0, {0, 0}},
        {"unit square", {{0, 0, 0}, {1, 1, 0}}, {0, 0, 0}, {1, 1, 0}, 0, {0, 0, 65535, 65535}},
        {"middle", {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}}, {0, 0, 0}, {1, 0, 0}, 0, {0, 0, 32768, 0, 65535, 0}},
        {"tiny z extent", {{0, 0, 0}, {1, 0, 0.0000005f}}, {0, 0, 0}, {1, 0, 0.0000005f}, 0, {0, 0, 65535, 0}},
        {"3d", {{0, 0, 0}, {2, 0, 4}}, {0, 0, 0}, {2, 0, 4}, 1, {0, 0, 0, 65535, 0, 65535}},
        {"above the start box", {{20000, 0, 0}}, {10000, 0, 0}, {10000, 0, 0}, 0, {65535, 0}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        atoms(mol, c.points);
        Molecule back;
        const Block block = parse(roundTrip(mol, back));
        for (int k = 0; k < 3; k++)
        {
            EXPECT_FLOAT_EQ(block.min[k], c.min[k]) << c.name << " axis " << k;
            EXPECT_FLOAT_EQ(block.range[k], c.range[k]) << c.name << " axis " << k;
        }
        EXPECT_EQ(block.haveZ, c.haveZ) << c.name;
        EXPECT_EQ(block.words, c.words) << c.name;
        for (int i = 0; i < back.vertexCount(); i++)
        {
            // Allows one quantisation step plus a small margin. For z the margin is 1e-6, just
            // enough to cover the tiny extent that is not stored.
            EXPECT_NEAR(back.getAtomXyz(i).x, c.points[i].x, c.range[0] / 65535 + 1e-3) << c.name;
            EXPECT_NEAR(back.getAtomXyz(i).y, c.points[i].y, c.range[1] / 65535 + 1e-3) << c.name;
            EXPECT_NEAR(back.getAtomXyz(i).z, c.points[i].z, c.range[2] / 65535 + 1e-6) << c.name;
        }
        EXPECT_TRUE(back.haveXyz) << c.name;
    }
}

// With no z words in the block, the height of a flat molecule survives only in the box minimum,
// from which the loader gives each atom its z.
TEST(CmfCoordinatesTest, FlatMoleculeKeepsItsPlane)
{
    struct Case
    {
        float z;
    } cases[] = {{0}, {3.25f}, {-7}};
    for (const Case& c : cases)
    {
        Molecule mol;
        atoms(mol, {{0, 0, c.z}, {1, 2, c.z}, {2, 0, c.z}});
        Molecule back;
        const Block block = parse(roundTrip(mol, back));
        EXPECT_EQ(block.haveZ, 0);
        for (int i = 0; i < back.vertexCount(); i++)
            EXPECT_FLOAT_EQ(back.getAtomXyz(i).z, c.z) << c.z;
    }
}

// The atoms span x from 1 to 3 at y 1. A data group without a position counts as lying at the
// origin, which pulls the minimum to 0, while positions inside or above that span leave it at 1. A
// superatom's direction is not a position and does not move the minimum either.
TEST(CmfCoordinatesTest, SGroupPositionsWidenTheBoxAndReadBack)
{
    struct Case
    {
        const char* name;
        std::function<void(Molecule&)> build;
        std::vector<float> min;
    } cases[] = {
        {"data group without position", [](Molecule& m) {
             m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_DAT)).atoms.push(0);
         }, {0, 0, 0}},
        {"data group position", [](Molecule& m) {
             // The point 3, 3 lies above the atoms in y, so it widens the range and not the
             // minimum.
             DataSGroup& d = static_cast<DataSGroup&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
             d.atoms.push(0);
             d.display_pos.set(Vec2f(3, 3));
         }, {1, 1, 0}},
        {"bracket", [](Molecule& m) {
             SGroup& g = m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
             g.atoms.push(0);
             Vec2f(&bracket)[2] = g.brackets.push();
             bracket[0].set(1, 1);
             bracket[1].set(3, 1);
         }, {1, 1, 0}},
        {"superatom direction", [](Molecule& m) {
             Superatom& s = static_cast<Superatom&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
             s.atoms.push(0);
             s.bond_vectors.push().bond = -1;
             s.bond_vectors[0].dir.set(1, 0);
         }, {1, 1, 0}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        atoms(mol, {{1, 1, 0}, {3, 1, 0}});
        c.build(mol);
        Molecule back;
        const Block block = parse(roundTrip(mol, back));
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(block.min[k], c.min[k]) << c.name;
        // The sizes are asserted before use because the code below indexes the first group, its
        // brackets and its bond vectors.
        ASSERT_EQ(back.sgroups.getSGroupCount(), 1) << c.name;
        SGroup& loaded = back.sgroups.getSGroup(back.sgroups.begin());
        SGroup& original = mol.sgroups.getSGroup(mol.sgroups.begin());
        ASSERT_EQ(loaded.brackets.size(), original.brackets.size()) << c.name;
        for (int k = 0; k < loaded.brackets.size(); k++)
            for (int j = 0; j < 2; j++)
            {
                EXPECT_NEAR(loaded.brackets[k][j].x, original.brackets[k][j].x, 1e-3) << c.name;
                EXPECT_NEAR(loaded.brackets[k][j].y, original.brackets[k][j].y, 1e-3) << c.name;
            }
        if (original.type == SGroup::SG_TYPE_SUP)
        {
            Superatom& s = static_cast<Superatom&>(loaded);
            ASSERT_EQ(s.bond_vectors.size(), 1);
            // Only x is compared.
            EXPECT_NEAR(s.bond_vectors[0].dir.x, 1, 1e-3) << c.name;
        }
        if (original.type == SGroup::SG_TYPE_DAT)
        {
            DataSGroup& d = static_cast<DataSGroup&>(loaded);
            DataSGroup& o = static_cast<DataSGroup&>(original);
            // A position that was never set reads back as 0, 0, since the block stores one for the
            // group regardless.
            const Vec2f expected = o.display_pos.hasValue() ? o.display_pos.get() : Vec2f(0, 0);
            EXPECT_NEAR(d.display_pos.get().x, expected.x, 1e-3) << c.name;
            EXPECT_NEAR(d.display_pos.get().y, expected.y, 1e-3) << c.name;
        }
    }
}

TEST(CmfCoordinatesTest, SuperatomDirectionWordIsExact)
{
    // Atoms at x 1 and 3: x range 2, so direction 1 is (1 + 2) / 4 of the word range.
    Molecule mol;
    atoms(mol, {{1, 1, 0}, {3, 1, 0}});
    Superatom& s = static_cast<Superatom&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
    s.atoms.push(0);
    s.bond_vectors.push().bond = -1;
    s.bond_vectors[0].dir.set(1, 0);
    Molecule back;
    const Array<char> data = roundTrip(mol, back);
    // Block: 25 header bytes, 2 atoms x 2 words, packed bracket count 0, then x and y.
    const int at = 25 + 8 + 1;
    ASSERT_EQ(data.size(), at + 4);
    // A direction is stored over the span from -range to +range, so that negative ones fit: 3 / 4
    // * 65535 = 49151.25, which is written as 49151.
    EXPECT_EQ(static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8), 49151);
}

// The saver depends on state left by saveMolecule(), on the molecule having coordinates, and on
// directions no longer than the box is wide.
TEST(CmfCoordinatesTest, WriterRefusals)
{
    struct Case
    {
        const char* name;
        std::function<void(Molecule&)> build;
        bool save;
        const char* expected;
    } cases[] = {
        {"nothing saved", [](Molecule&) {}, false, "CMF saver: saveMolecule() must be called prior to saveXyz()"},
        {"no coordinates", [](Molecule& m) {
             // The atoms are added without positions and the molecule is not marked as having any.
             m.addAtom(6);
             m.addAtom(8);
         }, true, "CMF saver: saveXyz(): molecule has no XYZ"},
        {"direction beyond the box", [](Molecule& m) {
             // The box is 0.5 wide, so a direction of 1 falls outside the -0.5 to 0.5 that can be
             // stored.
             atoms(m, {{0, 0, 0}, {0.5f, 0.5f, 0}});
             Superatom& s = static_cast<Superatom&>(m.sgroups.getSGroup(m.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
             s.atoms.push(0);
             s.bond_vectors.push().bond = -1;
             s.bond_vectors[0].dir.set(1, 0);
         }, true, "CMF saver: Internal error: Value 1.000000 is outsize of [-0.500000, 0.500000]"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        c.build(mol);
        Array<char> cmf;
        Array<char> xyz;
        ArrayOutput cmfOut(cmf);
        ArrayOutput xyzOut(xyz);
        CmfSaver saver(cmfOut);
        if (c.save)
            saver.saveMolecule(mol);
        // saveMolecule() runs outside errorOf(), so it must accept the molecule and the refusal
        // has to come from saveXyz().
        EXPECT_EQ(errorOf([&] { saver.saveXyz(xyzOut); }), c.expected) << c.name;
    }
}
