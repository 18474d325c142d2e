/*
 * Checks how monomer templates are placed in a drawing and how template atoms become real atoms.
 * The placement tests use a small bent carbon chain and look at coordinates, wedges and the
 * untouched source. The others build glycine chains with the peptide fixture and then either ask
 * for an expanded copy, which leaves the source as it was, or convert the molecule in place.
 * Display option, transformation and the state of the template decide which monomers are turned
 * into atoms, and the atom counts follow from the leaving groups lost at each peptide bond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mini_smiles.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "peptide_fixture.h"

using namespace velmor;
using namespace velmor::test;

namespace
{
    // Three carbons at x = 0, 2 and 4 (y = 0, 0, 2) with a wedge on the first bond.
    void buildBent(Molecule& mol)
    {
        readMiniSmiles("CCC", mol);
        mol.setAtomXyz(0, 0, 0, 0);
        mol.setAtomXyz(1, 2, 0, 0);
        mol.setAtomXyz(2, 4, 2, 0);
        mol.setBondDirection(0, 1);
    }
}

TEST(MonomerExpansionTest, ApplyTransformationPlacesTheFragment)
{
    const float pi2 = static_cast<float>(M_PI / 2);
    struct Case
    {
        const char* name;
        Transformation transform;
        Vec2f position;
        // An identity transformation just adds the position to the coordinates. Any other one here
        // works about the box centre, which lands on position plus shift. For the rotation, atom 0
        // lies at (-2, -1) from the centre, turns to (1, -2) and, with position (10, 0), ends at
        // (11, -2).
        std::vector<Vec2f> expected;
        // A flip mirrors the drawing, so the wedge must change from 1 to 2 to keep the same
        // configuration. A rotation leaves it at 1.
        int wedge;
    };
    // The box of the fragment is (0, 0)-(4, 2), its centre (2, 1).
    const Case cases[] = {
        {"identity moves only", Transformation(), Vec2f(5, 0), {{5, 0}, {7, 0}, {9, 2}}, 1},
        {"horizontal flip", Transformation(0, Vec2f(0, 0), "horizontal"), Vec2f(0, 0), {{2, -1}, {0, -1}, {-2, 1}}, 2},
        {"vertical flip", Transformation(0, Vec2f(0, 0), "vertical"), Vec2f(0, 0), {{-2, 1}, {0, 1}, {2, -1}}, 2},
        {"rotation about the centre", Transformation(pi2, Vec2f(0, 0), ""), Vec2f(10, 0), {{11, -2}, {11, 0}, {9, 2}}, 1},
        {"shift and position add", Transformation(0, Vec2f(1, 1), "vertical"), Vec2f(3, 0), {{2, 2}, {4, 2}, {6, 0}}, 2},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildBent(mol);
        std::unique_ptr<BaseMolecule> placed = mol.applyTransformation(c.transform, c.position);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_NEAR(c.expected[i].x, placed->getAtomXyz(i).x, 1e-5) << c.name << " atom " << i;
            EXPECT_NEAR(c.expected[i].y, placed->getAtomXyz(i).y, 1e-5) << c.name << " atom " << i;
        }
        EXPECT_EQ(c.wedge, placed->getBondDirection(0)) << c.name;
        // The source is not touched.
        EXPECT_EQ(1, mol.getBondDirection(0));
        EXPECT_FLOAT_EQ(4, mol.getAtomXyz(2).x);
    }
}

TEST(MonomerExpansionTest, ApplyTransformationOnACopyWithHolesCentresTheAtomsLeft)
{
    Molecule mol;
    buildBent(mol);
    // This atom is placed far out and then removed, so that a bounding box that still counted it
    // would be plainly wrong.
    const int far = mol.addAtom(6);
    mol.setAtomXyz(far, 100, 100, 0);
    mol.addBond(2, far, 1);
    mol.removeAtom(far);
    const int late = mol.addAtom(6); // a bond above the hole in the bond pool
    mol.setAtomXyz(late, 4, 0, 0);
    mol.removeAtom(0);
    const int wedged = mol.addBond(2, late, 1);
    mol.setBondDirection(wedged, 1);

    // The atoms left are at (2, 0), (4, 2) and (4, 0), so their centre (3, 1) must land on the
    // origin. Counting a removed atom would move it.
    std::unique_ptr<BaseMolecule> placed = mol.applyTransformation(Transformation(0, Vec2f(0, 0), "horizontal"), Vec2f(0, 0));
    Vec2f min, max;
    placed->getBoundingBox(min, max);
    EXPECT_FLOAT_EQ(0, (min.x + max.x) / 2);
    EXPECT_FLOAT_EQ(0, (min.y + max.y) / 2);
    // The bond is looked up by its index in the source, so the copy must keep bond indices in
    // spite of the holes.
    EXPECT_EQ(2, placed->getBondDirection(wedged));
}

TEST(MonomerExpansionTest, ExpandedMonomersBecomeAtomsContractedOnesStay)
{
    Molecule mol;
    const std::vector<int> chain = buildGlycineChain(mol, 3, DisplayOption::Expanded);
    mol.setTemplateAtomDisplayOption(chain[1], DisplayOption::Contracted);

    std::unique_ptr<BaseMolecule> full = mol.expandedMonomersToAtoms();

    // H-Gly-[Gly]-Gly-OH: the contracted middle stays a template atom between the
    // carbonyl carbon of the first monomer and the nitrogen of the last.
    Molecule expected;
    readMiniSmiles("NCC(=O)CNCC(=O)O", expected);
    // The fixture draws the amine hydrogen of glycine as a leaving atom. At the free end of the
    // chain nothing replaces it, so it stays an explicit atom and has to be added to the expected
    // molecule by hand.
    const int h = expected.addAtom(1);
    expected.addBond(0, h, 1);
    // This has to stop the test on failure: without a template atom, middle would stay -1 and be
    // used as an atom index below.
    ASSERT_EQ(1, full->countTemplateAtoms());
    int middle = -1;
    for (int v = full->vertexBegin(); v != full->vertexEnd(); v = full->vertexNext(v))
        if (full->isTemplateAtom(v))
            middle = v;
    // The template atom compares as a carbon.
    EXPECT_EQ(topology(expected), topology(*full, "6"));

    const Vertex& vertex = full->getVertex(middle);
    std::vector<int> numbers;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        numbers.push_back(full->getAtomNumber(vertex.neiVertex(i)));
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<int>{6, 7}), numbers);
    // Its attachment records follow the bonds to the real atoms.
    for (const char* id : {"Al", "Br"})
    {
        Array<char> name;
        setText(name, id);
        // The records were made against the indices of neighbouring template atoms. After
        // expansion they must name the real atoms, which the bond lookup confirms.
        const int destination = full->getTemplateAtomAttachmentPointById(middle, name);
        ASSERT_GE(destination, 0) << id;
        EXPECT_NE(-1, full->findEdgeIndex(middle, destination)) << id;
    }
    // No superatoms are left in the expanded form; the source keeps its template atoms.
    EXPECT_EQ(0, full->sgroups.getSGroupCount());
    EXPECT_EQ(3, mol.countTemplateAtoms());
}

TEST(MonomerExpansionTest, UnresolvedOrUnknownMonomersStayTemplateAtoms)
{
    struct Case
    {
        const char* name;
        void (*spoil)(Molecule&, int atom);
    };
    const Case cases[] = {
        {"unresolved", [](Molecule& m, int) { m.tgroups.getTGroup(0).unresolved = true; }},
        {"unknown name",
         [](Molecule& m, int atom) {
             // Index -1 cuts the link to the template group, and the new name matches no group in
             // the molecule, so neither leads back to the glycine template.
             m.setTemplateAtomTemplateIndex(atom, -1);
             m.renameTemplateAtom(atom, "Xyz");
         }},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        const std::vector<int> chain = buildGlycineChain(mol, 1, DisplayOption::Expanded);
        c.spoil(mol, chain[0]);
        std::unique_ptr<BaseMolecule> full = mol.expandedMonomersToAtoms();
        EXPECT_EQ(1, full->vertexCount()) << c.name;
        EXPECT_EQ(1, full->countTemplateAtoms()) << c.name;
    }
}

TEST(MonomerExpansionTest, ConversionKeepsPlainContractedMonomersOnly)
{
    struct Case
    {
        const char* name;
        DisplayOption display;
        float rotation;
        // When true, a contracted monomer without a transformation is left as a template atom.
        // Even a rotation of 0.1 is enough to have it converted.
        bool keepPlainContracted;
        bool converted;
    };
    const Case cases[] = {
        {"contracted, untransformed", DisplayOption::Contracted, 0, true, false},
        {"contracted, rotated", DisplayOption::Contracted, 0.1f, true, true},
        {"expanded", DisplayOption::Expanded, 0, true, true},
        {"contracted, not kept", DisplayOption::Contracted, 0, false, true},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        const std::vector<int> chain = buildGlycineChain(mol, 1, c.display);
        if (c.rotation != 0)
            mol.setTemplateAtomTransform(chain[0], Transformation(c.rotation, Vec2f(0, 0), ""));
        EXPECT_EQ(c.converted, mol.convertTemplateAtomsToSuperatoms(c.keepPlainContracted)) << c.name;
        EXPECT_EQ(c.converted ? 0 : 1, mol.countTemplateAtoms()) << c.name;
        // A single glycine has no neighbours, so both leaving groups stay: four atoms of the base
        // plus OH and H make 6.
        EXPECT_EQ(c.converted ? 6 : 1, mol.vertexCount()) << c.name;
        // Conversion keeps the template group, unlike transformTemplatesToSuperatoms in the next
        // test.
        EXPECT_EQ(1, mol.tgroups.getTGroupCount()) << c.name;
    }
}

TEST(MonomerExpansionTest, TransformTemplatesToSuperatomsDropsTheTemplates)
{
    Molecule mol;
    buildGlycineChain(mol, 2, DisplayOption::Contracted);
    mol.transformTemplatesToSuperatoms();
    EXPECT_EQ(0, mol.countTemplateAtoms());
    EXPECT_EQ(0, mol.tgroups.getTGroupCount());
    EXPECT_EQ(0, mol.templateAttachmentPoints.size());
    EXPECT_EQ(0, mol.templateAttachmentIndex.size());
    // Two glycines have 2 * 6 = 12 atoms, and the bond between them costs the OH of one and the H
    // of the other, which leaves 10.
    EXPECT_EQ(10, mol.vertexCount());
}

TEST(MonomerExpansionTest, WithoutTemplateGroupsNothingIsConverted)
{
    Molecule mol;
    // The name alone is not enough: with no template group there is no fragment to insert, so the
    // call reports false and the atom stays.
    const int atom = mol.addTemplateAtom("Gly");
    EXPECT_FALSE(mol.convertTemplateAtomsToSuperatoms(false));
    EXPECT_TRUE(mol.isTemplateAtom(atom));
}
