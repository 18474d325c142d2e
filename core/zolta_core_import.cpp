// ZoltaCore's import readers: the field list, SD and RD files record by record, SMILES
// files line by line (plain or gzip). They split and hand over text only; whoever stores
// the structures loads them.
#include <cstdio>

#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "base/profiling_system.h"
#include "base/string_pool.h"
#include "formats/rdf_loader.h"
#include "formats/sdf_loader.h"
#include "import_field_list.h"
#include "smiles_import_id.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // The caller becomes the owner and keeps the scanner in import_file, because the readers
        // are built on a reference to it.
        std::unique_ptr<Scanner> openImportFile(const char* fileName)
        {
            // The name is used as it is, never as a format.
            return std::make_unique<FileScanner>(ENCODING_ASCII, fileName);
        }

        const char* recordValue(const PropertiesMap& properties, const char* name)
        {
            // A data item read without a value may have no buffer at all.
            const char* value = properties.at(name);
            // Null becomes an empty string, which leaves null free for importFindPropertyValue to
            // mean that the record lacks the field.
            return value != nullptr ? value : "";
        }

        // The reader's record text, NUL-terminated in its own buffer.
        const char* terminatedRecord(Array<char>& data)
        {
            // The zero is added to the reader's own buffer, so afterwards its size is one more
            // than the text length. The returned pointer holds until the reader moves on or is
            // closed.
            data.push(0);
            return data.ptr();
        }
    }

    void ZoltaCore::importCloseAll()
    {
        // The order runs from user to used. smiles_source owns nothing and points at gzip_stream
        // or import_file, so it is cleared first; the gzip stream and the readers work on
        // import_file, so the file goes last. The parsed field list is kept and can serve the next
        // file.
        smiles_source = nullptr;
        gzip_stream.reset();
        rdf_reader.reset();
        sdf_reader.reset();
        import_file.reset();
    }

    int ZoltaCore::importParseFieldList(const char* list)
    {
        // New pools replace the old ones, so names from an earlier list do not mix with this one.
        // Name pointers handed out before must not be used after this call.
        import_property_names = std::make_unique<StringPool>();
        import_column_names = std::make_unique<StringPool>();
        return parseImportFieldList(list, *import_property_names, *import_column_names);
    }

    const char* ZoltaCore::importGetColumnName(int i)
    {
        // A null pool means that importParseFieldList has not been called in this session.
        if (import_column_names == nullptr)
            throw ZoltaError("zolta import list has not been parsed yet");
        return import_column_names->at(i);
    }

    const char* ZoltaCore::importGetPropertyName(int i)
    {
        if (import_property_names == nullptr)
            throw ZoltaError("zolta import list has not been parsed yet");
        return import_property_names->at(i);
    }

    const char* ZoltaCore::importGetPropertyValue(int i)
    {
        // Throws when no field list has been parsed, before the readers are looked at.
        const char* name = importGetPropertyName(i);
        // Each open call closes the other kinds first, so at most one of the two readers exists.
        // During a SMILES import neither does, and the method ends in the exception.
        if (sdf_reader != nullptr)
            return recordValue(sdf_reader->properties, name);
        if (rdf_reader != nullptr)
            return recordValue(rdf_reader->properties, name);
        throw ZoltaError("zolta import has not been initialized yet");
    }

    // Differs from importGetPropertyValue in how it treats a field the record lacks. For a listed
    // field MASS, a record without it gives null, and a record that has it with no value gives an
    // empty string.
    const char* ZoltaCore::importFindPropertyValue(int i)
    {
        const char* name = importGetPropertyName(i);
        const PropertiesMap* properties = nullptr;
        if (sdf_reader != nullptr)
            properties = &sdf_reader->properties;
        else if (rdf_reader != nullptr)
            properties = &rdf_reader->properties;
        else
            throw ZoltaError("zolta import has not been initialized yet");
        return properties->contains(name) ? recordValue(*properties, name) : nullptr;
    }

    void ZoltaCore::sdfImportOpen(const char* fileName)
    {
        // An old reader still refers to the old file, so it has to be gone before import_file is
        // replaced. If opening the new file then throws, no import is left open and later calls
        // report that.
        importCloseAll();
        import_file = openImportFile(fileName);
        sdf_reader = std::make_unique<SdfLoader>(*import_file);
    }

    // Closes whichever import is open, not just an SD one, and does no harm when none is.
    void ZoltaCore::sdfImportClose()
    {
        importCloseAll();
    }

    bool ZoltaCore::sdfImportEOF()
    {
        if (sdf_reader == nullptr)
            throw ZoltaError("zolta import has not been initialized yet");
        return sdf_reader->isEOF();
    }

    const char* ZoltaCore::sdfImportGetNext()
    {
        if (sdf_reader == nullptr)
            throw ZoltaError("zolta import has not been initialized yet");
        {
            // The braces end the timer's scope right after readNext, so adding the terminator is
            // not measured.
            VELMOR_PROFILING_TIMER(read_timer, "sdf_loader.readNext");
            sdf_reader->readNext();
        }
        return terminatedRecord(sdf_reader->data);
    }

    // Looks in the record last read by sdfImportGetNext. The name is given directly, so no parsed
    // field list is needed.
    const char* ZoltaCore::sdfImportGetProperty(const char* name)
    {
        if (sdf_reader == nullptr)
            throw ZoltaError("zolta import has not been initialized yet");
        return recordValue(sdf_reader->properties, name);
    }

    void ZoltaCore::rdfImportOpen(const char* fileName)
    {
        importCloseAll();
        // Keeps the order of sdfImportOpen: the file is stored in import_file first, then the
        // reader is built on it.
        import_file = openImportFile(fileName);
        rdf_reader = std::make_unique<RdfLoader>(*import_file);
    }

    void ZoltaCore::rdfImportClose()
    {
        importCloseAll();
    }

    bool ZoltaCore::rdfImportEOF()
    {
        if (rdf_reader == nullptr)
            throw ZoltaError("zolta import has not been initialized yet");
        return rdf_reader->isEOF();
    }

    // Moves to the next record, which also changes what the property getters return, so values
    // must be taken before the next call.
    const char* ZoltaCore::rdfImportGetNext()
    {
        if (rdf_reader == nullptr)
            throw ZoltaError("zolta import has not been initialized yet");
        rdf_reader->readNext();
        return terminatedRecord(rdf_reader->data);
    }

    const char* ZoltaCore::rdfImportGetProperty(const char* name)
    {
        if (rdf_reader == nullptr)
            throw ZoltaError("zolta import has not been initialized yet");
        return recordValue(rdf_reader->properties, name);
    }

    void ZoltaCore::smilesImportOpen(const char* fileName)
    {
        importCloseAll();
        import_file = openImportFile(fileName);
        // A file shorter than the two magic bytes fails here with the scanner's read error.
        const long long start = import_file->tell();
        // The format is told by content, not by file name. The two bytes are read and the position
        // is put back, so that either reader starts at the first byte. A plain file starting with
        // CC gives 0x43 0x43 and is read directly.
        unsigned char magic[2];
        import_file->read(2, magic);
        import_file->seek(start, SEEK_SET);
        // RFC 1952 magic
        if (magic[0] == 0x1F && magic[1] == 0x8B)
        {
            // The decompressor draws from import_file, so both objects must stay alive while
            // smiles_source points at the stream.
            gzip_stream = std::make_unique<GZipScanner>(*import_file);
            smiles_source = gzip_stream.get();
        }
        else
        {
            smiles_source = import_file.get();
        }
    }

    void ZoltaCore::smilesImportClose()
    {
        importCloseAll();
    }

    bool ZoltaCore::smilesImportEOF()
    {
        if (smiles_source == nullptr)
            throw ZoltaError("SMILES import wasn't initialized");
        // For a gzip file this asks the decompressing stream, not the file beneath it.
        return smiles_source->isEOF();
    }

    const char* ZoltaCore::smilesImportGetNext()
    {
        if (smiles_source == nullptr)
            throw ZoltaError("SMILES import wasn't initialized");
        // The line goes into the shared result buffer, where smilesImportGetId looks for it.
        // Another operation that fills result between the two calls replaces the line.
        smiles_source->readLine(result, true);
        return result.ptr();
    }

    const char* ZoltaCore::smilesImportGetId()
    {
        if (smiles_source == nullptr)
            throw ZoltaError("SMILES import wasn't initialized");
        // Another operation may have left bytes without a terminator in the result buffer.
        if (result.size() == 0 || result.top() != 0)
            result.push(0);
        // Works on whatever result holds now, so it belongs right after smilesImportGetNext. The
        // check above makes sure there is a terminator, and turns an empty buffer into an empty
        // string.
        return smilesImportLineId(result.ptr());
    }
}
