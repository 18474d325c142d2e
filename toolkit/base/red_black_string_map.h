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

    // C string to plain value. With caseSensitive 1 keys compare as strcmp does, with 0
    // letters compare as their lower-case forms.
    template <typename Value, int caseSensitive = 1>
    class RedBlackStringMap : public RedBlackTree<const char*, RedBlackStringMapNode<Value>>
    {
        using Base = RedBlackTree<const char*, RedBlackStringMapNode<Value>>;

    public:
        using Node = RedBlackStringMapNode<Value>;

        RedBlackStringMap() = default;
        explicit RedBlackStringMap(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        ~RedBlackStringMap() override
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
            return value(_existing(key));
        }

        const Value& at(const char* key) const
        {
            return value(_existing(key));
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
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                throw RedBlackTreeError("insert(): key %s already present", key);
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
            Node& n = this->_node(i);
            n.key = text;
            n.value = value;
            this->insertNodeAndRebalance(i, parent, sign);
            return i;
        }

        void remove(const char* key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("remove(): key %s not found", key);
            _keys.remove(this->_node(i).key);
            this->removeNode(i);
        }

    protected:
        int _compare(const char* key, const Node& node) const override
        {
            return redBlackCompareStrings(key, _keys.at(node.key), caseSensitive != 0);
        }

    private:
        int _existing(const char* key) const
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("at(): key %s not found", key);
            return i;
        }

        StringPool _keys;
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
    class RedBlackStringObjMap : public RedBlackTree<const char*, RedBlackStringObjMapNode<Value>>
    {
        using Base = RedBlackTree<const char*, RedBlackStringObjMapNode<Value>>;

    public:
        using Node = RedBlackStringObjMapNode<Value>;

        RedBlackStringObjMap() = default;
        explicit RedBlackStringObjMap(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        ~RedBlackStringObjMap() override
        {
            _destroyValues();
            _keys.clear();
        }

        void clear() override
        {
            _destroyValues();
            Base::clear();
            _keys.clear();
        }

        const char* key(int i) const
        {
            return _keys.at(this->_node(i).key);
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
            return value(_existing(key));
        }

        const Value& at(const char* key) const
        {
            return value(_existing(key));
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
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                throw RedBlackTreeError("insert(): key %s already present", key);
            auto object = std::make_unique<Value>();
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
            Node& n = this->_node(i);
            n.key = text;
            n.value = object.release();
            this->insertNodeAndRebalance(i, parent, sign);
            return i;
        }

        void remove(const char* key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("remove(): key %s not found", key);
            Node& n = this->_node(i);
            _keys.remove(n.key);
            delete n.value;
            n.value = nullptr;
            this->removeNode(i);
        }

    protected:
        int _compare(const char* key, const Node& node) const override
        {
            return redBlackCompareStrings(key, _keys.at(node.key), true);
        }

    private:
        int _existing(const char* key) const
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("at(): key %s not found", key);
            return i;
        }

        void _destroyValues()
        {
            for (int i = this->begin(); i != this->end(); i = this->next(i))
            {
                Node& n = this->_node(i);
                delete n.value;
                n.value = nullptr;
            }
        }

        StringPool _keys;
    };
}
