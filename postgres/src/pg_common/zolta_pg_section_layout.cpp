/*
 * Packs a section's metadata into a fixed run of META_BYTES and unpacks it again, and works out
 * how slots are split into stripes. A stripe is a run of consecutive slots with its own slices,
 * and stripes follow one another without gaps, so a slot is found by comparing it with each
 * stripe's range. Block numbers sit in fixed-length lists where 0 stands for a block not made yet.
 * Reading copies the fields without judging them; check is the separate step that compares them
 * with the index and the relation's size, and it throws ZoltaPgSectionError at the first mismatch.
 */
#include "zolta_pg_section_layout.h"

#include <cstring>

#include "zolta_pg_buffer_bytes.h"

namespace zolta
{
    using ZoltaPgBufferBytes::readLe32;
    using ZoltaPgBufferBytes::writeLe32;
    namespace layout = ZoltaPgSectionLayout;

    namespace
    {
        // The scalar fields end at byte 40, so bytes 40 to 47 stay zero in front of the stripes.
        constexpr int STRIPES_AT = 48;
        // Four numbers of 4 bytes each, then the two block lists; this is why write and read start
        // the lists at byte 16 of a stripe.
        constexpr int STRIPE_BYTES = 4 * (4 + layout::MAX_SLICE_DIRECTORY_BLOCKS + layout::MAX_PAGE_LIST_BLOCKS);
        // Each offset from here on follows from the one before, so changing a MAX or BLOCKS
        // constant moves every later list and makes metadata already stored unreadable.
        constexpr int DENSITY_AT = STRIPES_AT + layout::MAX_STRIPES * STRIPE_BYTES;
        constexpr int BIT_COUNTS_AT = DENSITY_AT + 4 * layout::MAX_DENSITY_BLOCKS;
        constexpr int MAPS_AT = BIT_COUNTS_AT + 4 * layout::BIT_COUNT_BLOCKS;
        constexpr int DIRECTORY_AT = MAPS_AT + 4 * layout::MAP_BLOCKS;
        static_assert(DIRECTORY_AT + 4 * layout::BIN_DIRECTORY_BLOCKS <= layout::META_BYTES, "the metadata fits");

        // Rounds up to whole 64-bit words: 1 and 64 both give 64, 65 gives 128, and 0 stays 0.
        int roundToWords(int slots)
        {
            return (slots + 63) / 64 * 64;
        }

        void writeList(char* out, const int32_t* list, int count)
        {
            for (int i = 0; i < count; i++)
                writeLe32(out + 4 * i, list[i]);
        }

        void readList(const char* in, int32_t* list, int count)
        {
            for (int i = 0; i < count; i++)
                list[i] = readLe32(in + 4 * i);
        }

        // Block 0 means none, so it passes only where the entry is not needed. With 10 blocks in
        // the relation, 1 to 9 pass and 10 throws. The sign is tested before the cast, which would
        // turn a negative number into a huge one.
        void checkBlock(int start, const char* what, int index, int32_t block, uint32_t relationBlocks, bool needed)
        {
            if ((needed && block == 0) || block < 0 || static_cast<uint32_t>(block) >= relationBlocks)
                throw ZoltaPgSectionError("internal error: zolta section %d has invalid %s block %d at %d", start, what,
                                          block, index);
        }

        // The first needed entries must name a block; the ones after them may be 0, but a number
        // outside the relation is refused there too.
        void checkList(int start, const char* what, const int32_t* list, int count, int needed,
                       uint32_t relationBlocks)
        {
            for (int i = 0; i < count; i++)
                checkBlock(start, what, i, list[i], relationBlocks, i < needed);
        }

        int countMade(const int32_t* list, int count)
        {
            int made = 0;
            for (int i = 0; i < count; i++)
                made += list[i] != 0;
            return made;
        }
    }

    // Makes each stripe as large as all slots before it, so capacity doubles and few stripes are
    // needed. Starting from nothing, the sizes run MIN, MIN, 2 x MIN, 4 x MIN for a
    // MIN_STRIPE_SLOTS of whole words, until the limit cuts the last one short. Returns 0 when the
    // section is full, a size addStripe refuses, so callers must test for it.
    int ZoltaPgSectionLayout::nextStripeSlots(int capacity)
    {
        if (capacity >= MAX_STRUCTURES)
            return 0;
        int slots = capacity < MIN_STRIPE_SLOTS ? MIN_STRIPE_SLOTS : roundToWords(capacity);
        if (slots > MAX_STRUCTURES - capacity)
            slots = MAX_STRUCTURES - capacity;
        return slots;
    }

    // A build knows its number of structures, so one stripe holds them all, with spare slots only
    // from rounding and the minimum size.
    int ZoltaPgSectionLayout::buildStripeSlots(int structures)
    {
        if (structures >= MAX_STRUCTURES)
            return MAX_STRUCTURES;
        const int slots = roundToWords(structures);
        return slots < MIN_STRIPE_SLOTS ? MIN_STRIPE_SLOTS : slots;
    }

    int ZoltaPgSectionLayout::slicesPerBlock(int slots, int fingerprintBits)
    {
        int per = SLICE_PAGE_PAYLOAD / sliceBytes(slots);
        // A stripe has at most one slice per fingerprint bit, so room for more on a page would
        // never be used.
        if (per > fingerprintBits)
            per = fingerprintBits;
        // At least 1, even when a single slice is larger than the payload and the division gives
        // 0.
        return per > 0 ? per : 1;
    }

    void ZoltaPgSectionMeta::write(char* out) const
    {
        // Clears the gaps between fields, such as bytes 25 to 27 after the one-byte flag, and the
        // tail after the last list, so equal metadata always gives equal bytes.
        std::memset(out, 0, layout::META_BYTES);
        writeLe32(out, structureCount);
        writeLe32(out + 4, freeCount);
        writeLe32(out + 8, fingerprintBits);
        writeLe32(out + 12, binCount);
        writeLe32(out + 16, lastCmfBin);
        writeLe32(out + 20, lastXyzBin);
        out[24] = static_cast<char>(removed);
        writeLe32(out + 28, existBlock);
        writeLe32(out + 32, slotBlock);
        writeLe32(out + 36, stripeCount);
        // All MAX_STRIPES entries are written, not just the first stripeCount, which keeps the
        // lists behind them at fixed offsets.
        for (int i = 0; i < layout::MAX_STRIPES; i++)
        {
            char* s = out + STRIPES_AT + STRIPE_BYTES * i;
            writeLe32(s, stripes[i].firstSlot);
            writeLe32(s + 4, stripes[i].slots);
            writeLe32(s + 8, stripes[i].perBlock);
            writeLe32(s + 12, stripes[i].sliceCount);
            writeList(s + 16, stripes[i].directoryBlocks, layout::MAX_SLICE_DIRECTORY_BLOCKS);
            writeList(s + 16 + 4 * layout::MAX_SLICE_DIRECTORY_BLOCKS, stripes[i].pageListBlocks,
                      layout::MAX_PAGE_LIST_BLOCKS);
        }
        writeList(out + DENSITY_AT, densityBlocks, layout::MAX_DENSITY_BLOCKS);
        writeList(out + BIT_COUNTS_AT, bitCountBlocks, layout::BIT_COUNT_BLOCKS);
        writeList(out + MAPS_AT, mapBlocks, layout::MAP_BLOCKS);
        writeList(out + DIRECTORY_AT, binDirectoryBlocks, layout::BIN_DIRECTORY_BLOCKS);
    }

    // Must mirror write offset for offset. Nothing is validated here, so run check before relying
    // on the counts or block numbers.
    void ZoltaPgSectionMeta::read(const char* in)
    {
        structureCount = readLe32(in);
        freeCount = readLe32(in + 4);
        fingerprintBits = readLe32(in + 8);
        binCount = readLe32(in + 12);
        lastCmfBin = readLe32(in + 16);
        lastXyzBin = readLe32(in + 20);
        // Through uint8_t, so that a byte of 128 or more does not turn negative where char is
        // signed; check then refuses anything above 1.
        removed = static_cast<uint8_t>(in[24]);
        existBlock = readLe32(in + 28);
        slotBlock = readLe32(in + 32);
        stripeCount = readLe32(in + 36);
        for (int i = 0; i < layout::MAX_STRIPES; i++)
        {
            const char* s = in + STRIPES_AT + STRIPE_BYTES * i;
            stripes[i].firstSlot = readLe32(s);
            stripes[i].slots = readLe32(s + 4);
            stripes[i].perBlock = readLe32(s + 8);
            stripes[i].sliceCount = readLe32(s + 12);
            readList(s + 16, stripes[i].directoryBlocks, layout::MAX_SLICE_DIRECTORY_BLOCKS);
            readList(s + 16 + 4 * layout::MAX_SLICE_DIRECTORY_BLOCKS, stripes[i].pageListBlocks,
                     layout::MAX_PAGE_LIST_BLOCKS);
        }
        readList(in + DENSITY_AT, densityBlocks, layout::MAX_DENSITY_BLOCKS);
        readList(in + BIT_COUNTS_AT, bitCountBlocks, layout::BIT_COUNT_BLOCKS);
        readList(in + MAPS_AT, mapBlocks, layout::MAP_BLOCKS);
        readList(in + DIRECTORY_AT, binDirectoryBlocks, layout::BIN_DIRECTORY_BLOCKS);
    }

    int ZoltaPgSectionMeta::capacity() const
    {
        int slots = 0;
        // Also bounded by MAX_STRIPES, because stripeCount may come straight from read and must
        // not run past the array.
        for (int i = 0; i < stripeCount && i < layout::MAX_STRIPES; i++)
            slots += stripes[i].slots;
        return slots;
    }

    // With stripes of 128 and 128 slots, slot 127 is in stripe 0 and slot 128 in stripe 1; slot
    // 256, or a negative one, gives -1.
    int ZoltaPgSectionMeta::stripeOf(int slot) const
    {
        for (int i = 0; i < stripeCount && i < layout::MAX_STRIPES; i++)
            if (slot >= stripes[i].firstSlot && slot < stripes[i].firstSlot + stripes[i].slots)
                return i;
        return -1;
    }

    // Counts blocks named in this metadata. For the bins that means their directory blocks only,
    // not the blocks those directories lead to.
    int ZoltaPgSectionMeta::ownBlocks() const
    {
        // The leading 1 is there even for a section with no other block made.
        int blocks = 1 + (existBlock != 0) + (slotBlock != 0);
        for (int i = 0; i < stripeCount && i < layout::MAX_STRIPES; i++)
        {
            const ZoltaPgStripe& s = stripes[i];
            blocks += s.pagesUsed() + countMade(s.directoryBlocks, layout::MAX_SLICE_DIRECTORY_BLOCKS) +
                      countMade(s.pageListBlocks, layout::MAX_PAGE_LIST_BLOCKS);
        }
        return blocks + countMade(densityBlocks, layout::MAX_DENSITY_BLOCKS) +
               countMade(bitCountBlocks, layout::BIT_COUNT_BLOCKS) + countMade(mapBlocks, layout::MAP_BLOCKS) +
               countMade(binDirectoryBlocks, layout::BIN_DIRECTORY_BLOCKS);
    }

    // Appends a stripe in memory only. fingerprintBits must be set beforehand, since perBlock is
    // derived from it. The slice directory blocks are left for the caller to fill in, and check
    // refuses a stripe without them.
    void ZoltaPgSectionMeta::addStripe(int slots)
    {
        // Everything is tested before the first change, so a throw leaves the metadata as it was.
        if (stripeCount >= layout::MAX_STRIPES || slots <= 0 || slots % 64 != 0 ||
            capacity() + slots > layout::MAX_STRUCTURES)
            throw ZoltaPgSectionError("internal error: a stripe of %d slots does not fit a section of %d", slots,
                                      capacity());
        ZoltaPgStripe& s = stripes[stripeCount];
        s = ZoltaPgStripe();
        // Has to come before stripeCount goes up: capacity then still sums only the earlier
        // stripes, which is exactly where the new one begins.
        s.firstSlot = capacity();
        s.slots = slots;
        s.perBlock = layout::slicesPerBlock(slots, fingerprintBits);
        stripeCount++;
    }

    // The order matters: a count is tested before anything that uses it as a bound, such as
    // binCount before the last bins and stripeCount before the loop over stripes.
    void ZoltaPgSectionMeta::check(int start, uint32_t relationBlocks, int indexFingerprintBits) const
    {
        if (structureCount < 0 || structureCount > layout::MAX_STRUCTURES)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid structure count %d", start,
                                      structureCount);
        if (fingerprintBits != indexFingerprintBits || fingerprintBits <= 0 ||
            fingerprintBits > layout::MAX_FINGERPRINT_BITS)
            throw ZoltaPgSectionError(
                "internal error: zolta section %d fingerprint block count %d does not match index count %d", start,
                fingerprintBits, indexFingerprintBits);
        if (freeCount < 0 || freeCount > structureCount)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid free slot count %d", start,
                                      freeCount);
        if (binCount < 0 || binCount > layout::MAX_BINS)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid binary block count %d", start,
                                      binCount);
        // -1 stands for no such bin, so with a binCount of 0 it is the only value accepted.
        if (lastCmfBin < -1 || lastCmfBin >= binCount)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid last CMF block %d", start,
                                      lastCmfBin);
        if (lastXyzBin < -1 || lastXyzBin >= binCount)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid last XYZ block %d", start,
                                      lastXyzBin);
        if (removed > 1)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid removed flag %d", start, removed);
        if (stripeCount < 0 || stripeCount > layout::MAX_STRIPES)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid stripe count %d", start,
                                      stripeCount);
        int slots = 0;
        for (int i = 0; i < stripeCount; i++)
        {
            const ZoltaPgStripe& s = stripes[i];
            // firstSlot must equal the slots summed so far, which rules out gaps and overlaps. The
            // tests stop at the first failure, so slicesPerBlock is only called with a positive
            // slot count.
            if (s.firstSlot != slots || s.slots <= 0 || s.slots % 64 != 0 ||
                s.firstSlot + s.slots > layout::MAX_STRUCTURES ||
                s.perBlock != layout::slicesPerBlock(s.slots, fingerprintBits) || s.sliceCount < 0 ||
                s.sliceCount > fingerprintBits)
                throw ZoltaPgSectionError("internal error: zolta section %d has invalid stripe %d", start, i);
            checkList(start, "slice directory", s.directoryBlocks, layout::MAX_SLICE_DIRECTORY_BLOCKS,
                      layout::sliceDirectoryBlocks(fingerprintBits), relationBlocks);
            // Only as many page list blocks are demanded as the pages in use call for; the
            // directory above is demanded in full, whatever the number of slices.
            checkList(start, "slice page list", s.pageListBlocks, layout::MAX_PAGE_LIST_BLOCKS,
                      layout::pageListBlocks(s.pagesUsed()), relationBlocks);
            slots += s.slots;
        }
        if (structureCount > slots)
            throw ZoltaPgSectionError("internal error: zolta section %d has %d structures for %d slots", start,
                                      structureCount, slots);
        checkBlock(start, "structure bitset", 0, existBlock, relationBlocks, true);
        checkBlock(start, "slot bitset", 0, slotBlock, relationBlocks, true);
        // Needed is 0, so density blocks may all be absent.
        checkList(start, "density", densityBlocks, layout::MAX_DENSITY_BLOCKS, 0, relationBlocks);
        // Rounded up: no structures need no block, one structure needs one, and COUNTS_PER_BLOCK +
        // 1 need two. The map and bin directory lists below follow the same rule.
        checkList(start, "bit count", bitCountBlocks, layout::BIT_COUNT_BLOCKS,
                  (structureCount + layout::COUNTS_PER_BLOCK - 1) / layout::COUNTS_PER_BLOCK, relationBlocks);
        checkList(start, "map", mapBlocks, layout::MAP_BLOCKS,
                  (structureCount + layout::MAP_ENTRIES - 1) / layout::MAP_ENTRIES, relationBlocks);
        checkList(start, "bin directory", binDirectoryBlocks, layout::BIN_DIRECTORY_BLOCKS,
                  (binCount + layout::BIN_DIRECTORY_ENTRIES - 1) / layout::BIN_DIRECTORY_ENTRIES, relationBlocks);
    }
}
