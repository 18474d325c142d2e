// The index record preparation of the server face, each step handed to the session's core.
#include "zolta_core.h"
#include "zolta_server_face.h"

namespace zolta
{
    // Drives the preparation of index records through the core, which keeps all state between the
    // steps. Records go in either one at a time, through setIndexRecordData and a process call for
    // a single record, or in bulk through the callbacks of indexProcess; the read calls then hand
    // out the prepared parts. The int results are passed back unchanged, so their meaning is set
    // by the core.
    int ZoltaServerFace::indexBegin()
    {
        return _core->indexBegin();
    }

    int ZoltaServerFace::indexEnd()
    {
        return _core->indexEnd();
    }

    void ZoltaServerFace::resetIndexing()
    {
        _core->resetIndexing();
    }

    void ZoltaServerFace::setSkipFingerprint(bool skip)
    {
        _core->setSkipFingerprint(skip);
    }

    // The data pointer is forwarded without a copy made here; id and length travel with it.
    void ZoltaServerFace::setIndexRecordData(int id, const char* data, int length)
    {
        _core->setIndexRecordData(id, data, length);
    }

    // The callbacks and context go through untouched, so context must stay valid for as long as
    // the core may call them.
    void ZoltaServerFace::indexProcess(bool reaction, IndexGetNext getNext, IndexProcessResult processResult,
                                       IndexProcessError processError, void* context)
    {
        _core->indexProcess(reaction, getNext, processResult, processError, context);
    }

    // Takes no record, so the data must already be with the core.
    int ZoltaServerFace::pexalIndexProcessSingleRecord()
    {
        return _core->pexalIndexProcessSingleRecord();
    }

    int ZoltaServerFace::tovanIndexProcessSingleRecord()
    {
        return _core->tovanIndexProcessSingleRecord();
    }

    int ZoltaServerFace::pexalIndexCheckRecord(const char* text, int length)
    {
        return _core->pexalIndexCheckRecord(text, length);
    }

    int ZoltaServerFace::tovanIndexCheckRecord(const char* text, int length)
    {
        return _core->tovanIndexCheckRecord(text, length);
    }

    void ZoltaServerFace::releasePreparedStructures()
    {
        _core->releasePreparedStructures();
    }

    int ZoltaServerFace::pexalIndexReadPreparedMolecule(int* id, const char** cmf, int* cmfLength, const char** xyz,
                                                        int* xyzLength, const char** gross,
                                                        const char** countedElements, const char** fingerprint,
                                                        int* fingerprintLength, const char** fingerprintSimHex,
                                                        float* mass, int* simBitCount)
    {
        // Neighbouring arguments share types: gross, countedElements and fingerprint are all const
        // char**, so exchanging two of them would still compile and fill the wrong variables. Only
        // cmf, xyz and fingerprint have a length output beside them.
        return _core->pexalIndexReadPreparedMolecule(id, cmf, cmfLength, xyz, xyzLength, gross, countedElements, fingerprint, fingerprintLength, fingerprintSimHex, mass, simBitCount);
    }

    int ZoltaServerFace::tovanIndexReadPreparedReaction(int* id, const char** crf, int* crfLength,
                                                        const char** fingerprint, int* fingerprintLength)
    {
        return _core->tovanIndexReadPreparedReaction(id, crf, crfLength, fingerprint, fingerprintLength);
    }
}
