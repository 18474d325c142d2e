// SMILES followed by an extended block, read through SmilesLoader: the block's fields land
// on the loaded molecule, its failures surface as SmilesLoader::Error, and the name after
// the block is still read.
#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The flag must reach the loader before loadMolecule, since that call reads the block, and an
    // 'r' field there gives another result when the flag is set.
    void load(const char* text, Molecule& mol, bool assume_chiral = false)
    {
        BufferScanner scanner(text);
        SmilesLoader loader(scanner);
        loader.assume_chiral_flag = assume_chiral;
        loader.loadMolecule(mol);
    }

    void loadQuery(const char* text, QueryMolecule& mol)
    {
        BufferScanner scanner(text);
        SmilesLoader loader(scanner);
        loader.loadQueryMolecule(mol);
    }

    // Returns the failure's message, or "no error" when the text loads. Handlers are tried in
    // order, so the loader's own class comes first; an exception of another class gets the prefix
    // "other class: ", which makes a comparison with the bare message fail. A test of the message
    // thus checks the class too.
    std::string loadError(const char* text)
    {
        Molecule mol;
        try
        {
            load(text, mol);
        }
        catch (const SmilesLoader::Error& e)
        {
            return e.message();
        }
        catch (const Exception& e)
        {
            return std::string("other class: ") + e.message();
        }
        return "no error";
    }

    // A null pointer becomes an empty string, because building a std::string from null is
    // undefined. An absent label and an empty one therefore compare alike.
    std::string text(const char* s)
    {
        return s == nullptr ? "" : s;
    }
}

TEST(SmilesExtendedBlockLoad, EmptyBlockChangesNothingAndNameFollows)
{
    // Rows cover no block, an empty one with and without a space before it, and blocks with a
    // radical or coordinates. The atom count stays three throughout, so neither the block nor the
    // name may be read as further atoms.
    struct Case
    {
        const char* smiles;
        const char* name;
    } cases[] = {
        {"CCO", ""},
        {"CCO ||", ""},
        {"CCO|| ethanol", "ethanol"},
        {"CCO |^1:0| ethanol", "ethanol"},
        {"CCO |(0,0,;1,0,;2,0,)| ethanol", "ethanol"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        EXPECT_EQ(3, mol.vertexCount()) << c.smiles;
        EXPECT_EQ(std::string(c.name), mol.name.size() > 0 ? std::string(mol.name.ptr()) : std::string())
            << c.smiles;
    }
}

TEST(SmilesExtendedBlockLoad, ReadsCoordinates)
{
    Molecule mol;
    // One triple per atom, in the order of the SMILES. The z value may be left blank after its
    // comma, as for atoms 0 and 1; atom 2 spells out -1.
    load("CCO |(0,0,;1.5,2,;3,4,-1)|", mol);
    EXPECT_FLOAT_EQ(1.5f, mol.getAtomXyz(1).x);
    EXPECT_FLOAT_EQ(2.0f, mol.getAtomXyz(1).y);
    EXPECT_FLOAT_EQ(3.0f, mol.getAtomXyz(2).x);
    EXPECT_FLOAT_EQ(-1.0f, mol.getAtomXyz(2).z);
}

TEST(SmilesExtendedBlockLoad, ReadsStereoGroups)
{
    // Atom 1 is the only centre. The group number is kept as written, so '&3' gives group 3. A
    // lone 'r' turns the absolute centre into AND group 1, unless assume_chiral is set or an 'a'
    // field lists the atom.
    struct Case
    {
        const char* smiles;
        bool assume_chiral;
        int type;
        int group;
    } cases[] = {
        {"C[C@H](F)Cl", false, MoleculeStereocenters::ATOM_ABS, 0},
        {"C[C@H](F)Cl |&1:1|", false, MoleculeStereocenters::ATOM_AND, 1},
        {"C[C@H](F)Cl |&3:1|", false, MoleculeStereocenters::ATOM_AND, 3},
        {"C[C@H](F)Cl |o1:1|", false, MoleculeStereocenters::ATOM_OR, 1},
        {"C[C@H](F)Cl |o2:1|", false, MoleculeStereocenters::ATOM_OR, 2},
        {"C[C@H](F)Cl |a:1|", false, MoleculeStereocenters::ATOM_ABS, 0},
        {"C[C@H](F)Cl |r|", false, MoleculeStereocenters::ATOM_AND, 1},
        {"C[C@H](F)Cl |r|", true, MoleculeStereocenters::ATOM_ABS, 0},
        {"C[C@H](F)Cl |a:1,r|", false, MoleculeStereocenters::ATOM_ABS, 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol, c.assume_chiral);
        EXPECT_EQ(c.type, mol.stereocenters.getType(1)) << c.smiles;
        EXPECT_EQ(c.group, mol.stereocenters.getGroup(1)) << c.smiles;
    }
}

TEST(SmilesExtendedBlockLoad, ReadsRadicals)
{
    // The digit after '^' is a code, not the stored radical value: 1 is stored as 2, 3 as 1 and 4
    // as 3. So "^1:0,^4:2" leaves {2, 0, 3}, and an atom not listed keeps 0.
    struct Case
    {
        const char* smiles;
        int radicals[3];
    } cases[] = {
        {"CCC", {0, 0, 0}},
        {"CCC |^1:0,2|", {2, 0, 2}},
        {"CCC |^3:0|", {1, 0, 0}},
        {"CCC |^4:2|", {0, 0, 3}},
        {"CCC |^1:0,^4:2|", {2, 0, 3}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c.radicals[i], mol.getAtomRadical(i)) << c.smiles << " atom " << i;
    }
}

TEST(SmilesExtendedBlockLoad, ReadsAtomLabels)
{
    Molecule mol;
    // Entries go by atom position, split by ';', and an empty one leaves its atom alone. The
    // suffix "_p" is cut off a pseudo-atom name, "star_e" stands for "*", and a bare label on a
    // carbon becomes an alias while the element stays 6.
    load("*CC* |$Pol_p;Me;;star_e$|", mol);
    EXPECT_EQ("Pol", text(mol.getPseudoAtom(0)));
    EXPECT_EQ(6, mol.getAtomNumber(1));
    EXPECT_EQ("Me", text(mol.getAlias(1)));
    EXPECT_FALSE(mol.isPseudoAtom(2));
    EXPECT_EQ("*", text(mol.getPseudoAtom(3)));

    Molecule rsite;
    load("*CC |$_R1;;$|", rsite);
    EXPECT_TRUE(rsite.isRSite(0));
    // R-group n is held as bit n - 1, so _R1 gives 1.
    EXPECT_EQ(1u, rsite.getRSiteBits(0));

    Molecule attachment;
    // Atom 3 is only a placeholder: its label "_AP1" removes it and makes its neighbour, atom 2,
    // the first attachment point of order 1.
    load("CCC* |$;;;_AP1$|", attachment);
    EXPECT_EQ(3, attachment.vertexCount());
    EXPECT_EQ(2, attachment.getAttachmentPoint(1, 0));

    // In a query a later label replaces an R-site an earlier field made: the atom is then a
    // labelled pseudo atom and nothing else (the Molfile writers could write it as neither).
    QueryMolecule relabelled;
    loadQuery("C*C |$;_R1;$,$;Xy;$|", relabelled);
    EXPECT_FALSE(relabelled.isRSite(1));
    EXPECT_TRUE(relabelled.isPseudoAtom(1));
    EXPECT_EQ("Xy", text(relabelled.getPseudoAtom(1)));
}

TEST(SmilesExtendedBlockLoad, ReadsSGroups)
{
    Molecule mol;
    // A comma separates both the atoms of a list and the fields of the block: the one in "1,2"
    // continues the list, the one before "SgD" ends the S-group.
    load("CCOC |Sg:n:1,2:n:ht,SgD:3:pKa:4.5|", mol);
    ASSERT_EQ(2, mol.sgroups.getSGroupCount());
    const int first = mol.sgroups.begin();
    SGroup& unit = mol.sgroups.getSGroup(first);
    // ASSERT_EQ leaves the test on a mismatch, so the static_cast below is reached only with a
    // group of the right type.
    ASSERT_EQ(SGroup::SG_TYPE_SRU, unit.type);
    ASSERT_EQ(2, unit.atoms.size());
    EXPECT_EQ(1, unit.atoms[0]);
    EXPECT_EQ(2, unit.atoms[1]);
    RepeatingUnit& repeating = static_cast<RepeatingUnit&>(unit);
    EXPECT_STREQ("n", repeating.label.ptr());
    EXPECT_EQ(RepeatingUnit::HEAD_TO_TAIL, repeating.connectivity.get());

    SGroup& second = mol.sgroups.getSGroup(mol.sgroups.next(first));
    ASSERT_EQ(SGroup::SG_TYPE_DAT, second.type);
    DataSGroup& data = static_cast<DataSGroup&>(second);
    EXPECT_STREQ("pKa", data.field_name.ptr());
    EXPECT_STREQ("4.5", data.field_data.ptr());
    ASSERT_EQ(1, data.atoms.size());
    EXPECT_EQ(3, data.atoms[0]);
}

TEST(SmilesExtendedBlockLoad, ReadsRingCisTrans)
{
    // The number after 'c' or 't' is a bond index in the order of the SMILES: in the third row
    // bond 4 joins atoms 4 and 5, the double bond.
    struct Case
    {
        const char* smiles;
        int parity;
    } cases[] = {
        {"C1=CCCCCCC1 |c:0|", MoleculeCisTrans::CIS},
        {"C1=CCCCCCC1 |t:0|", MoleculeCisTrans::TRANS},
        {"C1CCCC=CCC1 |t:4|", MoleculeCisTrans::TRANS},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        // The double bond is looked up by its order, as its index differs between the rows; -1
        // means that none was found.
        int bond = -1;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondOrder(e) == 2)
                bond = e;
        ASSERT_NE(-1, bond) << c.smiles;
        const int* s = mol.cisTrans.getSubstituents(bond);
        const int parity = mol.cisTrans.getParity(bond);
        ASSERT_NE(0, parity) << c.smiles;
        // Parity relates the two lowest substituents; both ends have one heavy neighbour.
        EXPECT_EQ(-1, s[1]) << c.smiles;
        EXPECT_EQ(-1, s[3]) << c.smiles;
        EXPECT_EQ(c.parity, parity) << c.smiles;
    }
}

TEST(SmilesExtendedBlockLoad, LoadsRGroupFragments)
{
    Molecule mol;
    load("*CC |$_R1;;$,RG:_R1={OC},{N}|", mol);
    EXPECT_TRUE(mol.isRSite(0));
    ASSERT_EQ(1, mol.rgroups.getRGroupCount());
    RGroup& r1 = mol.rgroups.getRGroup(1);
    ASSERT_EQ(2, r1.fragments.size());
    int seen = 0;
    // The walk uses the pool's own indices, so seen, not i, tells which fragment this is.
    // Fragments come in the order of the text: {OC} first, then {N}.
    for (int i = r1.fragments.begin(); i != r1.fragments.end(); i = r1.fragments.next(i), seen++)
    {
        Molecule& fragment = r1.fragments.at(i).asMolecule();
        if (seen == 0)
        {
            ASSERT_EQ(2, fragment.vertexCount());
            EXPECT_EQ(8, fragment.getAtomNumber(0));
            EXPECT_EQ(6, fragment.getAtomNumber(1));
            EXPECT_EQ(1, fragment.edgeCount());
        }
        else
        {
            ASSERT_EQ(1, fragment.vertexCount());
            EXPECT_EQ(7, fragment.getAtomNumber(0));
        }
    }

    QueryMolecule query;
    loadQuery("*C |$_R2;$,RG:_R2={NC}|", query);
    // R-groups are kept by number: naming group 2 makes room for groups 1 and 2.
    ASSERT_EQ(2, query.rgroups.getRGroupCount());
    RGroup& r2 = query.rgroups.getRGroup(2);
    ASSERT_EQ(1, r2.fragments.size());
    BaseMolecule& fragment = r2.fragments.at(r2.fragments.begin());
    EXPECT_TRUE(fragment.isQueryMolecule());
    EXPECT_EQ(2, fragment.vertexCount());
}

TEST(SmilesExtendedBlockLoad, BlockFailuresAreLoaderErrors)
{
    // Cut to 32 bits, 4294967296 would be 0 and 4294967297 would be 1, both valid atom numbers of
    // "CC". 1e39 exceeds the largest float, about 3.4e38. The last row nests R-group blocks three
    // deep and must load without an error.
    struct Case
    {
        const char* smiles;
        const char* message;
    } cases[] = {
        {"CC |^2:0|", "SMILES loader: unsupported radical number: 2"},
        {"CC |^5:0|", "SMILES loader: unsupported radical number: 5"},
        {"CC |^6:0|", "SMILES loader: unsupported radical number: 6"},
        {"CC |^7:0|", "SMILES loader: unsupported radical number: 7"},
        {"CC |(0,0;1,1)|", "SMILES loader: expected ';' after coordinates"},
        {"CC |rb:0:1|", "SMILES loader: 'rb' is allowed only within queries"},
        {"CC |Sg:mon:0|", "SMILES loader: Unsupported Sg type"},
        {"CC |$a;b", "SMILES loader: end of input while reading $...$ block"},
        // Numbers that do not fit are refused instead of wrapping round to a small one.
        {"CC |^1:4294967296|", "SMILES loader: atom or bond number is too large (more than 2147483647)"},
        {"CC |a:4294967297|", "SMILES loader: atom or bond number is too large (more than 2147483647)"},
        {"CC |w:4294967296|", "SMILES loader: atom number is too large (more than 2147483647)"},
        {"CC |o4294967297:0|", "SMILES loader: stereo group number is too large (more than 2147483647)"},
        {"CC |(1e39,0,;0,0,)|", "SMILES loader: coordinate is out of range"},
        {"CC |(0,-1e39,;0,0,)|", "SMILES loader: coordinate is out of range"},
        {"CC |SgD:0:a:b::::(1e39,0)|", "SMILES loader: coordinate is out of range"},
        {"C |$_AP99999999999$|", "SMILES loader: number after '_AP' is too large (more than 2147483647)"},
        {"C |RG:_R1={C |RG:_R1={C |RG:_R1={C}|}|}|", "no error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.message), loadError(c.smiles)) << c.smiles;
}
