// Name parser dictionary: the vocabulary read from the embedded documents, the map of
// every token text, the trie that splits words, and the separator characters.

#include <gtest/gtest.h>

#include <string>

#include "descriptors/name_dictionary_manager.h"
#include "descriptors/name_parser.h"

using namespace velmor;
using Token = MoleculeNameParser::Token;

namespace
{
    // The parser is a function-local static, so it is built on the first call and shared by the
    // tests that follow. The reference handed out leads into that parser, which has to outlive the
    // callers; a plain local would be gone before they used it.
    const MoleculeNameParser::DictionaryManager& dictionary()
    {
        static MoleculeNameParser parser;
        return parser.dictionary();
    }
}

TEST(NameDictionary, HoldsEveryTokenOfTheTables)
{
    // The map and the trie differ by 358 - 336 = 22 entries, which is the length of the separator
    // string checked below: five punctuation marks, six brackets, the prime and ten digits. A
    // token added to the tables changes these totals, so they have to be updated with it.
    EXPECT_EQ(dictionary().getLexemesMap().size(), 358u);
    // The separators are only in the map.
    EXPECT_EQ(dictionary().getDictionary().countWords(), 336u);
    // The comparison is exact, so the order of the characters counts as well as the set. The blank
    // is not among them, although the lexer does give blanks a lexeme.
    EXPECT_EQ(dictionary().getSeparators(), ",.:;-([{)]}'1234567890");
}

TEST(NameDictionary, MapsTokenTextsToTheirTokens)
{
    // One token text with the three fields its map entry must hold. For basic elements the number
    // in the value is the atomic number, as in "11_Na"; for skeletal prefixes it is not, since
    // oxygen has "2_O" and thallium "3_Tl".
    struct Case
    {
        const char* text;
        const char* name;
        const char* value;
        int type;
    } cases[] = {
        {"meth", "alkanes", "1", MoleculeNameParser::bases},
        {"but", "alkanes", "4", MoleculeNameParser::bases},
        {"yne", "alkanes", "3", MoleculeNameParser::suffixes},
        {"yn", "alkanes", "3", MoleculeNameParser::suffixes},
        {"yl", "alkanes", "", MoleculeNameParser::suffixes},
        {"mono", "multiplier", "1", MoleculeNameParser::basic},
        {"hen", "multiplier", "1", MoleculeNameParser::basic},
        {"di", "multiplier", "2", MoleculeNameParser::basic},
        {"do", "multiplier", "2", MoleculeNameParser::basic},
        {"henkilia", "multiplier", "1001", MoleculeNameParser::basic},
        {"conta", "multiplier", "10", MoleculeNameParser::factor},
        {"bis", "multiplier", "2", MoleculeNameParser::group},
        {"kis", "multiplier", "kis", MoleculeNameParser::ending},
        {"bi", "multiplier", "2", MoleculeNameParser::ringAssembly},
        {"deci", "multiplier", "10", MoleculeNameParser::ringAssembly},
        {",", "separator", ",", MoleculeNameParser::punctuation},
        {"{", "separator", "{", MoleculeNameParser::openingBracket},
        {"]", "separator", "]", MoleculeNameParser::closingBracket},
        {"'", "separator", "'", MoleculeNameParser::prime},
        {"0", "separator", "0", MoleculeNameParser::locant},
        {"cyclo", "flags", "1", MoleculeNameParser::flag},
        {"trans", "flags", "3", MoleculeNameParser::flag},
        {"oxa", "skeletal", "2_O", MoleculeNameParser::skeletal_prefix},
        {"thalla", "skeletal", "3_Tl", MoleculeNameParser::skeletal_prefix},
        {"carba", "skeletal", "4_C", MoleculeNameParser::skeletal_prefix},
        {"hydrogen", "basicElement", "1_H", MoleculeNameParser::basicElement},
        {"sodium", "basicElement", "11_Na", MoleculeNameParser::basicElement},
        {"natrium", "basicElement", "11_Na", MoleculeNameParser::basicElement},
        {"aluminum", "basicElement", "13_Al", MoleculeNameParser::basicElement},
        {"sulfur", "basicElement", "16_S", MoleculeNameParser::basicElement},
        {"cesium", "basicElement", "55_Cs", MoleculeNameParser::basicElement},
        {"wolfram", "basicElement", "74_W", MoleculeNameParser::basicElement},
        {"hydrargyrum", "basicElement", "80_Hg", MoleculeNameParser::basicElement},
        {"plumbum", "basicElement", "82_Pb", MoleculeNameParser::basicElement},
        {"fermium", "basicElement", "100_Fm", MoleculeNameParser::basicElement},
        {"benzene", "trivial_aromatic", "C1C=CC=CC=1", MoleculeNameParser::trivial},
        {"p-cymene", "trivial_aromatic", "C1(C(C)C)C=CC(C)=CC=1", MoleculeNameParser::trivial},
        {"formic acid", "trivial_carboxylic_acids", "C(O)=O", MoleculeNameParser::trivial},
        {"acetic acid", "trivial_carboxylic_acids", "CC(O)(=O)", MoleculeNameParser::trivial},
        {"oxalic acid", "trivial_dicarboxylic_acids", "C(O)(=O)C(O)=O", MoleculeNameParser::trivial},
        {"aconitic acid", "trivial_tricarboxylic_acids", "O=C(C/C(/C(O)=O)=C\\C(O)=O)O", MoleculeNameParser::trivial},
        {"proline", "trivial_alpha_amino_acids", "N1CCC[C@H]1C(O)=O", MoleculeNameParser::trivial},
        {"tetracene", "trivial_policyclic_aromatic", "C1C2C(=CC3C(C=2)=CC2C(=CC=CC=2)C=3)C=CC=1",
         MoleculeNameParser::trivial},
        {"morpholine", "trivial_heterocyclic", "N1CCOCC1", MoleculeNameParser::trivial},
    };
    // Several texts may share one value ("sodium" and "natrium" both give "11_Na"), and one value
    // may come with different types: "bis" is a group multiplier, "bi" a ring assembly one, and
    // both stand for 2. That is why name, value and type are all compared.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto& map = dictionary().getLexemesMap();
        auto found = map.find(c.text);
        // The lines below dereference the iterator, so a missing text has to end the test here.
        ASSERT_NE(found, map.end());
        EXPECT_EQ(found->second.name, c.name);
        EXPECT_EQ(found->second.value, c.value);
        EXPECT_EQ(found->second.type, c.type);
    }
}

TEST(NameDictionary, TrieMarksOnlyWholeTokens)
{
    // A node can exist without being a word: present says that the letters lead to a node, marked
    // that a token ends there. Where present is false the other two fields are not looked at.
    struct Case
    {
        const char* word;
        bool present;
        bool marked;
        const char* value;
    } cases[] = {
        {"pent", true, false, ""},
        {"penta", true, true, "5"},
        {"bi", true, true, "2"},
        {"bis", true, true, "2"},
        {"ben", true, false, ""},
        {"yn", true, true, "3"},
        {",", false, false, ""},
        {"1", false, false, ""},
        {"zz", false, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        // A null result means that no stored word starts with these letters. The separators ","
        // and "1" give null because they are kept out of the trie.
        const Trie<Token>* node = dictionary().getDictionary().getNode(c.word);
        ASSERT_EQ(node != nullptr, c.present);
        // The assertion above has passed, so a null node here is an expected one and there is
        // nothing more to compare.
        if (node == nullptr)
            continue;
        EXPECT_EQ(node->isWordEnd(), c.marked);
        // A node that is merely passed through holds a token with an empty value: "pent" has "",
        // while one letter further "penta" has "5". "bi" shows that a node can be a word and also
        // lead on to a longer one, "bis".
        EXPECT_EQ(node->getData().value, c.value);
    }
    // The loop compares values alone; this checks that the name and type were stored with them.
    const Trie<Token>* penta = dictionary().getDictionary().getNode("penta");
    ASSERT_NE(penta, nullptr);
    EXPECT_EQ(penta->getData().name, "multiplier");
    EXPECT_EQ(penta->getData().type, MoleculeNameParser::basic);
}

TEST(NameDictionary, TrieReplacesTheDataOfARepeatedWord)
{
    Trie<Token> trie;
    trie.addWord("ab", Token{"first", "1", 0});
    trie.addWord("abc", Token{"second", "2", 1});
    // Adding "ab" again replaces its token but must neither count as a third word nor cut off
    // "abc", which hangs below the same node.
    trie.addWord("ab", Token{"third", "3", 2});
    EXPECT_EQ(trie.countWords(), 2u);
    ASSERT_NE(trie.getNode("ab"), nullptr);
    EXPECT_EQ(trie.getNode("ab")->getData().name, "third");
    EXPECT_FALSE(trie.getNode("a")->isWordEnd());
    EXPECT_TRUE(trie.getNode("abc")->isWordEnd());
    // An empty word takes no step, so the walk ends where it began, at the root, which is not a
    // word itself.
    EXPECT_EQ(trie.getNode(""), &trie);
    EXPECT_FALSE(trie.isWordEnd());
}
