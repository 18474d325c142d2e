// MoleculeNameParser::TreeBuilder: reads the lexeme stream of one name once, left to right,
// and builds its FragmentBuildTree of chains and substituents; the grammar accepted is
// what its handlers allow, anything else is a refusal.
#pragma once

#include <memory>

#include "base/exception.h"
#include "descriptors/name_fragment_tree.h"
#include "descriptors/name_parser.h"

namespace velmor
{
    class MoleculeNameParser::TreeBuilder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MoleculeNameParser::TreeBuilder: ");

        // Bracket nesting, which bounds the depth of the tree and of everything that walks it.
        static constexpr int MAX_NESTING = 32;
        // A multiplier grown by factors ("kilia" "lia"...) past this is refused.
        static constexpr long long MAX_MULTIPLIER = 100000;

        explicit TreeBuilder(Parse& parse);

        TreeBuilder(const TreeBuilder&) = delete;
        TreeBuilder& operator=(const TreeBuilder&) = delete;

        // Appends a fresh base to the current root and makes it the current node.
        void addBase();
        // True when the whole stream was read; false when the grammar refuses it.
        bool processParseResults();

        const FragmentBuildTree& tree() const
        {
            return _tree;
        }

    private:
        static FragmentNodeBase* _asBase(FragmentNode* node);
        static FragmentNodeSubstituent* _asSubstituent(FragmentNode* node);
        // The current node when it is a base, else the base of its level.
        FragmentNodeBase* _getCurrentBase() const;
        const Lexeme& _nextLexeme() const;
        // The end of the stream, or a blank that ends this component.
        bool _endsComponent(const Lexeme& lexeme) const;

        bool _processSuffix(Lexeme& lexeme);
        void _applySuffix(const Lexeme& lexeme);
        // Throws when the current substituent has several locants and no multiplier.
        void _checkLocantCount() const;
        bool _upOneLevel();
        bool _processMultiplier(Lexeme& lexeme);
        bool _processSeparator(Lexeme& lexeme);
        bool _processLocant(Lexeme& lexeme);
        bool _processBasicElement(Lexeme& lexeme);
        bool _processFlags(Lexeme& lexeme);
        bool _processSkeletalPrefix(Lexeme& lexeme);

        FragmentBuildTree _tree;
        FragmentNode* _current = nullptr;
        bool _startNewSubstituent = true;
        Parse& _parse;
    };
}
