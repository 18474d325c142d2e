// MoleculeFingerprintBits: the hashed bit rule that places every bit of the molecule and
// Morgan fingerprints: a 32-bit linear congruential state selects a bit of a part.
// Stored fingerprints depend on every detail of it.
#pragma once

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
        // part and takes its last bit instead.
        static int bitIndex(unsigned state, int nbits)
        {
            if (state == 0xFFFFFFFFu)
                return nbits - 1;
            return static_cast<int>(static_cast<unsigned long long>(nbits) * state / 4294967295ull);
        }

        static void setBit(unsigned char* part, int index)
        {
            part[index >> 3] |= static_cast<unsigned char>(1u << (index & 7));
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
    };
}
