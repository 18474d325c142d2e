// ZoltaPgConfigCache: the configuration tables of each schema, read once per backend and
// role and kept until the server's invalidation messages say that a table changed.
// Session handlers ask it for their configuration on every call.
#pragma once

#include <cstdint>

namespace zolta
{
    class ZoltaPgConfig;

    class ZoltaPgConfigCache
    {
    public:
        // The configuration of the schema that the function belongs to, as the next read of
        // its tables would give it. Only tables that announce their changes (the trigger
        // of the install script, enabled always) are kept; others are read on every call.
        static void read(unsigned int functionOid, ZoltaPgConfig& config);
        // The same for the schema of that name (the extension's, for an index scan that
        // compares the configuration it keeps with the one a function would read).
        static void readSchema(const char* schemaName, ZoltaPgConfig& config);

        // Which kept configuration a call of the function would get now; valid is false
        // when none is kept, and then the next read reads the tables.
        struct Version
        {
            bool valid = false;
            unsigned int schema = 0;
            unsigned int role = 0;
            uint64_t generation = 0;
            uint32_t transaction = 0;

            bool operator==(const Version& other) const
            {
                return valid && other.valid && schema == other.schema && role == other.role &&
                       generation == other.generation && transaction == other.transaction;
            }
        };
        static Version current(unsigned int functionOid);

    private:
        static void _read(unsigned int functionOid, const char* schemaName, ZoltaPgConfig& config);
    };
}
