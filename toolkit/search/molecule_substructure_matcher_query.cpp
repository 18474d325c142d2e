// The per-atom and per-bond tests of the constraint trees, and fragment leaves (recursive
// SMARTS) with their memo.

#include <cstring>

#include "molecule/molecule.h"
#include "search/aromaticity_matcher.h"
#include "search/molecule_substructure_matcher.h"

namespace velmor
{
    namespace
    {
        // A leaf whose test the caller switched off answers with this bit, which every NOT
        // toggles, so such a leaf and its negation both hold.
        constexpr unsigned int SWITCHED_OFF_ANSWER = 0x1000;
        // These bits share one flags word with SWITCHED_OFF_ANSWER, which lies well above them, so
        // a NOT that toggles the answer bit leaves the choice of tests alone. Flags of 0x1005 test
        // charge and bond order and switch valence off.
        constexpr unsigned int TEST_CHARGE = 1;
        constexpr unsigned int TEST_VALENCE = 2;
        constexpr unsigned int TEST_BOND_ORDER = 4;

        // The answer bit must be set in the flags the caller passes in. Without it, a switched-off
        // leaf and its negation both fail instead of both holding.
        bool switchedOffAnswer(unsigned int flags)
        {
            return (flags & SWITCHED_OFF_ANSWER) != 0;
        }

        // A null label counts as empty text. An empty array has no terminated string to point at,
        // so a literal stands in for it. The comparison is case-sensitive.
        bool sameText(const char* label, const Array<char>& text)
        {
            const char* wanted = text.size() > 0 ? text.ptr() : "";
            return strcmp(label != nullptr ? label : "", wanted) == 0;
        }
    }

    bool MoleculeSubstructureMatcher::matchQueryAtom(QueryMolecule::Atom* tree, BaseMolecule& target, int targetAtom,
                                                     FragmentMatchCache* fragmentMatchCache, unsigned int flags)
    {
        return _matchQueryAtom(tree, target, targetAtom, fragmentMatchCache, flags, 0);
    }

    // Evaluates the tree recursively for one target atom. The operators hand depth on unchanged;
    // only a fragment leaf, which starts a search of its own, adds to it.
    bool MoleculeSubstructureMatcher::_matchQueryAtom(QueryMolecule::Atom* tree, BaseMolecule& target, int t,
                                                      FragmentMatchCache* cache, unsigned int flags, int depth)
    {
        QueryMolecule::Atom& node = *tree;
        switch (node.type)
        {
        case QueryMolecule::OP_NONE:
            return true;
        case QueryMolecule::OP_AND:
            // Stops at the first child that fails, so later children, fragment searches among
            // them, are not run. An AND without children holds.
            for (int i = 0; i < node.children.size(); i++)
                if (!_matchQueryAtom(node.child(i), target, t, cache, flags, depth))
                    return false;
            return true;
        // The mirror of AND: the first child that holds decides, and an OR without children fails.
        case QueryMolecule::OP_OR:
            for (int i = 0; i < node.children.size(); i++)
                if (_matchQueryAtom(node.child(i), target, t, cache, flags, depth))
                    return true;
            return false;
        case QueryMolecule::OP_NOT:
            // With flags 0x1002 the charge test is off and a charge leaf answers true. Under a NOT
            // the same leaf sees 0x0002 and answers false, which the NOT turns into true. A second
            // NOT toggles the bit back.
            return !_matchQueryAtom(node.child(0), target, t, cache, flags ^ SWITCHED_OFF_ANSWER, depth);
        case QueryMolecule::OP_ATOM_ANY:
            return true;
        case QueryMolecule::OP_ATOM_ELEMENT:
            return node.valueWithinRange(target.getAtomNumber(t));
        case QueryMolecule::OP_ATOM_PSEUDO:
            return target.isPseudoAtom(t) && sameText(target.getPseudoAtom(t), node.text);
        case QueryMolecule::OP_ATOM_RSITE:
            return true;
        case QueryMolecule::OP_ATOM_CHARGE:
            if ((flags & TEST_CHARGE) == 0)
                return switchedOffAnswer(flags);
            return node.valueWithinRange(target.getAtomCharge(t));
        case QueryMolecule::OP_ATOM_ISOTOPE:
            return node.valueWithinRange(target.getAtomIsotope(t));
        case QueryMolecule::OP_ATOM_RADICAL: {
            // Pseudo atoms and R-sites fail here before any radical is asked for. Under a NOT that
            // failure becomes a match.
            if (target.isPseudoAtom(t) || target.isRSite(t))
                return false;
            const int radical = target.getAtomRadical_NoThrow(t, -1);
            return radical != -1 && node.valueWithinRange(radical);
        }
        case QueryMolecule::OP_ATOM_VALENCE: {
            // The switch is looked at before the kind of atom, so with valence off even a pseudo
            // atom or R-site gets the switched-off answer.
            if ((flags & TEST_VALENCE) == 0)
                return switchedOffAnswer(flags);
            if (target.isPseudoAtom(t) || target.isRSite(t))
                return false;
            // The -1 stands for a valence that could not be worked out. It fails the leaf instead
            // of being compared with the range or ending the search with an exception.
            const int valence = target.getAtomValence_NoThrow(t, -1);
            return valence != -1 && node.valueWithinRange(valence);
        }
        case QueryMolecule::OP_ATOM_CONNECTIVITY: {
            // Counts drawn neighbours plus implicit hydrogens, so the sum stays the same when
            // unfolding turns implicit hydrogens into atoms. A methyl carbon gives 1 + 3 = 4
            // folded and 4 + 0 = 4 unfolded.
            int connectivity = target.getVertex(t).degree();
            if (!target.isPseudoAtom(t) && !target.isRSite(t))
                connectivity += target.asMolecule().getImplicitH_NoThrow(t, 0);
            return node.valueWithinRange(connectivity);
        }
        case QueryMolecule::OP_ATOM_BOND_ORDER_SUM: {
            const int sum = target.asMolecule().getAtomConnectivity_NoThrow(t, -1);
            return sum != -1 && node.valueWithinRange(sum);
        }
        case QueryMolecule::OP_ATOM_TOTAL_H:
            if (target.isPseudoAtom(t) || target.isRSite(t) || target.isTemplateAtom(t))
                return false;
            return node.valueWithinRange(target.getAtomTotalH(t));
        case QueryMolecule::OP_ATOM_IMPLICIT_H:
            return node.valueWithinRange(target.asMolecule().getImplicitH(t));
        // Both kinds of leaf get the same test against the target; the same goes for the two ring
        // bond kinds below.
        case QueryMolecule::OP_ATOM_SUBSTITUENTS:
        case QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN:
            return node.valueWithinRange(target.getAtomSubstCount(t));
        case QueryMolecule::OP_ATOM_RING_COUNT:
            return node.valueWithinRange(target.vertexCountSSSR(t));
        case QueryMolecule::OP_ATOM_SMALLEST_RING:
            return node.valueWithinRange(target.vertexSmallestRingSize(t));
        case QueryMolecule::OP_ATOM_RING_BONDS:
        case QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN:
            return node.valueWithinRange(target.getAtomRingBondsCount(t));
        case QueryMolecule::OP_ATOM_UNSATURATION:
            // The leaf carries no range that counts here: it simply demands an unsaturated atom.
            return !target.isSaturatedAtom(t);
        case QueryMolecule::OP_ATOM_FRAGMENT:
            return _matchFragment(tree, target, t, cache, depth);
        case QueryMolecule::OP_ATOM_AROMATICITY:
            return node.valueWithinRange(target.getAtomAromaticity(t));
        case QueryMolecule::OP_ATOM_TEMPLATE:
            return target.isTemplateAtom(t) && sameText(target.getTemplateAtom(t), node.text);
        case QueryMolecule::OP_ATOM_PI_BONDED:
            return node.valueWithinRange(target.isPiBonded(t) ? 1 : 0);
        case QueryMolecule::OP_ATOM_CHIRALITY:
            // Asks only that the target atom be an absolute stereocentre. Its handedness is not
            // compared here.
            return target.stereocenters.getType(t) == MoleculeStereocenters::ATOM_ABS;
        case QueryMolecule::OP_HIGHLIGHTING:
            return node.valueWithinRange(target.isAtomHighlighted(t) ? 1 : 0);
        default:
            throw Error("bad query atom type: %d", node.type);
        }
    }

    // Tells whether the fragment can be embedded with its first atom on t. Answers are remembered
    // per target atom index under the fragment's text, so a cache serves one target only and must
    // be emptied when that target changes.
    bool MoleculeSubstructureMatcher::_matchFragment(QueryMolecule::Atom* leaf, BaseMolecule& target, int t,
                                                     FragmentMatchCache* cache, int depth)
    {
        if (cache == nullptr)
            throw Error("%s", "unexpected 'fragment' constraint");
        QueryMolecule& fragment = *leaf->fragment;
        if (fragment.vertexCount() == 0)
            throw Error("%s", "empty fragment");

        RedBlackStringMap<int, 1>* memo = nullptr;
        // A fragment without text is searched afresh each time, since different fragments of that
        // kind would otherwise share one key and one answer.
        const bool keyed = fragment.fragment_smarts.size() > 0 && fragment.fragment_smarts[0] != 0;
        if (keyed)
        {
            cache->expand(t + 1);
            if (cache->getPtr(t) == nullptr)
                cache->set(t, std::make_unique<RedBlackStringMap<int, 1>>());
            memo = cache->getPtr(t);
            const int* known = memo->findValue(fragment.fragment_smarts.ptr());
            if (known != nullptr)
                return *known != 0;
        }

        // A search at depth 39 may still start one at 40; the next level throws. Remembered
        // answers return above, before this limit applies, and a throw leaves nothing in the memo.
        if (depth + 1 > MAX_FRAGMENT_DEPTH)
            throw Error("fragment constraints nested deeper than %d levels", MAX_FRAGMENT_DEPTH);

        // The options go in before setQuery, which builds the enumerator that fix then acts on.
        // Sharing the cache lets nested fragments reuse answers found elsewhere in the same
        // target.
        MoleculeSubstructureMatcher sub(target.asMolecule());
        sub.keepFirstQueryAtom = true;
        sub.fragmentMatchCache = cache;
        sub._fragmentDepth = depth + 1;
        sub.setQuery(fragment);
        // If the first atom cannot be fixed on t, the search is skipped and the fragment counts as
        // not found.
        const bool found = sub.fix(fragment.vertexBegin(), t) && sub.find();

        // Failures are stored as well as successes. The memo pointer outlives any growth of the
        // cache during the nested search, because the cache holds its maps by pointer.
        if (keyed)
            memo->insert(fragment.fragment_smarts.ptr(), found ? 1 : 0);
        return found;
    }

    // Works like the atom test, with the same operators and the same switched-off answer. The
    // query bond index serves only to ask the aromaticity matcher.
    bool MoleculeSubstructureMatcher::matchQueryBond(QueryMolecule::Bond* tree, BaseMolecule& target, int queryBond,
                                                     int targetBond, const AromaticityMatcher* aromaticityMatcher,
                                                     unsigned int flags)
    {
        QueryMolecule::Bond& node = *tree;
        switch (node.type)
        {
        case QueryMolecule::OP_NONE:
            return true;
        case QueryMolecule::OP_AND:
            for (int i = 0; i < node.children.size(); i++)
                if (!matchQueryBond(node.child(i), target, queryBond, targetBond, aromaticityMatcher, flags))
                    return false;
            return true;
        case QueryMolecule::OP_OR:
            for (int i = 0; i < node.children.size(); i++)
                if (matchQueryBond(node.child(i), target, queryBond, targetBond, aromaticityMatcher, flags))
                    return true;
            return false;
        case QueryMolecule::OP_NOT:
            return !matchQueryBond(node.child(0), target, queryBond, targetBond, aromaticityMatcher,
                                   flags ^ SWITCHED_OFF_ANSWER);
        case QueryMolecule::OP_BOND_ORDER:
            if ((flags & TEST_BOND_ORDER) == 0)
                return switchedOffAnswer(flags);
            if (aromaticityMatcher != nullptr)
            {
                // An aromatic target bond is the aromaticity matcher's to judge, whatever
                // order the leaf names; a plain one must be allowed by it before the order
                // counts.
                if (target.getBondOrder(targetBond) == Molecule::BOND_AROMATIC)
                    return aromaticityMatcher->allowsQueryBond(queryBond, true);
                if (!aromaticityMatcher->allowsQueryBond(queryBond, false))
                    return false;
            }
            // Reached without an aromaticity matcher, or for a non-aromatic target bond that the
            // matcher allows. Only here does the order named by the leaf decide.
            return target.possibleBondOrder(targetBond, node.value);
        case QueryMolecule::OP_BOND_TOPOLOGY:
            return target.getEdgeTopology(targetBond) == node.value;
        case QueryMolecule::OP_BOND_ANY:
            return true;
        case QueryMolecule::OP_HIGHLIGHTING:
            // Compared for equality, not as a range: 1 asks for a highlighted bond, 0 for one that
            // is not.
            return node.value == (target.isBondHighlighted(targetBond) ? 1 : 0);
        default:
            throw Error("bad query bond type: %d", node.type);
        }
    }
}
