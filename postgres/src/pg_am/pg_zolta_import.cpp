// importsdf, importrdf and importsmiles: a structure file on the server into a table.
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_file_access.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"
#include "pg_zolta_import_handler.h"

namespace
{
    using HandlerFactory = std::unique_ptr<zolta::ZoltaImportHandler> (*)(unsigned int, const char*);

    // Maps SQL NULL to datum 0, which importFile passes on to ZoltaPgText in place of a value.
    uintptr_t argument(FunctionCallInfo fcinfo, int number)
    {
        return PG_ARGISNULL(number) ? 0 : PG_GETARG_DATUM(number);
    }

    void importFile(FunctionCallInfo fcinfo, HandlerFactory factory)
    {
        zolta::ZoltaPgText table(argument(fcinfo, 0));
        zolta::ZoltaPgText column(argument(fcinfo, 1));
        zolta::ZoltaPgText fields(argument(fcinfo, 2));
        zolta::ZoltaPgText fileName(argument(fcinfo, 3));
        // A missing or empty name has to be refused here, because the factory already opens the
        // file.
        const char* file = fileName.getString();
        if (file == nullptr || file[0] == 0)
            throw zolta::ZoltaPgError("can not import structures: %s is empty", "file name");
        // The handler holds an SPI connection and an open file, so its destructor must run even
        // when init or import throws; the unique_ptr sees to that.
        std::unique_ptr<zolta::ZoltaImportHandler> handler = factory(fcinfo->flinfo->fn_oid, file);
        handler->init(table.getString(), column.getString(), fields.getString());
        handler->import();
    }

    Datum runImport(FunctionCallInfo fcinfo, HandlerFactory factory)
    {
        // The right to read files is checked before any argument is read or any file is opened.
        zolta::zoltaPgRequireFileAccess(zolta::ZoltaPgFileAccess::READ);
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            importFile(fcinfo, factory);
            return 0;
        });
        PG_RETURN_VOID();
    }
}

extern "C"
{
    // The three entry points differ only in the factory they pass, which fixes the file format.
    PG_FUNCTION_INFO_V1(importsdf);
    Datum importsdf(PG_FUNCTION_ARGS)
    {
        return runImport(fcinfo, zolta::makeSdfImportHandler);
    }

    PG_FUNCTION_INFO_V1(importrdf);
    Datum importrdf(PG_FUNCTION_ARGS)
    {
        return runImport(fcinfo, zolta::makeRdfImportHandler);
    }

    PG_FUNCTION_INFO_V1(importsmiles);
    Datum importsmiles(PG_FUNCTION_ARGS)
    {
        return runImport(fcinfo, zolta::makeSmilesImportHandler);
    }
}
