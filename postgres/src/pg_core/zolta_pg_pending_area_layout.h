// ZoltaPgPendingAreaLayout: the blocks of an index that hold structures already stored and
// present whose fingerprint bits are not yet set in their section's fingerprint blocks,
// each with its bits. A statement that inserts a few rows parks its structures here (one
// small change of a block or two) instead of changing a fingerprint block for every bit;
// screening reads the area first and counts its bits as if they were set, and once the
// area is full a writer sets all of its bits at once and empties it.
//
// A block's payload: the bytes used after the header and the entry count (16-bit each),
// then the entries: section (32-bit), structure (16-bit), a 16-bit size and the bits, in
// the smaller of two forms: a list (the size is the bit count, the bits 16-bit each,
// ascending) or a bitmap (the size is BITMAP_FLAG plus its bytes; bit b is bit b % 8 of
// byte b / 8). A structure has a thousand bits or more of a few thousand: as a bitmap
// six times as many fit, and each flush of the area sets the bits of as many more
// structures in about as many fingerprint pages. Little-endian; free of server headers
// so it is testable alone.
// The whole stored format is drawn, with the rules its parts keep, in docs/index_format.md.
#pragma once

#include <functional>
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
        constexpr int BITMAP_FLAG = 0x8000;

        // An entry as it lies in a payload: its bits as a list or as a bitmap.
        struct EntryView
        {
            int section = 0;
            int structure = 0;
            // 16-bit little-endian bit numbers, or null.
            const char* list = nullptr;
            int listCount = 0;
            // The bitmap's bytes, or null.
            const unsigned char* bitmap = nullptr;
            int bitmapBytes = 0;
        };

        // Whether the structure can be written to an entry at all (numbers within 16 bits).
        bool storable(const ZoltaPgPendingStructure& structure);
        int entryBytes(const ZoltaPgPendingStructure& structure);
        // The bytes of payload in use, header included; a damaged header is an error.
        int usedBytes(const char* payload, int length);
        // Appends the entry when it fits; false otherwise, the payload unchanged.
        bool append(char* payload, int length, const ZoltaPgPendingStructure& structure);
        // Visits the payload's entries in their order; a damaged payload is an error.
        void forEachEntry(const char* payload, int length, const std::function<void(const EntryView&)>& visit);
        // Adds the payload's entries to out.
        void read(const char* payload, int length, std::vector<ZoltaPgPendingStructure>& out);
        // No entries.
        void clear(char* payload, int length);
    }
}
