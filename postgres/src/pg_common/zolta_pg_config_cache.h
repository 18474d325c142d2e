// ZoltaPgConfigCache: the configuration tables of each schema, read once per backend and
// role and kept until the server's invalidation messages say that a table changed.
// Session handlers ask it for their configuration on every call.
#pragma once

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
    };
}
