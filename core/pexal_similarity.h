// PexalSimilarity: the similarity matcher of a molecule context. It scores targets by the
// similarity part of their fingerprints under one metric, tests a stored target against the
// score bounds, and turns the bounds into per-bit-count ranges of common bits with which
// the index rejects most candidates from their stored bit count alone.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "compact_record.h"

namespace velmor
{
    class Molecule;
    class Scanner;
}

namespace zolta
{
    class ZoltaContext;

    class PexalSimilarity
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "pexal similarity: ");

        enum
        {
            TANIMOTO = 0,
            TVERSKY = 1,
            EUCLID_SUB = 2
        };

        explicit PexalSimilarity(ZoltaContext& context);
        ~PexalSimilarity();

        PexalSimilarity(const PexalSimilarity&) = delete;
        PexalSimilarity& operator=(const PexalSimilarity&) = delete;

        void setMetrics(const char* text);
        void loadQuery(const char* text);

        // Scores a text target; its common bits and denominator are kept for getScore.
        float calc(velmor::Scanner& scanner);
        // Whether a stored target's score lies within the bounds.
        bool matchBinary(const CompactRecord& record);
        float getScore() const;
        // The score of a target with targetBits set bits sharing common of them with the
        // query, by calc's arithmetic: 0 without a common bit.
        float scoreOf(float common, int targetBits) const;

        // Both bounds become inclusive.
        void setBounds(float bottom, float top);

        // The least and greatest common-bit counts of a target with targetBits set bits
        // whose score stays within the bounds.
        int getLowerBound(int targetBits) const;
        int getUpperBound(int targetBits) const;

        const velmor::Array<char>& getQueryFingerprint() const
        {
            return _queryFingerprint;
        }
        int metric() const
        {
            return _metric;
        }
        float alpha() const
        {
            return _alpha;
        }
        float beta() const
        {
            return _beta;
        }
        int queryBits() const
        {
            return _queryBits;
        }

    private:
        // Common bits c and target bits t of a prepared target; sets _common.
        int _compare(velmor::Molecule& target);
        float _denominator(float common, int targetBits) const;

        ZoltaContext& _context;
        CompactRecordReader _records;

        int _metric = TANIMOTO;
        float _alpha = 0;
        float _beta = 0;
        float _bottom = -0.1f;
        float _top = 1.1f;
        // Inclusive from the start, as after any bounds call: the first search and every
        // later one treat equal scores alike.
        bool _bottomInclusive = true;
        bool _topInclusive = true;

        velmor::Array<char> _queryFingerprint;
        int _queryBits = 0;
        float _common = 0;
        float _denominatorValue = 0;
    };
}
