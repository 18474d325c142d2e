// RedBlackStringMap and RedBlackStringObjMap: red-black maps keyed by C strings. Each map
// copies its key texts into its own StringPool, so callers' key buffers may go away.
#pragma once

#include <memory>

#include "base/red_black_tree.h"
#include "base/string_pool.h"

namespace velmor
{
    // strcmp-like order; caseSensitive false compares letters as their lower-case forms
    // (ASCII only, independent of the locale).
    int redBlackCompareStrings(const char* a, const char* b, bool caseSensitive);

    template <typename Value>
    struct RedBlackStringMapNode : RedBlackNodeLinks
    {
        int key; // index of the key text in the map's StringPool
        Value value;
    };

    // The part the string-keyed maps share: the StringPool of key texts, the key order and
    // the insertion of a node under a copied key. Node starts with RedBlackNodeLinks and
    // has an int key naming its text in the pool.
    template <typename Node, bool caseSensitive>
    class RedBlackStringKeyTree : public RedBlackTree<const char*, Node>
    {
        using Base = RedBlackTree<const char*, Node>;

    public:
        RedBlackStringKeyTree() = default;
        explicit RedBlackStringKeyTree(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        ~RedBlackStringKeyTree() override
        {
            _keys.clear();
        }

        void clear() override
        {
            Base::clear();
            _keys.clear();
        }

        // The stored copy of the key text, as passed to insert().
        const char* key(int i) const
        {
            return _keys.at(this->_node(i).key);
        }

    protected:
        int _compare(const char* key, const Node& node) const override
        {
            return redBlackCompareStrings(key, _keys.at(node.key), caseSensitive);
        }

        // The node holding key; throws naming operation (a method name) when key is absent.
        int _existing(const char* key, const char* operation) const
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("%s(): key %s not found", operation, key);
            return i;
        }

        // The parent under which key goes, with the side in sign; throws when key is present.
        int _insertionPoint(const char* key, int& sign) const
        {
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                throw RedBlackTreeError("insert(): key %s already present", key);
            return parent;
        }

        // Copies the key text and takes a node slot naming it; the caller writes the value
        // and links the node. Nothing stays behind when taking the slot fails.
        int _addKeyNode(const char* key)
        {
            int text = _keys.add(key);
            int i;
            try
            {
                i = this->_addNode();
            }
            catch (...)
            {
                _keys.remove(text);
                throw;
            }
            this->_node(i).key = text;
            return i;
        }

        void _removeKeyText(int i)
        {
            _keys.remove(this->_node(i).key);
        }

    private:
        StringPool _keys;
    };

    // C string to plain value. With caseSensitive 1 keys compare as strcmp does, with 0
    // letters compare as their lower-case forms.
    template <typename Value, int caseSensitive = 1>
    class RedBlackStringMap : public RedBlackStringKeyTree<RedBlackStringMapNode<Value>, caseSensitive != 0>
    {
        using Base = RedBlackStringKeyTree<RedBlackStringMapNode<Value>, caseSensitive != 0>;

    public:
        using Node = RedBlackStringMapNode<Value>;

        RedBlackStringMap() = default;
        explicit RedBlackStringMap(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        Value& value(int i)
        {
            return this->_node(i).value;
        }

        const Value& value(int i) const
        {
            return this->_node(i).value;
        }

        Value& at(const char* key)
        {
            return value(this->_existing(key, "at"));
        }

        const Value& at(const char* key) const
        {
            return value(this->_existing(key, "at"));
        }

        Value* findValue(const char* key)
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        const Value* findValue(const char* key) const
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        // Returns the new node's index.
        int insert(const char* key, Value value)
        {
            int sign;
            int parent = this->_insertionPoint(key, sign);
            int i = this->_addKeyNode(key);
            this->_node(i).value = value;
            this->insertNodeAndRebalance(i, parent, sign);
            return i;
        }

        void remove(const char* key)
        {
            int i = this->_existing(key, "remove");
            this->_removeKeyText(i);
            this->removeNode(i);
        }
    };

    // As in RedBlackObjMapNode, the object is held through a pointer: it keeps its address
    // while the node pool grows and need not be movable.
    template <typename Value>
    struct RedBlackStringObjMapNode : RedBlackNodeLinks
    {
        int key; // index of the key text in the map's StringPool
        Value* value;
    };

    // C string (compared with strcmp) to an object that the map constructs on insertion
    // and destroys when its node goes away. References to values stay valid until their
    // key is removed.
    template <typename Value>
    class RedBlackStringObjMap : public RedBlackStringKeyTree<RedBlackStringObjMapNode<Value>, true>
    {
        using Base = RedBlackStringKeyTree<RedBlackStringObjMapNode<Value>, true>;

    public:
        using Node = RedBlackStringObjMapNode<Value>;

        RedBlackStringObjMap() = default;
        explicit RedBlackStringObjMap(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        ~RedBlackStringObjMap() override
        {
            _destroyValues();
        }

        void clear() override
        {
            _destroyValues();
            Base::clear();
        }

        Value& value(int i)
        {
            return *this->_node(i).value;
        }

        const Value& value(int i) const
        {
            return *this->_node(i).value;
        }

        Value& at(const char* key)
        {
            return value(this->_existing(key, "at"));
        }

        const Value& at(const char* key) const
        {
            return value(this->_existing(key, "at"));
        }

        Value* findValue(const char* key)
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        const Value* findValue(const char* key) const
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        // Inserts key with a default-constructed (empty) value; returns the node index.
        int insert(const char* key)
        {
            int sign;
            int parent = this->_insertionPoint(key, sign);
            auto object = std::make_unique<Value>();
            int i = this->_addKeyNode(key);
            this->_node(i).value = object.release();
            this->insertNodeAndRebalance(i, parent, sign);
            return i;
        }

        void remove(const char* key)
        {
            int i = this->_existing(key, "remove");
            this->_removeKeyText(i);
            Node& n = this->_node(i);
            delete n.value;
            n.value = nullptr;
            this->removeNode(i);
        }

    private:
        void _destroyValues()
        {
            for (int i = this->begin(); i != this->end(); i = this->next(i))
            {
                Node& n = this->_node(i);
                delete n.value;
                n.value = nullptr;
            }
        }
    };
}
