/*
 * Loads V3000 molfiles and checks that known nucleotide template atoms are split into phosphate,
 * sugar and base while the rest is left alone. The fixture installs NucleotidePartsProvider before
 * it loads, since the split happens during loading and needs the provider. The tests then walk the
 * chain through named attachment points, using pointTo to go from an atom to its neighbour. The
 * last test loads and saves twice to show that written output reads back to the same text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "biopolymer/nucleotide_parts_provider.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    std::string readFile(const char* name)
    {
        // Binary mode keeps the line ends as they are in the data, on platforms that would
        // otherwise translate them.
        std::ifstream in(std::string(testData("")) + "/" + name, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    void load(const std::string& text, Molecule& mol)
    {
        BufferScanner scanner(text.c_str(), static_cast<int>(text.size()));
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    std::string save(Molecule& mol)
    {
        std::string text;
        StringOutput out(text);
        MolfileSaver saver(out);
        // A date in the header could differ between two saves and would break the comparison of
        // their texts.
        saver.omit_date = true;
        saver.format_mode = MolfileSaver::MODE_3000;
        saver.saveMolecule(mol);
        return text;
    }

    std::string text(const Array<char>& a)
    {
        // An empty array has no terminating zero to stop at, so its pointer must not be read as a
        // C string.
        return a.size() == 0 ? std::string() : std::string(a.ptr());
    }

    int pointTo(Molecule& mol, int atom, const char* id)
    {
        Array<char> text;
        // Three characters are the two letters of the point's name and the terminating zero.
        // Longer names would be cut off without one.
        text.copy(id, 3);
        return mol.getTemplateAtomAttachmentPointById(atom, text);
    }

    class MolfileNucleotides : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            NucleotidePartsProvider::install();
            load(readFile("biopolymer/nucleotides_v3000.mol"), mol);
        }

        Molecule mol;
    };
}

TEST_F(MolfileNucleotides, SplitsEachNucleotideIntoPhosphateSugarAndBase)
{
    // Atoms 0..2 were the nucleotides and are now their phosphates.
    struct Case
    {
        // The original atom index stays with the phosphate, so it serves as the starting point for
        // finding the two new atoms.
        int phosphate;
        const char* base;
        int seqId;
    } cases[] = {{0, "A", 1}, {1, "A", 2}, {2, "C", 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.phosphate);
        EXPECT_STREQ(mol.getTemplateAtom(c.phosphate), "P");
        EXPECT_STREQ(mol.getTemplateAtomClass(c.phosphate), "PHOSPHATE");
        EXPECT_EQ(mol.getTemplateAtomSeqid(c.phosphate), c.seqId);
        const int sugar = pointTo(mol, c.phosphate, "Br");
        // Stops the test on a missing point, because the negative result would be used as an atom
        // index next.
        ASSERT_GE(sugar, 0);
        EXPECT_STREQ(mol.getTemplateAtom(sugar), "dR");
        EXPECT_STREQ(mol.getTemplateAtomClass(sugar), "SUGAR");
        const int base = pointTo(mol, sugar, "Cx");
        ASSERT_GE(base, 0);
        EXPECT_STREQ(mol.getTemplateAtom(base), c.base);
        EXPECT_NE(mol.findEdgeIndex(c.phosphate, sugar), -1);
        EXPECT_NE(mol.findEdgeIndex(sugar, base), -1);
        EXPECT_STREQ(mol.getTemplateAtomClass(base), "BASE");
        // The phosphate keeps the nucleotide's number, and sugar and base take the next one: for
        // phosphate 0 that is 1, then 2 and 2.
        EXPECT_EQ(mol.getTemplateAtomSeqid(sugar), c.seqId + 1);
        EXPECT_EQ(mol.getTemplateAtomSeqid(base), c.seqId + 1);
        // Sugar "Al" back to the phosphate, base "Al" back to the sugar.
        EXPECT_EQ(pointTo(mol, sugar, "Al"), c.phosphate);
        EXPECT_EQ(pointTo(mol, base, "Al"), sugar);
        // The base sits one unit below the sugar.
        EXPECT_FLOAT_EQ(mol.getAtomXyz(base).y, mol.getAtomXyz(sugar).y - 1.0f);
    }
}

TEST_F(MolfileNucleotides, TheChainRunsFromSugarToTheNextPhosphate)
{
    // Only the first two phosphates have a successor; the third ends the chain and is checked
    // after the loop.
    for (int phosphate : {0, 1})
    {
        SCOPED_TRACE(phosphate);
        const int sugar = pointTo(mol, phosphate, "Br");
        const int next = phosphate + 1;
        EXPECT_EQ(pointTo(mol, sugar, "Br"), next);
        EXPECT_EQ(pointTo(mol, next, "Al"), sugar);
        EXPECT_NE(mol.findEdgeIndex(sugar, next), -1);
        // The former bond between neighbouring nucleotides must be gone, or the phosphates would
        // be joined past the sugar.
        EXPECT_EQ(mol.findEdgeIndex(phosphate, next), -1);
        // Placed halfway between its phosphate and the next.
        EXPECT_FLOAT_EQ(mol.getAtomXyz(sugar).x, 2.0f * phosphate + 1.0f);
    }
    // At the chain's end the sugar goes one unit to the right of the phosphate.
    const int lastSugar = pointTo(mol, 2, "Br");
    EXPECT_EQ(pointTo(mol, lastSugar, "Br"), -1);
    EXPECT_FLOAT_EQ(mol.getAtomXyz(lastSugar).x, 5.0f);
}

TEST_F(MolfileNucleotides, PartTemplatesEnterOnceAndUnknownNucleotidesStay)
{
    std::map<std::string, int> groups; // name -> template id
    for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
    {
        const TGroup& g = mol.tgroups.getTGroup(i);
        groups[text(g.template_name)] = g.template_id;
    }
    // The split nucleotides' own groups are gone; the unknown one keeps its group and id.
    EXPECT_EQ(groups.size(), 5u);
    // Asked before the subscript below, which would insert a missing name. The five groups are
    // phosphate, sugar, the bases A and C, and Xyz.
    EXPECT_EQ(groups.count("Xyz"), 1u);
    EXPECT_EQ(groups["Xyz"], 9);
    EXPECT_STREQ(mol.getTemplateAtom(3), "Xyz");
    EXPECT_STREQ(mol.getTemplateAtomClass(3), "RNA");
    // Both phosphates share one group, and so do the sugars; ids are pool index + 1.
    EXPECT_EQ(mol.getTemplateAtomTemplateIndex(0), mol.getTemplateAtomTemplateIndex(1));
    // The map merges groups of equal name and could hide a duplicate, so sharing is checked on the
    // atoms' template indices.
    EXPECT_EQ(mol.getTemplateAtomTemplateIndex(pointTo(mol, 0, "Br")), mol.getTemplateAtomTemplateIndex(pointTo(mol, 1, "Br")));
    for (int atom : {0, pointTo(mol, 0, "Br")})
    {
        const int index = mol.getTemplateAtomTemplateIndex(atom);
        EXPECT_EQ(mol.tgroups.getTGroup(index).template_id, index + 1);
        EXPECT_NE(mol.tgroups.getTGroup(index).fragment, nullptr);
    }
}

TEST_F(MolfileNucleotides, WriteReadWriteIsStable)
{
    for (const char* name : {"biopolymer/nucleotides_v3000.mol", "molfile/templates_v3000.mol"})
    {
        SCOPED_TRACE(name);
        Molecule first;
        load(readFile(name), first);
        const std::string once = save(first);
        // Makes sure that templates were written at all; otherwise two texts without them could
        // agree and prove little.
        EXPECT_NE(once.find("M  V30 BEGIN TEMPLATE"), std::string::npos);
        Molecule second;
        load(once, second);
        // The comparison is with the first output, not the input file, as loading may already
        // change the molecule. For the nucleotide file it also shows that split parts are not
        // split again.
        EXPECT_EQ(save(second), once);
    }
}
