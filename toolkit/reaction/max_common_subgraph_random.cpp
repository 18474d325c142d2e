// Marsaglia and Zaman's RANMAR generator of the approximate common-subgraph search, and
// the private stand-in for the C library generator.

#include "reaction/max_common_subgraph.h"

#include <utility>

namespace velmor
{
    namespace
    {
        const long RANMAR_SEED_MODULUS = 899999963;
    }

    // The no-argument handler uses a fixed seed, which ranmarin() splits into ij = 1802 and kl =
    // 9373, giving i = 12, j = 34, k = 56 and l = 78. Handlers built this way therefore repeat the
    // same next() sequence.
    MaxCommonSubgraph::RandomHandler::RandomHandler()
    {
        ranmarin(54217137);
    }

    MaxCommonSubgraph::RandomHandler::RandomHandler(int seed)
    {
        ranmarin(seed % RANMAR_SEED_MODULUS);
    }

    MaxCommonSubgraph::RandomHandler::RandomHandler(long seed)
    {
        ranmarin(seed % RANMAR_SEED_MODULUS);
    }

    MaxCommonSubgraph::RandomHandler::RandomHandler(RandomHandler&& other) noexcept
    {
        *this = std::move(other);
    }

    // Copies the state field by field and leaves the source as it was, so both handlers would go
    // on to draw the same numbers. The move constructor relies on this too.
    MaxCommonSubgraph::RandomHandler& MaxCommonSubgraph::RandomHandler::operator=(RandomHandler&& other) noexcept
    {
        _c = other._c;
        _cd = other._cd;
        _cm = other._cm;
        for (int i = 0; i < 97; i++)
            _u[i] = other._u[i];
        _i97 = other._i97;
        _j97 = other._j97;
        _useStdRand = other._useStdRand;
        _stdState = other._stdState;
        return *this;
    }

    // Derives four small starting values from the seed and fills the 97-entry table from them. The
    // C-style generator's state and its switch are left alone.
    void MaxCommonSubgraph::RandomHandler::ranmarin(long seed)
    {
        const long ij = seed / 30082;
        const long kl = seed - 30082 * ij;
        long i = (ij / 177) % 177 + 2;
        long j = ij % 177 + 2;
        long k = kl / 169 + 1;
        long l = kl % 169;
        for (int ii = 0; ii < 97; ii++)
        {
            double s = 0.0;
            double t = 0.5;
            // Each pass decides one binary digit, from 1/2 down to 2^-24, so a table entry is a
            // multiple of 2^-24 in [0, 1).
            for (int jj = 0; jj < 24; jj++)
            {
                const long m = ((i * j % 179) * k) % 179;
                i = j;
                j = k;
                k = m;
                l = (53 * l + 1) % 169;
                if ((l * m) % 64 >= 32)
                    s += t;
                t *= 0.5;
            }
            _u[ii] = s;
        }
        _c = 362436.0 / 16777216.0;
        _cd = 7654321.0 / 16777216.0;
        _cm = 16777213.0 / 16777216.0;
        _i97 = 96;
        _j97 = 32;
    }

    // Subtracts two table entries, then the running value _c, wrapping each result back into
    // range, so the draw lies in [0, 1). The first difference is stored before the indices move,
    // which is how the table renews itself.
    double MaxCommonSubgraph::RandomHandler::next()
    {
        double r = _u[_i97] - _u[_j97];
        if (r < 0.0)
            r += 1.0;
        _u[_i97] = r;
        if (--_i97 < 0)
            _i97 = 96;
        if (--_j97 < 0)
            _j97 = 96;
        _c -= _cd;
        if (_c < 0.0)
            _c += _cm;
        r -= _c;
        if (r < 0.0)
            r += 1.0;
        return r;
    }

    // A non-positive n gives 0 without advancing either generator.
    int MaxCommonSubgraph::RandomHandler::next(int n)
    {
        if (n <= 0)
            return 0;
        if (_useStdRand)
        {
            // The classic portable rand(): 31-bit state, 15 significant bits per draw.
            _stdState = _stdState * 1103515245u + 12345u;
            // From state 1 the step gives 1103527590, whose bits 16 to 30 are 16838, so next(10)
            // returns 8.
            const int value = static_cast<int>((_stdState >> 16) & 0x7FFF);
            return value % n;
        }
        const int value = static_cast<int>(next() * n);
        // The clamp keeps the result at n - 1 or below even if the product rounds up to n.
        return value < n ? value : n - 1;
    }

    void MaxCommonSubgraph::RandomHandler::next(Array<double>& values)
    {
        for (int i = 0; i < values.size(); i++)
            values[i] = next();
    }

    void MaxCommonSubgraph::RandomHandler::seedStdRand(unsigned seed)
    {
        _stdState = seed;
    }

    void MaxCommonSubgraph::RandomHandler::setStdRand(bool useStdRand)
    {
        _useStdRand = useStdRand;
    }
}
