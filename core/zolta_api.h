/* The exported C API of the cartridge core for hosts other than the database server:
   sessions, contexts, errors, configuration, tautomer rules, profiling. Every call works
   on the calling thread's session and reports failures through its result and the
   session's error text; no C++ exception leaves it. */
#ifndef ZOLTA_API_H
#define ZOLTA_API_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZOLTA_API __attribute__((visibility("default")))

typedef unsigned long long zolta_session_id;
typedef void (*zolta_error_handler)(const char* message, void* context);

ZOLTA_API zolta_session_id zoltaAllocateSessionID(void);
ZOLTA_API void zoltaSetSessionID(zolta_session_id id);
ZOLTA_API zolta_session_id zoltaGetSessionID(void);
/* Frees the session's core and its contexts; a later call with the id starts afresh. */
ZOLTA_API void zoltaReleaseSessionID(zolta_session_id id);

ZOLTA_API int zoltaSetContext(int id);
ZOLTA_API void zoltaSetErrorHandler(zolta_error_handler handler, void* context);
ZOLTA_API const char* zoltaGetError(void);
ZOLTA_API const char* zoltaGetWarning(void);
ZOLTA_API const char* zoltaGetVersion(void);
ZOLTA_API const char* zoltaGetNameCore(const char* text, int length);

ZOLTA_API int zoltaSetConfigInt(const char* name, int value);
ZOLTA_API int zoltaGetConfigInt(const char* name, int* value);
ZOLTA_API int zoltaSetConfigBin(const char* name, const char* data, int length);
ZOLTA_API int zoltaGetConfigBin(const char* name, const char** data, int* length);

ZOLTA_API int zoltaAddTautomerRule(int n, const char* beginText, const char* endText);
ZOLTA_API int zoltaClearTautomerRules(void);
ZOLTA_API int zoltaTautomerRulesReady(void);

ZOLTA_API void zoltaProfIncCounter(const char* label, int value);
ZOLTA_API void zoltaProfIncTimer(const char* label, unsigned long long nanoseconds);
ZOLTA_API unsigned long long zoltaProfNanoClock(void);
ZOLTA_API void zoltaProfilingReset(int whole);
ZOLTA_API const char* zoltaProfilingGetStatistics(int whole);
ZOLTA_API long long zoltaProfilingGetCount(const char* label, int whole);
ZOLTA_API float zoltaProfilingGetTime(const char* label, int whole);
ZOLTA_API long long zoltaProfilingGetValue(const char* label, int whole);

ZOLTA_API int zoltaCheckMemoryAllocate(int size);
ZOLTA_API int zoltaCheckMemoryFree(void);

/* Molecule searches: setup, target matching, query accessors, highlighting and mass. */
ZOLTA_API int pexalSetupMatch(const char* type, const char* query, const char* options);
ZOLTA_API int pexalMatchTarget(const char* text, int length);
ZOLTA_API int pexalMatchTargetBinary(const char* cmf, int cmfLength, const char* xyz, int xyzLength);
ZOLTA_API int pexalLoadTargetBinaryXyz(const char* xyz, int length);
ZOLTA_API int pexalGetQueryFingerprint(const char** bytes, int* length);
ZOLTA_API int pexalNeedCoords(void);
ZOLTA_API signed char pexalExactNeedComponentMatching(void);
ZOLTA_API int pexalGetHash(int record, int index, int* count, int* hash);
ZOLTA_API const char* pexalGrossGetConditions(void);
ZOLTA_API int pexalMass(const char* text, int length, const char* specifier, float* mass);
ZOLTA_API int pexalMassD(const char* text, int length, const char* specifier, double* mass);
ZOLTA_API const char* pexalTauGetQueryGross(void);
ZOLTA_API int pexalSimilarityGetBitMinMaxBoundsArray(int count, const int* bitCounts, const int** lower,
                                                     const int** upper);
ZOLTA_API int pexalSimilarityGetScore(float* score);
ZOLTA_API int pexalSimilaritySetMinMaxBounds(float bottom, float top);
ZOLTA_API int pexalSetHightlightingMode(int mode);
ZOLTA_API const char* pexalGetHightlightedMolecule(void);

/* Reaction searches, mapping and conversions, and the molecule conversions. Texts and
   bytes returned point into the session's result buffer until its next call that writes it. */
ZOLTA_API const char* tovanAAM(const char* text, int length, const char* mode);
ZOLTA_API const char* tovanCheckReaction(const char* text, int length);
ZOLTA_API const char* tovanFingerprint(const char* text, int length, const char* type, int* outLength);
ZOLTA_API int tovanGetHash(int record, int* hash);
ZOLTA_API const char* tovanGetHightlightedReaction(void);
ZOLTA_API int tovanGetQueryFingerprint(const char** bytes, int* length);
ZOLTA_API const char* tovanICR(const char* text, int length, int saveXyz, int* outLength);
ZOLTA_API int tovanMatchTarget(const char* text, int length);
ZOLTA_API int tovanMatchTargetBinary(const char* crf, int length);
ZOLTA_API const char* tovanRCML(const char* text, int length);
ZOLTA_API const char* tovanRSMILES(const char* text, int length);
ZOLTA_API const char* tovanRxnfile(const char* text, int length);
ZOLTA_API int tovanSetHightlightingMode(int mode);
/* -1 for a query that cannot be read (the error handler is not called), -2 for any other failure. */
ZOLTA_API int tovanSetupMatch(const char* type, const char* query, const char* options);

ZOLTA_API const char* pexalCML(const char* text, int length);
ZOLTA_API const char* pexalCheckMolecule(const char* text, int length);
ZOLTA_API const char* pexalFingerprint(const char* text, int length, const char* type, int* outLength);
ZOLTA_API int pexalGetAtomCount(const char* text, int length);
ZOLTA_API int pexalGetBondCount(const char* text, int length);
ZOLTA_API const char* pexalGross(const char* text, int length);
ZOLTA_API const char* pexalICM(const char* text, int length, int saveXyz, int* outLength);
ZOLTA_API const char* pexalInChI(const char* text, int length, const char* options, int* outLength);
ZOLTA_API const char* pexalInChIKey(const char* inchi);
ZOLTA_API const char* pexalMolfile(const char* text, int length);
ZOLTA_API const char* pexalSMILES(const char* text, int length, int canonical);
ZOLTA_API const char* pexalStandardize(const char* text, int length, const char* options);

/* Index record preparation: one record at a time, or on worker threads (nthreads) with
   every callback called on the calling thread. */
typedef int (*zolta_index_get_next)(void* context);
typedef void (*zolta_index_process_result)(void* context);
typedef void (*zolta_index_process_error)(int id, void* context);
ZOLTA_API int zoltaIndexBegin(void);
ZOLTA_API int zoltaIndexEnd(void);
ZOLTA_API int zoltaIndexMarkTermintate(void);
ZOLTA_API int zoltaIndexSetSkipFP(int skip);
ZOLTA_API int zoltaIndexProcess(int reaction, zolta_index_get_next getNext, zolta_index_process_result processResult,
                                zolta_index_process_error processError, void* context);
ZOLTA_API int zoltaSetIndexRecordData(int id, const char* data, int length);
ZOLTA_API int pexalIndexProcessSingleRecord(void);
ZOLTA_API int pexalIndexReadPreparedMolecule(int* id, const char** cmf, int* cmfLength, const char** xyz,
                                             int* xyzLength, const char** gross, const char** countedElements,
                                             const char** fingerprint, int* fingerprintLength,
                                             const char** fingerprintSimHex, float* mass, int* simBitCount);
ZOLTA_API const char* pexalGetCountedElementName(int index);
ZOLTA_API int tovanIndexProcessSingleRecord(void);
ZOLTA_API int tovanIndexReadPreparedReaction(int* id, const char** crf, int* crfLength, const char** fingerprint,
                                             int* fingerprintLength);

/* Import readers: one import open per session at a time; opening or closing one ends any
   other. Returned texts live until the next call that reads a record or line. */
ZOLTA_API int zoltaImportParseFieldList(const char* list);
ZOLTA_API const char* zoltaImportGetColumnName(int i);
ZOLTA_API const char* zoltaImportGetPropertyName(int i);
ZOLTA_API const char* zoltaImportGetPropertyValue(int i);
ZOLTA_API int zoltaSDFImportOpen(const char* fileName);
ZOLTA_API int zoltaSDFImportClose(void);
ZOLTA_API int zoltaSDFImportEOF(void);
ZOLTA_API const char* zoltaSDFImportGetNext(void);
ZOLTA_API const char* zoltaSDFImportGetProperty(const char* name);
ZOLTA_API int zoltaRDFImportOpen(const char* fileName);
ZOLTA_API int zoltaRDFImportClose(void);
ZOLTA_API int zoltaRDFImportEOF(void);
ZOLTA_API const char* zoltaRDFImportGetNext(void);
ZOLTA_API const char* zoltaRDFImportGetProperty(const char* name);
ZOLTA_API int zoltaSMILESImportOpen(const char* fileName);
ZOLTA_API int zoltaSMILESImportClose(void);
ZOLTA_API int zoltaSMILESImportEOF(void);
ZOLTA_API const char* zoltaSMILESImportGetNext(void);
ZOLTA_API const char* zoltaSMILESImportGetId(void);

#ifdef __cplusplus
}
#endif

#endif
