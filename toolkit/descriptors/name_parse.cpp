/*
 * Cuts a name into the lexeme stream, with parser.dictionary() supplying the vocabulary. scan
 * first looks up the entire input, then walks it left to right: blank runs, digit runs and single
 * separators become lexemes directly, and what lies between them goes to processTextLexeme. That
 * method peels tokens off the front of a word through the trie and asks tryElision for help where
 * no token fits. Text that still fails is recorded rather than thrown, so the caller must test
 * hasFailures after scan and before drawing lexemes with getNextLexeme.
 */
#include "descriptors/name_parse.h"

#include "descriptors/name_dictionary_manager.h"

namespace velmor
{
    namespace
    {
        // Blanks separate the components of a name ("sodium chloride"); runs count as one.
        bool isBlankCharacter(char c)
        {
            return c == ' ' || c == '\t';
        }

        bool isDigit(char c)
        {
            return c >= '0' && c <= '9';
        }
    }

    // The text is copied but the parser is held by reference, so the parser must outlive this
    // object.
    MoleculeNameParser::Parse::Parse(const std::string& text, const MoleculeNameParser& owner)
        : input(text), parser(owner)
    {
    }

    // The end-of-stream lexeme is handed out like the others, and a further call throws. The
    // reference points into lexemes and becomes invalid if that vector grows.
    MoleculeNameParser::Lexeme& MoleculeNameParser::Parse::getNextLexeme()
    {
        if (currentLexeme >= lexemes.size())
            throw Error("Lexemes stream pointer overflow");
        return lexemes[currentLexeme++];
    }

    // Appends to lexemes and failures without clearing them, so it is meant to run once per
    // object.
    void MoleculeNameParser::Parse::scan()
    {
        const DictionaryManager& dictionary = parser.dictionary();
        const DictionaryManager::LexemesMap& map = dictionary.getLexemesMap();
        const std::string& separators = dictionary.getSeparators();
        const Token endToken{"", "", endOfStream};

        // Names with blanks or "-" inside ("acetic acid", "p-cymene") are only found whole.
        auto whole = map.find(input);
        if (whole != map.end())
        {
            _addLexeme(input, whole->second);
            _addLexeme("", endToken);
            return;
        }

        const size_t length = input.size();
        size_t position = 0;
        while (position < length)
        {
            const char c = input[position];
            if (isBlankCharacter(c))
            {
                while (position < length && isBlankCharacter(input[position]))
                    position++;
                // A run of tabs is also stored as " ", the text that isBlank compares with.
                _addLexeme(" ", Token{"separator", " ", punctuation});
                continue;
            }
            if (separators.find(c) != std::string::npos)
            {
                // Digits are gathered into one locant, so "2,12" gives "2", "," and "12" instead
                // of splitting the 12. The token is made here because the dictionary cannot list
                // every number.
                if (isDigit(c))
                {
                    size_t end = position;
                    while (end < length && isDigit(input[end]))
                        end++;
                    const std::string run = input.substr(position, end - position);
                    _addLexeme(run, Token{"separator", run, locant});
                    position = end;
                }
                else
                {
                    const std::string one(1, c);
                    // The map must hold each separator that is not a digit, because at() throws
                    // std::out_of_range for a missing key.
                    _addLexeme(one, map.at(one));
                    position++;
                }
                continue;
            }
            // The character at position is neither blank nor separator here, so the word has at
            // least one character and the outer loop moves on.
            size_t end = position;
            while (end < length && !isBlankCharacter(input[end]) && separators.find(input[end]) == std::string::npos)
                end++;
            processTextLexeme(input.substr(position, end - position));
            position = end;
        }
        _addLexeme("", endToken);
    }

    // Stops at the first part it cannot match, so a word adds at most one failure; scan still goes
    // on to the next word.
    void MoleculeNameParser::Parse::processTextLexeme(const std::string& word)
    {
        const Trie<Token>& root = parser.dictionary().getDictionary();
        std::string rest = word;
        // Each round takes the shortest token that starts the rest, repairing an elided or
        // added vowel where the walk breaks off, and drops at least one character.
        while (!rest.empty())
        {
            // The whole rest is tried before the shortest prefix. With tokens "eth" and "ethan", a
            // rest of "ethan" is taken in one piece, not as "eth" plus a leftover.
            const Trie<Token>* whole = root.getNode(rest);
            if (whole != nullptr && whole->isWordEnd())
            {
                _addLexeme(rest, whole->getData());
                return;
            }

            const Trie<Token>* node = root.getChild(rest[0]);
            if (node == nullptr)
            {
                _addFailure(rest);
                return;
            }
            // steps counts the step that found no child too: it names the character where
            // the walk broke off.
            size_t steps = 0;
            while (!node->isWordEnd())
            {
                steps++;
                const Trie<Token>* next = steps < rest.size() ? node->getChild(rest[steps]) : nullptr;
                if (next == nullptr)
                    break;
                node = next;
            }

            const std::string prefix = rest.substr(0, std::min(steps + 1, rest.size()));
            if (node->isWordEnd())
            {
                _addLexeme(prefix, node->getData());
                rest.erase(0, std::min(steps + 1, rest.size()));
            }
            else
            {
                if (!tryElision(prefix))
                {
                    _addFailure(prefix);
                    return;
                }
                // The character that broke the walk stays for the next round. If "hexa" is a token
                // and "hexo" leads nowhere, "hexol" breaks at steps = 3, the prefix "hexo" is
                // repaired to "hexa", and three characters go, leaving "ol".
                rest.erase(0, std::min(steps, rest.size()));
            }
        }
    }

    bool MoleculeNameParser::Parse::tryElision(const std::string& failure)
    {
        const Trie<Token>& root = parser.dictionary().getDictionary();
        // The first hit wins, and all three forms of one vowel are tried before the next vowel, so
        // the order of "aoey" decides between several possible repairs.
        for (char vowel : std::string("aoey"))
        {
            std::string replaced = failure;
            if (!replaced.empty())
                replaced.back() = vowel;
            const std::string candidates[] = {replaced, vowel + failure, failure + vowel};
            for (const std::string& candidate : candidates)
            {
                if (candidate.empty())
                    continue;
                const Trie<Token>* node = root.getNode(candidate);
                if (node != nullptr && node->isWordEnd())
                {
                    // The lexeme carries the repaired spelling, not the text as it stood in the
                    // name.
                    _addLexeme(candidate, node->getData());
                    return true;
                }
            }
        }
        return false;
    }

    void MoleculeNameParser::Parse::_addLexeme(const std::string& text, const Token& token)
    {
        lexemes.push_back(Lexeme{text, token, false});
    }

    void MoleculeNameParser::Parse::_addFailure(const std::string& text)
    {
        failures.push_back(text);
        hasFailures = true;
    }
}
