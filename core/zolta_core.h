// ZoltaCore: the state of one session of the cartridge core (error and warning texts, the
// bound options context, the result buffer, indexing state) and every operation on it.
// The server layer owns one per call; the C API keeps one per session id.
#pragma once

#include <memory>

#include "base/array.h"

namespace velmor
{
    class RdfLoader;
    class Scanner;
    class SdfLoader;
    class StringPool;
}

namespace zolta
{
    class ZoltaContext;
    class PexalContext;
    class TovanContext;

    class ZoltaCore
    {
    public:
        using ErrorHandler = void (*)(const char* message, void* context);

        ZoltaCore();
        ~ZoltaCore();

        ZoltaCore(const ZoltaCore&) = delete;
        ZoltaCore& operator=(const ZoltaCore&) = delete;

        // Fresh state for a newly allocated session id; the bound options are reset first.
        void resetSession();
        void resetIndexing();

        // The name of a structure text (the word after a one-line SMILES, the header line of
        // a Molfile or Rxnfile), NUL-terminated in the result buffer.
        const char* getNameCore(const char* buffer, int length);

        // Options by name; every one needs a bound context ("context not set").
        void setConfigInt(const char* name, int value);
        void getConfigInt(const char* name, int& value);
        void setConfigBin(const char* name, const char* data, int length);
        void getConfigBin(const char* name, const char*& data, int& length);

        // Rule n (1..31) from the texts of its two ends; returns 0 as the C API does.
        int addTautomerRule(int n, const char* beginText, const char* endText);
        int tautomerRulesReady();
        void clearTautomerRules();

        // Milliseconds for the matchers; 0 (no limit) without a context or a positive value.
        int getTimeout() const;

        ZoltaContext& context();
        // The bound molecule and reaction contexts ("context not set" when unbound).
        PexalContext& pexalContext();
        TovanContext& tovanContext();
        // Run first by a molecule search setup and by every molecule conversion: both
        // contexts bound and the two loader switches that every structure reads set.
        void pexalCheckContext();

        velmor::Array<char> error;
        velmor::Array<char> warning;

        ErrorHandler error_handler = nullptr;
        void* error_handler_context = nullptr;

        // Not owned: the server layer or the context registry owns it.
        ZoltaContext* bound_context = nullptr;
        PexalContext* bound_pexal = nullptr;
        TovanContext* bound_tovan = nullptr;

        // Every string or byte block that an operation returns lives here until the next
        // operation that writes it.
        velmor::Array<char> result;

        // Text of the record being prepared, from indexBegin to the next indexing reset.
        std::unique_ptr<velmor::Array<char>> record_text;
        int record_id = -1;

        bool skip_fingerprint = false;

        int molecule_search_type = 0;
        int reaction_search_type = 0;

        int sub_screening_max_bits = 0;
        int sim_screening_pass_mark = 0;

        // Block of the memory self-test; byte i holds i modulo 256.
        std::unique_ptr<unsigned char[]> test_block;

        // Import readers: one open import file shared by the SD, RD and SMILES readers.
        // Opening or closing any of them ends whatever import was open, so that no reader
        // outlives the file it reads.
        int importParseFieldList(const char* list);
        const char* importGetColumnName(int i);
        const char* importGetPropertyName(int i);
        const char* importGetPropertyValue(int i);
        void sdfImportOpen(const char* fileName);
        void sdfImportClose();
        bool sdfImportEOF();
        const char* sdfImportGetNext();
        const char* sdfImportGetProperty(const char* name);
        void rdfImportOpen(const char* fileName);
        void rdfImportClose();
        bool rdfImportEOF();
        const char* rdfImportGetNext();
        const char* rdfImportGetProperty(const char* name);
        void smilesImportOpen(const char* fileName);
        void smilesImportClose();
        bool smilesImportEOF();
        const char* smilesImportGetNext();
        // The id after the SMILES (and its extension block) of the last line read; null
        // when the line has none.
        const char* smilesImportGetId();
        void importCloseAll();

        // Entry i of the field list is property name i with column name i.
        std::unique_ptr<velmor::StringPool> import_property_names;
        std::unique_ptr<velmor::StringPool> import_column_names;
        std::unique_ptr<velmor::Scanner> import_file;
        std::unique_ptr<velmor::SdfLoader> sdf_reader;
        std::unique_ptr<velmor::RdfLoader> rdf_reader;
        // Made only for a gzip-compressed SMILES file.
        std::unique_ptr<velmor::Scanner> gzip_stream;
        // Not owned: the import file or the gzip stream; null when no SMILES import is open.
        velmor::Scanner* smiles_source = nullptr;
    };
}
