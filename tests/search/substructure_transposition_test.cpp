// The SMARTS query atom order: a permutation of the atoms for every molecule (its comparator
// is not a consistent order), pseudo and template atoms first in their former order.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "substructure_test_support.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    // Copies the order into a std::vector so that the tests can sort it and compare it.
    std::vector<int> transposition(BaseMolecule& molecule)
    {
        Array<int> order;
        MoleculeSubstructureMatcher::makeTransposition(molecule, order);
        return std::vector<int>(order.ptr(), order.ptr() + order.size());
    }

    // Lists the atom indices in use, skipping gaps left by removed atoms. A sorted order must
    // equal this list.
    std::vector<int> usedAtoms(BaseMolecule& molecule)
    {
        std::vector<int> atoms;
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            atoms.push_back(v);
        return atoms;
    }
}

TEST(SmartsAtomOrder, IsAPermutationOfTheAtoms)
{
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line))
    {
        // Keeps the text up to the first blank or tab, or the whole line if there is none.
        const std::string smiles = line.substr(0, line.find_first_of(" \t"));
        std::unique_ptr<QueryMolecule> query;
        try
        {
            // Lines that do not load as SMARTS are skipped and not counted; the lower bound on the
            // count at the end keeps the test from passing on too few molecules.
            query = loadQuery(smiles, true);
        }
        catch (const Exception&)
        {
            continue;
        }
        // Holes in the index range too: remove every third atom.
        if (checked % 2 == 1)
        {
            Array<int> drop;
            // Applies to every second molecule. Atoms 1, 4, 7 and so on are collected first and
            // removed afterwards, so the walk is not disturbed by the removal.
            for (int v = query->vertexBegin(); v != query->vertexEnd(); v = query->vertexNext(v))
                if (v % 3 == 1)
                    drop.push(v);
            query->removeAtoms(drop);
        }
        std::vector<int> order = transposition(*query);
        // After sorting, a missing atom, a repeated one or the index of a removed one each makes
        // the lists differ.
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, usedAtoms(*query)) << smiles;
        checked++;
    }
    EXPECT_GT(checked, 4000);
}

TEST(SmartsAtomOrder, PutsPseudoThenTemplateAtomsFirst)
{
    struct Case
    {
        const char* name;
        // The position in this list is the atom index, since the atoms are added in this order.
        // For 2, 0, 1, 2, 1 the pseudo atoms are 2 and 4 and the template atoms 0 and 3, so the
        // front is 2, 4, 0, 3.
        std::vector<int> kinds; // 0 carbon, 1 pseudo atom, 2 template atom
        std::vector<int> front; // expected first atoms
    };
    const Case cases[] = {
        {"pseudo atoms move to the front in their order", {0, 1, 0, 1, 0}, {1, 3}},
        {"template atoms move to the front in their order", {0, 2, 0, 0, 2}, {1, 4}},
        {"pseudo atoms come before template atoms", {2, 0, 1, 2, 1}, {2, 4, 0, 3}},
        {"more than ten atoms", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1}, {7, 14, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        int previous = -1;
        for (int kind : c.kinds)
        {
            int atom;
            if (kind == 1)
            {
                atom = mol.addAtom(Molecule::ELEM_PSEUDO);
                mol.setPseudoAtom(atom, "Ps");
            }
            else if (kind == 2)
                atom = mol.addTemplateAtom("Gly");
            else
                atom = mol.addAtom(6);
            // Joins the atoms into a chain by single bonds.
            if (previous >= 0)
                mol.addBond(previous, atom, 1);
            previous = atom;
        }
        std::vector<int> order = transposition(mol);
        // Stops here on a wrong size, as the next line reads the first atoms and would run past
        // the end of a shorter order.
        ASSERT_EQ(order.size(), c.kinds.size());
        // Only the front is fixed; the carbons behind it may come in any order as long as each
        // appears once.
        EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + c.front.size()), c.front);
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, usedAtoms(mol));
    }
    QueryMolecule empty;
    EXPECT_TRUE(transposition(empty).empty());
}

TEST(SmartsAtomOrder, DoesNotChangeWhatIsFound)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool found;
    };
    // The last target is a methyl ester: neither oxygen carries a hydrogen, so [OH] has no match.
    const Case cases[] = {
        {"[#6]~[#7]~[#8]", "CC(=O)NO", true},
        {"c1ccccc1[N+](=O)[O-]", "Cc1ccc(cc1)[N+](=O)[O-]", true},
        {"[Cl,Br]CC(=O)[OH]", "ClCC(=O)O", true},
        {"[Cl,Br]CC(=O)[OH]", "ClCC(=O)OC", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, true);
        Array<int> order;
        MoleculeSubstructureMatcher::makeTransposition(*query, order);
        QueryMolecule reordered;
        // Rebuilds the query with its atoms in the computed order. It must give the same answer as
        // the query in its own order, both for hits and for the miss.
        reordered.makeSubmolecule(*query, order, nullptr);
        auto target = loadTarget(c.target);
        EXPECT_EQ(search(reordered, *target).found, c.found);
        EXPECT_EQ(search(*query, *target).found, c.found);
    }
}
