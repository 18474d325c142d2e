// The molecule and reaction searches of the server face: setup, target matching and the
// query's screening facts, each handed to the session's core.
#include "zolta_core.h"
#include "zolta_server_face.h"

namespace zolta
{
    // Sets up a molecule or reaction query in the core and then matches targets against it. The
    // match calls carry no query, so they rely on the one given to the setup call before them, and
    // the getters for fingerprint, hash, conditions and score likewise read what the core holds.
    // Molecule and reaction searches have separate setup and match methods.
    int ZoltaServerFace::pexalSetupMatch(const char* type, const char* query, const char* options)
    {
        return _core->pexalSetupMatch(type, query, options);
    }

    int ZoltaServerFace::pexalMatchTarget(const char* text, int length)
    {
        return _core->pexalMatchTarget(text, length);
    }

    int ZoltaServerFace::pexalMatchTargetBinary(const char* cmf, int cmfLength, const char* xyz, int xyzLength)
    {
        return _core->pexalMatchTargetBinary(cmf, cmfLength, xyz, xyzLength);
    }

    // Neither text nor bytes are passed, so the target must have been prepared in the core
    // beforehand.
    int ZoltaServerFace::pexalMatchPreparedTarget(bool withXyz)
    {
        return _core->pexalMatchPreparedTarget(withXyz);
    }

    // bytes is a reference to a pointer: the core can repoint the caller's variable, and no caller
    // buffer is filled.
    void ZoltaServerFace::pexalGetQueryFingerprint(const char*& bytes, int& length)
    {
        _core->pexalGetQueryFingerprint(bytes, length);
    }

    bool ZoltaServerFace::pexalNeedCoords()
    {
        return _core->pexalNeedCoords();
    }

    bool ZoltaServerFace::pexalExactNeedComponentMatching()
    {
        return _core->pexalExactNeedComponentMatching();
    }

    // Three results come back, the return value as well as count and hash.
    int ZoltaServerFace::pexalGetHash(bool record, int index, int& count, int& hash)
    {
        return _core->pexalGetHash(record, index, count, hash);
    }

    const char* ZoltaServerFace::pexalGrossGetConditions()
    {
        return _core->pexalGrossGetConditions();
    }

    const char* ZoltaServerFace::pexalTauGetQueryGross()
    {
        return _core->pexalTauGetQueryGross();
    }

    // The caller supplies bitCounts with count entries, but only two pointers for lower and upper,
    // which the core can aim at arrays of its own.
    void ZoltaServerFace::pexalSimilarityGetBitMinMaxBoundsArray(int count, const int* bitCounts, const int*& lower,
                                                                 const int*& upper)
    {
        _core->pexalSimilarityGetBitMinMaxBoundsArray(count, bitCounts, lower, upper);
    }

    void ZoltaServerFace::pexalSimilarityGetScore(float& score)
    {
        _core->pexalSimilarityGetScore(score);
    }

    // common and targetBits are both int, so the compiler will not notice a swap.
    void ZoltaServerFace::pexalSimilarityScoreOf(int common, int targetBits, float& score)
    {
        _core->pexalSimilarityScoreOf(common, targetBits, score);
    }

    void ZoltaServerFace::pexalSimilaritySetMinMaxBounds(float bottom, float top)
    {
        _core->pexalSimilaritySetMinMaxBounds(bottom, top);
    }

    int ZoltaServerFace::tovanSetupMatch(const char* type, const char* query, const char* options)
    {
        return _core->tovanSetupMatch(type, query, options);
    }

    int ZoltaServerFace::tovanMatchTargetBinary(const char* crf, int length)
    {
        return _core->tovanMatchTargetBinary(crf, length);
    }

    void ZoltaServerFace::tovanGetQueryFingerprint(const char*& bytes, int& length)
    {
        _core->tovanGetQueryFingerprint(bytes, length);
    }

    void ZoltaServerFace::tovanGetHash(bool record, int& hash)
    {
        _core->tovanGetHash(record, hash);
    }
}
