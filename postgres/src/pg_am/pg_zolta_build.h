// The module's start-up: the relation-option kind of zolta indexes, obtained once per
// backend by _PG_init; the options callback of the access method parses with it.
#pragma once

#include <cstdint>

namespace zolta
{
    uint32_t zoltaPgRelationOptionKind();

    // Where the configuration tables and the helper functions of the install script live.
    constexpr const char* EXTENSION_SCHEMA = "zolta";
}
