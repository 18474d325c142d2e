/*
 * Checks the red-black containers: sets, value maps, maps that build objects in their nodes, and
 * the string-keyed variants. Checked walks the node links and verifies the tree's balance rules,
 * while walkKeys() reads the key order through the public iteration. Random runs repeat each
 * operation on a standard container and compare the results. Some tests give two trees one node
 * pool, which must outlive both and in which a tree may free only its own nodes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/red_black_string_map.h"
#include "base/red_black_tree.h"

using namespace velmor;

namespace
{
    // Exposes the node links so that tests can check the red-black invariants.
    template <typename Tree>
    class Checked : public Tree
    {
    public:
        using Tree::Tree;

        // Returns the black height; fails the test on any broken invariant.
        int validate() const
        {
            // An empty tree has no node from which to climb to the root, so this case is settled
            // first with black height 0.
            if (this->size() == 0)
            {
                EXPECT_EQ(this->begin(), this->end());
                return 0;
            }
            // The root is found by climbing the parent links from the smallest node until the
            // parent is -1.
            int root = this->begin();
            while (this->_node(root).parent != -1)
                root = this->_node(root).parent;
            EXPECT_EQ(this->_node(root).color, Tree::BLACK);

            int count = 0;
            // -1 means that no path has ended yet. The first missing child sets the figure that
            // the other paths must match.
            int blackHeight = -1;
            // Iterative walk: (node, black nodes above it).
            std::vector<std::pair<int, int>> stack{{root, 0}};
            while (!stack.empty())
            {
                // Both values are copied out, which the pop on the next line requires. The copy of
                // blacks also keeps this node's own count away from its sibling.
                auto [i, blacks] = stack.back();
                stack.pop_back();
                const auto& n = this->_node(i);
                count++;
                if (n.color == Tree::BLACK)
                    blacks++;
                else
                {
                    // A red node may have only black or missing children.
                    EXPECT_TRUE(n.left == -1 || this->_node(n.left).color == Tree::BLACK);
                    EXPECT_TRUE(n.right == -1 || this->_node(n.right).color == Tree::BLACK);
                }
                for (int child : {n.left, n.right})
                {
                    // A missing child ends a path. With a black root 2 and red children 1 and 3,
                    // all four paths end with one black node, so the height is 1.
                    if (child == -1)
                    {
                        if (blackHeight == -1)
                            blackHeight = blacks;
                        EXPECT_EQ(blacks, blackHeight);
                    }
                    else
                    {
                        // Checks that the link down and the link back up agree; a rotation that
                        // updates only one of them is caught here.
                        EXPECT_EQ(this->_node(child).parent, i);
                        stack.push_back({child, blacks});
                    }
                }
            }
            // A node that got lost from the tree, or is reached twice, shows up as a difference
            // from size().
            EXPECT_EQ(count, this->size());
            return blackHeight;
        }
    };

    template <typename Tree>
    std::vector<int> walkKeys(const Tree& tree)
    {
        std::vector<int> keys;
        for (int i = tree.begin(); i != tree.end(); i = tree.next(i))
            keys.push_back(tree.key(i));
        return keys;
    }

    std::string messageOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (RedBlackTreeError& e)
        {
            return e.message();
        }
        // Equals none of the expected messages, so an action that does not throw fails its
        // comparison.
        return "<no RedBlackTreeError>";
    }

    // Counts live objects and records the order of destruction by the tag it was given.
    struct Tracked
    {
        static int live;
        // Points to a vector owned by the running test, or is null to record nothing. It must be
        // set back to null before that vector dies, because later destructors would still write to
        // it.
        static std::vector<int>* destroyed;
        int tag = -1;

        Tracked()
        {
            live++;
        }
        ~Tracked()
        {
            live--;
            if (destroyed != nullptr)
                destroyed->push_back(tag);
        }
    };
    int Tracked::live = 0;
    std::vector<int>* Tracked::destroyed = nullptr;
}

TEST(RedBlackTree, IteratesInAscendingKeyOrder)
{
    RedBlackMap<int, int> map;
    EXPECT_EQ(map.begin(), map.end());
    for (int key : {5, 1, 3})
        map.insert(key, key * 10);
    EXPECT_EQ(walkKeys(map), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(map.at(3), 30);
    // findValue() answers a missing key with null, where at() throws.
    EXPECT_EQ(*map.findValue(5), 50);
    EXPECT_EQ(map.findValue(4), nullptr);
    // at() gives a reference to the stored value, so the change is visible through the node index
    // as well.
    map.at(3) = 7;
    EXPECT_EQ(map.value(map.findNode(3)), 7);
}

TEST(RedBlackTree, ReportsMisuseWithItsMessages)
{
    // The containers are shared by all cases and captured by reference. They hold one entry each,
    // 3 or "k", so the checks at the end can tell whether a refused call changed something.
    RedBlackMap<int, int> map;
    map.insert(3, 1);
    RedBlackSet<int> set;
    set.insert(3);
    RedBlackObjMap<int, Array<char>> objects;
    objects.insert(3);
    RedBlackStringMap<int> strings;
    strings.insert("k", 1);
    RedBlackStringObjMap<Array<char>> stringObjects;
    stringObjects.insert("k");

    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* expected;
    };
    // String containers name the key in their messages; the integer ones do not.
    const Case cases[] = {
        {"map insert", [&] { map.insert(3, 2); }, "red-black tree: insert(): key already present"},
        {"map at", [&] { map.at(4); }, "red-black tree: at(): key not found"},
        {"map remove", [&] { map.remove(4); }, "red-black tree: remove(): key not found"},
        {"set insert", [&] { set.insert(3); }, "red-black tree: insert(): key already present"},
        {"set remove", [&] { set.remove(4); }, "red-black tree: remove(): key not found"},
        {"obj insert", [&] { objects.insert(3); }, "red-black tree: insert(): key already present"},
        {"obj at", [&] { objects.at(1); }, "red-black tree: at(): key not found"},
        {"obj remove", [&] { objects.remove(1); }, "red-black tree: remove(): key not found"},
        {"string insert", [&] { strings.insert("k", 2); }, "red-black tree: insert(): key k already present"},
        {"string at", [&] { strings.at("q"); }, "red-black tree: at(): key q not found"},
        {"string remove", [&] { strings.remove("q"); }, "red-black tree: remove(): key q not found"},
        {"string obj insert", [&] { stringObjects.insert("k"); }, "red-black tree: insert(): key k already present"},
        {"string obj at", [&] { stringObjects.at("q"); }, "red-black tree: at(): key q not found"},
        {"string obj remove", [&] { stringObjects.remove("q"); }, "red-black tree: remove(): key q not found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.action), c.expected) << c.name;

    // Every failure left the containers as they were.
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.at(3), 1);
    EXPECT_EQ(set.size(), 1);
    EXPECT_EQ(objects.size(), 1);
    EXPECT_EQ(strings.size(), 1);
    EXPECT_EQ(stringObjects.size(), 1);
}

TEST(RedBlackTree, StaleNodeIndexFailsThroughThePool)
{
    RedBlackMap<int, int> map;
    map.insert(1, 1);
    // The second insertion takes pool slot 1, the number that appears in the message below.
    int node = map.insert(2, 2);
    map.remove(2);
    // messageOf() is no help here, because the error comes from the node pool as a PoolError and
    // not from the tree.
    try
    {
        map.value(node);
        FAIL();
    }
    catch (PoolError& e)
    {
        EXPECT_STREQ(e.message(), "pool: access to unused element 1");
    }
}

TEST(RedBlackTree, StringMapCaseFlagChoosesComparison)
{
    struct Case
    {
        const char* inserted;
        const char* probe;
        bool foundInsensitive;
        bool foundSensitive;
    };
    const Case cases[] = {
        {"abc", "ABC", true, false},
        {"abc", "abc", true, true},
        {"Key_1", "kEY_1", true, false},
        {"abc", "abd", false, false},
        {"ab[", "AB[", true, false},
    };
    for (const Case& c : cases)
    {
        // The second template argument selects the comparison: 0 ignores case and 1 respects it.
        RedBlackStringMap<int, 0> insensitive;
        RedBlackStringMap<int, 1> sensitive;
        insensitive.insert(c.inserted, 1);
        sensitive.insert(c.inserted, 1);
        EXPECT_EQ(insensitive.find(c.probe), c.foundInsensitive) << c.inserted << " " << c.probe;
        EXPECT_EQ(sensitive.find(c.probe), c.foundSensitive) << c.inserted << " " << c.probe;
        // Ignoring case affects comparison only; the key keeps the spelling it was inserted with.
        EXPECT_STREQ(insensitive.key(insensitive.begin()), c.inserted);
    }
}

TEST(RedBlackTree, StringMapsKeepTheirOwnKeyCopies)
{
    RedBlackStringMap<int> map;
    char buffer[8] = "zeta";
    map.insert(buffer, 1);
    // Overwrites the text that was just used as a key. A map that kept the pointer would now show
    // the changed text for its first entry and lose its order.
    buffer[0] = 'b';
    map.insert(buffer, 2); // "beta"
    buffer[0] = 'a';
    map.insert(buffer, 3); // "aeta"
    std::vector<std::string> keys;
    for (int i = map.begin(); i != map.end(); i = map.next(i))
        keys.push_back(map.key(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"aeta", "beta", "zeta"}));
    EXPECT_EQ(map.at("zeta"), 1);

    // Removing and clearing gives the key texts back; the map stays usable.
    map.remove("beta");
    EXPECT_FALSE(map.find("beta"));
    map.clear();
    EXPECT_EQ(map.size(), 0);
    // The key storage must accept new texts after clear().
    map.insert("again", 4);
    EXPECT_EQ(map.at("again"), 4);
}

TEST(RedBlackTree, StringObjMapInsertsEmptyObjects)
{
    RedBlackStringObjMap<Array<float>> map;
    // Returns the node index of a new empty object, which the caller then fills through value().
    int node = map.insert("weights");
    EXPECT_EQ(map.value(node).size(), 0);
    map.value(node).push(1.5f);
    // 100 more nodes make the pool grow, while node and the float already stored must stay valid.
    for (int k = 0; k < 100; k++)
        map.value(map.insert(std::to_string(k).c_str())).push(static_cast<float>(k));
    // The object stays where it was while the node pool grows.
    EXPECT_EQ(&map.at("weights"), &map.value(node));
    EXPECT_EQ(map.at("weights")[0], 1.5f);
    EXPECT_EQ(map.at("42")[0], 42.0f);
}

TEST(RedBlackTree, RemovingTheRootKeepsAValidTree)
{
    Checked<RedBlackMap<int, int>> map;
    // This order leaves 2 at the root with a child on either side, so remove(2) has to replace a
    // root that has two children.
    for (int key : {2, 1, 3})
        map.insert(key, 0);
    map.validate();
    map.remove(2);
    map.validate();
    EXPECT_EQ(walkKeys(map), (std::vector<int>{1, 3}));
}

TEST(RedBlackTree, ClearOfOwnedPoolRestartsAtIndexZero)
{
    RedBlackMap<int, int> map;
    for (int key = 0; key < 10; key++)
        map.insert(key, key);
    map.clear();
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.begin(), map.end());
    // A tree with its own pool also resets the slot numbering. If the ten nodes had merely been
    // put on the free list, the next index would be whichever was freed last.
    EXPECT_EQ(map.insert(42, 1), 0);
}

TEST(RedBlackTree, IncreasingInsertionsThenEvenRemovals)
{
    Checked<RedBlackSet<int>> set;
    // Rising keys would turn an unbalanced tree into a chain of 1000 nodes, so this order depends
    // on constant rebalancing.
    for (int key = 0; key < 1000; key++)
        set.insert(key);
    EXPECT_GT(set.validate(), 0);
    // Removes every second key, which spreads the deletions over the whole tree.
    for (int key = 0; key < 1000; key += 2)
        set.remove(key);
    set.validate();
    EXPECT_EQ(set.size(), 500);
    std::vector<int> expected;
    for (int key = 1; key < 1000; key += 2)
        expected.push_back(key);
    EXPECT_EQ(walkKeys(set), expected);
}

TEST(RedBlackTree, MatchesStdMapUnderRandomOperations)
{
    struct Case
    {
        unsigned seed;
        // Keys are drawn from -keyRange to keyRange, so 16 allows 33 different keys.
        int keyRange;
        int operations;
    };
    // A small key range keeps the tree dense (many hits), a large one sparse.
    const Case cases[] = {{1, 16, 3000}, {7, 200, 6000}, {12345, 5000, 8000}};
    for (const Case& c : cases)
    {
        // A fixed seed makes a failing step repeatable, which is why the messages print it.
        std::mt19937 random(c.seed);
        std::uniform_int_distribution<int> keyOf(-c.keyRange, c.keyRange);
        std::uniform_int_distribution<int> actionOf(0, 9);
        Checked<RedBlackMap<int, int>> map;
        std::map<int, int> reference;

        for (int step = 0; step < c.operations; step++)
        {
            int key = keyOf(random);
            // Values 0 to 4 insert, 5 to 7 remove, and 8 and 9 look up: 50, 30 and 20 percent of
            // the steps.
            int action = actionOf(random);
            // The reference decides beforehand whether the call has to succeed or to throw.
            bool present = reference.count(key) != 0;
            if (action < 5)
            {
                if (present)
                {
                    // The refused value is not stored in the reference either, so a map that
                    // overwrote the old one would fail a later at() comparison.
                    EXPECT_THROW(map.insert(key, step), RedBlackTreeError);
                }
                else
                {
                    map.insert(key, step);
                    reference[key] = step;
                }
            }
            else if (action < 8)
            {
                if (present)
                {
                    map.remove(key);
                    reference.erase(key);
                }
                else
                {
                    EXPECT_THROW(map.remove(key), RedBlackTreeError);
                }
            }
            else
            {
                ASSERT_EQ(map.find(key), present) << "seed " << c.seed << " step " << step;
                if (present)
                {
                    EXPECT_EQ(map.at(key), reference[key]);
                }
            }
            ASSERT_EQ(map.size(), static_cast<int>(reference.size()));
            // validate() visits the whole tree, so it runs on every 97th step and once more after
            // the loop.
            if (step % 97 == 0)
                map.validate();
        }
        map.validate();
        std::vector<int> expected;
        for (const auto& entry : reference)
            expected.push_back(entry.first);
        EXPECT_EQ(walkKeys(map), expected) << "seed " << c.seed;
    }
}

TEST(RedBlackTree, SetMatchesStdSetUnderFindOrInsert)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> keyOf(0, 300);
    Checked<RedBlackSet<int>> set;
    std::set<int> reference;
    for (int step = 0; step < 5000; step++)
    {
        int key = keyOf(random);
        if (step % 3 == 2)
        {
            // remove() throws for an absent key, so it is called only when the reference really
            // held it.
            if (reference.erase(key) != 0)
            {
                set.remove(key);
            }
            continue;
        }
        // std::set reports true for a new key, whereas find_or_insert() reports true for one
        // already there, hence the negation.
        bool existed = !reference.insert(key).second;
        ASSERT_EQ(set.find_or_insert(key), existed) << "step " << step;
    }
    set.validate();
    EXPECT_EQ(walkKeys(set), std::vector<int>(reference.begin(), reference.end()));
}

TEST(RedBlackTree, TreesSharingAPoolFreeOnlyTheirOwnNodes)
{
    // Declared before the trees so that it is destroyed after them; their destructors still give
    // nodes back to it.
    Pool<RedBlackSetNode<int>> nodes;
    Checked<RedBlackSet<int>> first(nodes);
    Checked<RedBlackSet<int>> second(nodes);
    std::mt19937 random(5);
    for (int k = 0; k < 200; k++)
    {
        (void)first.find_or_insert(static_cast<int>(random() % 100000) * 2);
        (void)second.find_or_insert(static_cast<int>(random() % 1000));
    }
    const int secondSize = second.size();
    std::vector<int> secondKeys = walkKeys(second);
    // Compared with the trees' sizes and not with 400, because a repeated random key adds no node.
    EXPECT_EQ(nodes.size(), first.size() + secondSize);
    // end() counts the slots made so far, used or free, so it reveals whether later insertions
    // needed new ones.
    const int slotCount = nodes.end();

    // Emptying the whole pool would be the quick way, but it would take the nodes of second with
    // it.
    first.clear();
    EXPECT_EQ(first.size(), 0);
    EXPECT_EQ(first.begin(), first.end());
    EXPECT_EQ(nodes.size(), secondSize);
    second.validate();
    EXPECT_EQ(walkKeys(second), secondKeys);

    // The freed slots are reused; the survivors are untouched.
    for (int k = 0; k < 50; k++)
        first.insert(k);
    first.validate();
    EXPECT_EQ(walkKeys(second), secondKeys);
    // The 50 new nodes must fit into the slots that clear() gave back.
    EXPECT_EQ(nodes.end(), slotCount);

    {
        RedBlackSet<int> scoped(nodes);
        scoped.insert(1);
        scoped.insert(2);
    }
    // The destructor of scoped has returned its two nodes, leaving the 50 of first and those of
    // second.
    EXPECT_EQ(nodes.size(), 50 + secondSize);
}

TEST(RedBlackTree, ObjMapDestroysValuesInKeyOrder)
{
    std::vector<int> destroyed;
    Tracked::destroyed = &destroyed;
    {
        RedBlackObjMap<int, Tracked> map;
        for (int key : {4, 2, 9, 1, 7})
            map.insert(key).tag = key;
        // One live object per key: no temporary copy was left behind by the insertions.
        EXPECT_EQ(Tracked::live, 5);

        // The object is destroyed at once, not when its slot is used again.
        map.remove(9);
        EXPECT_EQ(destroyed, (std::vector<int>{9}));
        EXPECT_EQ(Tracked::live, 4);

        // Forgets the 9, so that the record afterwards shows only what clear() destroys.
        destroyed.clear();
        map.clear();
        // Ascending key order, although the keys were inserted as 4, 2, 1, 7.
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 4, 7}));
        EXPECT_EQ(Tracked::live, 0);

        for (int key : {3, 8, 5})
            map.insert(key).tag = key;
        // From here on only the map's destructor adds to the record, and it has to follow the same
        // order as clear().
        destroyed.clear();
    }
    EXPECT_EQ(destroyed, (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(Tracked::live, 0);
    // The vector ends with this test, and the next one destroys further Tracked objects.
    Tracked::destroyed = nullptr;
}

TEST(RedBlackTree, ObjMapOverASharedPool)
{
    Pool<RedBlackObjMapNode<int, Tracked>> nodes;
    {
        RedBlackObjMap<int, Tracked> a(nodes);
        RedBlackObjMap<int, Tracked> b(nodes);
        for (int k = 0; k < 20; k++)
        {
            // Key 0 goes into both trees. They share storage but not keys, so the second insertion
            // is no duplicate.
            a.insert(k);
            b.insert(-k);
        }
        a.clear();
        // Of the 40 objects, only those of a are destroyed, and its 20 nodes return to the pool.
        EXPECT_EQ(Tracked::live, 20);
        EXPECT_EQ(nodes.size(), 20);
    }
    EXPECT_EQ(Tracked::live, 0);
    // The trees are gone and b has given back its nodes too, so the pool they shared is empty.
    EXPECT_EQ(nodes.size(), 0);
}
