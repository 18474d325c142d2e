/*
 * Implements a reaction whose molecules are query molecules drawn from the base class's pool
 * through one shared factory. Adding a molecule registers it on a side and gives it a zeroed array
 * of ignorable flags, kept in step with the molecule index. The larger part builds a reordered
 * copy for substructure matching: atoms are weighted by map numbers, marks and reacting bonds,
 * sorted, and extracted in that order. Per-atom and per-bond data are then carried over through
 * the same order array, which links each new atom position to its source atom.
 */
#include "reaction/query_reaction.h"

#include <typeindex>

#include "base/cancellation_poll.h"
#include "search/query_molecule.h"
#include "search/query_molecule_aromatizer.h"

namespace velmor
{
    namespace
    {
        std::unique_ptr<BaseMolecule> createQueryMolecule(const void*)
        {
            return std::make_unique<QueryMolecule>();
        }

        // Pairs the concrete type with the function that creates it, so that each pool request in
        // this class asks for a QueryMolecule.
        PtrReusablePool<BaseMolecule>::Factory queryFactory()
        {
            return {std::type_index(typeid(QueryMolecule)), createQueryMolecule, nullptr};
        }
    }

    QueryReaction::QueryReaction() = default;

    QueryReaction::~QueryReaction() = default;

    std::unique_ptr<BaseReaction> QueryReaction::neu()
    {
        return std::make_unique<QueryReaction>();
    }

    void QueryReaction::clear()
    {
        BaseReaction::clear();
        _ignorableAAM.clear();
    }

    QueryReaction& QueryReaction::asQueryReaction()
    {
        return *this;
    }

    bool QueryReaction::isQueryReaction()
    {
        return true;
    }

    std::unique_ptr<BaseMolecule> QueryReaction::makeMolecule()
    {
        return _allMolecules.takeSpare_t(queryFactory());
    }

    int QueryReaction::_addBaseMolecule(int side)
    {
        const int index = _allMolecules.add_t(queryFactory());
        _addedBaseMolecule(index, side, _allMolecules.at(index));
        return index;
    }

    // Runs for new molecules and for ones already filled. The flag array is sized from vertexEnd()
    // at the time of the call, so a molecule that is filled first gets a flag for each atom slot.
    void QueryReaction::_addedBaseMolecule(int index, int side, BaseMolecule& mol)
    {
        BaseReaction::_addedBaseMolecule(index, side, mol);
        while (_ignorableAAM.size() < index + 1)
            _ignorableAAM.add();
        Array<int>& flags = _ignorableAAM.at(index);
        // The slot may still hold flags from an earlier use of this index, so it is emptied before
        // the zeros go in.
        flags.clear();
        flags.expandFill(mol.vertexEnd(), 0);
    }

    QueryMolecule& QueryReaction::getQueryMolecule(int index)
    {
        return getBaseMolecule(index).asQueryMolecule();
    }

    Array<int>& QueryReaction::getIgnorableAAMArray(int index)
    {
        getBaseMolecule(index);
        return _ignorableAAM.at(index);
    }

    int QueryReaction::getIgnorableAAM(int index, int atom)
    {
        return getIgnorableAAMArray(index).at(atom);
    }

    bool QueryReaction::aromatize(const AromaticityOptions& options)
    {
        bool changed = false;
        // The call stands left of the ||, so the remaining molecules are still aromatized after
        // one has reported a change.
        for (int i = begin(); i < end(); i = next(i))
            changed = QueryMoleculeAromatizer::aromatizeBonds(getQueryMolecule(i), options) || changed;
        return changed;
    }

    // The index is ignored: the caller gets, and owns, a copy of the whole reaction.
    std::unique_ptr<BaseReaction> QueryReaction::getBaseReaction(int)
    {
        std::unique_ptr<BaseReaction> copy = neu();
        copy->clone(*this, nullptr, nullptr, nullptr);
        return copy;
    }

    void QueryReaction::optimize()
    {
        for (int i = begin(); i < end(); i = next(i))
            getQueryMolecule(i).optimize();
    }

    // The ignorable flags are the query's own and start at zero in the copy; the exact-change
    // flags follow their atoms.
    void QueryReaction::_clone(BaseReaction& other, int index, int i, PtrArray<Array<int>>* mol_mappings)
    {
        BaseMolecule& source = other.getBaseMolecule(i);
        Array<int>& from = other.getExactChangeArray(i);
        Array<int>& to = getExactChangeArray(index);
        to.clear();
        to.expandFill(from.size(), 0);
        // With no source flags there is nothing to move, and returning here also avoids touching
        // mol_mappings.
        if (from.size() == 0)
            return;
        const Array<int>& mapping = mol_mappings->at(i);
        for (int j = source.vertexBegin(); j < source.vertexEnd(); j = source.vertexNext(j))
        {
            const int target = mapping.at(j);
            // A negative target means the atom has no counterpart in the copy. Atoms beyond the
            // end of the source array have no flag and keep the zero fill.
            if (target < 0 || j >= from.size())
                continue;
            if (target >= to.size())
                to.expandFill(target + 1, 0);
            to[target] = from[j];
        }
    }

    // ---------------------------------------------------------------- matching order

    void QueryReaction::_transposeMoleculeForSubstructure(int index, Array<int>& order)
    {
        // Fills order with the molecule's atom indices, heaviest first. A map number adds 4, an
        // inversion or exact-change mark adds 1 (both together still 1), and each reacting bond
        // adds 2 to both its ends. A mapped, marked atom with two reacting bonds weighs 4 + 1 + 4
        // = 9, while an unmapped atom with three such bonds weighs 6 and goes ahead of a merely
        // mapped one at 4.
        QueryMolecule& mol = getQueryMolecule(index);
        Array<int>& aam = getAAMArray(index);
        Array<int>& inversion = getInversionArray(index);
        Array<int>& exact = getExactChangeArray(index);
        Array<int>& centers = getReactingCenterArray(index);

        Array<int> weights;
        // Sized by vertexEnd() rather than by the atom count, because weights are looked up by
        // atom index and indices may have gaps.
        weights.expandFill(mol.vertexEnd(), 0);
        order.clear();
        // Reads entries past the end of an array as 0, so the per-atom and per-bond arrays may be
        // shorter than the molecule.
        auto flag = [](const Array<int>& values, int k) { return k < values.size() ? values[k] : 0; };

        for (int i = mol.vertexBegin(); i < mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (flag(aam, i) > 0)
                weights[i] += 4;
            if (flag(inversion, i) > 0 || flag(exact, i) > 0)
                weights[i] += 1;
            order.push(i);
        }
        for (int e = mol.edgeBegin(); e < mol.edgeEnd(); e = mol.edgeNext(e))
        {
            if (flag(centers, e) > 0)
            {
                const Edge& edge = mol.getEdge(e);
                weights[edge.beg] += 2;
                weights[edge.end] += 2;
            }
        }

        CancellationPoll cancellation;
        _SortingContext context{mol, weights, cancellation};
        order.qsort(_compare, &context);
    }

    // Applies the keys in turn: pseudo-atoms first, then higher weight, rarer element and higher
    // degree. Cancellation is polled on each comparison and leaves the sort by exception.
    int QueryReaction::_compare(const int& a, const int& b, void* context)
    {
        _SortingContext& ctx = *static_cast<_SortingContext*>(context);
        if (ctx.cancellation.cancelled())
            throw Error("ordering the query atoms has been cancelled: %s", ctx.cancellation.message());
        QueryMolecule& mol = ctx.mol;

        const bool pseudoA = mol.isPseudoAtom(a);
        const bool pseudoB = mol.isPseudoAtom(b);
        if (pseudoA != pseudoB)
            return pseudoA ? -1 : 1;

        // Past this point both atoms are real ones, so the element lookup below is not reached for
        // pseudo-atoms. Two pseudo-atoms are ordered by weight alone.
        const int byWeight = ctx.weights[b] - ctx.weights[a];
        if (byWeight != 0 || pseudoA)
            return byWeight;

        // Common elements last, so that rare ones anchor the match.
        static const int COMMON[] = {6, 1, 8, 7, 15, 9, 16, 14, 17, 35, 53, 85};
        const int listed = static_cast<int>(sizeof(COMMON) / sizeof(COMMON[0]));
        auto rank = [&](int atom) {
            const int number = mol.getAtomNumber(atom);
            for (int k = 0; k < listed; k++)
                if (COMMON[k] == number)
                    return k;
            return listed;
        };
        // With carbon as a (rank 0) and nitrogen as b (rank 3) the result is 3, which puts carbon
        // after nitrogen. Unlisted elements share rank 12 and come before the listed ones.
        const int byRank = rank(b) - rank(a);
        if (byRank != 0)
            return byRank;

        return mol.getVertex(b).degree() - mol.getVertex(a).degree();
    }

    // This reaction is emptied first, so other must be a different object. Molecules are
    // renumbered in the order of the iteration, and their indices may differ from those in other.
    void QueryReaction::makeTransposedForSubstructure(QueryReaction& other)
    {
        clear();
        Array<int> order;
        for (int a = other.begin(); a < other.end(); a = other.next(a))
        {
            other._transposeMoleculeForSubstructure(a, order);
            const int index = _allMolecules.add_t(queryFactory());
            QueryMolecule& mol = getQueryMolecule(index);
            QueryMolecule& source = other.getQueryMolecule(a);
            mol.makeSubmolecule(source, order, nullptr);
            // Registration waits until the atoms are in place, because _addedBaseMolecule() sizes
            // the ignorable flags from the molecule's current vertexEnd().
            _addedBaseMolecule(index, other.getSideType(a), mol);

            Array<int>& aam = getAAMArray(index);
            Array<int>& inversion = getInversionArray(index);
            Array<int>& exact = getExactChangeArray(index);
            Array<int>& sourceAam = other.getAAMArray(a);
            Array<int>& sourceInversion = other.getInversionArray(a);
            Array<int>& sourceExact = other.getExactChangeArray(a);
            auto flag = [](const Array<int>& values, int k) { return k < values.size() ? values[k] : 0; };
            // New atom k stands for source atom order[k]. With order = {5, 2, 0}, new atom 0 takes
            // the values of source atom 5.
            for (int k = 0; k < order.size(); k++)
            {
                if (aam.size() <= k)
                    aam.expandFill(k + 1, 0);
                if (inversion.size() <= k)
                    inversion.expandFill(k + 1, 0);
                if (exact.size() <= k)
                    exact.expandFill(k + 1, 0);
                aam[k] = flag(sourceAam, order[k]);
                inversion[k] = flag(sourceInversion, order[k]);
                exact[k] = flag(sourceExact, order[k]);
            }

            Array<int>& centers = getReactingCenterArray(index);
            Array<int>& sourceCenters = other.getReactingCenterArray(a);
            for (int e = mol.edgeBegin(); e < mol.edgeEnd(); e = mol.edgeNext(e))
            {
                const Edge& edge = mol.getEdge(e);
                // Bond indices need not match between the two molecules, so the source bond is
                // found by translating both ends through order. A bond that is not found counts as
                // unmarked.
                const int found = source.findEdgeIndex(order[edge.beg], order[edge.end]);
                if (centers.size() <= e)
                    centers.expandFill(e + 1, 0);
                centers[e] = found >= 0 ? flag(sourceCenters, found) : 0;
            }
        }
    }
}
