// SQL functions that need no chemistry session beyond a name lookup: getname, and the
// file functions: exportsdf, exportrdf, filetotext, filetoblob.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/file_output.h"
#include "base/file_scanner.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_ct_text.h"
#include "pg_common/zolta_pg_cursor.h"
#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_export_query.h"
#include "pg_common/zolta_pg_file_access.h"
#include "pg_common/zolta_pg_identifier.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"

using zolta::ZoltaPgCommon;
using zolta::ZoltaPgError;
using zolta::ZoltaPgText;

namespace
{
    uintptr_t argument(FunctionCallInfo fcinfo, int number)
    {
        return PG_ARGISNULL(number) ? 0 : PG_GETARG_DATUM(number);
    }

    enum class ExportFormat
    {
        SDF,
        RDF
    };

    // The text is copied as it stands, so it must be a record of the file already: other
    // programs read an SD record's structure as a Molfile, an RD record's as an Rxnfile or
    // a Molfile.
    void requireConnectionTable(ExportFormat format, int row, const ZoltaPgText& structure)
    {
        int size = 0;
        const char* text = structure.getText(size);
        if (zolta::zoltaPgIsMolfile(text, size) || (format == ExportFormat::RDF && zolta::zoltaPgIsRxnfile(text, size)))
            return;
        const std::string detail = zolta::zoltaPgValueDetail("structure", text, size);
        if (format == ExportFormat::SDF)
            throw zolta::ZoltaPgDetailedError(
                ZoltaPgError("can not export structures: the structure of row %d is not a Molfile, which an SD "
                             "file holds",
                             row),
                detail.c_str(),
                "Export a view that converts the column, such as SELECT zolta.molfile(structure) AS molfile, ...");
        throw zolta::ZoltaPgDetailedError(
            ZoltaPgError("can not export structures: the structure of row %d is neither an Rxnfile nor a Molfile, "
                         "which an RD file holds",
                         row),
            detail.c_str(),
            "Export a view that converts the column, such as SELECT zolta.rxnfile(structure) AS rxnfile, ...");
    }

    // Made as COPY TO makes its file: readable by every account (0644), whatever the
    // server's own umask, which keeps the data directory private.
    std::unique_ptr<velmor::FileOutput> createExportFile(const char* file)
    {
        const mode_t previous = umask(S_IWGRP | S_IWOTH);
        try
        {
            auto output = std::make_unique<velmor::FileOutput>(file);
            umask(previous);
            return output;
        }
        catch (...)
        {
            umask(previous);
            throw;
        }
    }

    void exportStructures(FunctionCallInfo fcinfo, ExportFormat format)
    {
        ZoltaPgText table(argument(fcinfo, 0));
        ZoltaPgText column(argument(fcinfo, 1));
        ZoltaPgText further(argument(fcinfo, 2));
        ZoltaPgText fileName(argument(fcinfo, 3));

        const char* file = fileName.getString();
        if (file == nullptr || file[0] == 0)
            throw ZoltaPgError("can not export structures: %s is empty", "file name");
        // Every argument is checked, and the query prepared, before the file is created,
        // so a failed export never truncates an existing file.
        zolta::ZoltaPgExportQuery query(table.getString(), column.getString(), further.getString());
        if (!zolta::ZoltaPgIdentifier::relationExists(table.getString()))
            throw ZoltaPgError("can not export structures: relation \"%s\" does not exist", table.getString());
        zolta::ZoltaPgCursor cursor("%s", query.sql());

        // The file is made once the first row is known to be one of its records (or at the
        // end, for an empty table): an export refused on its first row leaves no file.
        std::unique_ptr<velmor::FileOutput> output;
        const auto open = [&] {
            if (output)
                return;
            output = createExportFile(file);
            if (format == ExportFormat::RDF)
                output->printf("$RDFILE 1\n");
        };
        int row = 0;
        while (cursor.fetch())
        {
            row++;
            ZoltaPgText structure;
            cursor.getText(1, structure);
            requireConnectionTable(format, row, structure);
            open();
            if (format == ExportFormat::RDF)
                output->printf("$MFMT $MIREG %d\n", row);
            output->writeStringCR(structure.getString());
            for (const zolta::ZoltaPgExportQuery::Field& field : query.fields())
            {
                ZoltaPgText value;
                cursor.getText(field.column, value);
                if (format == ExportFormat::SDF)
                {
                    output->printf(">  <%s>\n", field.name.c_str());
                    output->printf("%s\n\n", value.getString());
                }
                else
                {
                    output->printf("$DTYPE %s\n", field.name.c_str());
                    output->printf("$DATUM %s\n", value.getString());
                }
            }
            if (format == ExportFormat::SDF)
                output->printf("\n$$$$\n");
        }
        open();
        output->close();
    }

    // As text, the file's bytes that are not valid in the database encoding are escaped.
    uintptr_t readServerFile(FunctionCallInfo fcinfo, bool asText)
    {
        ZoltaPgText fileName(argument(fcinfo, 0));
        const char* file = fileName.getString();
        if (file == nullptr)
            return 0;
        velmor::FileScanner scanner("%s", file);
        // A text value cannot hold more than the server's largest allocation.
        if (scanner.length() > static_cast<long long>(MaxAllocSize - VARHDRSZ))
            throw ZoltaPgError("can not read file %s: it is larger than a text value can hold", file);
        velmor::Array<char> bytes;
        scanner.readAll(bytes);
        ZoltaPgText result;
        if (asText)
            result.initFromOutputText(bytes.ptr(), bytes.size());
        else
            result.initFromArray(bytes);
        return PointerGetDatum(result.release());
    }
}

extern "C"
{
    PG_FUNCTION_INFO_V1(getname);
    Datum getname(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            ZoltaPgCommon::ZoltaSessionHandler handler(fcinfo->flinfo->fn_oid);
            handler.setFunctionName("getname");
            ZoltaPgText structure(argument(fcinfo, 0));
            uintptr_t name = 0;
            if (!zolta::zoltaPgWarningForm("zolta.getname", [&]() {
                    int size = 0;
                    const char* bytes = structure.getText(size);
                    const char* found = handler.core.getNameCore(bytes, size);
                    ZoltaPgText text;
                    text.initFromOutputText(found, static_cast<int>(std::strlen(found)));
                    name = PointerGetDatum(text.release());
                }))
                isNull = true;
            return name;
        });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(exportsdf);
    Datum exportsdf(PG_FUNCTION_ARGS)
    {
        zolta::zoltaPgRequireFileAccess(zolta::ZoltaPgFileAccess::WRITE);
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            exportStructures(fcinfo, ExportFormat::SDF);
            return 0;
        });
        PG_RETURN_VOID();
    }

    PG_FUNCTION_INFO_V1(exportrdf);
    Datum exportrdf(PG_FUNCTION_ARGS)
    {
        zolta::zoltaPgRequireFileAccess(zolta::ZoltaPgFileAccess::WRITE);
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            exportStructures(fcinfo, ExportFormat::RDF);
            return 0;
        });
        PG_RETURN_VOID();
    }

    PG_FUNCTION_INFO_V1(filetotext);
    Datum filetotext(PG_FUNCTION_ARGS)
    {
        zolta::zoltaPgRequireFileAccess(zolta::ZoltaPgFileAccess::READ);
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t { return readServerFile(fcinfo, true); });
        if (result == 0)
            PG_RETURN_NULL();
        return result;
    }

    PG_FUNCTION_INFO_V1(filetoblob);
    Datum filetoblob(PG_FUNCTION_ARGS)
    {
        zolta::zoltaPgRequireFileAccess(zolta::ZoltaPgFileAccess::READ);
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t { return readServerFile(fcinfo, false); });
        if (result == 0)
            PG_RETURN_NULL();
        return result;
    }
}
