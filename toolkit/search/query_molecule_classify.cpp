// Translation between constraint trees and the codes of file formats: query bond types,
// atom lists, generic atoms ("A", "Q", "X", ...) and the property leaves that travel in
// separate fields.
#include <algorithm>

#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using Atom = QueryMolecule::Atom;
    using Bond = QueryMolecule::Bond;

    const int HALOGENS[] = {9, 17, 35, 53, 85};
    const int HALOGENS_H[] = {9, 17, 35, 53, 85, 1};
    // Used by parseQueryAtomSmarts, which sorts its elements before comparing; parseQueryAtom
    // compares unsorted lists with HALOGENS_H, where hydrogen comes last.
    const int HALOGENS_H_SORTED[] = {1, 9, 17, 35, 53, 85};
    // The non-metals in the order in which the Molfile and JSON readers build "M" and "MH".
    const int NON_METALS[] = {6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86};
    const int NON_METALS_H[] = {6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86, 1};

    // The comparison depends on order: the same elements in another sequence do not match.
    template <size_t N> bool equals(const Array<int>& list, const int (&values)[N])
    {
        if (list.size() != static_cast<int>(N))
            return false;
        for (size_t i = 0; i < N; i++)
            if (list[static_cast<int>(i)] != values[i])
                return false;
        return true;
    }

    template <size_t N> void sortedCopy(const int (&values)[N], Array<int>& out)
    {
        out.copy(values, static_cast<int>(N));
        std::sort(out.ptr(), out.ptr() + out.size());
    }

    bool isFixedElementLeaf(const Atom* node)
    {
        return node->type == QueryMolecule::OP_ATOM_ELEMENT && node->min_value == node->max_value;
    }

    // Pseudo atoms count as list items next to fixed elements. An element leaf that spans a range
    // of numbers does not.
    bool isListItem(const Atom* node)
    {
        return node->type == QueryMolecule::OP_ATOM_PSEUDO || isFixedElementLeaf(node);
    }

    bool isOrderLeaf(const Bond* node, int order)
    {
        return node->type == QueryMolecule::OP_BOND_ORDER && node->value == order;
    }

    bool isNotAromaticOrder(const Bond* node)
    {
        return node->type == QueryMolecule::OP_NOT && node->children.size() == 1 && isOrderLeaf(node->child(0), 4);
    }

    // OR of exactly two order leaves with the given values, in this order of children.
    bool isOrderedOr(const Bond* node, int first, int second)
    {
        return node->type == QueryMolecule::OP_OR && node->children.size() == 2 && isOrderLeaf(node->child(0), first) &&
               isOrderLeaf(node->child(1), second);
    }

    // Unwraps nested AND and OR nodes with one child, which mean the same as the child itself. A
    // NOT is left in place because it changes the meaning.
    const Bond* lookThroughSingleChild(const Bond* node)
    {
        while ((node->type == QueryMolecule::OP_AND || node->type == QueryMolecule::OP_OR) &&
               node->children.size() == 1)
            node = node->child(0);
        return node;
    }

    // The map keeps one leaf per type, so a later leaf replaces an earlier one of the same type.
    void putProperty(std::map<int, std::unique_ptr<Atom>>& properties, std::unique_ptr<Atom> leaf)
    {
        const int kind = leaf->type;
        properties[kind] = std::move(leaf);
    }
}

// ---------------------------------------------------------------- bonds

std::unique_ptr<Bond> QueryMolecule::createQueryMoleculeBond(int type, int topology, int direction)
{
    std::unique_ptr<Bond> tree;
    switch (type)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
        tree = std::make_unique<Bond>(OP_BOND_ORDER, type, direction);
        break;
    case 5:
        tree = Bond::und(Bond::nicht(std::make_unique<Bond>(OP_BOND_ORDER, 4)),
                         Bond::oder(std::make_unique<Bond>(OP_BOND_ORDER, 1), std::make_unique<Bond>(OP_BOND_ORDER, 2)));
        break;
    case 6:
        tree = Bond::oder(std::make_unique<Bond>(OP_BOND_ORDER, 1), std::make_unique<Bond>(OP_BOND_ORDER, 4));
        break;
    case 7:
        tree = Bond::oder(std::make_unique<Bond>(OP_BOND_ORDER, 2), std::make_unique<Bond>(OP_BOND_ORDER, 4));
        break;
    case 8:
        tree = std::make_unique<Bond>();
        break;
    default:
        throw Error("unknown bond type: %d", type);
    }
    if (topology != 0)
        tree = Bond::und(std::move(tree), std::make_unique<Bond>(OP_BOND_TOPOLOGY, topology == 1 ? 1 : 2));
    return tree;
}

// Accepts the two orders in either sequence, unlike isOrderedOr.
bool QueryMolecule::isOrBond(Bond& bond, int order1, int order2)
{
    const Bond* node = lookThroughSingleChild(&bond);
    if (node->type != OP_OR || node->children.size() != 2)
        return false;
    const Bond* a = node->child(0);
    const Bond* b = node->child(1);
    return (isOrderLeaf(a, order1) && isOrderLeaf(b, order2)) || (isOrderLeaf(a, order2) && isOrderLeaf(b, order1));
}

bool QueryMolecule::isSingleOrDouble(Bond& bond)
{
    const Bond* node = lookThroughSingleChild(&bond);
    if (node->type != OP_AND || node->children.size() != 2)
        return false;
    // The NOT must be the first child, as createQueryMoleculeBond builds it; the OR behind it may
    // list 1 and 2 in either sequence.
    return isNotAromaticOrder(node->child(0)) && isOrBond(*node->child(1), 1, 2);
}

// Returns only the codes of composite or open bonds. A plain order leaf, for example a single
// bond, gives -1.
int QueryMolecule::getQueryBondType(Bond& bond)
{
    // A bond constrained by topology alone also counts as having an open order.
    if (!bond.hasConstraint(OP_BOND_ORDER))
        return 8;
    Bond* examined = &bond;
    std::unique_ptr<Bond> withoutTopology;
    int topology;
    if (bond.sureValue(OP_BOND_TOPOLOGY, topology))
    {
        // The topology is removed from a copy so that the caller's tree stays as it is and the
        // shape tests see only the order part. The copy must live as long as examined points into
        // it.
        withoutTopology = bond.clone();
        withoutTopology->removeConstraints(OP_BOND_TOPOLOGY);
        examined = withoutTopology.get();
    }
    // A bare OR of 1 and 2 is taken as type 5 here, even without the NOT aromatic part; the other
    // overload gives -1 for it.
    if (isSingleOrDouble(*examined) || isOrBond(*examined, 1, 2))
        return 5;
    if (isOrBond(*examined, 1, 4))
        return 6;
    if (isOrBond(*examined, 2, 4))
        return 7;
    return -1;
}

// Reads the type directly from the tree without copying it. The caller must set direction and
// negated beforehand: direction is written only for an order leaf, and negated is only ever set to
// true. NOT(order 4) returns 4 with negated set.
int QueryMolecule::getQueryBondType(Bond& bond, int& direction, bool& negated)
{
    const Bond* node = &bond;
    if (node->type == OP_NOT)
    {
        negated = true;
        node = node->child(0);
    }
    if (node->type == OP_AND)
    {
        const int count = node->children.size();
        const bool topologyLast = count > 0 && node->child(count - 1)->type == OP_BOND_TOPOLOGY;
        // A trailing topology is not counted. AND(order 2, topology) leaves one term and returns
        // 2, while AND(NOT 4, OR(1, 2), topology) leaves two and returns 5.
        const int terms = topologyLast ? count - 1 : count;
        if (terms >= 2)
        {
            if (terms == 2 && isNotAromaticOrder(node->child(0)) && isOrderedOr(node->child(1), 1, 2))
                return 5;
            return -1;
        }
        if (count == 0)
            return -1;
        node = node->child(0);
    }
    if (node->type == OP_NONE)
        return 8;
    if (node->type == OP_BOND_ORDER)
    {
        direction = node->direction;
        return node->value;
    }
    if (isOrderedOr(node, 1, 4))
        return 6;
    if (isOrderedOr(node, 2, 4))
        return 7;
    return -1;
}

// Finds the one term besides topology in nested ANDs. The result points into the given tree, and
// null means there is none or more than one. The caller must start with ambiguous as false, since
// it is only ever set to true.
QueryMolecule::Bond* QueryMolecule::getBondOrderTerm(Bond& bond, bool& ambiguous)
{
    if (bond.type == OP_BOND_TOPOLOGY)
        return nullptr;
    if (bond.type != OP_AND)
        return &bond;
    Bond* term = nullptr;
    for (int i = 0; i < bond.children.size(); i++)
    {
        Bond* found = getBondOrderTerm(*bond.child(i), ambiguous);
        if (ambiguous)
            return nullptr;
        if (found == nullptr)
            continue;
        if (term != nullptr)
        {
            // A second term makes the choice unclear: AND(NOT 4, OR(1, 2)) ends here, while
            // AND(order 2, topology) returns the order leaf.
            ambiguous = true;
            return nullptr;
        }
        term = found;
    }
    return term;
}

// ---------------------------------------------------------------- atom lists and generic atoms

bool QueryMolecule::isKnownAttr(Atom& tree)
{
    switch (tree.type)
    {
    case OP_ATOM_CHARGE:
    case OP_ATOM_ISOTOPE:
    case OP_ATOM_RADICAL:
    case OP_ATOM_VALENCE:
    case OP_ATOM_TOTAL_H:
    case OP_ATOM_SUBSTITUENTS:
    case OP_ATOM_SUBSTITUENTS_AS_DRAWN:
    case OP_ATOM_RING_BONDS:
    case OP_ATOM_RING_BONDS_AS_DRAWN:
    case OP_ATOM_UNSATURATION:
        // Only a single value counts as known; a charge given as a range from 1 to 3 does not.
        return tree.min_value == tree.max_value;
    default:
        return false;
    }
}

bool QueryMolecule::isAtomProperty(OpType type)
{
    // The test relies on the declaration order of OpType: a type inserted between these two
    // becomes a property as well.
    return type >= OP_ATOM_RSITE && type <= OP_ATOM_CHIRALITY;
}

bool QueryMolecule::isNotAtom(Atom& tree, int element)
{
    if (tree.type != OP_NOT || tree.children.size() != 1)
        return false;
    const Atom* c = tree.child(0);
    return c->type == OP_ATOM_ELEMENT && c->min_value == element && c->max_value == element;
}

// Returns the one child of an AND that is not a known attribute, so AND(carbon, charge 1) gives
// the carbon leaf. Two such children give null. If there is none, or the root is no AND, the tree
// itself comes back. The pointer stays owned by the tree.
QueryMolecule::Atom* QueryMolecule::stripKnownAttrs(Atom& tree)
{
    if (tree.type != OP_AND)
        return &tree;
    Atom* rest = nullptr;
    for (int i = 0; i < tree.children.size(); i++)
    {
        Atom* c = tree.child(i);
        if (isKnownAttr(*c))
            continue;
        if (rest != nullptr)
            return nullptr;
        rest = c;
    }
    return rest != nullptr ? rest : &tree;
}

// Reads OR(a, b) as a plain list, and NOT a or AND(NOT a, NOT b) as a negated one. After a false
// result the list may hold the elements read so far.
bool QueryMolecule::collectAtomList(Atom& tree, Array<int>& list, bool& negated)
{
    list.clear();
    switch (tree.type)
    {
    case OP_OR:
        negated = false;
        for (int i = 0; i < tree.children.size(); i++)
        {
            const Atom* c = tree.child(i);
            if (!isFixedElementLeaf(c))
                return false;
            list.push(c->max_value);
        }
        return true;
    case OP_NOT:
    {
        negated = true;
        if (tree.children.size() != 1 || !isFixedElementLeaf(tree.child(0)))
            return false;
        list.push(tree.child(0)->max_value);
        return true;
    }
    case OP_AND:
        negated = true;
        for (int i = 0; i < tree.children.size(); i++)
        {
            Atom* c = tree.child(i);
            if (c->type != OP_NOT || c->children.size() != 1 || !isFixedElementLeaf(c->child(0)))
                return false;
            list.push(c->child(0)->max_value);
        }
        return true;
    default:
        // Other node types succeed with an empty list and leave negated unchanged; parseQueryAtom
        // turns the empty list into -1.
        return true;
    }
}

int QueryMolecule::parseQueryAtom(QueryMolecule& qm, int atom, Array<int>& list)
{
    return parseQueryAtom(qm.getAtom(atom), list);
}

// Gives the code of a generic atom or list, or -1 for other trees, which includes a plain element.
// The codes 5, 0 and 1 return before the list is touched.
int QueryMolecule::parseQueryAtom(Atom& tree, Array<int>& list)
{
    if (tree.type == OP_NONE)
        return 5;
    if (tree.type == OP_ATOM_ANY)
        return 0;

    // Attributes are looked through only for the NOT hydrogen test. The list below is read from
    // the whole tree, so a list with a charge beside it gives -1.
    Atom* core = stripKnownAttrs(tree);
    if (core != nullptr && isNotAtom(*core, 1))
        return 1;

    bool negated = false;
    if (!collectAtomList(tree, list, negated))
    {
        // NOT(list): the root supplies the negation.
        bool innerNegated = false;
        // In NOT(OR(6, 1)) the first attempt fails because the child is no element leaf. The
        // second reads {6, 1} from the child, which leads to code 3. A child that is itself
        // negated is refused.
        if (tree.type != OP_NOT || tree.children.size() != 1 ||
            !collectAtomList(*tree.child(0), list, innerNegated) || innerNegated)
            return -1;
        negated = true;
    }
    if (list.size() == 0)
        return -1;

    if (!negated)
    {
        // The match needs the element order of the table; the same halogens in another sequence
        // fall through to 9.
        if (equals(list, HALOGENS))
            return 2;
        if (equals(list, HALOGENS_H))
            return 6;
        return 9;
    }
    if (list.size() == 2 && ((list[0] == 6 && list[1] == 1) || (list[0] == 1 && list[1] == 6)))
        return 3;
    if (list.size() == 1 && list[0] == 6)
        return 7;
    if (equals(list, NON_METALS))
        return 8;
    if (equals(list, NON_METALS_H))
        return 4;
    return 10;
}

// Works like parseQueryAtom but also accepts properties and pseudo atoms and ignores the element
// order. Items are appended to list, and properties replace entries of the same type. When the
// result is -1, neither output has been changed, because the parts are first gathered in local
// containers.
int QueryMolecule::parseQueryAtomSmarts(QueryMolecule& qm, int atom, std::vector<std::unique_ptr<Atom>>& list,
                                        std::map<int, std::unique_ptr<Atom>>& properties)
{
    Atom& tree = qm.getAtom(atom);
    if (tree.type == OP_NONE)
        return 5;
    if (tree.type == OP_ATOM_ANY)
        return 0;

    std::vector<std::unique_ptr<Atom>> items;
    std::map<int, std::unique_ptr<Atom>> collected;
    bool negated = false;
    if (!_isAtomOrListAndProps(&tree, items, negated, collected))
        return -1;

    for (auto& entry : collected)
        properties[entry.first] = std::move(entry.second);

    Array<int> elements;
    bool onlyElements = true;
    const int count = static_cast<int>(items.size());
    for (auto& item : items)
    {
        // The number is read here because the item is moved into the caller's list at the end of
        // the step.
        if (item->type == OP_ATOM_ELEMENT)
            elements.push(item->max_value);
        else if (item->type == OP_ATOM_PSEUDO)
            onlyElements = false;
        else
            throw Error("Wrong atom type %d", item->type);
        list.push_back(std::move(item));
    }

    if (onlyElements)
    {
        // Sorting makes the comparisons independent of how the query was written; the tables that
        // are not ascending are sorted to match.
        std::sort(elements.ptr(), elements.ptr() + elements.size());
        Array<int> reference;
        if (!negated)
        {
            if (equals(elements, HALOGENS))
                return 2;
            if (equals(elements, HALOGENS_H_SORTED))
                return 6;
        }
        else
        {
            if (elements.size() == 1 && elements[0] == 1)
                return 1;
            if (elements.size() == 2 && elements[0] == 1 && elements[1] == 6)
                return 3;
            if (elements.size() == 1 && elements[0] == 6)
                return 7;
            sortedCopy(NON_METALS_H, reference);
            if (elements.size() == reference.size() && std::equal(elements.ptr(), elements.ptr() + elements.size(),
                                                                  reference.ptr()))
                return 4;
            sortedCopy(NON_METALS, reference);
            if (elements.size() == reference.size() && std::equal(elements.ptr(), elements.ptr() + elements.size(),
                                                                  reference.ptr()))
                return 8;
        }
    }
    // Negation is tested before the count, so NOT oxygen gives 10 and not the 11 of a single item.
    if (negated)
        return 10;
    if (count == 1)
        return 11;
    if (count >= 2)
        return 9;
    // No items are left when the tree holds only properties or an any-atom leaf: the element is
    // open.
    return 0;
}

// Splits a tree into list items and property leaves, both as clones, so the query atom stays
// unchanged. An AND is handled by calling itself on the children; the part below the AND branch
// deals with a single item, a list or a property, possibly under a NOT.
bool QueryMolecule::_isAtomOrListAndProps(Atom* tree, std::vector<std::unique_ptr<Atom>>& list, bool& negated,
                                          std::map<int, std::unique_ptr<Atom>>& properties)
{
    if (tree == nullptr)
        return false;

    if (tree->type == OP_AND)
    {
        for (int i = 0; i < tree->children.size(); i++)
        {
            Atom* c = tree->child(i);
            // Results of a child go into containers of their own so that its negation can be
            // checked before they are merged.
            std::vector<std::unique_ptr<Atom>> childList;
            std::map<int, std::unique_ptr<Atom>> childProperties;
            bool childNegated = false;
            if (!_isAtomOrListAndProps(c, childList, childNegated, childProperties))
                return false;
            if (isAtomProperty(static_cast<OpType>(c->type)))
            {
                putProperty(properties, c->clone());
                // A property leaf skips the negation check. AND(NOT 9, NOT 17, charge 1) thus
                // gives the negated list {9, 17} and one property.
                continue;
            }
            // Every list part of the AND must share one negation.
            if (!list.empty() && childNegated != negated)
                return false;
            negated = childNegated;
            for (auto& item : childList)
                list.push_back(std::move(item));
            for (auto& entry : childProperties)
                properties[entry.first] = std::move(entry.second);
        }
        return true;
    }

    Atom* inner = tree;
    bool negation = false;
    if (tree->type == OP_NOT)
    {
        if (tree->children.size() != 1)
            return false;
        inner = tree->child(0);
        negation = true;
    }

    if (isListItem(inner))
    {
        list.push_back(inner->clone());
        negated = negation;
        return true;
    }
    if (inner->type == OP_ATOM_ANY)
        return true;
    // Properties are accepted only without a NOT, since the map cannot express negation.
    // NOT(charge 1) therefore ends in false.
    if (!negation)
    {
        if (isAtomProperty(static_cast<OpType>(inner->type)))
        {
            putProperty(properties, inner->clone());
            return true;
        }
        // A failed conversion leaves list and properties untouched, so the plain OR test below can
        // still be tried.
        if (inner->type == OP_OR && _tryToConvertToList(inner, list, properties))
            return true;
    }
    if (_isAtomListOr(inner, list))
    {
        negated = negation;
        return true;
    }
    return false;
}

// Flattens nested ORs: OR(9, OR(17, 35)) gives three items. They reach the caller's list only if
// the whole tree fits, and an OR without items is refused.
bool QueryMolecule::_isAtomListOr(Atom* tree, std::vector<std::unique_ptr<Atom>>& list)
{
    if (tree == nullptr || tree->type != OP_OR)
        return false;
    std::vector<std::unique_ptr<Atom>> items;
    for (int i = 0; i < tree->children.size(); i++)
    {
        Atom* c = tree->child(i);
        if (isListItem(c))
            items.push_back(c->clone());
        else if (c->type != OP_OR || !_isAtomListOr(c, items))
            return false;
    }
    if (items.empty())
        return false;
    for (auto& item : items)
        list.push_back(std::move(item));
    return true;
}

// Factors out properties shared by all branches: OR(AND(6, charge 1), AND(7, charge 1)) becomes
// the list {6, 7} with the property charge 1. A branch whose properties differ makes it fail, as
// the result could not keep that difference.
bool QueryMolecule::_tryToConvertToList(Atom* tree, std::vector<std::unique_ptr<Atom>>& list,
                                        std::map<int, std::unique_ptr<Atom>>& properties)
{
    if (tree == nullptr || tree->type != OP_OR || tree->children.size() < 2)
        return false;

    std::vector<std::unique_ptr<Atom>> candidates;
    std::vector<Atom*> firstProperties;
    const int width = tree->child(0)->children.size();
    for (int i = 0; i < tree->children.size(); i++)
    {
        Atom* conjunction = tree->child(i);
        if (conjunction->type != OP_AND || conjunction->children.size() < 2 || conjunction->children.size() != width)
            return false;
        std::vector<Atom*> ownProperties;
        bool haveCandidate = false;
        for (int j = 0; j < conjunction->children.size(); j++)
        {
            Atom* c = conjunction->child(j);
            // Refuses nested logical nodes by their position in OpType, so the operators must stay
            // at its start.
            if (c->type <= OP_NOT)
                return false;
            if ((c->type == OP_ATOM_ELEMENT || c->type == OP_ATOM_PSEUDO) && c->min_value == c->max_value)
            {
                candidates.push_back(c->clone());
                haveCandidate = true;
            }
            else
                ownProperties.push_back(c);
        }
        if (!haveCandidate)
            return false;
        // Sorting by type lets branches match when they write their properties in a different
        // sequence. Leaves of the same type keep their written order and are compared in it.
        std::stable_sort(ownProperties.begin(), ownProperties.end(),
                         [](const Atom* a, const Atom* b) { return a->type < b->type; });
        if (i == 0)
        {
            firstProperties = ownProperties;
            continue;
        }
        if (ownProperties.size() != firstProperties.size())
            return false;
        for (size_t k = 0; k < ownProperties.size(); k++)
        {
            const Atom* a = ownProperties[k];
            const Atom* b = firstProperties[k];
            if (a->type != b->type || a->min_value != b->min_value || a->max_value != b->max_value)
                return false;
        }
    }

    list = std::move(candidates);
    // These pointers still refer to the query tree, hence the clones.
    for (Atom* property : firstProperties)
        putProperty(properties, property->clone());
    return true;
}

// ---------------------------------------------------------------- atom tests for writers

bool QueryMolecule::queryAtomIsRegular(QueryMolecule& qm, int atom)
{
    Atom& tree = qm.getAtom(atom);
    if (qm.sourceFormat == 7 || qm.sourceFormat == 10)
    {
        // For these two formats the aromaticity part matters as well: an atom that is aromatic by
        // case is regular only if the other child of a two-part AND is the aliphatic leaf, in
        // either sequence.
        if (isOrganicSubset(&tree) && !isAromaticByCaseAtom(&tree))
            return true;
        if (tree.type != OP_AND || tree.children.size() != 2)
            return false;
        Atom* a = tree.child(0);
        Atom* b = tree.child(1);
        if (isKnownAttr(*a) || isKnownAttr(*b))
            return false;
        auto isAliphatic = [](const Atom* x) { return x->type == OP_ATOM_AROMATICITY && x->min_value == 2; };
        return (isAromaticByCaseAtom(a) && isAliphatic(b)) || (isAromaticByCaseAtom(b) && isAliphatic(a));
    }
    Atom* core = stripKnownAttrs(tree);
    // Known attributes do not hinder: AND(carbon, charge 1) is regular. Two other constraints side
    // by side give a null core and so false.
    return core != nullptr && core->type == OP_ATOM_ELEMENT;
}

bool QueryMolecule::queryAtomIsSpecial(QueryMolecule& qm, int atom)
{
    Array<int> list;
    return queryAtomIsSpecial(parseQueryAtom(qm, atom, list));
}

bool QueryMolecule::queryAtomIsSpecial(int code)
{
    // Left out are 1, the lists 9 and 10, the single item 11 and the failure code -1.
    return code == 0 || (code >= 2 && code <= 8);
}
