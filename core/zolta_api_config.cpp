// Exported calls: options by name and the tautomer rule table.
#include "api_frame.h"
#include "zolta_api.h"

using namespace zolta;

extern "C" {

int zoltaSetConfigInt(const char* name, int value)
{
    return apiFrame(0, [name, value](ZoltaCore& core) {
        core.setConfigInt(name, value);
        return 1;
    });
}

int zoltaGetConfigInt(const char* name, int* value)
{
    return apiFrame(0, [name, value](ZoltaCore& core) {
        int read = 0;
        core.getConfigInt(name, read);
        // Written only on success, and never through a null pointer the host passed.
        if (value != nullptr)
            *value = read;
        return 1;
    });
}

int zoltaSetConfigBin(const char* name, const char* data, int length)
{
    return apiFrame(0, [name, data, length](ZoltaCore& core) {
        core.setConfigBin(name, data, length);
        return 1;
    });
}

int zoltaGetConfigBin(const char* name, const char** data, int* length)
{
    return apiFrame(0, [name, data, length](ZoltaCore& core) {
        const char* read = nullptr;
        int readLength = 0;
        core.getConfigBin(name, read, readLength);
        if (data != nullptr)
            *data = read;
        if (length != nullptr)
            *length = readLength;
        return 1;
    });
}

// Both answer 0 whether or not they succeeded: the error text and the handler tell.
int zoltaAddTautomerRule(int n, const char* beginText, const char* endText)
{
    return apiFrame(0, [n, beginText, endText](ZoltaCore& core) { return core.addTautomerRule(n, beginText, endText); });
}

int zoltaTautomerRulesReady(void)
{
    return apiFrame(0, [](ZoltaCore& core) { return core.tautomerRulesReady(); });
}

int zoltaClearTautomerRules(void)
{
    return apiFrame(0, [](ZoltaCore& core) {
        core.clearTautomerRules();
        return 1;
    });
}
}
