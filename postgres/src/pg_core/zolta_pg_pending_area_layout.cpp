#include "zolta_pg_pending_area_layout.h"

#include <cstring>

#include "zolta_pg_index_layout.h"

namespace zolta
{
    namespace ZoltaPgPendingAreaLayout
    {
        using ZoltaPgIndexLayout::readLe16;
        using ZoltaPgIndexLayout::readLe32;
        using ZoltaPgIndexLayout::writeLe16;
        using ZoltaPgIndexLayout::writeLe32;

        bool storable(const ZoltaPgPendingStructure& structure)
        {
            if (structure.section < 0 || structure.structure < 0 || structure.structure > 0xFFFF ||
                structure.bits.size() > 0xFFFF)
                return false;
            for (const int bit : structure.bits)
                if (bit < 0 || bit > 0xFFFF)
                    return false;
            return true;
        }

        int entryBytes(const ZoltaPgPendingStructure& structure)
        {
            return ENTRY_HEADER + 2 * static_cast<int>(structure.bits.size());
        }

        int usedBytes(const char* payload, int length)
        {
            if (length < HEADER)
                throw ZoltaPgIndexError("internal error: zolta pending block payload of %d bytes", length);
            const int used = HEADER + readLe16(payload);
            if (used > length)
                throw ZoltaPgIndexError("internal error: zolta pending block uses %d of its %d bytes", used, length);
            return used;
        }

        bool append(char* payload, int length, const ZoltaPgPendingStructure& structure)
        {
            const int used = usedBytes(payload, length);
            const int bytes = entryBytes(structure);
            if (!storable(structure) || used + bytes > length || used + bytes - HEADER > 0xFFFF)
                return false;
            char* entry = payload + used;
            writeLe32(entry, structure.section);
            writeLe16(entry + 4, static_cast<uint16_t>(structure.structure));
            writeLe16(entry + 6, static_cast<uint16_t>(structure.bits.size()));
            for (size_t i = 0; i < structure.bits.size(); i++)
                writeLe16(entry + ENTRY_HEADER + 2 * i, static_cast<uint16_t>(structure.bits[i]));
            writeLe16(payload, static_cast<uint16_t>(used + bytes - HEADER));
            writeLe16(payload + 2, static_cast<uint16_t>(readLe16(payload + 2) + 1));
            return true;
        }

        void read(const char* payload, int length, std::vector<ZoltaPgPendingStructure>& out)
        {
            const int used = usedBytes(payload, length);
            const int entries = readLe16(payload + 2);
            int at = HEADER;
            for (int e = 0; e < entries; e++)
            {
                if (at + ENTRY_HEADER > used)
                    throw ZoltaPgIndexError("internal error: zolta pending entry %d lies past the used bytes", e);
                ZoltaPgPendingStructure structure;
                structure.section = readLe32(payload + at);
                structure.structure = readLe16(payload + at + 4);
                const int bits = readLe16(payload + at + 6);
                if (structure.section < 0 || at + ENTRY_HEADER + 2 * bits > used)
                    throw ZoltaPgIndexError("internal error: zolta pending entry %d is damaged", e);
                structure.bits.resize(static_cast<size_t>(bits));
                for (int i = 0; i < bits; i++)
                    structure.bits[static_cast<size_t>(i)] = readLe16(payload + at + ENTRY_HEADER + 2 * i);
                at += ENTRY_HEADER + 2 * bits;
                out.push_back(std::move(structure));
            }
            if (at != used)
                throw ZoltaPgIndexError("internal error: zolta pending block uses %d bytes, its entries %d", used, at);
        }

        void clear(char* payload, int length)
        {
            if (length < HEADER)
                throw ZoltaPgIndexError("internal error: zolta pending block payload of %d bytes", length);
            std::memset(payload, 0, static_cast<size_t>(length));
        }
    }
}
