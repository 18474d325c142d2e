// The module's start-up: the relation-option kind of zolta indexes, obtained once per
// backend by _PG_init; the options callback of the access method parses with it.
#pragma once

#include <cstdint>

namespace zolta
{
    uint32_t zoltaPgRelationOptionKind();
}
