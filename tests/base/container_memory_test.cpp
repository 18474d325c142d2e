// The small per-item records that a molecule holds one of per template atom (attachment
// sets, pooled records, string-pool texts) count against the call's memory while they
// live, are given back in full when their container goes, and a call whose records would
// pass its limit ends with the array error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_memory.h"
#include "base/obj_pool.h"
#include "base/ptr_array.h"
#include "base/ptr_reusable_pool.h"
#include "base/reusable.h"
#include "base/string_pool.h"

using namespace velmor;

namespace
{
    constexpr int ITEMS = 100000;

    struct Record : public Reusable
    {
        void reuse() override
        {
            value = 0;
        }
        int value = 0;
        char payload[56] = {};
    };

    struct Case
    {
        const char* name;
        // The least a record of the kind takes (its object or its slot), counted per item.
        size_t bytesPerItem;
        // Makes ITEMS items; the container lives as long as the returned holder.
        std::function<std::shared_ptr<void>()> fill;
    };

    const Case CASES[] = {
        {"attachment sets", sizeof(Pool<int>),
         [] {
             auto sets = std::make_shared<PtrArray<ObjPool<int>>>();
             for (int i = 0; i < ITEMS; i++)
                 sets->add().add(i);
             return std::static_pointer_cast<void>(sets);
         }},
        {"pooled records", sizeof(Record),
         [] {
             auto pool = std::make_shared<PtrReusablePool<Record>>();
             for (int i = 0; i < ITEMS; i++)
                 pool->at(pool->add()).value = i;
             return std::static_pointer_cast<void>(pool);
         }},
        // Each text: its pool slot (two ints), its record (a pointer and a capacity) and its
        // three characters.
        {"string-pool texts", 2 * sizeof(int) + 2 * sizeof(void*) + 3,
         [] {
             auto strings = std::make_shared<StringPool>();
             for (int i = 0; i < ITEMS; i++)
                 strings->add("Al");
             return std::static_pointer_cast<void>(strings);
         }},
    };
}

TEST(ContainerMemoryTest, PerItemRecordsAreCountedAndGivenBack)
{
    for (const Case& c : CASES)
    {
        const int64_t before = ArrayMemory::held();
        {
            std::shared_ptr<void> holder = c.fill();
            EXPECT_GE(ArrayMemory::held() - before, static_cast<int64_t>(c.bytesPerItem) * ITEMS) << c.name;
        }
        EXPECT_EQ(ArrayMemory::held(), before) << c.name;
    }
}

TEST(ContainerMemoryTest, RecordsPastTheLimitEndTheCallWithTheArrayError)
{
    for (const Case& c : CASES)
    {
        const int64_t before = ArrayMemory::held();
        {
            ScopedArrayMemoryLimit limit(static_cast<int64_t>(c.bytesPerItem) * ITEMS / 2);
            ArrayMemory::CallScope call;
            std::string message = "(no error)";
            try
            {
                c.fill();
            }
            catch (const ArrayError& e)
            {
                message = e.what();
            }
            EXPECT_NE(message.find("past its limit of"), std::string::npos) << c.name << ": " << message;
        }
        EXPECT_EQ(ArrayMemory::held(), before) << c.name;
    }
}
