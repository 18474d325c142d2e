// The per-atom and per-bond tree tests: operators, switched-off leaves and the NOT bit,
// the special cases of pseudo atoms and highlighting, bond orders against aromatic bonds.

#include <gtest/gtest.h>

#include "substructure_test_support.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    using Atom = QueryMolecule::Atom;
    using Bond = QueryMolecule::Bond;

    // The tree belongs to no query molecule; the caller owns it and must keep it alive while the
    // matcher reads it.
    std::unique_ptr<Atom> smartsAtom(const char* text)
    {
        std::unique_ptr<Atom> tree;
        SmilesLoader::readSmartsAtomStr(text, tree);
        return tree;
    }

    // The type is set on a default-made node so that it has no operands. AND with nothing to fail
    // is then true, and OR with nothing to succeed is false.
    std::unique_ptr<Atom> operatorWithoutChildren(int type)
    {
        auto node = std::make_unique<Atom>();
        node->type = type;
        return node;
    }

    // A set bit leaves a kind of leaf test switched on. ~3u clears the bits of value 1 and 2,
    // which the charge and valence rows depend on, and ~4u clears the bit of value 4 for bond
    // order; the other bits stay set.
    constexpr unsigned int ALL = ~0u;
    constexpr unsigned int NO_CHARGE_OR_VALENCE = ~3u;
    constexpr unsigned int NO_BOND_ORDER = ~4u;
}

TEST(QueryEvaluation, AtomTreesOnTargetAtoms)
{
    // Target: ethylene carbon 0, a pseudo atom 2 on it, a highlighted nitrogen 3.
    Molecule target;
    // Indices 0 to 3 follow the order of adding. The pseudo atom receives no bond, so carbon 0 has
    // one neighbour: its connectivity is 1 + 2 implicit hydrogens = 3 and its valence 2 + 2 = 4,
    // as the X3 and valence rows expect.
    const int c0 = target.addAtom(6);
    const int c1 = target.addAtom(6);
    target.addBond(c0, c1, 2);
    const int pseudo = target.addAtom(Molecule::ELEM_PSEUDO);
    target.setPseudoAtom(pseudo, "Ab");
    const int n = target.addAtom(7);
    target.addBond(c1, n, 1);
    target.highlightAtom(n);

    // A row owns its tree through a unique_ptr and cannot be copied, so the loop below takes rows
    // by reference.
    struct Case
    {
        const char* name;
        std::unique_ptr<Atom> tree;
        int atom;
        unsigned int flags;
        bool matches;
    };
    // A switched-off leaf must accept under NOT as well. On the neutral carbon both +1 and !+1 are
    // expected to match with NO_CHARGE_OR_VALENCE; plainly inverting the leaf's true would make
    // the second fail. With ALL the same pair gives false and true.
    Case cases[] = {
        {"empty AND accepts", operatorWithoutChildren(QueryMolecule::OP_AND), c0, ALL, true},
        {"empty OR refuses", operatorWithoutChildren(QueryMolecule::OP_OR), c0, ALL, false},
        {"not carbon on a carbon", smartsAtom("!#6"), c0, ALL, false},
        {"not carbon on a nitrogen", smartsAtom("!#6"), n, ALL, true},
        {"charge +1 on a neutral atom", smartsAtom("+1"), c0, ALL, false},
        {"not charge +1 on a neutral atom", smartsAtom("!+1"), c0, ALL, true},
        {"charge +1, test switched off", smartsAtom("+1"), c0, NO_CHARGE_OR_VALENCE, true},
        {"not charge +1, test switched off", smartsAtom("!+1"), c0, NO_CHARGE_OR_VALENCE, true},
        {"valence 7, test switched off", std::make_unique<Atom>(QueryMolecule::OP_ATOM_VALENCE, 7, 7), c0,
         NO_CHARGE_OR_VALENCE, true},
        {"valence 7", std::make_unique<Atom>(QueryMolecule::OP_ATOM_VALENCE, 7, 7), c0, ALL, false},
        {"valence 4", std::make_unique<Atom>(QueryMolecule::OP_ATOM_VALENCE, 4, 4), c0, ALL, true},
        // degree 1 plus two implicit hydrogens
        {"connectivity 2 on an ethylene carbon", smartsAtom("X2"), c0, ALL, false},
        {"connectivity 3 on an ethylene carbon", smartsAtom("X3"), c0, ALL, true},
        {"radical on a pseudo atom", std::make_unique<Atom>(QueryMolecule::OP_ATOM_RADICAL, 0, 10), pseudo, ALL,
         false},
        {"radical on a carbon", std::make_unique<Atom>(QueryMolecule::OP_ATOM_RADICAL, 0, 10), c0, ALL, true},
        {"pseudo label equal", std::make_unique<Atom>(QueryMolecule::OP_ATOM_PSEUDO, "Ab"), pseudo, ALL, true},
        {"pseudo label differs", std::make_unique<Atom>(QueryMolecule::OP_ATOM_PSEUDO, "Ac"), pseudo, ALL, false},
        {"pseudo label on a carbon", std::make_unique<Atom>(QueryMolecule::OP_ATOM_PSEUDO, "Ab"), c0, ALL, false},
        {"highlighting 0 on a plain atom", std::make_unique<Atom>(QueryMolecule::OP_HIGHLIGHTING, 0, 0), c0, ALL,
         true},
        {"highlighting 0 on a highlighted atom", std::make_unique<Atom>(QueryMolecule::OP_HIGHLIGHTING, 0, 0), n,
         ALL, false},
        {"highlighting 1 on a highlighted atom", std::make_unique<Atom>(QueryMolecule::OP_HIGHLIGHTING, 1, 1), n,
         ALL, true},
        {"unsaturated", smartsAtom("C;$(*=*)"), c0, ALL, true},
        {"chirality on a plain atom", std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHIRALITY, 0, 0), c0, ALL, false},
    };
    MoleculeSubstructureMatcher::FragmentMatchCache cache;
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoleculeSubstructureMatcher::matchQueryAtom(c.tree.get(), target, c.atom, &cache, c.flags),
                  c.matches);
    }
}

TEST(QueryEvaluation, BondTreesOnTargetBonds)
{
    // Atoms 0 to 5 are the ring and 6 to 8 the side chain. Bonds are looked up by their end atoms,
    // so the test does not depend on how the loader numbers them.
    auto target = loadTarget("c1ccccc1CC=C");
    const int aromatic = target->findEdgeIndex(0, 1);
    const int chain = target->findEdgeIndex(6, 7);
    const int dbl = target->findEdgeIndex(7, 8);
    struct Case
    {
        const char* name;
        std::unique_ptr<Bond> tree;
        int bond;
        unsigned int flags;
        bool matches;
    };
    auto notOf = [](std::unique_ptr<Bond> b) { return Bond::nicht(std::move(b)); };
    // Order 4 stands for aromatic; topology 1 asks for a ring bond and 2 for a chain bond. As with
    // atoms, a switched-off order leaf accepts both plain and negated, so double and not double
    // both match the single chain bond.
    Case cases[] = {
        {"double against aromatic, no aromaticity matcher",
         std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 2), aromatic, ALL, false},
        {"aromatic against aromatic", std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 4), aromatic, ALL, true},
        {"double against double", std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 2), dbl, ALL, true},
        {"double, order test switched off", std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 2), chain,
         NO_BOND_ORDER, true},
        {"not double, order test switched off", notOf(std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 2)),
         chain, NO_BOND_ORDER, true},
        {"not double against single", notOf(std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 2)), chain, ALL,
         true},
        {"ring against a ring bond", std::make_unique<Bond>(QueryMolecule::OP_BOND_TOPOLOGY, 1), aromatic, ALL,
         true},
        {"ring against a chain bond", std::make_unique<Bond>(QueryMolecule::OP_BOND_TOPOLOGY, 1), chain, ALL, false},
        {"chain against a chain bond", std::make_unique<Bond>(QueryMolecule::OP_BOND_TOPOLOGY, 2), chain, ALL, true},
        {"any bond", std::make_unique<Bond>(QueryMolecule::OP_BOND_ANY), dbl, ALL, true},
        {"not highlighted", std::make_unique<Bond>(QueryMolecule::OP_HIGHLIGHTING, 0), dbl, ALL, true},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoleculeSubstructureMatcher::matchQueryBond(c.tree.get(), *target, 0, c.bond, nullptr, c.flags),
                  c.matches);
    }
    // An atom leaf in a bond tree must raise an error instead of counting as a mismatch. The 8 in
    // the expected text is the numeric value of the leaf's type, so renumbering the operator
    // constants changes the message.
    Bond bad(QueryMolecule::OP_ATOM_CHARGE);
    try
    {
        MoleculeSubstructureMatcher::matchQueryBond(&bad, *target, 0, chain, nullptr, ALL);
        FAIL() << "no error";
    }
    catch (const MoleculeSubstructureMatcher::Error& e)
    {
        EXPECT_STREQ(e.message(), "molecule substructure matcher: bad query bond type: 8");
    }
}

TEST(QueryEvaluation, FragmentWithoutTextIsSearchedEveryTime)
{
    // Fragment "C-O" built by hand: no SMARTS text, so the memo gets no entry.
    auto fragment = std::make_unique<QueryMolecule>();
    const int c = fragment->addAtom(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
    const int o = fragment->addAtom(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 8));
    fragment->addBond(c, o, std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 1));
    Atom leaf(QueryMolecule::OP_ATOM_FRAGMENT, std::move(fragment));
    auto target = loadTarget("OCC");
    MoleculeSubstructureMatcher::FragmentMatchCache cache;
    // The fragment's first atom, the carbon, has to sit on the tested atom. In OCC atom 1 is a
    // carbon next to the oxygen and matches; atom 2 has only a carbon beside it and atom 0 is the
    // oxygen itself, so both fail although the molecule contains C-O.
    EXPECT_TRUE(MoleculeSubstructureMatcher::matchQueryAtom(&leaf, *target, 1, &cache, ALL));
    EXPECT_FALSE(MoleculeSubstructureMatcher::matchQueryAtom(&leaf, *target, 2, &cache, ALL));
    EXPECT_FALSE(MoleculeSubstructureMatcher::matchQueryAtom(&leaf, *target, 0, &cache, ALL));
    for (int i = 0; i < cache.size(); i++)
        EXPECT_EQ(cache.getPtr(i) == nullptr || cache.getPtr(i)->size() == 0, true) << "slot " << i;
}
