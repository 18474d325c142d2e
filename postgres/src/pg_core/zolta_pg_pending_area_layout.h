// ZoltaPgPendingAreaLayout: the blocks of an index that hold structures already stored and
// present whose fingerprint bits are not yet set in their section's fingerprint blocks,
// each with its bits. A statement that inserts a few rows parks its structures here (one
// small change of a block or two) instead of changing a fingerprint block for every bit;
// screening reads the area first and counts its bits as if they were set, and once the
// area is full a writer sets all of its bits at once and empties it.
//
// A block's payload: the bytes used after the header and the entry count (16-bit each),
// then the entries: section (32-bit), structure (16-bit), bit count (16-bit) and the bits
// (16-bit each, ascending). Little-endian; free of server headers so it is testable alone.
#pragma once

#include <vector>

#include "pg_common/zolta_pg_pending_structure.h"

namespace zolta
{
    namespace ZoltaPgPendingAreaLayout
    {
        constexpr int BLOCKS = 16;
        constexpr int PAYLOAD = 8000;
        constexpr int HEADER = 4;
        constexpr int ENTRY_HEADER = 8;

        // Whether the structure can be written to an entry at all (numbers within 16 bits).
        bool storable(const ZoltaPgPendingStructure& structure);
        int entryBytes(const ZoltaPgPendingStructure& structure);
        // The bytes of payload in use, header included; a damaged header is an error.
        int usedBytes(const char* payload, int length);
        // Appends the entry when it fits; false otherwise, the payload unchanged.
        bool append(char* payload, int length, const ZoltaPgPendingStructure& structure);
        // Adds the payload's entries to out.
        void read(const char* payload, int length, std::vector<ZoltaPgPendingStructure>& out);
        // No entries.
        void clear(char* payload, int length);
    }
}
