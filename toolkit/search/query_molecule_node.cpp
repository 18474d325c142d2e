// The constraint-tree algebra of QueryMolecule: node construction and destruction, the
// three combinators, the possible/sure questions and the edits of a tree.
#include "search/query_molecule.h"

#include <algorithm>

#include "base/array_memory.h"
#include "base/cancellation_poll.h"

using namespace velmor;

namespace
{
    using Node = QueryMolecule::Node;

    // Range kinds accepted by Atom(type, value).
    bool isRangeKind(int type)
    {
        // The middle test leans on the numeric order of the constants: a kind placed between
        // OP_ATOM_RSITE and OP_ATOM_UNSATURATION is accepted here without being named.
        return type == QueryMolecule::OP_ATOM_ELEMENT ||
               (type >= QueryMolecule::OP_ATOM_RSITE && type <= QueryMolecule::OP_ATOM_UNSATURATION) ||
               type == QueryMolecule::OP_ATOM_AROMATICITY || type == QueryMolecule::OP_ATOM_RESERVED_INT ||
               type == QueryMolecule::OP_ATOM_PI_BONDED || type == QueryMolecule::OP_HIGHLIGHTING;
    }

    // Gathers the sure values of children: agreement is required among those that have one.
    // needAll: every child must have one. An empty list gives true with -1.
    template <typename Ask> bool agreeingValues(const Node& node, bool needAll, int& value, Ask ask)
    {
        // value is written only together with true. Children sure of 6, of nothing and of 6 give 6
        // without needAll and false with it; 6 and 7 disagree and give false either way.
        if (node.children.size() == 0)
        {
            if (!needAll)
                return false;
            value = -1;
            return true;
        }
        bool found = false;
        int current = -1;
        for (int i = 0; i < node.children.size(); i++)
        {
            int v;
            if (!ask(*node.child(i), v))
            {
                if (needAll)
                    return false;
                continue;
            }
            if (found && v != current)
                return false;
            found = true;
            current = v;
        }
        if (found)
            value = current;
        return found;
    }

    // An empty list gives true here and false in someChild, so for possibleValue a childless AND
    // admits any value and a childless OR none.
    template <typename Ask> bool everyChild(const Node& node, Ask ask)
    {
        for (int i = 0; i < node.children.size(); i++)
            if (!ask(*node.child(i)))
                return false;
        return true;
    }

    template <typename Ask> bool someChild(const Node& node, Ask ask)
    {
        for (int i = 0; i < node.children.size(); i++)
            if (ask(*node.child(i)))
                return true;
        return false;
    }
}

// ---------------------------------------------------------------- Node

namespace
{
    // Every node is a heap block of its own: a query read from a structure of millions of
    // atoms holds several per atom, outside any Array, so each counts against the call's
    // memory bound as the largest node with the allocator's header would.
    constexpr size_t COUNTED_NODE_BYTES = sizeof(QueryMolecule::Atom) + 2 * sizeof(void*);
}

Node::Node(int type_) : type(type_)
{
    // The same constant is given back in ~Node, for a Bond as well as an Atom, so the account
    // balances whatever the node's class.
    ArrayMemory::grow(0, COUNTED_NODE_BYTES);
}

// Children are taken apart with an explicit work list: a degenerate tree many thousands of
// levels deep must not be destroyed by recursion.
Node::~Node()
{
    ArrayMemory::release(COUNTED_NODE_BYTES);
    if (children.size() == 0)
        return;
    std::vector<std::unique_ptr<Node>> pending;
    Node::_detachSubtrees(pending);
    while (!pending.empty())
    {
        // The node leaves the list before its children are pushed, since pushing may reallocate
        // the list. It is childless when the loop body ends, so its own destructor returns early
        // instead of recursing.
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        node->_detachSubtrees(pending);
    }
}

// Hands the children over from the last to the first and leaves the list empty; null slots are
// dropped, so the receiver gets no null pointers.
void Node::_detachSubtrees(std::vector<std::unique_ptr<Node>>& out)
{
    while (children.size() > 0)
    {
        std::unique_ptr<Node> node = children.pop();
        if (node)
            out.push_back(std::move(node));
    }
}

bool Node::_isOperator(int t)
{
    return t == QueryMolecule::OP_AND || t == QueryMolecule::OP_OR || t == QueryMolecule::OP_NOT;
}

Node* Node::child(int index) const
{
    return children.getPtr(index);
}

void Node::_optimize()
{
}

// Takes both trees and returns one, reusing an operand that is already an AND so that the two
// levels merge. Child order depends on the operands' shapes, which matters to searches that stop
// at the first match, such as updateConstraintWithValue.
std::unique_ptr<Node> Node::_und(std::unique_ptr<Node> a, std::unique_ptr<Node> b)
{
    if (!a || !b)
        throw PtrArrayError("add(): null unique_ptr is not allowed; use expand() for null slots");
    if (a->type == QueryMolecule::OP_NONE)
        return b;
    if (b->type == QueryMolecule::OP_NONE)
        return a;
    if (a->type != QueryMolecule::OP_AND)
    {
        if (b->type == QueryMolecule::OP_AND)
        {
            // a goes behind b's children: x with AND(y, z) gives AND(y, z, x).
            b->children.add(std::move(a));
            return b;
        }
        // _neu supplies an empty node of the operands' own class, which the casts in Atom::und and
        // Bond::und rely on.
        std::unique_ptr<Node> node = a->_neu();
        node->type = QueryMolecule::OP_AND;
        node->children.add(std::move(a));
        node->children.add(std::move(b));
        return node;
    }
    if (b->type == QueryMolecule::OP_AND)
    {
        // b's children arrive in reverse order, taken from its end.
        while (b->children.size() > 0)
            a->children.add(b->children.pop());
        return a;
    }
    a->children.add(std::move(b));
    return a;
}

// Works like _und, merging ORs, except that OP_NONE absorbs: the unconstrained operand is returned
// and the other tree is destroyed.
std::unique_ptr<Node> Node::_oder(std::unique_ptr<Node> a, std::unique_ptr<Node> b)
{
    if (!a || !b)
        throw PtrArrayError("add(): null unique_ptr is not allowed; use expand() for null slots");
    // No constraint OR anything is no constraint.
    if (a->type == QueryMolecule::OP_NONE)
        return a;
    if (b->type == QueryMolecule::OP_NONE)
        return b;
    if (a->type != QueryMolecule::OP_OR)
    {
        if (b->type == QueryMolecule::OP_OR)
        {
            b->children.add(std::move(a));
            return b;
        }
        std::unique_ptr<Node> node = a->_neu();
        node->type = QueryMolecule::OP_OR;
        node->children.add(std::move(a));
        node->children.add(std::move(b));
        return node;
    }
    if (b->type == QueryMolecule::OP_OR)
    {
        // OR(x, y) with OR(z, w) becomes OR(x, y, w, z); the emptied b is destroyed on return.
        while (b->children.size() > 0)
            a->children.add(b->children.pop());
        return a;
    }
    a->children.add(std::move(b));
    return a;
}

// Negating a one-child NOT unwraps it, so NOT(NOT(x)) is x. An OP_NONE operand is wrapped like any
// other, after which possibleValue, sureValue and their kin throw on the result, since their
// inverted forms do not handle OP_NONE.
std::unique_ptr<Node> Node::_nicht(std::unique_ptr<Node> a)
{
    if (!a)
        throw PtrArrayError("add(): null unique_ptr is not allowed; use expand() for null slots");
    if (a->type == QueryMolecule::OP_NOT && a->children.size() == 1)
    {
        std::unique_ptr<Node> inner = a->children.release(0);
        a->children.remove(0);
        return inner;
    }
    std::unique_ptr<Node> node = a->_neu();
    node->type = QueryMolecule::OP_NOT;
    node->children.add(std::move(a));
    return node;
}

// ---------------------------------------------------------------- questions

bool Node::possibleValue(int what, int value) const
{
    // Asks whether what could have this value without the tree refusing it. AND needs consent from
    // all children, OR from one, and a plain atom or bond leaf on another property consents.
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        return true;
    case QueryMolecule::OP_AND:
        return everyChild(*this, [&](const Node& c) { return c.possibleValue(what, value); });
    case QueryMolecule::OP_OR:
        return someChild(*this, [&](const Node& c) { return c.possibleValue(what, value); });
    case QueryMolecule::OP_NOT:
        return child(0)->possibleValueInv(what, value);
    default:
        return _possibleValue(what, value);
    }
}

// The same question about the negated tree. By De Morgan's laws AND and OR swap roles, and a NOT
// inside leads back to possibleValue.
bool Node::possibleValueInv(int what, int value) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        throw BaseMolecule::Error("possibleValueInv(OP_NONE) not implemented");
    case QueryMolecule::OP_AND:
        return someChild(*this, [&](const Node& c) { return c.possibleValueInv(what, value); });
    case QueryMolecule::OP_OR:
        return everyChild(*this, [&](const Node& c) { return c.possibleValueInv(what, value); });
    case QueryMolecule::OP_NOT:
        return child(0)->possibleValue(what, value);
    default:
    {
        // A negated leaf refuses only the one value it is pinned to: NOT of 6 refuses 6, while a
        // range 1..3 has no sure value and refuses nothing.
        int sure;
        return !(_sureValue(what, sure) && sure == value);
    }
    }
}

// Asking for both values at once ties them to the same OR branch. For OR(AND(number 6, charge 0),
// AND(number 7, charge 1)) the pair 6 and 1 is refused, though possibleValue accepts each alone.
bool Node::possibleValuePair(int what1, int value1, int what2, int value2) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        return true;
    case QueryMolecule::OP_AND:
        return everyChild(*this, [&](const Node& c) { return c.possibleValuePair(what1, value1, what2, value2); });
    case QueryMolecule::OP_OR:
        return someChild(*this, [&](const Node& c) { return c.possibleValuePair(what1, value1, what2, value2); });
    case QueryMolecule::OP_NOT:
        return child(0)->possibleValuePairInv(what1, value1, what2, value2);
    default:
        return _possibleValuePair(what1, value1, what2, value2);
    }
}

bool Node::possibleValuePairInv(int what1, int value1, int what2, int value2) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        throw BaseMolecule::Error("possibleValuePairInv(OP_NONE) not implemented");
    case QueryMolecule::OP_AND:
        return someChild(*this,
                         [&](const Node& c) { return c.possibleValuePairInv(what1, value1, what2, value2); });
    case QueryMolecule::OP_OR:
        return everyChild(*this,
                          [&](const Node& c) { return c.possibleValuePairInv(what1, value1, what2, value2); });
    case QueryMolecule::OP_NOT:
        return child(0)->possibleValuePair(what1, value1, what2, value2);
    default:
    {
        int x1 = 0;
        int x2 = 0;
        const bool sure1 = _sureValue(what1, x1);
        const bool sure2 = _sureValue(what2, x2);
        // A leaf pinned to value1 that holds no constraint on what2 is met by the pair whatever
        // value2 is, so its negation refuses the pair.
        if (sure1 && x1 == value1 && !hasConstraint(what2))
            return false;
        if (sure2 && x2 == value2 && !hasConstraint(what1))
            return false;
        if (sure1 && sure2 && x1 == value1 && x2 == value2)
            return false;
        return true;
    }
    }
}

// Finds the one value the tree forces on what. In an AND one child suffices if no other
// contradicts it, as in 6 AND a charge; in an OR all children must force the same, so 6 OR 7 gives
// false. value is left alone on false.
bool Node::sureValue(int what, int& value) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        return false;
    case QueryMolecule::OP_AND:
        return agreeingValues(*this, false, value, [&](const Node& c, int& v) { return c.sureValue(what, v); });
    case QueryMolecule::OP_OR:
        return agreeingValues(*this, true, value, [&](const Node& c, int& v) { return c.sureValue(what, v); });
    case QueryMolecule::OP_NOT:
        return child(0)->sureValueInv(what, value);
    default:
        return _sureValue(what, value);
    }
}

// A negated leaf rules a value out but forces none, hence the false for leaves. A value can still
// come back through a second NOT, as in NOT(OR(NOT(6), y)) with a leaf y, which forces 6.
bool Node::sureValueInv(int what, int& value) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        throw BaseMolecule::Error("sureValueInv(OP_NONE) not implemented");
    case QueryMolecule::OP_AND:
        return agreeingValues(*this, true, value, [&](const Node& c, int& v) { return c.sureValueInv(what, v); });
    case QueryMolecule::OP_OR:
        return agreeingValues(*this, false, value, [&](const Node& c, int& v) { return c.sureValueInv(what, v); });
    case QueryMolecule::OP_NOT:
        return child(0)->sureValue(what, value);
    default:
        return false;
    }
}

// True if the tree surely covers the listed values: one child of an AND is enough, while each
// branch of an OR must do so.
bool Node::sureValueBelongs(int what, const int* values, int count) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        return false;
    case QueryMolecule::OP_AND:
        return someChild(*this, [&](const Node& c) { return c.sureValueBelongs(what, values, count); });
    case QueryMolecule::OP_OR:
        return everyChild(*this, [&](const Node& c) { return c.sureValueBelongs(what, values, count); });
    case QueryMolecule::OP_NOT:
        return child(0)->sureValueBelongsInv(what, values, count);
    default:
        return _sureValueBelongs(what, values, count);
    }
}

bool Node::sureValueBelongsInv(int what, const int* values, int count) const
{
    switch (type)
    {
    case QueryMolecule::OP_NONE:
        throw BaseMolecule::Error("sureValueBelongsInv(OP_NONE) not implemented");
    case QueryMolecule::OP_AND:
        return everyChild(*this, [&](const Node& c) { return c.sureValueBelongsInv(what, values, count); });
    case QueryMolecule::OP_OR:
        return someChild(*this, [&](const Node& c) { return c.sureValueBelongsInv(what, values, count); });
    case QueryMolecule::OP_NOT:
        return child(0)->sureValueBelongs(what, values, count);
    default:
        return false;
    }
}

// Operators' own types are compared too, and leaves under NOT count. The sub-query of a fragment
// leaf is not searched.
bool Node::hasConstraint(int what) const
{
    if (type == what)
        return true;
    return someChild(*this, [&](const Node& c) { return c.hasConstraint(what); });
}

bool Node::hasNoConstraintExcept(int what) const
{
    return hasNoConstraintExcept(what, what);
}

// Operators are looked through and judged by their leaves alone; a fragment leaf passes only if
// its own kind is asked for, whatever its sub-query holds.
bool Node::hasNoConstraintExcept(int what1, int what2) const
{
    if (type == QueryMolecule::OP_NONE)
        return true;
    if (_isOperator(type))
        return everyChild(*this, [&](const Node& c) { return c.hasNoConstraintExcept(what1, what2); });
    return type == what1 || type == what2;
}

bool Node::hasNoConstraintExcept(std::vector<int> whats) const
{
    if (type == QueryMolecule::OP_NONE)
        return true;
    if (_isOperator(type))
        return everyChild(*this, [&](const Node& c) { return c.hasNoConstraintExcept(whats); });
    return std::find(whats.begin(), whats.end(), type) != whats.end();
}

// The search goes down through AND only, so an OR beneath a NOT is not reported.
bool Node::hasOP_OR() const
{
    if (type == QueryMolecule::OP_OR)
        return true;
    if (type == QueryMolecule::OP_AND)
        return someChild(*this, [](const Node& c) { return c.hasOP_OR(); });
    return false;
}

// ---------------------------------------------------------------- edits

void Node::removeConstraints(int what)
{
    if (type == what)
    {
        // An atom's fragment sub-query stays with the node; an OP_NONE node never reads it.
        type = QueryMolecule::OP_NONE;
        std::vector<std::unique_ptr<Node>> dropped;
        Node::_detachSubtrees(dropped);
        return;
    }
    if (!_isOperator(type))
        return;
    // Going backwards, a removal shifts only children already visited.
    for (int i = children.size() - 1; i >= 0; i--)
    {
        // A child operator that loses all its children turns into OP_NONE and is then removed
        // here, so emptiness travels upwards. An operator left with one child stays an operator.
        child(i)->removeConstraints(what);
        if (child(i)->type == QueryMolecule::OP_NONE)
            children.remove(i);
    }
    if (children.size() == 0)
        type = QueryMolecule::OP_NONE;
}

// Children come before the node itself, so _optimize runs on a node whose subtrees are already
// simplified. On a cancel the children done so far stay optimized.
void Node::optimize()
{
    if (type == QueryMolecule::OP_NONE)
        return;
    if (_isOperator(type))
    {
        // One operator may hold any number of children, each maybe a recursive SMARTS
        // that its optimization copies in.
        CancellationPoll cancellation;
        for (int i = 0; i < children.size(); i++)
        {
            if (cancellation.cancelled())
                throw QueryMolecule::Error("optimizing the query has been cancelled: %s", cancellation.message());
            child(i)->optimize();
        }
    }
    _optimize();
}

// ---------------------------------------------------------------- Atom

QueryMolecule::Atom::Atom() : Node(OP_NONE), min_value(0), max_value(0), template_occurrence(0)
{
}

QueryMolecule::Atom::Atom(int type_, int value_)
    : Node(type_), min_value(value_), max_value(value_), template_occurrence(0)
{
    // Node and its memory count already exist here; a throw destroys that base, which gives the
    // count back.
    if (!isRangeKind(type_))
        throw Error("bad type: %d", type_);
}

// Both bounds are inclusive. Neither the kind nor their order is checked, and with min above max
// valueWithinRange refuses every number.
QueryMolecule::Atom::Atom(int type_, int min, int max)
    : Node(type_), min_value(min), max_value(max), template_occurrence(0)
{
}

QueryMolecule::Atom::Atom(int type_, std::unique_ptr<QueryMolecule> fragment_)
    : Node(type_), min_value(0), max_value(0), template_occurrence(0)
{
    if (type_ != OP_ATOM_FRAGMENT)
        throw Error("bad type: %d", type_);
    fragment = std::move(fragment_);
}

QueryMolecule::Atom::Atom(int type_, const char* text_)
    : Node(type_), min_value(0), max_value(0), template_occurrence(0)
{
    if (type_ != OP_ATOM_PSEUDO && type_ != OP_ATOM_TEMPLATE && type_ != OP_ATOM_RESERVED_TEXT)
        throw Error("bad type: %d", type_);
    text.readString(text_ != nullptr ? text_ : "", true);
}

// The fragment's trees join the children before the fragment goes, so that the iterative
// destruction of Node also covers chains of nested sub-queries.
QueryMolecule::Atom::~Atom()
{
    if (!fragment)
        return;
    std::vector<std::unique_ptr<Node>> trees;
    Atom::_detachSubtrees(trees);
    // Trees from children and from the fragment alike end up in children. That list belongs to the
    // Node base, which is destroyed last, so ~Node takes them apart one by one after the emptied
    // fragment is gone.
    for (auto& tree : trees)
        children.add(std::move(tree));
}

void QueryMolecule::Atom::_detachSubtrees(std::vector<std::unique_ptr<Node>>& out)
{
    Node::_detachSubtrees(out);
    if (!fragment)
        return;
    // release leaves null slots behind, so the indices stay valid during the loop. Only atom trees
    // are taken; bond trees go with the fragment.
    PtrArray<Atom>& trees = fragment->atom_trees;
    for (int i = 0; i < trees.size(); i++)
        if (trees.getPtr(i) != nullptr)
            out.push_back(trees.release(i));
}

std::unique_ptr<QueryMolecule::Atom> QueryMolecule::Atom::und(std::unique_ptr<Atom> a, std::unique_ptr<Atom> b)
{
    // The cast holds as the result is one of the Atom operands or a node from Atom::_neu; release
    // passes ownership through it.
    return std::unique_ptr<Atom>(static_cast<Atom*>(_und(std::move(a), std::move(b)).release()));
}

std::unique_ptr<QueryMolecule::Atom> QueryMolecule::Atom::oder(std::unique_ptr<Atom> a, std::unique_ptr<Atom> b)
{
    return std::unique_ptr<Atom>(static_cast<Atom*>(_oder(std::move(a), std::move(b)).release()));
}

std::unique_ptr<QueryMolecule::Atom> QueryMolecule::Atom::nicht(std::unique_ptr<Atom> a)
{
    return std::unique_ptr<Atom>(static_cast<Atom*>(_nicht(std::move(a)).release()));
}

QueryMolecule::Atom* QueryMolecule::Atom::child(int index) const
{
    return static_cast<Atom*>(Node::child(index));
}

std::unique_ptr<Node> QueryMolecule::Atom::_neu() const
{
    return std::make_unique<Atom>();
}

// The first atom of the sub-query stands for this atom, so its tree answers the value questions;
// the other atoms of the sub-query are not consulted. Null is returned if the node is no fragment
// or the sub-query is absent or empty.
const QueryMolecule::Atom* QueryMolecule::Atom::_fragmentRoot() const
{
    if (type != OP_ATOM_FRAGMENT || !fragment || fragment->vertexCount() == 0)
        return nullptr;
    return fragment->atom_trees.getPtr(fragment->vertexBegin());
}

bool QueryMolecule::Atom::valueWithinRange(int v) const
{
    return min_value <= v && v <= max_value;
}

// A leaf of another kind says nothing about what and refuses nothing, unless it is a fragment,
// which passes the question to its root.
bool QueryMolecule::Atom::_possibleValue(int what, int v) const
{
    if (type == what)
        return valueWithinRange(v);
    if (const Atom* root = _fragmentRoot())
        return root->possibleValue(what, v);
    return true;
}

// A plain leaf constrains one kind, so one half of the pair is judged and the other accepted; if
// what1 equals what2, value1 decides.
bool QueryMolecule::Atom::_possibleValuePair(int what1, int value1, int what2, int value2) const
{
    if (type == what1)
        return valueWithinRange(value1);
    if (type == what2)
        return valueWithinRange(value2);
    if (const Atom* root = _fragmentRoot())
        return root->possibleValuePair(what1, value1, what2, value2);
    return true;
}

bool QueryMolecule::Atom::_sureValue(int what, int& v) const
{
    // A range counts as sure when it has shrunk to one number: 2..2 gives 2, 2..3 gives false.
    if (type == what && min_value == max_value)
    {
        v = min_value;
        return true;
    }
    if (const Atom* root = _fragmentRoot())
        return root->sureValue(what, v);
    return false;
}

bool QueryMolecule::Atom::_sureValueBelongs(int what, const int* values, int count) const
{
    if (type != what)
        return false;
    for (int i = 0; i < count; i++)
        if (!valueWithinRange(values[i]))
            return false;
    return true;
}

// Replaces a one-atom sub-query by that atom's tree, so its constraints become visible to methods
// that do not enter fragments, such as hasConstraint. Sub-queries with more atoms stay, as their
// bonds and neighbours would be lost.
void QueryMolecule::Atom::_optimize()
{
    if (type != OP_ATOM_FRAGMENT || !fragment || fragment->vertexCount() != 1)
        return;
    // The sub-query leaves this node before the copy, which replaces the fragment field.
    std::unique_ptr<QueryMolecule> sub = std::move(fragment);
    const Atom* root = sub->atom_trees.getPtr(sub->vertexBegin());
    if (root == nullptr)
    {
        fragment = std::move(sub);
        return;
    }
    copy(*root);
}

bool QueryMolecule::Atom::hasConstraintWithValue(int what, int v) const
{
    // The leaf must be pinned to v; a range 1..3 does not count for 2. Leaves under NOT count as
    // well.
    if (type == what)
        return min_value == v && max_value == v;
    if (!_isOperator(type))
        return false;
    for (int i = 0; i < children.size(); i++)
        if (child(i)->hasConstraintWithValue(what, v))
            return true;
    return false;
}

QueryMolecule::Atom* QueryMolecule::Atom::_findSureConstraint(int what, int& count)
{
    if (type == what)
    {
        count++;
        return this;
    }
    if (type == OP_AND || type == OP_OR)
    {
        Atom* found = nullptr;
        for (int i = 0; i < children.size(); i++)
        {
            // The loop has no early exit: count must cover the whole tree for sureConstraint to
            // tell one leaf from several.
            Atom* leaf = child(i)->_findSureConstraint(what, count);
            if (leaf != nullptr)
                found = leaf;
        }
        return found;
    }
    if (type == OP_NOT)
    {
        // Leaves under NOT are counted but never returned.
        for (int i = 0; i < children.size(); i++)
            child(i)->_findSureConstraint(what, count);
    }
    return nullptr;
}

// Returns the leaf only if the kind occurs once in the tree. A second occurrence, even under NOT,
// gives null, and so does a single one under NOT.
QueryMolecule::Atom* QueryMolecule::Atom::sureConstraint(int what)
{
    int count = 0;
    Atom* leaf = _findSureConstraint(what, count);
    return count == 1 ? leaf : nullptr;
}

// Sets both bounds of the first matching leaf, depth first, and stops; false means there was none.
// NOT is passed through like the other operators.
bool QueryMolecule::Atom::updateConstraintWithValue(int what, int v)
{
    if (type == what)
    {
        min_value = v;
        max_value = v;
        return true;
    }
    for (int i = 0; i < children.size(); i++)
        if (child(i)->updateConstraintWithValue(what, v))
            return true;
    return false;
}

std::unique_ptr<QueryMolecule::Atom> QueryMolecule::Atom::clone() const
{
    auto copyOf = std::make_unique<Atom>();
    copyOf->copy(*this);
    return copyOf;
}

void QueryMolecule::Atom::copy(const Atom& other)
{
    if (&other == this)
        return;
    // Everything is built from other before this node changes: other may be a descendant
    // of this node or live in its fragment.
    std::unique_ptr<QueryMolecule> newFragment;
    if (other.fragment)
    {
        newFragment = std::make_unique<QueryMolecule>();
        newFragment->clone(*other.fragment, nullptr, nullptr, 0);
        newFragment->fragment_smarts.copy(other.fragment->fragment_smarts);
    }
    // An operator may hold any number of children, each maybe a recursive SMARTS whose
    // molecule is copied in turn; a poll every 64 of them keeps a cancel in reach.
    std::vector<std::unique_ptr<Atom>> newChildren;
    CancellationPoll cancellation(64);
    for (int i = 0; i < other.children.size(); i++)
    {
        // The node has not been changed at this point, so a cancel leaves it as it was.
        if (cancellation.cancelled())
            throw Error("copying the query has been cancelled: %s", cancellation.message());
        newChildren.push_back(other.child(i)->clone());
    }
    Array<char> newText;
    newText.copy(other.text);

    const int newType = other.type;
    const int newMin = other.min_value;
    const int newMax = other.max_value;
    const int newOccurrence = other.template_occurrence;

    // The old parts live in these locals until the function returns. If other is one of them, it
    // stays valid to the end, and the new children go into an emptied list.
    std::vector<std::unique_ptr<Node>> old;
    Atom::_detachSubtrees(old);
    std::unique_ptr<QueryMolecule> oldFragment = std::move(fragment);

    type = newType;
    min_value = newMin;
    max_value = newMax;
    template_occurrence = newOccurrence;
    fragment = std::move(newFragment);
    text.copy(newText);
    for (auto& c : newChildren)
        children.add(std::move(c));
}

// ---------------------------------------------------------------- Bond

QueryMolecule::Bond::Bond() : Node(OP_NONE), value(0), direction(0)
{
}

QueryMolecule::Bond::Bond(int type_) : Node(type_), value(0), direction(0)
{
}

// A Bond holds one value, not a range, and accepts any type unchecked.
QueryMolecule::Bond::Bond(int type_, int value_) : Node(type_), value(value_), direction(0)
{
}

QueryMolecule::Bond::Bond(int type_, int value_, int direction_) : Node(type_), value(value_), direction(direction_)
{
}

std::unique_ptr<QueryMolecule::Bond> QueryMolecule::Bond::und(std::unique_ptr<Bond> a, std::unique_ptr<Bond> b)
{
    // As in Atom::und, the cast holds because Bond::_neu makes the new operator nodes.
    return std::unique_ptr<Bond>(static_cast<Bond*>(_und(std::move(a), std::move(b)).release()));
}

std::unique_ptr<QueryMolecule::Bond> QueryMolecule::Bond::oder(std::unique_ptr<Bond> a, std::unique_ptr<Bond> b)
{
    return std::unique_ptr<Bond>(static_cast<Bond*>(_oder(std::move(a), std::move(b)).release()));
}

std::unique_ptr<QueryMolecule::Bond> QueryMolecule::Bond::nicht(std::unique_ptr<Bond> a)
{
    return std::unique_ptr<Bond>(static_cast<Bond*>(_nicht(std::move(a)).release()));
}

QueryMolecule::Bond* QueryMolecule::Bond::child(int index) const
{
    return static_cast<Bond*>(Node::child(index));
}

std::unique_ptr<QueryMolecule::Bond> QueryMolecule::Bond::clone() const
{
    auto copyOf = std::make_unique<Bond>(type, value, direction);
    for (int i = 0; i < children.size(); i++)
        copyOf->children.add(child(i)->clone());
    return copyOf;
}

std::unique_ptr<Node> QueryMolecule::Bond::_neu() const
{
    return std::make_unique<Bond>();
}

bool QueryMolecule::Bond::_possibleValue(int what, int v) const
{
    if (type == what)
        return v == value;
    return true;
}

bool QueryMolecule::Bond::_possibleValuePair(int what1, int value1, int what2, int value2) const
{
    if (type == what1)
        return value1 == value;
    if (type == what2)
        return value2 == value;
    // A leaf of a third kind refuses the pair unless it is OP_BOND_ANY, whereas _possibleValue
    // accepts a leaf of another kind.
    return type == OP_BOND_ANY;
}

bool QueryMolecule::Bond::_sureValue(int what, int& v) const
{
    // With a single value per leaf, a matching kind is already sure; Atom has to compare its
    // bounds first.
    if (type != what)
        return false;
    v = value;
    return true;
}

bool QueryMolecule::Bond::_sureValueBelongs(int, const int*, int) const
{
    throw BaseMolecule::Error("not implemented");
}
