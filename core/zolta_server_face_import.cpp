// The import readers of the server face, each handed to the session's core.
#include "zolta_core.h"
#include "zolta_server_face.h"

namespace zolta
{
    // Hands the field list lookups and the reading of SDF, RDF and SMILES files to the core. Only
    // the open calls name a file; the EOF, next and close calls take no argument, so the core has
    // to remember the file and its position between calls. Each format has its own group of
    // methods, meant to be used as open, then EOF and next in turn, then close.
    int ZoltaServerFace::importParseFieldList(const char* list)
    {
        return _core->importParseFieldList(list);
    }

    const char* ZoltaServerFace::importGetColumnName(int i)
    {
        return _core->importGetColumnName(i);
    }

    const char* ZoltaServerFace::importGetPropertyName(int i)
    {
        return _core->importGetPropertyName(i);
    }

    // Only the index arrives here, without a range check, and no record is named, so the value
    // comes from what the core holds at that moment.
    const char* ZoltaServerFace::importFindPropertyValue(int i)
    {
        return _core->importFindPropertyValue(i);
    }

    void ZoltaServerFace::sdfImportOpen(const char* fileName)
    {
        _core->sdfImportOpen(fileName);
    }

    void ZoltaServerFace::sdfImportClose()
    {
        _core->sdfImportClose();
    }

    bool ZoltaServerFace::sdfImportEOF()
    {
        return _core->sdfImportEOF();
    }

    const char* ZoltaServerFace::sdfImportGetNext()
    {
        return _core->sdfImportGetNext();
    }

    void ZoltaServerFace::rdfImportOpen(const char* fileName)
    {
        _core->rdfImportOpen(fileName);
    }

    void ZoltaServerFace::rdfImportClose()
    {
        _core->rdfImportClose();
    }

    bool ZoltaServerFace::rdfImportEOF()
    {
        return _core->rdfImportEOF();
    }

    const char* ZoltaServerFace::rdfImportGetNext()
    {
        return _core->rdfImportGetNext();
    }

    void ZoltaServerFace::smilesImportOpen(const char* fileName)
    {
        _core->smilesImportOpen(fileName);
    }

    void ZoltaServerFace::smilesImportClose()
    {
        _core->smilesImportClose();
    }

    bool ZoltaServerFace::smilesImportEOF()
    {
        return _core->smilesImportEOF();
    }

    const char* ZoltaServerFace::smilesImportGetNext()
    {
        return _core->smilesImportGetNext();
    }

    // Takes no record either, so the id depends on how far the SMILES reading has got.
    const char* ZoltaServerFace::smilesImportGetId()
    {
        return _core->smilesImportGetId();
    }
}
