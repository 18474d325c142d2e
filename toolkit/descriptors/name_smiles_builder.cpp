/*
 * Turns a fragment tree into SMILES in two passes per root: the tree is first laid out as a
 * SmilesFragment, a row of atoms with branches, and _buildSmiles then prints it. At each level the
 * base chain is laid down first, because substituents address its atoms by locant; the other
 * children then change those atoms or hang branches on them. Bracketed substituents recurse
 * through _processNestedLevel with a greater depth. _smiles and _atomCount are shared by all
 * components of one build call, which resets them, so the atom limit covers the whole name.
 */
#include "descriptors/name_smiles_builder.h"

#include "base/exception.h"
#include "molecule/element.h"

namespace velmor
{
    namespace
    {
        constexpr int CARBON = 6;

        // Nested rings take the digit of their depth, so a ring inside a substituent of a
        // ring never reuses the digit of the ring still open around it.
        std::string ringDigit(int depth)
        {
            const int digit = depth + 1;
            // SMILES reads a bare ring number as one digit, so two digits need the "%": depth 0
            // gives "1", depth 8 gives "9" and depth 9 gives "%10".
            return digit < 10 ? std::to_string(digit) : "%" + std::to_string(digit);
        }

        long long chainLength(const MoleculeNameParser::FragmentNodeBase& base)
        {
            // Summed, not emptied: a bracketed substituent with several locants builds
            // one full copy per locant.
            long long sum = 0;
            for (int m : base.multipliers)
                sum += m;
            return sum;
        }
    }

    // The elements listed here are written without brackets, which lets the SMILES reader fill in
    // their hydrogens. A bracketed atom has just the hydrogens written inside it.
    MoleculeNameParser::SmilesBuilder::SmilesBuilder()
        : _organicElements{{5, "B"}, {6, "C"}, {7, "N"}, {8, "O"}, {9, "F"}, {15, "P"}, {16, "S"}, {17, "Cl"}, {35, "Br"}}
    {
    }

    // The caller's smiles is assigned on success alone; a false return leaves it as it was.
    bool MoleculeNameParser::SmilesBuilder::build(const FragmentBuildTree& tree, std::string& smiles)
    {
        _smiles.clear();
        _atomCount = 0;
        if (tree.roots.empty())
            return false;
        for (const auto& root : tree.roots)
        {
            const FragmentNode* last = root->lastNode();
            if (last == nullptr || last->type != FragmentNode::FragmentNodeType::base)
                return false;
            SmilesFragment fragment;
            if (!_processBaseNode(static_cast<const FragmentNodeBase&>(*last), fragment, 0))
                return false;
            // The last child is the base, already handled, so the loop runs from the one before it
            // down to 0: with three children it visits 1, then 0. lastNode was not null, so size()
            // - 1 cannot wrap around.
            for (size_t i = root->nodes.size() - 1; i-- > 0;)
                if (!_processSubstituent(*root->nodes[i], fragment, 0))
                    return false;
            if (fragment.atoms.empty())
                return false;
            if (!_smiles.empty())
                _smiles += '.';
            _buildSmiles(fragment);
        }
        smiles = _smiles;
        return true;
    }

    bool MoleculeNameParser::SmilesBuilder::_takeAtoms(long long count)
    {
        // Compares with what is left instead of adding first, so a huge count cannot overflow.
        // With 19990 atoms taken, a count of 20 exceeds the remaining 10 and is refused, and the
        // total stays unchanged.
        if (count > MAX_ATOMS - _atomCount)
            return false;
        _atomCount += count;
        return true;
    }

    std::string MoleculeNameParser::SmilesBuilder::_atomText(const FragmentNodeBase& node, bool bracketed) const
    {
        auto organic = _organicElements.find(node.element);
        if (bracketed || organic == _organicElements.end())
            return "[" + node.symbol + "]";
        return organic->second;
    }

    // Appends the chain to fragment. A length of zero adds no atoms and is not an error here
    // unless a ring is asked for; build rejects a component that ends up empty.
    bool MoleculeNameParser::SmilesBuilder::_processBaseNode(const FragmentNodeBase& base, SmilesFragment& fragment,
                                                             int depth)
    {
        const long long n = chainLength(base);
        if (n > 0)
        {
            if (!_takeAtoms(n))
                return false;
            SmilesAtom atom;
            atom.text = _atomText(base, base.kind == FragmentNodeBase::BaseKind::element);
            fragment.atoms.insert(fragment.atoms.end(), static_cast<size_t>(n), atom);
        }
        if (base.cyclo)
        {
            if (fragment.atoms.empty())
                throw Exception("Error at _processBaseNode. Bad structure name.");
            // The same digit on the first and last atom closes the ring: six carbons at depth 0
            // print as "C1CCCCC1".
            const std::string digit = ringDigit(depth);
            fragment.atoms.front().ringClosures += digit;
            fragment.atoms.back().ringClosures += digit;
        }
        // A bond is stored on the atom before it, so the order goes to the first atom: four
        // carbons with bondOrder 2 print as "C=CCC" unless a later child changes them.
        if (base.bondOrder != 1 && !fragment.atoms.empty())
            fragment.atoms.front().bond = base.bondOrder;
        return true;
    }

    // Applies one child to the chain already in fragment. Locants count from 1, hence the p - 1 in
    // the indexing. A false return can leave fragment partly changed, which does no harm because
    // build then gives up the whole text.
    bool MoleculeNameParser::SmilesBuilder::_processSubstituent(const FragmentNode& node, SmilesFragment& fragment,
                                                                int depth)
    {
        if (node.type != FragmentNode::FragmentNodeType::substituent)
            return false;
        const auto& substituent = static_cast<const FragmentNodeSubstituent&>(node);
        const int atoms = static_cast<int>(fragment.atoms.size());
        bool inRange = true;
        for (int p : substituent.locants)
            inRange = inRange && p >= 1 && p <= atoms;
        // A replacement past the chain end fails in _calcHydrogen with its own message;
        // any other locant past it names no atom, and the name builds no structure.
        if (!inRange && (substituent.kind != FragmentNodeBase::BaseKind::replacement || !substituent.nodes.empty()))
            return false;

        if (!substituent.nodes.empty())
        {
            for (int p : substituent.locants)
            {
                // The recursion fills the new branch and does not add to fragment.atoms, so this
                // reference stays valid throughout.
                std::vector<SmilesFragment>& branches = fragment.atoms[p - 1].branches;
                branches.emplace_back();
                if (!_processNestedLevel(substituent, branches.back(), depth + 1))
                    return false;
            }
            return true;
        }

        switch (substituent.kind)
        {
        case FragmentNodeBase::BaseKind::replacement:
            for (int p : substituent.locants)
                _calcHydrogen(substituent, p, fragment);
            // "carba" past the end changes nothing, which would leave it unused.
            return inRange;
        case FragmentNodeBase::BaseKind::bondPosition:
            for (int p : substituent.locants)
            {
                // The bond is set first because _calcHydrogen may subtract it from the valence of
                // this atom.
                fragment.atoms[p - 1].bond = substituent.bondOrder;
                _calcHydrogen(substituent, p, fragment);
            }
            return true;
        case FragmentNodeBase::BaseKind::chain: {
            const long long m = chainLength(substituent);
            if (m <= 0)
                return false;
            SmilesAtom atom;
            atom.text = _atomText(substituent, false);
            for (int p : substituent.locants)
            {
                // Charged once per locant, since each locant gets its own copy: a branch of 2
                // atoms on 3 locants takes 6 from the limit.
                if (!_takeAtoms(m))
                    return false;
                SmilesFragment branch;
                branch.atoms.assign(static_cast<size_t>(m), atom);
                fragment.atoms[p - 1].branches.push_back(std::move(branch));
            }
            return true;
        }
        default:
            // A substituent that adds nothing would leave part of the name unused.
            return false;
        }
    }

    // Lays out the inside of a bracket in the same order as build does for a root: base first,
    // then the children before it, from last to first. The depth passed in picks the ring digit
    // for this level.
    bool MoleculeNameParser::SmilesBuilder::_processNestedLevel(const FragmentNode& node, SmilesFragment& fragment,
                                                                int depth)
    {
        const FragmentNode* last = node.lastNode();
        if (last == nullptr || last->type != FragmentNode::FragmentNodeType::base)
            return false;
        if (!_processBaseNode(static_cast<const FragmentNodeBase&>(*last), fragment, depth))
            return false;
        for (size_t i = node.nodes.size() - 1; i-- > 0;)
            if (!_processSubstituent(*node.nodes[i], fragment, depth))
                return false;
        return true;
    }

    // Rewrites the text of atom p for the node's element; its branches, ring closures and bond
    // stay. Carbon returns before the range check, so a carbon past the chain end does not throw
    // here.
    void MoleculeNameParser::SmilesBuilder::_calcHydrogen(const FragmentNodeBase& node, int p, SmilesFragment& fragment)
    {
        const int element = Element::fromString(node.symbol.c_str());
        if (element == CARBON)
            return;
        const int atoms = static_cast<int>(fragment.atoms.size());
        if (p > atoms)
            throw Exception("Error at calcHydrogen. Bad structure name.");
        SmilesAtom& atom = fragment.atoms[p - 1];
        auto organic = _organicElements.find(element);
        // These elements are written bare, so no hydrogen count has to be worked out for them.
        if (organic != _organicElements.end())
        {
            atom.text = organic->second;
            return;
        }
        int v = Element::calcValenceMinusHyd(element, 0, 0, Element::getMaximumConnectivity(element, 0, 0, false));
        // Only the chain bonds count: branches and ring closures on the atom do not.
        if (atoms > 1)
        {
            // atom.bond leads to the next atom and the previous atom's bond leads here, so an end
            // atom loses one of them and a middle atom both. If v starts at 4 for "Si" between two
            // single bonds, 4 - 1 - 1 = 2 gives "[SiH2]"; a lone atom keeps all 4.
            if (p < atoms)
                v -= atom.bond;
            if (p > 1)
                v -= fragment.atoms[p - 2].bond;
        }
        atom.text = v > 0 ? "[" + node.symbol + "H" + std::to_string(v) + "]" : "[" + node.symbol + "]";
    }

    // Appends to _smiles and calls itself for the branches. A three-atom chain with a one-atom
    // branch on the second atom prints as "CC(C)C".
    void MoleculeNameParser::SmilesBuilder::_buildSmiles(const SmilesFragment& fragment)
    {
        for (const SmilesAtom& atom : fragment.atoms)
        {
            _smiles += atom.text;
            _smiles += atom.ringClosures;
            for (const SmilesFragment& branch : atom.branches)
            {
                _smiles += '(';
                _buildSmiles(branch);
                _smiles += ')';
            }
            // Written after the branches because a SMILES bond sign belongs directly before the
            // atom it leads to. A single bond needs no sign.
            if (atom.bond == 2)
                _smiles += '=';
            else if (atom.bond == 3)
                _smiles += '#';
        }
    }
}
