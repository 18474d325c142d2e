/*
 * Loads a structure file into a table, one record to a row, through SPI. The base class keeps the
 * columns, their types and the values of the current record, while the subclasses at the end
 * supply the file format through hasNext and readColumn. Construction connects to SPI and opens
 * the file, then init must fix the columns and types before import loops over the records. Column
 * 0 is the structure and later columns are data fields. A field that can't be read becomes NULL
 * with a warning, a failed conversion skips the record, and a server error during an insert ends
 * the import.
 */
#include "pg_zolta_import_handler.h"

#include <cstring>
#include <string>

#include "base/array_output.h"
#include "pg_common/zolta_pg_cursor.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_identifier.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_server_face.h"

namespace zolta
{
    namespace
    {
        bool isEmpty(const char* text)
        {
            return text == nullptr || text[0] == 0;
        }

        // A server error ends the import (the caller's transaction undoes every row).
        int insertRow(const char* sql, int count, Oid* types, Datum* values, const char* nulls)
        {
            // PostgreSQL raises errors with longjmp, and a local changed after setjmp has a
            // reliable value afterwards only if it is volatile.
            volatile int result = 0;
            zoltaPgGuardedCall<ZoltaPgError>("can not import all the structures: SQL error: %s", [&] {
                // The false says that the statement is not read-only, which an INSERT needs; the 1
                // is SPI's row limit.
                result = SPI_execute_with_args(sql, count, types, values, nulls, false, 1);
            });
            // SPI reports some failures as a negative code instead of raising an error. Those come
            // back here as a plain result, and import decides what to do with them.
            return result;
        }

        // The DETAIL line of a message about one record of the file, counted from 1.
        std::string recordDetail(int record)
        {
            return "Record " + std::to_string(record) + " of the file.";
        }

        const char* plural(int count, const char* one, const char* many)
        {
            return count == 1 ? one : many;
        }

        // Gives a new holder for one value of one column. The types accepted here must stay the
        // same as those in _checkColumnTypes: a type added only there would pass init and then
        // throw at the first record.
        std::unique_ptr<ZoltaImportHandler::ImportData> makeData(unsigned int type)
        {
            switch (type)
            {
            case TEXTOID:
            case BYTEAOID:
                return std::make_unique<ZoltaImportHandler::ImportTextData>(type == TEXTOID);
            case INT4OID:
                return std::make_unique<ZoltaImportHandler::ImportInt4Data>();
            case INT8OID:
                return std::make_unique<ZoltaImportHandler::ImportInt8Data>();
            default:
                throw ZoltaPgError("internal error: unknown data type %u", type);
            }
        }
    }

    uintptr_t ZoltaImportHandler::ImportTextData::getData(bool& present)
    {
        // Text and bytea datums are pointers, so 0 can't be a real value and can stand for NULL.
        present = _text.datum() != 0;
        return _text.datum();
    }

    void ZoltaImportHandler::ImportTextData::setData(const char* text)
    {
        // A null pointer means that the record has no such value. For a text column strlen sets
        // the length, so the value ends at its first zero byte.
        if (text == nullptr)
            _text.clear();
        else if (_isText)
            _text.initFromOutputText(text, static_cast<int>(std::strlen(text)));
        else
            _text.initFromString(text);
    }

    uintptr_t ZoltaImportHandler::ImportInt4Data::getData(bool& present)
    {
        // Unlike a pointer, an integer datum of 0 is a real value, so a flag of its own tells NULL
        // from 0.
        present = _present;
        return present ? Int32GetDatum(_value) : 0;
    }

    void ZoltaImportHandler::ImportInt4Data::setData(const char* text)
    {
        // Cleared before parsing, so that a failed parse leaves the holder without a value. Text
        // such as "abc" raises a server error, which the guarded call turns into a ZoltaPgError.
        _present = false;
        if (text == nullptr)
            return;
        volatile int value = 0;
        zoltaPgGuardedCall<ZoltaPgError>("error while converting to int32: %s", [&] {
            value = pg_strtoint32(text);
        });
        _value = value;
        _present = true;
    }

    uintptr_t ZoltaImportHandler::ImportInt8Data::getData(bool& present)
    {
        present = _present;
        return present ? Int64GetDatum(_value) : 0;
    }

    // Works as ImportInt4Data does, with the 64-bit range: "3000000000" is above the int32 maximum
    // of 2147483647 and fails for an integer column, but is stored here.
    void ZoltaImportHandler::ImportInt8Data::setData(const char* text)
    {
        _present = false;
        if (text == nullptr)
            return;
        volatile long long value = 0;
        zoltaPgGuardedCall<ZoltaPgError>("error while converting to int64: %s", [&] {
            value = pg_strtoint64(text);
        });
        _value = value;
        _present = true;
    }

    ZoltaImportHandler::ZoltaImportHandler(unsigned int functionOid, bool parseFieldList, const char* functionName)
        : ZoltaSessionHandler(functionOid), _parseFieldList(parseFieldList)
    {
        setFunctionName(functionName);
        // The connection stays open for the life of the handler, because both the type query in
        // init and the inserts in import run through it.
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not connect to SPI: %s", [&] {
            SPI_connect();
        });
    }

    // The values live in SPI's memory, so they go before the connection is finished.
    ZoltaImportHandler::~ZoltaImportHandler()
    {
        _values.clear();
        // A destructor must not throw, least of all while another exception unwinds the stack, so
        // a failure here is only a warning. A subclass destructor runs before this one, so the
        // file is closed before SPI is finished.
        zoltaPgGuardedCallOrWarn("internal error: can not finish SPI: %s", [&] {
            SPI_finish();
        });
    }

    // Must run before import, which relies on the table, columns and types set here. For SDF and
    // RDF, fieldList is a list of pairs; for SMILES it is the name of a single column.
    void ZoltaImportHandler::init(const char* table, const char* column, const char* fieldList)
    {
        if (isEmpty(table))
            throw ZoltaPgError("can not import structures: %s is empty", "table name");
        if (isEmpty(column))
            throw ZoltaPgError("can not import structures: %s is empty", "column name");
        if (fieldList == nullptr)
            fieldList = "";
        std::string field;
        // Checked before the core parses the list, so that a data field without a column stops the
        // import with a message that names the field.
        if (_parseFieldList && findImportFieldWithoutColumn(fieldList, field))
            throw ZoltaPgError("can not import structures: the data field '%s' has no column name "
                               "(the list is pairs of a data field and a column: 'FIELD column, FIELD column')",
                               field.c_str());
        _columns.clear();
        // The structure column must come first, since readColumn treats index 0 as the structure.
        // The type stays 0 until _checkColumnTypes fills it in.
        _columns.push_back(ZoltaImportColumn{column, 0});
        // With the list "NAME title, MW weight" the columns become the structure, title and
        // weight, so column 2 takes the core's property 1. Without list parsing, a non-empty
        // fieldList is taken whole as the one extra column, and an empty one leaves the structure
        // alone.
        if (_parseFieldList)
        {
            const int count = core.importParseFieldList(fieldList);
            for (int i = 0; i < count; i++)
                _columns.push_back(ZoltaImportColumn{core.importGetColumnName(i), 0});
        }
        else if (fieldList[0] != 0)
            _columns.push_back(ZoltaImportColumn{fieldList, 0});
        _table = table;
        // Sized to match _columns, because getNextData sets these flags by column index.
        _fieldSeen.assign(_columns.size(), false);
        // Comes last because its query is built from _table and _columns.
        _checkColumnTypes();
    }

    // Meant to be called from the constructor body of a subclass. By then the object has the
    // subclass's type, so the virtual label() finds its override; from the base constructor it
    // would be a call to the base's own version.
    void ZoltaImportHandler::openReader(const char* fileName, const std::function<void()>& open)
    {
        try
        {
            open();
        }
        catch (const ZoltaPgCanceled&)
        {
            // A cancel passes unchanged, so that it is not reported as a file that failed to open.
            throw;
        }
        catch (const velmor::Exception& e)
        {
            // The server, not the client, opens the file, from its own working directory.
            if (fileName[0] != '/')
                throw ZoltaPgError("%s: %s (a relative file name is taken from the server's data directory, "
                                   "SHOW data_directory; give the full path of a file on the server)",
                                   label(), e.message());
            throw ZoltaPgError("%s: %s", label(), e.message());
        }
        catch (...)
        {
            throw ZoltaPgError("%s: zolta unknown error", label());
        }
    }

    void ZoltaImportHandler::_reportFieldsNoRecordHas()
    {
        // Starts at 1 because column 0 is the structure and not a data field. The core counts
        // properties from 0, so column i has the name of property i - 1.
        for (size_t i = 1; i < _columns.size(); i++)
            if (!_fieldSeen[i])
                zolta::zoltaPgReport(WARNING, "%s: no record has the data field %s; the column %s is NULL in every row",
                                     warningLabel(), core.importGetPropertyName(static_cast<int>(i) - 1),
                                     _columns[i].name.c_str());
    }

    // Learns the column types from a query that returns no rows, since the result's description is
    // enough. A wrong table or column name therefore fails here, before anything is inserted. For
    // table t with columns m and w the text amounts to SELECT m, w FROM t LIMIT 0.
    void ZoltaImportHandler::_checkColumnTypes()
    {
        velmor::Array<char> sql;
        {
            velmor::ArrayOutput out(sql);
            out.writeString("SELECT ");
            for (size_t i = 0; i < _columns.size(); i++)
            {
                if (i > 0)
                    out.writeString(", ");
                ZoltaPgIdentifier::append(out, _columns[i].name.c_str(), 1);
            }
            out.writeString(" FROM ");
            ZoltaPgIdentifier::append(out, _table.c_str(), 3);
            out.writeString(" LIMIT 0");
            out.writeChar(0);
        }
        // The text goes in as an argument of "%s", so a percent sign inside a table or column name
        // is not taken as a format.
        ZoltaPgCursor cursor("%s", sql.ptr());
        cursor.fetch();
        for (size_t i = 0; i < _columns.size(); i++)
        {
            const unsigned int type = cursor.getArgOid(static_cast<int>(i));
            // The OIDs are compared exactly, so a related type such as varchar is refused as well.
            // Refusing here spares the user an import that stops at its first record.
            if (type != TEXTOID && type != BYTEAOID && type != INT4OID && type != INT8OID)
                throw ZoltaPgError("can not import a structure: unsupported column '%s' type (type OID %u); "
                                   "supported values: 'text', 'bytea', 'integer', 'bigint'",
                                   _columns[i].name.c_str(), type);
            _columns[i].type = type;
        }
    }

    // Fills _values with one holder for each column. The record number serves only for the DETAIL
    // line of the warnings; the reader keeps its own position in the file.
    void ZoltaImportHandler::getNextData(int record)
    {
        const std::string detail = recordDetail(record);
        // Frees the previous record's values, so datums taken from them must no longer be in use.
        _values.clear();
        for (size_t i = 0; i < _columns.size(); i++)
        {
            const char* text = nullptr;
            try
            {
                // Reading column 0 moves the reader to the next record, and the later columns then
                // ask for fields of that same record, so the columns must be read in ascending
                // order. When column 0 fails, its value is NULL and the remaining fields are still
                // tried.
                text = readColumn(static_cast<int>(i));
            }
            catch (const ZoltaPgCanceled&)
            {
                throw;
            }
            catch (const velmor::Exception& e)
            {
                zolta::zoltaPgReportDetail(WARNING, detail.c_str(), "%s: %s", warningLabel(), e.message());
                text = nullptr;
            }
            catch (...)
            {
                zolta::zoltaPgReportDetail(WARNING, detail.c_str(), "%s: zolta unknown error", warningLabel());
                text = nullptr;
            }
            // Set before the conversion, so a field whose text turns out to be no valid number
            // still counts as present in the file.
            if (text != nullptr)
                _fieldSeen[i] = true;
            // A holder is added even for a missing value, which keeps _values[i] in step with
            // _columns[i]. The conversion stands outside the try block, so its failure leaves this
            // method and costs the whole record, not just the field.
            std::unique_ptr<ImportData> data = makeData(_columns[i].type);
            data->setData(text);
            _values.push_back(std::move(data));
        }
    }

    void ZoltaImportHandler::import()
    {
        const int count = static_cast<int>(_columns.size());
        // Built once; the values travel as parameters, never inside the text.
        velmor::Array<char> statement;
        {
            // For table t with columns m and w this gives INSERT INTO t (m, w) VALUES ($1, $2).
            // The inner scope ends the writer before the text is used.
            velmor::ArrayOutput out(statement);
            out.writeString("INSERT INTO ");
            ZoltaPgIdentifier::append(out, _table.c_str(), 3);
            out.writeString(" (");
            for (int i = 0; i < count; i++)
            {
                if (i > 0)
                    out.writeString(", ");
                ZoltaPgIdentifier::append(out, _columns[i].name.c_str(), 1);
            }
            out.writeString(") VALUES (");
            // SQL parameters count from 1 while the columns count from 0, hence i + 1.
            for (int i = 0; i < count; i++)
                out.printf(i > 0 ? ", $%d" : "$%d", i + 1);
            out.writeString(")");
            out.writeChar(0);
        }
        // The types hold for the whole run, while datums and nulls are overwritten for each
        // record.
        std::vector<Oid> types(count);
        std::vector<Datum> datums(count);
        // SPI wants one character per parameter, 'n' for NULL and a space for a value. The extra
        // element stays 0 and ends the array like a string.
        std::vector<char> nulls(count + 1, 0);
        for (int i = 0; i < count; i++)
            types[i] = _columns[i].type;

        const char* name = functionName.size() > 0 ? functionName.ptr() : "(null)";
        // Counts the records started. Each one ends up either inserted or skipped, so after the
        // loop k equals inserted plus skipped; with 10 records and 2 failures the summary shows
        // 10, 8 and 2.
        int k = 0;
        int inserted = 0;
        int skipped = 0;
        int firstSkipped = 0;
        std::string firstReason;
        // Only the first failure is kept for the summary, as every failure has had its own
        // warning. The reason is copied into a string because an exception's message does not
        // outlive its catch block.
        auto skip = [&](const char* reason) {
            if (skipped++ == 0)
            {
                firstSkipped = k;
                firstReason = reason;
            }
        };
        // A failure that ends the import names the record it came at.
        while (withDetail([&] { return recordDetail(k + 1); },
                          [&] { return labelledCall(label(), [&]() { return hasNext(); }); }))
        {
            // While hasNext runs, the record at hand is k + 1, as in the loop's DETAIL line; from
            // here on it is k.
            k++;
            zolta::zoltaPgReport(DEBUG1, "zolta: %s: processing data entry with index %d", name, k);
            try
            {
                getNextData(k);
            }
            catch (const ZoltaPgCanceled&)
            {
                // Must stand before the general handler, or a cancel could be counted as a bad
                // record and the import would go on.
                throw;
            }
            catch (const velmor::Exception& e)
            {
                zolta::zoltaPgReportDetail(WARNING, recordDetail(k).c_str(), "can not import a structure: %s",
                                           e.message());
                skip(e.message());
                // After a failed conversion _values may hold fewer entries than there are columns,
                // so the code below must not index it.
                continue;
            }
            for (int i = 0; i < count; i++)
            {
                bool present = false;
                // A text or bytea datum comes from its holder in _values, which therefore has to
                // live until the insert is done.
                datums[i] = _values[i]->getData(present);
                nulls[i] = present ? ' ' : 'n';
            }
            // Adds the record number to a server error, which still leaves import and ends it.
            const int result = withDetail(
                [&] { return recordDetail(k); },
                [&] { return insertRow(statement.ptr(), count, types.data(), datums.data(), nulls.data()); });
            // Only SPI's negative result codes arrive here. They cost one record, whereas an error
            // raised by the server has already left the loop as an exception.
            if (result < 0)
            {
                zolta::zoltaPgReportDetail(WARNING, recordDetail(k).c_str(),
                                           "can not insert a structure into a table: %s",
                                           SPI_result_code_string(result));
                skip(SPI_result_code_string(result));
            }
            else
                inserted++;
            if (k % 1000 == 0)
                zolta::zoltaPgReport(NOTICE, "zolta.import: %d structures processed", k);
        }
        // An empty file is left out, because without records every data field would be reported as
        // missing. The SMILES import has no named data fields to report.
        if (_parseFieldList && k > 0)
            _reportFieldsNoRecordHas();
        if (skipped == 0)
            zolta::zoltaPgReport(NOTICE, "%s: %d %s read, %d %s inserted, 0 records skipped", warningLabel(), k,
                                 plural(k, "record", "records"), inserted, plural(inserted, "row", "rows"));
        else
            zolta::zoltaPgReport(NOTICE, "%s: %d %s read, %d %s inserted, %d %s skipped (the first: record %d, %s)",
                                 warningLabel(), k, plural(k, "record", "records"), inserted,
                                 plural(inserted, "row", "rows"), skipped, plural(skipped, "record", "records"),
                                 firstSkipped, firstReason.c_str());
    }

    namespace
    {
        // The true passed to the base turns on the parsing of field and column pairs.
        class ZoltaImportSdfHandler : public ZoltaImportHandler
        {
        public:
            ZoltaImportSdfHandler(unsigned int functionOid, const char* fileName)
                : ZoltaImportHandler(functionOid, true, "importSDF")
            {
                // If opening throws, this class's destructor does not run, so no close is
                // attempted, but the finished base part is destroyed and SPI is finished.
                openReader(fileName, [&]() { core.sdfImportOpen(fileName); });
            }
            ~ZoltaImportSdfHandler() override
            {
                // An exception that left a destructor would end the server process, so a failed
                // close becomes a warning.
                try
                {
                    core.sdfImportClose();
                }
                catch (const velmor::Exception& e)
                {
                    zoltaPgGuardWarning("%s: %s", "importSDF close", e.message());
                }
                catch (...)
                {
                    zoltaPgGuardWarning("%s: zolta unknown error", "importSDF close");
                }
            }

        protected:
            bool hasNext() override
            {
                return !core.sdfImportEOF();
            }
            // A data field that the record lacks is NULL in that row, without a word.
            const char* readColumn(int i) override
            {
                return i == 0 ? core.sdfImportGetNext() : core.importFindPropertyValue(i - 1);
            }
            const char* label() const override
            {
                return "importSDF";
            }
            const char* warningLabel() const override
            {
                return "importSDF";
            }
        };

        // Differs from the SDF handler only in the core calls and labels; data fields are found
        // through the same property lookup.
        class ZoltaImportRdfHandler : public ZoltaImportHandler
        {
        public:
            ZoltaImportRdfHandler(unsigned int functionOid, const char* fileName)
                : ZoltaImportHandler(functionOid, true, "importRDF")
            {
                openReader(fileName, [&]() { core.rdfImportOpen(fileName); });
            }
            ~ZoltaImportRdfHandler() override
            {
                try
                {
                    core.rdfImportClose();
                }
                catch (const velmor::Exception& e)
                {
                    zoltaPgGuardWarning("%s: %s", "importRDF close", e.message());
                }
                catch (...)
                {
                    zoltaPgGuardWarning("%s: zolta unknown error", "importRDF close");
                }
            }

        protected:
            bool hasNext() override
            {
                return !core.rdfImportEOF();
            }
            const char* readColumn(int i) override
            {
                // Index 0 advances to the next reaction, so it has to be read before the
                // properties.
                return i == 0 ? core.rdfImportGetNext() : core.importFindPropertyValue(i - 1);
            }
            const char* label() const override
            {
                return "importRDF";
            }
            const char* warningLabel() const override
            {
                return "importRDF";
            }
        };

        // Passes false to the base, so the third SQL argument names one column for the identifier
        // instead of a list of pairs.
        class ZoltaImportSmilesHandler : public ZoltaImportHandler
        {
        public:
            ZoltaImportSmilesHandler(unsigned int functionOid, const char* fileName)
                : ZoltaImportHandler(functionOid, false, "importSMILES")
            {
                openReader(fileName, [&]() { core.smilesImportOpen(fileName); });
            }
            ~ZoltaImportSmilesHandler() override
            {
                try
                {
                    core.smilesImportClose();
                }
                catch (const velmor::Exception& e)
                {
                    zoltaPgGuardWarning("%s: %s", "importSmiles close", e.message());
                }
                catch (...)
                {
                    zoltaPgGuardWarning("%s: zolta unknown error", "importSmiles close");
                }
            }

        protected:
            bool hasNext() override
            {
                return !core.smilesImportEOF();
            }
            const char* readColumn(int i) override
            {
                // Here i is 0 or 1, because init adds at most one column after the structure when
                // no list is parsed.
                return i == 0 ? core.smilesImportGetNext() : core.smilesImportGetId();
            }
            const char* label() const override
            {
                // Errors carry this spelling, while warnings and the summary use the
                // "importSMILES" of warningLabel, so a search of the log has to allow for both.
                return "importSmiles";
            }
            const char* warningLabel() const override
            {
                return "importSMILES";
            }
        };
    }

    // The handler classes sit in an unnamed namespace, so other files can create them only through
    // these factories. The returned handler already has its file open but still needs init.
    std::unique_ptr<ZoltaImportHandler> makeSdfImportHandler(unsigned int functionOid, const char* fileName)
    {
        return std::make_unique<ZoltaImportSdfHandler>(functionOid, fileName);
    }

    std::unique_ptr<ZoltaImportHandler> makeRdfImportHandler(unsigned int functionOid, const char* fileName)
    {
        return std::make_unique<ZoltaImportRdfHandler>(functionOid, fileName);
    }

    std::unique_ptr<ZoltaImportHandler> makeSmilesImportHandler(unsigned int functionOid, const char* fileName)
    {
        return std::make_unique<ZoltaImportSmilesHandler>(functionOid, fileName);
    }
}
