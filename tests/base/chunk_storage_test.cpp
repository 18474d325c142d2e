/*
 * Checks a container that stores byte chunks one after another in a single buffer and finds them
 * by index. Chunks may be empty or contain zero bytes, so size and content are compared together.
 * The tests also cover index errors, reuse after clearing and adding a chunk that already lies in
 * the storage itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/chunk_storage.h"

using namespace velmor;

TEST(ChunkStorage, KeepsChunksBackToBack)
{
    ChunkStorage storage;
    EXPECT_EQ(storage.count(), 0);
    // Without a size the text is stored with its terminating zero, so this chunk has 3 bytes.
    storage.add("ab");
    storage.add("", 0);
    Array<char> bytes;
    bytes.copy("x\0y", 3);
    storage.add(bytes);

    struct Case
    {
        int chunk;
        int size;
        std::string content;
    };
    const Case cases[] = {
        {0, 3, std::string("ab\0", 3)},
        {1, 0, ""},
        {2, 3, std::string("x\0y", 3)},
    };
    ASSERT_EQ(storage.count(), 3);
    for (const Case& c : cases)
    {
        EXPECT_EQ(storage.getSize(c.chunk), c.size) << c.chunk;
        EXPECT_EQ(std::string(storage.get(c.chunk), storage.getSize(c.chunk)), c.content) << c.chunk;
    }
    // An empty chunk starts where the next one does; get(count) is just past the end.
    EXPECT_EQ(storage.get(1), storage.get(0) + 3);
    EXPECT_EQ(storage.get(2), storage.get(1));
    // The sizes 3, 0 and 3 add up to 6.
    EXPECT_EQ(storage.get(3), storage.get(0) + 6);
}

TEST(ChunkStorage, ChecksChunkIndices)
{
    ChunkStorage storage;
    storage.add("a");
    struct Case
    {
        const char* name;
        int index;
        bool size;
        const char* expected;
    };
    // The errors show an index array of size 2 for one chunk. getSize(1) fails at index 2, because
    // a size also needs the entry after the chunk, while get() accepts index 1.
    const Case cases[] = {
        {"get negative", -1, false, "array: invalid index -1 (size=2)"},
        {"get past end", 2, false, "array: invalid index 2 (size=2)"},
        {"size of count", 1, true, "array: invalid index 2 (size=2)"},
        {"size negative", -1, true, "array: invalid index -1 (size=2)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            if (c.size)
                storage.getSize(c.index);
            else
                storage.get(c.index);
            ADD_FAILURE() << c.name;
        }
        catch (ArrayError& e)
        {
            EXPECT_STREQ(e.message(), c.expected) << c.name;
        }
    }
    // A negative size is refused before anything is stored, so the count stays 1.
    EXPECT_THROW(storage.add("x", -1), ChunkStorage::Error);
    EXPECT_EQ(storage.count(), 1);
}

TEST(ChunkStorage, ClearRestartsAtOffsetZero)
{
    ChunkStorage storage;
    storage.add("first chunk");
    storage.add("second");
    const char* start = storage.get(0);
    storage.clear();
    EXPECT_EQ(storage.count(), 0);
    storage.add("z", 1);
    EXPECT_EQ(storage.count(), 1);
    // The same address as before: clear() keeps the buffer and the next chunk reuses it.
    EXPECT_EQ(storage.get(0), start);
    EXPECT_EQ(storage.getSize(0), 1);
    EXPECT_EQ(*storage.get(0), 'z');
}

TEST(ChunkStorage, ReAddsItsOwnChunkWhileGrowing)
{
    ChunkStorage storage;
    std::string text(100, 'q');
    storage.add(text.c_str());
    // The source lies in the storage's own buffer, which may move while it grows, so add() must
    // not copy from the old address after that. Seven chunks of 101 bytes, zero included, make 707
    // bytes in the end.
    for (int k = 0; k < 6; k++)
        storage.add(storage.get(k), storage.getSize(k));
    for (int k = 0; k < storage.count(); k++)
        EXPECT_STREQ(storage.get(k), text.c_str()) << k;
}
