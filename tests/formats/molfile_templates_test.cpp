// Monomer templates in V3000 Molfiles: the TEMPLATE block the writer produces for the
// template groups its template atoms use, the reader's template lines and bodies, and
// write -> read -> write giving the same text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

#include "molfile_text_support.h"

using namespace velmor;

namespace
{
    using molfile_text_support::load;
    using molfile_text_support::save;

    // Writes mol and returns the message of the error raised, or "no error". On failure, written
    // receives the text put out before the error, if the caller gave one; on success it is left as
    // it was.
    std::string saveError(BaseMolecule& mol, std::string* written = nullptr)
    {
        // Declared outside the try block so that the handler can still read the partial text.
        std::string text;
        try
        {
            StringOutput out(text);
            MolfileSaver saver(out);
            saver.omit_date = true;
            saver.saveBaseMolecule(mol);
        }
        catch (const Exception& e)
        {
            if (written != nullptr)
                *written = text;
            return e.message();
        }
        return "no error";
    }

    std::string loadError(const std::string& text)
    {
        try
        {
            Molecule mol;
            load(text, mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    void setText(Array<char>& target, const char* text)
    {
        // The + 1 copies the terminating zero too, which textOf needs because it reads the array
        // as a C string.
        target.copy(text, static_cast<int>(std::strlen(text)) + 1);
    }

    std::string textOf(const Array<char>& text)
    {
        // An empty array has no terminating zero to stop at, so it becomes an empty string without
        // its pointer being read.
        return text.size() > 0 ? std::string(text.ptr()) : std::string();
    }

    // A template whose body is a two-carbon chain with an oxygen leaving group.
    int addTemplate(BaseMolecule& mol, int id, const char* templateClass, const char* name, const char* alias)
    {
        // Atoms 0 and 1 are the carbons and atom 2 is the oxygen, at x = 0, 1 and 2, joined in a
        // row by two single bonds. One superatom takes atoms 0 and 1 under the template's own name
        // and class, a second takes atom 2 as the leaving group. Tests below count on these 3
        // atoms, 2 bonds and 2 superatoms, so a change here has to be carried over to them.
        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        group.template_id = id;
        setText(group.template_class, templateClass);
        setText(group.template_name, name);
        if (alias != nullptr)
            setText(group.alias, alias);
        // Owned by this function while it is filled, then moved into the group at the end; after
        // that move body is null and must not be used.
        auto body = std::make_unique<Molecule>();
        for (int i = 0; i < 3; i++)
            body->setAtomXyz(body->addAtom(i == 2 ? 8 : 6), static_cast<float>(i), 0, 0);
        body->addBond(0, 1, 1);
        body->addBond(1, 2, 1);
        // The cast is unchecked, so it depends on the type name passed to addSGroup being "SUP".
        Superatom& base = static_cast<Superatom&>(body->sgroups.getSGroup(body->sgroups.addSGroup("SUP")));
        base.atoms.push(0);
        base.atoms.push(1);
        setText(base.label, name);
        setText(base.class_name, templateClass);
        Superatom& leaving = static_cast<Superatom&>(body->sgroups.getSGroup(body->sgroups.addSGroup("SUP")));
        leaving.atoms.push(2);
        setText(leaving.label, "OH");
        setText(leaving.class_name, "LGRP");
        group.fragment = std::move(body);
        return index;
    }

    // Adds the atom alone and returns its index for bonds and attachment points. The template is
    // added separately with addTemplate, whose class must match and whose name or alias must equal
    // the name given here.
    int addMonomer(Molecule& mol, const char* name, const char* templateClass, float x)
    {
        const int atom = mol.addTemplateAtom(name);
        mol.setTemplateAtomClass(atom, templateClass);
        mol.setAtomXyz(atom, x, 0, 0);
        return atom;
    }

    // Ala-Gly joined Br to Al, with the templates they use and one they do not.
    void buildDipeptide(Molecule& mol)
    {
        const int ala = addMonomer(mol, "Ala", "AA", 0);
        const int gly = addMonomer(mol, "G", "AA", 1.5f);
        mol.setTemplateAtomSeqid(ala, 1);
        mol.setTemplateAtomSeqid(gly, 2);
        mol.addBond(ala, gly, 1);
        // Each end of the bond carries its own label, so two calls are needed: the first says how
        // Ala is attached towards Gly, the second how Gly is attached towards Ala.
        mol.setTemplateAtomAttachmentOrder(ala, gly, "Br");
        mol.setTemplateAtomAttachmentOrder(gly, ala, "Al");
        TGroup& alanine = mol.tgroups.getTGroup(addTemplate(mol, 1, "AA", "Ala", "A"));
        setText(alanine.comment, "a comment with blanks");
        setText(alanine.full_name, "L alanine");
        setText(alanine.natreplace, "AA/A");
        addTemplate(mol, 2, "AA", "Gly", "G"); // found by its alias
        addTemplate(mol, 3, "AA", "Ser", "S"); // used by no atom
    }

    // An empty molecule's file with text put in before its "M  END".
    std::string withBlock(const std::string& block)
    {
        Molecule empty;
        std::string text = save(empty, MolfileSaver::MODE_3000);
        // The search runs from the back so that the closing line is the one found, and the block
        // lands after the empty molecule's table.
        return text.insert(text.rfind("M  END\n"), block);
    }

    // The smallest body used with a TEMPLATE line: one carbon and an empty bond block. The reading
    // tests expect one atom per template because of it, and one test replaces its atom line by
    // exact text.
    const char* const BODY = "M  V30 BEGIN CTAB\n"
                             "M  V30 COUNTS 1 0 0 0 0\n"
                             "M  V30 BEGIN ATOM\n"
                             "M  V30 1 C 0.0 0.0 0.0 0\n"
                             "M  V30 END ATOM\n"
                             "M  V30 BEGIN BOND\n"
                             "M  V30 END BOND\n"
                             "M  V30 END CTAB\n";
}

TEST(MolfileTemplatesTest, WritesTheTemplatesItsTemplateAtomsUse)
{
    Molecule mol;
    buildDipeptide(mol);
    const std::string text = save(mol);
    // The first END CTAB closes the molecule's own table, since the templates follow it. The 16 is
    // the length of that line with its line end, so block starts at the next line.
    const std::string block = text.substr(text.find("M  V30 END CTAB\n") + 16);
    EXPECT_EQ(block.compare(0, 22, "M  V30 BEGIN TEMPLATE\n"), 0) << text;
    // The long line is continued on a second one: a hyphen after 77 characters marks the cut, and
    // the next line opens with its own "M  V30 ". The cut falls inside a keyword, so FULLNAME
    // appears as "F-" and "ULLNAME".
    EXPECT_NE(block.find("M  V30 TEMPLATE 1 AA/Ala/A/ NATREPLACE=AA/A COMMENT=\"a comment with blanks\" "
                         "F-\nM  V30 ULLNAME=\"L alanine\"\nM  V30 BEGIN CTAB\n"),
              std::string::npos)
        << text;
    EXPECT_NE(block.find("M  V30 TEMPLATE 2 AA/Gly/G/\nM  V30 BEGIN CTAB\n"), std::string::npos) << text;
    EXPECT_EQ(block.find("Ser"), std::string::npos) << text;
    // The three closing lines are 16, 20 and 7 characters long with their line ends, 43 in all, so
    // nothing may stand between or after them.
    EXPECT_EQ(block.substr(block.size() - 43), "M  V30 END CTAB\nM  V30 END TEMPLATE\nM  END\n") << text;
}

TEST(MolfileTemplatesTest, WritesTemplateLines)
{
    struct Case
    {
        const char* name;
        const char* templateClass;
        const char* templateName;
        const char* alias;
        const char* natreplace;
        // Ends with a line end, so that anything extra written after the last field makes the
        // search fail.
        const char* line;
    };
    const Case cases[] = {
        {"CHEM is written as LINKER", "CHEM", "PEG", nullptr, nullptr, "M  V30 TEMPLATE 7 LINKER/PEG\n"},
        {"AA/X keeps only the slash of the alias", "AA", "Xxx", "X", "AA/X",
         "M  V30 TEMPLATE 7 AA/Xxx/ NATREPLACE=AA/X\n"},
        {"an amino acid alias is closed by a slash", "dAA", "dAla", "a", nullptr, "M  V30 TEMPLATE 7 dAA/dAla/a/\n"},
        {"another class has an open alias", "RNA", "Ade", "A", nullptr, "M  V30 TEMPLATE 7 RNA/Ade/A\n"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        // Without an atom of this name and class beside it the group would not count as used, and
        // the test would not show how used templates are written.
        addMonomer(mol, c.templateName, c.templateClass, 0);
        TGroup& group = mol.tgroups.getTGroup(addTemplate(mol, 7, c.templateClass, c.templateName, c.alias));
        if (c.natreplace != nullptr)
            setText(group.natreplace, c.natreplace);
        const std::string text = save(mol);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
    }
}

TEST(MolfileTemplatesTest, WritesATemplateBlockOnlyWhereTemplateAtomsNeedIt)
{
    // Template groups without template atoms beside an ordinary atom: no block.
    Molecule plain;
    // The carbon matters: it makes the molecule non-empty, so groups are written according to use,
    // and here no atom uses one.
    plain.addAtom(6);
    addTemplate(plain, 1, "AA", "Ala", "A");
    EXPECT_EQ(save(plain).find("TEMPLATE"), std::string::npos);

    // The same groups on a molecule without atoms are all written.
    Molecule none;
    addTemplate(none, 1, "AA", "Ala", "A");
    addTemplate(none, 2, "AA", "Gly", "G");
    const std::string text = save(none);
    EXPECT_NE(text.find("M  V30 TEMPLATE 1 AA/Ala/A/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M  V30 TEMPLATE 2 AA/Gly/G/\n"), std::string::npos) << text;

    // A template atom of another class does not pull in the group of the same name.
    Molecule other;
    addMonomer(other, "Ala", "dAA", 0);
    addTemplate(other, 1, "AA", "Ala", "A");
    // A template atom is present, so the block is opened, but the only group has class AA while
    // the atom has dAA. The result is a BEGIN line followed at once by its END line.
    const std::string mismatch = save(other);
    EXPECT_NE(mismatch.find("M  V30 BEGIN TEMPLATE\nM  V30 END TEMPLATE\n"), std::string::npos) << mismatch;
}

TEST(MolfileTemplatesTest, RefusesWhatATemplateBlockCannotHold)
{
    struct Case
    {
        const char* name;
        const char* templateName;
        bool ambiguous;
        const char* error;
    };
    const Case cases[] = {
        {"ambiguous group", "Ala", true, "molfile saver: Ambiguous monomer cannot be saved to molfile."},
        {"blank in the name", "Big one", false, "molfile saver: template 1: the name, class or alias Big one cannot "
                                                "be written"},
        {"slash in the name", "A/B", false, "molfile saver: template 1: the name, class or alias A/B cannot be "
                                            "written"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        mol.addAtom(6);
        addMonomer(mol, c.templateName, "AA", 1);
        // The alias is left out, so the text quoted in the error can only be the name.
        TGroup& group = mol.tgroups.getTGroup(addTemplate(mol, 1, "AA", c.templateName, nullptr));
        group.ambiguous = c.ambiguous;
        std::string written;
        // This call also fills written, which the check below reads, so it has to come first.
        EXPECT_EQ(saveError(mol, &written), c.error) << c.name;
        if (c.ambiguous)
        {
            // The error for an ambiguous group comes after the block has been opened: the last 22
            // characters put out are exactly the BEGIN TEMPLATE line.
            EXPECT_EQ(written.substr(written.size() - 22), "M  V30 BEGIN TEMPLATE\n") << c.name;
        }
    }
}

TEST(MolfileTemplatesTest, ExpandedOrTransformedMonomersAreWrittenInFull)
{
    struct Case
    {
        const char* name;
        DisplayOption display;
        bool rotated;
        bool inFull;
        int mode;
    };
    const Case cases[] = {
        {"expanded", DisplayOption::Expanded, false, true, MolfileSaver::MODE_AUTO},
        {"contracted and rotated", DisplayOption::Contracted, true, true, MolfileSaver::MODE_AUTO},
        {"contracted", DisplayOption::Contracted, false, false, MolfileSaver::MODE_AUTO},
        // V2000 has no template atoms: every monomer is written in full.
        {"contracted in V2000", DisplayOption::Contracted, false, true, MolfileSaver::MODE_2000},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        const int atom = addMonomer(mol, "Ala", "AA", 0);
        addTemplate(mol, 1, "AA", "Ala", "A");
        mol.setTemplateAtomDisplayOption(atom, c.display);
        // A turn of 0.5 without any shift is enough to make the monomer count as transformed,
        // although it is still marked as contracted.
        if (c.rotated)
            mol.setTemplateAtomTransform(atom, Transformation(0.5f, Vec2f(0, 0), ""));
        const std::string file = save(mol, c.mode);
        // The molecule's own table, before any template block.
        const std::string written = file.substr(0, file.find("M  V30 END CTAB"));
        // In full: the template's three atoms under a superatom; else the template atom.
        const char* counts = c.mode == MolfileSaver::MODE_2000 ? "\n  3  2  0" : "M  V30 COUNTS 3 2";
        // Compares in both directions: the counts must be there when the monomer is expected in
        // full, and must be missing when it is not.
        EXPECT_EQ(c.inFull, written.find(counts) != std::string::npos) << c.name << "\n" << written;
        EXPECT_EQ(c.inFull, written.find("SUP") != std::string::npos) << c.name;
        // The caller's molecule keeps its template atom.
        EXPECT_TRUE(mol.isTemplateAtom(atom)) << c.name;
    }
}

TEST(MolfileTemplatesTest, ReadsTemplateLines)
{
    struct Case
    {
        const char* name;
        std::string block;
        // Null where the text must load; otherwise the exact message, and groups is left empty and
        // not looked at.
        const char* error;
        std::vector<std::vector<std::string>> groups; // id, class, name, alias, comment, natreplace, full name
    };
    const std::string body = BODY;
    const Case cases[] = {
        {"class, name and alias", "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 1 AA/Ala/A/\n" + body + "M  V30 END TEMPLATE\n",
         nullptr, {{"1", "AA", "Ala", "A", "", "", ""}}},
        {"a name alone", "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 4 Ala\n" + body + "M  V30 END TEMPLATE\n", nullptr,
         {{"4", "", "Ala", "", "", "", ""}}},
        {"keywords, quoted and unknown",
         "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 2 AA/Ala/A/ COMMENT=\"two words\" COLOR=\"dark red\" "
         "FULLNAME=Alanine NATREPLACE=AA/A\n" +
             body + "M  V30 END TEMPLATE\n",
         nullptr,
         {{"2", "AA", "Ala", "A", "two words", "AA/A", "Alanine"}}},
        {"two blocks",
         "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 1 AA/Ala\n" + body +
             "M  V30 END TEMPLATE\nM  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 2 RNA/Ade/A\n" + body +
             "M  V30 END TEMPLATE\n",
         nullptr,
         {{"1", "AA", "Ala", "", "", "", ""}, {"2", "RNA", "Ade", "A", "", "", ""}}},
        {"number 0", "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 0 AA/Ala\n" + body + "M  V30 END TEMPLATE\n",
         "molfile loader: can not read template index",
         {}},
        {"not a template line", "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATES 1 AA/Ala\n" + body + "M  V30 END TEMPLATE\n",
         "molfile loader: can not read template index",
         {}},
        {"no table after the line", "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 1 AA/Ala\nM  V30 BOGUS\n",
         "molfile loader: unexpected string in template: M  V30 BOGUS",
         {}},
        {"keyword without value", "M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 1 AA/Ala COMMENT\n" + body,
         "molfile loader: template keyword COMMENT has no value",
         {}},
    };
    for (const Case& c : cases)
    {
        // The block is placed in a file without atoms, so an error can only stem from the block
        // itself.
        const std::string text = withBlock(c.block);
        if (c.error != nullptr)
        {
            EXPECT_EQ(loadError(text), c.error) << c.name;
            continue;
        }
        Molecule mol;
        ASSERT_NO_THROW(load(text, mol)) << c.name << "\n" << text;
        std::vector<std::vector<std::string>> groups;
        for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
        {
            TGroup& g = mol.tgroups.getTGroup(i);
            // Same field order as in the expected rows. Fields missing from the template line come
            // out as empty strings, and a keyword the reader does not know leaves no trace in the
            // row.
            groups.push_back({std::to_string(g.template_id), textOf(g.template_class), textOf(g.template_name),
                              textOf(g.alias), textOf(g.comment), textOf(g.natreplace), textOf(g.full_name)});
            // Stops the test here if the body is missing, since the next line reads through the
            // pointer.
            ASSERT_NE(g.fragment, nullptr) << c.name;
            EXPECT_EQ(g.fragment->vertexCount(), 1) << c.name;
        }
        EXPECT_EQ(groups, c.groups) << c.name;
    }
}

TEST(MolfileTemplatesTest, WrittenTemplatesReadBackAndWriteAgainUnchanged)
{
    Molecule dipeptide;
    buildDipeptide(dipeptide);

    Molecule linked;
    // The class CHEM is written as LINKER, so this molecule also checks that reading that word
    // back leads to the same text again.
    const int peg = addMonomer(linked, "PEG", "CHEM", 0);
    const int ala = addMonomer(linked, "Ala", "AA", 1.5f);
    linked.addBond(peg, ala, 1);
    linked.setTemplateAtomAttachmentOrder(peg, ala, "Br");
    linked.setTemplateAtomAttachmentOrder(ala, peg, "Al");
    addTemplate(linked, 1, "CHEM", "PEG", nullptr);
    addTemplate(linked, 2, "AA", "Ala", "A");

    // Has no atoms at all, the case in which groups are written without being used.
    Molecule bare;
    addTemplate(bare, 5, "RNA", "Ade", "A");

    for (Molecule* mol : {&dipeptide, &linked, &bare})
    {
        const std::string first = save(*mol);
        Molecule again;
        ASSERT_NO_THROW(load(first, again)) << first;
        // Comparing the texts covers all that the writer puts out, though not what it leaves out;
        // a field lost in the first writing would go unnoticed here, which is why single fields
        // are checked at the end.
        EXPECT_EQ(save(again), first);

        Molecule third;
        // Loads the second writing, so the counts below show that the bodies last through two
        // rounds.
        load(save(again), third);
        ASSERT_EQ(third.tgroups.getTGroupCount(), again.tgroups.getTGroupCount());
        for (int i = third.tgroups.begin(); i != third.tgroups.end(); i = third.tgroups.next(i))
        {
            TGroup& group = third.tgroups.getTGroup(i);
            ASSERT_NE(group.fragment, nullptr);
            EXPECT_EQ(group.fragment->vertexCount(), 3);
            // The main superatom and the leaving group that addTemplate puts into each body.
            EXPECT_EQ(group.fragment->sgroups.getSGroupCount(), 2);
        }

        // A query reads the same groups, with query bodies, and writes them again unchanged.
        QueryMolecule query;
        ASSERT_NO_THROW(load(first, query)) << first;
        // The query's own first text is the yardstick for its second one; it is not compared with
        // the molecule's text.
        const std::string queryText = save(query);
        EXPECT_NE(queryText.find("M  V30 BEGIN TEMPLATE\n"), std::string::npos) << queryText;
        for (int i = query.tgroups.begin(); i != query.tgroups.end(); i = query.tgroups.next(i))
            EXPECT_TRUE(query.tgroups.getTGroup(i).fragment->isQueryMolecule());
        QueryMolecule queryAgain;
        load(queryText, queryAgain);
        EXPECT_EQ(save(queryAgain), queryText);
    }

    Molecule read;
    load(save(dipeptide), read);
    // Three groups were built, but Ser is used by no atom and was not written, so two come back,
    // with Ala first.
    ASSERT_EQ(read.tgroups.getTGroupCount(), 2);
    TGroup& alanine = read.tgroups.getTGroup(read.tgroups.begin());
    EXPECT_EQ(textOf(alanine.comment), "a comment with blanks");
    EXPECT_EQ(textOf(alanine.full_name), "L alanine");
    EXPECT_EQ(textOf(alanine.natreplace), "AA/A");
    EXPECT_EQ(textOf(alanine.alias), "A");
}

TEST(MolfileTemplatesTest, TemplateBodiesAreReadWithTheOptionsOfTheFile)
{
    std::string body = BODY;
    // The 25 is the length of the replaced atom line with its line end. The new line carries a
    // hydrogen count, which a plain molecule refuses by default.
    body.replace(body.find("M  V30 1 C 0.0 0.0 0.0 0\n"), 25, "M  V30 1 C 0.0 0.0 0.0 0 HCOUNT=1\n");
    const std::string text =
        withBlock("M  V30 BEGIN TEMPLATE\nM  V30 TEMPLATE 1 AA/Ala/A/\n" + body + "M  V30 END TEMPLATE\n");
    // The main table has no atoms, so the refusal comes from the template body.
    EXPECT_EQ(loadError(text), "molfile loader: H count is allowed only for queries");

    Molecule mol;
    // The loader is set up by hand because the shared load helper gives no access to its options.
    BufferScanner scanner(text.c_str(), static_cast<int>(text.size()));
    MolfileLoader loader(scanner);
    // Set on the loader of the whole file, yet it must reach the template body: the same text that
    // failed above now loads.
    loader.tolerate_query_features = true;
    ASSERT_NO_THROW(loader.loadMolecule(mol));
    ASSERT_EQ(mol.tgroups.getTGroupCount(), 1);
    EXPECT_EQ(mol.tgroups.getTGroup(mol.tgroups.begin()).fragment->vertexCount(), 1);
}

namespace
{
    // The SEQID written on each atom line of the table, "-" where there is none, in atom order.
    std::string seqIdsOf(const std::string& text)
    {
        std::string ids;
        // Finds the first atom table, the molecule's own; the tables of the template bodies come
        // later and are not read.
        const size_t begin = text.find("M  V30 BEGIN ATOM\n");
        const size_t end = text.find("M  V30 END ATOM\n");
        // Steps from the BEGIN ATOM line to the first atom line. Each pass of the loop handles one
        // line as one atom, so an atom must not be spread over several lines.
        size_t line = text.find('\n', begin) + 1;
        while (line < end)
        {
            const size_t next = text.find('\n', line) + 1;
            const std::string atom = text.substr(line, next - line);
            const size_t at = atom.find("SEQID=");
            ids += ids.empty() ? "" : " ";
            // Takes the characters from behind "SEQID=", which is 6 long, up to the next blank or
            // line end. For "SEQID=12 CLASS=AA" the blank is 8 after the start, so 8 - 6 = 2
            // characters are taken, "12".
            ids += at == std::string::npos ? "-" : atom.substr(at + 6, atom.find_first_of(" \n", at) - at - 6);
            line = next;
        }
        return ids;
    }

    // Monomers of the given names and classes, each joined to the next from "Br" to "Al"
    // (a base hangs from its sugar's "Cx" instead), none with a sequence id.
    void buildChain(Molecule& mol, const std::vector<std::pair<const char*, const char*>>& monomers)
    {
        // Both are -1 until a monomer sets them. A base is bonded to sugar without a check, so a
        // list must name a sugar before its first base.
        int previous = -1;
        int sugar = -1;
        for (size_t i = 0; i < monomers.size(); i++)
        {
            const int atom = addMonomer(mol, monomers[i].first, monomers[i].second, 1.5f * static_cast<float>(i));
            if (std::strcmp(monomers[i].second, "BASE") == 0)
            {
                mol.addBond(sugar, atom, 1);
                mol.setTemplateAtomAttachmentOrder(sugar, atom, "Cx");
                mol.setTemplateAtomAttachmentOrder(atom, sugar, "Al");
                // Leaves previous at the sugar, so the phosphate after a base is joined to the
                // sugar and not to the base. For R, A, P the bonds are R-A and R-P.
                continue;
            }
            if (previous >= 0)
            {
                mol.addBond(previous, atom, 1);
                mol.setTemplateAtomAttachmentOrder(previous, atom, "Br");
                mol.setTemplateAtomAttachmentOrder(atom, previous, "Al");
            }
            previous = atom;
            if (std::strcmp(monomers[i].second, "SUGAR") == 0)
                sugar = atom;
        }
        // Adds one template per list entry, numbered from 1, so that each monomer has one of its
        // class. A monomer named twice, such as R, gets two groups with different ids.
        for (size_t i = 0; i < monomers.size(); i++)
            addTemplate(mol, static_cast<int>(i) + 1, monomers[i].second, monomers[i].first, nullptr);
    }
}

TEST(MolfileTemplatesTest, NumbersTheMonomersOfEachChain)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> monomers;
        const char* seqIds;
        const char* seqNames; // of the template atoms after writing, "-" for none
    };
    const Case cases[] = {
        {{{"Ala", "AA"}, {"Gly", "AA"}, {"Ser", "AA"}}, "1 2 3", "- - -"},
        // A linker takes no number; it ends the chain, and the next one counts from 1 again.
        {{{"Ala", "AA"}, {"Peg", "CHEM"}, {"Gly", "AA"}, {"Ser", "AA"}}, "1 - 1 2", "- - - -"},
        // Sugar, base and the phosphate after them share one number and the base's name.
        {{{"R", "SUGAR"}, {"A", "BASE"}, {"P", "PHOSPHATE"}, {"R", "SUGAR"}, {"C", "BASE"}, {"P", "PHOSPHATE"}},
         "1 1 1 2 2 2",
         "A A A C C C"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildChain(mol, c.monomers);
        // V3000 is asked for outright, as seqIdsOf looks for the V3000 atom table. The names read
        // below come from this call too, because buildChain sets none, so the order must stay.
        EXPECT_EQ(c.seqIds, seqIdsOf(save(mol, MolfileSaver::MODE_3000))) << c.seqIds;
        std::string names;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            // Null when the atom has no such name, as for amino acids and linkers here; it is
            // shown as "-" to keep one entry per atom.
            const char* name = mol.getTemplateAtomSeqName(v);
            names += std::string(names.empty() ? "" : " ") + (name != nullptr ? name : "-");
        }
        EXPECT_EQ(c.seqNames, names) << c.seqIds;
    }
}
