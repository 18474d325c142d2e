/*
 * Replaces amino acid residues in full structures by template atoms, expands them again, and
 * checks how the switches on the molecule change the outcome. The helpers build templates as small
 * molecules whose superatoms mark the residue, its two attachment points and the groups that leave
 * on bonding. A test loads a structure, sets its scsr_ switches before calling
 * transformFullCTABtoSCSR, because that call reads them, and then inspects template atoms,
 * superatoms and sequence ids. Round trips compare the InChI taken before the first transformation
 * with the one taken after transformSCSRtoFullCTAB, which does not depend on atom numbering. The
 * fixture installs the match provider before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "descriptors/inchi_wrapper.h"
#include "descriptors/template_match_provider.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // The length includes the terminating zero, so the stored text can be read back as a C string
    // through ptr().
    void setText(Array<char>& target, const char* value)
    {
        target.copy(value, static_cast<int>(std::strlen(value)) + 1);
    }

    void loadSmiles(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // An amino acid written as [H]N...C(=O)O: atom 0 the hydrogen leaving the nitrogen (atom
    // 1, point "Al"), the last atom the hydroxyl leaving the carbonyl carbon (point "Br").
    struct AminoAcid
    {
        const char* name;
        const char* alias;
        const char* cls;
        const char* smiles;
        // Index of the carbonyl carbon in the SMILES, counting the explicit hydrogen as atom 0. It
        // must be kept in step with the SMILES, because makeTemplate attaches the "Br" point to
        // it.
        int carbonyl;
    };

    // In glycine the atoms run H 0, N 1, C 2, C 3, O 4, O 5, so the carbonyl carbon is 3. In
    // phenylalanine the side chain takes atoms 3 to 9 and moves it to 10.
    const AminoAcid GLY{"Gly", "G", "AA", "[H]NCC(=O)O", 3};
    const AminoAcid PHE{"Phe", "F", "AA", "[H]NC(CC1=CC=CC=C1)C(=O)O", 10};

    // With dataBase set, the residue is marked by a data S-group without label or attachment
    // points, the malformed template that the transformation has to refuse. The leaving groups are
    // added in both cases.
    std::unique_ptr<TGroup> makeTemplate(const AminoAcid& aa, bool dataBase = false)
    {
        auto tg = std::make_unique<TGroup>();
        setText(tg->template_name, aa.name);
        setText(tg->template_class, aa.cls);
        setText(tg->alias, aa.alias);
        auto fragment = std::make_unique<Molecule>();
        loadSmiles(aa.smiles, *fragment);
        const int last = fragment->vertexEnd() - 1;
        const int b = fragment->sgroups.addSGroup(dataBase ? SGroup::SG_TYPE_DAT : SGroup::SG_TYPE_SUP);
        SGroup& base = fragment->sgroups.getSGroup(b);
        // Both end atoms are left out because they leave when the residue is bonded. For glycine
        // last is 5, so the base holds atoms 1 to 4.
        for (int a = 1; a < last; a++)
            base.atoms.push(a);
        if (!dataBase)
        {
            Superatom& sup = static_cast<Superatom&>(base);
            setText(sup.label, aa.name);
            setText(sup.class_name, aa.cls);
            // Each point names the atom that keeps the bond and the atom that gives way to it: the
            // nitrogen loses the hydrogen at "Al", the carbonyl carbon loses the hydroxyl at "Br".
            Superatom::_AttachmentPoint& al = sup.attachment_points.at(sup.attachment_points.add());
            al.atom = 1;
            al.leaving_atom = 0;
            setText(al.id, "Al");
            Superatom::_AttachmentPoint& br = sup.attachment_points.at(sup.attachment_points.add());
            br.atom = aa.carbonyl;
            br.leaving_atom = last;
            setText(br.id, "Br");
        }
        // Each leaving atom gets a superatom of its own with class "LGRP", beside the base and not
        // inside it.
        for (int leaving : {0, last})
        {
            Superatom& lg = static_cast<Superatom&>(fragment->sgroups.getSGroup(fragment->sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
            lg.atoms.push(leaving);
            setText(lg.label, leaving == 0 ? "H" : "OH");
            setText(lg.class_name, "LGRP");
        }
        // The template group takes ownership of the fragment here, so the fragment must be
        // finished before this step.
        tg->fragment = std::move(fragment);
        return tg;
    }

    void templatesOf(const std::vector<const AminoAcid*>& acids, PtrArray<TGroup>& out)
    {
        for (const AminoAcid* aa : acids)
            out.add(makeTemplate(*aa));
    }

    // The names of the template atoms in sequence-id order (atom order when unset).
    std::vector<std::string> sequence(Molecule& mol)
    {
        // The map sorts by sequence id. If two template atoms carried the same id, the later would
        // replace the earlier and the list would come out short, which the callers' comparisons
        // would reveal.
        std::map<int, std::string> bySeqId;
        // Atoms without an id get keys from 1000 upwards, so they keep their atom order and follow
        // the numbered ones as long as real ids stay below 1000.
        int unset = 1000;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.isTemplateAtom(v))
            {
                const int id = mol.getTemplateAtomSeqid(v);
                bySeqId[id > 0 ? id : unset++] = mol.getTemplateAtom(v);
            }
        std::vector<std::string> out;
        for (const auto& e : bySeqId)
            out.push_back(e.second);
        return out;
    }

    class FullStructureToTemplates : public ::testing::Test
    {
    protected:
        // Runs before each test, so no test relies on another having installed the provider first.
        void SetUp() override
        {
            TemplateMatchProvider::install();
        }
    };
}

TEST_F(FullStructureToTemplates, ReplacesPeptideResiduesByTemplateAtoms)
{
    struct Case
    {
        const char* smiles;
        std::vector<const AminoAcid*> templates;
        bool exactOnly;
        std::vector<std::string> expected; // in sequence order
        // Template groups are counted once per template used, not per residue: three glycines
        // leave 1, phenylalanine with glycine leaves 2, and a structure without a match leaves 0.
        int tgroups;
    } cases[] = {
        {"NCC(=O)NCC(=O)NCC(=O)O", {&GLY}, false, {"Gly", "Gly", "Gly"}, 1},
        {"NCC(=O)NCC(=O)NCC(=O)O", {&GLY}, true, {"Gly", "Gly", "Gly"}, 1},
        // The larger template is tried first, whatever the list's order.
        {"NC(CC1=CC=CC=C1)C(=O)NCC(=O)O", {&GLY, &PHE}, false, {"Phe", "Gly"}, 2},
        // The residues are numbered from the chain's start, not by atom index.
        {"OC(=O)CNC(=O)C(CC1=CC=CC=C1)N", {&GLY, &PHE}, false, {"Phe", "Gly"}, 2},
        {"CCO", {&GLY}, false, {}, 0},
        {"NCC(=O)O", {}, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.smiles) + (c.exactOnly ? " exact pass only" : ""));
        Molecule mol;
        loadSmiles(c.smiles, mol);
        mol.scsr_exact_pass_only = c.exactOnly;
        PtrArray<TGroup> templates;
        templatesOf(c.templates, templates);
        // The return value is 0 even for the rows in which nothing is replaced, so it cannot be
        // used to tell whether a template matched.
        EXPECT_EQ(mol.transformFullCTABtoSCSR(templates), 0);
        EXPECT_EQ(sequence(mol), c.expected);
        EXPECT_EQ(mol.tgroups.getTGroupCount(), c.tgroups);
        if (c.expected.empty())
            continue;
        // Only template atoms remain, chained "Br" to "Al" by bonds.
        EXPECT_EQ(mol.vertexCount(), static_cast<int>(c.expected.size()));
        // A linear chain of n residues has n - 1 bonds: three glycines are joined by two.
        EXPECT_EQ(mol.edgeCount(), static_cast<int>(c.expected.size()) - 1);
        Array<char> al, br;
        setText(al, "Al");
        setText(br, "Br");
        int starts = 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            // The neighbour on the carbonyl side, or -1 at the end of the chain. For a neighbour
            // that exists, the link must be a real bond and must lead back through the neighbour's
            // "Al" point.
            const int next = mol.getTemplateAtomAttachmentPointById(v, br);
            if (mol.getTemplateAtomAttachmentPointById(v, al) == -1)
                starts++;
            if (next == -1)
                continue;
            EXPECT_NE(mol.findEdgeIndex(v, next), -1);
            EXPECT_EQ(mol.getTemplateAtomAttachmentPointById(next, al), v);
            // Sequence ids are given only when both passes run, and then rise by one along each
            // link. After the exact pass alone they stay at -1, and sequence() falls back to atom
            // order.
            if (!c.exactOnly)
                EXPECT_EQ(mol.getTemplateAtomSeqid(next), mol.getTemplateAtomSeqid(v) + 1);
            else
                EXPECT_EQ(mol.getTemplateAtomSeqid(v), -1);
        }
        // One residue without an "Al" neighbour means one start. Together with the bond count this
        // shows a single unbroken chain.
        EXPECT_EQ(starts, 1);
    }
}

TEST_F(FullStructureToTemplates, LeavesUnmatchedBondsAsTheyWereFound)
{
    for (bool exactOnly : {true, false})
    {
        SCOPED_TRACE(exactOnly ? "exact pass only" : "both passes");
        Molecule mol;
        loadSmiles("NC(CC1=CC=CC=C1)C(=O)O.C1=CC=CC=C1C", mol);
        std::map<int, int> before;
        // The amino acid takes atoms 0 to 11, so bonds that begin at 13 or higher lie in the
        // second component, which the template does not match. Their orders are recorded before
        // the transformation changes the molecule in place.
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            if (mol.getEdge(b).beg >= 13)
                before[b] = mol.getBondOrder(b);
        mol.scsr_exact_pass_only = exactOnly;
        PtrArray<TGroup> templates;
        templatesOf({&PHE}, templates);
        mol.transformFullCTABtoSCSR(templates);
        EXPECT_EQ(sequence(mol), std::vector<std::string>{"Phe"});
        for (const auto& entry : before)
        {
            if (exactOnly)
                EXPECT_EQ(mol.getBondOrder(entry.first), entry.second) << "bond " << entry.first;
            else
                EXPECT_NE(mol.getBondOrder(entry.first), 4) << "bond " << entry.first;
        }
    }
}

TEST_F(FullStructureToTemplates, PassesOverSmallTemplatesWhenAsked)
{
    // The class is changed on a copy, since GLY is shared by the other tests.
    AminoAcid chemGly = GLY;
    chemGly.cls = "CHEM";
    for (bool skip : {false, true})
    {
        Molecule mol;
        loadSmiles("NCC(=O)NCC(=O)O", mol);
        mol.scsr_skip_small_templates = skip;
        PtrArray<TGroup> templates;
        templatesOf({&chemGly}, templates);
        mol.transformFullCTABtoSCSR(templates);
        // The template matches both residues of the dipeptide, so 0 against 2 shows that the
        // switch alone decides whether it is applied.
        EXPECT_EQ(mol.countTemplateAtoms(), skip ? 0 : 2);
    }
}

TEST_F(FullStructureToTemplates, RefusesATemplateWhoseBaseIsNoSuperatom)
{
    Molecule mol;
    loadSmiles("NCC(=O)NCC(=O)O", mol);
    PtrArray<TGroup> templates;
    // Passing true gives the template a data S-group as its base.
    templates.add(makeTemplate(GLY, true));
    std::string message;
    try
    {
        mol.transformFullCTABtoSCSR(templates);
    }
    catch (const Exception& e)
    {
        message = e.message();
    }
    // The message starts out empty, so this comparison also fails when no exception is thrown.
    EXPECT_EQ(message, "molecule: Wrong template structure was found (base SGroup is not Superatom type)");
}

TEST_F(FullStructureToTemplates, ExpandsBackToTheSameCompound)
{
    struct Case
    {
        const char* smiles;
        bool exactOnly;
        int templateAtoms;
    } cases[] = {
        {"NCC(=O)NC(CC1=CC=CC=C1)C(=O)NCC(=O)O", false, 3},
        {"NCC(=O)NC(CC1=CC=CC=C1)C(=O)NCC(=O)O", true, 3},
        // A methyl ester on the C terminus: the hydroxyl's place is taken by a plain atom.
        {"NCC(=O)NCC(=O)OC", false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        loadSmiles(c.smiles, mol);
        InchiWrapper inchi;
        Array<char> expected;
        // The reference has to be taken now, because the transformations below change this same
        // molecule.
        inchi.saveMoleculeIntoInchi(mol, expected);

        mol.scsr_exact_pass_only = c.exactOnly;
        PtrArray<TGroup> templates;
        templatesOf({&GLY, &PHE}, templates);
        mol.transformFullCTABtoSCSR(templates);
        // Without this count the round trip would also succeed if no residue had been replaced at
        // all.
        EXPECT_EQ(mol.countTemplateAtoms(), c.templateAtoms);

        mol.transformSCSRtoFullCTAB();
        EXPECT_EQ(mol.countTemplateAtoms(), 0);
        Array<char> actual;
        inchi.saveMoleculeIntoInchi(mol, actual);
        EXPECT_STREQ(actual.ptr(), expected.ptr());
    }
}

TEST_F(FullStructureToTemplates, LooseOccurrenceBecomesASuperatomWithItsSequenceId)
{
    // The charged terminus fails the exact search but passes with charges set aside.
    Molecule mol;
    loadSmiles("[NH3+]CC(=O)NCC(=O)O", mol);
    InchiWrapper inchi;
    Array<char> expected;
    inchi.saveMoleculeIntoInchi(mol, expected);

    PtrArray<TGroup> templates;
    templatesOf({&GLY}, templates);
    mol.transformFullCTABtoSCSR(templates);

    // The checks below need a template atom to look at, so the test stops here if there is none.
    ASSERT_EQ(mol.countTemplateAtoms(), 1);
    EXPECT_EQ(mol.tgroups.getTGroupCount(), 1);
    int templateAtom = -1;
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (mol.isTemplateAtom(v))
            templateAtom = v;
    // Numbering runs over both kinds of result: the charged first residue, kept as a superatom,
    // has id 1 and the exactly matched second one has id 2.
    EXPECT_EQ(mol.getTemplateAtomSeqid(templateAtom), 2);
    // A fatal check, because the next statement fetches superatom 0 and casts it.
    ASSERT_EQ(mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SUP), 1);
    Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(0, SGroup::SG_TYPE_SUP));
    EXPECT_STREQ(sup.label.ptr(), "Gly");
    ASSERT_TRUE(sup.seqid.hasValue());
    EXPECT_EQ(sup.seqid.get(), 1);
    // The superatom's carbonyl carbon is bonded to the template atom.
    bool bonded = false;
    // The atoms of the superatom are all tried, so the check does not depend on the position of
    // the carbonyl carbon in its list.
    for (int i = 0; i < sup.atoms.size(); i++)
        bonded = bonded || mol.findEdgeIndex(sup.atoms[i], templateAtom) != -1;
    EXPECT_TRUE(bonded);

    mol.transformSCSRtoFullCTAB();
    Array<char> actual;
    inchi.saveMoleculeIntoInchi(mol, actual);
    // The equal InChI also shows that the charge, set aside for the search, was not lost from the
    // structure.
    EXPECT_STREQ(actual.ptr(), expected.ptr());
}

TEST_F(FullStructureToTemplates, RevertsMonomersBondedToPlainAtomsWhenAsked)
{
    for (bool revert : {false, true})
    {
        SCOPED_TRACE(revert ? "revert" : "keep");
        // The N-methyl group is no monomer: the first residue is bonded to a plain atom.
        Molecule mol;
        loadSmiles("CNCC(=O)NCC(=O)O", mol);
        InchiWrapper inchi;
        Array<char> expected;
        inchi.saveMoleculeIntoInchi(mol, expected);

        mol.scsr_revert_attached_monomers = revert;
        PtrArray<TGroup> templates;
        templatesOf({&GLY}, templates);
        mol.transformFullCTABtoSCSR(templates);
        // Without the switch both residues become template atoms. With it the methylated first one
        // turns back into a superatom, leaving one template atom and one superatom.
        EXPECT_EQ(mol.countTemplateAtoms(), revert ? 1 : 2);
        EXPECT_EQ(mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SUP), revert ? 1 : 0);
        // The second residue still uses the glycine template after the revert, so its group
        // remains in both runs.
        EXPECT_EQ(mol.tgroups.getTGroupCount(), 1);

        mol.transformSCSRtoFullCTAB();
        Array<char> actual;
        inchi.saveMoleculeIntoInchi(mol, actual);
        EXPECT_STREQ(actual.ptr(), expected.ptr());
    }
}
