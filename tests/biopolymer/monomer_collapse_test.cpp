/*
 * Checks transformSuperatomsToTemplates, which turns superatoms of a fully drawn molecule into
 * template atoms. With a library it tries to fit a library template onto the drawn atoms, and
 * where that does not work it builds a template group from the superatom itself. The fixture
 * installs the collapse provider and fills the library with one glycine, so the tests can choose
 * between both roads by structure or by passing no library. They check topology, position and
 * transformation of the new atoms, the numbering of template ids, and which superatoms stay
 * untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../molecule/mini_smiles.h"
#include "../molecule/peptide_fixture.h"
#include "molecule/idt_alias.h"
#include "biopolymer/monomer_collapse_provider.h"
#include "biopolymer/monomer_template_library.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;
using namespace velmor::test;

namespace
{
    class MonomerCollapseTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            MonomerCollapseProvider::install();
            // The holder is gone when SetUp returns, while the library serves the whole test.
            Molecule holder;
            const int index = addGlycineTGroup(holder);
            library.addMonomerTemplate(holder.tgroups.getTGroup(index), IdtAlias());
        }

        MonomerTemplateLibrary library;
    };

    std::vector<int> templateAtoms(BaseMolecule& mol)
    {
        // Indices may have gaps once atoms were removed, so the walk goes through vertexNext
        // instead of counting up.
        std::vector<int> out;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.isTemplateAtom(v))
                out.push_back(v);
        return out;
    }

    // One glycine drawn in full with every point's leaving group, its coordinates those of
    // the template's drawing put through place.
    void drawGlycine(Molecule& mol, const std::function<Vec2f(Vec2f)>& place)
    {
        std::unique_ptr<Molecule> fragment = glycineFragment();
        for (int v = fragment->vertexBegin(); v != fragment->vertexEnd(); v = fragment->vertexNext(v))
        {
            const Vec3f& p = fragment->getAtomXyz(v);
            const Vec2f q = place(Vec2f(p.x, p.y));
            fragment->setAtomXyz(v, q.x, q.y, 0);
        }
        // The merge also brings the fragment's superatoms along, without which there would be
        // nothing to collapse.
        mol.mergeWithMolecule(*fragment, nullptr);
    }
}

TEST_F(MonomerCollapseTest, PeptideExpandedAndCollapsedBackKeepsItsTopology)
{
    struct Case
    {
        const char* name;
        bool withLibrary;
        int tgroups; // the library road shares one template group between equal monomers
    };
    // Three glycines built from their own superatoms give three groups; matched against the
    // library they share one.
    const Case cases[] = {{"templates built from the superatoms", false, 3}, {"library templates", true, 1}};
    for (const Case& c : cases)
    {
        Molecule mol;
        buildGlycineChain(mol, 3, DisplayOption::Contracted);
        // Taken before the expansion, as the reference that the collapsed molecule has to reach
        // again.
        const std::vector<std::string> collapsed = topology(mol);
        mol.transformSCSRtoFullCTAB();
        ASSERT_EQ(triglycine(), topology(mol)) << c.name;

        mol.transformSuperatomsToTemplates(0, c.withLibrary ? &library : nullptr);
        EXPECT_EQ(collapsed, topology(mol)) << c.name;
        EXPECT_EQ(c.tgroups, mol.tgroups.getTGroupCount()) << c.name;
        // A superatom left behind would still describe atoms that the template atom has replaced.
        EXPECT_EQ(0, mol.sgroups.getSGroupCount()) << c.name;

        // Each template atom is joined through the points of its bonds; the chain expands
        // back into the same full structure.
        const std::vector<int> atoms = templateAtoms(mol);
        ASSERT_EQ(3u, atoms.size()) << c.name;
        for (int atom : atoms)
            for (int k = 0; k < mol.getTemplateAtomAttachmentPointsCount(atom); k++)
            {
                const int destination = mol.getTemplateAtomAttachmentPoint(atom, k);
                // A negative destination is a point with nothing attached. The others must have a
                // real bond to the atom they name.
                if (destination >= 0)
                {
                    EXPECT_NE(-1, mol.findEdgeIndex(atom, destination)) << c.name;
                }
            }
        mol.transformSCSRtoFullCTAB();
        EXPECT_EQ(triglycine(), topology(mol)) << c.name;
    }
}

TEST_F(MonomerCollapseTest, LibraryRoadPlacesTheTemplateAtomAtTheFit)
{
    const float pi = static_cast<float>(M_PI);
    struct Case
    {
        const char* name;
        std::function<Vec2f(Vec2f)> place;
        // Where the drawing's origin ends up: place applied to (0, 0), such as (7, -3) for the
        // shifted case.
        Vec2f position;
        float rotation;
        int flip;
        bool stored;
    };
    // Shift and size are not part of the stored transformation: (2x + 1, 2y) only moves the atom
    // to (1, 0). A quarter turn sends (1, 0) to (0, 1), hence pi / 2, and doubling the size does
    // not change that angle. Negated x gives flip 1, negated y gives flip 2, both with rotation 0.
    const Case cases[] = {
        {"shifted only", [](Vec2f p) { return Vec2f(p.x + 7, p.y - 3); }, {7, -3}, 0, 0, false},
        {"twice the size", [](Vec2f p) { return Vec2f(2 * p.x + 1, 2 * p.y); }, {1, 0}, 0, 0, false},
        {"mirrored across the vertical axis", [](Vec2f p) { return Vec2f(-p.x, p.y); }, {0, 0}, 0, 1, true},
        {"mirrored across the horizontal axis", [](Vec2f p) { return Vec2f(p.x, -p.y); }, {0, 0}, 0, 2, true},
        {"turned a quarter", [](Vec2f p) { return Vec2f(-p.y, p.x); }, {0, 0}, pi / 2, 0, true},
        {"twice the size and turned", [](Vec2f p) { return Vec2f(-2 * p.y, 2 * p.x); }, {0, 0}, pi / 2, 0, true},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        drawGlycine(mol, c.place);
        mol.transformSuperatomsToTemplates(0, &library);

        // The leaving groups belong to the template: only the template atom is left.
        ASSERT_EQ(1, mol.vertexCount()) << c.name;
        const int atom = templateAtoms(mol).at(0);
        EXPECT_STREQ("Gly", mol.getTemplateAtom(atom)) << c.name;
        EXPECT_STREQ("AA", mol.getTemplateAtomClass(atom)) << c.name;
        // The position results from a fit in floating point, so it is compared with a tolerance.
        EXPECT_NEAR(c.position.x, mol.getAtomXyz(atom).x, 1e-4) << c.name;
        EXPECT_NEAR(c.position.y, mol.getAtomXyz(atom).y, 1e-4) << c.name;
        const Transformation& t = mol.getTemplateAtomTransform(atom);
        EXPECT_EQ(c.stored, !t.isIdentity()) << c.name;
        EXPECT_NEAR(c.rotation, t.rotate(), 1e-4) << c.name;
        EXPECT_EQ(c.flip, t.flip()) << c.name;

        const TGroup& group = mol.tgroups.getTGroup(mol.getTemplateAtomTemplateIndex(atom));
        // The call was given 0 as the largest id in use, so the first new group gets 1.
        EXPECT_EQ(1, group.template_id) << c.name;
        EXPECT_FALSE(std::string(group.text_id.ptr()).empty()) << c.name;
    }
}

TEST_F(MonomerCollapseTest, TemplateIdsContinueFromTheLargestInUse)
{
    struct Case
    {
        const char* name;
        const char* extraSideChain; // a different structure under the same name
        bool libraryText;
    };
    // The first case matches the library. The second has an extra carbon, so the library attempt
    // fails and the group is built from the superatom.
    const Case cases[] = {{"library road", nullptr, true}, {"failed library road, then own template", "C", false}};
    for (const Case& c : cases)
    {
        Molecule mol;
        drawGlycine(mol, [](Vec2f p) { return p; });
        if (c.extraSideChain != nullptr)
        {
            const int methyl = mol.addAtom(6);
            mol.addBond(1, methyl, 1);
            // The new carbon has to join the superatom's atoms; left outside, it would be a
            // neighbour and the monomer would still be plain glycine.
            mol.sgroups.getSGroup(mol.sgroups.begin()).atoms.push(methyl);
        }
        mol.transformSuperatomsToTemplates(5, &library);
        ASSERT_EQ(1, mol.tgroups.getTGroupCount()) << c.name;
        const TGroup& group = mol.tgroups.getTGroup(mol.tgroups.begin());
        // 5 is the largest id in use, so 6 follows on both roads. The failed library attempt must
        // not use up a number, or the second case would give 7.
        EXPECT_EQ(6, group.template_id) << c.name;
        // The size includes the terminating zero, so more than 1 means a text that is not empty.
        // Only the library road sets one.
        EXPECT_EQ(c.libraryText, group.text_id.size() > 1) << c.name;
        EXPECT_EQ(1, mol.countTemplateAtoms()) << c.name;
    }
}

TEST_F(MonomerCollapseTest, LeavingGroupsAndClasslessSuperatomsStay)
{
    Molecule mol;
    readMiniSmiles("CCO", mol);
    // Two reasons to stay: the class LGRP marks a leaving group, and the second superatom has no
    // class. All three atoms and both superatoms must therefore remain.
    addSuperatom(mol, "OH", "LGRP", {2});
    addSuperatom(mol, "Et", "", {0, 1});
    mol.transformSuperatomsToTemplates(0, &library);
    EXPECT_EQ(3, mol.vertexCount());
    EXPECT_EQ(0, mol.countTemplateAtoms());
    EXPECT_EQ(2, mol.sgroups.getSGroupCount());
}

TEST_F(MonomerCollapseTest, SmallMonomersAndUnknownStructuresTakeTheirOwnTemplates)
{
    struct Case
    {
        const char* name;
        const char* smiles;
        std::vector<int> monomerAtoms;
    };
    // Two atoms are too few for a fit; a glycine label over another structure matches no
    // library template. Both become template groups built from the superatom.
    const Case cases[] = {
        {"two atoms", "CCO", {0, 1}},
        {"not the library's glycine", "NCC(=O)CO", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        readMiniSmiles(c.smiles, mol);
        // A zigzag, (0, 0), (1, 1), (2, 0) and so on, gives the atoms distinct places that are not
        // all on one line.
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            mol.setAtomXyz(v, static_cast<float>(v), static_cast<float>(v % 2), 0);
        const int sgroup = addSuperatom(mol, "Gly", "AA", c.monomerAtoms);
        // The bonds that cross the superatom's border.
        Array<int>& crossing = mol.sgroups.getSGroup(sgroup).bonds;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const bool begIn = std::find(c.monomerAtoms.begin(), c.monomerAtoms.end(), mol.getEdge(e).beg) != c.monomerAtoms.end();
            const bool endIn = std::find(c.monomerAtoms.begin(), c.monomerAtoms.end(), mol.getEdge(e).end) != c.monomerAtoms.end();
            // A bond crosses when exactly one of its ends is inside. In CCO with atoms 0 and 1
            // that is the bond 1-2, while 0-1 lies within.
            if (begIn != endIn)
                crossing.push(e);
        }
        mol.transformSuperatomsToTemplates(0, &library);
        ASSERT_EQ(1, mol.countTemplateAtoms()) << c.name;
        ASSERT_EQ(1, mol.tgroups.getTGroupCount()) << c.name;
        const TGroup& group = mol.tgroups.getTGroup(mol.tgroups.begin());
        // Its own template: the superatom's atoms, no library id.
        EXPECT_EQ(static_cast<int>(c.monomerAtoms.size()), group.fragment->vertexCount()) << c.name;
        EXPECT_LE(group.text_id.size(), 1) << c.name;
        EXPECT_EQ(1, group.template_id) << c.name;
    }
}
