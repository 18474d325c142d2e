// What the server module sees of the core, and all of it: ZoltaServerFace, one core session
// with the operations the server calls on it; the contexts such a session is bound to; the
// few facts about a set-up search the server asks for; the import field-list check and
// the exported C API's process-wide functions it calls. The session's state, its contexts'
// classes and the toolkit behind them stay inside the core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
// The exported C API's process-wide calls, as zolta_api.h declares them.
const char* zoltaGetVersion(void);
void zoltaProfilingReset(int whole);
const char* zoltaProfilingGetStatistics(int whole);
}

namespace zolta
{
    class ZoltaCore;
    class ZoltaContext;
    class PexalContext;
    class TovanContext;

    // One core session (ZoltaCore) as the server calls it: every text or byte block an
    // operation returns lives in the session until its next operation that writes it.
    class ZoltaServerFace
    {
    public:
        ZoltaServerFace();
        ~ZoltaServerFace();

        ZoltaServerFace(const ZoltaServerFace&) = delete;
        ZoltaServerFace& operator=(const ZoltaServerFace&) = delete;

        // Configuration: options by name and the tautomer rules; every one needs bound
        // contexts ("context not set").
        void setConfigInt(const char* name, int value);
        void getConfigInt(const char* name, int& value);
        void setConfigBin(const char* name, const char* data, int length);
        void getConfigBin(const char* name, const char*& data, int& length);
        // Rule n (1..31) from the texts of its two ends; returns 0.
        int addTautomerRule(int n, const char* beginText, const char* endText);
        int tautomerRulesReady();

        // The message of the last structure turned into a warning, "" when there was none,
        // and putting back one taken earlier.
        const char* warningText() const;
        void setWarningText(const char* text);

        // Molecule searches: setup, target matching and the query's screening facts.
        int pexalSetupMatch(const char* type, const char* query, const char* options);
        int pexalMatchTarget(const char* text, int length);
        int pexalMatchTargetBinary(const char* cmf, int cmfLength, const char* xyz, int xyzLength);
        // The current prepared record (pexalIndexCheckRecord) matched in its uncompressed
        // compact form, with its coordinates when withXyz and it has them.
        int pexalMatchPreparedTarget(bool withXyz);
        void pexalGetQueryFingerprint(const char*& bytes, int& length);
        bool pexalNeedCoords();
        bool pexalExactNeedComponentMatching();
        // The exact query's hash list, or with record that of the prepared record; index
        // -1 gives the number of entries in count.
        int pexalGetHash(bool record, int index, int& count, int& hash);
        const char* pexalGrossGetConditions();
        const char* pexalTauGetQueryGross();
        void pexalSimilarityGetBitMinMaxBoundsArray(int count, const int* bitCounts, const int*& lower,
                                                    const int*& upper);
        void pexalSimilarityGetScore(float& score);
        // The score of a target with targetBits set bits sharing common of them with the
        // query, computed as a text target's score is.
        void pexalSimilarityScoreOf(int common, int targetBits, float& score);
        void pexalSimilaritySetMinMaxBounds(float bottom, float top);

        // Reaction searches. 1 match, 0 no match, -1 unreadable target (its message in
        // the warning text).
        int tovanSetupMatch(const char* type, const char* query, const char* options);
        int tovanMatchTargetBinary(const char* crf, int length);
        void tovanGetQueryFingerprint(const char*& bytes, int& length);
        // The exact query's hash, or with record the hash of the prepared index record.
        void tovanGetHash(bool record, int& hash);

        // Conversions and checks of a structure text. The option text of a conversion is
        // checked before any structure is read, so that a bad option fails with the
        // conversion's own message and not a structure's.
        enum class OptionText
        {
            MOLECULE_FINGERPRINT,
            REACTION_FINGERPRINT,
            MASS_SPECIFIER,
            AAM_MODE,
            STANDARDIZE,
            INCHI
        };
        void checkOptionText(OptionText kind, const char* text);
        // The word after a one-line SMILES, or the header line of a Molfile or Rxnfile.
        const char* getNameCore(const char* buffer, int length);
        const char* pexalMolfile(const char* text, int length);
        const char* pexalCML(const char* text, int length);
        const char* pexalSMILES(const char* text, int length, bool canonical);
        const char* pexalICM(const char* text, int length, bool saveXyz, int& outLength);
        const char* pexalFingerprint(const char* text, int length, const char* type, int& outLength);
        const char* pexalGross(const char* text, int length);
        const char* pexalInChI(const char* text, int length, const char* options, int& outLength);
        const char* pexalInChIKey(const char* inchi);
        const char* pexalStandardize(const char* text, int length, const char* options);
        void pexalMassD(const char* text, int length, const char* specifier, double& mass);
        // Null for a consistent molecule or reaction, else the check message.
        const char* pexalCheckMolecule(const char* text, int length);
        const char* tovanCheckReaction(const char* text, int length);
        const char* tovanRxnfile(const char* text, int length);
        const char* tovanRCML(const char* text, int length);
        const char* tovanRSMILES(const char* text, int length);
        const char* tovanICR(const char* text, int length, bool saveXyz, int& outLength);
        const char* tovanFingerprint(const char* text, int length, const char* type, int& outLength);
        const char* tovanAAM(const char* text, int length, const char* mode);

        // Index record preparation, one record at a time or on worker threads whose
        // callbacks all run on the calling thread. Begin and end need the fingerprint
        // options; each returns 1.
        using IndexGetNext = int (*)(void* context);
        using IndexProcessResult = void (*)(void* context);
        using IndexProcessError = void (*)(int id, void* context);
        int indexBegin();
        int indexEnd();
        void resetIndexing();
        // When set, preparation leaves out the fingerprint.
        void setSkipFingerprint(bool skip);
        void setIndexRecordData(int id, const char* data, int length);
        void indexProcess(bool reaction, IndexGetNext getNext, IndexProcessResult processResult,
                          IndexProcessError processError, void* context);
        // 1 prepared, 0 rejected (the message in the warning text).
        int pexalIndexProcessSingleRecord();
        int tovanIndexProcessSingleRecord();
        // Prepares text as the build would, to learn whether it would store it: 1 with the
        // record current, or 0 with the build's rejection in the warning text.
        int pexalIndexCheckRecord(const char* text, int length);
        int tovanIndexCheckRecord(const char* text, int length);
        // Gives back the structures that the current records were read into: a match of
        // the record needs only its compact form.
        void releasePreparedStructures();
        // The current record; every pointer is optional. Returns 1.
        int pexalIndexReadPreparedMolecule(int* id, const char** cmf, int* cmfLength, const char** xyz,
                                           int* xyzLength, const char** gross, const char** countedElements,
                                           const char** fingerprint, int* fingerprintLength,
                                           const char** fingerprintSimHex, float* mass, int* simBitCount);
        int tovanIndexReadPreparedReaction(int* id, const char** crf, int* crfLength, const char** fingerprint,
                                           int* fingerprintLength);

        // Import of an SD, RD or SMILES file: one open at a time; opening or closing any
        // ends whatever import was open.
        int importParseFieldList(const char* list);
        const char* importGetColumnName(int i);
        const char* importGetPropertyName(int i);
        // Null when the current record has no such data field.
        const char* importFindPropertyValue(int i);
        void sdfImportOpen(const char* fileName);
        void sdfImportClose();
        bool sdfImportEOF();
        const char* sdfImportGetNext();
        void rdfImportOpen(const char* fileName);
        void rdfImportClose();
        bool rdfImportEOF();
        const char* rdfImportGetNext();
        void smilesImportOpen(const char* fileName);
        void smilesImportClose();
        bool smilesImportEOF();
        const char* smilesImportGetNext();
        // The id after the SMILES of the last line read; null when the line has none.
        const char* smilesImportGetId();

    private:
        friend class ZoltaBoundContexts;
        friend bool zoltaTautomerSearchSetUp(const ZoltaServerFace& core);

        std::unique_ptr<ZoltaCore> _core;
    };

    // The common, molecule and reaction contexts of one server session, created at once
    // and bound to its core; unbound and deleted, molecule and reaction first, by unbind()
    // or at the latest with this object. The core must outlive it.
    class ZoltaBoundContexts
    {
    public:
        explicit ZoltaBoundContexts(ZoltaServerFace& core);
        ~ZoltaBoundContexts();

        ZoltaBoundContexts(const ZoltaBoundContexts&) = delete;
        ZoltaBoundContexts& operator=(const ZoltaBoundContexts&) = delete;

        void unbind();

        // The session's compression dictionary: started once a first structure was
        // compressed with it or one was loaded; changed when it learned words since it was
        // loaded or last frozen. Freezing keeps it as it is from then on.
        bool dictionaryStarted() const;
        bool dictionaryChanged() const;
        void freezeDictionary();

    private:
        ZoltaCore& _core;
        std::unique_ptr<ZoltaContext> _zolta;
        std::unique_ptr<PexalContext> _pexal;
        std::unique_ptr<TovanContext> _tovan;
    };

    // True when the molecule search set up last on the session is a tautomer search.
    bool zoltaTautomerSearchSetUp(const ZoltaServerFace& core);

    // The bound on what one call may allocate before any configuration is loaded: the
    // default of max_call_memory, in bytes.
    int64_t zoltaDefaultCallMemoryBytes();

    // True, with the data field's name, when an entry of an import field list names a data
    // field but no column (at the end of the list or before a comma): the parser would
    // fail there with the scanner's end of stream, or take an empty column name. Other
    // faults are left to the parser.
    bool findImportFieldWithoutColumn(const char* text, std::string& field);
}
