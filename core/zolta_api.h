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
