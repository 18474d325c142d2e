/*
 * Loads the name parser's vocabulary from the constant XML documents when the dictionary manager
 * is constructed. The token type list is read first, because every later table has its type name
 * resolved to an index in that list. Ordinary tables and symbol tables are then walked entry by
 * entry, and each entry becomes a token that is filed under its spelling. All spellings land in
 * one shared map; those made of letters also enter a trie, while separator characters are
 * collected in a string. A malformed document or a missing attribute throws, which abandons
 * construction.
 */
#include "descriptors/name_dictionary_manager.h"

#include <tinyxml2.h>

#include <cstring>

#include "descriptors/name_dictionary_documents.h"

namespace velmor
{
    namespace
    {
        bool parseDocument(tinyxml2::XMLDocument& document, const char* text)
        {
            return document.Parse(text) == tinyxml2::XML_SUCCESS;
        }

        const tinyxml2::XMLElement* firstTable(const tinyxml2::XMLDocument& document)
        {
            const tinyxml2::XMLElement* root = document.FirstChildElement("tokenTables");
            // A document without the expected root gives a null table, so the callers' loops run
            // zero times and nothing is loaded, with no error raised.
            return root == nullptr ? nullptr : root->FirstChildElement("tokenTable");
        }

        // Alternatives are written "yne|yn"; empty pieces are dropped.
        template <typename Visit> void forEachAlternative(const char* text, Visit visit)
        {
            const char* start = text;
            // The loop has no end condition because the terminating zero must also be handled: it
            // closes the last piece. For yne|yn the bar emits yne and the terminator emits yn.
            for (const char* p = text;; p++)
            {
                if (*p == '|' || *p == 0)
                {
                    if (p > start)
                        visit(std::string(start, p));
                    if (*p == 0)
                        return;
                    start = p + 1;
                }
            }
        }
    }

    MoleculeNameParser::DictionaryManager::DictionaryManager()
    {
        namespace documents = name_dictionary_documents;
        // Must stay first. With an empty type list, every table read afterwards would get noType.
        _readTokenTypes(documents::TOKEN_TYPES);
        _readTable(documents::ALKANES, true);
        _readTable(documents::MULTIPLIERS, true);
        _readTable(documents::SEPARATORS, false);
        _readTable(documents::FLAGS, true);
        _readTable(documents::TRIVIAL, true);
        _readSkeletalAtomsTable(documents::SKELETAL);
        _readBasicElementsTable(documents::BASIC_ELEMENTS);
    }

    void MoleculeNameParser::DictionaryManager::_readTokenTypes(const char* text)
    {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        if (!parseDocument(document, text))
            throw Error("Cannot parse the token types table");
        const tinyxml2::XMLElement* root = document.FirstChildElement("tokenTypes");
        const tinyxml2::XMLElement* type = root == nullptr ? nullptr : root->FirstChildElement("tokenType");
        // Only the first element is looked up by tag; the following siblings are taken whatever
        // they are called, so nothing else may be placed among the entries.
        for (; type != nullptr; type = type->NextSiblingElement())
        {
            const char* name = type->GetText();
            _tokenTypeStrings.emplace_back(name == nullptr ? "" : name);
        }
    }

    // Returns the position of the first exact match, which is the token's numeric type, or noType
    // if the name is not listed.
    int MoleculeNameParser::DictionaryManager::_getTokenTypeFromString(const char* name) const
    {
        for (size_t i = 0; i < _tokenTypeStrings.size(); i++)
            if (_tokenTypeStrings[i] == name)
                return static_cast<int>(i);
        return noType;
    }

    void MoleculeNameParser::DictionaryManager::_readTable(const char* text, bool useTrie)
    {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        if (!parseDocument(document, text))
            throw Error("Cannot parse table %s", text);
        for (const tinyxml2::XMLElement* table = firstTable(document); table != nullptr;
             table = table->NextSiblingElement())
        {
            const char* name = table->Attribute("name");
            const char* type = table->Attribute("type");
            if (name == nullptr || type == nullptr)
                throw Error("Cannot parse table");
            // Tested on the table name, not the type, because separators are spread over several
            // types such as punctuation, prime and locant.
            const bool separator = std::strcmp(name, "separator") == 0;
            const int tokenType = _getTokenTypeFromString(type);

            for (const tinyxml2::XMLElement* entry = table->FirstChildElement("token"); entry != nullptr;
                 entry = entry->NextSiblingElement())
            {
                const char* entryText = entry->GetText();
                const char* value = entry->Attribute("value");
                if (entryText == nullptr || value == nullptr)
                    throw Error("Cannot parse table %s", name);
                // One token serves all alternatives of the entry, so yne and yn both map to value
                // 3.
                const Token token{name, value, tokenType};
                forEachAlternative(entryText, [&](const std::string& piece) { _addLexeme(piece, token, useTrie); });
                // Takes only the first character of the unsplit text, which relies on separator
                // entries being single characters.
                if (separator)
                    _separators += entryText[0];
            }
        }
    }

    void MoleculeNameParser::DictionaryManager::_readSkeletalAtomsTable(const char* text)
    {
        _readSymbolTable(text, "bonding", false);
    }

    void MoleculeNameParser::DictionaryManager::_readBasicElementsTable(const char* text)
    {
        _readSymbolTable(text, "number", true);
    }

    void MoleculeNameParser::DictionaryManager::_readSymbolTable(const char* text, const char* numberAttribute,
                                                                 bool splitText)
    {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        if (!parseDocument(document, text))
            throw Error("Cannot parse table %s", text);
        for (const tinyxml2::XMLElement* table = firstTable(document); table != nullptr;
             table = table->NextSiblingElement())
        {
            const char* name = table->Attribute("name");
            const char* type = table->Attribute("type");
            if (name == nullptr || type == nullptr)
                throw Error("Cannot parse table");
            const int tokenType = _getTokenTypeFromString(type);

            for (const tinyxml2::XMLElement* entry = table->FirstChildElement("token"); entry != nullptr;
                 entry = entry->NextSiblingElement())
            {
                const char* entryText = entry->GetText();
                const char* number = entry->Attribute(numberAttribute);
                const char* symbol = entry->Attribute("symbol");
                if (entryText == nullptr || number == nullptr || symbol == nullptr)
                    throw Error("Cannot parse table %s", name);
                // Packs number and symbol into one string, for example 2 and O into 2_O. Readers
                // of the token have to split it at the underscore.
                const Token token{name, std::string(number) + "_" + symbol, tokenType};
                if (splitText)
                    forEachAlternative(entryText, [&](const std::string& piece) { _addLexeme(piece, token, true); });
                else
                    _addLexeme(entryText, token, true);
            }
        }
    }

    void MoleculeNameParser::DictionaryManager::_addLexeme(const std::string& text, const Token& token, bool useTrie)
    {
        // The spelling alone is the key across all documents, so a repeated spelling replaces the
        // earlier token and the table read last wins in the map.
        _lexemesMap[text] = token;
        if (useTrie)
            _dictionary.addWord(text, token);
    }
}
