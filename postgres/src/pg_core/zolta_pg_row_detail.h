// zoltaPgRowDetail: the DETAIL line of a warning about one heap row that an index build
// or insert skipped: the row's key (its table's primary key, or its replica identity
// index), as the server itself writes a key, and the start of its value, so that the row
// can be found by more than its ctid.
#pragma once

#include <cstdint>
#include <string>

struct RelationData;

namespace zolta
{
    // heap may be null (the key is then left out); so is a key that the user may not read.
    std::string zoltaPgRowDetail(RelationData* heap, uint32_t block, uint16_t offset, const char* value, int size);
}
