// Trie: a character tree of words with one datum per word; the chemical-name dictionary
// splits words into tokens by walking it character by character.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/non_copyable.h"

namespace velmor
{
    template <typename T> class Trie : public NonCopyable
    {
    public:
        Trie() = default;
        virtual ~Trie() = default;

        // Adding a word again replaces its datum: a word never holds two.
        void addWord(const std::string& word, const T& data)
        {
            Trie* node = this;
            for (char c : word)
            {
                std::unique_ptr<Trie>& child = node->_children[c];
                if (!child)
                    child = std::make_unique<Trie>();
                node = child.get();
            }
            node->_data = data;
            if (!word.empty())
                node->_wordEnd = true;
        }

        // The node reached by following the word's characters, or null; the caller asks
        // isWordEnd() to know whether a whole word ends there.
        const Trie* getNode(const std::string& word) const
        {
            const Trie* node = this;
            for (char c : word)
            {
                node = node->getChild(c);
                if (node == nullptr)
                    return nullptr;
            }
            return node;
        }

        const Trie* getChild(char c) const
        {
            auto found = _children.find(c);
            return found == _children.end() ? nullptr : found->second.get();
        }

        bool isWordEnd() const
        {
            return _wordEnd;
        }

        const T& getData() const
        {
            return _data;
        }

        // Walks the tree with a stack of its own, so a long word costs no call depth.
        size_t countWords() const
        {
            size_t count = 0;
            std::vector<const Trie*> pending{this};
            while (!pending.empty())
            {
                const Trie* node = pending.back();
                pending.pop_back();
                if (node->_wordEnd)
                    count++;
                for (const auto& child : node->_children)
                    pending.push_back(child.second.get());
            }
            return count;
        }

    private:
        T _data{};
        std::map<char, std::unique_ptr<Trie>> _children;
        bool _wordEnd = false;
    };
}
