// Mapping the products of the working copy: reactant numbering, the reactant orders, one
// trial per order and the rule that keeps the best trial.

#include <algorithm>
#include <set>

#include "molecule/base_molecule.h"
#include "reaction/aam_pair_tables.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction/rsubstructure_mcs.h"

namespace velmor
{
    namespace
    {
        // The first limit caps the permutations: six large reactants give 720, seven would give
        // 5040 and are cut at 5001. The second decides whether the list may be doubled for the
        // small reactants, which keeps the doubled list at 4998 or fewer.
        const int MAX_PERMUTATIONS = 5001;
        const int DOUBLING_LIMIT = 2499;

        bool isHydrogen(BaseMolecule& mol, int atom)
        {
            return mol.getAtomNumber(atom) == 1;
        }

        int heavyAtoms(BaseMolecule& mol)
        {
            int count = 0;
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                if (!isHydrogen(mol, a))
                    count++;
            return count;
        }
    }

    // Gives the reactant atoms of the working copy their numbers, sizes _usage to fit and clears
    // all product numbers. In keep mode existing numbers stay and the gaps are filled; otherwise
    // everything is renumbered from 1.
    void ReactionAutomapper::_numberReactants()
    {
        BaseReaction& w = *_working;
        int last = 0;
        if (_mode == AAM_REGEN_KEEP)
        {
            std::set<int> present;
            int largest = 0;
            for (int r = w.reactantBegin(); r != w.reactantEnd(); r = w.reactantNext(r))
            {
                BaseMolecule& mol = w.getBaseMolecule(r);
                for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                {
                    const int number = w.getAAM(r, a);
                    present.insert(number);
                    largest = std::max(largest, number);
                }
            }
            for (int r = w.reactantBegin(); r != w.reactantEnd(); r = w.reactantNext(r))
            {
                BaseMolecule& mol = w.getBaseMolecule(r);
                Array<int>& aam = w.getAAMArray(r);
                for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                {
                    if (aam.at(a) != 0)
                        continue;
                    // Takes the next number not in use. With 1 and 3 present, three unnumbered
                    // atoms get 2, 4 and 5.
                    int number = last + 1;
                    while (present.count(number) != 0)
                        number++;
                    present.insert(number);
                    aam[a] = number;
                    last = number;
                }
            }
            // A kept number may be larger than the last one handed out, and _usage must have a
            // slot for it.
            last = std::max(last, largest);
        }
        else
        {
            for (int r = w.reactantBegin(); r != w.reactantEnd(); r = w.reactantNext(r))
            {
                BaseMolecule& mol = w.getBaseMolecule(r);
                Array<int>& aam = w.getAAMArray(r);
                aam.expandFill(mol.vertexEnd(), 0);
                // The counter runs on across the molecules, so no two reactant atoms share a
                // number.
                for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                    aam[a] = ++last;
            }
        }
        _usage.clear();
        // Slots from 1 on mark the numbers in use. Slot 0 belongs to no atom and serves as a
        // counter, hence the extra element.
        _usage.expandFill(last + 1, 0);
        for (int p = w.productBegin(); p != w.productEnd(); p = w.productNext(p))
        {
            Array<int>& aam = w.getAAMArray(p);
            for (int i = 0; i < aam.size(); i++)
                aam[i] = 0;
        }
    }

    // Lists the orders in which the reactants are tried. Large reactants are permuted, while small
    // ones stay together as a block after or before them. Large {0, 1} with small {2} gives 0 1 2,
    // 1 0 2, 2 0 1 and 2 1 0.
    void ReactionAutomapper::buildReactantOrders(const std::vector<int>& large, const std::vector<int>& small,
                                                 std::vector<std::vector<int>>& orders)
    {
        orders.clear();
        std::vector<int> positions(large.size());
        for (size_t i = 0; i < positions.size(); i++)
            positions[i] = static_cast<int>(i);
        // The positions start in ascending order, which next_permutation needs to reach every
        // arrangement. With no large reactants the body still runs once and leaves one empty order
        // for the small ones to fill.
        do
        {
            std::vector<int> order;
            for (int p : positions)
                order.push_back(large[p]);
            orders.push_back(order);
        } while (static_cast<int>(orders.size()) < MAX_PERMUTATIONS &&
                 std::next_permutation(positions.begin(), positions.end()));

        if (small.empty())
            return;
        // Up to the limit each order is duplicated, one copy for each place of the small block. A
        // longer list is split instead: of 5001 orders, the first 2500 get the small ones at the
        // end and the other 2501 at the front.
        int n = static_cast<int>(orders.size());
        if (n > DOUBLING_LIMIT)
            n /= 2;
        else
            for (int i = 0; i < n; i++)
                orders.push_back(orders[i]);
        for (int i = 0; i < static_cast<int>(orders.size()); i++)
        {
            std::vector<int>& order = orders[i];
            if (i < n)
                order.insert(order.end(), small.begin(), small.end());
            else
                order.insert(order.begin(), small.begin(), small.end());
        }
    }

    // Maps one product with the reactants in the given order, using up the atoms of scratch as it
    // goes. The numbers land in result, indexed by product atom. The score grows by one for each
    // visit to a reactant that places no atom, and by the number of reactants left over when the
    // product runs out.
    int ReactionAutomapper::_trial(BaseReaction& scratch, const std::vector<int>& order, int product,
                                   const AamPairTables& pairs, Array<int>& result)
    {
        BaseMolecule& scratchProduct = scratch.getBaseMolecule(product);
        Array<int> hydrogens;
        for (int a = scratchProduct.vertexBegin(); a != scratchProduct.vertexEnd(); a = scratchProduct.vertexNext(a))
            if (isHydrogen(scratchProduct, a))
                hydrogens.push(a);
        scratchProduct.removeAtoms(hydrogens);
        for (int i = 0; i < result.size(); i++)
            result[i] = 0;
        // Resets the counter alone; the marks left by earlier trials and products stay until
        // _markUsedNumbers rebuilds them.
        _usage.at(0) = 0;

        int score = 0;
        int previousStart = -1;
        Array<int> partners;
        Array<int> startPairs;
        Array<int> map;
        while (true)
        {
            const int start = _usage[0];
            // Passes over the reactants repeat until one brings no new number into use. The -1
            // lets the first pass run; if it raises the counter from 0 to 5 and the second adds
            // nothing, the third check finds 5 again and stops.
            if (start == previousStart)
                break;
            previousStart = start;
            for (size_t k = 0; k < order.size(); k++)
            {
                const int r = order[k];
                BaseMolecule& scratchReactant = scratch.getBaseMolecule(r);
                _pollCancellation(scratchReactant.vertexEnd() + scratchProduct.vertexEnd());

                const Array<int>* startPairsGiven = nullptr;
                if (_mode != AAM_REGEN_DISCARD)
                {
                    // Pairs from the original numbers become fixed starting points, indexed by
                    // reactant atom with -1 for none. Product atoms already placed are gone from
                    // scratch and so are not offered.
                    startPairs.clear();
                    startPairs.expandFill(_working->getBaseMolecule(r).vertexEnd(), -1);
                    bool any = false;
                    for (int a = scratchProduct.vertexBegin(); a != scratchProduct.vertexEnd();
                         a = scratchProduct.vertexNext(a))
                        if (pairs.atomPartners(product, r, a, &partners))
                        {
                            // Where a product atom has several partners in this reactant, the
                            // first one is used.
                            startPairs[partners[0]] = a;
                            any = true;
                        }
                    if (any)
                        startPairsGiven = &startPairs;
                }

                RSubstructureMcs matcher(scratch, r, product, *this);
                map.clear();
                // The substructure attempt is given the reactant from the working copy, which
                // keeps the atoms already taken from scratch. The common-part search runs when
                // that attempt fails.
                if (!matcher.matchBySubstructure(_working->getBaseMolecule(r), startPairsGiven, map))
                    matcher.matchByMcs(startPairsGiven, map);

                bool placed = false;
                for (int ra = 0; ra < map.size(); ra++)
                {
                    const int pa = map[ra];
                    if (pa < 0 || pa >= scratchProduct.vertexEnd() || !scratchProduct.hasVertex(pa))
                        continue;
                    const int number = scratch.getAAM(r, ra);
                    // The index comes from scratch while the result is later stored in the working
                    // copy, so both must number their atoms alike.
                    result.at(pa) = number;
                    if (number > 0 && _usage.at(number) == 0)
                    {
                        _usage[number] = 1;
                        _usage[0]++;
                    }
                    // A placed atom leaves the product, so no later reactant can claim it.
                    scratchProduct.removeAtom(pa);
                    placed = true;
                }
                if (!placed)
                    score++;
                if (scratchProduct.vertexCount() == 0)
                {
                    // The reactants not reached count as unused: with four in the order and the
                    // product exhausted at k = 1, 4 - 1 - 1 adds 2.
                    score += static_cast<int>(order.size() - k - 1);
                    break;
                }
                // Reactant atoms whose numbers are in use are taken out, so a later pass works
                // with the rest of the molecule.
                Array<int> used;
                for (int a = scratchReactant.vertexBegin(); a != scratchReactant.vertexEnd();
                     a = scratchReactant.vertexNext(a))
                {
                    const int number = scratch.getAAM(r, a);
                    if (number > 0 && number < _usage.size() && _usage[number] != 0)
                        used.push(a);
                }
                scratchReactant.removeAtoms(used);
            }
        }
        return score;
    }

    // Stores the trial in the working copy if it beats the best so far. The return value does not
    // say whether it was stored: true means that every reactant number is in use and the remaining
    // orders can be skipped.
    bool ReactionAutomapper::_accept(const Array<int>& result, int product, int score)
    {
        int count = 0;
        for (int i = 0; i < result.size(); i++)
            if (result[i] > 0)
                count++;
        Array<int>& aam = _working->getAAMArray(product);
        aam.expandFill(result.size(), 0);

        // More mapped atoms win first, then the higher score, which favours leaving reactants
        // unused, then more newly used numbers. At 10 mapped atoms each, score 1 beats score 0.
        const bool better = count > _bestCount || (count == _bestCount && score > _bestScore) ||
                            (count == _bestCount && score == _bestScore && _usage[0] > _bestUsed);
        if (better)
        {
            _bestCount = count;
            _bestUsed = _usage[0];
            _bestScore = score;
            // Zeros are copied too, so nothing of an earlier, weaker trial remains.
            for (int i = 0; i < result.size(); i++)
                aam[i] = result[i];
        }
        // Every reactant number in use: no later order can add one. The numbers stay those of
        // the best trial; a trial that completed the set is not better for that alone.
        for (int n = 1; n < _usage.size(); n++)
            if (_usage[n] == 0)
                return false;
        return true;
    }

    // Rebuilds the marks from the numbers stored for the products up to lastProduct. This wipes
    // the marks of rejected trials, and the next product starts from what was really kept.
    void ReactionAutomapper::_markUsedNumbers(int lastProduct)
    {
        BaseReaction& w = *_working;
        for (int n = 0; n < _usage.size(); n++)
            _usage[n] = 0;
        for (int p = w.productBegin(); p != w.productEnd(); p = w.productNext(p))
        {
            BaseMolecule& mol = w.getBaseMolecule(p);
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            {
                const int number = w.getAAM(p, a);
                if (number > 0)
                    _usage.at(number) = 1;
            }
            if (p == lastProduct)
                break;
        }
    }

    void ReactionAutomapper::_mapProducts()
    {
        BaseReaction& w = *_working;
        AamPairTables pairs(w);
        // The pairs have to be built before _numberReactants, which zeroes the product numbers
        // they are drawn from.
        pairs.buildAtomPairs();
        _numberReactants();

        std::vector<int> large;
        std::vector<int> small;
        // Three or more heavy atoms make a reactant large; water, with one, goes to the small
        // block.
        for (int r = w.reactantBegin(); r != w.reactantEnd(); r = w.reactantNext(r))
            (heavyAtoms(w.getBaseMolecule(r)) > 2 ? large : small).push_back(r);
        std::vector<std::vector<int>> orders;
        buildReactantOrders(large, small, orders);

        Array<int> result;
        for (int p = w.productBegin(); p != w.productEnd(); p = w.productNext(p))
        {
            // Each product clones the working copy and marks the numbers of the products so far.
            _pollCancellation(w.end());
            // The best values belong to a single product and would block weaker but valid trials
            // of the next one if carried over.
            _bestCount = 0;
            _bestUsed = 0;
            _bestScore = 0;
            result.clear();
            result.expandFill(w.getBaseMolecule(p).vertexEnd(), 0);
            for (const std::vector<int>& order : orders)
            {
                // Each order needs a fresh clone, because a trial removes atoms from both sides.
                std::unique_ptr<BaseReaction> scratch = w.neu();
                scratch->clone(w, nullptr, nullptr, nullptr);
                const int score = _trial(*scratch, order, p, pairs, result);
                if (_accept(result, p, score))
                    break;
                // Checked after _accept, so a cancelled run still keeps the trial it has just
                // finished.
                if (_cancelled())
                    break;
            }
            _markUsedNumbers(p);
        }
    }
}
