// RedBlackTree: ordered associative containers with unique keys whose nodes live in a
// Pool and are addressed by pool index. RedBlackMap, RedBlackObjMap and RedBlackSet
// (below) and the string-keyed maps of red_black_string_map.h are built on it; they hold
// stereo records, per-atom properties, configuration lookups and PropertiesMap's storage.
#pragma once

#include <memory>

#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/pool.h"

namespace velmor
{
    VELMOR_DECLARE_ERROR(RedBlackTreeError, "red-black tree: ");

    // Every node type starts with these four ints; the payload follows.
    struct RedBlackNodeLinks
    {
        int left;
        int right;
        int parent;
        int color;
    };

    // Node is a plain-data struct starting with RedBlackNodeLinks. The tree either owns
    // its node pool or shares one with other trees; a tree over a shared pool frees only
    // its own nodes, one by one.
    template <typename Key, typename Node>
    class RedBlackTree : public NonCopyable
    {
    public:
        enum
        {
            RED = 0,
            BLACK = 1
        };

        RedBlackTree() : _ownedNodes(std::make_unique<Pool<Node>>()), _nodes(_ownedNodes.get())
        {
        }

        explicit RedBlackTree(Pool<Node>& sharedNodes) : _nodes(&sharedNodes)
        {
        }

        virtual ~RedBlackTree()
        {
            _clearNodes();
        }

        virtual void clear()
        {
            _clearNodes();
        }

        int size() const
        {
            return _size;
        }

        int begin() const
        {
            if (_root == -1)
                return end();
            int i = _root;
            while (_node(i).left != -1)
                i = _node(i).left;
            return i;
        }

        int next(int i) const
        {
            const Node& n = _node(i);
            if (n.right != -1)
            {
                int j = n.right;
                while (_node(j).left != -1)
                    j = _node(j).left;
                return j;
            }
            int child = i;
            int parent = n.parent;
            while (parent != -1 && _node(parent).right == child)
            {
                child = parent;
                parent = _node(parent).parent;
            }
            return parent == -1 ? end() : parent;
        }

        // Never names a node: the length of the node pool's item array.
        int end() const
        {
            return _nodes->end();
        }

        // The node holding an equal key, or -1.
        int findNode(Key key) const
        {
            int sign;
            int i = findClosest(key, sign);
            return (i != -1 && sign == 0) ? i : -1;
        }

        bool find(Key key) const
        {
            return findNode(key) != -1;
        }

    protected:
        // Negative when key sorts before the node's key, zero when equal, positive after.
        virtual int _compare(Key key, const Node& node) const = 0;

        Node& _node(int i)
        {
            return _nodes->at(i);
        }

        const Node& _node(int i) const
        {
            return _nodes->at(i);
        }

        // The node with an equal key (sign 0), or the node under which the key would be
        // attached with the side in sign (negative: left), or -1 for an empty tree.
        int findClosest(Key key, int& sign) const
        {
            sign = 0;
            int i = _root;
            int last = -1;
            while (i != -1)
            {
                sign = _compare(key, _node(i));
                if (sign == 0)
                    return i;
                last = i;
                i = sign < 0 ? _node(i).left : _node(i).right;
            }
            return last;
        }

        // Takes a free node slot; the caller writes the payload, then links it.
        int _addNode()
        {
            return _nodes->add();
        }

        void insertNodeAndRebalance(int x, int parent, int sign)
        {
            {
                Node& n = _node(x);
                n.left = -1;
                n.right = -1;
                n.color = RED;
                n.parent = parent;
            }
            if (parent == -1)
                _root = x;
            else if (sign < 0)
                _node(parent).left = x;
            else
                _node(parent).right = x;

            while (x != _root && _node(_node(x).parent).color == RED)
            {
                int p = _node(x).parent;
                // A red node is never the root, so the grandparent exists.
                int g = _node(p).parent;
                if (!_insertFixupStep(x, p, g, _sideOf(g, p)))
                    break;
            }
            _node(_root).color = BLACK;
            _size++;
        }

        // Unlinks node z, rebalances and frees its slot. The payload must already be
        // released by the caller.
        void removeNode(int z)
        {
            int y;
            int x;
            if (_node(z).left == -1)
            {
                y = z;
                x = _node(z).right;
            }
            else if (_node(z).right == -1)
            {
                y = z;
                x = _node(z).left;
            }
            else
            {
                y = _node(z).right;
                while (_node(y).left != -1)
                    y = _node(y).left;
                x = _node(y).right;
            }

            int xp = _node(y).parent;
            if (x != -1)
                _node(x).parent = xp;
            _replaceChild(xp, y, x);

            int removedColor = _node(y).color;

            if (y != z)
            {
                const Node& zn = _node(z);
                int zParent = zn.parent;
                int zLeft = zn.left;
                int zRight = zn.right;
                int zColor = zn.color;

                _replaceChild(zParent, z, y);
                Node& yn = _node(y);
                yn.parent = zParent;
                yn.left = zLeft;
                yn.right = zRight;
                yn.color = zColor;
                if (zLeft != -1)
                    _node(zLeft).parent = y;
                if (zRight != -1)
                    _node(zRight).parent = y;
                if (xp == z)
                    xp = y;
            }

            if (removedColor == BLACK)
                _removeFixup(x, xp);

            _nodes->remove(z);
            _size--;
        }

    private:
        int _colorOf(int i) const
        {
            return i == -1 ? BLACK : _node(i).color;
        }

        // Makes parent's link that named oldChild name newChild (root when parent is -1).
        void _replaceChild(int parent, int oldChild, int newChild)
        {
            if (parent == -1)
                _root = newChild;
            else if (_node(parent).left == oldChild)
                _node(parent).left = newChild;
            else
                _node(parent).right = newChild;
        }

        // A left or right child link of a node.
        using Side = int RedBlackNodeLinks::*;

        // The link of parent that names child: the left one when it does, else the right.
        Side _sideOf(int parent, int child) const
        {
            return _node(parent).left == child ? &RedBlackNodeLinks::left : &RedBlackNodeLinks::right;
        }

        static Side _opposite(Side side)
        {
            return side == &RedBlackNodeLinks::left ? &RedBlackNodeLinks::right : &RedBlackNodeLinks::left;
        }

        // Lifts x's far child into x's place; x becomes that child's near child. With near
        // the left link this is a left rotation, with near the right link a right one.
        void _rotate(int x, Side nearSide, Side farSide)
        {
            int y = _node(x).*farSide;
            int inner = _node(y).*nearSide;
            _node(x).*farSide = inner;
            if (inner != -1)
                _node(inner).parent = x;
            int parent = _node(x).parent;
            _node(y).parent = parent;
            _replaceChild(parent, x, y);
            _node(y).*nearSide = x;
            _node(x).parent = y;
        }

        // One pass of the insertion fixup for red x under red parent p, p being g's child
        // on the near side. Returns true when the red violation moved up to x = g and the
        // loop goes on, false when the tree is balanced.
        bool _insertFixupStep(int& x, int p, int g, Side nearSide)
        {
            Side farSide = _opposite(nearSide);
            int u = _node(g).*farSide;
            if (u != -1 && _node(u).color == RED)
            {
                _node(p).color = BLACK;
                _node(u).color = BLACK;
                _node(g).color = RED;
                x = g;
                return true;
            }
            if (x == _node(p).*farSide)
            {
                _rotate(p, nearSide, farSide);
                x = p;
                p = _node(x).parent;
            }
            _node(p).color = BLACK;
            _node(g).color = RED;
            _rotate(g, farSide, nearSide);
            return false;
        }

        // x may be -1 (a missing child counts as black); xp is x's parent.
        void _removeFixup(int x, int xp)
        {
            while (x != _root && _colorOf(x) == BLACK)
            {
                if (!_removeFixupStep(x, xp, _sideOf(xp, x)))
                    break;
            }
            if (x != -1)
                _node(x).color = BLACK;
        }

        // One pass of the removal fixup for doubly black x, xp's child on the near side.
        // Returns true when the extra black moved up to x = xp and the loop goes on, false
        // when it is absorbed (x is then the root).
        bool _removeFixupStep(int& x, int& xp, Side nearSide)
        {
            Side farSide = _opposite(nearSide);
            int w = _node(xp).*farSide;
            if (_colorOf(w) == RED)
            {
                _node(w).color = BLACK;
                _node(xp).color = RED;
                _rotate(xp, nearSide, farSide);
                w = _node(xp).*farSide;
            }
            if (_colorOf(_node(w).left) == BLACK && _colorOf(_node(w).right) == BLACK)
            {
                _node(w).color = RED;
                x = xp;
                xp = _node(x).parent;
                return true;
            }
            if (_colorOf(_node(w).*farSide) == BLACK)
            {
                _node(_node(w).*nearSide).color = BLACK;
                _node(w).color = RED;
                _rotate(w, farSide, nearSide);
                w = _node(xp).*farSide;
            }
            _node(w).color = _node(xp).color;
            _node(xp).color = BLACK;
            _node(_node(w).*farSide).color = BLACK;
            _rotate(xp, nearSide, farSide);
            x = _root;
            return false;
        }

        // First node in post-order of the subtree at i.
        int _firstPostOrder(int i) const
        {
            for (;;)
            {
                const Node& n = _node(i);
                if (n.left != -1)
                    i = n.left;
                else if (n.right != -1)
                    i = n.right;
                else
                    return i;
            }
        }

        void _clearNodes()
        {
            if (_ownedNodes)
            {
                _nodes->clear();
            }
            else if (_root != -1)
            {
                // A shared pool holds other trees' nodes too: free ours one by one, each
                // after its successor in post-order is known, the root last.
                int i = _firstPostOrder(_root);
                while (i != -1)
                {
                    int parent = _node(i).parent;
                    int following = -1;
                    if (parent != -1)
                    {
                        int sibling = _node(parent).right;
                        following = (sibling == i || sibling == -1) ? parent : _firstPostOrder(sibling);
                    }
                    _nodes->remove(i);
                    i = following;
                }
            }
            _root = -1;
            _size = 0;
        }

        std::unique_ptr<Pool<Node>> _ownedNodes; // set when the tree created its pool
        Pool<Node>* _nodes;
        int _root = -1;
        int _size = 0;
    };

    template <typename Key>
    inline int redBlackCompareKeys(const Key& a, const Key& b)
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    template <typename Key, typename Value>
    struct RedBlackMapNode : RedBlackNodeLinks
    {
        Key key;
        Value value;
    };

    // Key to plain value. Keys and values are plain data, copied into the node by value.
    template <typename Key, typename Value>
    class RedBlackMap : public RedBlackTree<Key, RedBlackMapNode<Key, Value>>
    {
        using Base = RedBlackTree<Key, RedBlackMapNode<Key, Value>>;

    public:
        using Node = RedBlackMapNode<Key, Value>;

        RedBlackMap() = default;
        explicit RedBlackMap(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        const Key& key(int i) const
        {
            return this->_node(i).key;
        }

        Value& value(int i)
        {
            return this->_node(i).value;
        }

        const Value& value(int i) const
        {
            return this->_node(i).value;
        }

        Value& at(Key key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("at(): key not found");
            return value(i);
        }

        const Value& at(Key key) const
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("at(): key not found");
            return value(i);
        }

        // The value's address, or null when the key is absent.
        Value* findValue(Key key)
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        const Value* findValue(Key key) const
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        // Returns the new node's index.
        int insert(Key key, Value value)
        {
            int sign;
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                throw RedBlackTreeError("insert(): key already present");
            int i = this->_addNode();
            Node& n = this->_node(i);
            n.key = key;
            n.value = value;
            this->insertNodeAndRebalance(i, parent, sign);
            return i;
        }

        void remove(Key key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("remove(): key not found");
            this->removeNode(i);
        }

    protected:
        int _compare(Key key, const Node& node) const override
        {
            return redBlackCompareKeys(key, node.key);
        }
    };

    // The node keeps a pointer to a heap-held object rather than the object itself, so a
    // value stays at one address while the node pool grows and value types need not be
    // movable (PropertiesMap is not).
    template <typename Key, typename Value>
    struct RedBlackObjMapNode : RedBlackNodeLinks
    {
        Key key;
        Value* value;
    };

    // Key to an object that the map constructs (default) on insertion and destroys when
    // its node goes away. References to values stay valid until their key is removed.
    template <typename Key, typename Value>
    class RedBlackObjMap : public RedBlackTree<Key, RedBlackObjMapNode<Key, Value>>
    {
        using Base = RedBlackTree<Key, RedBlackObjMapNode<Key, Value>>;

    public:
        using Node = RedBlackObjMapNode<Key, Value>;

        RedBlackObjMap() = default;
        explicit RedBlackObjMap(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        ~RedBlackObjMap() override
        {
            _destroyValues();
        }

        void clear() override
        {
            _destroyValues();
            Base::clear();
        }

        const Key& key(int i) const
        {
            return this->_node(i).key;
        }

        Value& value(int i)
        {
            return *this->_node(i).value;
        }

        const Value& value(int i) const
        {
            return *this->_node(i).value;
        }

        Value& at(Key key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("at(): key not found");
            return value(i);
        }

        const Value& at(Key key) const
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("at(): key not found");
            return value(i);
        }

        Value* findValue(Key key)
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        const Value* findValue(Key key) const
        {
            int i = this->findNode(key);
            return i == -1 ? nullptr : &value(i);
        }

        // Constructs a default value under key and returns it.
        Value& insert(Key key)
        {
            int sign;
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                throw RedBlackTreeError("insert(): key already present");
            auto object = std::make_unique<Value>();
            int i = this->_addNode();
            Node& n = this->_node(i);
            n.key = key;
            n.value = object.release();
            this->insertNodeAndRebalance(i, parent, sign);
            return *n.value;
        }

        void remove(Key key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("remove(): key not found");
            delete this->_node(i).value;
            this->removeNode(i);
        }

    protected:
        int _compare(Key key, const Node& node) const override
        {
            return redBlackCompareKeys(key, node.key);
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

    template <typename Key>
    struct RedBlackSetNode : RedBlackNodeLinks
    {
        Key key;
    };

    template <typename Key>
    class RedBlackSet : public RedBlackTree<Key, RedBlackSetNode<Key>>
    {
        using Base = RedBlackTree<Key, RedBlackSetNode<Key>>;

    public:
        using Node = RedBlackSetNode<Key>;

        RedBlackSet() = default;
        explicit RedBlackSet(Pool<Node>& sharedNodes) : Base(sharedNodes)
        {
        }

        const Key& key(int i) const
        {
            return this->_node(i).key;
        }

        // Returns the new node's index.
        int insert(Key key)
        {
            int sign;
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                throw RedBlackTreeError("insert(): key already present");
            return _link(key, parent, sign);
        }

        // True when the key was already present; otherwise inserts it.
        bool find_or_insert(Key key)
        {
            int sign;
            int parent = this->findClosest(key, sign);
            if (parent != -1 && sign == 0)
                return true;
            _link(key, parent, sign);
            return false;
        }

        void remove(Key key)
        {
            int i = this->findNode(key);
            if (i == -1)
                throw RedBlackTreeError("remove(): key not found");
            this->removeNode(i);
        }

    protected:
        int _compare(Key key, const Node& node) const override
        {
            return redBlackCompareKeys(key, node.key);
        }

    private:
        int _link(Key key, int parent, int sign)
        {
            int i = this->_addNode();
            this->_node(i).key = key;
            this->insertNodeAndRebalance(i, parent, sign);
            return i;
        }
    };
}
