// MoleculeNameParser::SmilesBuilder: writes the FragmentBuildTree of a name as a SMILES
// text (one component per blank-separated part, joined by "."), which the SMILES reader
// then loads; no atoms are built directly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "descriptors/name_fragment_tree.h"
#include "descriptors/name_parser.h"

namespace velmor
{
    class MoleculeNameParser::SmilesBuilder
    {
    public:
        // Far beyond any name; keeps a name like "kiliakilia..." from building a huge text.
        static constexpr long long MAX_ATOMS = 20000;

        SmilesBuilder();

        SmilesBuilder(const SmilesBuilder&) = delete;
        SmilesBuilder& operator=(const SmilesBuilder&) = delete;

        // False when the tree describes no complete structure: a component without atoms,
        // a locant past the end of its chain, a substituent that adds nothing.
        bool build(const FragmentBuildTree& tree, std::string& smiles);

    private:
        struct SmilesFragment;
        struct SmilesAtom
        {
            std::string text;
            // Written after the text, so rewriting the atom keeps its ring closures.
            std::string ringClosures;
            // The bond to the next atom of the same fragment.
            int bond = 1;
            std::vector<SmilesFragment> branches;
        };
        struct SmilesFragment
        {
            std::vector<SmilesAtom> atoms;
        };

        bool _processBaseNode(const FragmentNodeBase& base, SmilesFragment& fragment, int depth);
        bool _processSubstituent(const FragmentNode& node, SmilesFragment& fragment, int depth);
        bool _processNestedLevel(const FragmentNode& node, SmilesFragment& fragment, int depth);
        void _calcHydrogen(const FragmentNodeBase& node, int locant, SmilesFragment& fragment);
        void _buildSmiles(const SmilesFragment& fragment);
        bool _takeAtoms(long long count);
        std::string _atomText(const FragmentNodeBase& node, bool bracketed) const;

        std::map<int, std::string> _organicElements;
        std::string _smiles;
        long long _atomCount = 0;
    };
}
