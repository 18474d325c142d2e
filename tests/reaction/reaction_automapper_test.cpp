// Reaction atom-to-atom mapping: the reactant orders, the mapping check against reacting
// centres, golden mappings in the three modes, a renumbered-copy property over a compound
// set, and cancellation.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "../formats/formats_test_support.h"
#include "../formats/reaction_test_support.h"
#include "../base/always_cancelled.h"
#include "../base/test_data.h"

using namespace velmor;
using reaction_test_support::loadRsmiles;
using reaction_test_support::rsmilesOf;

namespace
{
    using test_support::AlwaysCancelled;

    std::vector<int> range(int from, int count)
    {
        std::vector<int> v;
        for (int i = 0; i < count; i++)
            v.push_back(from + i);
        return v;
    }

    // Map numbers of the atoms of molecule m, in atom order.
    std::vector<int> numbers(Reaction& rxn, int m)
    {
        std::vector<int> out;
        BaseMolecule& mol = rxn.getBaseMolecule(m);
        Array<int>& aam = rxn.getAAMArray(m);
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            out.push_back(a < aam.size() ? aam[a] : 0);
        return out;
    }

    // Why the map numbers of reactant r and product p are not an isomorphism of their heavy
    // atoms, or "" when they are. The mapper's bond tests let an aromatic bond stand for
    // any order, so orders are compared only where neither bond is aromatic.
    std::string isomorphismProblem(Reaction& rxn, int r, int p)
    {
        BaseMolecule& a = rxn.getBaseMolecule(r);
        BaseMolecule& b = rxn.getBaseMolecule(p);
        std::map<int, int> atomOf;
        for (int v = b.vertexBegin(); v != b.vertexEnd(); v = b.vertexNext(v))
        {
            if (b.getAtomNumber(v) == 1)
                continue;
            const int n = rxn.getAAM(p, v);
            if (n <= 0)
                return "product atom " + std::to_string(v) + " unmapped";
            if (atomOf.count(n) != 0)
                return "number " + std::to_string(n) + " used twice";
            atomOf[n] = v;
        }
        for (int v = a.vertexBegin(); v != a.vertexEnd(); v = a.vertexNext(v))
        {
            if (a.getAtomNumber(v) == 1)
                continue;
            const int n = rxn.getAAM(r, v);
            if (n <= 0 || atomOf.count(n) == 0)
                return "reactant atom " + std::to_string(v) + " has no partner";
            if (a.getAtomNumber(v) != b.getAtomNumber(atomOf[n]))
                return "reactant atom " + std::to_string(v) + " changes element";
        }
        for (int e = a.edgeBegin(); e != a.edgeEnd(); e = a.edgeNext(e))
        {
            const Edge& edge = a.getEdge(e);
            if (a.getAtomNumber(edge.beg) == 1 || a.getAtomNumber(edge.end) == 1)
                continue;
            const int f = b.findEdgeIndex(atomOf[rxn.getAAM(r, edge.beg)], atomOf[rxn.getAAM(r, edge.end)]);
            if (f < 0)
                return "bond " + std::to_string(e) + " not kept";
            if (a.getBondOrder(e) != 4 && b.getBondOrder(f) != 4 && a.getBondOrder(e) != b.getBondOrder(f))
                return "bond " + std::to_string(e) + " changes order";
        }
        return "";
    }

    std::string automapped(const std::string& text, int mode)
    {
        Reaction rxn;
        loadRsmiles(text, rxn);
        ReactionAutomapper mapper(rxn);
        mapper.automap(mode);
        return rsmilesOf(rxn);
    }
}

TEST(ReactionAutomapperOrders, CountsAndLimits)
{
    struct Case
    {
        int large;
        int small;
        size_t orders;
        size_t smallAppended; // orders that end with the small reactants
    };
    const Case cases[] = {
        {1, 0, 1, 0},        {3, 0, 6, 0},       {3, 1, 12, 6},      {0, 2, 2, 0},
        {7, 0, 5001, 0},     {8, 0, 5001, 0},    {8, 1, 5001, 2500}, {6, 1, 1440, 720},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.large) + " large, " + std::to_string(c.small) + " small");
        const std::vector<int> large = range(0, c.large);
        const std::vector<int> small = range(100, c.small);
        std::vector<std::vector<int>> orders;
        ReactionAutomapper::buildReactantOrders(large, small, orders);
        ASSERT_EQ(orders.size(), c.orders);
        EXPECT_EQ(orders[0].size(), static_cast<size_t>(c.large + c.small));
        // The first order is index order; permutations follow in lexicographic order.
        for (int i = 0; i < c.large; i++)
            EXPECT_EQ(orders[0][i], i);
        if (c.small == 0 || c.large == 0)
            continue;
        // Appended ones come first, then those with the small reactants in front.
        for (size_t i = 0; i < orders.size(); i++)
        {
            const std::vector<int>& order = orders[i];
            const bool last = order[c.large] == 100 && order.back() == 100 + c.small - 1;
            const bool first = order[0] == 100 && order[c.small - 1] == 100 + c.small - 1;
            if (i < c.smallAppended)
            {
                EXPECT_TRUE(last) << "order " << i;
            }
            else
            {
                EXPECT_TRUE(first) << "order " << i;
            }
        }
    }
    // Three large with one small: the six orders with it last, then the six with it first.
    std::vector<std::vector<int>> orders;
    ReactionAutomapper::buildReactantOrders({0, 1, 2}, {9}, orders);
    const std::vector<std::vector<int>> expected = {
        {0, 1, 2, 9}, {0, 2, 1, 9}, {1, 0, 2, 9}, {1, 2, 0, 9}, {2, 0, 1, 9}, {2, 1, 0, 9},
        {9, 0, 1, 2}, {9, 0, 2, 1}, {9, 1, 0, 2}, {9, 1, 2, 0}, {9, 2, 0, 1}, {9, 2, 1, 0}};
    EXPECT_EQ(orders, expected);
}

TEST(ReactionAutomapperCheck, ChangesAgainstFlags)
{
    struct Case
    {
        const char* name;
        const char* reaction;
        int flag;      // flag given to every bond before the check (-100: leave them)
        bool rewrite;
        bool drop;
        bool allBonds;
        bool result;
        int flagAfter; // reactant 0's bond 0 after the check
        std::vector<int> reactantNumbers;
    };
    const Case cases[] = {
        {"single becomes double", "[CH3:1][CH3:2]>>[CH2:1]=[CH2:2]", 0, true, false, false, false, 8, {1, 2}},
        {"bond broken", "[CH3:1][CH3:2]>>[CH4:1].[CH4:2]", 0, true, false, false, false, 4, {1, 2}},
        {"unchanged", "[CH3:1][OH:2]>>[CH3:1][OH:2]", 0, true, false, false, false, 2, {1, 2}},
        {"kekule forms of one ring", "[cH:1]1[cH:2][cH:3][cH:4][cH:5][cH:6]1>>[cH:2]1[cH:3][cH:4][cH:5][cH:6][cH:1]1",
         0, true, false, false, false, 2, {1, 2, 3, 4, 5, 6}},
        {"flag already allows it", "[CH3:1][CH3:2]>>[CH2:1]=[CH2:2]", 8, true, false, false, true, 8, {1, 2}},
        {"not a centre allows only unchanged", "[CH3:1][CH3:2]>>[CH2:1]=[CH2:2]", -1, true, false, false, false, 8,
         {1, 2}},
        {"report only", "[CH3:1][CH3:2]>>[CH2:1]=[CH2:2]", 0, false, false, false, false, 0, {1, 2}},
        {"one-sided number removed", "[CH3:1][CH2:2][OH:3]>>[CH3:1][CH2:2]O", 0, true, false, false, false, 2,
         {1, 2, 0}},
        {"drop numbers at a forbidden change", "[CH3:1][CH3:2]>>[CH2:1]=[CH2:2]", 2, false, true, false, false, 2,
         {0, 0}},
        {"unmapped bond only with all bonds", "CC>>CC", 0, true, false, true, false, 0, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reaction rxn;
        loadRsmiles(c.reaction, rxn);
        const int reactant = rxn.reactantBegin();
        if (c.flag != -100)
            for (int m = rxn.begin(); m != rxn.end(); m = rxn.next(m))
            {
                Array<int>& centres = rxn.getReactingCenterArray(m);
                for (int e = 0; e < centres.size(); e++)
                    centres[e] = c.flag;
            }
        ReactionAutomapper mapper(rxn);
        EXPECT_EQ(mapper.checkMapping(c.rewrite, c.drop, c.allBonds), c.result);
        EXPECT_EQ(rxn.getReactingCenter(reactant, 0), c.flagAfter);
        EXPECT_EQ(numbers(rxn, reactant), c.reactantNumbers);
        if (c.drop)
        {
            for (int p = rxn.productBegin(); p != rxn.productEnd(); p = rxn.productNext(p))
                for (int n : numbers(rxn, p))
                    EXPECT_EQ(n, 0) << "dropped numbers go everywhere";
        }
    }
}

TEST(ReactionAutomapper, GoldenMappings)
{
    // tests/data/reaction/automap_golden.txt: the acid of an esterification is tried first
    // and embeds whole, ester oxygen included; KEEP keeps the numbers it is given and skips
    // them when it numbers the rest.
    std::ifstream in(std::string(testData("")) + "/reaction/automap_golden.txt");
    ASSERT_TRUE(in);
    const std::map<std::string, int> modes = {{"DISCARD", ReactionAutomapper::AAM_REGEN_DISCARD},
                                              {"KEEP", ReactionAutomapper::AAM_REGEN_KEEP},
                                              {"ALTER", ReactionAutomapper::AAM_REGEN_ALTER}};
    std::string line;
    int cases = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string mode = line.substr(0, tab1);
        const std::string input = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string expected = line.substr(tab2 + 1);
        SCOPED_TRACE(mode + " " + input);
        ASSERT_EQ(modes.count(mode), 1u);
        EXPECT_EQ(automapped(input, modes.at(mode)), expected);
        cases++;
    }
    EXPECT_GT(cases, 0);
}

TEST(ReactionAutomapper, RenumberedCopiesMapAsIsomorphisms)
{
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in) << "nci-5k.smi";
    std::mt19937 random(20261215);
    std::string line;
    int checked = 0;
    std::vector<std::string> salts;
    while (std::getline(in, line))
    {
        const std::string smiles = line.substr(0, line.find_first_of(" \t"));
        Molecule mol;
        try
        {
            formats_test_support::loadSmiles(smiles, mol);
        }
        catch (const Exception&)
        {
            continue;
        }
        if (mol.vertexCount() < 2 || mol.vertexCount() > 60)
            continue;
        // Compared aromatized: a Kekule ring may map onto its other Kekule form.
        mol.aromatize(AromaticityOptions());
        Molecule copy;
        formats_test_support::shuffled(mol, copy, random);

        Reaction rxn;
        Array<int> mapping;
        const int r = rxn.addReactantCopy(mol, nullptr, nullptr);
        const int p = rxn.addProductCopy(copy, nullptr, nullptr);
        ReactionAutomapper mapper(rxn);
        try
        {
            mapper.automap(ReactionAutomapper::AAM_REGEN_DISCARD);
        }
        catch (const Exception& e)
        {
            ADD_FAILURE() << smiles << ": " << e.message();
            continue;
        }
        const std::string problem = isomorphismProblem(rxn, r, p);
        if (mol.countComponents() == 1)
            EXPECT_EQ(problem, "") << smiles;
        else if (!problem.empty())
            salts.push_back(smiles + ": " + problem);
        checked++;
    }
    EXPECT_GT(checked, 4000);
    // Product components are mapped one at a time, and a trial that covers a component with
    // a fragment of the other reactant plus the rest of its own ties in count and score with
    // the trial that embeds the component whole; the tie goes to the trial that used more new
    // numbers, which is the earlier order. So in a few salts (17 of this set) a fragment of
    // one component lands on the other. Connected molecules always map as isomorphisms.
    EXPECT_LE(salts.size(), 17u);
}

TEST(ReactionAutomapper, FiredHandlerEndsTheRun)
{
    // A large reaction with several reactants: with the handler already fired the run
    // ends (by the searches' time-out, or after one order per product), never hangs.
    Reaction rxn;
    loadRsmiles("c1ccc2ccccc2c1CCCCCC(=O)O.OCCCCc1ccccc1.NCCCCCC>>"
                "c1ccc2ccccc2c1CCCCCC(=O)OCCCCc1ccccc1.NCCCCCC",
                rxn);
    ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("time is up"));
    ReactionAutomapper mapper(rxn);
    try
    {
        mapper.automap(ReactionAutomapper::AAM_REGEN_DISCARD);
        FAIL() << "a fired handler must end the run with its time-out";
    }
    catch (const Exception& e)
    {
        EXPECT_NE(std::string(e.message()).find("time is up"), std::string::npos) << e.message();
    }
}
