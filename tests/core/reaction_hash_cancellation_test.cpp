// The exact-search hash of a reaction asks the thread's cancellation handler once per
// molecule: the subgraph hash of each small molecule never polls, so a reaction of many
// of them stops only there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/cancellation_handler.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "tovan_exact.h"

#include "../base/always_cancelled.h"

using namespace velmor;

TEST(ReactionHashCancellation, ManyMoleculesStopWithTheHashError)
{
    Reaction rxn;
    for (int i = 0; i < 2200; i++)
    {
        const int index = i < 1100 ? rxn.addReactant() : rxn.addProduct();
        rxn.getMolecule(index).addAtom(6);
    }
    resetCancellationHandler(nullptr);
    EXPECT_NO_THROW(zolta::TovanExact::calculateHash(rxn));

    resetCancellationHandler(std::make_shared<test_support::AlwaysCancelled>("stop now"));
    std::string error;
    try
    {
        zolta::TovanExact::calculateHash(rxn);
    }
    catch (const Exception& e)
    {
        error = e.message();
    }
    resetCancellationHandler(nullptr);
    EXPECT_EQ(error, "Tovan exact: hash calculation has been cancelled: stop now");
}
