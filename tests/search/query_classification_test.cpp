// Query bond types, atom lists and generic atoms recognised in constraint trees, and the
// trees built from query bond types.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "query_tree_text.h"

using namespace velmor;
using namespace query_tree_text;

namespace
{
    // Opens the protected decomposition helpers to the tests.
    struct Classifier : QueryMolecule
    {
        using QueryMolecule::_tryToConvertToList;
    };

    // Joins the numbers with commas and no spaces. The order is kept, so the expected texts also
    // pin the order in which the parser collected the elements.
    std::string listText(const Array<int>& list)
    {
        std::string text;
        for (int i = 0; i < list.size(); i++)
            text += (i > 0 ? "," : "") + std::to_string(list[i]);
        return text;
    }

    // Prints constraint nodes where listText prints numbers, so an entry may be something other
    // than an element, such as pseudo:Ab.
    std::string itemsText(const std::vector<std::unique_ptr<Atom>>& items)
    {
        std::string text;
        for (const auto& item : items)
            text += (text.empty() ? "" : ",") + dump(*item);
        return text;
    }

    // The constraints are printed without their map keys. A std::map is walked in ascending key
    // order, so the text does not depend on where the properties stood in the tree: alternatives
    // written as and(el6,ch1,iso13) and and(iso13,el7,ch1) still give ch1,iso13.
    std::string propertiesText(const std::map<int, std::unique_ptr<Atom>>& properties)
    {
        std::string text;
        for (const auto& entry : properties)
            text += (text.empty() ? "" : ",") + dump(*entry.second);
        return text;
    }

    // Uses the overload without direction. It takes the alternatives in either order, so
    // or(ord4,ord1) is 6, and gives 8 when no order is constrained, as for top1. A plain ord1
    // gives -1.
    std::string bondType(const char* tree)
    {
        // The temporary tree lives until the end of this full expression, which is long enough for
        // the call.
        return std::to_string(QueryMolecule::getQueryBondType(*bond(tree)));
    }

    // Uses the overload that also reports direction and negation. It names plain orders, so ord2/1
    // is type 2 with direction 1, but it is stricter about shape: or(ord1,ord4) is 6 while
    // or(ord4,ord1) is -1, and and(top1) is -1.
    std::string bondTypeWithDirection(const char* tree)
    {
        // Both outputs start from neutral values, so a call that leaves them alone prints dir 0
        // and no negation.
        int direction = 0;
        bool negated = false;
        const int type = QueryMolecule::getQueryBondType(*bond(tree), direction, negated);
        return std::to_string(type) + " dir " + std::to_string(direction) + (negated ? " negated" : "");
    }

    // Gives the text of the built tree, or the error message if creation failed, so both outcomes
    // fit one expected string. Type 5 with topology 1 gives and(not(ord4),or(ord1,ord2),top1). A
    // direction survives on type 2 but is dropped on type 6, and topology 3 comes out as top2.
    std::string created(int type, int topology, int direction)
    {
        std::string text;
        // The text is assigned inside the lambda, so it stays empty when creation throws, and the
        // message is returned in its place.
        const std::string error = errorOf([&] { text = dump(QueryMolecule::createQueryMoleculeBond(type, topology, direction)); });
        return error == "no error" ? text : error;
    }

    std::string orderTerm(const char* tree)
    {
        // The term comes back as a raw pointer, so the tree is kept in a local until the term has
        // been dumped.
        auto node = bond(tree);
        bool ambiguous = false;
        QueryMolecule::Bond* term = QueryMolecule::getBondOrderTerm(*node, ambiguous);
        // Null alone means that no order is constrained, as for top1. Null with the ambiguous mark
        // means that several orders compete, as for and(ord1,ord2).
        return (term != nullptr ? dump(*term) : std::string("null")) + (ambiguous ? " ambiguous" : "");
    }

    // Gives the code of the tree and then the collected element numbers. The special codes depend
    // on the order of the children: the five halogens followed by hydrogen give 6, while the same
    // six with hydrogen first give 9, a plain list.
    std::string parsed(const char* tree)
    {
        Array<int> list;
        auto node = atom(tree);
        const int code = QueryMolecule::parseQueryAtom(*node, list);
        // A code of -1 means the tree was not recognised, so the list is left out whatever it
        // holds.
        return std::to_string(code) + (code != -1 && list.size() > 0 ? " [" + listText(list) + "]" : "");
    }

    // This parser takes a molecule and an atom index, so the tree is first added to a query. It
    // splits properties from elements: and(not(el6),ch0) is 7 with el6 listed and ch0 as a
    // property, where parseQueryAtom gives -1. The order of alternatives does not matter here, so
    // halogens with hydrogen first still give 6.
    std::string parsedSmarts(const char* tree)
    {
        QueryMolecule query;
        const int index = query.addAtom(atom(tree));
        std::vector<std::unique_ptr<Atom>> list;
        std::map<int, std::unique_ptr<Atom>> properties;
        const int code = QueryMolecule::parseQueryAtomSmarts(query, index, list, properties);
        std::string text = std::to_string(code);
        // The list and the properties are shown whatever the code is, so an expected text of just
        // -1 also requires both to be empty.
        if (!list.empty())
            text += " [" + itemsText(list) + "]";
        if (!properties.empty())
            text += " {" + propertiesText(properties) + "}";
        return text;
    }

    // Covers the step that factors an or of ands into elements plus shared properties:
    // or(and(el6,ch1),and(el7,ch1)) becomes el6,el7 with ch1. Each alternative needs an element
    // and the same properties as the others. A single alternative or a nested operator is refused.
    std::string converted(const char* tree)
    {
        auto node = atom(tree);
        std::vector<std::unique_ptr<Atom>> list;
        // A marker that none of the trees contain. On success the list must hold the new elements
        // without el99; on refusal it must still be exactly el99, which shows that a failed
        // conversion leaves the output as it was.
        list.push_back(atom("el99"));
        std::map<int, std::unique_ptr<Atom>> properties;
        const bool accepted = Classifier::_tryToConvertToList(node.get(), list, properties);
        return yesNo(accepted) + " [" + itemsText(list) + "] {" + propertiesText(properties) + "}";
    }

    // Tells three outcomes apart: null when no single core remains, as for and(el6,el7); itself
    // when the root comes back, as for a leaf or a tree of attributes alone; otherwise the
    // remaining node, so and(el6,ch1,iso13) gives el6. A range such as ch-1..1 is no known
    // attribute, so and(el6,ch-1..1) gives null.
    std::string stripped(const char* tree)
    {
        auto node = atom(tree);
        Atom* core = QueryMolecule::stripKnownAttrs(*node);
        if (core == nullptr)
            return "null";
        // Pointer identity decides this, not equal text, so an unchanged root is not mistaken for
        // a node that prints alike.
        return core == node.get() ? "itself" : dump(*core);
    }

    // The answer depends on the source format, so that is set before the check. With 7, el6 alone
    // is not regular but and(arom2,el6) is. With 0, and(el6,ch1) is regular, while and(el6,ring2)
    // is not.
    std::string regular(const char* tree, int sourceFormat)
    {
        QueryMolecule query;
        query.sourceFormat = sourceFormat;
        const int index = query.addAtom(atom(tree));
        return yesNo(QueryMolecule::queryAtomIsRegular(query, index));
    }

    // Holds for the unconstrained forms any and none, but not for not(el1) or an element list,
    // although those match many elements too.
    std::string special(const char* tree)
    {
        QueryMolecule query;
        const int index = query.addAtom(atom(tree));
        return yesNo(QueryMolecule::queryAtomIsSpecial(query, index));
    }

    // The order matters: parseQueryAtom answers 2 for this sequence, and 6 when el1 follows at its
    // end.
    const char* const HALOGENS = "or(el9,el17,el35,el53,el85)";
    // Seventeen excluded elements without hydrogen among them, so hydrogen still matches and
    // parseQueryAtom answers 8.
    const char* const NOT_NON_METALS = "and(not(el6),not(el7),not(el8),not(el9),not(el15),not(el16),not(el17),"
                                       "not(el34),not(el35),not(el53),not(el85),not(el2),not(el10),not(el18),"
                                       "not(el36),not(el54),not(el86))";
    // The same sequence with hydrogen excluded at the end, eighteen elements in all, which turns
    // the code from 8 into 4.
    const char* const NOT_NON_METALS_H = "and(not(el6),not(el7),not(el8),not(el9),not(el15),not(el16),not(el17),"
                                         "not(el34),not(el35),not(el53),not(el85),not(el2),not(el10),not(el18),"
                                         "not(el36),not(el54),not(el86),not(el1))";
    // The same eighteen elements with 1, 86 and 6 moved. For parseQueryAtom this is an ordinary
    // negated list, code 10, while parseQueryAtomSmarts still answers 4.
    const char* const NOT_NON_METALS_H_SHUFFLED =
        "and(not(el1),not(el86),not(el7),not(el8),not(el9),not(el15),not(el16),not(el17),"
        "not(el34),not(el35),not(el53),not(el85),not(el2),not(el10),not(el18),"
        "not(el36),not(el54),not(el6))";

    struct Case
    {
        const char* name;
        // Deferred, so that the classification runs inside the test, where an exception is
        // reported as a failure, and not while the table is being initialised.
        std::function<std::string()> run;
        const char* expected;
    };

    // Expected texts hold whole results, so a change in child order or in the wording of an error
    // shows up as a mismatch. TypeOfCreatedSingleOrDouble is a round trip: the tree created for
    // type 5 must be read back as 5, so createQueryMoleculeBond and getQueryBondType have to
    // change together.
    const Case CASES[] = {
        // trees of query bond types
        {"SingleOrDoubleWithRingTopology", [] { return created(5, 1, 0); }, "and(not(ord4),or(ord1,ord2),top1)"},
        {"DoubleKeepsDirection", [] { return created(2, 0, 1); }, "ord2/1"},
        {"SingleOrAromaticDropsDirection", [] { return created(6, 0, 1); }, "or(ord1,ord4)"},
        {"DoubleOrAromatic", [] { return created(7, 0, 0); }, "or(ord2,ord4)"},
        {"AnyBond", [] { return created(8, 0, 0); }, "none"},
        {"AnyBondInRing", [] { return created(8, 1, 0); }, "top1"},
        {"DativeOrder", [] { return created(9, 0, 0); }, "ord9"},
        {"NonRingTopologyMeansChain", [] { return created(1, 3, 0); }, "and(ord1,top2)"},
        {"UnknownBondTypeRefused", [] { return created(11, 0, 0); }, "molecule: unknown bond type: 11"},
        {"ZeroBondTypeRefused", [] { return created(0, 0, 0); }, "molecule: unknown bond type: 0"},

        // query bond types of trees
        {"TypeOfCreatedSingleOrDouble",
         [] { return std::to_string(QueryMolecule::getQueryBondType(*QueryMolecule::createQueryMoleculeBond(5, 1, 0))); },
         "5"},
        {"TypeOfPlainOrderIsLeftToGetBondOrder", [] { return bondType("ord1"); }, "-1"},
        {"TypeOfAromaticOrSingle", [] { return bondType("or(ord4,ord1)"); }, "6"},
        {"TypeOfDoubleOrAromaticInChain", [] { return bondType("and(or(ord2,ord4),top2)"); }, "7"},
        {"TypeOfSingleOrDoubleOr", [] { return bondType("or(ord1,ord2)"); }, "5"},
        {"TypeLooksThroughSingleChildAnd", [] { return bondType("and(or(ord1,ord4))"); }, "6"},
        {"TypeOfNotAromatic", [] { return bondType("not(ord4)"); }, "-1"},
        {"TypeWithoutOrderIsAny", [] { return bondType("top1"); }, "8"},
        {"TypeOfOtherOr", [] { return bondType("or(ord1,ord3)"); }, "-1"},
        {"JsonTypeOfOrderKeepsDirection", [] { return bondTypeWithDirection("ord2/1"); }, "2 dir 1"},
        {"JsonTypeOfNegatedOrder", [] { return bondTypeWithDirection("not(ord1)"); }, "1 dir 0 negated"},
        {"JsonTypeOfSingleOrDoubleWithTopology",
         [] { return bondTypeWithDirection("and(not(ord4),or(ord1,ord2),top1)"); }, "5 dir 0"},
        {"JsonTypeNeedsSingleOrDoubleInOrder", [] { return bondTypeWithDirection("and(or(ord1,ord2),not(ord4))"); },
         "-1 dir 0"},
        {"JsonTypeOfOrderWithTopology", [] { return bondTypeWithDirection("and(ord3,top1)"); }, "3 dir 0"},
        {"JsonTypeOfSingleOrAromatic", [] { return bondTypeWithDirection("or(ord1,ord4)"); }, "6 dir 0"},
        {"JsonTypeOfAromaticOrSingleInOtherOrder", [] { return bondTypeWithDirection("or(ord4,ord1)"); }, "-1 dir 0"},
        {"JsonTypeOfDoubleOrAromatic", [] { return bondTypeWithDirection("or(ord2,ord4)"); }, "7 dir 0"},
        {"JsonTypeOfAny", [] { return bondTypeWithDirection("none"); }, "8 dir 0"},
        {"JsonTypeOfTopologyOnly", [] { return bondTypeWithDirection("and(top1)"); }, "-1 dir 0"},
        {"OrderTermOfOrderWithTopology", [] { return orderTerm("and(ord1,top1)"); }, "ord1"},
        {"OrderTermOfTwoOrders", [] { return orderTerm("and(ord1,ord2)"); }, "null ambiguous"},
        {"OrderTermOfTopologyOnly", [] { return orderTerm("top1"); }, "null"},
        {"OrderTermOfOr", [] { return orderTerm("or(ord1,ord2)"); }, "or(ord1,ord2)"},

        // Molfile atom lists and generic atoms
        {"AnyAtomIncludingHydrogen", [] { return parsed("none"); }, "5"},
        {"AnyAtom", [] { return parsed("any"); }, "0"},
        {"NotHydrogen", [] { return parsed("not(el1)"); }, "1"},
        {"NotHydrogenWithKnownAttribute", [] { return parsed("and(not(el1),ch0)"); }, "1"},
        {"Halogens", [] { return parsed(HALOGENS); }, "2 [9,17,35,53,85]"},
        {"HalogensOrHydrogen", [] { return parsed("or(el9,el17,el35,el53,el85,el1)"); }, "6 [9,17,35,53,85,1]"},
        {"HalogensInOtherOrderAreAList", [] { return parsed("or(el1,el9,el17,el35,el53,el85)"); },
         "9 [1,9,17,35,53,85]"},
        {"NotCarbonNotHydrogen", [] { return parsed("and(not(el6),not(el1))"); }, "3 [6,1]"},
        {"NegatedListOfHydrogenAndCarbon", [] { return parsed("not(or(el1,el6))"); }, "3 [1,6]"},
        {"NotCarbon", [] { return parsed("not(el6)"); }, "7 [6]"},
        {"Metals", [] { return parsed(NOT_NON_METALS_H); }, "4 [6,7,8,9,15,16,17,34,35,53,85,2,10,18,36,54,86,1]"},
        {"MetalsOrHydrogen", [] { return parsed(NOT_NON_METALS); }, "8 [6,7,8,9,15,16,17,34,35,53,85,2,10,18,36,54,86]"},
        {"ShuffledNonMetalsAreANegatedList", [] { return parsed(NOT_NON_METALS_H_SHUFFLED); },
         "10 [1,86,7,8,9,15,16,17,34,35,53,85,2,10,18,36,54,6]"},
        {"List", [] { return parsed("or(el6,el7)"); }, "9 [6,7]"},
        {"NegatedList", [] { return parsed("not(or(el6,el7))"); }, "10 [6,7]"},
        {"NegatedListWithOtherChildIsNoList", [] { return parsed("and(not(el6),ch0)"); }, "-1"},
        {"SingleElementIsNoList", [] { return parsed("el6"); }, "-1"},
        {"ListWithRangeIsNoList", [] { return parsed("or(el6,ch1)"); }, "-1"},

        // the SMARTS variant
        {"SmartsHalogensOrHydrogenInAnyOrder", [] { return parsedSmarts("or(el1,el9,el17,el35,el53,el85)"); },
         "6 [el1,el9,el17,el35,el53,el85]"},
        {"SmartsNotCarbonWithCharge", [] { return parsedSmarts("and(not(el6),ch0)"); }, "7 [el6] {ch0}"},
        {"SmartsElementWithProperty", [] { return parsedSmarts("and(el6,ring2)"); }, "11 [el6] {ring2}"},
        {"SmartsMixedNegationIsRefused", [] { return parsedSmarts("and(not(el6),el7)"); }, "-1"},
        {"SmartsNotHydrogen", [] { return parsedSmarts("not(el1)"); }, "1 [el1]"},
        {"SmartsMetalsInAnyOrder", [] { return parsedSmarts(NOT_NON_METALS_H_SHUFFLED); },
         "4 [el1,el86,el7,el8,el9,el15,el16,el17,el34,el35,el53,el85,el2,el10,el18,el36,el54,el6]"},
        {"SmartsListWithPseudoAtom", [] { return parsedSmarts("or(el6,pseudo:Ab)"); }, "9 [el6,pseudo:Ab]"},
        {"SmartsNegatedPseudoAtom", [] { return parsedSmarts("not(pseudo:Ab)"); }, "10 [pseudo:Ab]"},
        {"SmartsPropertiesOnly", [] { return parsedSmarts("and(ring2,arom1)"); }, "0 {ring2,arom1}"},
        {"SmartsFactoredList", [] { return parsedSmarts("or(and(el6,ch1),and(el7,ch1))"); }, "9 [el6,el7] {ch1}"},
        {"SmartsUnfactorableOr", [] { return parsedSmarts("or(and(el6,ch1),and(el7,ch2))"); }, "-1"},
        {"SmartsNegatedProperty", [] { return parsedSmarts("and(el6,not(ch1))"); }, "-1"},
        {"SmartsNone", [] { return parsedSmarts("none"); }, "5"},
        {"SmartsAny", [] { return parsedSmarts("any"); }, "0"},
        {"ConvertsOrOfSameProperties", [] { return converted("or(and(el6,ch1),and(el7,ch1))"); },
         "true [el6,el7] {ch1}"},
        {"ConvertsWhateverThePropertyOrder", [] { return converted("or(and(el6,ch1,iso13),and(iso13,el7,ch1))"); },
         "true [el6,el7] {ch1,iso13}"},
        {"RefusesDifferentProperties", [] { return converted("or(and(el6,ch1),and(el7,ch2))"); },
         "false [el99] {}"},
        {"RefusesDifferentWidths", [] { return converted("or(and(el6,ch1),and(el7,ch1,iso13))"); },
         "false [el99] {}"},
        {"RefusesAndWithoutElement", [] { return converted("or(and(el6,ch1),and(iso13,ch1))"); }, "false [el99] {}"},
        {"RefusesNestedOperator", [] { return converted("or(and(el6,not(ch1)),and(el7,not(ch1)))"); },
         "false [el99] {}"},
        {"RefusesSingleAlternative", [] { return converted("or(and(el6,ch1))"); }, "false [el99] {}"},

        // known attributes, regular and special atoms
        {"StripKeepsElement", [] { return stripped("and(el6,ch1,iso13)"); }, "el6"},
        {"StripOfTwoElements", [] { return stripped("and(el6,el7)"); }, "null"},
        {"StripOfRangeIsNoKnownAttribute", [] { return stripped("and(el6,ch-1..1)"); }, "null"},
        {"StripOfAttributesOnly", [] { return stripped("and(ch1,iso13)"); }, "itself"},
        {"StripOfLeaf", [] { return stripped("el6"); }, "itself"},
        {"SmartsBareSymbolIsRegular", [] { return regular("el17", 7); }, "true"},
        {"SmartsCarbonNumberIsNotRegular", [] { return regular("el6", 7); }, "false"},
        {"SmartsAliphaticCarbonIsRegular", [] { return regular("and(arom2,el6)", 7); }, "true"},
        {"JsonAliphaticNitrogenIsRegular", [] { return regular("and(el7,arom2)", 10); }, "true"},
        {"SmartsAromaticCarbonIsNotRegular", [] { return regular("and(el6,arom1)", 7); }, "false"},
        {"SmartsSodiumIsNotRegular", [] { return regular("el11", 7); }, "false"},
        {"ElementWithKnownAttributesIsRegular", [] { return regular("and(el6,ch1)", 0); }, "true"},
        {"ElementWithRingCountIsNotRegular", [] { return regular("and(el6,ring2)", 0); }, "false"},
        {"ListIsNotRegular", [] { return regular("or(el6,el7)", 0); }, "false"},
        {"AnyAtomIsSpecial", [] { return special("any"); }, "true"},
        {"NoneIsSpecial", [] { return special("none"); }, "true"},
        {"NotHydrogenIsNotSpecial", [] { return special("not(el1)"); }, "false"},
        {"ListIsNotSpecial", [] { return special("or(el6,el7)"); }, "false"},
        {"IsNotAtomNeedsThatElement",
         [] {
             // The negated element must be the one asked for: not(el1) answers true for 1,
             // not(el6) does not, and neither does el1 without the negation.
             return yesNo(QueryMolecule::isNotAtom(*atom("not(el1)"), 1)) + " " +
                    yesNo(QueryMolecule::isNotAtom(*atom("not(el6)"), 1)) + " " +
                    yesNo(QueryMolecule::isNotAtom(*atom("el1"), 1));
         },
         "true false false"},
        {"AtomPropertiesAreRSiteToChirality",
         [] {
             // Checks both ends of the property range, which are included, and two operations
             // outside it: OP_ATOM_PSEUDO and OP_BOND_ORDER.
             return yesNo(QueryMolecule::isAtomProperty(QueryMolecule::OP_ATOM_PSEUDO)) + " " +
                    yesNo(QueryMolecule::isAtomProperty(QueryMolecule::OP_ATOM_RSITE)) + " " +
                    yesNo(QueryMolecule::isAtomProperty(QueryMolecule::OP_ATOM_CHIRALITY)) + " " +
                    yesNo(QueryMolecule::isAtomProperty(QueryMolecule::OP_BOND_ORDER));
         },
         "false true true false"},
    };

    TEST(QueryClassificationTest, Cases)
    {
        for (const Case& c : CASES)
        {
            // Adds the case name to any failure in this pass, since the helpers return bare text.
            // EXPECT_EQ does not stop the loop, so the remaining cases still run after a mismatch.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.run(), c.expected);
        }
    }
}
