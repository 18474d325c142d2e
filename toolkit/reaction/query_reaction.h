// QueryReaction: a reaction of query molecules, with per-atom flags of map numbers that the
// matcher may ignore, and the reordered copy of itself that the reaction substructure
// matcher walks atom by atom.
#pragma once

#include "reaction/base_reaction.h"

namespace velmor
{
    class CancellationPoll;
    class QueryMolecule;

    class QueryReaction : public BaseReaction
    {
    public:
        QueryReaction();
        ~QueryReaction() override;

        std::unique_ptr<BaseReaction> neu() override;
        std::unique_ptr<BaseMolecule> makeMolecule() override;
        void clear() override;
        bool aromatize(const AromaticityOptions& options) override;
        QueryReaction& asQueryReaction() override;
        bool isQueryReaction() override;
        std::unique_ptr<BaseReaction> getBaseReaction(int index) override;

        QueryMolecule& getQueryMolecule(int index);

        Array<int>& getIgnorableAAMArray(int index);
        int getIgnorableAAM(int index, int atom);

        void optimize();

        // Makes this reaction a copy of other whose molecules list their atoms in matching
        // order: mapped and marked atoms first, rare elements before common ones.
        void makeTransposedForSubstructure(QueryReaction& other);

    protected:
        int _addBaseMolecule(int side) override;
        void _addedBaseMolecule(int index, int side, BaseMolecule& mol) override;
        void _clone(BaseReaction& other, int index, int i, PtrArray<Array<int>>* mol_mappings) override;

        void _transposeMoleculeForSubstructure(int index, Array<int>& order);

        struct _SortingContext
        {
            QueryMolecule& mol;
            const Array<int>& weights;
            // Alike atoms make the sort quadratic: a long chain takes minutes.
            CancellationPoll& cancellation;
        };
        // Greater than 0 when atom a goes after atom b.
        static int _compare(const int& a, const int& b, void* context);

        PtrArray<Array<int>> _ignorableAAM;
    };
}
