// The conversions and checks of the server face, each handed to the session's core.
#include "zolta_core.h"
#include "zolta_server_face.h"

namespace zolta
{
    // Passes option checks and the conversions of molecules and reactions to the core behind
    // _core, one core call for each method, with the arguments in the order they came. No method
    // tests its arguments or catches anything, so a result, a filled output argument or an
    // exception reaches the caller as the core left it. Returned pointers are neither copied nor
    // freed on the way, so how long they stay valid is decided by the core. _core must point to a
    // live core before the first call.
    void ZoltaServerFace::checkOptionText(OptionText kind, const char* text)
    {
        _core->checkOptionText(kind, text);
    }

    const char* ZoltaServerFace::getNameCore(const char* buffer, int length)
    {
        return _core->getNameCore(buffer, length);
    }

    const char* ZoltaServerFace::pexalMolfile(const char* text, int length)
    {
        return _core->pexalMolfile(text, length);
    }

    const char* ZoltaServerFace::pexalCML(const char* text, int length)
    {
        return _core->pexalCML(text, length);
    }

    const char* ZoltaServerFace::pexalSMILES(const char* text, int length, bool canonical)
    {
        return _core->pexalSMILES(text, length, canonical);
    }

    // The result comes in two parts, the returned pointer and the length the core reports through
    // outLength. The reference goes straight through, so nothing here sets or resets it.
    const char* ZoltaServerFace::pexalICM(const char* text, int length, bool saveXyz, int& outLength)
    {
        return _core->pexalICM(text, length, saveXyz, outLength);
    }

    const char* ZoltaServerFace::pexalFingerprint(const char* text, int length, const char* type, int& outLength)
    {
        return _core->pexalFingerprint(text, length, type, outLength);
    }

    const char* ZoltaServerFace::pexalGross(const char* text, int length)
    {
        return _core->pexalGross(text, length);
    }

    const char* ZoltaServerFace::pexalInChI(const char* text, int length, const char* options, int& outLength)
    {
        return _core->pexalInChI(text, length, options, outLength);
    }

    // No length is passed along, so the end of the text has to be found from inchi itself.
    const char* ZoltaServerFace::pexalInChIKey(const char* inchi)
    {
        return _core->pexalInChIKey(inchi);
    }

    const char* ZoltaServerFace::pexalStandardize(const char* text, int length, const char* options)
    {
        return _core->pexalStandardize(text, length, options);
    }

    // The answer comes back only through mass; if the core throws before assigning it, the
    // caller's variable keeps its former value.
    void ZoltaServerFace::pexalMassD(const char* text, int length, const char* specifier, double& mass)
    {
        _core->pexalMassD(text, length, specifier, mass);
    }

    const char* ZoltaServerFace::pexalCheckMolecule(const char* text, int length)
    {
        return _core->pexalCheckMolecule(text, length);
    }

    const char* ZoltaServerFace::tovanCheckReaction(const char* text, int length)
    {
        return _core->tovanCheckReaction(text, length);
    }

    const char* ZoltaServerFace::tovanRxnfile(const char* text, int length)
    {
        return _core->tovanRxnfile(text, length);
    }

    const char* ZoltaServerFace::tovanRCML(const char* text, int length)
    {
        return _core->tovanRCML(text, length);
    }

    const char* ZoltaServerFace::tovanRSMILES(const char* text, int length)
    {
        return _core->tovanRSMILES(text, length);
    }

    // A caller that swaps length and saveXyz still compiles, since int and bool convert into each
    // other: a length of 120 would turn into true, and true into a length of 1.
    const char* ZoltaServerFace::tovanICR(const char* text, int length, bool saveXyz, int& outLength)
    {
        return _core->tovanICR(text, length, saveXyz, outLength);
    }

    const char* ZoltaServerFace::tovanFingerprint(const char* text, int length, const char* type, int& outLength)
    {
        return _core->tovanFingerprint(text, length, type, outLength);
    }

    const char* ZoltaServerFace::tovanAAM(const char* text, int length, const char* mode)
    {
        return _core->tovanAAM(text, length, mode);
    }
}
