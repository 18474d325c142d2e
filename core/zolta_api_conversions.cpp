// Exported calls: the molecule conversions and the molecule check.
#include "api_frame.h"
#include "base/profiling_system.h"
#include "zolta_api.h"

using namespace velmor;
using namespace zolta;

namespace
{
    // The common frame, with the error text emptied before the operation runs.
    template <typename Result, typename Operation> Result conversionCall(Result failure, Operation&& operation) noexcept
    {
        // failure is what the host receives when the operation throws. Callers returning text name
        // the Result type themselves, since a bare nullptr would be deduced as nullptr_t.
        return apiFrame(failure, [&](ZoltaCore& core) {
            // Has to come first: text found after the call then belongs to this conversion and not
            // to an earlier one.
            core.errorText().readString("", true);
            return operation(core);
        });
    }

    // A byte result with its length, written only on success.
    template <typename Operation> const char* bytesCall(int* outLength, Operation&& operation) noexcept
    {
        return conversionCall<const char*>(nullptr, [&](ZoltaCore& core) {
            // The operation writes into this local, not through the host's pointer. If it throws,
            // the lines below are skipped and *outLength keeps its old value.
            int written = 0;
            const char* bytes = operation(core, written);
            // A host that does not want the length may pass null.
            if (outLength != nullptr)
                *outLength = written;
            return bytes;
        });
    }
}

extern "C" {

const char* pexalCML(const char* text, int length)
{
    return conversionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.pexalCML(text, length); });
}

const char* pexalCheckMolecule(const char* text, int length)
{
    return conversionCall<const char*>(nullptr,
                                       [&](ZoltaCore& core) { return core.pexalCheckMolecule(text, length); });
}

const char* pexalFingerprint(const char* text, int length, const char* type, int* outLength)
{
    // written refers to the local in bytesCall(), which copies it out once the fingerprint is
    // complete.
    return bytesCall(outLength, [&](ZoltaCore& core, int& written) {
        return core.pexalFingerprint(text, length, type, written);
    });
}

int pexalGetAtomCount(const char* text, int length)
{
    // Failure is -1 because 0 is a possible count, that of a structure without atoms. The bond
    // count follows the same rule.
    return conversionCall(-1, [&](ZoltaCore& core) { return core.pexalGetAtomCount(text, length); });
}

int pexalGetBondCount(const char* text, int length)
{
    return conversionCall(-1, [&](ZoltaCore& core) { return core.pexalGetBondCount(text, length); });
}

const char* pexalGross(const char* text, int length)
{
    return conversionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.pexalGross(text, length); });
}

const char* pexalICM(const char* text, int length, int saveXyz, int* outLength)
{
    // Any nonzero saveXyz counts as true: 1, 2 and -1 all ask for the coordinates.
    return bytesCall(outLength, [&](ZoltaCore& core, int& written) {
        return core.pexalICM(text, length, saveXyz != 0, written);
    });
}

const char* pexalInChI(const char* text, int length, const char* options, int* outLength)
{
    return bytesCall(outLength, [&](ZoltaCore& core, int& written) {
        return core.pexalInChI(text, length, options, written);
    });
}

const char* pexalInChIKey(const char* inchi)
{
    // No length is passed along, so inchi must be NUL-terminated, unlike the inputs that come with
    // one.
    return conversionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.pexalInChIKey(inchi); });
}

const char* pexalMolfile(const char* text, int length)
{
    return conversionCall<const char*>(nullptr, [&](ZoltaCore& core) { return core.pexalMolfile(text, length); });
}

const char* pexalSMILES(const char* text, int length, int canonical)
{
    return conversionCall<const char*>(nullptr, [&](ZoltaCore& core) {
        // Declared inside the operation, so the frame's own work and the emptying of the error
        // text are not counted under this label.
        VELMOR_PROFILING_TIMER(timer, "smiles");
        return core.pexalSMILES(text, length, canonical != 0);
    });
}

const char* pexalStandardize(const char* text, int length, const char* options)
{
    // The text is bounded by length, whereas options comes without one and has to end with a NUL.
    return conversionCall<const char*>(nullptr,
                                       [&](ZoltaCore& core) { return core.pexalStandardize(text, length, options); });
}
}
