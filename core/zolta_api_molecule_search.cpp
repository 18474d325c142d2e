// Exported calls: molecule searches through the calling thread's session.
#include "api_frame.h"
#include "base/profiling_system.h"
#include "read_errors.h"
#include "zolta_api.h"

using namespace zolta;
using namespace velmor;

extern "C" {

// Three kinds of result: -1 for a query that cannot be read, -2 when the frame stops another
// failure, otherwise what the core's setup returned. The match calls below need this setup first,
// in the same session.
int pexalSetupMatch(const char* type, const char* query, const char* options)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.setup_match");
        // A query that cannot be read is the caller's data, not a failure of the session:
        // it is reported without the error handler.
        Array<char> message;
        int result = 0;
        if (!catchReadErrors(
                StructureKind::MOLECULE, [&] { result = core.pexalSetupMatch(type, query, options); }, message))
        {
            // The frame does not see this failure, so the message has to be put into the session's
            // error text here for zoltaGetError to find it.
            core.errorText().copy(message);
            return -1;
        }
        return result;
    });
}

int pexalMatchTarget(const char* text, int length)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.match_target");
        return core.pexalMatchTarget(text, length);
    });
}

int pexalMatchTargetBinary(const char* cmf, int cmfLength, const char* xyz, int xyzLength)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.match_target_binary");
        return core.pexalMatchTargetBinary(cmf, cmfLength, xyz, xyzLength);
    });
}

int pexalLoadTargetBinaryXyz(const char* xyz, int length)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.match_target_binary");
        core.pexalLoadTargetBinaryXyz(xyz, length);
        return 1;
    });
}

// Hands out a pointer into session memory, not a copy: the caller copies the bytes before the next
// operation that writes the result buffer.
int pexalGetQueryFingerprint(const char** bytes, int* length)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.query_fingerprint");
        // The core writes to locals, so either output pointer may be null, and a failure leaves
        // the caller's variables as they were.
        const char* data = nullptr;
        int size = 0;
        core.pexalGetQueryFingerprint(data, size);
        if (bytes != nullptr)
            *bytes = data;
        if (length != nullptr)
            *length = size;
        return 1;
    });
}

int pexalNeedCoords(void)
{
    return apiFrame(-2, [](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.query_fingerprint");
        return core.pexalNeedCoords() ? 1 : 0;
    });
}

signed char pexalExactNeedComponentMatching(void)
{
    // The cast gives the failure value and the lambda's result one type. It is signed char because
    // plain char may be unsigned, where -2 would read as 254.
    return apiFrame(static_cast<signed char>(-2), [](ZoltaCore& core) {
        return static_cast<signed char>(core.pexalExactNeedComponentMatching() ? 1 : 0);
    });
}

int pexalGetHash(int record, int index, int* count, int* hash)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        int readCount = 0;
        int readHash = 0;
        const int result = core.pexalGetHash(record != 0, index, readCount, readHash);
        if (count != nullptr)
            *count = readCount;
        // Index -1 asks for the count alone: *count is written and *hash keeps the caller's value.
        if (hash != nullptr && index != -1)
            *hash = readHash;
        return result;
    });
}

const char* pexalGrossGetConditions(void)
{
    // The type is named because a bare nullptr would be deduced as std::nullptr_t instead of const
    // char*.
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.pexalGrossGetConditions(); });
}

int pexalMass(const char* text, int length, const char* specifier, float* mass)
{
    // Failure is -1 here and in pexalMassD, not the -2 of the search calls.
    return apiFrame(-1, [&](ZoltaCore& core) {
        float value = 0;
        core.pexalMass(text, length, specifier, value);
        if (mass != nullptr)
            *mass = value;
        return 1;
    });
}

int pexalMassD(const char* text, int length, const char* specifier, double* mass)
{
    return apiFrame(-1, [&](ZoltaCore& core) {
        // A core call of its own with a double, not the float result widened: a float carries
        // about seven significant digits, and widening cannot bring the rest back.
        double value = 0;
        core.pexalMassD(text, length, specifier, value);
        if (mass != nullptr)
            *mass = value;
        return 1;
    });
}

const char* pexalTauGetQueryGross(void)
{
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.pexalTauGetQueryGross(); });
}

int pexalSimilarityGetBitMinMaxBoundsArray(int count, const int* bitCounts, const int** lower, const int** upper)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        const int* low = nullptr;
        const int* high = nullptr;
        // The core sets pointers to the bounds and nothing is copied here, which is why the
        // parameters are addresses of pointers.
        core.pexalSimilarityGetBitMinMaxBoundsArray(count, bitCounts, low, high);
        if (lower != nullptr)
            *lower = low;
        if (upper != nullptr)
            *upper = high;
        return 1;
    });
}

int pexalSimilarityGetScore(float* score)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        float value = 0;
        core.pexalSimilarityGetScore(value);
        if (score != nullptr)
            *score = value;
        return 1;
    });
}

int pexalSimilaritySetMinMaxBounds(float bottom, float top)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        core.pexalSimilaritySetMinMaxBounds(bottom, top);
        return 1;
    });
}

// Callers link against this exact C name, whose spelling differs from the core method's, so
// changing it would break them.
int pexalSetHightlightingMode(int mode)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        core.pexalSetHighlightingMode(mode);
        return 1;
    });
}

const char* pexalGetHightlightedMolecule(void)
{
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.pexalGetHighlightedMolecule(); });
}
}
