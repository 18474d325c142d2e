// The reaction model: side iteration, slot reuse, blocks, clone and the model's errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"

#include "../formats/reaction_test_support.h"

using namespace velmor;

namespace
{
    void loadSmiles(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Fills the slots of sides in order with the given SMILES.
    void build(Reaction& rxn, const std::vector<std::pair<int, const char*>>& molecules)
    {
        // mol lives for one turn of the loop, so the reaction has to hold a copy. The tests
        // address molecules by slot number and rely on entry n landing in slot n of a fresh
        // reaction.
        for (const auto& entry : molecules)
        {
            Molecule mol;
            loadSmiles(entry.second, mol);
            reaction_test_support::addCopyOnSide(rxn, entry.first, mol);
        }
    }

    // Collects the slots that the index calls visit. The loop tests with != against an end that
    // takes no side, so sideNext must return exactly that end after the last match, or the loop
    // runs past it.
    std::vector<int> walk(BaseReaction& rxn, int side)
    {
        std::vector<int> out;
        for (int i = rxn.sideBegin(side); i != rxn.sideEnd(); i = rxn.sideNext(side, i))
            out.push_back(i);
        return out;
    }

    // Does the same walk through the range object, so that both ways of iterating can be held
    // against one expected list.
    std::vector<int> walkRange(BaseReaction& rxn, int side)
    {
        std::vector<int> out;
        SideAuto range(rxn, side);
        for (int i : range)
            out.push_back(i);
        return out;
    }

    // Runs the action and returns the text of the library exception it throws. An action that
    // throws nothing gives an empty string, which fails the comparison in the callers, since they
    // expect non-empty texts.
    std::string messageOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(BaseReactionTest, IteratesEachSideInSlotOrder)
{
    const int R = BaseReaction::REACTANT, P = BaseReaction::PRODUCT, C = BaseReaction::CATALYST,
              I = BaseReaction::INTERMEDIATE, U = BaseReaction::UNDEFINED;
    struct Case
    {
        std::vector<int> sides;
        int side;
        std::vector<int> expected;
    };
    // Slots are numbered across the sides in the order of adding, so R, P, R puts the reactants at
    // 0 and 2. Sides can be joined as bits: R | C over R, P, I, U, C visits slots 0 and 4.
    const Case cases[] = {
        {{R, P, R}, R, {0, 2}},
        {{R, P, R}, P, {1}},
        {{R, P, R}, C, {}},
        {{U, R, U, P}, U, {0, 2}},
        {{C, I, C, P}, I, {1}},
        {{C, I, C, P}, C, {0, 2}},
        {{R, P, I, U, C}, BaseReaction::ALL_SIDES, {0, 1, 2, 3, 4}},
        {{R, P, I, U, C}, R | C, {0, 4}},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        std::vector<std::pair<int, const char*>> molecules;
        for (int side : c.sides)
            molecules.push_back({side, "CC"});
        build(rxn, molecules);
        EXPECT_EQ(walk(rxn, c.side), c.expected) << "side " << c.side;
        // side & (side - 1) clears the lowest set bit and is zero when no second bit is set: 4 & 3
        // is 0, but 6 & 5 is 4. Joined sides such as R | C therefore go through walk alone, and
        // ALL_SIDES is kept out by name.
        if (c.side != BaseReaction::ALL_SIDES && (c.side & (c.side - 1)) == 0)
        {
            EXPECT_EQ(walkRange(rxn, c.side), c.expected) << "range of side " << c.side;
        }
    }
}

TEST(BaseReactionTest, NamedSideWalksStopAtTheSlotCount)
{
    Reaction rxn;
    build(rxn, {{BaseReaction::REACTANT, "C"}, {BaseReaction::PRODUCT, "C"}, {BaseReaction::REACTANT, "C"}});
    struct Case
    {
        int actual;
        int expected;
    };
    // The slots are R, P, R. reactantNext(0) steps over the product to 2, and reactantNext(2)
    // finds nothing more and gives 3, the same value as end(). A side with no molecules already
    // begins at 3, so a loop over it makes no turn.
    const Case cases[] = {
        {rxn.reactantBegin(), 0}, {rxn.reactantNext(0), 2},  {rxn.reactantNext(2), 3}, {rxn.end(), 3},
        {rxn.productBegin(), 1},  {rxn.productNext(1), 3},   {rxn.catalystBegin(), 3}, {rxn.undefinedBegin(), 3},
        {rxn.intermediateBegin(), 3}, {rxn.reactantsCount(), 2}, {rxn.productsCount(), 1}, {rxn.count(), 3},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "row " << i;
}

TEST(BaseReactionTest, RemovedSlotIsReusedAndClearRestartsAtZero)
{
    Reaction rxn;
    build(rxn, {{BaseReaction::REACTANT, "C"}, {BaseReaction::PRODUCT, "CC"}, {BaseReaction::REACTANT, "C"}});
    rxn.remove(1);
    // Removal leaves a gap and does not move later molecules: end() stays 3 while count() drops to
    // 2. Code that walks the slots must use next() and not count up to count().
    EXPECT_EQ(rxn.end(), 3);
    EXPECT_EQ(rxn.count(), 2);
    EXPECT_EQ(rxn.productsCount(), 0);
    EXPECT_EQ(messageOf([&] { rxn.getBaseMolecule(1); }), "ptr reusable pool: access to unused element 1");
    // The new product takes the freed slot 1 and not slot 3, so an index kept from before the
    // removal can now name another molecule.
    const int again = rxn.addProduct();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(rxn.getBaseMolecule(1).vertexCount(), 0) << "a reused molecule starts empty";
    rxn.clear();
    EXPECT_EQ(rxn.count(), 0);
    EXPECT_EQ(rxn.addReactant(), 0);
}

TEST(BaseReactionTest, CloneClosesUpGapsAndReportsMappings)
{
    struct Case
    {
        int slots;
        std::vector<int> removed;
        std::vector<int> molMapping;
    };
    // molMapping is indexed by the source's slot and holds the slot in the copy, or -1 for a gap.
    // With six slots and 1, 3 and 4 removed, the survivors 0, 2 and 5 become 0, 1 and 2.
    const Case cases[] = {
        {6, {1, 3, 4}, {0, -1, 1, -1, -1, 2}},
        {3, {}, {0, 1, 2}},
        {3, {0}, {-1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        Reaction source;
        for (int i = 0; i < c.slots; i++)
        {
            Molecule mol;
            // Even slots get a reactant of three atoms and odd slots a product of one atom, so a
            // mapping that mixes up the two kinds shows in the side or in the atom count.
            loadSmiles(i % 2 == 0 ? "CCO" : "N", mol);
            if (i % 2 == 0)
                source.addReactantCopy(mol, nullptr, nullptr);
            else
                source.addProductCopy(mol, nullptr, nullptr);
        }
        for (int r : c.removed)
            source.remove(r);
        source.name.readString("step", true);

        Reaction copy;
        Array<int> molMapping;
        PtrArray<Array<int>> mappings;
        PtrArray<Array<int>> invMappings;
        copy.clone(source, &molMapping, &mappings, &invMappings);
        std::vector<int> got(molMapping.ptr(), molMapping.ptr() + molMapping.size());
        EXPECT_EQ(got, c.molMapping);
        EXPECT_EQ(copy.end(), copy.count()) << "no gaps in the copy";
        // The forward mappings have an entry for each source slot, gaps included, while the
        // inverse ones have an entry for each molecule of the copy. With three slots and slot 0
        // removed that makes 3 and 2.
        EXPECT_EQ(mappings.size(), c.slots);
        EXPECT_EQ(invMappings.size(), copy.count());
        EXPECT_STREQ(copy.name.ptr(), "step");
        // next() steps over the removed slots, so molMapping[i] is not -1 here and b can serve as
        // an index.
        for (int i = source.begin(); i < source.end(); i = source.next(i))
        {
            const int b = molMapping[i];
            EXPECT_EQ(copy.getSideType(b), source.getSideType(i));
            EXPECT_EQ(copy.getBaseMolecule(b).vertexCount(), source.getBaseMolecule(i).vertexCount());
            // A forward mapping is indexed by the source's atom index and must reach up to
            // vertexEnd(); the inverse is indexed by the copy's atoms.
            EXPECT_EQ(mappings[i].size(), source.getBaseMolecule(i).vertexEnd());
            EXPECT_EQ(invMappings[b].size(), copy.getBaseMolecule(b).vertexCount());
        }
    }
}

TEST(BaseReactionTest, BlocksIterateOverNonEmptySteps)
{
    struct Case
    {
        std::vector<bool> blockFilled;
        int begin;
        int end;
        int nextOfBegin;
    };
    // With no blocks the whole reaction counts as one step, from 0 to 1. With blocks, empty ones
    // are stepped over: filled, empty, filled goes from 0 straight to 2. When both blocks are
    // empty, begin equals end at 2 and a loop makes no turn.
    const Case cases[] = {
        {{}, 0, 1, 1},
        {{false, true}, 1, 2, 2},
        {{true, false, true}, 0, 3, 2},
        {{false, false}, 2, 2, 2},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        build(rxn, {{BaseReaction::REACTANT, "C"}, {BaseReaction::PRODUCT, "C"}});
        for (bool filled : c.blockFilled)
        {
            ReactionBlock& block = rxn.addReactionBlock();
            if (filled)
                block.reactants.push(0);
        }
        EXPECT_EQ(rxn.reactionBegin(), c.begin);
        EXPECT_EQ(rxn.reactionEnd(), c.end);
        EXPECT_EQ(rxn.reactionNext(c.begin), c.nextOfBegin);
        // This counts the blocks themselves, empty ones included, so it is 0 without blocks
        // although reactionEnd() is 1 there.
        EXPECT_EQ(rxn.reactionsCount(), static_cast<int>(c.blockFilled.size()));
    }
}

TEST(BaseReactionTest, BaseReactionOfAStepHoldsItsMolecules)
{
    struct Case
    {
        bool blocks;
        int step;
        int reactants;
        int products;
    };
    // With blocks, step 1 takes molecule 2 as its reactant and 3 and 4 as products. Without blocks
    // the step number does not matter: 0 and 7 both give the whole reaction with its 3 reactants
    // and 2 products.
    const Case cases[] = {{true, 1, 1, 2}, {true, 0, 2, 1}, {false, 0, 3, 2}, {false, 7, 3, 2}};
    for (const Case& c : cases)
    {
        Reaction rxn;
        build(rxn, {{BaseReaction::REACTANT, "C"},
                    {BaseReaction::REACTANT, "CC"},
                    {BaseReaction::REACTANT, "CCC"},
                    {BaseReaction::PRODUCT, "O"},
                    {BaseReaction::PRODUCT, "N"}});
        if (c.blocks)
        {
            ReactionBlock& first = rxn.addReactionBlock();
            first.reactants.push(0);
            first.reactants.push(1);
            // Molecule 2 was added as a reactant but is a product of this step and a reactant of
            // the next. The counts of step 0, two reactants and one product, show that the block
            // decides the side and not the slot.
            first.products.push(2);
            ReactionBlock& second = rxn.addReactionBlock();
            second.reactants.push(2);
            second.products.push(3);
            second.products.push(4);
        }
        std::unique_ptr<BaseReaction> step = rxn.getBaseReaction(c.step);
        EXPECT_EQ(step->reactantsCount(), c.reactants);
        EXPECT_EQ(step->productsCount(), c.products);
    }
}

TEST(BaseReactionTest, FailuresCarryTheModelMessages)
{
    Reaction rxn;
    Molecule outside;
    // Same structure as the molecule in slot 0, yet the lookups below must not find it: they go by
    // the object and not by what it contains.
    loadSmiles("CC", outside);
    build(rxn, {{BaseReaction::REACTANT, "CC"}});
    QueryReaction query;
    struct Case
    {
        std::function<void()> action;
        std::string message;
    };
    // The actions are stored here and run in the loop below. They capture by reference, so rxn,
    // outside and query have to outlive the table.
    const Case cases[] = {
        {[&] { SideIter it(rxn, 0, 3); }, "iterator: Invalid BaseReaction side iterator type"},
        {[&] { SideAuto(rxn, 0).begin(); }, "iterator: Invalid BaseReaction side iterator type"},
        {[&] { rxn.findAamNumber(&outside, 0); }, "reaction: cannot find aam number"},
        {[&] { rxn.findReactingCenter(&outside, 0); }, "reaction: cannot find reacting center"},
        {[&] { rxn.asQueryReaction(); }, "reaction: asQueryReaction(): not a QueryReaction"},
        {[&] { query.asReaction(); }, "reaction: asReaction(): not a Reaction"},
        {[&] { rxn.asPathwayReaction(); }, "reaction: asPathwayReaction(): not a PathwayReaction"},
        {[&] { rxn.getBaseMolecule(5); }, "access to unused element 5"},
        {[&] { rxn.specialCondition(0); }, "array: invalid index 0 (size=0)"},
        {[&] { rxn.getSideType(4); }, "array: invalid index 4 (size=1)"},
    };
    for (const Case& c : cases)
    {
        const std::string got = messageOf(c.action);
        // A row may give just a part of the message, as the pool's does, whose full text begins
        // with the name of the pool.
        EXPECT_NE(got.find(c.message), std::string::npos) << "got '" << got << "', expected '" << c.message << "'";
    }
}

TEST(BaseReactionTest, WholeReactionQueries)
{
    Reaction empty;
    // With no molecules, the question whether coordinates are there and dearomatize both answer
    // true, whereas aromatize answers false.
    EXPECT_TRUE(BaseReaction::haveCoord(empty));
    EXPECT_TRUE(empty.dearomatize(AromaticityOptions()));
    EXPECT_FALSE(empty.aromatize(AromaticityOptions()));

    Reaction rxn;
    build(rxn, {{BaseReaction::REACTANT, "C1=CC=CC=C1"}, {BaseReaction::PRODUCT, "CC"}});
    EXPECT_FALSE(BaseReaction::haveCoord(rxn));
    EXPECT_TRUE(rxn.aromatize(AromaticityOptions()));
    // The write goes straight into the reaction's own numbers for molecule 0. The lookups by
    // number and by atom then both see 7 on atom 2, and a number that no atom carries gives -1.
    rxn.getAAMArray(0)[2] = 7;
    EXPECT_EQ(rxn.findAtomByAAM(0, 7), 2);
    EXPECT_EQ(rxn.findAtomByAAM(0, 8), -1);
    EXPECT_EQ(rxn.findAamNumber(&rxn.getBaseMolecule(0), 2), 7);
    rxn.clearAAM();
    EXPECT_EQ(rxn.getAAM(0, 2), 0);

    PtrArray<Array<int>> orders;
    Reaction::saveBondOrders(rxn, orders);
    // One array for each slot, each as long as the molecule's edge index range, so that the orders
    // can be put back by the same indices.
    EXPECT_EQ(orders.size(), rxn.end());
    EXPECT_EQ(orders[0].size(), rxn.getBaseMolecule(0).edgeEnd());
    Reaction::loadBondOrders(rxn, orders);
    // Loading the orders back and this check have no expectation of their own; the test fails here
    // if one of them throws.
    Reaction::checkForConsistency(rxn);
}
