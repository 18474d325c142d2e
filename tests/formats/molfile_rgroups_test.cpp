// R-group definitions in Molfiles: the exact RG-file and V3000 R-group block text the
// writer produces, and that what it writes reads back and writes again unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/rxnfile_loader.h"
#include "formats/rxnfile_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_rgroups.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

#include "molfile_text_support.h"

using namespace velmor;

namespace
{
    using molfile_text_support::linesWith;
    using molfile_text_support::load;
    using molfile_text_support::save;
    using molfile_text_support::saveError;

    // Hits may overlap, because each search resumes one character after the previous hit: "aa" is
    // found twice in "aaa". The tests pass whole line endings, or a leading newline as well, so a
    // shorter record name cannot match inside a longer one.
    size_t countOf(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            count++;
        return count;
    }

    // C-R#, the R-site allowing R1.
    void buildCore(Molecule& mol)
    {
        // The carbon keeps its default position, which the golden file shows as 0, 0, 0. It gets
        // index 0 and the R-site index 1, so files name the R-site as atom 2.
        const int carbon = mol.addAtom(6);
        const int rsite = mol.addAtom(Molecule::ELEM_RSITE);
        mol.setAtomXyz(rsite, 1, 0, 0);
        mol.addBond(carbon, rsite, 1);
        // This permission becomes the entry "M  RGP  1   2   1" in V2000: one entry, atom 2,
        // R-group 1.
        mol.allowRGroupOnRSite(rsite, 1);
    }

    // A member attached at its first atom: one oxygen, or an ethyl.
    void addMember(RGroup& rgroup, const Molecule& owner, int atoms)
    {
        BaseMolecule& member = rgroup.addFragment(BaseMolecule::poolFactoryLike(owner));
        for (int i = 0; i < atoms; i++)
        {
            // A count of 1 gives the oxygen; a larger count gives a carbon chain, so 2 is the
            // ethyl and 3 a propyl.
            member.asMolecule().addAtom(atoms == 1 ? 8 : 6);
            // The loop counter doubles as the atom index, which holds because the fragment is new
            // and its atoms are added in order. Members lie at y = 1, away from the core at y = 0.
            member.setAtomXyz(i, static_cast<float>(i), 1, 0);
            if (i > 0)
                member.asMolecule().addBond(i - 1, i, 1);
        }
        // Attachment point 1 sits on atom 0, so at least one atom has to exist by now. It is
        // written as "M  APO  1   1   1" in V2000 and as ATTCHPT=1 on the atom line in V3000.
        member.addAttachmentPoint(1, 0);
    }
}

TEST(MolfileRGroupsTest, WritesGoldenRGFile)
{
    Molecule mol;
    buildCore(mol);
    RGroup& r1 = mol.rgroups.getRGroup(1);
    r1.readOccurrence(">0");
    addMember(r1, mol, 1);
    mol.rgroups.getRGroup(2); // empty: neither a logic line nor a section

    // The core's CTAB comes first and carries the RGP and LOG lines; the member follows in a
    // numbered $RGP section with a CTAB of its own. R-group 2 must leave no trace, so any LOG line
    // or section for it breaks the comparison.
    const std::string expected = "$MDL  REV  1 0100000000\n"
                                 "$MOL\n"
                                 "$HDR\n"
                                 "\n"
                                 "  -VELMOR-01000000002D\n"
                                 "\n"
                                 "$END HDR\n"
                                 "$CTAB\n"
                                 "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                                 "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                 "    1.0000    0.0000    0.0000 R#  0  0  0  0  0  0  0  0  0  0  0  0\n"
                                 "  1  2  1  0  0  0  0\n"
                                 "M  RGP  1   2   1\n"
                                 "M  LOG  1   1   0   0   >0\n"
                                 "M  END\n"
                                 "$END CTAB\n"
                                 "$RGP\n"
                                 "   1\n"
                                 "$CTAB\n"
                                 "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                 "    0.0000    1.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                 "M  APO  1   1   1\n"
                                 "M  END\n"
                                 "$END CTAB\n"
                                 "$END RGP\n"
                                 "$END MOL\n";
    // With nothing here that needs V3000, the automatic mode has to settle on the RG-file layout.
    EXPECT_EQ(save(mol, MolfileSaver::MODE_AUTO), expected);
}

TEST(MolfileRGroupsTest, WritesLogicLinesAndSections)
{
    struct Case
    {
        const char* name;
        const char* occurrence;
        // Number of the R-group that this one's condition points to, or 0 for no condition. The
        // loop gives a positive target a member of its own.
        int ifThen;
        int restH;
        std::vector<int> members; // atoms per member of R-group 1
        const char* logLine;
    };
    // After the count and the group number, the line holds if_then, rest_h and the occurrence. The
    // occurrence follows two blanks and is right-aligned in three characters, so "1" gets two more
    // blanks and an empty one leaves five blanks in all. The five characters of "1-3,5" exceed
    // that width and must not be cut.
    const Case cases[] = {
        {"one member", ">0", 0, 0, {1}, "M  LOG  1   1   0   0   >0"},
        {"any count", "", 0, 0, {1}, "M  LOG  1   1   0   0     "},
        {"one digit", "1", 0, 1, {1}, "M  LOG  1   1   0   1    1"},
        {"long occurrence written whole", "1-3,5", 2, 1, {1}, "M  LOG  1   1   2   1  1-3,5"},
        {"two members", ">0", 0, 0, {1, 2}, "M  LOG  1   1   0   0   >0"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildCore(mol);
        RGroup& r1 = mol.rgroups.getRGroup(1);
        r1.readOccurrence(c.occurrence);
        r1.if_then = c.ifThen;
        r1.rest_h = c.restH;
        for (int atoms : c.members)
            addMember(r1, mol, atoms);
        // Without a member the target group would be empty and get no section, and the counts
        // below rely on a second $RGP section.
        if (c.ifThen > 0)
            addMember(mol.rgroups.getRGroup(c.ifThen), mol, 1);
        const std::string text = save(mol, MolfileSaver::MODE_2000);
        const std::vector<std::string> logs = linesWith(text, "M  LOG");
        // The assertion has to be fatal, since the next check indexes the first entry, which is
        // the line of R-group 1.
        ASSERT_FALSE(logs.empty()) << c.name;
        EXPECT_EQ(logs[0], c.logLine) << c.name;
        EXPECT_EQ(countOf(text, "$RGP\n"), c.ifThen > 0 ? 2u : 1u) << c.name;
        // One CTAB for the core, one for each member of R-group 1 and one for the member of the
        // if-then target: two members give 1 + 2 + 0 = 3, and the long occurrence case gives 1 + 1
        // + 1 = 3.
        EXPECT_EQ(countOf(text, "\n$CTAB\n"), 1 + c.members.size() + (c.ifThen > 0 ? 1 : 0)) << c.name;
        EXPECT_EQ(countOf(text, "$END CTAB\n"), 1 + c.members.size() + (c.ifThen > 0 ? 1 : 0)) << c.name;
        // The two closing lines are nine characters each with their newlines, hence 18.
        EXPECT_EQ(text.substr(text.size() - 18), "$END RGP\n$END MOL\n") << c.name;
    }
}

TEST(MolfileRGroupsTest, WritesV3000RGroupBlocks)
{
    Molecule mol;
    buildCore(mol);
    RGroup& r1 = mol.rgroups.getRGroup(1);
    r1.readOccurrence("1-3,5");
    r1.rest_h = 1;
    addMember(r1, mol, 1);
    addMember(r1, mol, 2);
    // Left empty on purpose: the count of BEGIN RGROUP below stays at 1 only if the writer skips
    // groups without members.
    mol.rgroups.getRGroup(2);

    const std::string text = save(mol, MolfileSaver::MODE_3000);
    // The block starts right after the core's CTAB ends. RLOGIC lists if_then 0, rest_h 1 and then
    // the occurrence, and COUNTS 1 0 shows that the one-atom member comes before the ethyl.
    EXPECT_NE(text.find("M  V30 END CTAB\nM  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 1 1-3,5\nM  V30 BEGIN CTAB\n"
                        "M  V30 COUNTS 1 0 0 0 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("M  V30 1 O 0.0 1.0 0.0 0 ATTCHPT=1\n"), std::string::npos) << text;
    // Three CTABs: the core and the two members, both inside the same RGROUP block.
    EXPECT_EQ(countOf(text, "M  V30 BEGIN CTAB\n"), 3u) << text;
    EXPECT_EQ(countOf(text, "M  V30 BEGIN RGROUP"), 1u) << text;
    // The three closing lines take 16 + 18 + 7 = 41 characters with their newlines.
    EXPECT_EQ(text.compare(text.size() - 41, 41, "M  V30 END CTAB\nM  V30 END RGROUP\nM  END\n"), 0) << text;

    // A long occurrence list continues its logic line after 70 characters.
    Molecule many;
    buildCore(many);
    RGroup& r = many.rgroups.getRGroup(1);
    std::string occurrence;
    // Odd numbers from 1 to 59, so no two are neighbours that could be joined into a range. The 30
    // numbers and 29 commas make 84 characters, and with the 11 of "RLOGIC 0 0 " the line reaches
    // 95.
    for (int n = 1; n < 60; n += 2)
        occurrence += (occurrence.empty() ? "" : ",") + std::to_string(n);
    r.readOccurrence(occurrence.c_str());
    addMember(r, many, 1);
    const std::string logic = "RLOGIC 0 0 " + occurrence;
    // Guards the split below: a shorter line would need no continuation, and the test would then
    // prove nothing.
    ASSERT_GT(logic.size(), 70u);
    // The 70 characters are counted without the "M  V30 " prefix. A hyphen ends the first piece
    // and the prefix is repeated before the remaining 25 characters.
    const std::string expected = "M  V30 " + logic.substr(0, 70) + "-\nM  V30 " + logic.substr(70) + "\n";
    EXPECT_NE(save(many, MolfileSaver::MODE_3000).find(expected), std::string::npos);
}

TEST(MolfileRGroupsTest, WrittenRGroupsReadBackAndWriteAgainUnchanged)
{
    struct Case
    {
        const char* name;
        int mode;
        bool query;
    };
    const Case cases[] = {
        {"RG-file", MolfileSaver::MODE_2000, false},
        {"V3000 blocks", MolfileSaver::MODE_3000, false},
        {"RG-file of a query", MolfileSaver::MODE_2000, true},
        {"V3000 blocks of a query", MolfileSaver::MODE_3000, true},
    };
    for (const Case& c : cases)
    {
        Molecule plain;
        buildCore(plain);
        RGroup& r1 = plain.rgroups.getRGroup(1);
        // Covers a closed range and an open one. The bound in ">4" is exclusive, so it has to read
        // back as a range starting at 5.
        r1.readOccurrence("1-3,>4");
        r1.if_then = 2;
        r1.rest_h = 1;
        addMember(r1, plain, 1);
        addMember(r1, plain, 3);
        RGroup& r2 = plain.rgroups.getRGroup(2);
        addMember(r2, plain, 2);
        // An empty group among the sources; the text comparison at the end must hold with it
        // present.
        plain.rgroups.getRGroup(3);

        std::string first = save(plain, c.mode);
        if (c.query)
        {
            // The query is read from the plain molecule's file, so it holds the same groups.
            QueryMolecule query;
            load(first, query);
            // From here on the reference text is the query's own output, so the last check
            // compares two writes of the same kind of molecule.
            first = save(query, c.mode);
        }
        // Held through the base class so that one set of checks serves both plain molecules and
        // queries.
        std::unique_ptr<BaseMolecule> again;
        if (c.query)
            again = std::make_unique<QueryMolecule>();
        else
            again = std::make_unique<Molecule>();
        load(first, *again);
        ASSERT_GE(again->rgroups.getRGroupCount(), 2) << c.name;
        const RGroup& read = again->rgroups.getRGroup(1);
        EXPECT_EQ(read.fragments.count(), 2) << c.name;
        EXPECT_EQ(read.if_then, 2) << c.name;
        EXPECT_EQ(read.rest_h, 1) << c.name;
        ASSERT_EQ(read.occurrence.size(), 2) << c.name;
        EXPECT_EQ(read.occurrence[0], RGroup::packOccurrence(1, 3)) << c.name;
        EXPECT_EQ(read.occurrence[1], RGroup::packOccurrence(5, RGroup::OCCURRENCE_UNBOUNDED)) << c.name;
        EXPECT_EQ(again->rgroups.getRGroup(2).fragments.count(), 1) << c.name;
        // The second write must match the first exactly, which also covers whatever the field
        // checks above leave out.
        EXPECT_EQ(save(*again, c.mode), first) << c.name;
    }
}

TEST(MolfileRGroupsTest, MembersThatV2000CannotHoldMakeTheFileV3000)
{
    Molecule mol;
    buildCore(mol);
    RGroup& r1 = mol.rgroups.getRGroup(1);
    addMember(r1, mol, 1);
    // addMember returns nothing, so the member is fetched back from the pool, where it is the only
    // entry.
    BaseMolecule& member = r1.fragments.at(r1.fragments.begin());
    member.asMolecule().setAtomCharge(0, 20);
    // An explicit V2000 request must fail and name the group, not switch format silently. Only the
    // automatic mode may move the whole file to V3000, as checked next.
    EXPECT_EQ(saveError(mol, MolfileSaver::MODE_2000),
              "molfile saver: a member of R-group 1 cannot be written in V2000 format");
    const std::string text = save(mol, MolfileSaver::MODE_AUTO);
    EXPECT_NE(text.find("M  V30 1 O 0.0 1.0 0.0 0 CHG=20 ATTCHPT=1\n"), std::string::npos) << text;
}

TEST(MolfileRGroupsTest, AromaticMembersAreWrittenInKekuleFormAndKeptAsTheyWere)
{
    Molecule mol;
    buildCore(mol);
    RGroup& r1 = mol.rgroups.getRGroup(1);
    BaseMolecule& member = r1.addFragment(BaseMolecule::poolFactoryLike(mol));
    {
        BufferScanner scanner("c1ccccc1");
        SmilesLoader smiles(scanner);
        smiles.loadMolecule(member.asMolecule());
    }
    // Has to follow the SMILES load, because the attachment point refers to atom 0 of the ring.
    member.addAttachmentPoint(1, 0);
    for (int mode : {MolfileSaver::MODE_2000, MolfileSaver::MODE_3000})
    {
        Molecule again;
        // Both modes save the same molecule, so a change made by the first save would carry over
        // into the second.
        load(save(mol, mode), again);
        PtrReusablePool<BaseMolecule>& read = again.rgroups.getRGroup(1).fragments;
        ASSERT_EQ(read.count(), 1);
        BaseMolecule& ring = read.at(read.begin());
        std::vector<int> orders;
        for (int b = ring.edgeBegin(); b != ring.edgeEnd(); b = ring.edgeNext(b))
            orders.push_back(ring.getBondOrder(b));
        // Six alternating orders in edge order: the ring comes back with plain double and single
        // bonds, none of them aromatic.
        EXPECT_EQ(orders, (std::vector<int>{2, 1, 2, 1, 2, 1})) << mode;
    }
    // After both saves the source member must still have its six aromatic bonds: the Kekule form
    // belongs to the written text only.
    int aromatic = 0;
    for (int b = member.edgeBegin(); b != member.edgeEnd(); b = member.edgeNext(b))
        aromatic += member.getBondOrder(b) == Molecule::BOND_AROMATIC ? 1 : 0;
    EXPECT_EQ(aromatic, 6);
}

TEST(MolfileRGroupsTest, RefusesDefinitionsInsideMembers)
{
    for (int mode : {MolfileSaver::MODE_2000, MolfileSaver::MODE_3000})
    {
        Molecule mol;
        buildCore(mol);
        RGroup& r1 = mol.rgroups.getRGroup(1);
        addMember(r1, mol, 2);
        BaseMolecule& member = r1.fragments.at(r1.fragments.begin());
        // Gives the member an R-group 1 of its own, one level below the core's. Both formats have
        // to refuse it with the same message.
        addMember(member.rgroups.getRGroup(1), member.asMolecule(), 1);
        EXPECT_EQ(saveError(mol, mode), "molfile saver: an R-group member or a template with R-group definitions of "
                                        "its own cannot be written")
            << mode;
    }
}

TEST(MolfileRGroupsTest, ReactionComponentsKeepTheirRGroups)
{
    for (int mode : {MolfileSaver::MODE_2000, MolfileSaver::MODE_3000})
    {
        Reaction rxn;
        Molecule& reactant = rxn.getMolecule(rxn.addReactant());
        buildCore(reactant);
        RGroup& r1 = reactant.rgroups.getRGroup(1);
        r1.readOccurrence("1-2");
        addMember(r1, reactant, 1);
        addMember(r1, reactant, 2);
        Molecule& product = rxn.getMolecule(rxn.addProduct());
        // The product has no R-groups. It comes after the reactant in the file, so reading it back
        // as one atom shows that the reader finds the end of the reactant's R-group definitions.
        product.addAtom(6);

        std::string text;
        StringOutput out(text);
        RxnfileSaver saver(out);
        saver.mode = mode;
        saver.omit_date = true;
        saver.saveReaction(rxn);

        Reaction again;
        BufferScanner scanner(text.c_str(), static_cast<int>(text.size()));
        RxnfileLoader loader(scanner);
        ASSERT_NO_THROW(loader.loadReaction(again)) << text;
        ASSERT_EQ(again.reactantsCount(), 1) << text;
        ASSERT_EQ(again.productsCount(), 1) << text;
        Molecule& read = again.getMolecule(again.reactantBegin());
        ASSERT_GE(read.rgroups.getRGroupCount(), 1) << text;
        EXPECT_EQ(read.rgroups.getRGroup(1).fragments.count(), 2) << text;
        // "1-2" is a single range, hence one entry and not two.
        EXPECT_EQ(read.rgroups.getRGroup(1).occurrence.size(), 1) << text;
        EXPECT_EQ(again.getMolecule(again.productBegin()).vertexCount(), 1) << text;
    }
}
