// The automapper's reactant-to-product matching: set-up and reordering, the atom and bond
// tests, and the numbering conversions.

#include "reaction/rsubstructure_mcs.h"

#include <cstring>

#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction_automapper.h"
#include "search/molecule_neighbourhood_counters.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        const int BOND_AROMATIC = 4;

        // Turns the callback's untyped user data back into the matcher; the message tells which
        // test was called without it.
        RSubstructureMcs& self(void* data, const char* message)
        {
            if (data == nullptr)
                throw ReactionAutomapper::Error("%s", message);
            return *static_cast<RSubstructureMcs*>(data);
        }

        // The cast is unchecked, so each graph given to these callbacks must really be a
        // BaseMolecule.
        BaseMolecule& molecule(Graph& graph)
        {
            return static_cast<BaseMolecule&>(graph);
        }

        // The order rules shared by both bond tests: 1 equal orders, -1 different orders,
        // 0 no rule for this flag.
        bool ordersEqual(Graph& first, Graph& second, int bond1, int bond2)
        {
            return molecule(first).getBondOrder(bond1) == molecule(second).getBondOrder(bond2);
        }

        // One aromatic side is enough: an aromatic bond has no fixed single or double order to
        // hold against the other side's.
        bool eitherAromatic(Graph& first, Graph& second, int bond1, int bond2)
        {
            return molecule(first).getBondOrder(bond1) == BOND_AROMATIC ||
                   molecule(second).getBondOrder(bond2) == BOND_AROMATIC;
        }
    }

    RSubstructureMcs::RSubstructureMcs(BaseReaction& reaction, int reactant, int product, ReactionAutomapper& mapper)
        : _mapper(mapper), _reaction(reaction), _reactant(reactant), _product(product)
    {
        setUpMolecules(reaction.getBaseMolecule(reactant), reaction.getBaseMolecule(product));
        conditions = mapper.atomConditions();
        aromaticity_options = mapper.aromaticity_options;
    }

    // Takes neither molecules nor conditions from the arguments. setUpMolecules must be called
    // before bonds are compared; _checkInitialized guards against forgetting it.
    RSubstructureMcs::RSubstructureMcs(BaseReaction& reaction, ReactionAutomapper& mapper)
        : _mapper(mapper), _reaction(reaction)
    {
    }

    RSubstructureMcs::~RSubstructureMcs() = default;

    void RSubstructureMcs::setUpMolecules(BaseMolecule& first, BaseMolecule& second)
    {
        // The order matters: setMolecules fills _sub, which the reordering then reads and
        // replaces.
        setMolecules(first, second);
        _reorderSubstructure();
    }

    void RSubstructureMcs::_reorderSubstructure()
    {
        BaseMolecule& sub = molecule(*_sub);
        // Keeps hold of the caller's molecule, since _sub is pointed at the reordered copy at the
        // end.
        _original = _sub;

        MoleculeAtomNeighbourhoodCounters counters;
        // calculate is chosen by the static type, so the molecule has to be cast to its real kind
        // first.
        if (sub.isQueryMolecule())
            counters.calculate(static_cast<QueryMolecule&>(sub));
        else
            counters.calculate(static_cast<Molecule&>(sub));
        Array<int> order;
        counters.makeTranspositionForSubstructure(sub, order);

        _reordered = sub.neu();
        Array<int> mapping;
        // The copy is built in the order the counters propose, and mapping receives the new index
        // of each original atom.
        _reordered->makeSubmolecule(sub, order, &mapping);

        _atom_to_reordered.clear();
        _atom_to_reordered.expandFill(sub.vertexEnd(), -1);
        for (int i = 0; i < mapping.size() && i < sub.vertexEnd(); i++)
            _atom_to_reordered[i] = mapping[i];
        // The inverse table: if _atom_to_reordered is {1, 2, 0}, this becomes {2, 0, 1}. An entry
        // stays -1 where an atom has no counterpart.
        _atom_from_reordered.clear();
        _atom_from_reordered.expandFill(_reordered->vertexEnd(), -1);
        for (int i = 0; i < _atom_to_reordered.size(); i++)
            if (_atom_to_reordered[i] >= 0)
                _atom_from_reordered[_atom_to_reordered[i]] = i;
        // mapping covers atoms only, so each bond is found again through its two end atoms.
        // _reactingCenters needs this table because the reaction keeps its flags under the
        // original bond numbers.
        _bond_from_reordered.clear();
        _bond_from_reordered.expandFill(_reordered->edgeEnd(), -1);
        for (int e = sub.edgeBegin(); e != sub.edgeEnd(); e = sub.edgeNext(e))
        {
            const Edge& edge = sub.getEdge(e);
            const int a = _atom_to_reordered[edge.beg];
            const int b = _atom_to_reordered[edge.end];
            if (a < 0 || b < 0)
                continue;
            const int copy = _reordered->findEdgeIndex(a, b);
            if (copy >= 0)
                _bond_from_reordered[copy] = e;
        }
        // From here on the search sees the copy. _sub does not own it, so _reordered must live as
        // long as _sub is used, and atom maps have to be converted on the way in and out.
        _sub = _reordered.get();
    }

    void RSubstructureMcs::_checkInitialized() const
    {
        if (_sub == nullptr || _super == nullptr)
            throw ReactionAutomapper::Error("%s", "internal AAM error: not initialized sub-mcs molecules");
    }

    bool RSubstructureMcs::atomConditionsMatch(BaseMolecule& first, BaseMolecule& second, int atom1, int atom2,
                                               int conditions)
    {
        const bool rsite1 = first.isRSite(atom1);
        const bool rsite2 = second.isRSite(atom2);
        // R-sites are settled here: one never matches an ordinary atom, and two match only with
        // equal site bits. The optional conditions below are not consulted for them.
        if (rsite1 || rsite2)
            return rsite1 && rsite2 && first.getRSiteBits(atom1) == second.getRSiteBits(atom2);

        const bool pseudo1 = first.isPseudoAtom(atom1);
        const bool pseudo2 = second.isPseudoAtom(atom2);
        if (pseudo1 != pseudo2)
            return false;
        // Pseudo atoms are compared by name, with case counting, and ordinary atoms by atomic
        // number.
        if (pseudo1)
        {
            if (std::strcmp(first.getPseudoAtom(atom1), second.getPseudoAtom(atom2)) != 0)
                return false;
        }
        else if (first.getAtomNumber(atom1) != second.getAtomNumber(atom2))
            return false;

        if ((conditions & CONDITION_ISOTOPE) != 0 && first.getAtomIsotope(atom1) != second.getAtomIsotope(atom2))
            return false;
        if ((conditions & CONDITION_CHARGE) != 0)
        {
            int c1 = first.getAtomCharge(atom1);
            int c2 = second.getAtomCharge(atom2);
            // -100 is treated as neutral, so it matches 0 but not 1.
            if (c1 == -100)
                c1 = 0;
            if (c2 == -100)
                c2 = 0;
            if (c1 != c2)
                return false;
        }
        // Valence is compared only between ordinary atoms of two non-query molecules. An atom
        // whose valence cannot be found gives -1, so two such atoms agree and one of them differs
        // from any atom with a known valence.
        if ((conditions & CONDITION_VALENCE) != 0 && !pseudo1 && !first.isQueryMolecule() &&
            !second.isQueryMolecule())
        {
            if (first.getAtomValence_NoThrow(atom1, -1) != second.getAtomValence_NoThrow(atom2, -1))
                return false;
        }
        if ((conditions & CONDITION_RADICAL) != 0 && !pseudo1)
        {
            // Both a failed lookup and -1 count as no radical.
            int r1 = first.getAtomRadical_NoThrow(atom1, 0);
            int r2 = second.getAtomRadical_NoThrow(atom2, 0);
            if (r1 == -1)
                r1 = 0;
            if (r2 == -1)
                r2 = 0;
            if (r1 != r2)
                return false;
        }
        return true;
    }

    // Looks up the reaction's flags for a pair of bonds given in the search's numbering, in either
    // order of the graphs. Both flags stay 0, meaning no mark, if the graphs are not the current
    // pair or no reactant and product were set.
    void RSubstructureMcs::_reactingCenters(Graph& first, Graph& second, int bond1, int bond2, int& reactantFlag,
                                            int& productFlag) const
    {
        _checkInitialized();
        reactantFlag = 0;
        productFlag = 0;
        // Graphs are told apart by address, so callers must pass the very objects in _sub and
        // _super; the original of a reordered molecule is not recognised.
        const bool straight = &first == _sub && &second == _super;
        const bool reverse = &first == _super && &second == _sub;
        if (!(straight || reverse) || _reactant < 0 || _product < 0)
            return;
        int subBond = straight ? bond1 : bond2;
        const int superBond = straight ? bond2 : bond1;
        // Only the sub side was renumbered, so only its bond is translated back.
        if (_reordered)
            subBond = _bond_from_reordered.at(subBond);
        // The smaller graph may be either the reactant or the product, so the bonds are assigned
        // to their sides before the flags are read.
        const int reactantBond = _reactantIsSub() ? subBond : superBond;
        const int productBond = _reactantIsSub() ? superBond : subBond;
        if (reactantBond >= 0)
            reactantFlag = _reaction.getReactingCenter(_reactant, reactantBond);
        if (productBond >= 0)
            productFlag = _reaction.getReactingCenter(_product, productBond);
    }

    bool RSubstructureMcs::_bondMatch(Graph& first, Graph& second, int bond1, int bond2, void* data)
    {
        RSubstructureMcs& mcs = self(data, "internal AAM error: userdata should be not null for bond match");
        int c = 0;
        int d = 0;
        mcs._reactingCenters(first, second, bond1, bond2, c, d);
        // Comes before the aromatic shortcut, so a bond flagged exactly 4 on either side is
        // refused even if it is aromatic. A 12 is let through here and must have different orders
        // below.
        if (c == 4 || d == 4)
            return false;
        if (eitherAromatic(first, second, bond1, bond2))
            return true;
        if (c == 0 && d == 0)
            return ordersEqual(first, second, bond1, bond2);
        // The reactant's flag is asked first, and the first flag with a rule decides: 2 against 8
        // needs equal orders, while 1 against 8 falls through to the 8 and needs different ones.
        for (int flag : {c, d})
        {
            if (flag == -1 || flag == 2 || flag == 6)
                return ordersEqual(first, second, bond1, bond2);
            if (flag == 8 || flag == 12)
                return !ordersEqual(first, second, bond1, bond2);
        }
        // Marks without an order rule, such as 1 on both sides, accept any pair of orders.
        return true;
    }

    bool RSubstructureMcs::_bondMatchStrict(Graph& first, Graph& second, int bond1, int bond2, void* data)
    {
        RSubstructureMcs& mcs = self(data, "internal AAM error: userdata should be not null for bond strict match");
        int c = 0;
        int d = 0;
        mcs._reactingCenters(first, second, bond1, bond2, c, d);
        // Here bit 4 is tested rather than the value, so 6 and 12 are refused as well, whereas
        // _bondMatch lets them go on to the order rules.
        if (((c | d) & 4) != 0)
            return false;
        if (eitherAromatic(first, second, bond1, bond2))
            return true;
        // The reactant's 2 or 8 takes precedence over the product's: 8 against 2 needs different
        // orders. The product's flag counts only if the reactant's has no rule.
        if ((c == 0 && d == 0) || c == 2)
            return ordersEqual(first, second, bond1, bond2);
        if (c == 8)
            return !ordersEqual(first, second, bond1, bond2);
        if (d == 2)
            return ordersEqual(first, second, bond1, bond2);
        if (d == 8)
            return !ordersEqual(first, second, bond1, bond2);
        return true;
    }

    // Looks at neither flags nor user data and has no aromatic shortcut, so an aromatic bond
    // matches only another aromatic one.
    bool RSubstructureMcs::_bondOrderMatch(Graph& first, Graph& second, int bond1, int bond2, void* /*data*/)
    {
        return ordersEqual(first, second, bond1, bond2);
    }

    // The atoms mapped so far are ignored: the answer depends only on the two atoms and the
    // conditions.
    bool RSubstructureMcs::_vertexMatch(Graph& first, Graph& second, const int* /*coreMap*/, int atom1, int atom2,
                                        void* data)
    {
        RSubstructureMcs& mcs = self(data, "internal AAM error: userdata should be not null for atom match");
        return atomConditionsMatch(molecule(first), molecule(second), atom1, atom2, mcs.conditions);
    }

    // Maps run from reactant atoms to product atoms, so the renumbering touches the values if the
    // product was reordered and the positions if the reactant was. With _atom_to_reordered = {1,
    // 2, 0}, the map {2, -1, 0} becomes {0, -1, 1} in the first case, and {5, 6, 7} becomes {7, 5,
    // 6} in the second.
    void RSubstructureMcs::_mapToReordered(const Array<int>& map, Array<int>& out) const
    {
        out.clear();
        if (!_reordered)
        {
            out.copy(map);
            return;
        }
        if (!_reactantIsSub())
        {
            out.expandFill(map.size(), -1);
            for (int i = 0; i < map.size(); i++)
                if (map[i] >= 0 && map[i] < _atom_to_reordered.size())
                    out[i] = _atom_to_reordered[map[i]];
            return;
        }
        out.expandFill(_reordered->vertexEnd(), -1);
        for (int i = 0; i < map.size() && i < _atom_to_reordered.size(); i++)
            if (_atom_to_reordered[i] >= 0)
                out[_atom_to_reordered[i]] = map[i];
    }

    // Undoes _mapToReordered: with the reactant reordered as in its example, {7, 5, 6} becomes {5,
    // 6, 7} again.
    void RSubstructureMcs::_mapFromReordered(Array<int>& map) const
    {
        if (!_reordered)
            return;
        if (!_reactantIsSub())
        {
            // Only values change here, so the map can be rewritten in place.
            for (int i = 0; i < map.size(); i++)
                if (map[i] >= 0)
                    map[i] = _atom_from_reordered.at(map[i]);
            return;
        }
        // Positions move in this case, so a second array is needed; writing in place would
        // overwrite entries not yet read. Atoms without an image keep -1.
        Array<int> result;
        result.expandFill(_atom_to_reordered.size(), -1);
        for (int i = 0; i < map.size() && i < _atom_from_reordered.size(); i++)
            if (map[i] >= 0 && _atom_from_reordered[i] >= 0)
                result[_atom_from_reordered[i]] = map[i];
        map.copy(result);
    }

    bool RSubstructureMcs::searchSubstructure(Array<int>* map)
    {
        // The inherited search runs on the reordered copy, so its map is in the copy's numbering
        // and is converted only after a success. A null map asks for the yes or no answer alone.
        if (!SubstructureMcs::searchSubstructure(map))
            return false;
        if (map != nullptr)
            _mapFromReordered(*map);
        return true;
    }

    int RSubstructureMcs::_solutionOrder(Array<int>& a, Array<int>& b, void* data)
    {
        // Rings decide first. Only on a tie does the number of bonds marked as made or broken
        // count, and the result is then negative if a has fewer of them. data must point to the
        // matcher.
        const int rings = MaxCommonSubgraph::ringsSolutionTerm(a, b, nullptr);
        if (rings != 0)
            return rings;
        RSubstructureMcs& mcs = *static_cast<RSubstructureMcs*>(data);
        Graph& first = mcs._reactantGraph();
        Graph& second = mcs._productGraph();
        auto madeOrBroken = [&](const Array<int>& solution) {
            // A solution holds the atom count, the bond count, the atom entries and then the bond
            // entries: with 3 atoms and 2 bonds, the bond entries are at 5 and 6.
            const int nv = solution[0];
            const int ne = solution[1];
            int count = 0;
            for (int e = 0; e < ne; e++)
            {
                const int f = solution[2 + nv + e];
                // A negative entry is a bond without a partner, so there is no pair to look up.
                if (f < 0)
                    continue;
                int c = 0;
                int d = 0;
                mcs._reactingCenters(first, second, e, f, c, d);
                // The two sides are counted separately, so a pair with bit 4 set on both adds 2.
                if ((c & 4) != 0)
                    count++;
                if ((d & 4) != 0)
                    count++;
            }
            return count;
        };
        return madeOrBroken(a) - madeOrBroken(b);
    }
}
