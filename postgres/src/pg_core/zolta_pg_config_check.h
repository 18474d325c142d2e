// ZoltaPgConfigCheck: compares the configuration an index keeps (read at its build) with
// the one a sequential scan would take now from the configuration tables, so that an
// index scan refuses where the two would make it return other rows than the sequential
// scan. Used by the search engines once their query is set up.
#pragma once

#include <map>
#include <set>
#include <string>

#include "base/exception.h"
#include "pg_common/zolta_pg_config.h"

namespace zolta
{
    class ZoltaPgConfigCheck
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta search engine: ");

        // What a search depends on, besides the options that decide how every structure is
        // read (the loader switches and max_structure_size), which every search depends on.
        enum Use
        {
            READING = 0,
            SIMILARITY = 1,
            TAUTOMER_RULES = 2
        };

        // relationOptions: the names of the options that the index's relation options set
        // (they, not the tables of its build, gave the kept value).
        ZoltaPgConfigCheck(const char* indexName, const ZoltaPgConfig::TableValues& stored,
                           const ZoltaPgConfig::TableValues& current, const std::set<std::string>& relationOptions);

        // Throws a ZoltaPgDetailedError naming the index, the first option that differs,
        // both values and the remedy, when the search (uses: Use values or'ed) would give
        // other rows through the index than without it.
        void require(int uses) const;

    private:
        struct Setting
        {
            // As the core takes it, for the comparison.
            std::string value;
            // As the configuration wrote it, for the messages.
            std::string shown;
        };
        // By option name in lower case with underscores.
        using Settings = std::map<std::string, Setting>;
        using Spellings = std::map<std::string, std::string>;
        static Settings _normalized(const ZoltaPgConfig::TableValues& values, Spellings& spellings);
        static std::string _rulesText(const ZoltaPgConfig::TableValues& values);

        std::string _indexName;
        Settings _stored;
        Settings _current;
        // The spelling each option has in the configuration table.
        Spellings _spellings;
        std::string _storedRules;
        std::string _currentRules;
        std::set<std::string> _relationOptions;
    };
}
