/* The C API used from plain C through the shared library: a session, a context, options
   written and read back, and the error text of a refused call. */
#include <stdio.h>
#include <string.h>

#include "zolta_api.h"

static int failures = 0;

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

int main(void)
{
    zolta_session_id id = zoltaAllocateSessionID();
    const char* data = NULL;
    int length = 0;
    int value = -1;

    expectInt("allocated id is not 0", id != 0, 1);
    zoltaSetSessionID(id);
    expectInt("session id", (long long)zoltaGetSessionID(), (long long)id);
    zoltaSetErrorHandler(countingHandler, NULL);

    expectInt("set context", zoltaSetContext(0), 1);
    expectInt("set timeout", zoltaSetConfigInt("timeout", 1500), 1);
    expectInt("get timeout", zoltaGetConfigInt("TIMEOUT", &value), 1);
    expectInt("timeout value", value, 1500);
    expectInt("set flag", zoltaSetConfigInt("ignore-bad-valence", 7), 1);
    expectInt("get flag", zoltaGetConfigInt("ignore_bad_valence", &value), 1);
    expectInt("flag value", value, 1);
    expectInt("set mode", zoltaSetConfigBin("ct-format-mode", "3000", 5), 1);
    expectInt("get mode", zoltaGetConfigBin("CT_FORMAT_MODE", &data, &length), 1);
    expectText("mode text", data, "3000");
    expectInt("mode length", length, 5);

    expectInt("unknown option refused", zoltaSetConfigInt("no-such-option", 1), 0);
    expectText("error text", zoltaGetError(), "zolta: Unknown parameter name: 'no-such-option'");
    expectInt("handler calls", handlerCalls, 1);

    expectInt("rule refused, still 0", zoltaAddTautomerRule(0, "N", "O"), 0);
    expectText("rule error", zoltaGetError(), "zolta: tautomer rule index 0 is out of range");

    expectInt("memory test", zoltaCheckMemoryAllocate(300), 1);
    expectInt("memory free", zoltaCheckMemoryFree(), 1);
    expectInt("version text", zoltaGetVersion() != NULL && strncmp(zoltaGetVersion(), "zolta ", 6) == 0, 1);

    zoltaReleaseSessionID(id);

    return failures == 0 ? 0 : 1;
}
