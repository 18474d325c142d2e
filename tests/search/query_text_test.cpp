// Query atoms and bonds as text: SMARTS, Molfile SMARTS extensions, descriptions, labels.
#include <gtest/gtest.h>

#include <string>

#include "base/array_output.h"
#include "query_tree_text.h"

using namespace velmor;
using namespace query_tree_text;

namespace
{
    // Values for the sourceFormat argument of the SMARTS writer. The format decides whether a
    // chirality argument is written: "el9" with chirality 1 gives "[F@]" for SMILES but plain "F"
    // for SMARTS, and the EDITOR_JSON case leaves the mark out as well.
    constexpr int SMILES = 5;
    constexpr int SMARTS = 7;
    constexpr int EDITOR_JSON = 10;

    // Makes a fragment leaf that owns a two-carbon sub-query. The SMARTS text is stored beside the
    // atoms and is not derived from them, so passing null gives a leaf with a structure but no
    // text, which is the state the refusal test needs.
    std::unique_ptr<Atom> withFragment(const char* smarts)
    {
        auto sub = std::make_unique<QueryMolecule>();
        sub->addAtom(6);
        sub->addAtom(6);
        sub->addBond(0, 1, 1);
        if (smarts != nullptr)
            sub->fragment_smarts.readString(smarts, true);
        return std::make_unique<Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(sub));
    }

    // Runs the static writer on a bare tree, with no molecule around it. The string is built from
    // pointer and length, so it doesn't depend on a terminator in the buffer; a null pointer is
    // replaced by an empty text because std::string must not be constructed from null.
    std::string smartsOf(Atom& tree, int aam = 0, int chirality = 0, int sourceFormat = SMILES, int depth = 0)
    {
        Array<char> buffer;
        ArrayOutput out(buffer);
        QueryMolecule::writeSmartsAtom(out, &tree, aam, chirality, depth, false, false, sourceFormat);
        return std::string(buffer.ptr() != nullptr ? buffer.ptr() : "", static_cast<size_t>(buffer.size()));
    }

    // Collects the description form of an atom tree, which differs from the SMARTS form:
    // and(el6,ch1,iso13) reads "C;+1;i13" here, with element symbols and signed charges in place
    // of atomic numbers.
    std::string atomDescription(Atom& tree)
    {
        Array<char> buffer;
        ArrayOutput out(buffer);
        QueryMolecule::_getAtomDescription(&tree, out, 0);
        return std::string(buffer.ptr() != nullptr ? buffer.ptr() : "", static_cast<size_t>(buffer.size()));
    }

    // The bond counterpart of atomDescription(), with the same handling of an unwritten buffer.
    std::string bondDescription(Bond& tree)
    {
        Array<char> buffer;
        ArrayOutput out(buffer);
        QueryMolecule::_getBondDescription(&tree, out);
        return std::string(buffer.ptr() != nullptr ? buffer.ptr() : "", static_cast<size_t>(buffer.size()));
    }

    // One input for smartsOf(), with the tree in the notation that atom() parses. Outcome and
    // error share one expected column, so refusals can stand in the same table as successful
    // texts.
    struct AtomCase
    {
        const char* tree;
        int aam;
        int chirality;
        int sourceFormat;
        const char* expected; // the SMARTS, or the error message
    };

    // The operator rows depend on SMARTS precedence, where "&" binds tighter than "," and ","
    // tighter than ";". So and(or(el6,el7),ch0) becomes "[#6,#7;+0]", while or(and(el6,ch1),el7)
    // needs "[#6&+,#7]". A negated OR is written as negations side by side, "[!#6!#7]", because
    // neither element may match. Aromaticity is folded into the letter case for carbon, as in "c"
    // and "C", but sodium keeps a separate "A". Radicals and valences are skipped inside an
    // operator, yet a lone radical leaf is an error.
    const AtomCase SMARTS_ATOMS[] = {
        // brackets and case of aromatic-by-case elements
        {"and(el6,arom1)", 0, 0, SMILES, "c"},
        {"and(arom1,el7)", 0, 0, SMILES, "n"},
        {"and(el6,arom2)", 0, 0, SMILES, "C"},
        {"and(el6,arom1,ch1)", 0, 0, SMILES, "[c;+]"},
        {"and(el11,arom2)", 0, 0, SMILES, "[Na;A]"},
        {"el6", 0, 0, SMILES, "[#6]"},
        {"el17", 0, 0, SMILES, "Cl"},
        {"el5", 0, 0, SMILES, "B"},
        {"el11", 0, 0, SMILES, "[Na]"},
        {"el17", 3, 0, SMILES, "[Cl:3]"},
        {"el9", 0, 1, SMILES, "[F@]"},
        {"el9", 0, 1, SMARTS, "F"},
        // operators
        {"or(el6,el7)", 0, 0, SMILES, "[#6,#7]"},
        {"not(or(el6,el7))", 0, 0, SMILES, "[!#6!#7]"},
        {"not(el1)", 0, 0, SMILES, "[*]"},
        {"not(el8)", 0, 0, SMILES, "[!#8]"},
        {"and(or(el6,el7),ch0)", 0, 0, SMILES, "[#6,#7;+0]"},
        {"or(and(el6,ch1),el7)", 0, 0, SMILES, "[#6&+,#7]"},
        {"and(el6,rad2,val4,ch1)", 0, 0, SMILES, "[#6;+]"},
        // nothing left once radicals and valences are skipped: any atom, never "[]"
        {"and(rad2,rad1)", 0, 0, SMILES, "[*]"},
        {"or(rad2,val4)", 0, 0, SMILES, "[*]"},
        {"or(rad2,el6)", 0, 0, SMILES, "[#6]"},
        {"or(and(rad2),el6)", 0, 0, SMILES, "[*,#6]"},
        {"none", 0, 0, SMILES, "[*]"},
        {"pseudo:Ab", 0, 0, SMILES, "[*]"},
        {"any", 0, 0, SMILES, "[*,H]"},
        // chirality and mapping number on the element
        {"and(el7,ch1)", 5, 2, SMILES, "[#7@@:5;+]"},
        {"and(el7,ch1)", 5, 2, SMARTS, "[#7:5;+]"},
        {"and(el7,ch1)", 5, 1, EDITOR_JSON, "[#7:5;+]"},
        // leaves
        {"ch-3", 0, 0, SMILES, "[-3]"},
        {"ch-1", 0, 0, SMILES, "[-]"},
        {"ch0", 0, 0, SMILES, "[+0]"},
        {"ch1", 0, 0, SMILES, "[+]"},
        {"ch2", 0, 0, SMILES, "[+2]"},
        {"iso13", 0, 0, SMILES, "[13]"},
        {"conn3", 0, 0, SMILES, "[X3]"},
        {"bos1", 0, 0, SMILES, "[v]"},
        {"bos4", 0, 0, SMILES, "[v4]"},
        {"th1", 0, 0, SMILES, "[H]"},
        {"th2", 0, 0, SMILES, "[H2]"},
        {"ih1..100", 0, 0, SMILES, "[h]"},
        {"ih1", 0, 0, SMILES, "[h1]"},
        {"subst2", 0, 0, SMILES, "[D2]"},
        {"substd3", 0, 0, SMILES, "[D3]"},
        {"ring1..100", 0, 0, SMILES, "[R]"},
        {"ring2", 0, 0, SMILES, "[R2]"},
        {"small1..100", 0, 0, SMILES, "[r]"},
        {"small6", 0, 0, SMILES, "[r6]"},
        {"rb1..100", 0, 0, SMILES, "[x]"},
        {"rb2", 0, 0, SMILES, "[x2]"},
        {"rbd2", 0, 0, SMILES, "[x0]"},
        {"unsat1", 0, 0, SMILES, "[$([*,#1]=,#,:[*,#1])]"},
        {"arom1", 0, 0, SMILES, "[a]"},
        {"arom2", 0, 0, SMILES, "[A]"},
        {"rs4", 0, 0, SMILES, "[*:3]"},
        {"rs0", 0, 0, SMILES, "[*:0]"},
        {"templ:Gly", 0, 0, SMILES, "[Gly]"},
        {"chir0..1", 0, 0, SMILES, "[@]"},
        {"chir0..258", 0, 0, SMILES, "[@@?]"},
        {"chir1..2", 0, 0, SMILES, "[@TH2]"},
        {"chir4..20", 0, 0, SMILES, "[@TB20]"},
        {"chir5..30", 0, 0, SMILES, "[@OH30]"},
        // errors
        {"rad2", 0, 0, SMILES, "molecule: Unknown atom attribute 10"},
        {"pi1", 0, 0, SMILES, "molecule: Unknown atom attribute 28"},
        {"chir7..1", 0, 0, SMILES, "molecule: Wrong chirality type value 7."},
        {"chir0..3", 0, 0, SMILES, "molecule: Wrong chirality value 3."},
        {"chir1..3", 0, 0, SMILES, "molecule: Wrong TH chirality value 3"},
        {"chir2..3", 0, 0, SMILES, "molecule: Wrong AL chirality value 3"},
        {"chir3..4", 0, 0, SMILES, "molecule: Wrong SP chirality value 4"},
        {"chir4..21", 0, 0, SMILES, "molecule: Wrong TB chirality value 21"},
        {"chir5..31", 0, 0, SMILES, "molecule: Wrong OH chirality value 31"},
    };

    TEST(QueryTextTest, WritesAtomSmarts)
    {
        for (const AtomCase& c : SMARTS_ATOMS)
        {
            SCOPED_TRACE(c.tree);
            auto tree = atom(c.tree);
            std::string result;
            // The writer may throw, so the text is carried out through result, and errorOf() hands
            // back either the exception message or "no error". After a throw result is still empty
            // and only the message is compared.
            const std::string error = errorOf([&] { result = smartsOf(*tree, c.aam, c.chirality, c.sourceFormat); });
            EXPECT_EQ(error == "no error" ? result : error, c.expected);
        }
    }

    TEST(QueryTextTest, WritesFragmentSmartsOrRefusesMissingText)
    {
        // The output repeats the stored text inside "$(...)", so the leaf has to be given "CC"
        // explicitly even though its sub-query already holds two bonded carbons.
        auto leaf = withFragment("CC");
        EXPECT_EQ(smartsOf(*leaf), "[$(CC)]");
        // Without stored text the writer must refuse instead of emitting an empty recursive
        // pattern.
        auto bare = withFragment(nullptr);
        EXPECT_EQ(errorOf([&] { smartsOf(*bare); }), "molecule: fragment_smarts has unexpectedly gone");
    }

    TEST(QueryTextTest, SmartsStringWithoutBrackets)
    {
        // The last argument removes only the outer brackets; the text between them is the same in
        // both forms, so a caller can put it into a larger atom expression.
        auto tree = atom("and(el6,ch1)");
        EXPECT_EQ(QueryMolecule::getSmartsAtomStr(tree.get(), SMILES, true), "#6;+");
        EXPECT_EQ(QueryMolecule::getSmartsAtomStr(tree.get(), SMILES, false), "[#6;+]");
    }

    // Pairs a tree with its expected text. The atom description table reuses this type, and there
    // the expected text may also be an error message.
    struct BondCase
    {
        const char* tree;
        const char* expected;
    };

    // In SMARTS a bond without a symbol means single or aromatic, so exactly that pair gives an
    // empty text, in either order. Once a direction or a third alternative is present, all must be
    // spelled out: or(ord1/1,ord4) gives "/,:" and or(ord1,ord2,ord4) gives "-,=,:". In the tree
    // notation the number after the slash is the bond direction, and directions 1, 2, 4 and 5
    // change the symbol while 3 still gives "-".
    const BondCase SMARTS_BONDS[] = {
        {"or(ord1,ord4)", ""},
        {"or(ord4,ord1)", ""},
        {"or(ord1/1,ord4)", "/,:"},
        {"or(top1,ord4)", "@,:"},
        {"or(ord2,ord4)", "=,:"},
        {"or(ord1,ord2,ord4)", "-,=,:"},
        {"and(ord1,top1)", "-;@"},
        {"or(and(ord1,top1),ord2)", "-&@,="},
        {"not(top1)", "!@"},
        {"not(ord2)", "!="},
        {"none", "~"},
        {"bany", "~"},
        {"ord1", "-"},
        {"ord1/1", "/"},
        {"ord1/2", "\\"},
        {"ord1/4", "/?"},
        {"ord1/5", "\\?"},
        {"ord1/3", "-"},
        {"ord2", "="},
        {"ord3", "#"},
        {"ord4", ":"},
        {"ord9", ""},
        {"top2", "!@"},
    };

    TEST(QueryTextTest, WritesBondSmarts)
    {
        for (const BondCase& c : SMARTS_BONDS)
        {
            SCOPED_TRACE(c.tree);
            auto tree = bond(c.tree);
            EXPECT_EQ(QueryMolecule::getSmartsBondStr(tree.get()), c.expected);
        }
        // This leaf is constructed directly with its kind. The SMARTS writer refuses it, whereas
        // the bond description further down prints a placeholder for the same kind.
        Bond highlighted(QueryMolecule::OP_HIGHLIGHTING, 1);
        EXPECT_EQ(errorOf([&] { QueryMolecule::getSmartsBondStr(&highlighted); }),
                  "molecule: Unexpected bond type: 33");
    }

    // The set of supported leaves differs from that of the SMARTS writer. "rad2" gives "^2" here
    // but is an error there, while "any" is refused here but has a SMARTS form, "[*,H]". Operators
    // use ";" and ",", with parentheses only around a nested operator, as in "C,(N;-1)".
    const BondCase ATOM_DESCRIPTIONS[] = {
        {"and(el6,ch1,iso13)", "C;+1;i13"},
        {"or(el6,and(el7,ch-1))", "C,(N;-1)"},
        {"not(el8)", "!O"},
        {"none", "*"},
        {"pseudo:Ab", "Ab"},
        {"templ:Gly", "Gly"},
        {"rad2", "^2"},
        {"and(el6,val4)", "C;"},
        {"conn3", "X3"},
        {"bos4", "v4"},
        {"th2", "H2"},
        {"ih1..100", "h"},
        {"ih2", "h2"},
        {"subst2", "s2"},
        {"substd2", "s*"},
        {"ring2", "R2"},
        {"small5", "r5"},
        {"rb3", "rb3"},
        {"rbd0", "rb*"},
        {"unsat1", "u"},
        {"arom1", "a"},
        {"arom2", "A"},
        {"chir1..1", "@TH1"},
        {"any", "molecule: Unrecognized constraint type 4"},
        {"rs1", "molecule: Unrecognized constraint type 7"},
    };

    TEST(QueryTextTest, DescribesAtoms)
    {
        for (const BondCase& c : ATOM_DESCRIPTIONS)
        {
            SCOPED_TRACE(c.tree);
            auto tree = atom(c.tree);
            std::string result;
            // Same scheme as in WritesAtomSmarts: the message replaces the result when the call
            // throws, so the two refused kinds fit in the table.
            const std::string error = errorOf([&] { result = atomDescription(*tree); });
            EXPECT_EQ(error == "no error" ? result : error, c.expected);
        }
        // Handled outside the table because the leaf needs a sub-query and its stored text, which
        // withFragment() supplies.
        auto leaf = withFragment("CC");
        EXPECT_EQ(atomDescription(*leaf), "$(CC)");
    }

    // Each AND or OR writes its own parentheses, even at the root, so an operator without children
    // still prints "()". A negated leaf gets a pair as well, as in "!(chain)".
    const BondCase BOND_DESCRIPTIONS[] = {
        {"and(ord1,top1)", "(order = 1 & ring)"},
        {"or(ord1,ord2)", "(order = 1 | order = 2)"},
        {"not(top2)", "!(chain)"},
        {"and()", "()"},
        {"none", "~"},
        {"bany", "~"},
        {"ord4", "order = 4"},
    };

    TEST(QueryTextTest, DescribesBonds)
    {
        for (const BondCase& c : BOND_DESCRIPTIONS)
        {
            SCOPED_TRACE(c.tree);
            auto tree = bond(c.tree);
            EXPECT_EQ(bondDescription(*tree), c.expected);
        }
        // A description is meant for reading, so an unknown kind yields a placeholder with its
        // number instead of an exception.
        Bond highlighted(QueryMolecule::OP_HIGHLIGHTING, 1);
        EXPECT_EQ(bondDescription(highlighted), "<constraint of type 33>");
    }

    // EXPECT_STREQ reads up to the terminating zero, so these checks hold only if the methods
    // terminate the array. The same array serves both calls, which also shows that the second text
    // replaces the first and isn't appended to it.
    TEST(QueryTextTest, MoleculeDescriptionsAreTerminatedTexts)
    {
        QueryMolecule query;
        const int a = query.addAtom(atom("and(el6,ch1)"));
        const int b = query.addAtom(atom("el17"));
        const int bondIndex = query.addBond(a, b, bond("and(ord1,top1)"));
        Array<char> text;
        query.getAtomDescription(a, text);
        // The atom description taken through the molecule is the SMARTS form, "[#6;+]", not the
        // "C;+1" form of _getAtomDescription(). The bond description does use the form with words.
        EXPECT_STREQ(text.ptr(), "[#6;+]");
        query.getBondDescription(bondIndex, text);
        EXPECT_STREQ(text.ptr(), "(order = 1 & ring)");
        EXPECT_EQ(query.getAtomDescription(b), "Cl");
    }

    // The tree is the whole query of one atom. An empty expected text means that no extension is
    // written for it.
    struct ExtensionCase
    {
        const char* tree;
        const char* expected;
    };

    // Elements come first, and the remaining conditions follow a ";" as one run in the writer's
    // own order, not the tree's: and(small5,ih1..100) gives "hr5", and arom1 before ih1 gives
    // "h1a". A plain element list gives nothing, and neither does a tree with a charge, even a
    // negated one.
    const ExtensionCase EXTENSIONS[] = {
        {"and(el6,ring2)", "#6;R2"},
        {"and(or(el6,el7),conn3)", "#6,#7;X3"},
        {"and(not(el6),not(el7),arom1,ih1)", "!#6;!#7;h1a"},
        {"and(pseudo:Ab,ring1..100)", "Ab;R"},
        {"and(small5,ih1..100)", "hr5"},
        {"or(el6,el7)", ""},
        {"and(el6,ch1)", ""},
        {"and(el6,not(ch1))", ""},
    };

    TEST(QueryTextTest, WritesMolfileSmartsExtension)
    {
        for (const ExtensionCase& c : EXTENSIONS)
        {
            SCOPED_TRACE(c.tree);
            // The method takes a molecule and an atom index, so each tree is first added to a
            // fresh query, which then owns it.
            QueryMolecule query;
            const int index = query.addAtom(atom(c.tree));
            EXPECT_EQ(QueryMolecule::getMolMrvSmaExtension(query, index), c.expected);
        }
    }

    TEST(QueryTextTest, LabelTablesUseTheirOwnCodes)
    {
        const char* labels[] = {"*", "A", "X", "Q", "M", "AH", "XH", "QH", "MH"};
        Array<char> text;
        for (int code = 0; code <= 8; code++)
        {
            QueryMolecule::getQueryAtomLabel(code, text);
            EXPECT_STREQ(text.ptr(), labels[code]);
        }
        // A known text is put into the array so that codes just outside the table, 9 and -1, can
        // be seen to leave it untouched.
        text.readString("keep", true);
        QueryMolecule::getQueryAtomLabel(9, text);
        QueryMolecule::getQueryAtomLabel(-1, text);
        EXPECT_STREQ(text.ptr(), "keep");

        // These codes are numbered differently from the labels above, since "R" has a place here
        // but not there. A label outside the table, such as "C", falls back to 12.
        const struct
        {
            const char* label;
            int code;
        } types[] = {{"*", 0}, {"R", 1}, {"A", 2}, {"X", 3},  {"Q", 4},  {"M", 5},
                     {"AH", 6}, {"XH", 7}, {"QH", 8}, {"MH", 9}, {"C", 12}, {"", 12}};
        for (const auto& t : types)
            EXPECT_EQ(QueryMolecule::getAtomType(t.label), t.code) << t.label;

        // The two tables are not inverses: getAtomType("AH") is 6, and label 6 of the other table
        // is "XH". A code from one must not be passed to the other.
        QueryMolecule::getQueryAtomLabel(QueryMolecule::getAtomType("AH"), text);
        EXPECT_STREQ(text.ptr(), "XH");
    }
}
