// MoleculeFingerprintBits: the hashed bit rule that places every bit of the molecule and
// Morgan fingerprints: a 32-bit linear congruential state selects a bit of a part.
// Stored fingerprints depend on every detail of it.
#pragma once

#include <cstdint>
#include <cstring>

namespace velmor
{
    class MoleculeFingerprintBits
    {
    public:
        static unsigned nextState(unsigned state)
        {
            return state * 134775813u + 1u;
        }

        // floor(nbits * state / (2^32 - 1)); the one state 2^32 - 1 would land one past the
        // part and takes its last bit instead. nbits is even (parts are whole bytes).
        static int bitIndex(unsigned state, int nbits)
        {
            return static_cast<int>(_index(state, static_cast<unsigned>(nbits)));
        }

        static void setBit(unsigned char* part, int index)
        {
            // Unsigned: the byte offset needs no sign extension.
            const unsigned bit = static_cast<unsigned>(index);
            part[bit >> 3] |= static_cast<unsigned char>(1u << (bit & 7));
        }

        // Advances the state from seed `count` times, setting the bit of each state in a
        // part of `bytes` bytes.
        static void setBits(unsigned seed, unsigned char* part, int bytes, int count)
        {
            const int nbits = 8 * bytes;
            unsigned state = seed;
            for (int i = 0; i < count; i++)
            {
                state = nextState(state);
                setBit(part, bitIndex(state, nbits));
            }
        }

        // setBit for a part of whole 8-byte words, as every part of the molecule
        // fingerprint is: a bit of a little-endian word is the same bit of the same byte, and
        // its shift needs no mask.
        static void setWordBit(unsigned char* part, int index)
        {
            _setWordBit(part, static_cast<unsigned>(index));
        }

        // setBits for a part of whole 8-byte words.
        static void setWordBits(unsigned seed, unsigned char* part, int bytes, int count)
        {
            const unsigned nbits = 8u * static_cast<unsigned>(bytes);
            unsigned state = seed;
            for (int i = 0; i < count; i++)
            {
                state = nextState(state);
                _setWordBit(part, _index(state, nbits));
            }
        }

        // The k-th state after `seed` (k >= 1) is stateFactor(k) * seed + stateOffset(k):
        // the states of one seed need not wait for each other.
        static constexpr unsigned stateFactor(int k)
        {
            return k == 1 ? 134775813u : 134775813u * stateFactor(k - 1);
        }
        static constexpr unsigned stateOffset(int k)
        {
            return k == 1 ? 1u : 134775813u * stateOffset(k - 1) + 1u;
        }

        // setWordBits(seed, part, bytes, COUNT) with the count fixed.
        template <int COUNT> static inline __attribute__((always_inline)) void setWordBitsOf(unsigned seed, unsigned char* part, unsigned nbits)
        {
            _setWordBitsFrom<1, COUNT>(seed, part, nbits);
        }

    private:
        template <int K, int COUNT>
        static inline __attribute__((always_inline)) void _setWordBitsFrom(unsigned seed, unsigned char* part, unsigned nbits)
        {
            if constexpr (K <= COUNT)
            {
                _setWordBit(part, _index(stateFactor(K) * seed + stateOffset(K), nbits));
                _setWordBitsFrom<K + 1, COUNT>(seed, part, nbits);
            }
        }

        // nbits * state / (2^32 - 1) = nbits * state * (2^32 + 1) / (2^64 - 1). With
        // N = nbits * state = q (2^32 - 1) + r, N (2^32 + 1) + nbits - 1 is
        // q 2^64 + r (2^32 + 1) - q + nbits - 1, whose top 64 bits are q: the remainder part
        // lies in [0, 2^64) for r > 0, and for r = 0 as long as q < nbits - 1; q = nbits - 1
        // with r = 0 would need the even nbits to divide the odd 2^32 - 1. The last state
        // (q = nbits, r = 0) leaves -1 and so reads nbits - 1. The top bits of
        // N 2^32 + (N + nbits - 1) are taken in two 32-bit steps, without a clamp.
        static uint64_t _index(unsigned state, unsigned nbits)
        {
            const uint64_t n = static_cast<uint64_t>(nbits) * state;
            return (n + ((n + nbits - 1) >> 32)) >> 32;
        }

        static void _setWordBit(unsigned char* part, uint64_t bit)
        {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            unsigned char* word = part + 8 * (bit >> 6);
            uint64_t value;
            std::memcpy(&value, word, sizeof(value));
            value |= uint64_t{1} << (bit & 63);
            std::memcpy(word, &value, sizeof(value));
#else
            setBit(part, static_cast<int>(bit));
#endif
        }
    };
}
