/*
 * Checks transformSCSRtoFullCTAB, which replaces template atoms by the atoms of their TGroup's
 * fragment. Apart from one, the tests start from a glycine chain made by buildGlycineChain, expand
 * it and inspect atoms, bonds and superatoms. A residue brings 4 base atoms and a leaving group
 * for either end, and a link between two residues uses up the two leaving groups that face each
 * other. Broken or unknown templates must throw while the template atoms are still in place.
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
    // Gives indices in the pool's own order, which the chain test relies on for sequence places.
    // The type test has to come first: for another kind of group, such as a repeating unit, &&
    // stops before the cast to Superatom.
    std::vector<int> superatomsOfClass(BaseMolecule& mol, const char* className)
    {
        std::vector<int> out;
        for (int s = mol.sgroups.begin(); s != mol.sgroups.end(); s = mol.sgroups.next(s))
        {
            SGroup& group = mol.sgroups.getSGroup(s);
            if (group.type == SGroup::SG_TYPE_SUP && std::strcmp(static_cast<Superatom&>(group).class_name.ptr(), className) == 0)
                out.push_back(s);
        }
        return out;
    }
}

TEST(TemplateExpansionTest, PeptideChainExpandsToOneChain)
{
    struct Case
    {
        bool bonds; // false: the chain is held by attachment records alone
    };
    for (const Case& c : {Case{true}, Case{false}})
    {
        Molecule mol;
        buildGlycineChain(mol, 3, DisplayOption::Contracted, c.bonds);
        EXPECT_EQ(0, mol.transformSCSRtoFullCTAB());

        EXPECT_EQ(triglycine(), topology(mol)) << c.bonds;
        EXPECT_EQ(0, mol.tgroups.getTGroupCount());
        EXPECT_EQ(0, mol.countTemplateAtoms());

        // Three base superatoms, each knowing its sequence place and its peptide bonds;
        // the chain's end groups keep their leaving-group superatoms.
        const std::vector<int> bases = superatomsOfClass(mol, "AA");
        ASSERT_EQ(3u, bases.size());
        for (size_t k = 0; k < bases.size(); k++)
        {
            Superatom& base = static_cast<Superatom&>(mol.sgroups.getSGroup(bases[k]));
            EXPECT_EQ(4, base.atoms.size());
            // Sequence ids count from 1. The middle residue has a peptide bond on both sides and
            // the ends have one each, hence 2 against 1 below.
            EXPECT_EQ(static_cast<int>(k) + 1, base.seqid.get());
            EXPECT_STREQ("AA/G", base.natreplace.ptr());
            EXPECT_EQ(k == 1 ? 2 : 1, base.bonds.size());
            for (int b = 0; b < base.bonds.size(); b++)
                EXPECT_TRUE(mol.hasEdge(base.bonds[b]));
        }
        EXPECT_EQ(2u, superatomsOfClass(mol, "LGRP").size());

        // The leaving groups that went leave their slots free, as removing each after
        // its merge would: the groups span the three of every residue, and the next
        // superatom takes the slot freed last (the highest).
        EXPECT_EQ(9, mol.sgroups.end());
        // Three residues bring 3 superatoms each, 9 slots in all. The two peptide bonds use up two
        // leaving groups apiece, so 4 slots are free and 5 groups remain: 3 bases and 2 end
        // groups.
        EXPECT_EQ(5, mol.sgroups.getSGroupCount());
        int highestFree = -1;
        // Scanning upwards leaves the last free slot in highestFree; the addSGroup below must
        // reuse it rather than open slot 9.
        for (int s = 0; s < mol.sgroups.end(); s++)
            if (!mol.sgroups.hasSGroup(s))
                highestFree = s;
        EXPECT_EQ(highestFree, mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP)) << c.bonds;
    }
}

TEST(TemplateExpansionTest, LoneTemplateAtomKeepsEveryLeavingGroup)
{
    Molecule mol;
    const std::vector<int> atoms = buildGlycineChain(mol, 1, DisplayOption::Expanded);
    mol.setAtomXyz(atoms[0], 10, 20, 0);
    mol.transformSCSRtoFullCTAB();

    // No neighbour takes a leaving group's place, so 4 base atoms and 2 leaving atoms remain,
    // joined by 5 bonds.
    EXPECT_EQ(6, mol.vertexCount());
    EXPECT_EQ(5, mol.edgeCount());
    EXPECT_EQ(2u, superatomsOfClass(mol, "LGRP").size());
    // The identity placement only moves the fragment to the template atom.
    Vec2f min, max;
    mol.getBoundingBox(min, max);
    // With the template atom at (10, 20), an x range of 8 to 12 means the fragment reaches 2 to
    // either side of its origin, and a lowest y of 20 means nothing lies below it.
    EXPECT_FLOAT_EQ(8, min.x);
    EXPECT_FLOAT_EQ(12, max.x);
    EXPECT_FLOAT_EQ(20, min.y);
}

TEST(TemplateExpansionTest, RepeatingUnitAroundTheMonomerCoversItsAtoms)
{
    Molecule mol;
    const std::vector<int> atoms = buildGlycineChain(mol, 1, DisplayOption::Contracted);
    const int sru = mol.sgroups.addSGroup(SGroup::SG_TYPE_SRU);
    // The unit lists the template atom, which the expansion removes. Its list must be rewritten to
    // the atoms that take over, or it would name a vertex that is gone.
    mol.sgroups.getSGroup(sru).atoms.push(atoms[0]);
    mol.transformSCSRtoFullCTAB();

    ASSERT_TRUE(mol.sgroups.hasSGroup(sru));
    const Array<int>& covered = mol.sgroups.getSGroup(sru).atoms;
    const int base = superatomsOfClass(mol, "AA").at(0);
    const Array<int>& baseAtoms = mol.sgroups.getSGroup(base).atoms;
    // Equal size together with each base atom being found shows the same set in any order, without
    // the leaving-group atoms.
    EXPECT_EQ(baseAtoms.size(), covered.size());
    for (int i = 0; i < baseAtoms.size(); i++)
    {
        bool found = false;
        for (int j = 0; j < covered.size(); j++)
            found = found || covered[j] == baseAtoms[i];
        EXPECT_TRUE(found);
    }
}

TEST(TemplateExpansionTest, MoleculeWithoutTemplateAtomsIsLeftAlone)
{
    Molecule mol;
    readMiniSmiles("CCO", mol);
    // A TGroup alone gives the expansion nothing to do, and the template itself must survive the
    // call.
    addGlycineTGroup(mol);
    mol.transformSCSRtoFullCTAB();
    EXPECT_EQ(3, mol.vertexCount());
    EXPECT_EQ(1, mol.tgroups.getTGroupCount());
}

TEST(TemplateExpansionTest, TemplateAtomFoundByNameWhenItHasNoIndex)
{
    Molecule mol;
    const std::vector<int> atoms = buildGlycineChain(mol, 2, DisplayOption::Contracted);
    // An index of -1 leaves the name to find the template by. Two residues of 4 atoms and the 2
    // end groups make 10 atoms.
    mol.setTemplateAtomTemplateIndex(atoms[0], -1);
    mol.setTemplateAtomTemplateIndex(atoms[1], -1);
    mol.transformSCSRtoFullCTAB();
    EXPECT_EQ(0, mol.countTemplateAtoms());
    EXPECT_EQ(10, mol.vertexCount());
}

TEST(TemplateExpansionTest, BrokenTemplatesFailBeforeTheMoleculeChanges)
{
    struct Case
    {
        const char* name;
        void (*spoil)(TGroup&);
        const char* message;
    };
    const Case cases[] = {
        {"ambiguous", [](TGroup& g) { g.ambiguous = true; }, "molecule: Ambiguous monomer cannot be transform to SGroup."},
        {"no base",
         [](TGroup& g) {
             for (int s = g.fragment->sgroups.begin(); s != g.fragment->sgroups.end(); s = g.fragment->sgroups.next(s))
                 if (std::strcmp(static_cast<Superatom&>(g.fragment->sgroups.getSGroup(s)).class_name.ptr(), "AA") == 0)
                 {
                     // The loop ends right after the removal, since next(s) would otherwise step
                     // on from a slot that no longer holds a group.
                     g.fragment->sgroups.remove(s);
                     break;
                 }
         },
         "molecule: transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)"},
        {"two bases", [](TGroup& g) { addSuperatom(*g.fragment, "X", "AA", {1}); },
         "molecule: transformTGroupToSGroup(): wrong template structure found (more then one base SGroup detected)"},
        {"no fragment", [](TGroup& g) { g.fragment.reset(); },
         "molecule: transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildGlycineChain(mol, 2, DisplayOption::Contracted);
        c.spoil(mol.tgroups.getTGroup(0));
        try
        {
            mol.transformSCSRtoFullCTAB();
            // Unlike FAIL, ADD_FAILURE does not return, so the counts below and the remaining
            // cases still run.
            ADD_FAILURE() << c.name;
        }
        catch (const BaseMolecule::Error& e)
        {
            EXPECT_STREQ(c.message, e.message()) << c.name;
        }
        // Both residues are still single template atoms after the throw, so the template has to be
        // checked before the first replacement.
        EXPECT_EQ(2, mol.vertexCount()) << c.name;
        EXPECT_EQ(2, mol.countTemplateAtoms()) << c.name;
    }
}

TEST(TemplateExpansionTest, UnknownTemplateNameIsRefusedByName)
{
    Molecule mol;
    const std::vector<int> atoms = buildGlycineChain(mol, 1, DisplayOption::Contracted);
    // Both the index and the name have to change: -1 forces the lookup by name, and Xyz matches no
    // template.
    mol.setTemplateAtomTemplateIndex(atoms[0], -1);
    mol.renameTemplateAtom(atoms[0], "Xyz");
    try
    {
        mol.transformSCSRtoFullCTAB();
        ADD_FAILURE() << "no error";
    }
    catch (const BaseMolecule::Error& e)
    {
        EXPECT_STREQ("molecule: monomer Xyz has no template", e.message());
    }
    EXPECT_EQ(1, mol.vertexCount());
}

TEST(TemplateExpansionTest, ConnectionRecordedWithoutABondIsKept)
{
    // A methyl recorded as the "Br" neighbour of the monomer but not bonded to it: the
    // expansion bonds it to the carbonyl carbon rather than losing the connection.
    Molecule mol;
    const std::vector<int> atoms = buildGlycineChain(mol, 1, DisplayOption::Contracted);
    const int methyl = mol.addAtom(6);
    mol.setTemplateAtomAttachmentOrder(atoms[0], methyl, "Br");
    mol.transformSCSRtoFullCTAB();

    Molecule expected;
    readMiniSmiles("NCC(=O)C", expected);
    // Nothing is recorded at the nitrogen, atom 0, so it keeps its leaving hydrogen, while the
    // methyl takes the other leaving group's place: 4 base atoms, the hydrogen and the methyl.
    const int h = expected.addAtom(1);
    expected.addBond(0, h, 1);
    EXPECT_EQ(topology(expected), topology(mol));
}
