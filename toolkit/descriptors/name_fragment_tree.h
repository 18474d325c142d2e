// MoleculeNameParser::FragmentBuildTree and its nodes: the parsed shape of a chemical name,
// one root per component, whose last child is the main chain (a base) and whose other
// children are the substituents on it; a bracketed substituent holds a nested level.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/non_copyable.h"
#include "descriptors/name_parser.h"

namespace velmor
{
    class MoleculeNameParser::FragmentNode : public NonCopyable
    {
    public:
        enum class FragmentNodeType
        {
            none = -1,
            root = 0,
            base = 1,
            substituent = 2
        };

        explicit FragmentNode(FragmentNodeType nodeType) : type(nodeType)
        {
        }
        virtual ~FragmentNode() = default;

        void addNode(std::unique_ptr<FragmentNode> node);
        // Inserts node right before existing; false (nothing changes) when existing is
        // not a child.
        bool insertBefore(std::unique_ptr<FragmentNode> node, const FragmentNode* existing);

        FragmentNode* lastNode() const
        {
            return nodes.empty() ? nullptr : nodes.back().get();
        }

        FragmentNodeType type;
        FragmentNode* parent = nullptr;
        std::vector<std::unique_ptr<FragmentNode>> nodes;
    };

    class MoleculeNameParser::FragmentNodeRoot : public FragmentNode
    {
    public:
        FragmentNodeRoot() : FragmentNode(FragmentNodeType::root)
        {
        }
    };

    class MoleculeNameParser::FragmentNodeBase : public FragmentNode
    {
    public:
        enum class BaseKind
        {
            undetermined = -1,
            chain = 0,
            element = 1,
            replacement = 2,
            bondPosition = 3
        };

        FragmentNodeBase() : FragmentNode(FragmentNodeType::base)
        {
        }

        // The chain length: the sum of the multipliers, which are emptied.
        long long combineMultipliers();

        int element = 1;
        std::string symbol;
        std::deque<int> multipliers;
        int bondOrder = 1;
        bool cyclo = false;
        BaseKind kind = BaseKind::undetermined;

    protected:
        explicit FragmentNodeBase(FragmentNodeType nodeType) : FragmentNode(nodeType)
        {
        }
    };

    class MoleculeNameParser::FragmentNodeSubstituent : public FragmentNodeBase
    {
    public:
        FragmentNodeSubstituent() : FragmentNodeBase(FragmentNodeType::substituent)
        {
        }

        std::vector<int> locants;
        // After a ",", the next basic multiplier counts the locants instead of lengthening
        // the chain.
        bool expectFragmentMultiplier = false;
    };

    class MoleculeNameParser::FragmentBuildTree : public NonCopyable
    {
    public:
        FragmentBuildTree();
        virtual ~FragmentBuildTree() = default;

        void addRoot();

        FragmentNodeRoot* currentRoot() const
        {
            return _currentRoot;
        }

        std::vector<std::unique_ptr<FragmentNodeRoot>> roots;

    private:
        FragmentNodeRoot* _currentRoot = nullptr;
    };
}
