/*
 * Fills the server's copy of a prepared structure: the byte records are copied, and the
 * fingerprint bitmap is unpacked into an ascending list of bit numbers.
 */
#include "zolta_pg_fp_data.h"

#include <cstring>

#include "pg_common/zolta_pg_section_layout.h"

namespace zolta
{
    namespace
    {
        // Null or empty input clears the target, so a reused object keeps no bytes of an earlier
        // structure.
        void copyBytes(velmor::Array<char>& target, const char* bytes, int length)
        {
            if (bytes == nullptr || length <= 0)
                target.clear();
            else
                target.copy(bytes, length);
        }
    }

    void ZoltaPgFpData::setCmf(const char* bytes, int length)
    {
        copyBytes(_cmf, bytes, length);
    }

    void ZoltaPgFpData::setXyz(const char* bytes, int length)
    {
        copyBytes(_xyz, bytes, length);
    }

    // Fingerprints are sparse: whole zero words are skipped, and the set bits of a word
    // are taken lowest first.
    void ZoltaPgFpData::setFingerprint(const char* bytes, int nbits)
    {
        _bits.clear();
        if (bytes == nullptr || nbits <= 0)
            return;
        const int byteCount = (nbits + 7) / 8;
        for (int from = 0; from < byteCount; from += 8)
        {
            // With 10 bytes the second round takes 2; the upper bytes of word stay zero and
            // nothing past the input is read.
            const int take = byteCount - from < 8 ? byteCount - from : 8;
            uint64_t word = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            std::memcpy(&word, bytes + from, static_cast<size_t>(take));
#else
            for (int k = take - 1; k >= 0; k--)
                word = (word << 8) | static_cast<unsigned char>(bytes[from + k]);
#endif
            while (word != 0)
            {
                const int bit = from * 8 + __builtin_ctzll(word);
                // Bits come in ascending order, so the first one past nbits ends the work.
                if (bit >= nbits)
                    return;
                _bits.push(bit);
                // Clears the lowest set bit: 12 (1100) becomes 8 (1000).
                word &= word - 1;
            }
        }
    }

    uint32_t ZoltaPgFpData::shadowBlock() const
    {
        return ZoltaPgSectionLayout::shadowBlock(_sectionNumber, _generation);
    }
}
