// ZoltaCore: the state of one session of the cartridge core (error and warning texts, the
// bound options context, the result buffer, indexing state) and every operation on it.
// The server layer holds one per call through its face (ZoltaServerFace); the C API keeps
// one per session id.
#pragma once

#include <memory>

#include "base/array.h"
#include "zolta_server_face.h"

namespace velmor
{
    class RdfLoader;
    class Scanner;
    class SdfLoader;
    class StringPool;
}

namespace zolta
{
    class ZoltaContext;
    class PexalContext;
    class TovanContext;
    class PexalIndex;
    class TovanIndex;
    class IndexingDispatcher;

    class ZoltaCore
    {
    public:
        using ErrorHandler = void (*)(const char* message, void* context);

        ZoltaCore();
        ~ZoltaCore();

        ZoltaCore(const ZoltaCore&) = delete;
        ZoltaCore& operator=(const ZoltaCore&) = delete;

        // Fresh state for a newly allocated session id; the bound options are reset first.
        void resetSession();
        void resetIndexing();

        // The name of a structure text (the word after a one-line SMILES, the header line of
        // a Molfile or Rxnfile), NUL-terminated in the result buffer.
        const char* getNameCore(const char* buffer, int length);

        // Options by name; every one needs a bound context ("context not set").
        void setConfigInt(const char* name, int value);
        void getConfigInt(const char* name, int& value);
        void setConfigBin(const char* name, const char* data, int length);
        void getConfigBin(const char* name, const char*& data, int& length);

        // Rule n (1..31) from the texts of its two ends; returns 0 as the C API does.
        int addTautomerRule(int n, const char* beginText, const char* endText);
        int tautomerRulesReady();
        void clearTautomerRules();

        // Milliseconds for the matchers; 0 (no limit) without a context or a positive value.
        int getTimeout() const;

        ZoltaContext& context();
        // The bound molecule and reaction contexts ("context not set" when unbound).
        PexalContext& pexalContext();
        TovanContext& tovanContext();
        // Run first by a molecule search setup and by every molecule conversion: both
        // contexts bound and the two loader switches that every structure reads set.
        void pexalCheckContext();

        // The session's texts: the last failure's message (the C API's error text), the
        // last structure turned into a warning, and the buffer that every returned string
        // or byte block lives in until the next operation that writes it.
        velmor::Array<char>& errorText();
        velmor::Array<char>& warningText();
        velmor::Array<char>& resultBuffer();

        // The C API's error handler, called with every failure that reaches its frame.
        void setErrorHandler(ErrorHandler handler, void* context);
        void callErrorHandler(const char* message) const;

        // Points the session at contexts owned elsewhere (the server layer or the context
        // registry); null unbinds. The getters give null when unbound.
        void bindContexts(ZoltaContext* context, PexalContext* pexal, TovanContext* tovan);
        ZoltaContext* boundContext() const;
        PexalContext* boundPexalContext() const;
        TovanContext* boundTovanContext() const;

        // When set, record preparation leaves out the fingerprint.
        void setSkipFingerprint(bool skip);
        bool skipFingerprint() const;

        // What the last setups chose: 0 none, else the search type numbers.
        int moleculeSearchType() const;
        int reactionSearchType() const;

        // Block of the memory self-test; byte i holds i modulo 256.
        std::unique_ptr<unsigned char[]>& testBlock();
        // The prepared record being handed to the host; null until one is prepared.
        PexalIndex* currentMoleculeRecord() const;
        TovanIndex* currentReactionRecord() const;

        // Molecule searches: setup, target matching and the query accessors of the index.
        int pexalSetupMatch(const char* type, const char* query, const char* options);
        int pexalMatchTarget(const char* text, int length);
        int pexalMatchTargetBinary(const char* cmf, int cmfLength, const char* xyz, int xyzLength);
        // The current prepared record (pexalIndexCheckRecord) matched in its uncompressed
        // compact form, with its coordinates when withXyz and it has them.
        int pexalMatchPreparedTarget(bool withXyz);
        void pexalLoadTargetBinaryXyz(const char* xyz, int length);
        void pexalGetQueryFingerprint(const char*& bytes, int& length);
        bool pexalNeedCoords();
        bool pexalExactNeedComponentMatching();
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
        void pexalSetHighlightingMode(int mode);
        const char* pexalGetHighlightedMolecule();
        void pexalMass(const char* text, int length, const char* specifier, float& mass);
        void pexalMassD(const char* text, int length, const char* specifier, double& mass);

        // Reaction searches, mapping and conversions, and the molecule conversions
        // The reaction twin of pexalCheckContext, with the same three messages.
        void tovanCheckContext();
        int tovanSetupMatch(const char* type, const char* query, const char* options);
        // 1 match, 0 no match, -1 unreadable target (its message in the warning text).
        int tovanMatchTarget(const char* text, int length);
        int tovanMatchTargetBinary(const char* crf, int length);
        // The screening part of the substructure query's fingerprint, in the result buffer.
        void tovanGetQueryFingerprint(const char*& bytes, int& length);
        // The exact query's hash, or with `record` the hash of the prepared index record.
        void tovanGetHash(bool record, int& hash);
        const char* tovanAAM(const char* text, int length, const char* mode);
        void tovanSetHighlightingMode(int mode);
        // The last substructure target as a Rxnfile.
        const char* tovanGetHighlightedReaction();

        const char* tovanRxnfile(const char* text, int length);
        const char* tovanRCML(const char* text, int length);
        const char* tovanRSMILES(const char* text, int length);
        const char* tovanICR(const char* text, int length, bool saveXyz, int& outLength);
        const char* tovanFingerprint(const char* text, int length, const char* type, int& outLength);
        // Null for a consistent reaction, else the check message.
        const char* tovanCheckReaction(const char* text, int length);

        const char* pexalMolfile(const char* text, int length);
        const char* pexalCML(const char* text, int length);
        const char* pexalSMILES(const char* text, int length, bool canonical);
        const char* pexalICM(const char* text, int length, bool saveXyz, int& outLength);
        const char* pexalFingerprint(const char* text, int length, const char* type, int& outLength);
        const char* pexalGross(const char* text, int length);
        const char* pexalInChI(const char* text, int length, const char* options, int& outLength);
        const char* pexalInChIKey(const char* inchi);
        const char* pexalStandardize(const char* text, int length, const char* options);
        // Null for a consistent molecule, else the check message.
        const char* pexalCheckMolecule(const char* text, int length);

        // The option text of a conversion, checked as the conversion reads it but before
        // any structure is: a word it does not know fails with the conversion's own
        // message, so that a caller can tell a bad option from a bad structure.
        using OptionText = ZoltaServerFace::OptionText;
        void checkOptionText(OptionText kind, const char* text);
        // 0 molecular weight (null or empty text too), 1 most abundant, 2 monoisotopic
        // mass; another word fails with "unknown mass specifier: %s".
        static int massSpecifierKind(const char* specifier);
        // Read with the loaders' own defaults: no context needed.
        int pexalGetAtomCount(const char* text, int length);
        int pexalGetBondCount(const char* text, int length);

        // Index record preparation, one record at a time or on worker threads
        using IndexGetNext = int (*)(void* context);
        using IndexProcessResult = void (*)(void* context);
        using IndexProcessError = void (*)(int id, void* context);
        // Both need the fingerprint options; each returns 1.
        int indexBegin();
        int indexEnd();
        void setIndexRecordData(int id, const char* data, int length);
        // Runs until getNext reports the end; every callback runs on the calling thread.
        void indexProcess(bool reaction, IndexGetNext getNext, IndexProcessResult processResult,
                          IndexProcessError processError, void* context);
        void indexMarkTerminate();
        // 1 prepared, 0 rejected (the message in the warning text).
        int pexalIndexProcessSingleRecord();
        int tovanIndexProcessSingleRecord();
        // Prepares text as the index build would, to learn whether the build would store
        // it: 1, with the record current (its exact-match hash, which cannot reject a
        // record, left empty), or 0 with the build's rejection message in the warning text.
        // reject-invalid-structures is not consulted, and no indexing needs to be started;
        // the session's compression dictionary takes the record's words.
        int pexalIndexCheckRecord(const char* text, int length);
        int tovanIndexCheckRecord(const char* text, int length);
        // Gives back the structures that the current records were prepared from, keeping
        // the records.
        void releasePreparedStructures();
        // The current record; every pointer is optional and stays valid until the next
        // preparation. Returns 1.
        int pexalIndexReadPreparedMolecule(int* id, const char** cmf, int* cmfLength, const char** xyz,
                                           int* xyzLength, const char** gross, const char** countedElements,
                                           const char** fingerprint, int* fingerprintLength,
                                           const char** fingerprintSimHex, float* mass, int* simBitCount);
        int tovanIndexReadPreparedReaction(int* id, const char** crf, int* crfLength, const char** fingerprint,
                                           int* fingerprintLength);
        // Index -1 gives the number of hash entries of the current record in count.
        void pexalGetRecordHash(int index, int& count, unsigned int& hash);
        void tovanGetRecordHash(int& hash);

        // Import readers: one open import file shared by the SD, RD and SMILES readers.
        // Opening or closing any of them ends whatever import was open, so that no reader
        // outlives the file it reads.
        int importParseFieldList(const char* list);
        const char* importGetColumnName(int i);
        const char* importGetPropertyName(int i);
        const char* importGetPropertyValue(int i);
        // The same value, or null when the current record has no such data field.
        const char* importFindPropertyValue(int i);
        void sdfImportOpen(const char* fileName);
        void sdfImportClose();
        bool sdfImportEOF();
        const char* sdfImportGetNext();
        const char* sdfImportGetProperty(const char* name);
        void rdfImportOpen(const char* fileName);
        void rdfImportClose();
        bool rdfImportEOF();
        const char* rdfImportGetNext();
        const char* rdfImportGetProperty(const char* name);
        void smilesImportOpen(const char* fileName);
        void smilesImportClose();
        bool smilesImportEOF();
        const char* smilesImportGetNext();
        // The id after the SMILES (and its extension block) of the last line read; null
        // when the line has none.
        const char* smilesImportGetId();
        void importCloseAll();

    private:
        // The parallel preparation reads the record text and the options and hands its
        // prepared records and rejections back through the core's indexing state.
        friend class IndexingCommand;
        friend class IndexingDispatcher;
        friend class PexalIndexingDispatcher;
        friend class TovanIndexingDispatcher;

        int _pexalMatchCompactForm(const char* cmf, int cmfLength, const char* xyz, int xyzLength, bool compressed);

        velmor::Array<char> error;
        velmor::Array<char> warning;

        ErrorHandler error_handler = nullptr;
        void* error_handler_context = nullptr;

        // Not owned: the server layer or the context registry owns it.
        ZoltaContext* bound_context = nullptr;
        PexalContext* bound_pexal = nullptr;
        TovanContext* bound_tovan = nullptr;

        // Every string or byte block that an operation returns lives here until the next
        // operation that writes it.
        velmor::Array<char> result;

        // Text of the record being prepared, from indexBegin to the next indexing reset.
        std::unique_ptr<velmor::Array<char>> record_text;
        int record_id = -1;

        bool skip_fingerprint = false;

        int molecule_search_type = 0;
        int reaction_search_type = 0;

        int sub_screening_max_bits = 0;
        int sim_screening_pass_mark = 0;

        // Block of the memory self-test; byte i holds i modulo 256.
        std::unique_ptr<unsigned char[]> test_block;

        // Not owned: the record that is being handed to the host.
        PexalIndex* current_molecule_record = nullptr;
        TovanIndex* current_reaction_record = nullptr;
        std::unique_ptr<PexalIndex> molecule_preparer;
        std::unique_ptr<TovanIndex> reaction_preparer;
        std::unique_ptr<IndexingDispatcher> indexing_dispatcher;

        // Entry i of the field list is property name i with column name i.
        std::unique_ptr<velmor::StringPool> import_property_names;
        std::unique_ptr<velmor::StringPool> import_column_names;
        std::unique_ptr<velmor::Scanner> import_file;
        std::unique_ptr<velmor::SdfLoader> sdf_reader;
        std::unique_ptr<velmor::RdfLoader> rdf_reader;
        // Made only for a gzip-compressed SMILES file.
        std::unique_ptr<velmor::Scanner> gzip_stream;
        // Not owned: the import file or the gzip stream; null when no SMILES import is open.
        velmor::Scanner* smiles_source = nullptr;
    };
}
