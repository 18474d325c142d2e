// CdxRecordList: records in order across chunks, references that stay valid while the list
// grows, and a record taken back leaving room for a fresh default one.
#include <gtest/gtest.h>

#include <string>

#include "cdx/cdx_record_list.h"

using velmor::CdxRecordList;

namespace
{
    struct Record
    {
        int number = -1;
        std::string text;
    };
}

TEST(CdxRecordListTest, KeepsRecordsInPlaceAcrossChunks)
{
    CdxRecordList<Record, 4> list;
    EXPECT_TRUE(list.empty());
    Record& first = list.emplace_back();
    first.number = 0;
    first.text = "a record text long enough to live on the heap";
    const Record* address = &first;
    for (int i = 1; i < 11; i++)
        list.emplace_back().number = i;
    EXPECT_EQ(11u, list.size());
    EXPECT_EQ(address, &list[0]);
    EXPECT_EQ("a record text long enough to live on the heap", list[0].text);
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(i, list[static_cast<size_t>(i)].number);
    EXPECT_EQ(10, list.back().number);

    // Back to a chunk's boundary and on again: the new records are fresh.
    list.pop_back();
    list.pop_back();
    list.pop_back();
    EXPECT_EQ(8u, list.size());
    EXPECT_EQ(7, list.back().number);
    EXPECT_EQ(-1, list.emplace_back().number);
    EXPECT_EQ(9u, list.size());
    EXPECT_EQ(address, &list[0]);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(-1, list.emplace_back().number);
    EXPECT_EQ(1u, list.size());
}
