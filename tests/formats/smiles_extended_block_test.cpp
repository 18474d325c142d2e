// Extended SMILES block: every field written by SmilesExtendedBlockWriter and read back by
// SmilesExtendedBlockReader on hand-built molecules, and the reader's failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/smiles_extended_block_reader.h"
#include "formats/smiles_extended_block_writer.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using QAtom = QueryMolecule::Atom;

    // A chain of carbons; extra bonds as pairs.
    void buildChain(Molecule& mol, int atoms)
    {
        for (int i = 0; i < atoms; i++)
            mol.addAtom(6);
        // Bonds are added in order, so bond i joins atoms i and i + 1. The tests count on this
        // when they name bonds, as in "hb:2" for the bond of atoms 2 and 3.
        for (int i = 0; i + 1 < atoms; i++)
            mol.addBond(i, i + 1, 1);
    }

    void buildQueryChain(QueryMolecule& mol, int atoms)
    {
        for (int i = 0; i < atoms; i++)
            mol.addAtom(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
        for (int i = 0; i + 1 < atoms; i++)
            mol.addBond(i, i + 1, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
    }

    // Atom 1 of C-C(F)(Cl)-C-C(F)(Cl)-C ... : centres at 1 and 4 and 7 (each C with F, Cl).
    void buildCentres(Molecule& mol, int centres)
    {
        // Three atoms are added per round, so centre k is atom 3k, with F at 3k + 1 and Cl at 3k +
        // 2: two centres are atoms 0 and 3. The end carbon and the oxygen follow, here 6 and 7. At
        // least one centre is needed, because otherwise previous is still -1 when the end carbon
        // is bonded.
        int previous = -1;
        for (int k = 0; k < centres; k++)
        {
            const int c = mol.addAtom(6);
            if (previous >= 0)
                mol.addBond(previous, c, 1);
            const int f = mol.addAtom(9);
            const int cl = mol.addAtom(17);
            mol.addBond(c, f, 1);
            mol.addBond(c, cl, 1);
            previous = c;
        }
        const int end = mol.addAtom(6);
        mol.addBond(previous, end, 1);
        // No centre comes before the first one; the oxygen fills that place, so that atom 0 too
        // has four neighbours.
        const int start = mol.addAtom(8);
        mol.addBond(0, start, 1);
    }

    // The list 0 to n - 1. As a writing order it makes the numbers in the block equal the
    // molecule's own indices.
    Array<int> identity(int n)
    {
        Array<int> a;
        for (int i = 0; i < n; i++)
            a.push(i);
        return a;
    }

    // The lists run up to vertexEnd and edgeEnd, so the molecule should have no removed atoms or
    // bonds, whose indices would be listed too. The writer's optional fields are set before
    // writeBlock, the call that uses them. An empty result means that the molecule needs no block.
    std::string writeBlock(BaseMolecule& mol, const Array<int>* attachments = nullptr)
    {
        std::string text;
        StringOutput out(text);
        Array<int> atoms = identity(mol.vertexEnd());
        Array<int> bonds = identity(mol.edgeEnd());
        SmilesExtendedBlockWriter writer(out, mol, atoms, bonds);
        writer.attachment_orders = attachments;
        // A fragment is written as one 'C' per atom, without bonds or elements. The load_fragment
        // of readBlock counts them back, so a round trip here can compare only the number of
        // fragment atoms.
        writer.save_fragment = [](BaseMolecule& fragment, Output& output) {
            for (int i = 0; i < fragment.vertexCount(); i++)
                output.writeChar('C');
        };
        writer.writeBlock();
        return text;
    }

    // Reads " |...|" (or "|...|") into mol.
    void readBlock(const std::string& text, BaseMolecule& mol, bool assume_chiral = false)
    {
        BufferScanner scanner(text.c_str());
        scanner.skipSpace();
        // The reader starts after the opening bar, so it is taken off here. ASSERT_EQ returns from
        // the function it stands in, which is why readBlock has to return void.
        ASSERT_EQ('|', scanner.readChar());
        SmilesExtendedBlockReader reader(scanner, mol);
        reader.assume_chiral_flag = assume_chiral;
        reader.load_fragment = [](const char* smiles, BaseMolecule& fragment) {
            for (const char* p = smiles; *p == 'C'; p++)
                fragment.addAtom(6);
        };
        reader.read();
        // The reader must take the closing bar too: text left over would mean that it stopped
        // early.
        EXPECT_TRUE(scanner.isEOF());
    }

    // Returns the message of the exception, or "no error". After a failure mol may be left partly
    // changed, so a new one is needed for the next block.
    std::string readError(const std::string& text, BaseMolecule& mol)
    {
        try
        {
            readBlock(text, mol);
        }
        catch (Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    std::string label(const char* s)
    {
        return s == nullptr ? "" : s;
    }
}

TEST(SmilesExtendedBlock, MoleculeWithNothingToSayHasNoBlock)
{
    Molecule mol;
    buildChain(mol, 3);
    EXPECT_EQ("", writeBlock(mol));

    Molecule all_abs;
    buildCentres(all_abs, 2);
    // The only registered centre is absolute, which a SMILES without a block already says, so
    // nothing is written.
    all_abs.addStereocenters(0, MoleculeStereocenters::ATOM_ABS, 0, false);
    EXPECT_EQ("", writeBlock(all_abs));
}

TEST(SmilesExtendedBlock, EmptyBlockChangesNothing)
{
    Molecule mol;
    buildChain(mol, 2);
    readBlock("||", mol);
    EXPECT_EQ(2, mol.vertexCount());
    EXPECT_EQ(0, mol.stereocenters.size());
}

TEST(SmilesExtendedBlock, StereoGroupsRoundTrip)
{
    Molecule mol;
    buildCentres(mol, 4); // centres at atoms 0, 3, 6, 9
    // The writer renumbers groups by first appearance, separately for AND and OR: AND 5 becomes 1
    // and AND 7 becomes 2, while OR 2 becomes 1. Atoms 0 and 9 share AND 5 and so share one entry.
    // Only the grouping survives, not the numbers.
    mol.addStereocenters(0, MoleculeStereocenters::ATOM_AND, 5, false);
    mol.addStereocenters(3, MoleculeStereocenters::ATOM_OR, 2, false);
    mol.addStereocenters(6, MoleculeStereocenters::ATOM_AND, 7, false);
    mol.addStereocenters(9, MoleculeStereocenters::ATOM_AND, 5, false);
    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |&1:0,9,o1:3,&2:6,r|", block);

    Molecule back;
    buildCentres(back, 4);
    readBlock(block, back);
    struct Case
    {
        int atom;
        int type;
        int group;
    } cases[] = {{0, 2, 1}, {3, 3, 1}, {6, 2, 2}, {9, 2, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, back.stereocenters.getType(c.atom)) << c.atom;
        EXPECT_EQ(c.group, back.stereocenters.getGroup(c.atom)) << c.atom;
    }
}

TEST(SmilesExtendedBlock, AnyAndAbsoluteCentresRoundTrip)
{
    Molecule mol;
    buildCentres(mol, 2);
    mol.addStereocenters(0, MoleculeStereocenters::ATOM_ABS, 0, false);
    // The ATOM_ANY centre makes a block necessary, and the absolute one is then listed as well.
    // 'w' followed by a bare atom means such a centre; with "atom.bond" it is a wedge field
    // instead.
    mol.addStereocenters(3, MoleculeStereocenters::ATOM_ANY, 0, false);
    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |a:0,w:3|", block); // chiral: no ",r"

    Molecule back;
    buildCentres(back, 2);
    readBlock(block, back);
    EXPECT_EQ(MoleculeStereocenters::ATOM_ABS, back.stereocenters.getType(0));
    EXPECT_EQ(MoleculeStereocenters::ATOM_ANY, back.stereocenters.getType(3));
}

TEST(SmilesExtendedBlock, RelativeFlagTurnsUnlistedAbsoluteCentresIntoAndGroupOne)
{
    // Each row starts from an absolute centre at atom 0. 'r' makes it AND group 1 (type 2), except
    // when assume_chiral is set or 'a' lists the atom; then it stays absolute (type 4, group 0).
    struct Case
    {
        const char* block;
        bool assume_chiral;
        int type;
        int group;
    } cases[] = {
        {"|&1:0|", false, 2, 1},
        {"|r|", false, 2, 1},
        {"|r|", true, 4, 0},
        {"|a:0,r|", false, 4, 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildCentres(mol, 1);
        mol.addStereocenters(0, MoleculeStereocenters::ATOM_ABS, 0, false);
        readBlock(c.block, mol, c.assume_chiral);
        EXPECT_EQ(c.type, mol.stereocenters.getType(0)) << c.block;
        EXPECT_EQ(c.group, mol.stereocenters.getGroup(0)) << c.block;
    }
}

TEST(SmilesExtendedBlock, RadicalsRoundTrip)
{
    Molecule mol;
    buildChain(mol, 4);
    // Atoms are gathered by radical value, in order of first appearance, and the value is written
    // as a code: 2 as ^1, 1 as ^3 and 3 as ^4. Atoms 0 and 2 thus share ^1.
    mol.setAtomRadical(0, 2);
    mol.setAtomRadical(1, 1);
    mol.setAtomRadical(2, 2);
    mol.setAtomRadical(3, 3);
    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |^1:0,2,^3:1,^4:3|", block);

    Molecule back;
    buildChain(back, 4);
    readBlock(block, back);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(mol.getAtomRadical(i), back.getAtomRadical(i)) << i;
}

TEST(SmilesExtendedBlock, LabelsAliasesAndRSitesRoundTrip)
{
    Molecule mol;
    buildChain(mol, 6);
    // Six atoms give six entries split by ';'. A pseudo atom gets "_p", "*" becomes "star_e", an
    // alias stays bare, and an R-site lists its groups with commas. Atom 4 has no label and leaves
    // an empty entry, which keeps the later ones in place.
    mol.setPseudoAtom(0, "Pol");
    mol.setPseudoAtom(1, "*");
    mol.setAlias(2, "Me");
    mol.resetAtom(3, Molecule::ELEM_RSITE);
    mol.allowRGroupOnRSite(3, 1);
    mol.allowRGroupOnRSite(3, 2);
    mol.setPseudoAtom(5, "Ab_p"); // ends like a type suffix
    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |$Pol_p;star_e;Me;_R1,_R2;;Ab_p_p$|", block);

    // The SMILES gives "*" atoms (pseudo atoms) where the labels go.
    Molecule back;
    buildChain(back, 6);
    back.setPseudoAtom(0, "*");
    back.setPseudoAtom(1, "*");
    back.setPseudoAtom(5, "*");
    readBlock(block, back);
    EXPECT_EQ("Pol", label(back.getPseudoAtom(0)));
    EXPECT_EQ("*", label(back.getPseudoAtom(1)));
    EXPECT_EQ(6, back.getAtomNumber(2));
    EXPECT_EQ("Me", label(back.getAlias(2)));
    EXPECT_TRUE(back.isRSite(3));
    // Groups 1 and 2 are bits 0 and 1, and 1 + 2 = 3.
    EXPECT_EQ(3u, back.getRSiteBits(3));
    EXPECT_EQ(6, back.getAtomNumber(4));
    // Only the last "_p" is cut off, so a name that itself ends in "_p" comes back whole.
    EXPECT_EQ("Ab_p", label(back.getPseudoAtom(5)));
}

TEST(SmilesExtendedBlock, PseudoAtomLabelsThatCannotBeWritten)
{
    // Unlike S-group texts, these labels are not escaped: ';' would start the next atom's entry
    // and '$' would end the field, so such names are refused.
    struct Case
    {
        const char* label;
        const char* message;
    } cases[] = {
        {"", "SMILES saver: empty pseudo-atom"},
        {"a\tb", "SMILES saver: character 0x9 is not allowed inside pseudo-atom"},
        {"a;b", "SMILES saver: ';' not allowed inside pseudo-atom"},
        {"a$b", "SMILES saver: '$' not allowed inside pseudo-atom"},
    };
    for (const Case& c : cases)
    {
        std::string text;
        StringOutput out(text);
        try
        {
            SmilesExtendedBlockWriter::writePseudoAtom(c.label, out);
            ADD_FAILURE() << c.label;
        }
        catch (Exception& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
    }
}

TEST(SmilesExtendedBlock, AttachmentPointPlaceholdersAreReadBack)
{
    Molecule mol;
    buildChain(mol, 3);
    // One entry per attachment point, holding its order. They are written after the entries of the
    // three real atoms, as if they were atoms 3 and 4.
    Array<int> orders;
    orders.push(1);
    orders.push(2);
    const std::string block = writeBlock(mol, &orders);
    EXPECT_EQ(" |$;;;_AP1;_AP2$|", block);

    // The text "CCC.[*:1].[*:2]" with the placeholders closed to atoms 0 and 2.
    Molecule back;
    buildChain(back, 3);
    // The placeholders must exist before the block is read, because labels go by atom position:
    // atoms 3 and 4 take "_AP1" and "_AP2". Each is bonded to the atom that is to become the
    // attachment point.
    const int p1 = back.addAtom(0 + 120);
    const int p2 = back.addAtom(0 + 120);
    back.addBond(0, p1, 1);
    back.addBond(2, p2, 1);
    readBlock(block, back);
    // Both placeholders are gone again, with their bonds. The second argument of
    // getAttachmentPoint below counts points of the same order, and -1 means that there is no
    // further one.
    EXPECT_EQ(3, back.vertexCount());
    EXPECT_EQ(2, back.edgeCount());
    EXPECT_EQ(0, back.getAttachmentPoint(1, 0));
    EXPECT_EQ(2, back.getAttachmentPoint(2, 0));
    EXPECT_EQ(-1, back.getAttachmentPoint(1, 1));
}

TEST(SmilesExtendedBlock, HighlightingRoundTrip)
{
    Molecule mol;
    buildChain(mol, 4);
    mol.highlightAtom(1);
    mol.highlightAtom(3);
    // Atom 2 is not highlighted although bond 2 is, so the two fields must stay independent.
    mol.highlightBond(2);
    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |ha:1,3,hb:2|", block);

    Molecule back;
    buildChain(back, 4);
    readBlock(block, back);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(mol.isAtomHighlighted(i), back.isAtomHighlighted(i)) << i;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(mol.isBondHighlighted(i), back.isBondHighlighted(i)) << i;
}

TEST(SmilesExtendedBlock, SGroupsRoundTripWithEscapes)
{
    Molecule mol;
    buildChain(mol, 4);
    SGroup& gen = mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    gen.atoms.push(0);
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    // The atoms are pushed as 2, 1 but written in ascending order, "1,2".
    data.atoms.push(2);
    data.atoms.push(1);
    // Characters with a meaning in the block are written as decimal character references: ','
    // becomes &#44; and ':' becomes &#58;. A single '&' stays as it is, as in "a&b", and the
    // reader must not take it for the start of a reference.
    data.field_name.readString("name,x", true);
    data.field_data.readString("a&b|{c}$", true);
    data.query_op.readString("=", true);
    data.field_info.readString("d;e:f", true);
    RepeatingUnit& unit = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SRU)));
    unit.atoms.push(3);
    unit.label.readString("n", true);
    unit.connectivity.set(RepeatingUnit::HEAD_TO_HEAD);
    // A group without atoms is left out of the block, so four groups go in and three come back.
    SGroup& empty = mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    (void)empty;

    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |Sg:gen:0:,SgD:1,2:name&#44;x:a&b&#124;&#123;c&#125;&#36;:=:d&#59;e&#58;f::,Sg:n:3:n:hh|", block);

    Molecule back;
    buildChain(back, 4);
    readBlock(block, back);
    ASSERT_EQ(3, back.sgroups.getSGroupCount());
    int seen = 0;
    for (int i = back.sgroups.begin(); i != back.sgroups.end(); i = back.sgroups.next(i), seen++)
    {
        SGroup& g = back.sgroups.getSGroup(i);
        // Neither mol nor the block gives any brackets; the reader supplies two for each group.
        EXPECT_EQ(2, g.brackets.size());
        if (seen == 0)
        {
            EXPECT_EQ(SGroup::SG_TYPE_GEN, g.type);
            ASSERT_EQ(1, g.atoms.size());
            EXPECT_EQ(0, g.atoms[0]);
        }
        else if (seen == 1)
        {
            ASSERT_EQ(SGroup::SG_TYPE_DAT, g.type);
            DataSGroup& d = static_cast<DataSGroup&>(g);
            EXPECT_EQ(2, d.atoms.size());
            EXPECT_STREQ("name,x", d.field_name.ptr());
            EXPECT_STREQ("a&b|{c}$", d.field_data.ptr());
            EXPECT_STREQ("=", d.query_op.ptr());
            EXPECT_STREQ("d;e:f", d.field_info.ptr());
            EXPECT_EQ(' ', d.tag.get()); // no tag
            EXPECT_FALSE(d.display_pos.hasValue());
        }
        else
        {
            ASSERT_EQ(SGroup::SG_TYPE_SRU, g.type);
            RepeatingUnit& r = static_cast<RepeatingUnit&>(g);
            EXPECT_STREQ("n", r.label.ptr());
            ASSERT_TRUE(r.connectivity.hasValue());
            EXPECT_EQ(RepeatingUnit::HEAD_TO_HEAD, r.connectivity.get());
        }
    }
}

TEST(SmilesExtendedBlock, DataSGroupTagPositionAndBracketPartAreRead)
{
    // After the atoms come name, data, operator, info, tag and position, split by ':'. In the
    // first row 'f' and 'd' are followed by two empty parts, then the tag 'T' and the position.
    // Trailing parts may be missing, and "(-1)" means that there is no position.
    struct Case
    {
        const char* block;
        char tag; // 0: none
        bool position;
    } cases[] = {
        {"|SgD:0:f:d:::T:(1.5,-2)|", 'T', true},
        {"|SgD:0:f:d::::(-1)|", 0, false},
        {"|SgD:0:f:d::::|", 0, false},
        {"|SgD:0:f:d|", 0, false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildChain(mol, 2);
        readBlock(c.block, mol);
        DataSGroup& d = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.begin()));
        EXPECT_EQ(c.tag != 0 ? c.tag : ' ', d.tag.get()) << c.block;
        EXPECT_EQ(c.position, d.display_pos.hasValue()) << c.block;
        if (c.position && d.display_pos.hasValue())
        {
            EXPECT_FLOAT_EQ(1.5f, d.display_pos.get().x);
            EXPECT_FLOAT_EQ(-2.0f, d.display_pos.get().y);
        }
    }

    Molecule mol;
    buildChain(mol, 2);
    // The bracket part holds commas of its own, which must not end the field. Reading "ha:1" after
    // it shows that the reader stopped at the right comma.
    readBlock("|Sg:n:0,1:k:eu:1,2:3:(a,b,1,2,3,4,5,6,7,8,),ha:1|", mol);
    RepeatingUnit& r = static_cast<RepeatingUnit&>(mol.sgroups.getSGroup(mol.sgroups.begin()));
    EXPECT_STREQ("k", r.label.ptr());
    EXPECT_EQ(RepeatingUnit::EITHER, r.connectivity.get());
    EXPECT_TRUE(mol.isAtomHighlighted(1));
}

TEST(SmilesExtendedBlock, RGroupsAndLogicRoundTripAndLaterFieldsSurvive)
{
    Molecule mol;
    buildChain(mol, 3);
    mol.resetAtom(0, Molecule::ELEM_RSITE);
    mol.allowRGroupOnRSite(0, 1);
    RGroup& r1 = mol.rgroups.getRGroup(1);
    buildChain(r1.addFragment(BaseMolecule::poolFactoryLike(mol)).asMolecule(), 2);
    buildChain(r1.addFragment(BaseMolecule::poolFactoryLike(mol)).asMolecule(), 1);
    // Each part of the text becomes one packed range: "3" is 3 to 3, "<3" is 0 to 2, ">3" is 4 to
    // unbounded and "2-5" is 2 to 5. The checks after reading use these numbers.
    r1.readOccurrence("3,<3");
    r1.if_then = 2;
    RGroup& r2 = mol.rgroups.getRGroup(2);
    // Group 2 has no fragments, so it gets no fragment list in RG and its own entry only in LOG.
    r2.rest_h = 1;
    r2.readOccurrence(">3,2-5");
    SGroup& gen = mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    gen.atoms.push(2);

    // A LOG entry is _Rn, ':', the group of if_then if there is one, ';', 'H' for rest_h, ';' and
    // the occurrence text; entries are joined by '.'. So group 1 gives "_R1:_R2;;3,<3" and group 2
    // gives "_R2:;H;>3,2-5".
    const std::string block = writeBlock(mol);
    EXPECT_EQ(" |$_R1;;$,RG:_R1={CC},{C},LOG={_R1:_R2;;3,<3._R2:;H;>3,2-5},Sg:gen:2:|", block);

    Molecule back;
    buildChain(back, 3);
    readBlock(block, back);
    ASSERT_EQ(2, back.rgroups.getRGroupCount());
    RGroup& b1 = back.rgroups.getRGroup(1);
    ASSERT_EQ(2, b1.fragments.size());
    EXPECT_EQ(2, b1.fragments.at(b1.fragments.begin()).vertexCount());
    EXPECT_EQ(2, b1.if_then);
    EXPECT_EQ(0, b1.rest_h);
    ASSERT_EQ(2, b1.occurrence.size());
    EXPECT_EQ(RGroup::packOccurrence(3, 3), b1.occurrence[0]);
    EXPECT_EQ(RGroup::packOccurrence(0, 2), b1.occurrence[1]);
    RGroup& b2 = back.rgroups.getRGroup(2);
    EXPECT_EQ(0, b2.fragments.size());
    EXPECT_EQ(0, b2.if_then);
    EXPECT_NE(0, b2.rest_h);
    ASSERT_EQ(2, b2.occurrence.size());
    EXPECT_EQ(RGroup::packOccurrence(4, RGroup::OCCURRENCE_UNBOUNDED), b2.occurrence[0]);
    EXPECT_EQ(RGroup::packOccurrence(2, 5), b2.occurrence[1]);
    EXPECT_EQ(1, back.sgroups.getSGroupCount());

    // Written again, the block is the same.
    for (int i = 0; i < 1; i++)
        EXPECT_EQ(block, writeBlock(back));
}

TEST(SmilesExtendedBlock, RGroupFieldWithoutLogicEndsBeforeNextField)
{
    Molecule mol;
    buildChain(mol, 2);
    // A comma after a fragment can be followed by another fragment of the group, by the next group
    // or by a new field, and the reader has to tell them apart by what follows. Here {CC} belongs
    // to group 1, _R3 opens group 3 and "ha" ends the field.
    readBlock("|RG:_R1={C},{CC},_R3={C},ha:1|", mol);
    EXPECT_EQ(2, mol.rgroups.getRGroup(1).fragments.size());
    EXPECT_EQ(1, mol.rgroups.getRGroup(3).fragments.size());
    EXPECT_TRUE(mol.isAtomHighlighted(1));
}

// The reader counts braces to find a fragment's end: a fragment text that leaves them
// unbalanced (from a pseudo-atom label) is refused rather than written unreadably.
TEST(SmilesExtendedBlock, RGroupFragmentWithUnbalancedBracesIsRefused)
{
    // "C}{" has as many opening as closing braces, yet it is refused: its '}' would end the
    // fragment too early. Equal totals are not enough; the depth must not drop below zero either.
    // "C{C}" meets both conditions.
    struct Case
    {
        const char* fragment;
        bool refused;
    } cases[] = {{"C{", true}, {"C}", true}, {"C}{", true}, {"C{C}", false}};
    for (const Case& c : cases)
    {
        Molecule mol;
        buildChain(mol, 2);
        mol.resetAtom(0, Molecule::ELEM_RSITE);
        mol.allowRGroupOnRSite(0, 1);
        buildChain(mol.rgroups.getRGroup(1).addFragment(BaseMolecule::poolFactoryLike(mol)).asMolecule(), 1);
        std::string text;
        StringOutput out(text);
        Array<int> atoms = identity(mol.vertexEnd());
        Array<int> bonds = identity(mol.edgeEnd());
        SmilesExtendedBlockWriter writer(out, mol, atoms, bonds);
        const std::string fragment = c.fragment;
        // The lambda holds a reference to fragment, which outlives the writeBlock call below. It
        // ignores the molecule and writes the row's text.
        writer.save_fragment = [&fragment](BaseMolecule&, Output& output) { output.writeString(fragment.c_str()); };
        std::string message = "no error";
        try
        {
            writer.writeBlock();
        }
        catch (Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(c.refused ? "SMILES saver: unbalanced braces in an R-group fragment" : "no error", message)
            << c.fragment;
    }
}

// A later label that makes the atom an R-site replaces the alias an earlier field gave, as
// a label replaces an element: an R-site keeping an alias would not be written readably.
TEST(SmilesExtendedBlock, RSiteLabelReplacesEarlierAlias)
{
    Molecule mol;
    buildChain(mol, 2);
    // Two label fields stand back to back: the first gives atom 1 the alias "Me", the second makes
    // the same atom an R-site.
    readBlock("|$;Me$$;_R2$|", mol);
    EXPECT_TRUE(mol.isRSite(1));
    EXPECT_FALSE(mol.isAlias(1));
}

TEST(SmilesExtendedBlock, QueryCountsRoundTrip)
{
    QueryMolecule mol;
    buildQueryChain(mol, 5);
    // Takes the atom's present constraint out of the molecule, joins it with leaf by AND and puts
    // the result back. The carbon constraint and earlier leaves are thereby kept; resetAtom with
    // the leaf alone would replace them.
    auto andLeaf = [&mol](int atom, std::unique_ptr<QAtom> leaf) {
        mol.resetAtom(atom, QAtom::und(mol.releaseAtom(atom), std::move(leaf)));
    };
    andLeaf(0, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 2, 2));
    // A range from 4 to 100 is written as 4 and read back as a lower bound, so below 7 must be
    // possible and 3 not.
    andLeaf(1, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 4, 100));
    andLeaf(2, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 0, 0));
    andLeaf(3, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, 0));
    andLeaf(0, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, 0));
    andLeaf(4, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, 3));
    // The "as drawn" kinds are written as '*', without the number given here.
    andLeaf(2, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, 2));
    andLeaf(1, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 0));
    const std::string block = writeBlock(mol);
    // Within a field the entries go by atom number, not by the order of adding: substituent counts
    // were added for atoms 0, 4 and 2 but are listed as 0, 2, 4. 'u' names atoms only, since it
    // has no count.
    EXPECT_EQ(" |rb:0:2,1:4,2:0,3:*,u:1,s:0:0,2:*,4:3|", block);

    QueryMolecule back;
    buildQueryChain(back, 5);
    readBlock(block, back);
    EXPECT_EQ(block, writeBlock(back));
    int v = 0;
    EXPECT_TRUE(back.getAtom(4).sureValue(QueryMolecule::OP_ATOM_SUBSTITUENTS, v));
    EXPECT_EQ(3, v);
    EXPECT_TRUE(back.getAtom(1).possibleValue(QueryMolecule::OP_ATOM_RING_BONDS, 7));
    EXPECT_FALSE(back.getAtom(1).possibleValue(QueryMolecule::OP_ATOM_RING_BONDS, 3));
}

TEST(SmilesExtendedBlock, GenericQueryAtomsRoundTrip)
{
    struct Case
    {
        const char* entry;
        int kind; // QueryMolecule::parseQueryAtom
    } cases[] = {{"X_p", 2}, {"Q_e", 3}, {"M_p", 4}, {"AH_p", 5}, {"XH_p", 6}, {"QH_p", 7}, {"MH_p", 8}};
    for (const Case& c : cases)
    {
        QueryMolecule mol;
        buildQueryChain(mol, 2);
        readBlock(std::string("|$") + c.entry + ";$|", mol);
        Array<int> list;
        EXPECT_EQ(c.kind, QueryMolecule::parseQueryAtom(mol, 0, list)) << c.entry;
        EXPECT_EQ(std::string(" |$") + c.entry + ";$|", writeBlock(mol)) << c.entry;
    }

    QueryMolecule star;
    buildQueryChain(star, 1);
    readBlock("|$star_e$|", star);
    // In a query "star_e" becomes the constraint OP_ATOM_ANY, where a plain molecule gets the
    // pseudo atom "*".
    EXPECT_EQ(QueryMolecule::OP_ATOM_ANY, star.getAtom(0).type);

    // In a plain molecule the same entries are pseudo atoms.
    Molecule mol;
    mol.addAtom(Molecule::ELEM_PSEUDO);
    mol.setPseudoAtom(0, "?");
    readBlock("|$Q_e$|", mol);
    EXPECT_EQ("Q", label(mol.getPseudoAtom(0)));
}

TEST(SmilesExtendedBlock, RingCisTransRoundTrip)
{
    // C0-C1=C2-C3 with C4 on C1: "c:1" says atoms 0 and 3 are cis.
    Molecule mol;
    buildChain(mol, 4);
    mol.setBondOrder(1, 2);
    mol.addAtom(6);
    mol.addBond(1, 4, 1);
    Array<int> zeros;
    for (int i = 0; i < mol.edgeEnd(); i++)
        zeros.push(0);
    // Zeros mean no direction mark on any bond, so this call gives the double bond no geometry,
    // and the parity checked below comes from the block. The bond order has to be set first, or
    // there is no double bond to look at.
    mol.cisTrans.buildFromSmiles(mol, zeros.ptr());
    readBlock("|c:1|", mol);
    const int* s = mol.cisTrans.getSubstituents(1);
    const int parity = mol.cisTrans.getParity(1);
    ASSERT_NE(0, parity);
    // The parity relates s[0] and s[2]. Atom 1 has two other neighbours, 0 and 4: when s[0] is 0,
    // CIS puts atoms 0 and 3 on one side; when s[0] is 4, TRANS does, as 0 lies opposite to 4.
    // Comparing the two conditions covers both cases.
    const bool zero_three_cis = (s[0] == 0) == (parity == MoleculeCisTrans::CIS);
    EXPECT_TRUE(zero_three_cis);

    std::string text;
    StringOutput out(text);
    Array<int> atoms = identity(5);
    Array<int> bonds = identity(4);
    Array<int> marks;
    marks.copy(zeros);
    // The mark picks bond 1 for the block, and parities holds its geometry. The writer gets
    // pointers to both arrays, so they must live until writeBlock is done.
    marks[1] = 1;
    Array<int> parities;
    parities.copy(zeros);
    parities[1] = parity;
    SmilesExtendedBlockWriter writer(out, mol, atoms, bonds);
    writer.cis_trans_block_marks = &marks;
    writer.cis_trans_parities = &parities;
    writer.writeBlock();
    EXPECT_EQ(" |c:1|", text);

    Molecule trans;
    buildChain(trans, 4);
    trans.setBondOrder(1, 2);
    trans.cisTrans.buildFromSmiles(trans, zeros.ptr());
    readBlock("|t:1|", trans);
    // Without a fifth atom each end has one other neighbour, so the parity can be compared
    // directly.
    EXPECT_EQ(MoleculeCisTrans::TRANS, trans.cisTrans.getParity(1));
}

TEST(SmilesExtendedBlock, CoordinatesAndWedgesAreRead)
{
    // A blank z counts as 0, even when other atoms give one, and exponents are accepted: -1e1 is
    // -10.
    struct Case
    {
        const char* block;
        float z1;
    } cases[] = {
        {"|(0,0,;1.5,2,;3,4,)|", 0},
        {"|(0,0,0;1.5,2,3;3,4,)|", 3},
        {"|(0,0,;1.5,2,-1e1;3,4,5)|", -10},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        buildChain(mol, 3);
        readBlock(c.block, mol);
        EXPECT_FLOAT_EQ(1.5f, mol.getAtomXyz(1).x) << c.block;
        EXPECT_FLOAT_EQ(2.0f, mol.getAtomXyz(1).y) << c.block;
        EXPECT_FLOAT_EQ(c.z1, mol.getAtomXyz(1).z) << c.block;
    }

    Molecule mol;
    buildChain(mol, 4);
    // Each entry is atom.bond: "2.1" is bond 1 seen from atom 2. "w" gives direction 3 and "wU"
    // gives 1. "wD:9.1" names an atom that the chain lacks, and bond 1 is to keep the direction
    // from "w".
    readBlock("|w:2.1,wU:0.0,wD:9.1|", mol);
    // Bond 1 was added from atom 1 to atom 2; it is turned so that it begins at the atom the entry
    // names.
    EXPECT_EQ(2, mol.getEdge(1).beg);
    EXPECT_EQ(3, mol.getBondDirection(1));
    EXPECT_EQ(1, mol.getBondDirection(0));
    EXPECT_EQ(0, mol.getBondDirection(2));
}

TEST(SmilesExtendedBlock, UnknownFieldsArePassedOver)
{
    Molecule mol;
    buildChain(mol, 3);
    // "$_AV:" opens with '$' like atom labels but must not set them. "ha:0" stands between unknown
    // fields, so it is read only if the reader finds the end of those before it.
    readBlock("|LN:1.2,$_AV:x;y;z$,ha:0,R5,S7|", mol);
    EXPECT_TRUE(mol.isAtomHighlighted(0));
    EXPECT_FALSE(mol.isPseudoAtom(0));
}

TEST(SmilesExtendedBlock, MalformedBlocksFailWithTheirMessages)
{
    // The molecules have three atoms and two bonds, hence the sizes in the "array:" messages.
    // Errors from the array, the molecule or the scanner pass through with their own prefix. For
    // rb, s and u the query flag matters: a plain molecule refuses the field itself, while a query
    // gets as far as its syntax.
    struct Case
    {
        const char* block;
        bool query;
        const char* message;
    } cases[] = {
        {"|(1.5,2;3,4,;5,6,)|", false, "SMILES loader: expected ';' after coordinates"},
        {"|(1.5;2,;3,4,;5,6,)|", false, "SMILES loader: expected comma after X coordinate"},
        {"|(1.5,2x;3,4,;5,6,)|", false, "SMILES loader: expected comma after Y coordinate"},
        {"|(1,2,;3,4,;5,6,;7,8,)|", false, "SMILES loader: expected ')' after coordinates"},
        {"|wU1.2|", false, "SMILES loader: colon expected after 'wU'"},
        {"|wD1.2|", false, "SMILES loader: colon expected after 'wD'"},
        {"|w1|", false, "SMILES loader: colon expected after 'w'"},
        {"|w:9.1|", false, "array: invalid index 9 (size=3)"},
        {"|a1|", false, "SMILES loader: colon expected after 'a'"},
        {"|&1;0|", false, "SMILES loader: colon expected after '&'"},
        {"|o1;0|", false, "SMILES loader: colon expected after 'o'"},
        {"|rb:0:1|", false, "SMILES loader: 'rb' is allowed only within queries"},
        {"|s:0:1|", false, "SMILES loader: 's' is allowed only within queries"},
        {"|u:0|", false, "SMILES loader: 'u' is allowed only within queries"},
        {"|rb0:1|", true, "SMILES loader: colon expected after 'rb' identifier"},
        {"|s0:1|", true, "SMILES loader: colon expected after 's' identifier"},
        {"|u0|", true, "SMILES loader: colon expected after 'u' identifier"},
        {"|rb:0,1|", true, "SMILES loader: colon expected after 'rb:n'"},
        {"|s:0,1|", true, "SMILES loader: colon expected after 's:n'"},
        {"|^2:0|", false, "SMILES loader: unsupported radical number: 2"},
        {"|^1,0|", false, "SMILES loader: colon expected after radical number"},
        {"|hx:0|", false, "SMILES loader: expected 'a' or 'b' after 'h', got 'x'"},
        {"|ha0|", false, "SMILES loader: colon expected after 'ha'"},
        {"|hb0|", false, "SMILES loader: colon expected after 'hb'"},
        {"|ctu:1|", false, "SMILES loader: colon expected after 'c' identifier"},
        {"|t1|", false, "SMILES loader: colon expected after 't' identifier"},
        {"|$a;b", false, "SMILES loader: end of input while reading $...$ block"},
        {"|$a;b;c;$|", false, "SMILES loader: extra ';' in pseudo-atoms $...$ block"},
        {"|RG_R1={C}|", false, "SMILES loader: colon expected after 'RG'"},
        {"|RG:_R1={C", false, "SMILES loader: end of input while reading RG block"},
        {"|RG:_R1", false, "SMILES loader: end of input while reading RG block"},
        {"|RG:_R1={C},LOG={_R1", false, "SMILES loader: end of input while reading LOG block"},
        {"|RG:_R33={C}|", false, "SMILES loader: R-group number 33 is out of range"},
        {"|SgH:0|", false, "SMILES loader: colon expected after 'Sg'"},
        {"|SgD0|", false, "SMILES loader: colon expected after 'Sg'"},
        {"|Sg:n0|", false, "SMILES loader: colon expected after 'Sg:n'"},
        {"|Sg:gex:0|", false, "SMILES loader: unexpected 'Sg' gex"},
        {"|Sg:gen0|", false, "SMILES loader: colon expected after 'Sg:gen'"},
        {"|Sg:mon:0|", false, "SMILES loader: Unsupported Sg type"},
        {"|SgD:0:f:d::::(1,x)|", false, "SMILES loader: Data S-group coord error"},
        {"|SgD:0:f:d::::(1,2|", false, "SMILES loader: Data S-group coord error"},
        {"|Sg:n:0:n:ht:::(a;b,1,2,3,4,5,6,7,8)|", false, "SMILES loader: S-group bracket orientation format error"},
        {"|Sg:n:0:n:ht:::(a,b,1,2,3,4,5,6,7;8)|", false, "SMILES loader: S-group bracket orientation format error"},
        {"|Sg:n:0:n:ht:::(a,b,1,2,3,4,5,6,7,8,9|", false, "SMILES loader: S-group bracket orientation format error"},
        {"|Sg:gen:5:|", false, "array: invalid index 5 (size=3)"},
        {"|ha:7|", false, "array: invalid index 7 (size=3)"},
        {"|hb:2|", false, "array: invalid index 2 (size=2)"},
        {"|c:5|", false, "array: invalid index 5 (size=2)"},
        {"|^1:3|", false, "array: invalid index 3 (size=3)"},
        {"|$_AP99999;;$|", false, "SMILES loader: attachment point order 99999 is too large (more than 31)"},
        {"|$_R40;;$|", false, "molecule: allowRGroupOnRSite(): rgroup number 40 is invalid"},
        {"|ha:1", false, "scanner: BufferScanner::read() error"},
    };
    for (const Case& c : cases)
    {
        std::string message;
        if (c.query)
        {
            QueryMolecule mol;
            buildQueryChain(mol, 3);
            message = readError(c.block, mol);
        }
        else
        {
            Molecule mol;
            buildChain(mol, 3);
            message = readError(c.block, mol);
        }
        EXPECT_EQ(c.message, message) << c.block;
    }
}
