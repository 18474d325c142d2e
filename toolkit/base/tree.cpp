#include "base/tree.h"

#include <utility>

namespace velmor
{
    Tree::Tree(int label) : _label(label)
    {
    }

    // Children are released bottom-up from an explicit list, so that destroying a very
    // deep tree does not recurse once per level.
    Tree::~Tree()
    {
        std::vector<std::unique_ptr<Tree>> pending;
        pending.swap(_children);
        while (!pending.empty())
        {
            std::unique_ptr<Tree> node = std::move(pending.back());
            pending.pop_back();
            for (std::unique_ptr<Tree>& grandchild : node->_children)
                pending.push_back(std::move(grandchild));
            node->_children.clear();
        }
    }

    int Tree::label() const
    {
        return _label;
    }

    int Tree::childCount() const
    {
        return static_cast<int>(_children.size());
    }

    Tree& Tree::child(int index)
    {
        return *_children.at(static_cast<size_t>(index));
    }

    const Tree& Tree::child(int index) const
    {
        return *_children.at(static_cast<size_t>(index));
    }

    Tree& Tree::addChild(int label)
    {
        _children.push_back(std::make_unique<Tree>(label));
        return *_children.back();
    }

    Tree* Tree::findNode(int label)
    {
        std::vector<Tree*> stack{this};
        while (!stack.empty())
        {
            Tree* node = stack.back();
            stack.pop_back();
            if (node->_label == label)
                return node;
            // Pushed in reverse so that the first child is visited first.
            for (auto it = node->_children.rbegin(); it != node->_children.rend(); ++it)
                stack.push_back(it->get());
        }
        return nullptr;
    }
}
