// MoleculeAutoLoader: reads one molecule or query molecule from input of unknown format
// (base64, gzip, line-packed Molfile, SD text, SMILES/SMARTS and the other structure
// formats) by trying the formats in a fixed order. The search cartridge reads every
// structure it is given through this class.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "base/properties_map.h"
#include "formats/loader_options.h"
#include "molecule/aromaticity_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class Scanner;
    class BaseMolecule;
    class QueryMolecule;
    class MonomerTemplateLibrary;

    // The LoaderOptions members are option fields of the loader, handed to the reader it
    // chooses.
    class MoleculeAutoLoader : public LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule auto loader: ");

        // Gzip input is inflated into memory; past this many bytes the load fails (or past
        // max_input_size, when that is set and smaller).
        static constexpr int MAX_INFLATED_SIZE = 0x4000000;
        // Gzip (or base64) inside gzip is detected again by an inner loader; this bounds
        // how many such layers are unpacked.
        static constexpr int MAX_GZIP_NESTING = 4;

        // Reads from the caller's scanner, which must outlive the loader.
        explicit MoleculeAutoLoader(Scanner& scanner);
        // Read in place: buf (or str) must outlive the loader.
        explicit MoleculeAutoLoader(const Array<char>& buf);
        explicit MoleculeAutoLoader(const char* str);
        ~MoleculeAutoLoader();

        MoleculeAutoLoader(const MoleculeAutoLoader&) = delete;
        MoleculeAutoLoader& operator=(const MoleculeAutoLoader&) = delete;

        // A container's index error or a standard library failure that a reader leaves
        // behind on bad input is this class's error, with the same text.
        void loadMolecule(BaseMolecule& mol, MonomerTemplateLibrary* library = nullptr);
        // The library is not used: queries are read without one.
        void loadQueryMolecule(QueryMolecule& mol, MonomerTemplateLibrary* library = nullptr);

        // Reads an InChI text into a molecule. The InChI reader lives in a later area, which
        // installs it here; until then InChI input is refused.
        using InchiReader = void (*)(const char* inchi, BaseMolecule& mol);
        static void setInchiReader(InchiReader reader);
        // Reads an English chemical name (tried when a text is no SMILES); installed the
        // same way, and until then names are refused.
        using ChemicalNameReader = void (*)(const char* name, BaseMolecule& mol);
        static void setChemicalNameReader(ChemicalNameReader reader);
        // Reads an editor JSON document from the scanner's position with the loader's
        // options and absolute-stereo override, arrows refused; installed the same way, and
        // until then editor JSON is refused.
        using EditorJsonReader = void (*)(Scanner& input, BaseMolecule& mol, const LoaderOptions& options,
                                          int absStereoOverride);
        static void setEditorJsonReader(EditorJsonReader reader);
        // Reads a CDX drawing (binary: the scanner is behind the 22-byte header) or a
        // CDXML text from the scanner's position, arrows refused; installed the same way,
        // and until then CDX and CDXML are refused.
        using CdxReader = void (*)(Scanner& input, BaseMolecule& mol, const LoaderOptions& options, bool binary);
        static void setCdxReader(CdxReader reader);
        // Reads a biopolymer sequence from the scanner's position, after its prefix: kind is
        // "RNA", "DNA", "PEPTIDE", "IDT" or "HELM". The library is the caller's, or null for
        // the built-in templates. Installed the same way; until then sequences are refused.
        using SequenceReader = void (*)(Scanner& input, BaseMolecule& mol, const char* kind,
                                        MonomerTemplateLibrary* library, const LoaderOptions& options);
        static void setSequenceReader(SequenceReader reader);

        LoaderOptions getOptions() const;
        void setOptions(const LoaderOptions& options);

        // MIME types and "auto" to the short format names; other hints pass unchanged.
        static std::string normalizeInputFormat(const std::string& hint);
        // Rebuilds Molfile text from the line-packed form (a length byte 0..90, then the
        // line); true when the input holds a complete Molfile. The scanner stays in place.
        static bool tryMDLCT(Scanner& scanner, Array<char>& out);
        // The rest of the input, inflated when it is gzip data, with a NUL appended.
        // Inflation stops with an error past limit bytes (a positive limit no larger than
        // MAX_INFLATED_SIZE; others mean MAX_INFLATED_SIZE).
        static void readAllDataToString(Scanner& scanner, Array<char>& out, int limit = MAX_INFLATED_SIZE);
        // Fails with this class's error when the input from the scanner's position on, or
        // the inflated input, is longer than max_size bytes (0 or less: no limit).
        static void checkInputSize(Scanner& scanner, int max_size);
        // RFC 4648 alphabet, a length that is a non-zero multiple of four, "=" only in the
        // last one or two places. The reaction detector shares it.
        static bool isBase64(const Array<char>& text);
        // When the input from the scanner's position on is at least 8 bytes long and, after a
        // "base64::" prefix and with its line breaks dropped, is base64 text: a scanner over
        // the decoded bytes, which reads from text (so text must outlive it). Null otherwise.
        // The scanner stays in place. The reaction detector shares it.
        static std::unique_ptr<Scanner> decodeBase64(Scanner& scanner, Array<char>& text);

        // Options, set between construction and loading, beside those of the record.
        bool ignore_cistrans_errors;
        bool ignore_closing_bond_direction_mismatch;
        bool strict_smarts_aliphatic;
        int abs_stereo_override;
        bool dearomatize_on_load;
        AromaticityOptions arom_options;
        // The format hint: a short name ("mol", "smi", "cml"...), a MIME type or empty.
        std::string input_format;
        // Input longer than this many bytes is refused before it is read, and gzip input
        // once it inflates past it; 0 (the default) leaves only MAX_INFLATED_SIZE.
        int max_input_size;

        // The data items of the last SD record read.
        PropertiesMap properties;

    protected:
        void _init();
        void _loadMolecule(BaseMolecule& mol, MonomerTemplateLibrary* library);

    private:
        static void _inflate(Scanner& source, Array<char>& out, int limit);

        void _failOnBlankInput();
        void _loadFromGzip(Scanner& probe, BaseMolecule& mol);
        void _loadMolfileText(Scanner& scanner, BaseMolecule& mol, MonomerTemplateLibrary* library);
        bool _tryEditorJson(bool required);
        void _loadSmiles(BaseMolecule& mol, bool autoMode, bool smiHint);
        void _loadSdf(BaseMolecule& mol, MonomerTemplateLibrary* library);
        static void _loadYcm(Scanner& in, BaseMolecule& mol);

        void _loadCdx(Scanner& input, BaseMolecule& mol, bool binary);
        // Readers of formats this toolkit does not read yet: each fails with an error
        // naming the format.
        void _loadCml(BaseMolecule& mol, long long start);
        void _loadEditorJson(BaseMolecule& mol);
        void _loadSequence(BaseMolecule& mol, const char* kind, MonomerTemplateLibrary* library);
        static void _loadInchi(BaseMolecule& mol, const Array<char>& inchi);
        static void _loadChemicalName(BaseMolecule& mol, const Array<char>& name);

        Scanner* _scanner;
        std::unique_ptr<Scanner> _own_scanner;
        int _gzip_nesting = 0;
    };
}
