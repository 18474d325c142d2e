/*
 * Checks a container that holds meta objects in the order they were added, keeps a list of storage
 * positions for each known class, and keeps a set of marked positions. Most tests build a storage
 * from a short layout string, run one operation, then turn the result back into letters, lists and
 * marks to compare with literals. Because objects are created at an x equal to their position, a
 * coordinate read later tells which object survived or was copied. Removing or appending objects
 * renumbers positions, so objects, lists and marks are checked together.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "molecule/meta_data_storage.h"

using namespace velmor;

namespace
{
    constexpr uint32_t TEXT_CID = 0x64E5B13B;
    constexpr uint32_t IMAGE_CID = 0x0FCB6BAF;
    constexpr uint32_t FOREIGN_CID = 0x12345678;

    // Stands in for the text box, the image and an object of a class the storage does not
    // index: a box with a class id of choice.
    class BoxObject : public MetaObject
    {
    public:
        BoxObject(uint32_t classId, Vec2f corner) : MetaObject(classId), corner(corner)
        {
        }

        // The copy is a new object with the same class id and corner, so clone tests can compare
        // boxes for equality while the addresses differ.
        std::unique_ptr<MetaObject> clone() const override
        {
            return std::make_unique<BoxObject>(classId(), corner);
        }

        void getBoundingBox(Rect2f& out) const override
        {
            out = Rect2f(corner, corner + Vec2f(1, 1));
        }

        void offset(const Vec2f& d) override
        {
            corner += d;
        }

        // Read directly by the tests, through a static_cast from MetaObject, to tell apart boxes
        // of the same class.
        Vec2f corner;
    };

    // Returns a bare new object that the caller must hand over at once; nothing in these tests
    // deletes it.
    MetaObject* makeObject(char kind, float x = 0)
    {
        switch (kind)
        {
        case 'a':
            return new ReactionArrowObject(ReactionArrowObject::OPEN_ANGLE, Vec2f(x, 0), Vec2f(x + 1, 0));
        case 'p':
            return new ReactionPlusObject(Vec2f(x, 0));
        case 'm':
            // The point list is head, tails, then the two spine ends. Five points give two tails,
            // at (x, 1) and (x, -1), which is the fewest the constructor accepts.
            return new ReactionMultitailArrowObject({Vec2f(x + 5, 0), Vec2f(x, 1), Vec2f(x, -1), Vec2f(x + 2, -1),
                                                     Vec2f(x + 2, 1)});
        case 'g':
            return new SimpleGraphicsObject(SimpleGraphicsObject::LINE, Vec2f(x, 0), Vec2f(x, 1));
        case 't':
            return new BoxObject(TEXT_CID, Vec2f(x, 0));
        case 'i':
            return new BoxObject(IMAGE_CID, Vec2f(x, 0));
        // Reached by 'x' and by every other letter without a case, so a typo in a layout shows up
        // as a foreign object, not as an error.
        default:
            return new BoxObject(FOREIGN_CID, Vec2f(x, 0));
        }
    }

    // Fills a storage from a layout string: one letter per object (see makeObject), upper
    // case for an object added with the explicit-reaction-object flag. Object i sits at x = i.
    void fill(MetaDataStorage& storage, const std::string& layout)
    {
        for (char c : layout)
        {
            // The cast to unsigned char is required because isupper and tolower are undefined for
            // negative char values.
            const bool flagged = std::isupper(static_cast<unsigned char>(c)) != 0;
            const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The size is read before the object goes in, so it equals the index the object is
            // about to get: in "tTa" the arrow lands at index 2 with x = 2.
            storage.addMetaObject(makeObject(kind, static_cast<float>(storage.metaData().size())), flagged);
        }
    }

    // One letter per held object, in storage order.
    std::string kinds(const MetaDataStorage& storage)
    {
        std::string out;
        for (int i = 0; i < storage.metaData().size(); i++)
        {
            // Only the class id is looked at, so the result is lower case even for flagged
            // objects: a storage filled from "Tg" reads back as "tg".
            switch (storage.metaData()[i].classId())
            {
            case ReactionArrowObject::CID:
                out += 'a';
                break;
            case ReactionPlusObject::CID:
                out += 'p';
                break;
            case ReactionMultitailArrowObject::CID:
                out += 'm';
                break;
            case SimpleGraphicsObject::CID:
                out += 'g';
                break;
            case TEXT_CID:
                out += 't';
                break;
            case IMAGE_CID:
                out += 'i';
                break;
            default:
                out += 'x';
            }
        }
        return out;
    }

    // For a class the storage does not index the count is 0, so the lookup, which would throw, is
    // not reached and the list comes back empty.
    std::vector<int> indexes(const MetaDataStorage& storage, uint32_t classId)
    {
        std::vector<int> out;
        for (int n = 0; n < storage.getMetaCount(classId); n++)
            out.push_back(storage.getMetaObjectIndex(classId, n));
        return out;
    }

    std::vector<int> marks(const MetaDataStorage& storage)
    {
        std::vector<int> out;
        const RedBlackSet<int>& set = storage.explicitReactionObjectIndexes();
        // Here i is a place inside the set and key(i) is the stored object index. The expected
        // vectors are ascending, so they rely on the set walking its keys in order.
        for (int i = set.begin(); i != set.end(); i = set.next(i))
            out.push_back(set.key(i));
        return out;
    }

    // The per-class lists in the storage's order: plus, arrow, multi-tailed, graphics, text, image.
    struct Lists
    {
        // Tests fill this by position, so the field order is part of every case table. Omitted
        // lists are empty, and {} means that no class has an entry.
        std::vector<int> plus, arrow, multitail, graphics, text, image;
    };

    void expectLists(const MetaDataStorage& storage, const Lists& expected, const std::string& context)
    {
        // Adds the layout to each failure below, since the six comparisons alone would not tell
        // which case was running.
        SCOPED_TRACE(context);
        EXPECT_EQ(indexes(storage, ReactionPlusObject::CID), expected.plus);
        EXPECT_EQ(indexes(storage, ReactionArrowObject::CID), expected.arrow);
        EXPECT_EQ(indexes(storage, ReactionMultitailArrowObject::CID), expected.multitail);
        EXPECT_EQ(indexes(storage, SimpleGraphicsObject::CID), expected.graphics);
        EXPECT_EQ(indexes(storage, TEXT_CID), expected.text);
        EXPECT_EQ(indexes(storage, IMAGE_CID), expected.image);
    }
}

TEST(MetaDataStorage, ListsEveryKnownClassInStorageOrder)
{
    struct Case
    {
        std::string layout;
        Lists lists;
        // Graphics, text and image objects together. "tataxp" gives 2: the two texts count, while
        // the arrow, the foreign box and the plus do not.
        int nonChemical;
    };
    const Case cases[] = {
        {"", {}, 0},
        {"apmgti", {{1}, {0}, {2}, {3}, {4}, {5}}, 3},
        {"tataxp", {{5}, {1, 3}, {}, {}, {0, 2}, {}}, 2},
        {"xxg", {{}, {}, {}, {2}, {}, {}}, 1},
        {"ggiimm", {{}, {}, {4, 5}, {0, 1}, {}, {2, 3}}, 4},
    };
    for (const Case& c : cases)
    {
        MetaDataStorage storage;
        fill(storage, c.layout);
        EXPECT_EQ(storage.metaData().size(), static_cast<int>(c.layout.size()));
        EXPECT_EQ(kinds(storage), c.layout);
        // Foreign objects appear in no list but still take a position: in "tataxp" the plus is at
        // 5 because the 'x' occupies 4.
        expectLists(storage, c.lists, c.layout);
        EXPECT_EQ(storage.getNonChemicalMetaCount(), c.nonChemical) << c.layout;
    }
}

TEST(MetaDataStorage, AddReturnsTheStorageIndexAndLookupsReachTheObject)
{
    MetaDataStorage storage;
    EXPECT_EQ(storage.addMetaObject(makeObject('t')), 0);
    // The overload taking a unique_ptr must number objects in the same sequence as the raw pointer
    // one.
    EXPECT_EQ(storage.addMetaObject(std::unique_ptr<MetaObject>(makeObject('a', 7))), 1);
    EXPECT_EQ(storage.addMetaObject(makeObject('a', 9)), 2);

    // The second argument counts within the class, not the storage: arrow 1 is storage index 2,
    // because a text box sits at index 0.
    const MetaObject& second = storage.getMetaObject(ReactionArrowObject::CID, 1);
    EXPECT_EQ(&second, &storage.metaData()[2]);
    EXPECT_EQ(static_cast<const ReactionArrowObject&>(second).beginPoint(), Vec2f(9, 0));
}

TEST(MetaDataStorage, UnknownClassCountsZeroButCannotBeLookedUp)
{
    MetaDataStorage storage;
    // Two foreign boxes are really held here, so a count of 0 below shows that the class is not
    // indexed, not that the storage lacks such objects.
    fill(storage, "xtx");
    for (uint32_t classId : {0u, FOREIGN_CID})
    {
        EXPECT_EQ(storage.getMetaCount(classId), 0);
        for (int n : {0, 1})
        {
            try
            {
                storage.getMetaObject(classId, n);
                // FAIL returns from the test function, so the remaining ids and positions are not
                // tried once one lookup is accepted.
                FAIL() << "getMetaObject accepted class id " << classId;
            }
            catch (const MetaDataStorage::Error& e)
            {
                EXPECT_STREQ(e.what(), "metadata storage: Unknown meta type");
            }
            EXPECT_THROW(storage.getMetaObjectIndex(classId, n), MetaDataStorage::Error);
        }
    }
}

TEST(MetaDataStorage, PositionOutsideTheClassListThrowsTheArrayError)
{
    MetaDataStorage storage;
    // Text boxes sit at storage indexes 0 and 2, so the valid text positions are 0 and 1. The size
    // in the expected messages is that of the class list, not the three objects held. A known
    // class without objects reports size 0 instead of an unknown type.
    fill(storage, "tat");
    struct Case
    {
        uint32_t classId;
        int n;
        const char* message;
    };
    const Case cases[] = {
        {TEXT_CID, 2, "array: invalid index 2 (size=2)"},
        {TEXT_CID, -1, "array: invalid index -1 (size=2)"},
        {ReactionPlusObject::CID, 0, "array: invalid index 0 (size=0)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            storage.getMetaObject(c.classId, c.n);
            FAIL() << c.message;
        }
        catch (const ArrayError& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THROW(storage.getMetaObjectIndex(c.classId, c.n), ArrayError);
    }
}

TEST(MetaDataStorage, NullObjectIsRefusedAndChangesNothing)
{
    MetaDataStorage storage;
    fill(storage, "t");
    // Both flag values are tried because a refused object must not leave a mark behind either.
    for (bool flagged : {false, true})
    {
        try
        {
            storage.addMetaObject(static_cast<MetaObject*>(nullptr), flagged);
            FAIL() << "null object accepted";
        }
        catch (const PtrArrayError& e)
        {
            EXPECT_STREQ(e.what(), "ptr array: add(): null unique_ptr is not allowed; use expand() for null slots");
        }
    }
    EXPECT_EQ(storage.metaData().size(), 1);
    EXPECT_EQ(indexes(storage, TEXT_CID), std::vector<int>{0});
    EXPECT_TRUE(marks(storage).empty());
}

TEST(MetaDataStorage, ExplicitFlagMarksOnlyObjectsOutsideTheReactionClasses)
{
    struct Case
    {
        std::string layout;
        std::vector<int> marks;
    };
    // The flag has no effect on arrows, pluses and multi-tailed arrows. In "tAtT" objects 1 and 3
    // are both flagged, but 1 is an arrow, so only 3 is marked.
    const Case cases[] = {
        {"APM", {}},
        {"TGIX", {0, 1, 2, 3}},
        {"tAtT", {3}},
    };
    for (const Case& c : cases)
    {
        MetaDataStorage storage;
        fill(storage, c.layout);
        EXPECT_EQ(marks(storage), c.marks) << c.layout;
    }
}

TEST(MetaDataStorage, ExplicitIndexIsKeptOnceAndNotCheckedAgainstTheCount)
{
    MetaDataStorage storage;
    fill(storage, "T");
    storage.addExplicitReactionObjectIndex(0);
    // The storage holds one object, yet 42 is accepted; adding it again leaves a single entry.
    storage.addExplicitReactionObjectIndex(42);
    storage.addExplicitReactionObjectIndex(42);
    EXPECT_EQ(marks(storage), (std::vector<int>{0, 42}));
}

TEST(MetaDataStorage, ResetReactionDataKeepsTheNonReactionObjectsInOrder)
{
    struct Case
    {
        std::string layout;
        std::string kept;
        Lists lists;
    };
    // Reaction objects and marked objects go, and the rest close up. In "tTgapm" the marked text
    // at 1 and the last three objects vanish, so the graphics object moves from 2 to 1 and its
    // list must say so.
    const Case cases[] = {
        {"tai", "ti", {{}, {}, {}, {}, {0}, {1}}},
        {"Tai", "i", {{}, {}, {}, {}, {}, {0}}},
        {"tTgapm", "tg", {{}, {}, {}, {1}, {0}, {}}},
        {"xAPMx", "xx", {}},
        {"apm", "", {}},
        {"gGtTiI", "gti", {{}, {}, {}, {0}, {1}, {2}}},
    };
    for (const Case& c : cases)
    {
        MetaDataStorage storage;
        fill(storage, c.layout);
        storage.resetReactionData();
        EXPECT_EQ(kinds(storage), c.kept) << c.layout;
        expectLists(storage, c.lists, c.layout);
        // Marks left over from before would now point at renumbered objects.
        EXPECT_TRUE(marks(storage).empty()) << c.layout;
    }
}

TEST(MetaDataStorage, ResetReactionDataDropsIndexesMarkedAfterAdding)
{
    MetaDataStorage storage;
    fill(storage, "tgt");
    // Text 1 of "tgt" is storage index 2. Marking it after the add must have the same effect as
    // adding it flagged.
    storage.addExplicitReactionObjectIndex(storage.getMetaObjectIndex(TEXT_CID, 1));
    storage.resetReactionData();
    EXPECT_EQ(kinds(storage), "tg");
    // The survivors are the very objects added first and second.
    EXPECT_EQ(static_cast<const BoxObject&>(storage.getMetaObject(TEXT_CID, 0)).corner, Vec2f(0, 0));
}

TEST(MetaDataStorage, CloneCopiesEveryObjectDeeply)
{
    MetaDataStorage source;
    fill(source, "amTxgip");
    MetaDataStorage copy;
    // The target starts with three text boxes to show that clone replaces the contents instead of
    // adding to them.
    fill(copy, "ttt");
    copy.clone(source);

    EXPECT_EQ(kinds(copy), "amtxgip");
    expectLists(copy, {{6}, {0}, {1}, {4}, {2}, {5}}, "clone");
    EXPECT_EQ(marks(copy), std::vector<int>{2});
    // The foreign box was copied, as the 'x' in the layout shows, but it stays unindexed in the
    // copy too.
    EXPECT_EQ(copy.getMetaCount(FOREIGN_CID), 0);

    for (int i = 0; i < source.metaData().size(); i++)
    {
        EXPECT_NE(&copy.metaData()[i], &source.metaData()[i]);
        Rect2f a, b;
        source.metaData()[i].getBoundingBox(a);
        copy.metaData()[i].getBoundingBox(b);
        EXPECT_EQ(a.leftBottom(), b.leftBottom()) << i;
        EXPECT_EQ(a.rightTop(), b.rightTop()) << i;
    }

    // Moving the copies leaves the originals where they were, tails included.
    copy.getMetaObject(ReactionMultitailArrowObject::CID, 0).offset(Vec2f(100, 100));
    copy.getMetaObject(TEXT_CID, 0).offset(Vec2f(100, 100));
    const auto& arrow = static_cast<const ReactionMultitailArrowObject&>(
        source.getMetaObject(ReactionMultitailArrowObject::CID, 0));
    // The multi-tailed arrow is object 1 of "amTxgip", so its first tail was created at (1, 1). A
    // tail array shared with the copy would read (101, 101) here.
    EXPECT_EQ(arrow.tails()[0], Vec2f(1, 1));
    EXPECT_EQ(static_cast<const BoxObject&>(source.getMetaObject(TEXT_CID, 0)).corner, Vec2f(2, 0));
}

TEST(MetaDataStorage, CloneOfItselfKeepsTheContents)
{
    MetaDataStorage storage;
    fill(storage, "aT");
    // Clearing the target before reading the source would lose everything when both are the same
    // storage.
    storage.clone(storage);
    EXPECT_EQ(kinds(storage), "at");
    EXPECT_EQ(marks(storage), std::vector<int>{1});
}

TEST(MetaDataStorage, AppendShiftsTheOtherStoragesMarksOntoTheCopies)
{
    MetaDataStorage target;
    fill(target, "tTa");
    MetaDataStorage other;
    fill(other, "gTpt");
    // Together with the flagged text at 1, the other storage now has marks 0 and 1.
    other.addExplicitReactionObjectIndex(0);
    target.append(other);

    EXPECT_EQ(kinds(target), "ttagtpt");
    expectLists(target, {{5}, {2}, {}, {3}, {0, 1, 4, 6}, {}}, "append");
    // The target held three objects, so the incoming marks 0 and 1 become 3 and 4, while its own
    // mark 1 stays.
    EXPECT_EQ(marks(target), (std::vector<int>{1, 3, 4}));

    target.resetReactionData();
    EXPECT_EQ(kinds(target), "tt");
    // Only positions 0 and 6 survive. The second was object 3 of the other storage, and appending
    // does not change its coordinates.
    EXPECT_EQ(static_cast<const BoxObject&>(target.getMetaObject(TEXT_CID, 1)).corner, Vec2f(3, 0));
}

TEST(MetaDataStorage, AppendOfItselfDoublesTheContentsOnce)
{
    MetaDataStorage storage;
    fill(storage, "Tg");
    // The object count grows while the storage is being read, so the copying must stop at the two
    // original objects. Mark 0 gains a counterpart at 0 + 2.
    storage.append(storage);
    EXPECT_EQ(kinds(storage), "tgtg");
    EXPECT_EQ(marks(storage), (std::vector<int>{0, 2}));
}

TEST(MetaDataStorage, ClearEmptiesObjectsListsAndMarks)
{
    MetaDataStorage storage;
    fill(storage, "apmgTix");
    // A mark without an object behind it must be cleared as well.
    storage.addExplicitReactionObjectIndex(9);
    storage.clear();
    EXPECT_EQ(storage.metaData().size(), 0);
    expectLists(storage, {}, "clear");
    EXPECT_EQ(storage.getNonChemicalMetaCount(), 0);
    EXPECT_TRUE(marks(storage).empty());

    // Numbering starts again from 0 after a clear.
    EXPECT_EQ(storage.addMetaObject(makeObject('t')), 0);
}
