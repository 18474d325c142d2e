// The import field list: its grammar, its errors and the lookups of its names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core_test_support.h"
#include "import_field_list.h"
#include "zolta_api.h"
#include "zolta_server_face.h"

namespace
{
    using core_test_support::inNewSession;
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // The name pools refuse an index outside the list with their array's error.
    std::string indexError(int index, int size)
    {
        return "array: invalid index " + std::to_string(index) + " (size=" + std::to_string(size) + ")";
    }

    // The entries the session's list holds now, read until the pool refuses an index.
    Entries listedEntries(int count)
    {
        Entries entries;
        for (int i = 0; i < count; i++)
            entries.emplace_back(zoltaImportGetPropertyName(i), zoltaImportGetColumnName(i));
        return entries;
    }
}

TEST(ImportFieldList, ParsesEntriesOfPropertyAndColumnNames)
{
    struct Case
    {
        const char* list;
        Entries entries;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"ID id", {{"ID", "id"}}},
        {"ID id,NAME name", {{"ID", "id"}, {"NAME", "name"}}},
        {"  ID   id  ,  NAME name  ", {{"ID", "id"}, {"NAME", "name"}}},
        {"ID \t id", {{"ID", "id"}}},
        {"ID id , NAME name ,", {{"ID", "id"}, {"NAME", "name"}}},
        // Blanks between entries are any white space, but only a space ends a name.
        {"ID id,\n\tNAME name\n", {{"ID", "id"}, {"NAME", "name\n"}}},
        // Names end at a space or a comma only: a tab inside a name is part of it.
        {"MOL\tWEIGHT mw", {{"MOL\tWEIGHT", "mw"}}},
        {"ID id\t,NAME name", {{"ID", "id\t"}, {"NAME", "name"}}},
        // A comma right after a name leaves the other name of the entry empty.
        {"ID,NAME name", {{"ID", ""}, {"NAME", "name"}}},
        {"ID id,,", {{"ID", "id"}, {"", ""}}},
        {"<weird>;name \"col\"", {{"<weird>;name", "\"col\""}}},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            const int count = zoltaImportParseFieldList(c.list);
            EXPECT_EQ(count, static_cast<int>(c.entries.size())) << c.list << ": " << zoltaGetError();
            EXPECT_EQ(listedEntries(count), c.entries) << c.list;
            EXPECT_STREQ(zoltaImportGetColumnName(count), "") << c.list;
            EXPECT_EQ(std::string(zoltaGetError()), indexError(count, count)) << c.list;
        });
    }
}

TEST(ImportFieldList, RefusesMalformedListsKeepingTheEntriesBeforeTheFault)
{
    struct Case
    {
        const char* list;
        const char* error;
        Entries kept;
    };
    const Case cases[] = {
        {"ID", "scanner: readWord(): end of stream", {}},
        {"ID   ", "scanner: readWord(): end of stream", {}},
        {"ID id, NAME", "scanner: readWord(): end of stream", {{"ID", "id"}}},
        // A tab does not end a name, so this is one name without its column.
        {"ID id, NAME\tname", "scanner: readWord(): end of stream", {{"ID", "id"}}},
        {"ID id NAME name", "zolta: importParseFieldList(): comma expected", {{"ID", "id"}}},
        {"ID id extra", "zolta: importParseFieldList(): comma expected", {{"ID", "id"}}},
        {"ID id, NAME name; X x", "zolta: importParseFieldList(): comma expected", {{"ID", "id"}}},
        {nullptr, "scanner: null input", {}},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            const char* shown = c.list != nullptr ? c.list : "(null)";
            EXPECT_EQ(zoltaImportParseFieldList(c.list), -1) << shown;
            EXPECT_STREQ(zoltaGetError(), c.error) << shown;
            EXPECT_EQ(listedEntries(static_cast<int>(c.kept.size())), c.kept) << shown;
        });
    }
}

TEST(ImportFieldList, FindsTheDataFieldThatHasNoColumn)
{
    struct Case
    {
        const char* list;
        bool found;
        const char* field;
    };
    const Case cases[] = {
        {"", false, ""},
        {"ID id", false, ""},
        {"ID id, NAME name ,", false, ""},
        {"ID", true, "ID"},
        {"ID   ", true, "ID"},
        {"ID id, NAME", true, "NAME"},
        {"ID, NAME name", true, "ID"},
        {"ID id, NAME ,X x", true, "NAME"},
        {"ID id, NAME\tname", true, "NAME\tname"},
        // The parser's own fault, not a missing column.
        {"ID id NAME name", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases)
    {
        std::string field;
        const char* shown = c.list != nullptr ? c.list : "(null)";
        EXPECT_EQ(zolta::findImportFieldWithoutColumn(c.list, field), c.found) << shown;
        EXPECT_EQ(field, c.field) << shown;
    }
}

TEST(ImportFieldList, LookupsNeedAParsedList)
{
    struct Case
    {
        const char* what;
        bool failed;
    };
    inNewSession([] {
        const Case cases[] = {
            {"column name", *zoltaImportGetColumnName(0) == 0},
            {"property name", *zoltaImportGetPropertyName(0) == 0},
            {"property value", zoltaImportGetPropertyValue(0) == nullptr},
        };
        for (const Case& c : cases)
            EXPECT_TRUE(c.failed) << c.what;
        EXPECT_STREQ(zoltaGetError(), "zolta: zolta import list has not been parsed yet");
    });
}

TEST(ImportFieldList, EmptyListAnswersLookupsWithThePoolsIndexError)
{
    struct Case
    {
        int index;
    };
    const Case cases[] = {{0}, {-1}, {5}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            ASSERT_EQ(zoltaImportParseFieldList("  "), 0);
            EXPECT_STREQ(zoltaImportGetColumnName(c.index), "");
            EXPECT_EQ(std::string(zoltaGetError()), indexError(c.index, 0));
            EXPECT_STREQ(zoltaImportGetPropertyName(c.index), "");
            EXPECT_EQ(std::string(zoltaGetError()), indexError(c.index, 0));
        });
    }
}

TEST(ImportFieldList, NewListReplacesThePreviousOne)
{
    inNewSession([] {
        ASSERT_EQ(zoltaImportParseFieldList("A a, B b, C c"), 3);
        ASSERT_EQ(zoltaImportParseFieldList("D d"), 1);
        EXPECT_EQ(listedEntries(1), (Entries{{"D", "d"}}));
        EXPECT_STREQ(zoltaImportGetPropertyName(1), "");
        // A refused list replaces it as well: only what was read before the fault remains.
        ASSERT_EQ(zoltaImportParseFieldList("E e F"), -1);
        EXPECT_EQ(listedEntries(1), (Entries{{"E", "e"}}));
        EXPECT_STREQ(zoltaImportGetPropertyName(1), "");
    });
}
