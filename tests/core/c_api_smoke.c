/* The C API used from plain C through the shared library: a session, a context, options
   written and read back, the error text of a refused call, and an SD import of the file
   named by the first argument, and a substructure search. */
#include <stdio.h>
#include <string.h>

#include "zolta_api.h"

/* Failed checks add up here instead of ending the program, so one run reports all of them. main()
   turns the total into the exit code. */
static int failures = 0;

/* Takes long long so that int results, session ids and the outcome of comparisons all go through
   one function. */
static void expectInt(const char* what, long long actual, long long expected)
{
    if (actual != expected)
    {
        fprintf(stderr, "%s: got %lld, expected %lld\n", what, actual, expected);
        failures++;
    }
}

static void expectText(const char* what, const char* actual, const char* expected)
{
    /* A null text counts as a failure and is caught before strcmp, which must not be given one. */
    if (actual == NULL || strcmp(actual, expected) != 0)
    {
        fprintf(stderr, "%s: got \"%s\", expected \"%s\"\n", what, actual ? actual : "(null)", expected);
        failures++;
    }
}

static int handlerCalls = 0;

static void countingHandler(const char* message, void* context)
{
    (void)message;
    (void)context;
    handlerCalls++;
}

/* Copies the text up to its first newline into the caller's buffer and returns that buffer, so the
   call can stand inside a check. The size includes the terminating zero and must be at least 1: a
   buffer of 64 keeps up to 63 characters and cuts longer lines. */
static const char* firstLine(const char* text, char* line, size_t size)
{
    size_t n = 0;
    while (text[n] != 0 && text[n] != '\n' && n + 1 < size)
    {
        line[n] = text[n];
        n++;
    }
    line[n] = 0;
    return line;
}

/* Every record of the SD file with its listed fields, then the end and the close. */
static void importSdFile(const char* path)
{
    static const char* const names[] = {"benzene", "toluene", "ethanol"};
    static const char* const ids[] = {"1", "2", "3"};
    char line[64];
    int records = 0;

    /* Each entry names a property and then its column, so "ID id" reads property ID into column
       id. The result is the number of entries, and the getters below count them from 0. */
    expectInt("field list", zoltaImportParseFieldList("NAME name, ID id"), 2);
    expectText("first column", zoltaImportGetColumnName(0), "name");
    expectText("second property", zoltaImportGetPropertyName(1), "ID");
    expectInt("open", zoltaSDFImportOpen(path), 1);
    /* The limit of 3 keeps the index inside the two tables. A file with more records still fails,
       because the end check after the loop then does not get its 1. */
    while (zoltaSDFImportEOF() == 0 && records < 3)
    {
        const char* record = zoltaSDFImportGetNext();
        if (record == NULL)
        {
            fprintf(stderr, "record %d: %s\n", records, zoltaGetError());
            failures++;
            /* Leaves the loop after a failed read, because the checks below need a record. */
            break;
        }
        /* The first line of a record holds the molecule's name, so the same name is checked in the
           structure and in the listed field. */
        expectText("record name line", firstLine(record, line, sizeof line), names[records]);
        expectText("listed name", zoltaImportGetPropertyValue(0), names[records]);
        expectText("listed id", zoltaImportGetPropertyValue(1), ids[records]);
        expectText("named field", zoltaSDFImportGetProperty("ID"), ids[records]);
        records++;
    }
    expectInt("records", records, 3);
    expectInt("end", zoltaSDFImportEOF(), 1);
    /* Reading at the end gives NULL with an error text, so callers can tell it from a record. */
    expectInt("read past the end", zoltaSDFImportGetNext() == NULL, 1);
    expectText("end error", zoltaGetError(), "SDF loader: end of stream");
    /* Return values differ here: open answers 1 on success and -1 on failure, while close answers
       0 on success. */
    expectInt("close", zoltaSDFImportClose(), 0);
    expectInt("missing file", zoltaSDFImportOpen(""), -1);
}

/* A substructure search with text targets: a match, a miss and an unreadable target. */
static void substructureSearch(void)
{
    /* Each option is set although the value is 0, because unset is not the same as off: the
       molecule guard refuses to go on while either of the first two has never been set. */
    static const char* const flags[] = {"treat-x-as-pseudoatom", "ignore-closing-bond-direction-mismatch",
                                        "ignore-stereocenter-errors", "stereochemistry-bidirectional-mode",
                                        "stereochemistry-detect-haworth-projection", "ignore-cistrans-errors"};
    size_t i;
    for (i = 0; i < sizeof flags / sizeof flags[0]; i++)
        expectInt(flags[i], zoltaSetConfigInt(flags[i], 0), 1);
    expectInt("setup", pexalSetupMatch("SUB", "c1ccccc1", ""), 1);
    /* Three outcomes are kept apart: 1 for a match, 0 for a miss and -1 for a target that cannot
       be read. The length is that of the text without its terminating zero. */
    expectInt("toluene", pexalMatchTarget("Cc1ccccc1", 9), 1);
    expectInt("ethanol", pexalMatchTarget("CCO", 3), 0);
    expectInt("unreadable", pexalMatchTarget("C1CC(", 5), -1);
}

int main(int argc, char** argv)
{
    zolta_session_id id = zoltaAllocateSessionID();
    const char* data = NULL;
    int length = 0;
    int value = -1;

    /* 0 is the session of threads that never chose one, so an allocated id must differ from it. */
    expectInt("allocated id is not 0", id != 0, 1);
    zoltaSetSessionID(id);
    expectInt("session id", (long long)zoltaGetSessionID(), (long long)id);
    zoltaSetErrorHandler(countingHandler, NULL);

    expectInt("set context", zoltaSetContext(0), 1);
    expectInt("set timeout", zoltaSetConfigInt("timeout", 1500), 1);
    /* Option names ignore case and treat '-' and '_' alike, so values are set under one spelling
       and read back under another. */
    expectInt("get timeout", zoltaGetConfigInt("TIMEOUT", &value), 1);
    expectInt("timeout value", value, 1500);
    /* A flag stores only on or off, so the 7 written here is read back as 1. */
    expectInt("set flag", zoltaSetConfigInt("ignore-bad-valence", 7), 1);
    expectInt("get flag", zoltaGetConfigInt("ignore_bad_valence", &value), 1);
    expectInt("flag value", value, 1);
    /* The length of 5 covers the four digits and the terminating zero, and reading gives the same
       5 back. */
    expectInt("set mode", zoltaSetConfigBin("ct-format-mode", "3000", 5), 1);
    expectInt("get mode", zoltaGetConfigBin("CT_FORMAT_MODE", &data, &length), 1);
    expectText("mode text", data, "3000");
    expectInt("mode length", length, 5);

    expectInt("unknown option refused", zoltaSetConfigInt("no-such-option", 1), 0);
    expectText("error text", zoltaGetError(), "zolta: Unknown parameter name: 'no-such-option'");
    /* Exactly one call has failed up to here. Further failing calls have to come after this check,
       as the refused rule and the unreadable target do. */
    expectInt("handler calls", handlerCalls, 1);

    /* This call returns 0 on success as well, so only the error text shows that the rule was
       refused. */
    expectInt("rule refused, still 0", zoltaAddTautomerRule(0, "N", "O"), 0);
    expectText("rule error", zoltaGetError(), "zolta: tautomer rule index 0 is out of range");

    /* Runs after the context is bound, because the options it sets need one. */
    substructureSearch();

    expectInt("memory test", zoltaCheckMemoryAllocate(300), 1);
    expectInt("memory free", zoltaCheckMemoryFree(), 1);
    expectInt("version text", zoltaGetVersion() != NULL && strncmp(zoltaGetVersion(), "zolta ", 6) == 0, 1);

    if (argc < 2)
    {
        fprintf(stderr, "usage: %s SD-FILE\n", argv[0]);
        /* A run without the SD file counts as failed, so the import checks cannot be left out
           unnoticed. */
        failures++;
    }
    else
    {
        importSdFile(argv[1]);
    }

    zoltaReleaseSessionID(id);

    return failures == 0 ? 0 : 1;
}
