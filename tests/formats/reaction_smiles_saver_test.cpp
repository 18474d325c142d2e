// Writing reaction SMILES and SMARTS: sides, the reaction-level block, and round trips
// through the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "molecule/molecule_stereocenters.h"
#include "reaction_test_support.h"

using namespace velmor;
using namespace reaction_test_support;

namespace
{
    // Per molecule, the stereocentre types and groups by atom, as "type/group" words.
    std::string stereoSummary(Reaction& rxn)
    {
        std::string out;
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
        {
            MoleculeStereocenters& centres = rxn.getBaseMolecule(i).stereocenters;
            std::vector<std::string> words;
            for (int k = centres.begin(); k != centres.end(); k = centres.next(k))
            {
                // The loop runs over the centres' own index, which is not an atom index; type and
                // group are asked for by atom.
                const int atom = centres.getAtomIndex(k);
                words.push_back(std::to_string(centres.getType(atom)) + "/" + std::to_string(centres.getGroup(atom)));
            }
            // Sorted because writing and reading back can put the atoms in another order, which
            // must not count as a difference.
            std::sort(words.begin(), words.end());
            for (const std::string& w : words)
                out += w + " ";
            // Added for a molecule without centres too, so that the entries still line up molecule
            // by molecule.
            out += "| ";
        }
        return out;
    }

    // Per molecule: highlighted atoms and bonds, radicals, labels and R-site bits, counted.
    std::string blockSummary(Reaction& rxn)
    {
        std::string out;
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
        {
            Molecule& mol = rxn.getMolecule(i);
            int radicals = 0, labels = 0;
            unsigned rsites = 0;
            for (int a = mol.vertexBegin(); a < mol.vertexEnd(); a = mol.vertexNext(a))
            {
                // R-sites and pseudo-atoms are left out, and 0 is the fallback where no radical
                // can be given. The values are added up, so a change of radical kind shows as well
                // as a lost radical.
                if (!mol.isRSite(a) && !mol.isPseudoAtom(a) && mol.getAtomRadical_NoThrow(a, 0) > 0)
                    radicals += mol.getAtomRadical_NoThrow(a, 0);
                if (mol.isPseudoAtom(a) || mol.isAlias(a))
                    labels++;
                if (mol.isRSite(a))
                    rsites |= mol.getRSiteBits(a);
            }
            // Totals are used instead of atom or bond numbers, because a rewritten reaction may
            // number them differently.
            out += std::to_string(mol.countHighlightedAtoms()) + "," + std::to_string(mol.countHighlightedBonds()) +
                   "," + std::to_string(radicals) + "," + std::to_string(labels) + "," + std::to_string(rsites) + " ";
        }
        return out;
    }
}

TEST(ReactionSmilesSaverTest, WritesSidesAndTheBlock)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // The text is compared exactly, so the table also fixes spelling. A radical atom is written in
    // brackets with its hydrogens, so ^1:0 on "CC" gives "[CH2]C", and a star that is an R-site
    // becomes "[*]" while a plain star label keeps "*". A reaction with no molecules still writes
    // ">>".
    const Case cases[] = {
        {"CC>>CC", "CC>>CC"},
        {"CC.O>N>CCO", "CC.O>N>CCO"},
        {">>", ">>"},
        {"[CH3:1][OH:2]>>[CH2:1]=[O:2]", "[CH3:1][OH:2]>>[CH2:1]=[O:2]"},
        // A two-part reactant written after a one-part one: components 1 and 2 belong together.
        {"N.C.O>>CO |f:1.2|", "N.C.O>>CO |f:1.2|"},
        {"C.O>N.S>CO |f:0.1,2.3|", "C.O>N.S>CO |f:0.1,2.3|"},
        {"CC>>CC |^1:0|", "[CH2]C>>CC |^1:0|"},
        {"CC>>CC |^1:0,^4:3|", "[CH2]C>>C[CH] |^1:0,^4:3|"},
        {"CC>>CC |ha:0,2,hb:1|", "CC>>CC |ha:0,2,hb:1|"},
        {"C>>C |$;Foo$|", "C>>C |$;Foo$|"},
        {"C>>C |$;Pol_p$|", "C>>C |$;Pol_p$|"},
        {"*C>>C |$star_e;;$|", "*C>>C |$star_e;;$|"},
        {"C*>>C |$;_R1,_R3;$|", "C[*]>>C |$;_R1,_R3;$|"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.input, rxn);
        EXPECT_EQ(rsmilesOf(rxn), c.expected) << c.input;
    }
}

TEST(ReactionSmilesSaverTest, IntermediatesGoWithProductsAndUndefinedIsLeftOut)
{
    struct Case
    {
        std::vector<std::pair<int, const char*>> molecules;
        const char* expected;
    };
    // In the first row N is added after O but written before it: intermediates open the product
    // part. With no reactants or products, the catalyst and the intermediate still take their
    // places, giving ">S>N".
    const Case cases[] = {
        {{{BaseReaction::REACTANT, "C"}, {BaseReaction::PRODUCT, "O"}, {BaseReaction::INTERMEDIATE, "N"}}, "C>>N.O"},
        {{{BaseReaction::UNDEFINED, "S"}, {BaseReaction::REACTANT, "C"}, {BaseReaction::PRODUCT, "O"}}, "C>>O"},
        {{{BaseReaction::CATALYST, "S"}, {BaseReaction::INTERMEDIATE, "N"}}, ">S>N"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        for (const auto& entry : c.molecules)
        {
            Reaction one;
            // The added ">>" turns the bare molecule text into a reaction with one reactant, so
            // the reaction reader can be used to build a single molecule.
            loadRsmiles(std::string(entry.second) + ">>", one);
            Molecule& mol = one.getMolecule(one.begin());
            // The small reaction ends with this pass of the loop, so the result needs its own copy
            // of the molecule.
            reaction_test_support::addCopyOnSide(rxn, entry.first, mol);
        }
        EXPECT_EQ(rsmilesOf(rxn), c.expected);
    }
}

TEST(ReactionSmilesSaverTest, StereoGroupsJoinAcrossMoleculesByNumber)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // Group numbers are written afresh from 1, so &3 and &7 come out as &1 and &2, and centres
    // sharing a number are listed together as "&1:1,5". Absolute centres are named only beside a
    // grouped one: "o1:1" brings "a:5" with it, while two absolute centres alone need no block.
    const Case cases[] = {
        {"C[C@H](N)O>>C[C@@H](N)O |&1:1,&1:5|", "&1:1,5"},
        {"C[C@H](N)O>>C[C@@H](N)O |&1:1,&2:5|", "&1:1,&2:5"},
        {"C[C@H](N)O>>C[C@@H](N)O |&3:1,&7:5|", "&1:1,&2:5"},
        {"C[C@H](N)O>>C[C@@H](N)O |o1:1|", "o1:1,a:5"},
        {"C[C@H](N)O>>C[C@@H](N)O", ""},
        {"CC(N)O>>CC |w:1|", "w:1"},
        // A centre the body cannot mark (two hydrogens) stays in its group for the reader.
        {"C[C@H](N)O.C[C@@H2](N)O>>C |&1:1,&1:5|", "&1:1,5"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.input, rxn);
        const std::string text = rsmilesOf(rxn);
        const size_t bar = text.find(" |");
        // Skips the two opening characters and drops the closing bar, three in all. For "C>>C
        // |a:1|" the bar is found at 4 and the length is 10, so 10 - 4 - 3 = 3 characters remain,
        // "a:1".
        const std::string block = bar == std::string::npos ? "" : text.substr(bar + 2, text.size() - bar - 3);
        EXPECT_EQ(block, c.expected) << c.input << " wrote " << text;
    }
}

TEST(ReactionSmilesSaverTest, SmartsModeWritesNoBlock)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // SMARTS output spells out the bond the input left unwritten, so "[C:1][N:2]" comes back with
    // a '-' between the atoms.
    const Case cases[] = {
        {"[C:1].[N:2]>>[C:1][N:2]", "[C:1].[N:2]>>[C:1]-[N:2]"},
        {"[#6]>>[#6]", "[#6]>>[#6]"},
    };
    for (const Case& c : cases)
    {
        QueryReaction rxn;
        loadRsmarts(c.input, rxn);
        const std::string text = rsmilesOf(rxn, true);
        EXPECT_EQ(text, c.expected) << c.input;
        EXPECT_EQ(text.find('|'), std::string::npos);
    }
}

TEST(ReactionSmilesSaverTest, WrittenReactionsReadBack)
{
    const char* cases[] = {
        "CC>>CC",
        "[CH3:1][OH:2]>[Pt]>[CH2:1]=[O:2]",
        "C.N.O>>CC |f:0.2|",
        "C.O>N.S>CO.N |f:0.1,2.3|",
        "C[C@H](N)O>>C[C@@H](N)O |&1:1,o1:5|",
        "C[C@H](N)O.C[C@@H](N)O>>CC |&1:1,&1:5|",
        "[CH3]C>>[CH]C |^1:0,^4:2|",
        "CC>>CC |ha:0,3,hb:0,1|",
        "CC>>C* |$;Foo_p;;star_e$|",
        "C*>>C |$;_R1,_R2;$|",
        "C1CC1>>C1C=CCCCCC1 |c:4|",
        "C/C=C/C>>C/C=C\\C",
        "c1ccccc1.[NH4+]>>[O-]C(=O)c1ccccc1",
        "C[C@H](N-O.C[C@@H2](N)O)>>CC* |&1:5|",
    };
    for (const char* text : cases)
    {
        Reaction first;
        loadRsmiles(text, first);
        const std::string written = rsmilesOf(first);
        Reaction second;
        // Must stop here on failure, since a half-read reaction would make the comparisons below
        // meaningless. The written text is printed to show what the reader refused.
        ASSERT_NO_THROW(loadRsmiles(written, second)) << text << " wrote " << written;
        EXPECT_EQ(summary(second), summary(first)) << text << " wrote " << written;
        EXPECT_EQ(stereoSummary(second), stereoSummary(first)) << text << " wrote " << written;
        EXPECT_EQ(blockSummary(second), blockSummary(first)) << text << " wrote " << written;
        // Reading stores atoms in written order, so a second pass may choose other branches;
        // what it says must stay the same.
        const std::string again = rsmilesOf(second);
        Reaction third;
        ASSERT_NO_THROW(loadRsmiles(again, third)) << again;
        // Compared with the first reaction and not the second, so small changes cannot add up
        // unseen over two passes.
        EXPECT_EQ(stereoSummary(third), stereoSummary(first)) << text << " wrote " << again;
        EXPECT_EQ(blockSummary(third), blockSummary(first)) << text << " wrote " << again;
    }
}

TEST(ReactionSmilesSaverTest, QueryReactionsReadBackAsSmiles)
{
    const char* cases[] = {
        "[C:1].[N:2]>>[C:1][N:2]",
        "C.C>>CC |f:0.1|",
        "CC>>C* |$;Foo;;_R1$|",
    };
    for (const char* text : cases)
    {
        QueryReaction first;
        // The false asks for the text to be read as SMILES although the target is a query
        // reaction; the saver gets the same choice below.
        loadRsmarts(text, first, false);
        const std::string written = rsmilesOf(first, false);
        QueryReaction second;
        ASSERT_NO_THROW(loadRsmarts(written, second, false)) << text << " wrote " << written;
        // Stricter than the plain round trip above: the second writing must repeat the first
        // character for character.
        EXPECT_EQ(rsmilesOf(second, false), written) << text;
        // Counts molecules, so a lost "f:" group would show: "C.C>>CC |f:0.1|" holds two
        // molecules, and three if the join were dropped.
        EXPECT_EQ(second.count(), first.count()) << text;
    }
}
