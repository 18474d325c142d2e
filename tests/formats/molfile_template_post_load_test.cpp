/*
 * Checks what loading does with monomers in V3000 files: a superatom drawn in full is folded into
 * one template atom when the file brings templates, and is left alone otherwise. The texts are put
 * together from a structure, an optional TEMPLATE block and the closing "M  END", then go through
 * the loader into a Molecule, whose atoms, superatoms and template groups are compared with what
 * is expected. The second test starts from monomers that are template atoms already and asks for
 * the full drawing, which fails for the one that has no template.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // An alanine drawn in full as a superatom between two methyl groups.
    const char* const EXPANDED_ALA = R"(expanded Ala
  -VELMOR-01000000002D

  0  0  0  0  0  0  0  0  0  0  0 V3000
M  V30 BEGIN CTAB
M  V30 COUNTS 7 6 1 0 0
M  V30 BEGIN ATOM
M  V30 1 C 0.0 0.0 0.0 0
M  V30 2 N 1.0 0.0 0.0 0
M  V30 3 C 2.0 0.0 0.0 0
M  V30 4 C 2.0 1.0 0.0 0
M  V30 5 C 3.0 0.0 0.0 0
M  V30 6 O 3.0 -1.0 0.0 0
M  V30 7 C 4.0 0.0 0.0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 2 1 2 3
M  V30 3 1 3 4
M  V30 4 1 3 5
M  V30 5 2 5 6
M  V30 6 1 5 7
M  V30 END BOND
M  V30 BEGIN SGROUP
M  V30 1 SUP 1 ATOMS=(5 2 3 4 5 6) XBONDS=(2 1 6) LABEL=Ala CLASS=AA
M  V30 END SGROUP
M  V30 END CTAB
)";

    // Holds no header and no "M  END", so it fits between a structure's END CTAB line and the end
    // of the file. Its number, 5, is the largest template id in the loaded text, and the id
    // expected for Ala is counted from it.
    const char* const GLY_TEMPLATE = R"(M  V30 BEGIN TEMPLATE
M  V30 TEMPLATE 5 AA/Gly/G/
M  V30 BEGIN CTAB
M  V30 COUNTS 2 1 1 0 0
M  V30 BEGIN ATOM
M  V30 1 N 0.0 0.0 0.0 0
M  V30 2 C 1.0 0.0 0.0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 END BOND
M  V30 BEGIN SGROUP
M  V30 1 SUP 1 ATOMS=(2 1 2) XBONDS=(0) LABEL=Gly CLASS=AA
M  V30 END SGROUP
M  V30 END CTAB
M  V30 END TEMPLATE
)";

    void load(const std::string& text, Molecule& mol)
    {
        BufferScanner scanner(text.c_str(), static_cast<int>(text.size()));
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
    }
}

TEST(MolfileTemplatePostLoad, CollapsesMonomerSuperatomsWhenTemplatesAreAround)
{
    struct Case
    {
        const char* name;
        bool withTemplates;
        int templateAtoms;
    } cases[] = {
        {"a template block: the superatom becomes a template atom", true, 1},
        {"no templates and no library: the superatom stays", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        // EXPANDED_ALA stops after its END CTAB line, so the closing "M  END" is added here in
        // both cases, after the template block if there is one.
        load(std::string(EXPANDED_ALA) + (c.withTemplates ? GLY_TEMPLATE : "") + "M  END\n", mol);
        EXPECT_EQ(mol.countTemplateAtoms(), c.templateAtoms);
        if (!c.withTemplates)
        {
            EXPECT_EQ(mol.vertexCount(), 7);
            EXPECT_EQ(mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SUP), 1);
            continue;
        }
        // The five atoms 2 to 6 of Ala give way to one template atom, which leaves 7 - 5 + 1 = 3
        // with the two methyl carbons.
        EXPECT_EQ(mol.vertexCount(), 3);
        const int ala = mol.tgroups.findTGroup("Ala");
        ASSERT_GE(ala, 0);
        // Ids continue after the largest one of the file.
        EXPECT_EQ(mol.tgroups.getTGroup(ala).template_id, 6);
        // The template body read from the file keeps its superatom.
        const int gly = mol.tgroups.findTGroup("Gly");
        ASSERT_GE(gly, 0);
        EXPECT_EQ(mol.tgroups.getTGroup(gly).fragment->sgroups.getSGroupCount(SGroup::SG_TYPE_SUP), 1);
    }
}

TEST(MolfileTemplatePostLoad, MonomerWithoutATemplateIsNamedWhenDrawnInFull)
{
    // An SCSR file whose template block holds Gly only, while its atoms name Ala and Gly.
    const std::string text = std::string("Ala-Gly\n  -VELMOR-01000000002D\n\n"
                                         "  0  0  0  0  0  0  0  0  0  0  0 V3000\n"
                                         "M  V30 BEGIN CTAB\n"
                                         "M  V30 COUNTS 2 1 0 0 0\n"
                                         "M  V30 BEGIN ATOM\n"
                                         "M  V30 1 Ala 0.0 0.0 0.0 0 CLASS=AA SEQID=1 ATTCHORD=(2 2 Br)\n"
                                         "M  V30 2 Gly 1.0 0.0 0.0 0 CLASS=AA SEQID=2 ATTCHORD=(2 1 Al)\n"
                                         "M  V30 END ATOM\n"
                                         "M  V30 BEGIN BOND\n"
                                         "M  V30 1 1 1 2\n"
                                         "M  V30 END BOND\n"
                                         "M  V30 END CTAB\n") +
                             GLY_TEMPLATE + "M  END\n";
    Molecule mol;
    load(text, mol);
    EXPECT_EQ(mol.countTemplateAtoms(), 2);
    std::string message;
    try
    {
        mol.transformSCSRtoFullCTAB();
    }
    catch (const BaseMolecule::Error& e)
    {
        message = e.message();
    }
    // The message stays empty if nothing is thrown, so this comparison also fails when the
    // expansion goes through.
    EXPECT_EQ(message, "molecule: monomer Ala has no template");
}
