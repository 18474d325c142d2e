/*
 * Checks two steps on molecules with templates: numbering template atoms along their chains, and
 * turning an occurrence of a template fragment into a superatom S-group. For the numbering, a
 * table of links is built into a molecule, the fill method runs, and the sequence ids are read
 * back per atom. For the superatom, makeTemplate builds a small fragment with its S-groups, the
 * method takes it with the occurrence atoms and a mapping, and the new S-group is inspected. The
 * refusal cases also require that the exception leaves no S-group behind in the target molecule.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mini_smiles.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"
#include "record_text.h"

using namespace velmor;
using velmor::test::setText;
using velmor::test::text;

namespace
{
    // The using-declarations only change access, so that the tests can call both members directly.
    class TestMolecule : public Molecule
    {
    public:
        using BaseMolecule::_createSGroupFromFragment;
        using BaseMolecule::_fillTemplateSeqIds;
    };

    // A link from -> to through point id of from, with a bond unless noBond.
    struct Link
    {
        // One entry gives one direction: joining atoms 2 and 0 both ways takes {2, "Br", 0} and
        // {0, "Al", 2}.
        int from;
        const char* id;
        int to;
    };

    // Expects an empty molecule, since links name atoms by index and the new atoms must be 0 to
    // atoms - 1.
    void buildChains(TestMolecule& mol, int atoms, const std::vector<Link>& links)
    {
        for (int i = 0; i < atoms; i++)
            mol.addTemplateAtom("Ala");
        for (const Link& l : links)
        {
            mol.setTemplateAtomAttachmentOrder(l.from, l.to, l.id);
            // The entry for the opposite direction finds the bond already there, so a linked pair
            // gets exactly one bond.
            if (mol.findEdgeIndex(l.from, l.to) == -1)
                mol.addBond(l.from, l.to, 1);
        }
    }
}

TEST(TemplateSeqIds, NumbersChainsFromTheirStartAndIgnoresCrossLinks)
{
    struct Case
    {
        const char* name;
        int atoms;
        std::vector<Link> links;
        // In the first case atom 2 has no "Al" link, so it starts the chain with 1; "Br" leads to
        // atom 0 with 2 and on to atom 1 with 3, which reads {2, 3, 1} by atom index. The count
        // runs on into the next chain, so atoms 3 and 4 get 4 and 5.
        std::vector<int> expected; // per atom
    } cases[] = {
        {"one chain written out of index order: 2 -> 0 -> 1",
         3,
         {{2, "Br", 0}, {0, "Al", 2}, {0, "Br", 1}, {1, "Al", 0}},
         {2, 3, 1}},
        {"two chains, chain after chain",
         5,
         {{2, "Br", 0}, {0, "Al", 2}, {0, "Br", 1}, {1, "Al", 0}, {3, "Br", 4}, {4, "Al", 3}},
         {2, 3, 1, 4, 5}},
        {"a cross-link between the chains does not carry the walk across",
         5,
         {{2, "Br", 0},
          {0, "Al", 2},
          {0, "Br", 1},
          {1, "Al", 0},
          {3, "Br", 4},
          {4, "Al", 3},
          {0, "Cx", 4},
          {4, "Cx", 0}},
         {2, 3, 1, 4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestMolecule mol;
        buildChains(mol, c.atoms, c.links);
        mol._fillTemplateSeqIds();
        std::vector<int> ids;
        for (int v = 0; v < c.atoms; v++)
            ids.push_back(mol.getTemplateAtomSeqid(v));
        EXPECT_EQ(ids, c.expected);
        // The cross-link bond itself stays in the molecule.
        for (const Link& l : c.links)
            EXPECT_NE(mol.findEdgeIndex(l.from, l.to), -1);
    }
}

// Plain SMILES atoms are not template atoms, so the call must finish normally and create none.
TEST(TemplateSeqIds, MoleculeWithoutTemplateAtomsIsLeftAlone)
{
    TestMolecule mol;
    test::readMiniSmiles("CCO", mol);
    mol._fillTemplateSeqIds();
    EXPECT_EQ(mol.countTemplateAtoms(), 0);
}

namespace
{
    // Fragment: N-C-C(=O)-O with base superatom over atoms 0..3 and leaving group {4};
    // points "Al" on 0 (leaving -1) and "Br" on 2 leaving 4 through a bond of order
    // bondToLeaving.
    void makeTemplate(TGroup& tg, int bondToLeaving, bool dataBase, bool secondBase)
    {
        setText(tg.template_name, "Gly");
        setText(tg.template_class, "AA");
        setText(tg.natreplace, "AA/G");
        auto fragment = std::make_unique<Molecule>();
        // Both strings number the atoms alike (N 0, C 1, C 2, O 3, O 4), so only the order of bond
        // 2-4 differs between them.
        test::readMiniSmiles(bondToLeaving == 2 ? "NCC(=O)=O" : "NCC(=O)O", *fragment);
        const int b = fragment->sgroups.addSGroup(dataBase ? SGroup::SG_TYPE_DAT : SGroup::SG_TYPE_SUP);
        SGroup& base = fragment->sgroups.getSGroup(b);
        for (int a : {0, 1, 2, 3})
            base.atoms.push(a);
        // The cast below holds only for a group created as SG_TYPE_SUP; a data group gets no label
        // and no points.
        if (!dataBase)
        {
            Superatom& sup = static_cast<Superatom&>(base);
            setText(sup.label, "Gly");
            Superatom::_AttachmentPoint& al = sup.attachment_points.at(sup.attachment_points.add());
            al.atom = 0;
            al.leaving_atom = -1;
            setText(al.id, "Al");
            Superatom::_AttachmentPoint& br = sup.attachment_points.at(sup.attachment_points.add());
            br.atom = 2;
            br.leaving_atom = 4;
            setText(br.id, "Br");
        }
        // Without a class name this group counts as another base beside the first, which the
        // second refusal case needs.
        if (secondBase)
            fragment->sgroups.getSGroup(fragment->sgroups.addSGroup(SGroup::SG_TYPE_SUP)).atoms.push(1);
        // The class name LGRP sets this group apart, so a well-formed template holds two
        // superatoms but only one base.
        const int l = fragment->sgroups.addSGroup(SGroup::SG_TYPE_SUP);
        Superatom& lg = static_cast<Superatom&>(fragment->sgroups.getSGroup(l));
        lg.atoms.push(4);
        setText(lg.class_name, "LGRP");
        tg.fragment = std::move(fragment);
    }
}

// Point "Br" sits on template atom 2, which maps to atom 3 of the molecule, and the neighbour of
// atom 3 outside the occurrence is atom 5. With both bonds single the point is recorded as {"Br",
// 5}; a double template bond does not match the single bond 3-5, so no point results.
TEST(FragmentSuperatom, RecordsPointsWhereTheOccurrenceIsBonded)
{
    struct Case
    {
        const char* name;
        int bondToLeaving;
        std::map<std::string, int> expected; // point id -> leaving atom in the molecule
    } cases[] = {
        {"single bonds on both sides", 1, {{"Br", 5}}},
        {"template bond to the leaving atom is double, the molecule's single", 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TGroup tg;
        makeTemplate(tg, c.bondToLeaving, false, false);
        TestMolecule mol;
        // 0 C outside; 1 N, 2 CA, 3 C, 4 =O of the occurrence; 5 N outside
        test::readMiniSmiles("CNCC(=O)NC", mol);
        Array<int> atoms;
        for (int a : {1, 2, 3, 4})
            atoms.push(a);
        Array<int> mapping;
        // Indexed by template atom; -1 says that leaving atom 4 has no counterpart inside the
        // occurrence.
        for (int a : {1, 2, 3, 4, -1})
            mapping.push(a);
        const int index = mol._createSGroupFromFragment(atoms, tg, mapping);
        Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(index));
        EXPECT_EQ(text(sup.label), "Gly");
        EXPECT_EQ(text(sup.class_name), "AA");
        EXPECT_EQ(text(sup.natreplace), "AA/G");
        // Keyed by id, so the order of the points in the pool does not matter.
        std::map<std::string, int> points;
        for (int i = sup.attachment_points.begin(); i != sup.attachment_points.end();
             i = sup.attachment_points.next(i))
            points[text(sup.attachment_points.at(i).id)] = sup.attachment_points.at(i).leaving_atom;
        // "Al" has no leaving atom in the template, so no bond order to compare: no point.
        EXPECT_EQ(points, c.expected);
        // One crossing bond per recorded point: bond 0-1 on the "Al" side must not be listed
        // either.
        EXPECT_EQ(sup.bonds.size(), static_cast<int>(c.expected.size()));
    }
}

TEST(FragmentSuperatom, RefusesTemplatesWithoutOneSuperatomBase)
{
    struct Case
    {
        bool dataBase;
        bool secondBase;
        const char* message;
    } cases[] = {
        {true, false,
         "molecule: _createSGroupFromFragment(): wrong template structure found (base SGroup is not Superatom type)"},
        {false, true,
         "molecule: _createSGroupFromFragment(): wrong template structure found (more then one base SGroup detected)"},
    };
    for (const Case& c : cases)
    {
        TGroup tg;
        makeTemplate(tg, 1, c.dataBase, c.secondBase);
        TestMolecule mol;
        test::readMiniSmiles("CNCC(=O)NC", mol);
        // Both arrays stay empty, because the template is refused for its structure alone.
        Array<int> atoms;
        Array<int> mapping;
        // Stays empty when nothing is thrown, and the comparison below then fails.
        std::string message;
        try
        {
            mol._createSGroupFromFragment(atoms, tg, mapping);
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(mol.sgroups.getSGroupCount(), 0);
    }
}
