// ZoltaPgRelationOptions: the parsed relation options of a zolta index as the server
// stores them (its length word, then one int per option in registration order), with the
// option names that _PG_init registers and the configuration reader applies.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zolta
{
    struct ZoltaPgRelationOptions
    {
        static constexpr int COUNT = 17;
        // The last option, nthreads, takes -1 as a value; its "not given" is -2.
        static constexpr int NTHREADS = 16;

        int32_t length;
        int32_t values[COUNT];

        static const char* name(int option);
        static int minimum(int option);
        static int maximum(int option);
        static int notGiven(int option)
        {
            return option == NTHREADS ? -2 : -1;
        }
        // The options that the index's parsed options (null for none) give, with their values.
        static std::vector<std::pair<const char*, int>> given(const void* rdOptions);
    };
}
