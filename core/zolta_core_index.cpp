// ZoltaCore's index record preparation: the indexing state, single-record preparation of
// molecules and reactions, reading the prepared record back, and parallel preparation.
#include "base/buffer_scanner.h"
#include "base/null_output.h"
#include "indexing_dispatcher.h"
#include "pexal_index.h"
#include "tovan_index.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Prepares the text with the given preparer. A rejected record leaves its message in
        // the warning text; unless checkOnly, reject-invalid-structures (read only then, so
        // that a good record needs no value for it) makes the failure leave instead.
        int prepareRecord(ZoltaCore& core, ZoltaIndex& index, RecordErrors errors, const char* text, int length,
                          bool checkOnly)
        {
            ZoltaContext& options = core.context();
            // The preparers are reused from call to call, so these fields are set anew each time.
            // Otherwise the flags of a check would still be on for the next record to be indexed.
            index.context = &options;
            index.skip_calculate_fp = core.skipFingerprint();
            // A check is after the verdict on the record, so the exact hash is skipped and
            // compression is put off.
            index.skip_exact_hash = checkOnly;
            index.defer_compression = checkOnly;

            BufferScanner scanner(text, length);
            // The output stream of prepare() is thrown away. The results stay in the index object,
            // and the read methods below fetch them from there.
            NullOutput discard;
            try
            {
                index.prepare(scanner, discard, nullptr);
            }
            catch (...)
            {
                Array<char> message;
                // Three outcomes: an exception that is not a read error for this record kind goes
                // on to the caller; a read error in a check becomes a warning; a read error in
                // real preparation becomes a warning or goes on, depending on the option. The bare
                // throw keeps the original exception type.
                if (!isRecordReadError(std::current_exception(), errors, message) ||
                    (!checkOnly && options.reject_invalid_structures.get()))
                    throw;
                // Written on rejection alone. A good record does not touch the warning text here,
                // so callers must go by the return value, 0 for rejected and 1 for prepared.
                core.warningText().copy(message);
                return 0;
            }
            return 1;
        }

        // The session's record text; with reject-invalid-structures on, a rejection leaves.
        int prepareSingleRecord(ZoltaCore& core, const Array<char>* recordText, ZoltaIndex& index,
                                RecordErrors errors)
        {
            core.context(); // a session without a bound context fails here first
            // record_text is created by indexBegin, so a null pointer means that indexing was not
            // started. An empty record is let through to the preparer.
            if (recordText == nullptr)
                throw ZoltaError("indexing not started");
            return prepareRecord(core, index, errors, recordText->ptr(), recordText->size(), false);
        }

        // What indexBegin asks of the session, for a record checked without indexing.
        void checkRecordInput(ZoltaCore& core, const char* text, int length)
        {
            if (!core.context().fp_parameters_set)
                throw ZoltaError("fingerprint parameters not set");
            // Null text is accepted with length 0, and the callers then pass an empty string
            // instead. So (null, 0) passes, while (null, 5) and (text, -1) throw.
            if (length < 0 || (text == nullptr && length > 0))
                throw ZoltaError("invalid data of length %d", length);
        }
    }

    int ZoltaCore::indexBegin()
    {
        // Tested before the reset, so a refused start leaves the indexing state as it was.
        if (!context().fp_parameters_set)
            throw ZoltaError("fingerprint parameters not set");
        resetIndexing();
        // The existence of this buffer is the mark that indexing has started; setIndexRecordData,
        // indexProcess and the single-record methods test it.
        record_text = std::make_unique<Array<char>>();
        return 1;
    }

    // Makes no test for a started session, so it can also be called without a matching indexBegin.
    int ZoltaCore::indexEnd()
    {
        resetIndexing();
        return 1;
    }

    void ZoltaCore::setIndexRecordData(int id, const char* data, int length)
    {
        if (!record_text)
            throw ZoltaError("indexing not started");
        // The bytes are copied, so the caller's buffer is free again after the call. With a length
        // of zero or less, data is not read and may be null.
        if (length > 0)
            record_text->copy(data, length);
        else
            record_text->clear();
        // The id plays no part in preparation; it is kept to be handed back by the methods that
        // read the prepared record.
        record_id = id;
    }

    void ZoltaCore::indexProcess(bool reaction, IndexGetNext getNext, IndexProcessResult processResult,
                                 IndexProcessError processError, void* callbackContext)
    {
        ZoltaContext& options = context();
        if (!record_text)
            throw ZoltaError("indexing not started");
        // processError is not required here and is passed on as it is, null included.
        if (getNext == nullptr || processResult == nullptr)
            throw ZoltaError("indexing callbacks not set");
        // The dispatcher is made on the first call and kept. The reaction flag counts at that
        // moment only: while a dispatcher exists, later calls use it whatever the flag says.
        if (!indexing_dispatcher)
        {
            if (reaction)
                indexing_dispatcher = std::make_unique<TovanIndexingDispatcher>(*this);
            else
                indexing_dispatcher = std::make_unique<PexalIndexingDispatcher>(*this);
        }
        // The thread count is taken from the context on each call, so a changed setting reaches a
        // dispatcher that already exists.
        indexing_dispatcher->process(options.nthreads, getNext, processResult, processError, callbackContext);
    }

    void ZoltaCore::indexMarkTerminate()
    {
        // Without a dispatcher no parallel run has been set up, and the call does nothing.
        if (indexing_dispatcher)
            indexing_dispatcher->terminate();
    }

    int ZoltaCore::pexalIndexProcessSingleRecord()
    {
        // Created on first use and then kept, so that a run over many records works with one
        // preparer.
        if (!molecule_preparer)
            molecule_preparer = std::make_unique<PexalIndex>();
        // Set before the outcome is known. A non-null pointer therefore says that a record was
        // tried, not that it was accepted; only a return value of 1 says that.
        current_molecule_record = molecule_preparer.get();
        return prepareSingleRecord(*this, record_text.get(), *molecule_preparer, RecordErrors::MOLECULE);
    }

    // Mirrors the molecule method with its own preparer and its own current pointer, so a prepared
    // molecule and a prepared reaction can be held side by side.
    int ZoltaCore::tovanIndexProcessSingleRecord()
    {
        if (!reaction_preparer)
            reaction_preparer = std::make_unique<TovanIndex>();
        current_reaction_record = reaction_preparer.get();
        return prepareSingleRecord(*this, record_text.get(), *reaction_preparer, RecordErrors::REACTION);
    }

    // Takes the text directly, so indexBegin is not needed, and record_text and record_id stay as
    // they are. It does work in the shared molecule_preparer, so a molecule record prepared
    // earlier must be read back before this call.
    int ZoltaCore::pexalIndexCheckRecord(const char* text, int length)
    {
        pexalCheckContext();
        checkRecordInput(*this, text, length);
        if (!molecule_preparer)
            molecule_preparer = std::make_unique<PexalIndex>();
        current_molecule_record = molecule_preparer.get();
        return prepareRecord(*this, *molecule_preparer, RecordErrors::MOLECULE, text != nullptr ? text : "", length,
                             true);
    }

    // The reaction counterpart, with the reaction context check; it takes over reaction_preparer
    // in the same way.
    int ZoltaCore::tovanIndexCheckRecord(const char* text, int length)
    {
        tovanCheckContext();
        checkRecordInput(*this, text, length);
        if (!reaction_preparer)
            reaction_preparer = std::make_unique<TovanIndex>();
        current_reaction_record = reaction_preparer.get();
        return prepareRecord(*this, *reaction_preparer, RecordErrors::REACTION, text != nullptr ? text : "", length,
                             true);
    }

    // Lets go of the structures held inside the preparers but keeps the preparers, so the current
    // record pointers still point at live objects.
    void ZoltaCore::releasePreparedStructures()
    {
        if (molecule_preparer)
            molecule_preparer->releaseStructure();
        if (reaction_preparer)
            reaction_preparer->releaseStructure();
    }

    int ZoltaCore::pexalIndexReadPreparedMolecule(int* id, const char** cmf, int* cmfLength, const char** xyz,
                                                  int* xyzLength, const char** gross, const char** countedElements,
                                                  const char** fingerprint, int* fingerprintLength,
                                                  const char** fingerprintSimHex, float* mass, int* simBitCount)
    {
        // Throws until a molecule has been through the single-record or the check method. After
        // that, null may be passed for each output the caller does not want.
        if (current_molecule_record == nullptr)
            throw ZoltaError("no prepared molecule record");
        PexalIndex& record = *current_molecule_record;
        if (id != nullptr)
            *id = record_id;
        // The pointers handed out here and below lead into the preparer's own storage. They are
        // not the caller's to free, and have to be copied before the next record is prepared.
        if (cmf != nullptr)
            *cmf = record.getCmf().ptr();
        if (cmfLength != nullptr)
            *cmfLength = record.getCmf().size();
        if (xyz != nullptr)
            *xyz = record.getXyz().ptr();
        if (xyzLength != nullptr)
            *xyzLength = record.getXyz().size();
        if (gross != nullptr)
            *gross = record.getGross();
        if (countedElements != nullptr)
            *countedElements = record.getCountedElementsText();
        if (fingerprint != nullptr)
            *fingerprint = record.getFingerprint().ptr();
        // The length comes from the context's current parameters, not from the record, so the
        // parameters must stay the same between preparing and reading.
        if (fingerprintLength != nullptr)
            *fingerprintLength = context().fp_parameters.fingerprintSize();
        if (fingerprintSimHex != nullptr)
            *fingerprintSimHex = record.getFingerprintSimHex();
        if (mass != nullptr)
            *mass = record.getMass();
        if (simBitCount != nullptr)
            *simBitCount = record.getSimBitCount();
        return 1;
    }

    int ZoltaCore::tovanIndexReadPreparedReaction(int* id, const char** crf, int* crfLength, const char** fingerprint,
                                                  int* fingerprintLength)
    {
        if (current_reaction_record == nullptr)
            throw ZoltaError("no prepared reaction record");
        const TovanIndex& record = *current_reaction_record;
        if (id != nullptr)
            *id = record_id;
        if (crf != nullptr)
            *crf = record.getCrf().ptr();
        if (crfLength != nullptr)
            *crfLength = record.getCrf().size();
        if (fingerprint != nullptr)
            *fingerprint = record.getFingerprint().ptr();
        // Each ordinary qword is 8 bytes and is counted for two sides, which gives the factor 16.
        // With ord_qwords at 25 that makes 400 bytes, or 406 with ext on. The stored fingerprint
        // can be longer than the length reported.
        if (fingerprintLength != nullptr)
        {
            // The screening part only: the ordinary part of both sides and the extra bytes.
            const MoleculeFingerprintParameters& parameters = context().fp_parameters;
            *fingerprintLength = 16 * parameters.ord_qwords + (parameters.ext ? 6 : 0);
        }
        return 1;
    }

    void ZoltaCore::pexalGetRecordHash(int index, int& count, unsigned int& hash)
    {
        if (current_molecule_record == nullptr)
            throw ZoltaError("no prepared molecule record");
        const Array<PexalIndex::HashEntry>& entries = current_molecule_record->getHash();
        // Index -1 asks for the number of entries and leaves hash unset. With three entries, -1
        // gives a count of 3, indexes 0 to 2 give the entries, and 3 or -2 throws.
        if (index == -1)
        {
            count = entries.size();
            return;
        }
        if (index < 0 || index >= entries.size())
            throw ZoltaError("hash index %d is out of range (%d entries)", index, entries.size());
        // Here count is the entry's own count, not the number of entries that index -1 returns
        // through the same parameter.
        count = entries[index].count;
        hash = entries[index].hash;
    }

    // A reaction record has a single hash, so there is no index and no count to ask for.
    void ZoltaCore::tovanGetRecordHash(int& hash)
    {
        if (current_reaction_record == nullptr)
            throw ZoltaError("no prepared reaction record");
        hash = current_reaction_record->getHash();
    }
}
