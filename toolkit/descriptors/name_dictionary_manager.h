// MoleculeNameParser::DictionaryManager: the name parser's vocabulary, read once from the
// embedded XML documents into a map of every token text, a trie that splits words into
// tokens, and the separator characters. Read-only after construction.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/exception.h"
#include "descriptors/name_parser.h"
#include "descriptors/name_trie.h"

namespace velmor
{
    class MoleculeNameParser::DictionaryManager
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MoleculeNameParser::DictionaryManager: ");

        using LexemesMap = std::map<std::string, Token>;

        DictionaryManager();

        DictionaryManager(const DictionaryManager&) = delete;
        DictionaryManager& operator=(const DictionaryManager&) = delete;

        const Trie<Token>& getDictionary() const
        {
            return _dictionary;
        }
        const LexemesMap& getLexemesMap() const
        {
            return _lexemesMap;
        }
        const std::string& getSeparators() const
        {
            return _separators;
        }

    private:
        void _readTokenTypes(const char* document);
        void _readTable(const char* document, bool useTrie);
        void _readSkeletalAtomsTable(const char* document);
        void _readBasicElementsTable(const char* document);
        // The element and skeletal tables differ only in the attribute before "_" and in
        // whether the text holds alternatives.
        void _readSymbolTable(const char* document, const char* numberAttribute, bool splitText);
        int _getTokenTypeFromString(const char* name) const;
        void _addLexeme(const std::string& text, const Token& token, bool useTrie);

        Trie<Token> _dictionary;
        LexemesMap _lexemesMap;
        std::string _separators;
        std::vector<std::string> _tokenTypeStrings;
    };
}
