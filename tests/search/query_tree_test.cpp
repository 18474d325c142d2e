// The constraint-tree algebra: combinators, possible/sure questions, negation, edits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "query_tree_text.h"

using namespace velmor;
using namespace query_tree_text;

namespace
{
    // Short names for the constraint kinds, so that each case fits on a line. They are plain ints
    // because the query methods take the kind as an int.
    constexpr int EL = QueryMolecule::OP_ATOM_ELEMENT;
    constexpr int CH = QueryMolecule::OP_ATOM_CHARGE;
    constexpr int ISO = QueryMolecule::OP_ATOM_ISOTOPE;
    constexpr int IH = QueryMolecule::OP_ATOM_IMPLICIT_H;
    constexpr int RB = QueryMolecule::OP_ATOM_RING_BONDS;
    constexpr int ORDER = QueryMolecule::OP_BOND_ORDER;
    constexpr int TOPOLOGY = QueryMolecule::OP_BOND_TOPOLOGY;

    // Renders the answer as text so that "no sure value" stays distinct from every number. This
    // matters for "or()", where the call succeeds with -1, a result that a numeric marker for
    // failure would hide.
    std::string sure(const QueryMolecule::Node& node, int kind)
    {
        int value = 0;
        return node.sureValue(kind, value) ? std::to_string(value) : "none";
    }

    // Asks the same tree about several values and joins the answers in the order given. Range ends
    // are inclusive: "ch-1..1" asked for -2, -1, 1, 2 gives "false true true false".
    std::string possible(const char* tree, int kind, std::vector<int> values)
    {
        auto node = atom(tree);
        std::string out;
        for (int v : values)
            out += (out.empty() ? "" : " ") + yesNo(node->possibleValue(kind, v));
        return out;
    }

    // Removal can empty the root itself, in which case the dump reads "none": "not(ch1)" without
    // its charge leaves no operand to negate, so the operator goes too.
    std::string removed(const char* tree, int kind)
    {
        auto node = atom(tree);
        node->removeConstraints(kind);
        return dump(node);
    }

    // A fragment leaf over a sub-query of the given atom trees, in a chain of single bonds.
    std::unique_ptr<Atom> fragmentOf(std::vector<const char*> trees)
    {
        auto sub = std::make_unique<QueryMolecule>();
        // -1 means there is no earlier atom, so the first atom gets no bond. An empty list leaves
        // a sub-query without atoms, which the empty-fragment case relies on.
        int previous = -1;
        for (const char* tree : trees)
        {
            const int index = sub->addAtom(atom(tree));
            if (previous >= 0)
                sub->addBond(previous, index, 1);
            previous = index;
        }
        // The text is "C" whatever the atoms are. The clone case builds on this: its atom is
        // nitrogen, so finding "C" in the copy shows that the text was copied and not written anew
        // from the atoms.
        sub->fragment_smarts.readString("C", true);
        return std::make_unique<Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(sub));
    }

    // The work sits in a callable so that it runs inside the test loop, under its own trace, and
    // not while the table is initialised. Returning text lets dumps, yes/no answers and error
    // messages share one comparison.
    struct Case
    {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    };

    // "none" means no constraint, so it is neutral in an AND and absorbs an OR. Operators of the
    // same kind are merged instead of nested: the second operator's children are taken from its
    // end, so and(el1,el2) with and(el3,el4) gives el1,el2,el4,el3. A leaf joined to an existing
    // AND is appended to it even when it was the first operand. Child order therefore can't be
    // assumed to follow argument order.
    const Case CASES[] = {
        // AND, OR, NOT combinators
        {"UndWithNoneFirstGivesTheOther", [] { return dump(Atom::und(atom("none"), atom("el6"))); }, "el6"},
        {"UndWithNoneSecondGivesTheFirst", [] { return dump(Atom::und(atom("el6"), atom("none"))); }, "el6"},
        {"OderWithNoneFirstGivesNone", [] { return dump(Atom::oder(atom("none"), atom("el6"))); }, "none"},
        {"OderWithNoneSecondGivesNone", [] { return dump(Atom::oder(atom("el6"), atom("none"))); }, "none"},
        {"UndOfTwoLeavesMakesAnd", [] { return dump(Atom::und(atom("el6"), atom("ch1"))); }, "and(el6,ch1)"},
        {"UndOfTwoAndsTakesSecondChildrenFromTheEnd",
         [] { return dump(Atom::und(atom("and(el1,el2)"), atom("and(el3,el4)"))); }, "and(el1,el2,el4,el3)"},
        {"UndOfLeafAndAndAppendsLeafToAnd", [] { return dump(Atom::und(atom("el5"), atom("and(el3,el4)"))); },
         "and(el3,el4,el5)"},
        {"UndOfAndAndLeafAppendsLeaf", [] { return dump(Atom::und(atom("and(el6,ch1)"), atom("iso13"))); },
         "and(el6,ch1,iso13)"},
        {"OderOfTwoOrsMergesThem", [] { return dump(Atom::oder(atom("or(el6,el7)"), atom("or(el8,el9)"))); },
         "or(el6,el7,el9,el8)"},
        {"OderOfAndsNestsThem", [] { return dump(Atom::oder(atom("and(el6,ch1)"), atom("el7"))); },
         "or(and(el6,ch1),el7)"},
        {"NichtWrapsLeaf", [] { return dump(Atom::nicht(atom("el6"))); }, "not(el6)"},
        {"NichtOfNoneIsNotNone", [] { return dump(Atom::nicht(atom("none"))); }, "not(none)"},
        {"NichtOfNichtReturnsTheOperandItself",
         [] {
             auto leaf = atom("el6");
             // The address is taken before the leaf is moved away and is only compared. Equality
             // shows that the double negation hands back the very node it was given, with no copy
             // and no wrapper left.
             const Atom* original = leaf.get();
             return yesNo(Atom::nicht(Atom::nicht(std::move(leaf))).get() == original);
         },
         "true"},
        {"BondUndMakesAnd", [] { return dump(Bond::und(bond("ord1"), bond("top1"))); }, "and(ord1,top1)"},
        {"BondOderOfNoneIsNone", [] { return dump(Bond::oder(bond("ord1"), bond("none"))); }, "none"},
        {"NullOperandIsRefused", [] { return errorOf([] { Atom::und(nullptr, atom("el6")); }); },
         "ptr array: add(): null unique_ptr is not allowed; use expand() for null slots"},

        // possible and sure values
        {"NotElementRejectsOnlyThatElement", [] { return possible("not(el6)", EL, {6, 7}); }, "false true"},
        {"NotChargeRangeAcceptsValuesInside", [] { return possible("not(ch-1..1)", CH, {0, 2}); }, "true true"},
        {"RangeLeafAcceptsItsRange", [] { return possible("ch-1..1", CH, {-2, -1, 1, 2}); },
         "false true true false"},
        {"UnrelatedLeafAcceptsAnything", [] { return possible("iso13", EL, {6}); }, "true"},
        {"ConflictingAndAcceptsNoElement", [] { return possible("and(el6,el7)", EL, {6, 7, 8}); },
         "false false false"},
        {"EmptyOrAcceptsNothing", [] { return possible("or()", EL, {6}); }, "false"},
        {"EmptyAndAcceptsEverything", [] { return possible("and()", EL, {6}); }, "true"},
        {"AndGivesSureElement", [] { return sure(*atom("and(el6,ch0)"), EL); }, "6"},
        {"OrOfDifferentElementsIsNotSure", [] { return sure(*atom("or(el6,el7)"), EL); }, "none"},
        {"OrOfSameElementIsSure", [] { return sure(*atom("or(el6,el6)"), EL); }, "6"},
        {"OrWithChildWithoutValueIsNotSure", [] { return sure(*atom("or(el6,ch1)"), EL); }, "none"},
        {"EmptyOrIsSureMinusOne", [] { return sure(*atom("or()"), EL); }, "-1"},
        {"ConflictingAndIsNotSure", [] { return sure(*atom("and(el6,el7)"), EL); }, "none"},
        {"RangeIsNeverSure", [] { return sure(*atom("ch-1..1"), CH); }, "none"},
        {"DoubleNegationIsSure", [] { return sure(*atom("not(not(el6))"), EL); }, "6"},
        {"NegatedLeafIsNotSure", [] { return sure(*atom("not(el6)"), EL); }, "none"},
        {"NegatedOrOfNegationsIsSureWhenAllAgree", [] { return sure(*atom("not(or(not(el6),not(el6)))"), EL); },
         "6"},
        {"PairAcceptsBothValuesTogether",
         [] {
             // Both values are tested together: element 6 passes in each question, but charge 0
             // fails the ch1 leaf, and one failing child is enough to reject the pair.
             auto node = atom("and(el6,ch1)");
             return yesNo(node->possibleValuePair(EL, 6, CH, 1)) + " " + yesNo(node->possibleValuePair(EL, 6, CH, 0));
         },
         "true false"},
        {"NegatedPairRejectsExactlyThatPair",
         [] {
             // Negating a pair excludes only the combination. Carbon with charge 0 stays possible
             // because the charge part already differs from the negated one; testing the two
             // values separately could not express this.
             auto node = atom("not(and(el6,ch1))");
             return yesNo(node->possibleValuePair(EL, 6, CH, 1)) + " " + yesNo(node->possibleValuePair(EL, 6, CH, 0));
         },
         "false true"},
        {"NegatedElementPairRejectsElementWithAnyCharge",
         [] {
             // No leaf restricts the charge here, so it can't rescue element 6, while element 7
             // passes.
             auto node = atom("not(el6)");
             return yesNo(node->possibleValuePair(EL, 6, CH, 0)) + " " + yesNo(node->possibleValuePair(EL, 7, CH, 0));
         },
         "false true"},
        {"SureValueBelongsWhenRangeHoldsEveryValue",
         [] {
             // The question is whether the leaf's range holds every listed value, not whether the
             // list covers the range. So 2..4 with {4} is true, and with {2, 5} it is false
             // because 5 lies outside.
             auto node = atom("and(el6,rb2..4)");
             const int four[] = {4};
             const int twoAndFive[] = {2, 5};
             return yesNo(node->sureValueBelongs(RB, four, 1)) + " " + yesNo(node->sureValueBelongs(RB, twoAndFive, 2));
         },
         "true false"},
        {"SureValueBelongsOfOrNeedsEveryChild",
         [] {
             // An atom may match through any alternative, so each one has to satisfy the list. The
             // el7 branch fails for {6}, while two el6 branches pass.
             const int six[] = {6};
             return yesNo(atom("or(el6,el7)")->sureValueBelongs(EL, six, 1)) + " " +
                    yesNo(atom("or(el6,el6)")->sureValueBelongs(EL, six, 1));
         },
         "false true"},
        {"SureValueBelongsUnderNotIsFalse",
         [] {
             const int six[] = {6};
             return yesNo(atom("not(el6)")->sureValueBelongs(EL, six, 1));
         },
         "false"},
        {"BondOrderOrAcceptsItsOrders",
         [] {
             // For an OR one accepting alternative suffices: order 4 is found in the second leaf,
             // and order 2 in neither.
             auto node = bond("or(ord1,ord4)");
             return yesNo(node->possibleValue(ORDER, 4)) + " " + yesNo(node->possibleValue(ORDER, 2));
         },
         "true false"},
        {"BondSureOrder", [] { return sure(*bond("and(ord2,top1)"), ORDER); }, "2"},
        {"BondHighlightingLeafRejectsOrderTopologyPair",
         [] {
             // A leaf of a kind unrelated to order or topology rejects the pair, unlike "bany",
             // which accepts it. For a single value on atoms an unrelated leaf does not reject:
             // iso13 leaves element 6 possible.
             Bond highlighted(QueryMolecule::OP_HIGHLIGHTING, 1);
             return yesNo(highlighted.possibleValuePair(ORDER, 1, TOPOLOGY, 1)) + " " +
                    yesNo(bond("bany")->possibleValuePair(ORDER, 1, TOPOLOGY, 1));
         },
         "false true"},

        // Negation of no constraint, and unsupported questions
        {"NegatedNoneRejectsPossibleValue", [] { return errorOf([] { atom("not(none)")->possibleValue(EL, 6); }); },
         "molecule: possibleValueInv(OP_NONE) not implemented"},
        {"NegatedNoneRejectsPair",
         [] { return errorOf([] { atom("not(none)")->possibleValuePair(EL, 6, CH, 0); }); },
         "molecule: possibleValuePairInv(OP_NONE) not implemented"},
        {"NegatedNoneRejectsSureValue",
         [] {
             return errorOf([] {
                 // Only an output slot. The call is expected to throw, so the variable is never
                 // read and needs no initial value.
                 int v;
                 atom("not(none)")->sureValue(EL, v);
             });
         },
         "molecule: sureValueInv(OP_NONE) not implemented"},
        {"NegatedNoneRejectsSureValueBelongs",
         [] {
             return errorOf([] {
                 const int six[] = {6};
                 atom("not(none)")->sureValueBelongs(EL, six, 1);
             });
         },
         "molecule: sureValueBelongsInv(OP_NONE) not implemented"},
        {"BondSureValueBelongsIsNotImplemented",
         [] {
             // Unlike the atom cases, no negation is involved: the question is refused for bonds
             // even on a plain order leaf.
             return errorOf([] {
                 const int one[] = {1};
                 bond("ord1")->sureValueBelongs(ORDER, one, 1);
             });
         },
         "molecule: not implemented"},

        // Structure questions
        {"HasConstraintLooksUnderNot", [] { return yesNo(atom("and(el6,not(ch1))")->hasConstraint(CH)); }, "true"},
        {"HasNoConstraintExceptCountsNoneAsAllowed",
         [] { return yesNo(atom("and(el6,none,not(el7))")->hasNoConstraintExcept(EL)); }, "true"},
        {"HasNoConstraintExceptSeesOtherKinds",
         [] {
             // Exercises the three ways to name the allowed kinds: one, two, or a list. The ch1
             // leaf breaks only the first. In the last, ISO is allowed but absent from the tree,
             // which does no harm.
             auto node = atom("and(el6,ch1)");
             return yesNo(node->hasNoConstraintExcept(EL)) + " " + yesNo(node->hasNoConstraintExcept(EL, CH)) + " " +
                    yesNo(node->hasNoConstraintExcept(std::vector<int>{ISO, CH, EL}));
         },
         "false true true"},
        {"HasOrUnderAnd", [] { return yesNo(atom("and(el6,or(el6,el7))")->hasOP_OR()); }, "true"},
        {"HasOrIgnoresNegatedOr", [] { return yesNo(atom("not(or(el6,el7))")->hasOP_OR()); }, "false"},
        {"HasConstraintWithValueNeedsExactValue",
         [] {
             // The search goes below a negation, so ch1 under NOT is found. A range that merely
             // contains the value doesn't count: -1..1 includes 1, but its bounds are not both 1.
             return yesNo(atom("and(el6,not(ch1))")->hasConstraintWithValue(CH, 1)) + " " +
                    yesNo(atom("ch-1..1")->hasConstraintWithValue(CH, 1));
         },
         "true false"},
        {"SureConstraintFindsSingleLeaf", [] { return dump(atom("and(el6,ch1)")->sureConstraint(CH)->clone()); },
         "ch1"},
        {"SureConstraintRefusesTwoLeaves",
         [] { return yesNo(atom("and(ch1,or(el6,ch2))")->sureConstraint(CH) == nullptr); }, "true"},
        {"SureConstraintRefusesLeafUnderNot",
         [] { return yesNo(atom("and(el6,not(ch1))")->sureConstraint(CH) == nullptr); }, "true"},
        {"UpdateConstraintWithValueEntersNot",
         [] {
             // The new value is set on the leaf in place and the surrounding NOT is kept, so the
             // meaning changes from "not one" to "not three" implicit hydrogens. The return value
             // tells whether such a leaf was found.
             auto node = atom("and(el6,not(ih1))");
             const bool found = node->updateConstraintWithValue(IH, 3);
             return yesNo(found) + " " + dump(node);
         },
         "true and(el6,not(ih3))"},
        {"UpdateConstraintWithValueWithoutLeaf", [] { return yesNo(atom("el6")->updateConstraintWithValue(IH, 3)); },
         "false"},

        // removeConstraints
        {"RemoveDropsLeafUnderNot", [] { return removed("and(el6,not(ch1))", CH); }, "and(el6)"},
        {"RemoveOfOnlyLeafUnderNotLeavesNone", [] { return removed("not(ch1)", CH); }, "none"},
        {"RemoveOfRootLeafLeavesNone", [] { return removed("ch1", CH); }, "none"},
        {"RemoveTakesAlternativeOutOfOr", [] { return removed("or(ch1,el6)", CH); }, "or(el6)"},
        {"RemoveOfAbsentKindChangesNothing", [] { return removed("and(el6,el7)", CH); }, "and(el6,el7)"},
        {"RemoveEmptiesWholeOperator", [] { return removed("and(ch1,or(ch2,ch3))", CH); }, "none"},
        {"RemoveFromBondTree",
         [] {
             // Operators that hold no topology leaf must come through unchanged, so the expected
             // tree keeps both the NOT and the OR and loses only the last child.
             auto node = bond("and(not(ord4),or(ord1,ord2),top1)");
             node->removeConstraints(TOPOLOGY);
             return dump(node);
         },
         "and(not(ord4),or(ord1,ord2))"},

        // Fragment leaves
        {"FragmentForwardsToFirstAtom",
         [] {
             // Only the first atom of the sub-query answers for the leaf, since that is the atom a
             // recursive pattern is anchored on. The oxygen in second place has no influence: 6 is
             // possible and sure, 7 is not.
             auto leaf = fragmentOf({"el6", "el8"});
             return yesNo(leaf->possibleValue(EL, 6)) + " " + yesNo(leaf->possibleValue(EL, 7)) + " " + sure(*leaf, EL);
         },
         "true false 6"},
        {"EmptyFragmentAcceptsEverything", [] { return yesNo(fragmentOf({})->possibleValue(EL, 7)); }, "true"},
        {"OptimizeInlinesSingleAtomFragment",
         [] {
             // A sub-query of one atom says nothing beyond that atom's own constraints, so its
             // tree can take the place of the fragment leaf. The OR stays nested in the AND.
             auto node = Atom::und(atom("ch1"), fragmentOf({"or(el6,el7)"}));
             node->optimize();
             return dump(node);
         },
         "and(ch1,or(el6,el7))"},
        {"OptimizeKeepsLargerFragment",
         [] {
             // Two bonded atoms can't be expressed as constraints on a single atom, so the leaf
             // has to survive optimize().
             auto node = fragmentOf({"el6", "el8"});
             node->optimize();
             return dump(node);
         },
         "fragment"},
        {"CloneCopiesFragmentWithItsSmarts",
         [] {
             // The source is a temporary that is destroyed at the end of this statement. The
             // checks below therefore work only if the clone owns its own sub-query, including the
             // text.
             auto copy = fragmentOf({"el7"})->clone();
             return yesNo(copy->possibleValue(EL, 7)) + " " + std::string(copy->fragment->fragment_smarts.ptr());
         },
         "true C"},

        // Constructors, copies
        {"RangeConstructorRefusesOperator", [] { return errorOf([] { Atom(QueryMolecule::OP_AND, 1); }); },
         "query atom: bad type: 1"},
        {"RangeConstructorRefusesFragmentKind", [] { return errorOf([] { Atom(QueryMolecule::OP_ATOM_FRAGMENT, 1); }); },
         "query atom: bad type: 23"},
        {"TextConstructorRefusesElement", [] { return errorOf([] { Atom(QueryMolecule::OP_ATOM_ELEMENT, "C"); }); },
         "query atom: bad type: 5"},
        {"FragmentConstructorRefusesOtherKinds",
         [] { return errorOf([] { Atom(QueryMolecule::OP_ATOM_PSEUDO, std::make_unique<QueryMolecule>()); }); },
         "query atom: bad type: 6"},
        {"TextConstructorKeepsText", [] { return dump(Atom(QueryMolecule::OP_ATOM_PSEUDO, "Ab").clone()); },
         "pseudo:Ab"},
        {"CloneIsIndependent",
         [] {
             auto original = atom("and(el6,not(ch1))");
             auto copy = original->clone();
             // Changes the deepest leaf, so a clone that shared nodes at any level would alter the
             // first dump too. The resulting range 5..1 is just a visible mark; no value is asked
             // of it.
             copy->child(1)->child(0)->min_value = 5;
             return dump(original) + " " + dump(copy);
         },
         "and(el6,not(ch1)) and(el6,not(ch5..1))"},
        {"CopyFromOwnDescendant",
         [] {
             auto node = atom("and(el6,or(el7,el8))");
             // The source is part of the tree being overwritten. copy() has to take what it needs
             // from it before the old children are released, or it would read a destroyed node.
             node->copy(*node->child(1));
             return dump(node);
         },
         "or(el7,el8)"},
    };

    TEST(QueryTreeTest, AlgebraCases)
    {
        for (const Case& c : CASES)
        {
            // Names the failing case in the output, as all cases share the single assertion below.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.run(), c.expected);
        }
    }

    // A hostile SMARTS can nest negations and conjunctions arbitrarily deep; taking such a
    // tree apart must not recurse once per level.
    TEST(QueryTreeTest, DestroysDegenerateDeepTree)
    {
        std::unique_ptr<Atom> tree = atom("el6");
        // The NOT at each level is what keeps the tree deep. Nested ANDs alone would be merged
        // into one flat node, and nested NOTs alone would cancel; alternating them leaves two
        // operator levels per step, 400000 in total.
        for (int level = 0; level < 200000; level++)
            tree = Atom::nicht(Atom::und(atom("ch1"), std::move(tree)));
        // Confirms that the outermost wrapper is still there, so the tree did not collapse while
        // it was built.
        EXPECT_EQ(tree->type, QueryMolecule::OP_NOT);
        // Destroys the tree at a fixed point, before the bond tree is built, so that the two deep
        // trees are never alive together.
        tree.reset();

        std::unique_ptr<Bond> bonds = bond("ord1");
        // The same construction with OR in place of AND, since bond trees are taken apart through
        // their own node type.
        for (int level = 0; level < 200000; level++)
            bonds = Bond::nicht(Bond::oder(bond("ord2"), std::move(bonds)));
        bonds.reset();
    }
}
