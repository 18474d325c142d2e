// The mapping check: what the map numbers say about each bond (unchanged, order changed,
// made or broken) against the bond's reacting-centre flag; flags rewritten, numbers
// dropped or the disagreement reported.

#include <memory>
#include <set>
#include <vector>

#include "molecule/base_molecule.h"
#include "reaction/aam_pair_tables.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction/rsubstructure_mcs.h"

namespace velmor
{
    namespace
    {
        // Bits of one mask, so a bond can carry several at once: 4 and 8 together make 12.
        // BOND_AROMATIC below is a bond order, not part of this mask, although it also has the
        // value 4.
        const int CHANGE_UNCHANGED = 2;
        const int CHANGE_MADE_OR_BROKEN = 4;
        const int CHANGE_ORDER = 8;
        const int BOND_AROMATIC = 4;

        int numberOf(BaseReaction& reaction, int m, int atom)
        {
            // The number array may be shorter than the molecule's atom range; an atom past its end
            // counts as unnumbered.
            const Array<int>& aam = reaction.getAAMArray(m);
            return atom < aam.size() ? aam[atom] : 0;
        }

        // A reactant is compared with products; a molecule of any other side type is compared with
        // reactants.
        bool otherSide(BaseReaction& reaction, int m, int n)
        {
            const int side = reaction.getSideType(m);
            const int other = reaction.getSideType(n);
            if (side == BaseReaction::REACTANT)
                return other == BaseReaction::PRODUCT;
            return other == BaseReaction::REACTANT;
        }
    }

    // Works in three passes: clear numbers without a partner, collect a change mask for each bond,
    // then compare each mask with the bond's flag. With neither rewriting nor dropping asked for,
    // the first disagreement returns false. Rewriting takes precedence when both are set. Numbers
    // without a partner are cleared in every mode, so even a plain check can alter the reaction.
    bool ReactionAutomapper::checkMapping(bool rewrite_centres, bool drop_numbers, bool all_bonds)
    {
        BaseReaction& reaction = _reaction;
        AamPairTables pairs(reaction);
        pairs.buildPairs();

        // Indexed directly by molecule and bond index, so each table is sized by the end index and
        // not by a count.
        std::vector<std::vector<int>> changes(reaction.end());
        for (int m = reaction.begin(); m != reaction.end(); m = reaction.next(m))
            changes[m].assign(reaction.getBaseMolecule(m).edgeEnd(), 0);

        // Aromaticity is judged on a clone, which leaves the reaction's own bond orders untouched.
        // The two maps lead from the reaction's molecule and atom indexes to those of the clone.
        std::unique_ptr<BaseReaction> copy = reaction.neu();
        Array<int> moleculeMap;
        PtrArray<Array<int>> atomMaps;
        copy->clone(reaction, &moleculeMap, &atomMaps, nullptr);
        for (int i = copy->begin(); i != copy->end(); i = copy->next(i))
        {
            _pollCancellation(copy->getBaseMolecule(i).vertexEnd());
            copy->getBaseMolecule(i).aromatize(aromaticity_options);
        }

        for (int m = reaction.begin(); m != reaction.end(); m = reaction.next(m))
        {
            BaseMolecule& mol = reaction.getBaseMolecule(m);
            Array<int>& aam = mol.getAAMArray();
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            {
                // The partner search walks the molecules of the other side.
                _pollCancellation(reaction.end());
                // An atom cleared here is unnumbered from now on: it can stand in for a lost
                // neighbour in the made-or-broken test, and its bonds are skipped in the last pass
                // unless all_bonds is set.
                if (a < aam.size() && aam[a] > 0 && pairs.findPartnerMolecule(m, -1, a) == reaction.end())
                    aam[a] = 0;
            }
        }

        const int conditions = atomConditions();
        // The order of bond e of molecule m in the aromatized copy.
        auto copyOrder = [&](int m, int e) {
            const Edge& edge = reaction.getBaseMolecule(m).getEdge(e);
            BaseMolecule& copied = copy->getBaseMolecule(moleculeMap.at(m));
            const Array<int>& atoms = atomMaps[m];
            // The bond is looked up through its mapped end atoms, so nothing depends on the clone
            // keeping the same bond indexes.
            const int bond = copied.findEdgeIndex(atoms.at(edge.beg), atoms.at(edge.end));
            return copied.getBondOrder(bond);
        };

        Array<int> partnerBonds;
        Array<int> partners;
        for (int m = reaction.begin(); m != reaction.end(); m = reaction.next(m))
        {
            BaseMolecule& mol = reaction.getBaseMolecule(m);
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            {
                _pollCancellation(reaction.end());
                // A reference, so the findings from every molecule of the other side add up in one
                // mask.
                int& change = changes[m][e];
                for (int n = reaction.begin(); n != reaction.end(); n = reaction.next(n))
                {
                    if (!otherSide(reaction, m, n))
                        continue;
                    BaseMolecule& other = reaction.getBaseMolecule(n);
                    if (pairs.bondPartners(m, n, e, &partnerBonds))
                    {
                        for (int i = 0; i < partnerBonds.size(); i++)
                        {
                            const int f = partnerBonds[i];
                            const int orderE = copyOrder(m, e);
                            const int orderF = copyOrder(n, f);
                            const bool aromaticE = orderE == BOND_AROMATIC;
                            const bool aromaticF = orderF == BOND_AROMATIC;
                            // When numbers are to be dropped, an aromatic bond on either side
                            // takes over its own flag as the change. A bond flagged 4 gets change
                            // 4, so this pair gives no reason to drop its numbers.
                            if (drop_numbers && (aromaticE || aromaticF))
                            {
                                change |= reaction.getReactingCenter(m, e);
                                continue;
                            }
                            // Two alternating forms of one ring may store orders 1 and 2 for the
                            // same bond; both are 4 in the clone, so that is no change. Aromatic
                            // on just one side is a change even if the stored orders agree.
                            const bool changed =
                                (mol.getBondOrder(e) != other.getBondOrder(f) && !(aromaticE && aromaticF)) ||
                                aromaticE != aromaticF;
                            // An order change outranks unchanged whichever is found first: mask 2
                            // becomes 8, and a later unchanged partner leaves the 8 alone.
                            if (changed)
                                change = (change & ~CHANGE_UNCHANGED) | CHANGE_ORDER;
                            else if ((change & CHANGE_ORDER) == 0)
                                change |= CHANGE_UNCHANGED;
                        }
                        continue;
                    }

                    const Edge& edge = mol.getEdge(e);
                    // Made or broken, unless a partner of one end has an unnumbered neighbour
                    // that could stand for the other end.
                    auto madeOrBroken = [&](int end, int otherEnd) {
                        // An end without a partner in this molecule proves nothing about the bond.
                        if (!pairs.atomPartners(m, n, end, &partners))
                            return false;
                        for (int i = 0; i < partners.size(); i++)
                        {
                            const Vertex& vertex = other.getVertex(partners[i]);
                            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                            {
                                const int neighbour = vertex.neiVertex(k);
                                if (numberOf(reaction, n, neighbour) == 0 &&
                                    RSubstructureMcs::atomConditionsMatch(other, mol, neighbour, otherEnd, conditions))
                                    return false;
                            }
                        }
                        return true;
                    };
                    // Both ends are tried, because one may have a partner in the other molecule
                    // while the other has none.
                    if (madeOrBroken(edge.beg, edge.end))
                        change |= CHANGE_MADE_OR_BROKEN;
                    if (madeOrBroken(edge.end, edge.beg))
                        change |= CHANGE_MADE_OR_BROKEN;
                }
            }
        }

        bool result = true;
        std::set<int> dropped;
        for (int m = reaction.begin(); m != reaction.end(); m = reaction.next(m))
        {
            BaseMolecule& mol = reaction.getBaseMolecule(m);
            Array<int>& centres = mol.getReactingCenterArray();
            // Bonds without a stored flag get 0, which the test below treats as a disagreement
            // whatever the change is.
            centres.expandFill(mol.edgeEnd(), 0);
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            {
                const Edge& edge = mol.getEdge(e);
                const int a = numberOf(reaction, m, edge.beg);
                const int b = numberOf(reaction, m, edge.end);
                if (!(a > 0 && b > 0) && !all_bonds)
                    continue;
                const int flag = centres[e];
                const int change = changes[m][e];
                // A flag of -1 permits just the unchanged bit; other flags permit the bits they
                // contain. Flag 12 with change 8 agrees, since 8 & ~12 is 0, while flag 4 with
                // change 8 leaves 8 and disagrees.
                const int allowed = flag == -1 ? CHANGE_UNCHANGED : flag;
                if ((change & ~allowed) == 0 && flag != 0)
                    continue;
                if (rewrite_centres)
                {
                    centres[e] = change;
                    result = false;
                }
                else if (!drop_numbers)
                    return false;
                else if (flag != 0 && reaction.getSideType(m) == BaseReaction::REACTANT)
                {
                    // Numbers are gathered here and cleared after the loop, so the remaining bonds
                    // are still judged by the full mapping. With all_bonds one of them may be 0,
                    // which the clearing loop ignores.
                    dropped.insert(a);
                    dropped.insert(b);
                    result = false;
                }
            }
        }

        // A dropped number is cleared in every molecule, so no atom keeps a number whose partner
        // has lost it.
        if (drop_numbers && !dropped.empty())
            for (int m = reaction.begin(); m != reaction.end(); m = reaction.next(m))
            {
                Array<int>& aam = reaction.getAAMArray(m);
                for (int i = 0; i < aam.size(); i++)
                    if (aam[i] != 0 && dropped.count(aam[i]) != 0)
                        aam[i] = 0;
            }
        return result;
    }
}
