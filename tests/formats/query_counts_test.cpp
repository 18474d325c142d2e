// Query counts for writers: hydrogen, ring-bond and substituent counts as the text
// formats state them (n exactly, -1 zero, -2 as drawn).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "formats/query_counts.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using Tree = std::unique_ptr<QueryMolecule::Atom>;

    // Takes ownership of extra and returns a carbon query tree; the element test is joined to
    // extra by a conjunction, so both must hold.
    Tree carbonWith(Tree extra)
    {
        Tree atom = std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6);
        // A null extra yields the bare element test, which gives the "no constraints" cases an
        // atom with nothing to count.
        if (!extra)
            return atom;
        return QueryMolecule::Atom::und(std::move(atom), std::move(extra));
    }

    // min and max are an inclusive range: equal values ask for an exact count, and a high max such
    // as 100 leaves the count open-ended.
    Tree leaf(int kind, int min, int max)
    {
        return std::make_unique<QueryMolecule::Atom>(kind, min, max);
    }

    TEST(QueryCountsTest, RingBondAndSubstituentCounts)
    {
        const int MAX = 100;
        // 99 marks an output that must stay untouched: where a result is false, the expected value
        // is the 99 loaded before the call. An open range reports its lower bound, so 4 to 100
        // gives 4, while an as-drawn leaf gives -2 whatever its bounds.
        const struct
        {
            const char* name;
            // A factory rather than a tree, because a unique_ptr cannot be moved out of the const
            // table.
            std::function<Tree()> tree;
            bool ringResult;
            int ringValue;
            bool substResult;
            int substValue;
        } cases[] = {
            {"no constraints", [] { return carbonWith(nullptr); }, false, 99, false, 99},
            {"ring bonds zero", [] { return carbonWith(leaf(QueryMolecule::OP_ATOM_RING_BONDS, 0, 0)); }, true, -1,
             false, 99},
            {"ring bonds two", [] { return carbonWith(leaf(QueryMolecule::OP_ATOM_RING_BONDS, 2, 2)); }, true, 2, false,
             99},
            {"ring bonds four or more",
             [&] { return carbonWith(leaf(QueryMolecule::OP_ATOM_RING_BONDS, 4, MAX)); }, true, 4, false, 99},
            {"ring bonds as drawn",
             [] { return carbonWith(leaf(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, 2, 2)); }, true, -2, false, 99},
            {"substituents zero", [] { return carbonWith(leaf(QueryMolecule::OP_ATOM_SUBSTITUENTS, 0, 0)); }, false, 99,
             true, -1},
            {"substituents six or more",
             [&] { return carbonWith(leaf(QueryMolecule::OP_ATOM_SUBSTITUENTS, 6, MAX)); }, false, 99, true, 6},
            {"substituents as drawn",
             [] { return carbonWith(leaf(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, 3, 3)); }, false, 99, true, -2},
        };
        for (const auto& c : cases)
        {
            QueryMolecule query;
            const int atom = query.addAtom(c.tree());
            int value = 99;
            EXPECT_EQ(saverRingBondCount(query, atom, value), c.ringResult) << c.name;
            EXPECT_EQ(value, c.ringValue) << c.name;
            // Reset needed: after "ring bonds two" value holds 2, which would fail the substituent
            // check that expects 99.
            value = 99;
            EXPECT_EQ(saverSubstitutionCount(query, atom, value), c.substResult) << c.name;
            EXPECT_EQ(value, c.substValue) << c.name;
        }
    }

    TEST(QueryCountsTest, HydrogenCounts)
    {
        QueryMolecule query;
        const int exact = query.addAtom(carbonWith(leaf(QueryMolecule::OP_ATOM_TOTAL_H, 2, 2)));
        const int atLeast = query.addAtom(carbonWith(leaf(QueryMolecule::OP_ATOM_TOTAL_H, 1, 100)));
        const int none = query.addAtom(carbonWith(nullptr));
        EXPECT_EQ(saverHydrogenCount(query, exact, 6, 0), 2);
        EXPECT_EQ(saverHydrogenCount(query, atLeast, 6, 0), 1);
        // Without a hydrogen constraint the result is -1, whereas in the ring-bond table -1
        // reports a constraint of exactly zero.
        EXPECT_EQ(saverHydrogenCount(query, none, 6, 0), -1);

        // Pyrrole-like ring: aromatic nitrogen with one hydrogen, carbons plain.
        Molecule mol;
        for (int k = 0; k < 5; k++)
            mol.addAtom(k == 0 ? 7 : 6);
        // The modulo closes the ring, joining atom 4 back to atom 0; bond order 4 is aromatic.
        for (int k = 0; k < 5; k++)
            mol.addBond(k, (k + 1) % 5, 4);
        mol.setImplicitH(0, 1);
        const int pseudo = mol.addAtom(6);
        mol.setPseudoAtom(pseudo, "X");
        EXPECT_EQ(saverHydrogenCount(mol, 0, 7, 0), 1);
        EXPECT_EQ(saverHydrogenCount(mol, 1, 6, 0), -1);
        // Same carbon as above, but with -1 as last argument the molecule's own implicit count is
        // expected instead of -1.
        EXPECT_EQ(saverHydrogenCount(mol, 1, 6, -1), mol.getImplicitH_NoThrow(1, -1));
        // The pseudo atom gets no count, even though 6 is passed as its element.
        EXPECT_EQ(saverHydrogenCount(mol, pseudo, 6, 0), -1);
    }
}
