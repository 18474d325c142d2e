// MoleculeNameParser: turns an English chemical name (a systematic name of chains,
// multipliers, locants, suffixes and replacement prefixes, or a trivial name such as
// "benzene") into a Molecule, by way of a SMILES text. One parser serves many names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;

    class MoleculeNameParser
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "velmor::MoleculeNameParser: ");

        // Positions in the token-types document, plus the two values used in code only.
        enum TokenType
        {
            endOfStream = -2,
            noType = -1,
            factor = 0,
            basic,
            group,
            ending,
            ringAssembly,
            punctuation,
            openingBracket,
            closingBracket,
            prime,
            locant,
            basicElement,
            text,
            bases,
            suffixes,
            flag,
            skeletal_prefix,
            trivial
        };

        struct Token
        {
            std::string name;
            std::string value;
            int type = noType;
        };

        struct Lexeme
        {
            std::string lexeme;
            Token token;
            bool processed = false;
        };

        enum ParserOption : std::uint64_t
        {
            IUPAC_STRICT = 1
        };

        class DictionaryManager;
        class Parse;
        class TreeBuilder;
        class SmilesBuilder;
        class FragmentNode;
        class FragmentNodeRoot;
        class FragmentNodeBase;
        class FragmentNodeSubstituent;
        class FragmentBuildTree;

        MoleculeNameParser();
        ~MoleculeNameParser();

        MoleculeNameParser(const MoleculeNameParser&) = delete;
        MoleculeNameParser& operator=(const MoleculeNameParser&) = delete;

        // Fills molecule or throws; the molecule is empty when building fails.
        void parseMolecule(const char* name, Molecule& molecule);

        // Words separated by blanks, each "+NAME" or "-NAME"; the buffer is cut in place.
        void setOptions(char* options);
        const std::uint64_t& getOptions() const
        {
            return _options;
        }

        const DictionaryManager& dictionary() const
        {
            return *_dictionary;
        }

        // Lets MoleculeAutoLoader read chemical names (it cannot include this area).
        static void installAutoLoaderReader();

        void _setOption(const char* option);
        static void _checkBrackets(const std::string& name);

    private:
        std::uint64_t _options;
        std::unique_ptr<DictionaryManager> _dictionary;
    };
}
