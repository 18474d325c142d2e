/*
 * Scores a target molecule against one loaded query by counting the fingerprint bits they share
 * and dividing by a denominator that the chosen metric defines. Text and stored targets both go
 * through _compare, which leaves the common-bit count in _common; the denominator is kept beside
 * it, so getScore can answer for the last target without fingerprinting it again. The bound
 * functions solve the same score formulas for the common-bit count, so a change to a formula in
 * _denominator must be carried into both of them. The query has to be loaded before targets are
 * compared, because its fingerprint and bit count enter the arithmetic.
 */
#include "pexal_similarity.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "base/bit_array.h"
#include "base/buffer_scanner.h"
#include "formats/cmf_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule_search_support.h"
#include "search/molecule_fingerprint_builder.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Common-bit counts are whole numbers, so anything below this is a zero count; the same
        // amount is the tolerance when scores are compared with the bounds.
        constexpr float EPSILON = 1e-6f;
        // The bit-count bounds are integers; single-precision products such as
        // (0.2 x 40 + 0.8 x 50) x 0.5 land a hair beside them. The bounds give way by this
        // much so that the screen never drops a target that matchBinary would accept.
        constexpr double BOUND_SLACK = 1e-4;

        // With the slack, 24.00001 still gives 24, where a bare ceil would give 25 and lose a
        // target sitting on the bound; 30.3 gives 31 as usual.
        int roundUp(double value)
        {
            return static_cast<int>(std::ceil(value - BOUND_SLACK));
        }

        // The mirror case: 23.99999 gives 24 rather than 23, so the greatest allowed count is not
        // cut by rounding noise.
        int roundDown(double value)
        {
            return static_cast<int>(std::floor(value + BOUND_SLACK));
        }
    }

    PexalSimilarity::PexalSimilarity(ZoltaContext& context) : _context(context)
    {
    }

    PexalSimilarity::~PexalSimilarity() = default;

    // Null or empty text selects Tanimoto. Names are compared without regard to case, and
    // "tversky" may be followed by two weights, as in "tversky 0.2 0.8"; unknown names throw.
    void PexalSimilarity::setMetrics(const char* text)
    {
        if (text == nullptr || text[0] == 0)
        {
            _metric = TANIMOTO;
            _alpha = _beta = 0;
            return;
        }
        static const char TVERSKY_WORD[] = "tversky";
        const size_t tverskyLength = sizeof(TVERSKY_WORD) - 1;
        if (strncasecmp(text, TVERSKY_WORD, tverskyLength) == 0)
        {
            _metric = TVERSKY;
            // Weights for the bare word. With 40 query bits, 50 target bits and 30 in common the
            // denominator is then 20 + 25 = 45, a score of about 0.67.
            _alpha = _beta = 0.5f;
            if (std::strlen(text) > tverskyLength)
            {
                BufferScanner scanner(text + tverskyLength);
                float alpha = 0;
                float beta = 0;
                scanner.skipSpace();
                bool read = scanner.tryReadFloat(alpha);
                if (read)
                {
                    scanner.skipSpace();
                    read = scanner.tryReadFloat(beta);
                }
                if (read)
                    scanner.skipSpace();
                // One weight alone, or text left over after the second, is an error. The weights
                // are read into locals and stored only after this check.
                if (!read || !scanner.isEOF())
                    throw Error("unknown metrics: %s", text);
                _alpha = alpha;
                _beta = beta;
            }
            return;
        }
        if (strcasecmp(text, "tanimoto") == 0)
            _metric = TANIMOTO;
        else if (strcasecmp(text, "euclid-sub") == 0)
            _metric = EUCLID_SUB;
        else
            throw Error("unknown metrics: %s", text);
        _alpha = _beta = 0;
    }

    namespace
    {
        void buildSimilarityFingerprint(ZoltaContext& context, Molecule& molecule, Array<char>& fingerprint,
                                        int& simBits)
        {
            MoleculeFingerprintBuilder builder(molecule, context.fp_parameters);
            builder.parseFingerprintType("sim", false);
            builder.process();
            // The bytes are copied out because the builder that holds them ends with this
            // function.
            fingerprint.copy(reinterpret_cast<const char*>(builder.get()), context.fp_parameters.fingerprintSize());
            simBits = builder.countBits_Sim();
        }
    }

    void PexalSimilarity::loadQuery(const char* text)
    {
        BufferScanner scanner(text);
        Molecule query;
        loadMolecule(_context, scanner, query);
        // Text targets are aromatized the same way in calc; without that on both sides, one ring
        // system could set different bits in query and target.
        query.aromatize(AromaticityOptions());
        buildSimilarityFingerprint(_context, query, _queryFingerprint, _queryBits);
    }

    int PexalSimilarity::_compare(Molecule& target)
    {
        Array<char> fingerprint;
        int targetBits = 0;
        buildSimilarityFingerprint(_context, target, fingerprint, targetBits);
        // A query loaded under other fingerprint sizes shares nothing it can be scored by.
        const int size = std::min(fingerprint.size(), _queryFingerprint.size());
        _common = static_cast<float>(bitCommonOnes(fingerprint.ptr(), _queryFingerprint.ptr(), size));
        return targetBits;
    }

    // For 40 query bits, 50 target bits and 30 in common, Tanimoto gives 40 + 50 - 30 = 60, the
    // size of the union. Tversky weighs the two counts separately and returns to Tanimoto when
    // both weights are 1. The last metric ignores the target's size and gives the share of query
    // bits found.
    float PexalSimilarity::_denominator(float common, int targetBits) const
    {
        const float q = static_cast<float>(_queryBits);
        const float t = static_cast<float>(targetBits);
        switch (_metric)
        {
        case TANIMOTO:
            return q + t - common;
        case TVERSKY:
            return _alpha * q + _beta * t + (1 - _alpha - _beta) * common;
        case EUCLID_SUB:
            return q;
        default:
            throw Error("bad metrics: %d", _metric);
        }
    }

    float PexalSimilarity::calc(Scanner& scanner)
    {
        Molecule target;
        loadMolecule(_context, scanner, target);
        target.aromatize(AromaticityOptions());
        const int targetBits = _compare(target);
        const float score = scoreOf(_common, targetBits);
        // Without a common bit the old denominator stays, which does no harm: getScore returns 0
        // before it would use it.
        if (_common >= EPSILON)
            _denominatorValue = _denominator(_common, targetBits);
        return score;
    }

    float PexalSimilarity::scoreOf(float common, int targetBits) const
    {
        if (common < EPSILON)
            return 0;
        const float denominator = _denominator(common, targetBits);
        if (denominator < EPSILON)
            throw Error("attempt to divide by zero");
        return common / denominator;
    }

    bool PexalSimilarity::matchBinary(const CompactRecord& record)
    {
        Molecule target;
        CmfLoader& loader = _records.open(_context.compressionDictionary(), record);
        // The switches are set before loadMolecule because they govern what that call reads.
        loader.no_cis_trans = true;
        loader.no_stereocenters = true;
        loader.no_valence = true;
        loader.loadMolecule(target);

        const int targetBits = _compare(target);
        const float c = _common;
        const float d = _denominatorValue = _denominator(c, targetBits);
        if (d < EPSILON && c > EPSILON)
            throw Error("attempt to divide by zero");

        // The bounds are multiplied by the denominator instead of dividing by it, so a zero
        // denominator needs no division here. An inclusive bound gives way by EPSILON and an
        // exclusive one tightens by it: with c = 30, d = 60 and an inclusive top of 0.5, 30 is not
        // above 30 + EPSILON and the target passes.
        if (_topInclusive ? c > d * _top + EPSILON : c > d * _top - EPSILON)
            return false;
        // Nothing in common over nothing counts as score 0, which passes when the lower bound is
        // negative, or is zero and inclusive.
        if (c < EPSILON && d < EPSILON)
            return !(_bottom > 0 || (_bottom == 0 && !_bottomInclusive));
        if (_bottomInclusive ? c < d * _bottom - EPSILON : c < d * _bottom + EPSILON)
            return false;
        return true;
    }

    float PexalSimilarity::getScore() const
    {
        if (_common < EPSILON)
            return 0;
        return _common / _denominatorValue;
    }

    void PexalSimilarity::setBounds(float bottom, float top)
    {
        _bottom = bottom;
        _top = top;
        _bottomInclusive = true;
        _topInclusive = true;
    }

    int PexalSimilarity::getLowerBound(int targetBits) const
    {
        switch (_metric)
        {
        case TANIMOTO: {
            // bottom / (bottom + 1) runs away as bottom approaches -1.
            if (_bottom < -0.5f)
                throw Error("bad lower bound: %lf", static_cast<double>(_bottom));
            const double bottom = _bottom;
            // From c / (s - c) >= b with s the sum of both bit counts follows c >= s * b / (b +
            // 1). For 40 and 50 bits and a bound of 0.5 that is 90 * 0.5 / 1.5 = 30, and indeed 30
            // / 60 = 0.5.
            return roundUp((targetBits + _queryBits) * bottom / (bottom + 1));
        }
        case TVERSKY:
            // The common count also stands in the denominator, so it is gathered on one side; this
            // holds while the divisor is positive. Weights 0.2 and 0.3, 40 and 50 bits and a bound
            // of 0.5 give 23 * 0.5 / 0.75 = 15.33, so 16.
            return roundUp((_alpha * _queryBits + _beta * targetBits) * _bottom / (1 - (1 - _alpha - _beta) * _bottom));
        case EUCLID_SUB:
            return roundUp(_queryBits * _bottom);
        default:
            throw Error("bad metrics: %d", _metric);
        }
    }

    int PexalSimilarity::getUpperBound(int targetBits) const
    {
        switch (_metric)
        {
        case TANIMOTO: {
            const double top = _top;
            // The result is not capped by the smaller bit count: 40 and 50 bits with a top of 1
            // give 45, though at most 40 can be shared.
            return roundDown((targetBits + _queryBits) * top / (top + 1));
        }
        case TVERSKY:
            return roundDown((_alpha * _queryBits + _beta * targetBits) * _top / (1 - (1 - _alpha - _beta) * _top));
        case EUCLID_SUB:
            return roundDown(_queryBits * _top);
        default:
            throw Error("bad metrics: %d", _metric);
        }
    }
}
