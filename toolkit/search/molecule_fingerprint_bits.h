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
            // With x = q (2^32 - 1) + r, x >> 32 is q or q - 1, and (x + (x >> 32) + 1) >> 32
            // is q in both cases (q < 2^32). Only the last state reaches q = nbits.
            const unsigned long long x = static_cast<unsigned long long>(nbits) * state;
            const int q = static_cast<int>((x + (x >> 32) + 1) >> 32);
            return q < nbits ? q : nbits - 1;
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
