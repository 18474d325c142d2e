// Exported calls: the import field list and the SD, RD and SMILES import readers.
#include "api_frame.h"
#include "zolta_api.h"

using namespace zolta;

extern "C" {

int zoltaImportParseFieldList(const char* list)
{
    // The core's own result is passed on; -1 stands for a call that threw.
    return apiFrame(-1, [list](ZoltaCore& core) { return core.importParseFieldList(list); });
}

const char* zoltaImportGetColumnName(int i)
{
    // A failure here gives a non-null text, so a null test does not detect it; the session's error
    // text does. The property name below behaves alike.
    return apiFrame<const char*>("", [i](ZoltaCore& core) { return core.importGetColumnName(i); });
}

const char* zoltaImportGetPropertyName(int i)
{
    return apiFrame<const char*>("", [i](ZoltaCore& core) { return core.importGetPropertyName(i); });
}

const char* zoltaImportGetPropertyValue(int i)
{
    // Unlike the two name calls, a failure gives null.
    return apiFrame<const char*>(nullptr, [i](ZoltaCore& core) { return core.importGetPropertyValue(i); });
}

int zoltaSDFImportOpen(const char* fileName)
{
    // Success is 1 here but 0 in the matching close call, so a host should test for a negative
    // result rather than for zero or nonzero.
    return apiFrame(-1, [fileName](ZoltaCore& core) {
        core.sdfImportOpen(fileName);
        return 1;
    });
}

int zoltaSDFImportClose(void)
{
    return apiFrame(-1, [](ZoltaCore& core) {
        core.sdfImportClose();
        return 0;
    });
}

int zoltaSDFImportEOF(void)
{
    // Three answers: 1 at the end, 0 while records remain, -1 on failure. As -1 is also nonzero, a
    // loop that runs while the result is 0 stops on an error too.
    return apiFrame(-1, [](ZoltaCore& core) { return core.sdfImportEOF() ? 1 : 0; });
}

const char* zoltaSDFImportGetNext(void)
{
    // Null reports a failure, so it should be told apart from the end of the file with the EOF
    // call.
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.sdfImportGetNext(); });
}

const char* zoltaSDFImportGetProperty(const char* name)
{
    return apiFrame<const char*>(nullptr, [name](ZoltaCore& core) { return core.sdfImportGetProperty(name); });
}

int zoltaRDFImportOpen(const char* fileName)
{
    // Same result values as the SD calls: 1 for opened, 0 for closed, -1 for a failure of either.
    return apiFrame(-1, [fileName](ZoltaCore& core) {
        core.rdfImportOpen(fileName);
        return 1;
    });
}

int zoltaRDFImportClose(void)
{
    return apiFrame(-1, [](ZoltaCore& core) {
        core.rdfImportClose();
        return 0;
    });
}

int zoltaRDFImportEOF(void)
{
    return apiFrame(-1, [](ZoltaCore& core) { return core.rdfImportEOF() ? 1 : 0; });
}

const char* zoltaRDFImportGetNext(void)
{
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.rdfImportGetNext(); });
}

const char* zoltaRDFImportGetProperty(const char* name)
{
    return apiFrame<const char*>(nullptr, [name](ZoltaCore& core) { return core.rdfImportGetProperty(name); });
}

int zoltaSMILESImportOpen(const char* fileName)
{
    // A failed open gives -2 here, not the -1 of the SD and RD readers. Code shared by the three
    // formats should compare with zero, not with -1.
    return apiFrame(-2, [fileName](ZoltaCore& core) {
        core.smilesImportOpen(fileName);
        return 1;
    });
}

int zoltaSMILESImportClose(void)
{
    return apiFrame(-1, [](ZoltaCore& core) {
        core.smilesImportClose();
        return 0;
    });
}

int zoltaSMILESImportEOF(void)
{
    // Fails with -2 like the open call, while the close call above fails with -1.
    return apiFrame(-2, [](ZoltaCore& core) { return core.smilesImportEOF() ? 1 : 0; });
}

const char* zoltaSMILESImportGetNext(void)
{
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.smilesImportGetNext(); });
}

const char* zoltaSMILESImportGetId(void)
{
    // Null on failure, as for the record text.
    return apiFrame<const char*>(nullptr, [](ZoltaCore& core) { return core.smilesImportGetId(); });
}
}
