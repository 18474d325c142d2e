/*
 * Packs pending structures into a block payload and unpacks them, working on plain bytes only. A
 * payload starts with two 16-bit words, the used bytes without HEADER and the number of entries,
 * and the entries follow without gaps. Each entry has a 32-bit section, a 16-bit structure, a
 * 16-bit size word and then its bits, as a list of 16-bit numbers or as a bitmap. Reading goes
 * through forEachEntry, which checks each entry against the used bytes before handing out a view
 * of it.
 */
#include "zolta_pg_pending_area_layout.h"

#include <cstring>

#include "zolta_pg_index_layout.h"

namespace zolta
{
    namespace ZoltaPgPendingAreaLayout
    {
        namespace
        {
            // Gives -1 for a structure without bits, which bitmapBytesOf would turn into 1 byte;
            // asBitmap therefore tests for no bits first.
            int highestBit(const ZoltaPgPendingStructure& structure)
            {
                int highest = -1;
                for (const int bit : structure.bits)
                    highest = bit > highest ? bit : highest;
                return highest;
            }

            int bitmapBytesOf(const ZoltaPgPendingStructure& structure)
            {
                return highestBit(structure) / 8 + 1;
            }

            // Takes the bitmap only when it is strictly shorter. Bits 0, 3 and 9 need 9 / 8 + 1 =
            // 2 bytes against 6 as a list, so they become a bitmap; bit 500 alone needs 63 against
            // 2 and stays a list. entryBytes and append both ask here, so the size and the form
            // agree.
            bool asBitmap(const ZoltaPgPendingStructure& structure)
            {
                return !structure.bits.empty() &&
                       bitmapBytesOf(structure) < 2 * static_cast<int>(structure.bits.size());
            }
        }

        using ZoltaPgIndexLayout::readLe16;
        using ZoltaPgIndexLayout::readLe32;
        using ZoltaPgIndexLayout::writeLe16;
        using ZoltaPgIndexLayout::writeLe32;

        // Every value must fit its stored field. The number of bits stays below BITMAP_FLAG
        // because the size word holds both, and a larger count would read back as a bitmap.
        bool storable(const ZoltaPgPendingStructure& structure)
        {
            if (structure.section < 0 || structure.structure < 0 || structure.structure > 0xFFFF ||
                structure.bits.size() >= BITMAP_FLAG)
                return false;
            for (const int bit : structure.bits)
                if (bit < 0 || bit > 0xFFFF)
                    return false;
            return true;
        }

        int entryBytes(const ZoltaPgPendingStructure& structure)
        {
            return ENTRY_HEADER +
                   (asBitmap(structure) ? bitmapBytesOf(structure) : 2 * static_cast<int>(structure.bits.size()));
        }

        // The length is tested before the first word is read. An all-zero payload is a valid empty
        // block, with HEADER bytes used.
        int usedBytes(const char* payload, int length)
        {
            if (length < HEADER)
                throw ZoltaPgIndexError("internal error: zolta pending block payload of %d bytes", length);
            const int used = HEADER + readLe16(payload);
            if (used > length)
                throw ZoltaPgIndexError("internal error: zolta pending block uses %d of its %d bytes", used, length);
            return used;
        }

        // Returns false with the payload unchanged when the structure is not storable or does not
        // fit.
        bool append(char* payload, int length, const ZoltaPgPendingStructure& structure)
        {
            const int used = usedBytes(payload, length);
            const int bytes = entryBytes(structure);
            if (!storable(structure) || used + bytes > length || used + bytes - HEADER > 0xFFFF)
                return false;
            char* entry = payload + used;
            writeLe32(entry, structure.section);
            writeLe16(entry + 4, static_cast<uint16_t>(structure.structure));
            if (asBitmap(structure))
            {
                writeLe16(entry + 6, static_cast<uint16_t>(BITMAP_FLAG + bytes - ENTRY_HEADER));
                unsigned char* bitmap = reinterpret_cast<unsigned char*>(entry + ENTRY_HEADER);
                // The bits are or-ed in below, so leftover bytes in this space would show up as
                // extra bits.
                std::memset(bitmap, 0, static_cast<size_t>(bytes - ENTRY_HEADER));
                // Bits 0, 3 and 9 give the bytes 0x09 and 0x02. A bit given twice is stored once
                // here, while a list keeps both.
                for (const int bit : structure.bits)
                    bitmap[bit / 8] = static_cast<unsigned char>(bitmap[bit / 8] | (1u << (bit % 8)));
            }
            else
            {
                writeLe16(entry + 6, static_cast<uint16_t>(structure.bits.size()));
                for (size_t i = 0; i < structure.bits.size(); i++)
                    writeLe16(entry + ENTRY_HEADER + 2 * i, static_cast<uint16_t>(structure.bits[i]));
            }
            // The two header words take the new entry in. Every entry uses at least ENTRY_HEADER
            // bytes, so the used bytes reach their 16-bit limit before the count could wrap.
            writeLe16(payload, static_cast<uint16_t>(used + bytes - HEADER));
            writeLe16(payload + 2, static_cast<uint16_t>(readLe16(payload + 2) + 1));
            return true;
        }

        void forEachEntry(const char* payload, int length, const std::function<void(const EntryView&)>& visit)
        {
            const int used = usedBytes(payload, length);
            const int entries = readLe16(payload + 2);
            int at = HEADER;
            for (int e = 0; e < entries; e++)
            {
                // Compares with the used bytes, not with the payload length, so that bytes behind
                // the last entry are not taken for one.
                if (at + ENTRY_HEADER > used)
                    throw ZoltaPgIndexError("internal error: zolta pending entry %d lies past the used bytes", e);
                EntryView view;
                view.section = readLe32(payload + at);
                view.structure = readLe16(payload + at + 4);
                const int size = readLe16(payload + at + 6);
                const bool bitmap = (size & BITMAP_FLAG) != 0;
                // For a list the size word counts numbers of 2 bytes each; for a bitmap it counts
                // bytes, with the flag added.
                const int bytes = bitmap ? size - BITMAP_FLAG : 2 * size;
                if (view.section < 0 || at + ENTRY_HEADER + bytes > used)
                    throw ZoltaPgIndexError("internal error: zolta pending entry %d is damaged", e);
                if (bitmap)
                {
                    view.bitmap = reinterpret_cast<const unsigned char*>(payload + at + ENTRY_HEADER);
                    view.bitmapBytes = bytes;
                }
                else
                {
                    view.list = payload + at + ENTRY_HEADER;
                    view.listCount = size;
                }
                // Entries are visited as they are checked, so a visitor may have seen some before
                // a damaged one throws.
                visit(view);
                at += ENTRY_HEADER + bytes;
            }
            // Catches an entry count that is too low for the used bytes, which the checks in the
            // loop cannot notice.
            if (at != used)
                throw ZoltaPgIndexError("internal error: zolta pending block uses %d bytes, its entries %d", used, at);
        }

        // A bitmap comes back in ascending order, whatever order the bits were given in; a list
        // keeps its order. The two loops rely on the count of the form not used being 0 in the
        // view.
        void read(const char* payload, int length, std::vector<ZoltaPgPendingStructure>& out)
        {
            forEachEntry(payload, length, [&out](const EntryView& view) {
                ZoltaPgPendingStructure structure;
                structure.section = view.section;
                structure.structure = view.structure;
                for (int i = 0; i < view.listCount; i++)
                    structure.bits.push_back(readLe16(view.list + 2 * i));
                for (int b = 0; b < view.bitmapBytes; b++)
                    for (int k = 0; k < 8; k++)
                        if ((view.bitmap[b] >> k) & 1)
                            structure.bits.push_back(8 * b + k);
                out.push_back(std::move(structure));
            });
        }

        // Does not go through usedBytes, so the old header words play no part. Zeroing the whole
        // payload sets both of them to 0, the empty state usedBytes and append expect.
        void clear(char* payload, int length)
        {
            if (length < HEADER)
                throw ZoltaPgIndexError("internal error: zolta pending block payload of %d bytes", length);
            std::memset(payload, 0, static_cast<size_t>(length));
        }
    }
}
