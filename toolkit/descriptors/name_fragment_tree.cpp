/*
 * Links the nodes of a parsed name: a parent owns its children through unique_ptr, while each
 * child keeps a plain back pointer that addNode and insertBefore set as they take the node over.
 */
#include "descriptors/name_fragment_tree.h"

#include <algorithm>

namespace velmor
{
    void MoleculeNameParser::FragmentNode::addNode(std::unique_ptr<FragmentNode> node)
    {
        node->parent = this;
        nodes.push_back(std::move(node));
    }

    bool MoleculeNameParser::FragmentNode::insertBefore(std::unique_ptr<FragmentNode> node,
                                                        const FragmentNode* existing)
    {
        auto found = std::find_if(nodes.begin(), nodes.end(),
                                  [existing](const std::unique_ptr<FragmentNode>& n) { return n.get() == existing; });
        // On refusal node is destroyed when the call ends, since it was passed by value.
        if (existing == nullptr || found == nodes.end())
            return false;
        node->parent = this;
        nodes.insert(found, std::move(node));
        return true;
    }

    long long MoleculeNameParser::FragmentNodeBase::combineMultipliers()
    {
        long long sum = 0;
        for (int m : multipliers)
            sum += m;
        multipliers.clear();
        return sum;
    }

    MoleculeNameParser::FragmentBuildTree::FragmentBuildTree()
    {
        addRoot();
    }

    void MoleculeNameParser::FragmentBuildTree::addRoot()
    {
        // The newest root becomes the current one; roots are held by pointer, so growth of the
        // vector leaves _currentRoot valid.
        roots.push_back(std::make_unique<FragmentNodeRoot>());
        _currentRoot = roots.back().get();
    }
}
