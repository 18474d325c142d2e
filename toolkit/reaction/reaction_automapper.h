// ReactionAutomapper: gives the atoms of a reaction map numbers, so that every product atom
// that comes from a reactant atom carries that atom's number. It maps one product component
// at a time over orders of the reactant components on a private working copy, and checks
// the numbers against the reacting-centre flags of the bonds.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "molecule/aromaticity_options.h"

namespace velmor
{
    class AamPairTables;
    class BaseMolecule;
    class BaseReaction;
    class CancellationHandler;

    class ReactionAutomapper
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Reaction automapper: ");

        enum
        {
            AAM_REGEN_DISCARD = 0,
            AAM_REGEN_KEEP = 1,
            AAM_REGEN_ALTER = 2
        };

        explicit ReactionAutomapper(BaseReaction& reaction);
        ~ReactionAutomapper();

        ReactionAutomapper(const ReactionAutomapper&) = delete;
        ReactionAutomapper& operator=(const ReactionAutomapper&) = delete;

        void automap(int mode);
        // True when every considered bond carried a non-zero flag that allows its change.
        bool checkMapping(bool rewrite_centres, bool drop_numbers, bool all_bonds);

        // The atom conditions that the switches leave on.
        int atomConditions() const;

        // The reactant orders tried per product: permutations of the large reactants (at
        // most 5001), the small ones appended or put in front.
        static void buildReactantOrders(const std::vector<int>& large, const std::vector<int>& small,
                                        std::vector<std::vector<int>>& orders);

        bool no_charge_check = false;
        bool no_valence_check = false;
        bool no_isotope_check = false;
        bool no_radical_check = false;
        AromaticityOptions aromaticity_options;

    private:
        void _cutIntoWorkingCopy();
        void _addWorkingComponents(int molecule, bool reactant);
        void _mapProducts();
        void _numberReactants();
        int _trial(BaseReaction& scratch, const std::vector<int>& order, int product, const AamPairTables& pairs,
                   Array<int>& result);
        bool _accept(const Array<int>& result, int product, int score);
        void _markUsedNumbers(int lastProduct);
        template <typename Write> void _forEachWorkingAtom(int side, Write write);
        void _writeBack();
        void _completeRepeatedFragments();
        void _mapLeftovers();
        void _reduceMolecule(BaseMolecule& mol, bool keepNumbered);
        bool _cancelled() const;
        // Ends the run with "mapping has been cancelled" once the thread's handler says so;
        // steps is the work the caller is about to do, for loops whose single steps are cheap.
        void _pollCancellation(unsigned steps);

        BaseReaction& _reaction;
        std::unique_ptr<BaseReaction> _working;
        std::shared_ptr<CancellationHandler> _cancellation;
        // The same handler, polled by every loop whose length the reaction decides.
        CancellationPoll _poll;
        // Indexed by map number: non-zero once a product atom got it. Entry 0 counts the
        // numbers the current trial used first.
        Array<int> _usage;
        int _bestCount = 0;
        int _bestUsed = 0;
        int _bestScore = 0;
        int _mode = AAM_REGEN_DISCARD;
        // Working molecule -> reaction molecule, and per working molecule its atom -> the
        // reaction molecule's atom.
        std::vector<int> _moleculeOrigin;
        std::vector<std::vector<int>> _atomOrigin;
    };
}
