// MoleculeNameParser::Parse: the name lexer. Cuts one lower-cased chemical name into the
// stream of dictionary lexemes that the tree builder reads, ending in one end-of-stream
// lexeme, and collects the parts of the name that match no token.
#pragma once

#include <string>
#include <vector>

#include "base/exception.h"
#include "descriptors/name_parser.h"
#include "descriptors/name_trie.h"

namespace velmor
{
    class MoleculeNameParser::Parse
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MoleculeNameParser::Parse: ");

        Parse(const std::string& input, const MoleculeNameParser& parser);

        Parse(const Parse&) = delete;
        Parse& operator=(const Parse&) = delete;

        void scan();

        // Hands out the lexeme at currentLexeme and advances past it.
        Lexeme& getNextLexeme();

        // A blank between parts of a name starts a new component; it is the one lexeme whose
        // text is not in the dictionary.
        static bool isBlank(const Lexeme& lexeme)
        {
            return lexeme.token.type == punctuation && lexeme.lexeme == " ";
        }

        bool hasFailures = false;
        size_t currentLexeme = 0;
        std::string input;
        std::vector<Lexeme> lexemes;
        std::vector<std::string> failures;
        const MoleculeNameParser& parser;

        void processTextLexeme(const std::string& word);
        bool tryElision(const std::string& failure);

    private:
        void _addLexeme(const std::string& text, const Token& token);
        void _addFailure(const std::string& text);
    };
}
