// The automapper's two finishing steps on the reaction itself: molecules holding repeated
// copies of a mapped fragment, and product leftovers that are whole reactant fragments.

#include <memory>

#include "molecule/base_molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction/rsubstructure_mcs.h"

namespace velmor
{
    namespace
    {
        bool isHydrogen(BaseMolecule& mol, int atom)
        {
            return mol.getAtomNumber(atom) == 1;
        }

        // Reads the number without growing the array; an atom past its end counts as unnumbered.
        int numberOf(BaseMolecule& mol, int atom)
        {
            const Array<int>& aam = mol.getAAMArray();
            return atom < aam.size() ? aam[atom] : 0;
        }

        int unnumberedAtoms(BaseMolecule& mol)
        {
            int count = 0;
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                if (numberOf(mol, a) == 0)
                    count++;
            return count;
        }
    }

    // Takes the numbered part of a molecule as a pattern, searches for it among the unnumbered
    // atoms and copies the numbers onto each copy found. With numbers 1 to 4 on atoms 0 to 3 and a
    // matching copy on atoms 4 to 7, those atoms receive 1 to 4 as well, so numbers repeat within
    // the molecule on purpose.
    void ReactionAutomapper::_completeRepeatedFragments()
    {
        for (int m = _reaction.begin(); m != _reaction.end(); m = _reaction.next(m))
        {
            BaseMolecule& mol = _reaction.getBaseMolecule(m);
            _pollCancellation(mol.vertexEnd());
            const int k = mol.vertexCount() - unnumberedAtoms(mol);
            // The unnumbered atoms must be able to hold at least one more copy, and the pattern
            // needs four atoms or more. Twelve atoms with 4 numbered go on, as 8 are left; ten
            // with 6 numbered are skipped, as 4 is less than 6.
            if (unnumberedAtoms(mol) < k || k <= 3)
                continue;
            Array<int>& aam = mol.getAAMArray();
            // Grown before the search, because matched atoms are written by index and those past
            // the end of the array would be passed over.
            aam.expandFill(mol.vertexEnd(), 0);

            std::unique_ptr<BaseMolecule> mapped = mol.neu();
            // Keeping the indexes lets the numbers be looked up in the original molecule and the
            // match be written straight back to it.
            mapped->clone_KeepIndices(mol);
            // Aromatized before atoms are removed, while the rings are still whole; a ring cut
            // open first could no longer be recognised as aromatic.
            mapped->aromatize(aromaticity_options);
            Array<int> drop;
            for (int a = mapped->vertexBegin(); a != mapped->vertexEnd(); a = mapped->vertexNext(a))
                if (numberOf(mol, a) == 0)
                    drop.push(a);
            mapped->removeAtoms(drop);

            while (true)
            {
                _pollCancellation(mol.vertexEnd());
                // Rebuilt on each pass, since the atoms numbered by the last pass must no longer
                // be offered. The pattern stays the one made before the loop.
                std::unique_ptr<BaseMolecule> unmapped = mol.neu();
                unmapped->clone_KeepIndices(mol);
                unmapped->aromatize(aromaticity_options);
                drop.clear();
                for (int a = unmapped->vertexBegin(); a != unmapped->vertexEnd(); a = unmapped->vertexNext(a))
                    if (numberOf(mol, a) != 0 || isHydrogen(*unmapped, a))
                        drop.push(a);
                unmapped->removeAtoms(drop);
                if (unmapped->vertexCount() == 0)
                    break;

                RSubstructureMcs matcher(_reaction, *this);
                matcher.conditions = atomConditions();
                matcher.aromaticity_options = aromaticity_options;
                matcher.setUpMolecules(*mapped, *unmapped);
                matcher.cbMatchVertex = RSubstructureMcs::_vertexMatch;
                matcher.cbMatchEdge = RSubstructureMcs::_bondOrderMatch;
                // The callbacks receive the matcher itself as their data, so it has to outlive the
                // search.
                matcher.userdata = &matcher;
                Array<int> map;
                if (!matcher.searchSubstructure(&map))
                    break;
                // The map runs from the mapped part's atoms to the unmapped part's; both keep
                // the molecule's atom indexes.
                bool changed = false;
                for (int a = 0; a < map.size(); a++)
                {
                    const int b = map[a];
                    // Skips pattern atoms without an image and leaves any number already present
                    // as it is.
                    if (b < 0 || b >= aam.size() || aam[b] != 0)
                        continue;
                    aam[b] = numberOf(mol, a);
                    changed = changed || aam[b] != 0;
                }
                // A pass that numbers nothing would repeat forever, so it ends the loop. With 12
                // atoms and k of 4, the first copy leaves 4 and another pass runs; the second
                // leaves 0, less than 4, and the loop stops.
                if (!changed || unnumberedAtoms(mol) < k)
                    break;
            }
        }
    }

    // Cuts a molecule down to heavy atoms that are all numbered, or all unnumbered when
    // keepNumbered is false, splits it at bonds flagged 4 and discards pieces of fewer than three
    // atoms. What remains is either empty or has at least three atoms.
    void ReactionAutomapper::_reduceMolecule(BaseMolecule& mol, bool keepNumbered)
    {
        Array<int> drop;
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
        {
            const bool numbered = numberOf(mol, a) != 0;
            if (numbered != keepNumbered || isHydrogen(mol, a))
                drop.push(a);
        }
        mol.removeAtoms(drop);

        const Array<int>& centres = mol.getReactingCenterArray();
        // Bonds are collected first and removed afterwards, so the walk over the edges does not
        // run on a molecule that is changing.
        Array<int> bonds;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (e < centres.size() && centres[e] == 4)
                bonds.push(e);
        for (int i = 0; i < bonds.size(); i++)
            mol.removeBond(bonds[i]);

        // Components are counted after the cuts, since a cut can leave a piece too small. A chain
        // of five split into three and two keeps the three and loses the pair.
        const int components = mol.countComponents();
        const Array<int>& decomposition = mol.getDecomposition();
        drop.clear();
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
        {
            const int c = decomposition[a];
            if (c >= 0 && c < components && mol.countComponentVertices(c) < 3)
                drop.push(a);
        }
        mol.removeAtoms(drop);
    }

    // Works on a clone: reactants are reduced to their numbered parts, products to their
    // unnumbered ones. The largest reactant part that matches lends its numbers to the product,
    // round after round, and the numbers gained are finally carried back to the reaction.
    void ReactionAutomapper::_mapLeftovers()
    {
        std::unique_ptr<BaseReaction> copy = _reaction.neu();
        Array<int> moleculeMap;
        PtrArray<Array<int>> atomMaps;
        copy->clone(_reaction, &moleculeMap, &atomMaps, nullptr);

        for (int r = copy->reactantBegin(); r != copy->reactantEnd(); r = copy->reactantNext(r))
        {
            _pollCancellation(copy->getBaseMolecule(r).vertexEnd());
            _reduceMolecule(copy->getBaseMolecule(r), true);
        }

        bool given = false;
        for (int p = copy->productBegin(); p != copy->productEnd(); p = copy->productNext(p))
        {
            BaseMolecule& product = copy->getBaseMolecule(p);
            product.aromatize(aromaticity_options);
            Array<int>& productAam = product.getAAMArray();
            productAam.expandFill(product.vertexEnd(), 0);
            while (true)
            {
                _pollCancellation(product.vertexEnd());
                // Reduced again each round, so atoms numbered in the last round drop out and the
                // next search sees what is left. The reactants are not reduced again, so the same
                // part can match a second time.
                _reduceMolecule(product, false);
                if (product.vertexCount() < 3)
                    break;
                int bestSize = 0;
                Array<int> bestMap;
                int bestReactant = -1;
                for (int r = copy->reactantBegin(); r != copy->reactantEnd(); r = copy->reactantNext(r))
                {
                    BaseMolecule& reactant = copy->getBaseMolecule(r);
                    _pollCancellation(1);
                    if (reactant.vertexCount() < 3)
                        continue;
                    RSubstructureMcs matcher(*copy, r, p, *this);
                    matcher.cbMatchVertex = RSubstructureMcs::_vertexMatch;
                    matcher.cbMatchEdge = RSubstructureMcs::_bondMatch;
                    matcher.userdata = &matcher;
                    Array<int> map;
                    if (!matcher.searchSubstructure(&map))
                        continue;
                    // A match is rated by the smaller of the two atom counts: a part of 6 against
                    // a leftover of 9 rates 6. On a tie the earlier reactant stays.
                    const int size = std::min(reactant.vertexCount(), product.vertexCount());
                    if (size > bestSize)
                    {
                        bestSize = size;
                        bestMap.copy(map);
                        bestReactant = r;
                    }
                }
                // Three atoms survive the reduction but are too few to be trusted as a match; four
                // are needed.
                if (bestReactant < 0 || bestSize <= 3)
                    break;
                const Array<int>& reactantAam = copy->getAAMArray(bestReactant);
                bool changed = false;
                for (int a = 0; a < bestMap.size(); a++)
                {
                    const int b = bestMap[a];
                    if (b < 0 || b >= productAam.size())
                        continue;
                    const int number = a < reactantAam.size() ? reactantAam[a] : 0;
                    productAam[b] = number;
                    given = true;
                    changed = changed || number != 0;
                }
                // Without a new nonzero number the next round would find the same leftover again,
                // so the product is finished.
                if (!changed)
                    break;
            }
        }
        if (!given)
            return;

        for (int p = _reaction.productBegin(); p != _reaction.productEnd(); p = _reaction.productNext(p))
        {
            BaseMolecule& product = _reaction.getBaseMolecule(p);
            Array<int>& aam = product.getAAMArray();
            aam.expandFill(product.vertexEnd(), 0);
            const int target = moleculeMap[p];
            if (target < 0)
                continue;
            const Array<int>& toCopy = atomMaps[p];
            const Array<int>& copyAam = copy->getAAMArray(target);
            for (int a = product.vertexBegin(); a != product.vertexEnd(); a = product.vertexNext(a))
            {
                // Numbers the product already has win; the clone just fills the gaps.
                if (aam[a] != 0 || a >= toCopy.size())
                    continue;
                const int c = toCopy[a];
                // Later rounds may have removed this atom from the clone, so the step relies on
                // its entry in the number array outliving the removal.
                if (c >= 0 && c < copyAam.size() && copyAam[c] > 0)
                    aam[a] = copyAam[c];
            }
        }
    }
}
