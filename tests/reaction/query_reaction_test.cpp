// Query reactions: ignorable map flags, exact-change flags through clone, and the
// matching order of the transposed copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "reaction/query_reaction.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    void loadSmarts(const char* smarts, QueryMolecule& mol)
    {
        BufferScanner scanner(smarts);
        SmilesLoader loader(scanner);
        loader.smarts_mode = true;
        loader.loadQueryMolecule(mol);
    }

    // Returns the index the reaction gave the molecule, which callers need to reach its per-atom
    // and per-bond arrays. The local molecule is gone on return, so later checks read the
    // reaction's own copy.
    int addReactant(QueryReaction& rxn, const char* smarts)
    {
        QueryMolecule mol;
        loadSmarts(smarts, mol);
        return rxn.addReactantCopy(mol, nullptr, nullptr);
    }

    // The atom labels of molecule 0 of the transposed copy, in atom order.
    std::vector<int> transposedNumbers(QueryReaction& rxn)
    {
        QueryReaction transposed;
        // The source must already hold its flags here, since the weights that set the new atom
        // order come from them. Each caller adds a single reactant, so molecule 0 is the one to
        // read.
        transposed.makeTransposedForSubstructure(rxn);
        QueryMolecule& mol = transposed.getQueryMolecule(0);
        std::vector<int> out;
        for (int i = mol.vertexBegin(); i < mol.vertexEnd(); i = mol.vertexNext(i))
            out.push_back(mol.getAtomNumber(i));
        return out;
    }
}

TEST(QueryReactionTest, AddedMoleculesGetZeroIgnorableFlags)
{
    struct Case
    {
        const char* smarts;
        int atoms;
    };
    const Case cases[] = {{"CCO", 3}, {"[#6]", 1}, {"c1ccccc1", 6}};
    for (const Case& c : cases)
    {
        QueryReaction rxn;
        const int index = addReactant(rxn, c.smarts);
        // One entry per atom of the pattern: c1ccccc1 gives 6, with none for the hydrogens.
        EXPECT_EQ(rxn.getIgnorableAAMArray(index).size(), c.atoms) << c.smarts;
        for (int a = 0; a < c.atoms; a++)
            EXPECT_EQ(rxn.getIgnorableAAM(index, a), 0);
        EXPECT_TRUE(rxn.isQueryReaction());
    }
}

TEST(QueryReactionTest, CloneCopiesExactChangeButNotIgnorableFlags)
{
    struct Case
    {
        const char* smarts;
        std::vector<int> exact;
    };
    const Case cases[] = {{"CCO", {1, 0, 1}}, {"N", {1}}, {"CC", {0, 0}}};
    for (const Case& c : cases)
    {
        QueryReaction rxn;
        // Adding and removing a product first leaves a slot that was used and emptied, so the
        // reactant's index need not be 0, nor the same in the clone. Hence index serves the source
        // and begin() the clone.
        rxn.addProduct();
        rxn.remove(0);
        const int index = addReactant(rxn, c.smarts);
        Array<int>& exact = rxn.getExactChangeArray(index);
        Array<int>& ignorable = rxn.getIgnorableAAMArray(index);
        for (size_t k = 0; k < c.exact.size(); k++)
        {
            exact[static_cast<int>(k)] = c.exact[k];
            // Every source atom gets 1 so that the 0 read from the clone proves the flag was left
            // behind; a source still at 0 would pass either way.
            ignorable[static_cast<int>(k)] = 1;
        }
        QueryReaction copy;
        copy.clone(rxn, nullptr, nullptr, nullptr);
        const int b = copy.begin();
        for (size_t k = 0; k < c.exact.size(); k++)
        {
            EXPECT_EQ(copy.getExactChange(b, static_cast<int>(k)), c.exact[k]) << c.smarts;
            EXPECT_EQ(copy.getIgnorableAAM(b, static_cast<int>(k)), 0) << c.smarts;
        }
        std::unique_ptr<BaseReaction> whole = rxn.getBaseReaction(3);
        EXPECT_EQ(whole->count(), 1);
    }
}

TEST(QueryReactionTest, TransposedCopyOrdersAtomsForMatching)
{
    struct Case
    {
        const char* smarts;
        std::vector<int> aam;       // per atom, before transposing
        std::vector<int> inversion; // per atom
        // Atomic numbers, not atom indexes: {6, 7} for NC means that the mapped carbon, atom 1
        // before, now leads.
        std::vector<int> expected;  // atom numbers in the new order
    };
    const Case cases[] = {
        // Equal weights: nitrogen before carbon; an unlisted element (Na) before both.
        {"CN", {}, {}, {7, 6}},
        {"C[Na]N", {}, {}, {11, 7, 6}},
        // A mapped atom weighs 4 and goes first whatever its element.
        {"NC", {0, 1}, {}, {6, 7}},
        // Mapped plus inversion (5) beats mapped alone (4).
        {"CNO", {1, 1, 0}, {1, 0, 0}, {6, 7, 8}},
        // Among carbons of equal weight, more neighbours first.
        {"CC(C)C", {}, {}, {6, 6, 6, 6}},
    };
    for (const Case& c : cases)
    {
        QueryReaction rxn;
        const int index = addReactant(rxn, c.smarts);
        // An empty vector leaves the flags as the reactant was added. In CNO the carbon weighs 5
        // and the nitrogen 4, which puts 6 before 7; at equal weights the CN case gives the
        // reverse.
        for (size_t k = 0; k < c.aam.size(); k++)
            rxn.getAAMArray(index)[static_cast<int>(k)] = c.aam[k];
        for (size_t k = 0; k < c.inversion.size(); k++)
            rxn.getInversionArray(index)[static_cast<int>(k)] = c.inversion[k];
        EXPECT_EQ(transposedNumbers(rxn), c.expected) << c.smarts;
    }
}

TEST(QueryReactionTest, TransposedCopyCarriesFlagsToTheNewAtoms)
{
    QueryReaction rxn;
    const int index = addReactant(rxn, "CCN");
    rxn.getAAMArray(index)[0] = 3;
    rxn.getReactingCenterArray(index)[1] = 2; // bond C-N
    QueryReaction transposed;
    transposed.makeTransposedForSubstructure(rxn);
    QueryMolecule& mol = transposed.getQueryMolecule(0);
    // Weights: atom 0 mapped (4), atoms 1 and 2 at the reacting-centre bond (2 each);
    // N before C at equal weight.
    struct Case
    {
        int atom;
        int number;
        int aam;
    };
    // Old atoms 0, 1, 2 end up at 0, 2, 1: the nitrogen overtakes the middle carbon, since both
    // weigh 2. The number 3 stays with the first carbon.
    const Case cases[] = {{0, 6, 3}, {1, 7, 0}, {2, 6, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(mol.getAtomNumber(c.atom), c.number) << "atom " << c.atom;
        EXPECT_EQ(transposed.getAAM(0, c.atom), c.aam) << "atom " << c.atom;
    }
    // Atoms 1 and 2 are now the nitrogen and the middle carbon, so this is the old C-N bond. It is
    // looked up by its ends because bond indexes may differ in the copy, and a negative result
    // stops the test before it is used as an index.
    const int bond = mol.findEdgeIndex(1, 2);
    ASSERT_GE(bond, 0);
    EXPECT_EQ(transposed.getReactingCenter(0, bond), 2);
    EXPECT_EQ(transposed.getReactingCenter(0, mol.findEdgeIndex(0, 2)), 0);
    EXPECT_EQ(transposed.getSideType(0), BaseReaction::REACTANT);
}
