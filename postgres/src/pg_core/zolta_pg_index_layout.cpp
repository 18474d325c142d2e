/*
 * Turns the metapage fields into little-endian bytes at fixed places and back, and does the
 * arithmetic and range checks for section offsets and dictionary chunks. ZoltaPgIndexMeta::read
 * takes whatever bytes it is given, so check has to pass before the counts and block numbers are
 * used as bounds or addresses. The shadow table OIDs lie inside the same payload but have their
 * own reader and writer, so writing one leaves the bytes of the other alone. Bad values end in a
 * ZoltaPgIndexError.
 */
#include "zolta_pg_index_layout.h"

#include "zolta_pg_pending_area_layout.h"

namespace zolta
{
    namespace ZoltaPgIndexLayout
    {
        // The offset blocks are 2 to 11 and the pending area 12 to 27, so sections start at 28.
        // The index layout spells the 16 pending blocks out as a number; changing only one of the
        // two stops the build here.
        static_assert(FIRST_SECTION_BLOCK == FIRST_PENDING_BLOCK + ZoltaPgPendingAreaLayout::BLOCKS,
                      "the sections follow the pending area");

        // Section 4321 gives block 4321 / 2000 = 2, and offsetWordOf gives word 321 in it. The
        // result counts from 0, so FIRST_OFFSET_BLOCK must be added to reach the block in the
        // relation.
        int offsetBlockOf(int section)
        {
            if (section < 0)
                throw ZoltaPgIndexError("internal error: zolta section index %d is out of bounds", section);
            const int block = section / OFFSETS_PER_BLOCK;
            // Section 20000 is the first one refused, reported with 20000 * 64000 = 1280000000
            // structures.
            if (block >= OFFSET_BLOCKS)
                throw ZoltaPgIndexError("internal error: can not add new section, max limit reached: %d",
                                        static_cast<int>(static_cast<int64_t>(section) * STRUCTURES_PER_SECTION));
            return block;
        }

        void checkOffsetPayload(int section, int payloadLength)
        {
            // The whole 4-byte word must fit: word 321 needs 4 * 322 = 1288 bytes, and the last
            // word, 1999, needs 8000.
            if (payloadLength < 4 * (offsetWordOf(section) + 1))
                throw ZoltaPgIndexError("internal error: zolta section offset block is too small for section %d",
                                        section);
        }

        void checkSectionStart(int section, int start, uint32_t relationBlocks)
        {
            // The signed comparison comes first, so a negative start is refused before the cast
            // could turn it into a large block number.
            if (start < static_cast<int>(FIRST_SECTION_BLOCK) || static_cast<uint32_t>(start) >= relationBlocks)
                throw ZoltaPgIndexError("internal error: zolta section %d has invalid offset %d for relation size %u",
                                        section, start, relationBlocks);
        }

        int dictionaryChunks(int size)
        {
            if (size > DICTIONARY_MAX)
                throw ZoltaPgIndexError("can not insert a dictionary with size = %d", size);
            if (size <= 0)
                return 0;
            // Rounds up without adding to size first: 8140 bytes give 1 chunk, 8141 give 2, and
            // the maximum of 814000 gives 100, which is as many as dictionaryList holds.
            return (size - 1) / DICTIONARY_CHUNK + 1;
        }
    }

    using namespace ZoltaPgIndexLayout;

    namespace
    {
        // The nine fields take bytes 0 to 35 and the shadow table OIDs 36 to 43. Four more words
        // follow from 44, the dictionary list from 60 and the build stamp from 460, which makes
        // 468 bytes. The assertions tie these places to the sizes in the header.
        constexpr int FORMAT_AT = 44;
        constexpr int LIST_AT = 60;
        static_assert(ZoltaPgShadowTables::OFFSET + ZoltaPgShadowTables::BYTES == FORMAT_AT, "the format follows");
        constexpr int STAMP_AT = LIST_AT + 4 * DICTIONARY_BLOCKS;
        static_assert(STAMP_AT + 8 == ZoltaPgIndexMeta::BYTES, "the build stamp ends the fields");
    }

    void ZoltaPgIndexMeta::write(char* out) const
    {
        // The order of this array is the stored order. It must stay the same as in read, and
        // changing both still makes existing indexes unreadable, so that needs a new
        // FORMAT_VERSION.
        const int32_t fields[FIELD_COUNT] = {pendingOffset,     structureCount,    mapBlocks,
                                             fingerprintBlocks, dictionaryBlocks,  dictionaryOffset,
                                             sectionCount,      lastSectionOffset, indexType};
        for (int i = 0; i < FIELD_COUNT; i++)
            writeLe32(out + 4 * i, fields[i]);
        writeLe32(out + FORMAT_AT, formatVersion);
        writeLe32(out + FORMAT_AT + 4, dictionaryVersion);
        writeLe32(out + FORMAT_AT + 8, shadowCleanup);
        writeLe32(out + FORMAT_AT + 12, freeSection);
        for (int i = 0; i < DICTIONARY_BLOCKS; i++)
            writeLe32(out + LIST_AT + 4 * i, dictionaryList[i]);
        // The low half goes first, so the two words together are one little-endian 64-bit number:
        // 0x1122334455667788 puts 0x55667788 at STAMP_AT and 0x11223344 after it.
        writeLe32(out + STAMP_AT, static_cast<int32_t>(buildStamp & 0xFFFFFFFFu));
        writeLe32(out + STAMP_AT + 4, static_cast<int32_t>(buildStamp >> 32));
    }

    void ZoltaPgIndexMeta::read(const char* in)
    {
        int32_t* fields[FIELD_COUNT] = {&pendingOffset,     &structureCount,    &mapBlocks,
                                        &fingerprintBlocks, &dictionaryBlocks,  &dictionaryOffset,
                                        &sectionCount,      &lastSectionOffset, &indexType};
        for (int i = 0; i < FIELD_COUNT; i++)
            *fields[i] = readLe32(in + 4 * i);
        formatVersion = readLe32(in + FORMAT_AT);
        dictionaryVersion = readLe32(in + FORMAT_AT + 4);
        shadowCleanup = readLe32(in + FORMAT_AT + 8);
        freeSection = readLe32(in + FORMAT_AT + 12);
        for (int i = 0; i < DICTIONARY_BLOCKS; i++)
            dictionaryList[i] = readLe32(in + LIST_AT + 4 * i);
        // Each half passes through uint32_t before it is widened. A low half with its top bit set
        // would otherwise be sign-extended and overwrite the high half with ones.
        buildStamp = static_cast<uint64_t>(static_cast<uint32_t>(readLe32(in + STAMP_AT))) |
                     static_cast<uint64_t>(static_cast<uint32_t>(readLe32(in + STAMP_AT + 4))) << 32;
    }

    void ZoltaPgIndexMeta::check(uint32_t relationBlocks) const
    {
        // The other fields mean what their names say only in this format, so nothing else is
        // judged before it.
        if (formatVersion != FORMAT_VERSION)
            throw ZoltaPgIndexError("the index is stored in an older format: rebuild it with REINDEX");
        if (sectionCount < 1 || sectionCount > MAX_SECTIONS)
            throw ZoltaPgIndexError("internal error: invalid zolta section count %d", sectionCount);
        // Relies on sectionCount having just been checked. With 3 sections, up to 192000
        // structures pass.
        if (structureCount < 0 || static_cast<int64_t>(structureCount) > int64_t(STRUCTURES_PER_SECTION) * sectionCount)
            throw ZoltaPgIndexError("internal error: invalid zolta molecule count %d for %d sections", structureCount,
                                    sectionCount);
        if (mapBlocks != MAP_BLOCKS)
            throw ZoltaPgIndexError("internal error: invalid zolta map block count %d", mapBlocks);
        if (fingerprintBlocks <= 0 || fingerprintBlocks > 64000)
            throw ZoltaPgIndexError("internal error: invalid zolta fingerprint block count %d", fingerprintBlocks);
        // The unsigned comparison also refuses negative counts, as -1 becomes 4294967295. This
        // keeps the loop below within dictionaryList; a count of 0 skips it.
        if (static_cast<uint32_t>(dictionaryBlocks) > static_cast<uint32_t>(DICTIONARY_BLOCKS))
            throw ZoltaPgIndexError("internal error: invalid zolta dictionary block count %d", dictionaryBlocks);
        for (int i = 0; i < dictionaryBlocks; i++)
            if (dictionaryList[i] < static_cast<int32_t>(FIRST_SECTION_BLOCK) ||
                static_cast<uint32_t>(dictionaryList[i]) >= relationBlocks)
                throw ZoltaPgIndexError("internal error: invalid zolta dictionary block %d", dictionaryList[i]);
        if (lastSectionOffset < static_cast<int32_t>(FIRST_SECTION_BLOCK) ||
            static_cast<uint32_t>(lastSectionOffset) >= relationBlocks)
            throw ZoltaPgIndexError("internal error: invalid zolta final section offset %d for relation size %u",
                                    lastSectionOffset, relationBlocks);
        if (pendingOffset != static_cast<int32_t>(FIRST_PENDING_BLOCK))
            throw ZoltaPgIndexError("internal error: invalid zolta pending area offset %d", pendingOffset);
        if (indexType != MOLECULE_INDEX && indexType != REACTION_INDEX)
            throw ZoltaPgIndexError("internal error: invalid zolta index type %d", indexType);
        // -1 stands for no free section; otherwise the number must name an existing one, so with 3
        // sections 0 to 2 pass.
        if (freeSection < -1 || freeSection >= sectionCount)
            throw ZoltaPgIndexError("internal error: invalid zolta free section %d", freeSection);
        if (shadowCleanup != 0 && shadowCleanup != 1)
            throw ZoltaPgIndexError("internal error: invalid zolta shadow cleanup mark %d", shadowCleanup);
    }

    void ZoltaPgShadowTables::write(char* out) const
    {
        // The pointer is to the OID pair itself, not to the start of the metapage payload: OFFSET
        // is not added here, nor in read. The casts keep all 32 bits, so OIDs above the signed
        // range survive the round trip.
        ZoltaPgIndexLayout::writeLe32(out, static_cast<int32_t>(shadow));
        ZoltaPgIndexLayout::writeLe32(out + 4, static_cast<int32_t>(hash));
    }

    void ZoltaPgShadowTables::read(const char* in)
    {
        shadow = static_cast<uint32_t>(ZoltaPgIndexLayout::readLe32(in));
        hash = static_cast<uint32_t>(ZoltaPgIndexLayout::readLe32(in + 4));
    }
}
