// MoleculeCIPCalculator: the CIP priority comparison of two atoms (sequence rules 1 to 5,
// explored sphere by sphere with ring-closure and multiple-bond duplicates) and the search
// for tied ligand pairs.
#include "base/cancellation_handler.h"
#include "molecule/base_molecule.h"
#include "molecule/cip_context.h"
#include "molecule/element.h"
#include "molecule/molecule_cip_calculator.h"

namespace velmor
{
    namespace
    {
        // qsort convention: "a" ranks higher gives -1, "b" gives 1.
        constexpr int A_WINS = -1;
        constexpr int B_WINS = 1;

        // Linear scan; the paths it searches grow by one atom for each sphere.
        bool onPath(const Array<int>& path, int atom)
        {
            for (int i = 0; i < path.size(); i++)
                if (path[i] == atom)
                    return true;
            return false;
        }

        // The answer -1 tells _sphereLists that the atom is not in the sphere, as is the case for
        // the parent it came from.
        int firstIndexOf(const Array<int>& list, int atom)
        {
            for (int i = 0; i < list.size(); i++)
                if (list[i] == atom)
                    return i;
            return -1;
        }

        // A duplicate not placed behind the atom it copies goes after every entry with an
        // equal or higher atomic number.
        void insertByAtomicNumber(BaseMolecule& mol, Array<int>& sphere, int atom)
        {
            const int number = mol.getAtomNumber(atom);
            // The sphere must already run in descending atomic number, which the sort of the
            // neighbours provides. With numbers 8, 6, 1 a new 6 stops at the 1 and gives 8, 6, 6,
            // 1; with nothing lower, or an empty sphere, the atom goes to the end.
            int at = sphere.size();
            for (int i = 0; i < sphere.size(); i++)
                if (mol.getAtomNumber(sphere[i]) < number)
                {
                    at = i;
                    break;
                }
            // The push only makes room for one more entry. The shift runs from the back so that no
            // entry is overwritten before it has moved.
            sphere.push(atom);
            for (int i = sphere.size() - 1; i > at; i--)
                sphere[i] = sphere[i - 1];
            sphere[at] = atom;
        }

        // An index equal to the list size appends; a larger one is not allowed for.
        void insertAt(Array<int>& list, int at, int atom)
        {
            list.push(atom);
            for (int i = list.size() - 1; i > at; i--)
                list[i] = list[i - 1];
            list[at] = atom;
        }

        // Lets the tie-break skip the mass comparison: atoms of equal atomic number and no isotope
        // label have equal mass numbers.
        bool hasIsotopes(BaseMolecule& mol)
        {
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                if (mol.getAtomIsotope(i) != 0)
                    return true;
            return false;
        }

        // Tells whether rules 4 and 5 have anything to work on. Codes outside the range, such as 0
        // for none and 1 for undetermined, do not count.
        bool hasTetrahedralDescriptors(const Array<int>& codes)
        {
            for (int i = 0; i < codes.size(); i++)
                if (codes[i] >= static_cast<int>(CIPDesc::s) && codes[i] <= static_cast<int>(CIPDesc::R))
                    return true;
            return false;
        }

        // Rule flags that a nested top-level comparison switched on belong to the caller too:
        // the caller reads rule 5 to tell a pseudo-asymmetric centre.
        void takeRuleFlags(CIPContext& context, const CIPContext& nested)
        {
            // The flags are only ever added here, so a nested comparison that did not need a rule
            // cannot clear what an earlier one reported.
            context.rule4 = context.rule4 || nested.rule4;
            context.rule5 = context.rule5 || nested.rule5;
        }
    }

    void MoleculeCIPCalculator::cipSort(Array<int>& atoms, CIPContext& context)
    {
        // All comparisons of one sort share this context, so the caller can read from it
        // afterwards which rules were switched on.
        atoms.qsort(_cip_rules_cmp, &context);
    }

    int MoleculeCIPCalculator::_descriptorOf(const CIPContext& context, int atom)
    {
        // The hydrogen value -1 and atoms beyond the end of the table count as having no
        // descriptor, so callers need no check of their own.
        const Array<int>& codes = *context.descriptors;
        return atom >= 0 && atom < codes.size() ? codes[atom] : 0;
    }

    int MoleculeCIPCalculator::_massNumber(BaseMolecule& mol, int atom)
    {
        // An atom labelled with its element's default isotope therefore ties with an unlabelled
        // one.
        const int isotope = mol.getAtomIsotope(atom);
        return isotope != 0 ? isotope : Element::getDefaultIsotope(mol.getAtomNumber(atom));
    }

    void MoleculeCIPCalculator::_pollCancellation(const CIPContext& context)
    {
        // Without a handler the exploration cannot be stopped. The exception passes through the
        // whole recursion and the sorts around it.
        if (context.cancellation != nullptr && context.cancellation->isCancelled())
            throw TimeoutException("%s", context.cancellation->cancelledRequestMessage());
    }

    int MoleculeCIPCalculator::_rule4Compare(CIPContext& context, int d1, int d2)
    {
        // Like before unlike and stereogenic before pseudo-asymmetric before none; an
        // undetermined code (1) is neither stereogenic nor absent.
        if ((d2 == 0 && d1 > 1) || ((d2 == 2 || d2 == 3) && d1 > 3))
            return A_WINS;
        // Mirror of the test above, so that swapping the arguments swaps the answer. For example,
        // codes 3 and 5 give b the win, as 5 is above 3.
        if ((d1 == 0 && d2 > 1) || ((d1 == 2 || d1 == 3) && d2 > 3))
            return B_WINS;
        if (d1 > 3 && d2 > 3)
        {
            // The first pair of R/S codes met becomes the reference; later pairs rank the
            // branch that repeats the reference's first code ("like") higher.
            if (context.reference1 == 0 || context.reference2 == 0)
            {
                // With 5 and 4 stored here, a later pair 5, 5 ranks a higher, because only a
                // repeats its own reference code; 4, 4 ranks b higher; 5, 4 and 4, 5 both tie.
                context.reference1 = d1;
                context.reference2 = d2;
                return 0;
            }
            if (d1 == context.reference1 && d2 != context.reference2)
                return A_WINS;
            if (d1 != context.reference1 && d2 == context.reference2)
                return B_WINS;
            return 0;
        }
        if (d1 == 3 && d2 == 2)
            return A_WINS;
        if (d1 == 2 && d2 == 3)
            return B_WINS;
        // Equal codes end here, and so does any pair with an undetermined code: 1 ties with
        // everything, so an unfinished centre never decides a priority.
        return 0;
    }

    // Fills two lists for atom x, reached along path, whose last entry is the parent of x. The
    // neighbours are the atoms not yet visited, in priority order, and are the ones explored
    // further; the sphere adds the duplicates, which are compared by atomic number but never
    // followed.
    void MoleculeCIPCalculator::_sphereLists(CIPContext& context, int x, const Array<int>& path, Array<int>& neighbours,
                                             Array<int>& sphere)
    {
        BaseMolecule& mol = *context.molecule;
        const Vertex& vertex = mol.getVertex(x);

        neighbours.clear();
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int y = vertex.neiVertex(i);
            if (!onPath(path, y))
                neighbours.push(y);
        }
        // The sort calls back into the comparison, which builds sphere lists for tied neighbours
        // in turn. Each level lengthens the path by one atom, so the path limit also ends this
        // recursion.
        if (neighbours.size() >= 2)
        {
            Array<int> extended;
            extended.copy(path);
            extended.push(x);
            // Working on a copy keeps flags and reference codes set during the sort out of the
            // comparison in progress. The extended path has at least two atoms, so the sort never
            // enters the top-level tie-break.
            CIPContext nested = context;
            nested.path1 = &extended;
            nested.path2 = &extended;
            nested.go_deeper = false;
            cipSort(neighbours, nested);
        }

        sphere.copy(neighbours);
        const int parent = path.top();
        if (mol.vertexInRing(x))
        {
            // Ring closures back to an earlier atom of the path stand as duplicates.
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                // In a three-membered ring 0, 1, 2 with path 0, 1 and x = 2, atom 0 is on the path
                // without being the parent, so it is added as a duplicate. The parent itself is
                // left out, or every ring atom would gain one.
                const int y = vertex.neiVertex(i);
                if (y != parent && onPath(path, y))
                    insertByAtomicNumber(mol, sphere, y);
            }
        }

        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int order = mol.getBondOrder(vertex.neiEdge(i));
            // A double bond adds one duplicate and a triple bond two; other orders add none. A
            // nitrile carbon reached from its single bond thus has the sphere 7, 7, 7.
            const int copies = order == 2 ? 1 : (order == 3 ? 2 : 0);
            if (copies == 0)
                continue;
            const int y = vertex.neiVertex(i);
            // The parent is never in the sphere, so a multiple bond back to it takes the insertion
            // by atomic number. Placing a copy directly behind its own atom keeps the descending
            // order as well.
            const int first = firstIndexOf(sphere, y);
            for (int c = 0; c < copies; c++)
            {
                if (first >= 0)
                    insertAt(sphere, first + 1, y);
                else if (y == parent)
                    insertByAtomicNumber(mol, sphere, y);
            }
        }
    }

    // Looks at the two atoms first, then at their spheres, then at the paired branches by
    // recursion, and returns at the first difference. Both paths must hold at least the centre.
    int MoleculeCIPCalculator::_cip_rules_cmp(int a, int b, void* contextPtr)
    {
        CIPContext& context = *static_cast<CIPContext*>(contextPtr);
        BaseMolecule& mol = *context.molecule;

        // 1. The implicit hydrogen ranks below every atom.
        if (a == -1)
            return b == -1 ? 0 : B_WINS;
        // Both hydrogen tests must come before the lookups below, which need a real atom index.
        if (b == -1)
            return A_WINS;

        // 2. Atomic number.
        const int numberA = mol.getAtomNumber(a);
        const int numberB = mol.getAtomNumber(b);
        if (numberA != numberB)
            return numberA > numberB ? A_WINS : B_WINS;

        // 3. Mass number.
        if (context.compare_mass)
        {
            const int massA = _massNumber(mol, a);
            const int massB = _massNumber(mol, b);
            if (massA != massB)
                return massA > massB ? A_WINS : B_WINS;
        }

        // 4, 5. Descriptors of the two atoms themselves.
        const int da = _descriptorOf(context, a);
        const int db = _descriptorOf(context, b);
        if (context.rule4)
        {
            // This call may also store the pair as the reference in the context, which the
            // neighbour comparison further down then uses.
            const int result = _rule4Compare(context, da, db);
            if (result != 0)
                return result;
        }
        if (context.rule5)
        {
            if (da == 5 && db == 4)
                return A_WINS;
            if (da == 4 && db == 5)
                return B_WINS;
        }

        const Array<int>& path1 = *context.path1;
        const Array<int>& path2 = *context.path2;
        if (path1.size() > MAX_PATH_LENGTH || path2.size() > MAX_PATH_LENGTH)
            return 0;
        // Polled at each comparison that reaches the spheres, since the recursion can visit very
        // many branches.
        _pollCancellation(context);

        // 6. Sphere lists.
        Array<int> neighboursA, neighboursB, sphereA, sphereB;
        _sphereLists(context, a, path1, neighboursA, sphereA);
        _sphereLists(context, b, path2, neighboursB, sphereB);

        // 7. Atomic numbers of the spheres; a longer list wins a tie of the common part.
        const int common = sphereA.size() < sphereB.size() ? sphereA.size() : sphereB.size();
        for (int i = 0; i < common; i++)
        {
            const int za = mol.getAtomNumber(sphereA[i]);
            const int zb = mol.getAtomNumber(sphereB[i]);
            if (za != zb)
                return za > zb ? A_WINS : B_WINS;
        }
        // An aldehyde carbon, with oxygen and its duplicate, lists 8, 8 and outranks an alcohol
        // carbon with implicit hydrogens, which lists only 8.
        if (sphereA.size() != sphereB.size())
            return sphereA.size() > sphereB.size() ? A_WINS : B_WINS;

        // 8. Equal spheres.
        if (sphereA.size() > 0)
        {
            // Spheres of equal length can still hold different numbers of real neighbours, because
            // duplicates fill the rest; only the common part can be paired.
            const int m = neighboursA.size() < neighboursB.size() ? neighboursA.size() : neighboursB.size();
            if (context.compare_mass)
            {
                for (int i = 0; i < m; i++)
                {
                    const int massA = _massNumber(mol, neighboursA[i]);
                    const int massB = _massNumber(mol, neighboursB[i]);
                    if (massA != massB)
                        return massA > massB ? A_WINS : B_WINS;
                }
            }
            if (context.rule4 && neighboursA.size() > 0)
            {
                for (int i = 0; i < m; i++)
                {
                    const int result = _rule4Compare(context, _descriptorOf(context, neighboursA[i]),
                                                     _descriptorOf(context, neighboursB[i]));
                    if (result != 0)
                        return result;
                }
            }
            if (context.rule5)
            {
                for (int i = 0; i < m; i++)
                {
                    const int d1 = _descriptorOf(context, neighboursA[i]);
                    const int d2 = _descriptorOf(context, neighboursB[i]);
                    if (d1 == 5 && d2 == 4)
                        return A_WINS;
                    if (d1 == 4 && d2 == 5)
                        return B_WINS;
                }
            }
            // A shallow comparison ends at this sphere. The sweeps below rely on that to look at
            // all branches one step further before going deep into the first.
            if (!context.go_deeper)
                return 0;

            if (m == 0)
            {
                // One side consists of duplicates only and ends here, while the other still has
                // real atoms to follow and so ranks higher. If neither has any, the tie stands.
                if (neighboursA.size() != neighboursB.size())
                    return neighboursB.size() == 0 ? A_WINS : B_WINS;
            }
            else
            {
                // Each side extends its own path by its own atom, so that neither branch turns
                // back and ring closures are recognised separately on each side.
                Array<int> deeper1, deeper2;
                deeper1.copy(path1);
                deeper1.push(a);
                deeper2.copy(path2);
                deeper2.push(b);
                // First the next sphere of every branch pair, then whole branches.
                for (int sweep = 0; sweep < 2; sweep++)
                {
                    for (int i = 0; i < m; i++)
                    {
                        CIPContext nested = context;
                        nested.path1 = &deeper1;
                        nested.path2 = &deeper2;
                        nested.go_deeper = sweep == 1;
                        const int result = _cip_rules_cmp(neighboursA[i], neighboursB[i], &nested);
                        if (result != 0)
                            return result;
                    }
                }
            }
        }

        // 9. Ties of the ligands themselves.
        if (path1.size() != 1)
            return 0;
        // A path of one atom means that a and b are ligands of the centre itself; deeper ties are
        // returned to the caller, which goes on with the next branch pair.
        return _topLevelTieBreak(a, b, context);
    }

    // Repeats the whole comparison of two ligands with one more rule switched on each time:
    // masses, then rule 4, then rule 5. A repeat that ties can come back here through its own
    // context, but only with a further flag set, so the nesting ends once all are on.
    int MoleculeCIPCalculator::_topLevelTieBreak(int a, int b, CIPContext& context)
    {
        BaseMolecule& mol = *context.molecule;
        Array<int> centre;
        centre.push(context.path1->at(0));
        Array<int> otherPath;
        otherPath.copy(*context.path2);

        if (!context.compare_mass && hasIsotopes(mol))
        {
            for (int deeper = 0; deeper < 2; deeper++)
            {
                CIPContext nested = context;
                nested.path1 = &centre;
                nested.path2 = &otherPath;
                nested.go_deeper = deeper == 1;
                nested.compare_mass = true;
                const int result = _cip_rules_cmp(a, b, &nested);
                // The repeat may have gone on to rules 4 and 5 by itself, so its flags are taken
                // over before the result is returned.
                takeRuleFlags(context, nested);
                if (result != 0)
                    return result;
            }
        }

        const bool descriptorsFound = hasTetrahedralDescriptors(*context.descriptors);
        if (context.stereo_rules && !context.rule4 && descriptorsFound)
        {
            // Set on the caller's context, not just the copy, to record that the comparison got as
            // far as this rule.
            context.rule4 = true;
            for (int deeper = 0; deeper < 2; deeper++)
            {
                CIPContext nested = context;
                nested.path1 = &centre;
                nested.path2 = &otherPath;
                nested.go_deeper = deeper == 1;
                nested.compare_mass = true;
                nested.rule4 = true;
                // Cleared references let the first R/S pair met in this run become the reference.
                // Rule 5 stays off so that rule 4 is tried alone before it.
                nested.reference1 = 0;
                nested.reference2 = 0;
                nested.rule5 = false;
                const int result = _cip_rules_cmp(a, b, &nested);
                takeRuleFlags(context, nested);
                if (result != 0)
                    return result;
            }
        }

        if (context.stereo_rules && !context.rule5 && descriptorsFound)
        {
            // Set before the outcome is known, so the flag is also on after a final tie; it means
            // that rule 5 decided only when the result is not 0.
            context.rule5 = true;
            for (int deeper = 0; deeper < 2; deeper++)
            {
                CIPContext nested = context;
                nested.path1 = &centre;
                nested.path2 = &otherPath;
                nested.go_deeper = deeper == 1;
                nested.compare_mass = true;
                nested.rule4 = true;
                // The ligands' own codes serve as the reference here. With 5 and 4, rule 4 sees
                // each side repeat its reference and ties, and rule 5 then ranks the 5 higher.
                nested.reference1 = _descriptorOf(context, a);
                nested.reference2 = _descriptorOf(context, b);
                nested.rule5 = true;
                const int result = _cip_rules_cmp(a, b, &nested);
                if (result != 0)
                    return result;
            }
        }
        return 0;
    }

    bool MoleculeCIPCalculator::_checkLigandsEquivalence(const Array<int>& ligands, Array<AtomPair>& pairs,
                                                         CIPContext& context)
    {
        bool tied = false;
        bool rule5Used = false;
        for (int i = 0; i < 4; i++)
        {
            for (int j = i + 1; j < 4; j++)
            {
                // Each pair starts afresh, or rules switched on for one pair would apply to the
                // next from its first step. The mass flag needs no reset, as the tie-break changes
                // it on copies only.
                context.reference1 = 0;
                context.reference2 = 0;
                context.rule4 = false;
                context.rule5 = false;
                if (_cip_rules_cmp(ligands[i], ligands[j], &context) != 0)
                {
                    // Only a pair that was told apart counts; a tied pair may have tried rule 5
                    // without being settled by it.
                    if (context.rule5)
                        rule5Used = true;
                }
                else
                {
                    // Two implicit hydrogens tie as well and are stored as the pair -1, -1.
                    // Entries already in the list are kept.
                    pairs.push(AtomPair{ligands[i], ligands[j]});
                    tied = true;
                }
            }
        }
        // Replaces the flag left by the last pair with the answer for all six, so that the caller
        // can tell whether any ranking depended on rule 5.
        context.rule5 = rule5Used;
        return tied;
    }
}
