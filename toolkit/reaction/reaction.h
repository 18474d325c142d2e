// Reaction: a reaction of ordinary molecules, as the readers produce it for targets and
// as the cartridge indexes and maps it.
#pragma once

#include "reaction/base_reaction.h"

namespace velmor
{
    class Molecule;

    class Reaction : public BaseReaction
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction: ");

        Reaction();
        ~Reaction() override;

        std::unique_ptr<BaseReaction> neu() override;
        std::unique_ptr<BaseMolecule> makeMolecule() override;
        void clear() override;
        bool aromatize(const AromaticityOptions& options) override;
        Reaction& asReaction() override;
        std::unique_ptr<BaseReaction> getBaseReaction(int index) override;

        Molecule& getMolecule(int index);

        static void checkForConsistency(Reaction& reaction);
        // orders grows to end() entries when shorter; entry i holds molecule i's bond orders.
        static void saveBondOrders(Reaction& reaction, PtrArray<Array<int>>& orders);
        static void loadBondOrders(Reaction& reaction, PtrArray<Array<int>>& orders);

    protected:
        int _addBaseMolecule(int side) override;
    };
}
