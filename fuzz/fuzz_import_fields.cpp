// Fuzz target: the import field list, text that the caller of the SQL import functions
// writes. Every entry read before a refusal must be readable back from both pools.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exception.h"
#include "base/string_pool.h"
#include "fuzz_input.h"
#include "import_field_list.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    // The list reaches the core as a C string: it ends at the first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    StringPool properties;
    StringPool columns;
    int count = -1;
    try
    {
        count = zolta::parseImportFieldList(text.c_str(), properties, columns);
    }
    catch (Exception&)
    {
    }
    int entries = 0;
    for (int i = properties.begin(); i != properties.end(); i = properties.next(i))
    {
        // A name never holds the characters that end it.
        if (std::strpbrk(properties.at(i), " ,") != nullptr || std::strpbrk(columns.at(i), " ,") != nullptr)
        {
            std::fprintf(stderr, "field list: entry %d holds a delimiter\n", i);
            std::abort();
        }
        entries++;
    }
    if (count >= 0 && count != entries)
    {
        std::fprintf(stderr, "field list: %d entries counted, %d stored\n", count, entries);
        std::abort();
    }
    return 0;
}
