// Reading reaction SMILES and SMARTS: sides, agents, fragments joined by "f:", mapping,
// the reaction-level block, the name, and the reader's errors.
#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction_test_support.h"
#include "search/query_molecule.h"

using namespace velmor;
using namespace reaction_test_support;

namespace
{
    // Gives an empty string when the text loads. A case that should fail but does not is then
    // caught by the caller's search for its message.
    std::string loadError(const std::string& text, bool query = false)
    {
        try
        {
            if (query)
            {
                QueryReaction rxn;
                loadRsmarts(text, rxn);
            }
            else
            {
                Reaction rxn;
                loadRsmiles(text, rxn);
            }
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(ReactionSmilesLoaderTest, SplitsSidesIntoMolecules)
{
    struct Case
    {
        const char* text;
        std::string expected; // side:canonical per molecule, index order
    };
    // Fragments are numbered from 0 through the whole reaction, agents included. In "C>N.O.S>C
    // |f:2.3|" they are C 0, N 1, O 2, S 3 and C 4, so O and S become one agent. In "C.N.O>>CC
    // |f:0.2|" the joined C.O takes the place of fragment 0, ahead of N.
    const Case cases[] = {
        {"CC>>CC", "1:CC 2:CC"},
        {"CC.O>>CCO", "1:CC 1:O 2:CCO"},
        {"CC>O>CC", "1:CC 16:O 2:CC"},
        {">>C", "2:C"},
        {"C>>", "1:C"},
        {"C.C>>CC |f:0.1|", "1:C.C 2:CC"},
        {"C.N.O>>CC |f:0.2|", "1:C.O 1:N 2:CC"},
        {"C>N.O.S>C |f:2.3|", "1:C 16:N 16:O.S 2:C"},
        {"C>>N.O.S |f:1.3|", "1:C 2:N.S 2:O"},
        {"C>>N.O.S |f:1.2.3|", "1:C 2:N.O.S"},
        // A group listed from a higher fragment is still gathered at its lowest one.
        {"C.N.O>>C |f:2.0|", "1:C.O 1:N 2:C"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.text, rxn);
        EXPECT_EQ(summary(rxn), c.expected) << c.text;
        // Text read as SMILES is marked 5; the query test below expects 7 for SMARTS.
        EXPECT_EQ(rxn.sourceFormat, 5);
    }
}

TEST(ReactionSmilesLoaderTest, KeepsMapNumbersPerMolecule)
{
    struct Case
    {
        const char* text;
        // An index over the whole reaction, not within a side. In "[CH4:3].[OH2:7]>>C[OH:7]" index
        // 1 is the second reactant, whose single atom gives "7".
        int molecule;
        // One number per atom, with 0 for an unmapped one, so "C[CH3:5]" gives "0,5". Joining
        // fragments has to carry the numbers along: C and [NH3:2] under f:0.1 give "0,2".
        std::string aam;
    };
    const Case cases[] = {
        {"[CH3:1][OH:2]>>[CH2:1]=[O:2]", 0, "1,2"},
        {"[CH3:1][OH:2]>>[CH2:1]=[O:2]", 1, "1,2"},
        {"[CH4:3].[OH2:7]>>C[OH:7]", 1, "7"},
        {"C[CH3:5]>>CC", 0, "0,5"},
        {"C.[NH3:2]>>[NH2:2]C |f:0.1|", 0, "0,2"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.text, rxn);
        EXPECT_EQ(aamOf(rxn, c.molecule), c.aam) << c.text;
    }
}

TEST(ReactionSmilesLoaderTest, ReadsTheNameAfterTheReaction)
{
    struct Case
    {
        const char* text;
        const char* name;
        // Shows that the name was not taken for a molecule. In "CC>> rest of line" a space follows
        // the second '>' directly, so there is no product and the remaining words are the name.
        int products;
    };
    const Case cases[] = {
        {"CC>>CC name one", "name one", 1},
        {"CC>>CC |f:0| after block", "after block", 1},
        {"CC>>CC", "", 1},
        {"CC>> rest of line", "rest of line", 0},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.text, rxn);
        // A reaction without a name may have an empty array, so its pointer is read only when
        // there is something in it.
        EXPECT_STREQ(rxn.name.size() > 0 ? rxn.name.ptr() : "", c.name) << c.text;
        EXPECT_EQ(rxn.productsCount(), c.products) << c.text;
    }
}

TEST(ReactionSmilesLoaderTest, AppliesTheBlockAcrossParts)
{
    // Atoms: reactant C C O (0-2), agent N (3), product C C (4-5).
    Reaction rxn;
    // Labels go by position, one per atom, separated by semicolons. Four empty ones skip atoms 0
    // to 3, so "Foo_p" lands on atom 4 and "star_e" on atom 5, where they are stored as the
    // aliases "Foo" and "*". The list ha:3,4 marks the agent's atom and the first product atom.
    loadRsmiles("CC[O]>N>CC |^1:2,ha:3,4,hb:2,$;;;;Foo_p;star_e$|", rxn);
    struct Case
    {
        int molecule;
        int atom;
        bool highlighted;
        const char* alias; // null: none
    };
    const Case cases[] = {
        {0, 2, false, nullptr}, {1, 0, true, nullptr}, {2, 0, true, "Foo"}, {2, 1, false, "*"},
    };
    for (const Case& c : cases)
    {
        BaseMolecule& mol = rxn.getBaseMolecule(c.molecule);
        EXPECT_EQ(mol.isAtomHighlighted(c.atom), c.highlighted) << c.molecule << "/" << c.atom;
        if (c.alias != nullptr)
        {
            // Stops the test before getAlias() is asked about an atom that has no alias.
            ASSERT_TRUE(mol.isAlias(c.atom)) << c.molecule << "/" << c.atom;
            EXPECT_STREQ(mol.getAlias(c.atom), c.alias);
        }
    }
    // The code after '^' is not the stored value: ^1 is kept as radical 2.
    EXPECT_EQ(rxn.getMolecule(0).getAtomRadical(2), 2);
    // Bond 2 of the reaction is bond 0 of the product (two reactant bonds, none in the agent).
    EXPECT_TRUE(rxn.getBaseMolecule(2).isBondHighlighted(0));
    // Bond 0 of the reactant must stay plain, which shows that the offset was taken off for the
    // right molecule.
    EXPECT_FALSE(rxn.getBaseMolecule(0).isBondHighlighted(0));
}

TEST(ReactionSmilesLoaderTest, ReadsStereoGroupsAndRsites)
{
    Reaction rxn;
    // The molecules start at atoms 0, 4 and 8. So o2:5 means atom 1 of the second molecule, and
    // the label after eight empty ones belongs to the star. The comma in "_R1,_R2" is part of that
    // label and does not begin a new block entry.
    loadRsmiles("C[C@H](N)O>>C[C@@H](N)O.*C |&1:1,o2:5,$;;;;;;;;_R1,_R2;$|", rxn);
    MoleculeStereocenters& first = rxn.getBaseMolecule(0).stereocenters;
    EXPECT_EQ(first.getType(1), MoleculeStereocenters::ATOM_AND);
    EXPECT_EQ(first.getGroup(1), 1);
    MoleculeStereocenters& second = rxn.getBaseMolecule(1).stereocenters;
    EXPECT_EQ(second.getType(1), MoleculeStereocenters::ATOM_OR);
    EXPECT_EQ(second.getGroup(1), 2);
    BaseMolecule& rsite = rxn.getBaseMolecule(2);
    ASSERT_TRUE(rsite.isRSite(0));
    // R1 is bit 0 and R2 is bit 1, so the two together give 1 + 2 = 3.
    EXPECT_EQ(rsite.getRSiteBits(0), 3u) << "R1 and R2";
}

TEST(ReactionSmilesLoaderTest, RingCisTransNamesBondsAcrossParts)
{
    // Reactant C1CC1 has three bonds, the agent none; c:4 is the product's bond 1, the ring
    // double bond of the cyclooctene written without slashes.
    Reaction rxn;
    loadRsmiles("C1CC1>>C1C=CCCCCC1 |c:4|", rxn);
    BaseMolecule& product = rxn.getBaseMolecule(1);
    // Looked up by its end atoms, so the checks don't rest on how the ring's bonds were numbered.
    // A negative result means there is no such bond and must not reach the calls below.
    const int bond = product.findEdgeIndex(1, 2);
    ASSERT_GE(bond, 0);
    EXPECT_EQ(product.getBondOrder(bond), 2);
    // Non-zero means a configuration was stored, which can only have come from the block, as the
    // ring is written without slashes.
    EXPECT_NE(product.cisTrans.getParity(bond), 0);
}

TEST(ReactionSmilesLoaderTest, QueryReactionsKeepIgnorableMapsAndGroups)
{
    QueryReaction rxn;
    loadRsmarts("[C:1].[N:2]>>([C:1][N:2])", rxn);
    EXPECT_EQ(rxn.reactantsCount(), 2);
    EXPECT_EQ(rxn.productsCount(), 1);
    EXPECT_EQ(rxn.sourceFormat, 7);
    // Index 2 is the product, after the two reactants. Its atoms stand in a parenthesised group,
    // and their map numbers must survive that.
    EXPECT_EQ(aamOf(rxn, 2), "1,2");
    // The array runs parallel to the atoms: its size must equal vertexEnd() so that an atom index
    // can be used on it directly.
    for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
        EXPECT_EQ(rxn.getIgnorableAAMArray(i).size(), rxn.getBaseMolecule(i).vertexEnd());

    QueryReaction grouped;
    // Inside the parentheses the dot does not split, unlike the dot in "[C:1].[N:2]" above, which
    // makes two reactants.
    loadRsmarts("(C.N)>>C", grouped);
    EXPECT_EQ(grouped.reactantsCount(), 1) << "a component group is one fragment";
}

TEST(ReactionSmilesLoaderTest, FailsWithTheReaderMessages)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The messages come from different layers. Syntax faults are named by the reader, while some
    // bad indexes surface from the array underneath: "CC>>CC" has four atoms, so ha:99 reports
    // size=4. The label block "$A;B$" has two entries for the three atoms of "CC>>C". The last
    // number does not fit an int and is refused while it is being read, before it is used as an
    // index.
    const Case cases[] = {
        {"CC>>CC |w1|", "reaction SMILES loader: colon expected after 'w'"},
        {"CC>>CC |a1|", "reaction SMILES loader: colon expected after 'a'"},
        {"CC>>CC |o1;|", "reaction SMILES loader: colon expected after 'o'"},
        {"CC>>CC |&1;|", "reaction SMILES loader: colon expected after '&'"},
        {"CC>>CC |f;|", "reaction SMILES loader: colon expected after 'f'"},
        {"CC>>CC |c;|", "reaction SMILES loader: colon expected after 'c'"},
        {"CC>>CC |^2:0|", "reaction SMILES loader: unsupported radical number: 2"},
        {"CC>>CC |^1;0|", "reaction SMILES loader: colon expected after radical number"},
        {"CC>>CC |hx:0|", "reaction SMILES loader: expected 'a' or 'b' after 'h', got 'x'"},
        {"CC>>CC |ha0|", "reaction SMILES loader: colon expected after 'ha'"},
        {"CC>>C |$A;B$|", "reaction SMILES loader: only 2 atoms found in pseudo-atoms $...$ block"},
        {"CC>>C |$A;B", "reaction SMILES loader: end of input while reading $...$ block"},
        {"CC>>CC |^1:9|", "reaction SMILES loader: RSmilesLoader::_selectGroup(): Index out of range"},
        {"CC>>CC |f:0.7|", "array: invalid index 7 (size=1)"},
        {"CC>>CC |f:7.0|", "reaction SMILES loader: RSmilesLoader::_selectGroup(): Index out of range"},
        {"C>>C.C |f:2.0|", "array: invalid index -1 (size=2)"},
        {"CC>>CC |ha:99|", "array: invalid index 99 (size=4)"},
        {"CC>>CC |w:99999999999|", "reaction SMILES loader: number is too large (more than 2147483647)"},
    };
    for (const Case& c : cases)
    {
        const std::string got = loadError(c.text);
        // A fragment is enough, so text around the message does not matter. The full message is
        // printed when the fragment is missing.
        EXPECT_NE(got.find(c.message), std::string::npos) << c.text << " gave '" << got << "'";
    }
    // Here the text runs out while a '>' is still wanted, so the complaint comes from the scanner
    // and just its prefix is checked.
    EXPECT_NE(loadError("CC>CC").find("scanner: "), std::string::npos) << "a missing second '>'";
    EXPECT_NE(loadError("CC").find("scanner: "), std::string::npos) << "no '>' at all";
}

TEST(ReactionSmilesLoaderTest, StereocentresFromTheBlock)
{
    struct Case
    {
        const char* text;
        int atom;
        int type; // 0: no centre
        int group;
    };
    // The atom numbers in these blocks are also the numbers within the first reactant, since it
    // starts at 0. Absolute and undefined centres carry no group, hence 0, while "o3" and "&2"
    // keep the number as written.
    const Case cases[] = {
        {"CC(N)O>>CC |w:1|", 1, MoleculeStereocenters::ATOM_ANY, 0},
        {"C[C@H](N)O>>CC |o3:1|", 1, MoleculeStereocenters::ATOM_OR, 3},
        // A group may name a centre the body could not mark; it is made when it can be.
        {"CC(N)O>>CC |&2:1|", 1, MoleculeStereocenters::ATOM_AND, 2},
        {"CC(N)O>>CC |a:1|", 1, MoleculeStereocenters::ATOM_ABS, 0},
        // An atom that cannot be a stereocentre is left out.
        {"CC>>CC |a:1|", 1, 0, 0},
        {"C[CH2]O>>CC |&1:1|", 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.text, rxn);
        MoleculeStereocenters& centres = rxn.getBaseMolecule(0).stereocenters;
        if (c.type == 0)
        {
            EXPECT_FALSE(centres.exists(c.atom)) << c.text;
            // An atom without a centre has no type or group to compare, so the remaining checks
            // are skipped.
            continue;
        }
        ASSERT_TRUE(centres.exists(c.atom)) << c.text;
        EXPECT_EQ(centres.getType(c.atom), c.type) << c.text;
        EXPECT_EQ(centres.getGroup(c.atom), c.group) << c.text;
    }
}

TEST(ReactionSmilesLoaderTest, ExchangesOnlyItsOwnOptions)
{
    struct Case
    {
        bool ignoreBadValence;
        bool assumeChiral; // not kept by this reader
    };
    // The first two rows change the kept option while the other stays true, and the last turns the
    // other off. The kept one must follow its input, and the other must read back as false
    // whatever was set.
    const Case cases[] = {{true, true}, {false, true}, {true, false}};
    for (const Case& c : cases)
    {
        BufferScanner scanner("C>>C");
        RSmilesLoader loader(scanner);
        LoaderOptions options;
        options.ignore_bad_valence = c.ignoreBadValence;
        options.assume_chiral_flag = c.assumeChiral;
        loader.setOptions(options);
        EXPECT_EQ(loader.ignore_bad_valence, c.ignoreBadValence);
        const LoaderOptions back = loader.getOptions();
        EXPECT_EQ(back.ignore_bad_valence, c.ignoreBadValence);
        EXPECT_FALSE(back.assume_chiral_flag);
    }
}

TEST(ReactionSmilesLoaderTest, BadValenceIsReadWhenAllowed)
{
    struct Case
    {
        bool ignoreBadValence;
        bool loads;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases)
    {
        // The first carbon has four branches and a chain atom, so five single bonds where carbon
        // takes four.
        BufferScanner scanner("C(C)(C)(C)(C)C>>C");
        RSmilesLoader loader(scanner);
        loader.ignore_bad_valence = c.ignoreBadValence;
        Reaction rxn;
        bool loaded = true;
        try
        {
            loader.loadReaction(rxn);
            // Placed inside the try so that a refusal by either the load or this check counts as
            // not loaded.
            Reaction::checkForConsistency(rxn);
        }
        catch (const Exception&)
        {
            loaded = false;
        }
        EXPECT_EQ(loaded, c.loads) << c.ignoreBadValence;
    }
}
