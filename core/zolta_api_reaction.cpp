// Exported calls: reaction searches, atom-to-atom mapping and reaction conversions.
#include "api_frame.h"
#include "base/profiling_system.h"
#include "read_errors.h"
#include "zolta_api.h"

using namespace velmor;
using namespace zolta;

namespace
{
    // The common frame, with the error text emptied before the operation runs.
    template <typename Result, typename Operation> Result reactionCall(Result failure, Operation&& operation) noexcept
    {
        return apiFrame(failure, [&](ZoltaCore& core) {
            // A caller that wants the message of an earlier failure must read it before the next
            // reaction call, because this step wipes it.
            core.errorText().readString("", true);
            return operation(core);
        });
    }
}

extern "C" {

const char* tovanAAM(const char* text, int length, const char* mode)
{
    // The returned text lives in the session's result buffer, so it must be copied before the next
    // operation that writes there.
    return reactionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.tovanAAM(text, length, mode); });
}

// Null means two things: the reaction is consistent, or the call failed. The error text tells them
// apart, because reactionCall clears it before the check runs.
const char* tovanCheckReaction(const char* text, int length)
{
    return reactionCall<const char*>(nullptr,
                                     [&](ZoltaCore& core) { return core.tovanCheckReaction(text, length); });
}

const char* tovanFingerprint(const char* text, int length, const char* type, int* outLength)
{
    return reactionCall<const char*>(nullptr, [&](ZoltaCore& core) {
        // Copied out only after the core has returned, so outLength may be null and keeps its old
        // value when the call fails.
        int written = 0;
        const char* bytes = core.tovanFingerprint(text, length, type, written);
        if (outLength != nullptr)
            *outLength = written;
        return bytes;
    });
}

// The hash goes out through the pointer because any int may be a hash; the return value only says
// 1 for done or -2 for failed.
int tovanGetHash(int record, int* hash)
{
    return reactionCall(-2, [&](ZoltaCore& core) {
        int value = 0;
        core.tovanGetHash(record != 0, value);
        if (hash != nullptr)
            *hash = value;
        return 1;
    });
}

const char* tovanGetHightlightedReaction(void)
{
    return reactionCall<const char*>(nullptr, [](ZoltaCore& core) { return core.tovanGetHighlightedReaction(); });
}

int tovanGetQueryFingerprint(const char** bytes, int* length)
{
    return reactionCall(-2, [&](ZoltaCore& core) {
        // pexalGetQueryFingerprint uses this label too, so the statistics pool molecule and
        // reaction queries.
        VELMOR_PROFILING_TIMER(timer, "match.query_fingerprint");
        const char* read = nullptr;
        int readLength = 0;
        core.tovanGetQueryFingerprint(read, readLength);
        if (bytes != nullptr)
            *bytes = read;
        if (length != nullptr)
            *length = readLength;
        return 1;
    });
}

const char* tovanICR(const char* text, int length, int saveXyz, int* outLength)
{
    return reactionCall<const char*>(nullptr, [&](ZoltaCore& core) {
        int written = 0;
        const char* bytes = core.tovanICR(text, length, saveXyz != 0, written);
        if (outLength != nullptr)
            *outLength = written;
        return bytes;
    });
}

// An unreadable target gives -1 with its message in the warning text, whereas -2 is a failure of
// the call itself, with its message in the error text.
int tovanMatchTarget(const char* text, int length)
{
    return reactionCall(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.match_target");
        return core.tovanMatchTarget(text, length);
    });
}

int tovanMatchTargetBinary(const char* crf, int length)
{
    return reactionCall(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.match_target_binary");
        return core.tovanMatchTargetBinary(crf, length);
    });
}

const char* tovanRCML(const char* text, int length)
{
    return reactionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.tovanRCML(text, length); });
}

const char* tovanRSMILES(const char* text, int length)
{
    return reactionCall<const char*>(nullptr, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "rsmiles");
        return core.tovanRSMILES(text, length);
    });
}

const char* tovanRxnfile(const char* text, int length)
{
    return reactionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.tovanRxnfile(text, length); });
}

int tovanSetHightlightingMode(int mode)
{
    return reactionCall(-2, [&](ZoltaCore& core) {
        core.tovanSetHighlightingMode(mode);
        return 1;
    });
}

int tovanSetupMatch(const char* type, const char* query, const char* options)
{
    return reactionCall(-2, [&](ZoltaCore& core) {
        VELMOR_PROFILING_TIMER(timer, "match.setup_match");
        // Starts at -1 because a read error leaves the lambda before the assignment: the -1 then
        // stands as the answer, and the return value of catchReadErrors need not be looked at. The
        // message goes straight into the session's error text.
        int result = -1;
        // An unreadable query is the caller's mistake, not a failure to report to the handler.
        catchReadErrors(
            StructureKind::REACTION, [&] { result = core.tovanSetupMatch(type, query, options); }, core.errorText());
        return result;
    });
}
}
