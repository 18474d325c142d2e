// Exported calls: index record preparation, single and parallel, and reading the prepared
// molecule and reaction records back.
#include "api_frame.h"
#include "base/array_output.h"
#include "base/profiling_system.h"
#include "molecule/element.h"
#include "pexal_index.h"
#include "zolta_api.h"
#include "zolta_error.h"

using namespace velmor;
using namespace zolta;

extern "C" {

int zoltaIndexBegin(void)
{
    // A call that throws answers -2; otherwise the core's own result goes through unchanged. The
    // end call does the same.
    return apiFrame(-2, [](ZoltaCore& core) { return core.indexBegin(); });
}

int zoltaIndexEnd(void)
{
    return apiFrame(-2, [](ZoltaCore& core) { return core.indexEnd(); });
}

int zoltaIndexMarkTermintate(void)
{
    return apiFrame(-2, [](ZoltaCore& core) {
        core.indexMarkTerminate();
        return 1;
    });
}

int zoltaIndexSetSkipFP(int skip)
{
    // Any nonzero skip turns fingerprints off; 0 turns them on again.
    return apiFrame(-2, [skip](ZoltaCore& core) {
        core.setSkipFingerprint(skip != 0);
        return 1;
    });
}

int zoltaIndexProcess(int reaction, zolta_index_get_next getNext, zolta_index_process_result processResult,
                      zolta_index_process_error processError, void* context)
{
    // Capturing by reference works because the operation runs before this call returns. The host's
    // context pointer is passed on untouched.
    return apiFrame(-1, [&](ZoltaCore& core) {
        core.indexProcess(reaction != 0, getNext, processResult, processError, context);
        // Success is 0 here and in the record data call below, but 1 in the two setters above.
        // Test for a negative result to detect failure.
        return 0;
    });
}

int zoltaSetIndexRecordData(int id, const char* data, int length)
{
    return apiFrame(-1, [&](ZoltaCore& core) {
        core.setIndexRecordData(id, data, length);
        return 0;
    });
}

int pexalIndexProcessSingleRecord(void)
{
    return apiFrame(-1, [](ZoltaCore& core) { return core.pexalIndexProcessSingleRecord(); });
}

int pexalIndexReadPreparedMolecule(int* id, const char** cmf, int* cmfLength, const char** xyz, int* xyzLength,
                                   const char** gross, const char** countedElements, const char** fingerprint,
                                   int* fingerprintLength, const char** fingerprintSimHex, float* mass,
                                   int* simBitCount)
{
    // The host's pointers go straight to the core, with no local copies in between as in the byte
    // conversions. What they hold after a failure is therefore decided there.
    return apiFrame(-2, [&](ZoltaCore& core) {
        return core.pexalIndexReadPreparedMolecule(id, cmf, cmfLength, xyz, xyzLength, gross, countedElements,
                                                   fingerprint, fingerprintLength, fingerprintSimHex, mass,
                                                   simBitCount);
    });
}

const char* pexalGetCountedElementName(int index)
{
    // The cast fixes the result type as const char*, which a bare nullptr would not; the
    // operation's return is cast to match.
    return apiFrame(static_cast<const char*>(nullptr), [index](ZoltaCore& core) {
        // Checked before the element lookup. Valid indexes run from 0 to COUNTED_ELEMENTS - 1;
        // anything else ends as a null result with this message as the error.
        if (index < 0 || index >= PexalIndex::COUNTED_ELEMENTS)
            throw ZoltaError("counted element index %d is out of range", index);
        // Writes over the session's result buffer, so text returned earlier from that buffer must
        // be used or copied before this call.
        ArrayOutput out(core.resultBuffer());
        // The prefix is joined to the element's text: an element written as C gives "cnt_C".
        out.printf("cnt_%s", Element::toString(PexalIndex::countedElementNumber(index)));
        out.writeChar(0);
        // The pointer is taken only after the last write, since a growing array may move its
        // storage.
        return static_cast<const char*>(core.resultBuffer().ptr());
    });
}

int tovanIndexProcessSingleRecord(void)
{
    return apiFrame(-1, [](ZoltaCore& core) { return core.tovanIndexProcessSingleRecord(); });
}

int tovanIndexReadPreparedReaction(int* id, const char** crf, int* crfLength, const char** fingerprint,
                                   int* fingerprintLength)
{
    return apiFrame(-2, [&](ZoltaCore& core) {
        // Times the reading of a prepared record; the preparation itself is started by the
        // separate call above.
        VELMOR_PROFILING_TIMER(timer, "index.prepare_reaction");
        return core.tovanIndexReadPreparedReaction(id, crf, crfLength, fingerprint, fingerprintLength);
    });
}
}
