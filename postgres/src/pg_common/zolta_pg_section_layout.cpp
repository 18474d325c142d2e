#include "zolta_pg_section_layout.h"

#include <cstring>

#include "zolta_pg_buffer_bytes.h"

namespace zolta
{
    using ZoltaPgBufferBytes::readLe32;
    using ZoltaPgBufferBytes::writeLe32;

    void ZoltaPgSectionMeta::write(char* out) const
    {
        std::memset(out, 0, ZoltaPgSectionLayout::META_BYTES);
        writeLe32(out, structureCount);
        writeLe32(out + 4, mapBlocks);
        writeLe32(out + 8, fingerprintBlocks);
        writeLe32(out + 12, binBlocks);
        writeLe32(out + 16, size);
        writeLe32(out + 20, lastCmfBin);
        writeLe32(out + 24, lastXyzBin);
        out[28] = static_cast<char>(removed);
    }

    void ZoltaPgSectionMeta::read(const char* in)
    {
        structureCount = readLe32(in);
        mapBlocks = readLe32(in + 4);
        fingerprintBlocks = readLe32(in + 8);
        binBlocks = readLe32(in + 12);
        size = readLe32(in + 16);
        lastCmfBin = readLe32(in + 20);
        lastXyzBin = readLe32(in + 24);
        removed = static_cast<uint8_t>(in[28]);
    }

    void ZoltaPgSectionMeta::check(int start, uint32_t relationBlocks, int indexMapBlocks,
                                   int indexFingerprintBlocks) const
    {
        if (structureCount > ZoltaPgSectionLayout::MAX_STRUCTURES)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid structure count %d", start,
                                      structureCount);
        if (mapBlocks != indexMapBlocks)
            throw ZoltaPgSectionError("internal error: zolta section %d map block count %d does not match index count %d",
                                      start, mapBlocks, indexMapBlocks);
        if (fingerprintBlocks != indexFingerprintBlocks)
            throw ZoltaPgSectionError(
                "internal error: zolta section %d fingerprint block count %d does not match index count %d", start,
                fingerprintBlocks, indexFingerprintBlocks);
        if (binBlocks < 0 || static_cast<uint32_t>(binBlocks) > relationBlocks)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid binary block count %d", start,
                                      binBlocks);
        const long long expected =
            static_cast<long long>(mapBlocks) + fingerprintBlocks + binBlocks + ZoltaPgSectionLayout::FIXED_BLOCKS;
        if (size != expected)
            throw ZoltaPgSectionError("internal error: zolta section %d size %d does not match expected size %lld",
                                      start, size, expected);
        if (start < 0 || static_cast<long long>(start) + size > static_cast<long long>(relationBlocks))
            throw ZoltaPgSectionError("internal error: zolta section %d range exceeds relation size %u", start,
                                      relationBlocks);
        if (lastCmfBin < -1 || lastCmfBin >= binBlocks)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid last CMF block %d", start,
                                      lastCmfBin);
        if (lastXyzBin < -1 || lastXyzBin >= binBlocks)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid last XYZ block %d", start,
                                      lastXyzBin);
        if (removed > 1)
            throw ZoltaPgSectionError("internal error: zolta section %d has invalid removed flag %d", start, removed);
    }
}
