// Tree: a node with an int label and an ordered list of owned child nodes. The S-group
// hierarchy is listed into one (MoleculeSGroups::buildTree).
#pragma once

#include <memory>
#include <vector>

#include "base/non_copyable.h"

namespace velmor
{
    class Tree : public NonCopyable
    {
    public:
        explicit Tree(int label = -1);
        ~Tree();

        int label() const;
        int childCount() const;
        Tree& child(int index);
        const Tree& child(int index) const;

        // Appends a child with the label and returns it.
        Tree& addChild(int label);
        // The first node with the label in a depth-first pre-order walk that starts at this
        // node (itself first); null when there is none. The walk keeps its own stack, so a
        // deep tree costs no recursion.
        Tree* findNode(int label);

    private:
        int _label;
        std::vector<std::unique_ptr<Tree>> _children;
    };
}
