#include "formats/molecule_auto_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/rapidjson_config.h"
#include <rapidjson/reader.h>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/cancellation_poll.h"
#include "base/reader_failures.h"
#include "base/scanner.h"
#include "formats/auto_loader_readers.h"
#include "formats/cml_loader.h"
#include "formats/molfile_loader.h"
#include "formats/sdf_loader.h"
#include "formats/smiles_loader.h"
#include "formats/ycm_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // The signature "VjCD0100" and the rest of the binary CDX header.
    constexpr long long CDX_HEADER_SIZE = 22;

    long long _remaining(Scanner& scanner)
    {
        return scanner.length() - scanner.tell();
    }

    // Compares the next bytes with text and seeks back; false when the input is shorter.
    bool _startsWithBytes(Scanner& scanner, const char* text)
    {
        const int n = static_cast<int>(std::strlen(text));
        if (_remaining(scanner) < n)
            return false;
        return scanner.startsWith(text);
    }

    // A reader that the thread's cancellation handler stopped is not followed by a try of
    // another format, which would only run until the next poll (or, unpolled, to its end).
    bool _cancelRequested()
    {
        const std::shared_ptr<CancellationHandler>& handler = getCancellationHandler();
        return handler && handler->isCancelled();
    }

    // Events of the editor-JSON probe: is the document an object with a "root" member?
    // A reader with handler events rather than a document, in place and recursive: that is
    // the one way through this RapidJSON (1.1.0) whose internal stacks are never pushed,
    // and their first push computes an offset from a null pointer. The nesting bound keeps
    // the recursion short.
    class EditorJsonProbe : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EditorJsonProbe>
    {
    public:
        static constexpr int MAX_DEPTH = 128;

        bool Default()
        {
            _started = true;
            return true;
        }

        bool StartObject()
        {
            if (!_started)
                _object = true;
            return _enter();
        }

        bool EndObject(rapidjson::SizeType)
        {
            _depth--;
            return true;
        }

        bool StartArray()
        {
            return _enter();
        }

        bool EndArray(rapidjson::SizeType)
        {
            _depth--;
            return true;
        }

        bool Key(const char* text, rapidjson::SizeType length, bool)
        {
            if (_depth == 1 && length == 4 && std::memcmp(text, "root", 4) == 0)
                _root = true;
            return true;
        }

        bool hasRoot() const
        {
            return _object && _root;
        }

    private:
        // Past the bound the parse stops, and the document counts as no editor JSON.
        bool _enter()
        {
            _started = true;
            return ++_depth <= MAX_DEPTH;
        }

        bool _started = false;
        bool _object = false;
        bool _root = false;
        int _depth = 0;
    };
}

MoleculeAutoLoader::MoleculeAutoLoader(Scanner& scanner) : _scanner(&scanner)
{
    _init();
}

MoleculeAutoLoader::MoleculeAutoLoader(const Array<char>& buf)
    : _own_scanner(std::make_unique<BufferScanner>(buf))
{
    _scanner = _own_scanner.get();
    _init();
}

MoleculeAutoLoader::MoleculeAutoLoader(const char* str) : _own_scanner(std::make_unique<BufferScanner>(str))
{
    _scanner = _own_scanner.get();
    _init();
}

MoleculeAutoLoader::~MoleculeAutoLoader() = default;

void MoleculeAutoLoader::_init()
{
    LoaderOptions::reset();
    ignore_cistrans_errors = false;
    ignore_closing_bond_direction_mismatch = false;
    strict_smarts_aliphatic = false;
    abs_stereo_override = 0;
    dearomatize_on_load = false;
    max_input_size = 0;
    properties.clear();
}

void MoleculeAutoLoader::loadMolecule(BaseMolecule& mol, MonomerTemplateLibrary* library)
{
    withContainerFailuresAs<Error>([&] { _loadMolecule(mol, library); });
    if (!mol.isQueryMolecule())
    {
        mol.asMolecule().setIgnoreBadValenceFlag(ignore_bad_valence);
        if (dearomatize_on_load)
            mol.dearomatize(arom_options);
    }
}

void MoleculeAutoLoader::loadQueryMolecule(QueryMolecule& mol, MonomerTemplateLibrary*)
{
    withContainerFailuresAs<Error>([&] { _loadMolecule(mol, nullptr); });
}

LoaderOptions MoleculeAutoLoader::getOptions() const
{
    return *this;
}

void MoleculeAutoLoader::setOptions(const LoaderOptions& options)
{
    LoaderOptions::operator=(options);
}

// Every reader downstream would turn a blank input into an empty molecule without a word;
// an empty structure is never what a caller meant to store or search for.
void MoleculeAutoLoader::_failOnBlankInput()
{
    Scanner& in = *_scanner;
    const long long start = in.tell();
    bool blank = true;
    while (!in.isEOF())
    {
        if (!std::isspace(static_cast<unsigned char>(in.readChar())))
        {
            blank = false;
            break;
        }
    }
    in.seek(start, SEEK_SET);
    if (blank)
        throw Error("input is empty or holds only white space");
}

void MoleculeAutoLoader::_loadMolecule(BaseMolecule& mol, MonomerTemplateLibrary* library)
{
    properties.clear();
    const std::string hint = normalizeInputFormat(input_format);
    const bool autoMode = hint == "auto";
    const bool query = mol.isQueryMolecule();
    Scanner& in = *_scanner;

    checkInputSize(in, max_input_size);
    _failOnBlankInput();

    // Base64: the decoded bytes serve only the gzip and binary CDX tests; the later steps
    // read the input itself, the "base64::" prefix included.
    Array<char> base64Text;
    const std::unique_ptr<Scanner> decoded = decodeBase64(in, base64Text);
    Scanner* probe = decoded ? decoded.get() : &in;

    if (_startsWithBytes(*probe, "\x1F\x8B"))
    {
        _loadFromGzip(*probe, mol);
        return;
    }

    if ((autoMode || hint == "cdxml") && _startsWithBytes(*probe, "VjCD0100"))
    {
        // The document object begins behind the 22-byte header; a shorter input leaves
        // nothing for the reader, which refuses it.
        const long long header = probe->tell();
        probe->seek(std::min<long long>(header + CDX_HEADER_SIZE, probe->length()), SEEK_SET);
        _loadCdx(*probe, mol, true);
        return;
    }

    if (_remaining(in) >= 3)
        in.skipBom();

    if (autoMode || hint == "mol" || hint == "rxn" || hint == "sdf")
    {
        Array<char> molfile;
        if (tryMDLCT(in, molfile))
        {
            BufferScanner text(molfile);
            _loadMolfileText(text, mol, library);
            return;
        }
    }

    if (!query && (_startsWithBytes(in, "YCM") || _startsWithBytes(in, "YM2")) && _remaining(in) >= 4)
    {
        _loadYcm(in, mol);
        return;
    }

    if (autoMode || hint == "cml")
    {
        const long long pos = in.tell();
        in.skipSpace();
        if (in.lookNext() == '<' && in.findWord("<molecule"))
        {
            _loadCml(mol, pos);
            return;
        }
        in.seek(pos, SEEK_SET);
        if (hint == "cml")
            throw Error("expected '<molecule' tag for CML format but not found");
    }

    if (autoMode || hint == "cdxml")
    {
        const long long pos = in.tell();
        in.skipSpace();
        if (in.lookNext() == '<' && in.findWord("CDXML"))
        {
            in.seek(pos, SEEK_SET);
            _loadCdx(in, mol, false);
            return;
        }
        in.seek(pos, SEEK_SET);
        if (hint == "cdxml")
            throw Error("expected 'CDXML' tag for CDXML format but not found");
    }

    if ((autoMode || hint == "dov") && _tryEditorJson(hint == "dov"))
    {
        _loadEditorJson(mol);
        return;
    }

    if (!Scanner::isSingleLine(in))
    {
        if (hint == "inchi" || hint == "smi")
            throw Error("Provided structure is not a single line but %s was expected", hint.c_str());
        _loadSdf(mol, library);
        return;
    }

    if (_remaining(in) > 4)
    {
        static const struct
        {
            const char* prefix;
            const char* kind;
        } sequences[] = {{"RNA:", "RNA"}, {"DNA:", "DNA"}, {"IDT:", "IDT"}, {"HELM:", "HELM"}, {"PEPTIDE:", "PEPTIDE"}};
        for (const auto& sequence : sequences)
        {
            const int length = static_cast<int>(std::strlen(sequence.prefix));
            if (_remaining(in) > length && in.startsWith(sequence.prefix))
            {
                in.skip(length);
                _loadSequence(mol, sequence.kind, library);
                return;
            }
        }
    }

    bool smiles = autoMode || hint == "smi";
    if (autoMode || hint == "inchi")
    {
        if (_startsWithBytes(in, "InChI="))
        {
            if (query)
                throw Error("InChI input doesn't support query molecules");
            Array<char> word;
            in.readWord(word, nullptr);
            _loadInchi(mol, word);
            return;
        }
        if (hint == "inchi")
            throw Error("expected 'InChI=' prefix for InChI format but not found");
    }

    if (smiles)
        _loadSmiles(mol, autoMode, hint == "smi");
    else
        _loadSdf(mol, library);
}

void MoleculeAutoLoader::_loadFromGzip(Scanner& probe, BaseMolecule& mol)
{
    if (_gzip_nesting >= MAX_GZIP_NESTING)
        throw Error("gzip input is nested more than %d levels deep", MAX_GZIP_NESTING);
    Array<char> inflated;
    _inflate(probe, inflated, max_input_size);

    MoleculeAutoLoader inner(inflated);
    inner._gzip_nesting = _gzip_nesting + 1;
    inner.setOptions(getOptions());
    inner.max_input_size = max_input_size;
    inner.abs_stereo_override = abs_stereo_override;
    inner.loadMolecule(mol, nullptr);
    // The data items of a compressed SD record stay reachable as for plain SD text.
    properties.copy(inner.properties);
}

void MoleculeAutoLoader::_loadMolfileText(Scanner& scanner, BaseMolecule& mol, MonomerTemplateLibrary* library)
{
    MolfileLoader loader(scanner, library);
    loader.setOptions(getOptions());
    loader.abs_stereo_override = abs_stereo_override;
    if (mol.isQueryMolecule())
        loader.loadQueryMolecule(mol.asQueryMolecule());
    else
        loader.loadMolecule(mol.asMolecule());
}

// True when the input at the current position is an editor JSON document: it starts with
// "{" (no white space skipped), names "root" and, after it, "nodes", and parses as JSON
// with a top-level "root" member. The scanner is left in place.
bool MoleculeAutoLoader::_tryEditorJson(bool required)
{
    Scanner& in = *_scanner;
    const long long pos = in.tell();
    bool found = false;
    if (in.lookNext() == '{' && in.findWord("root") && in.findWord("nodes"))
    {
        in.seek(pos, SEEK_SET);
        std::string text;
        in.readAll(text);
        // A NUL byte ends the document, as the end of the text does.
        rapidjson::InsituStringStream stream(&text[0]);
        rapidjson::Reader reader;
        EditorJsonProbe probe;
        reader.Parse<rapidjson::kParseInsituFlag>(stream, probe);
        found = !reader.HasParseError() && probe.hasRoot();
    }
    in.seek(pos, SEEK_SET);
    if (!found && required)
        throw Error("expected JSON with 'root' member for DOV format");
    return found;
}

void MoleculeAutoLoader::_loadSmiles(BaseMolecule& mol, bool autoMode, bool smiHint)
{
    Scanner& in = *_scanner;
    SmilesLoader loader(in);
    const long long pos = in.tell();
    loader.setOptions(getOptions());
    loader.ignore_closing_bond_direction_mismatch = ignore_closing_bond_direction_mismatch;
    loader.ignore_cistrans_errors = ignore_cistrans_errors;

    std::string saved;
    try
    {
        if (!mol.isQueryMolecule())
        {
            loader.loadMolecule(mol.asMolecule());
        }
        else
        {
            try
            {
                loader.loadQueryMolecule(mol.asQueryMolecule());
            }
            catch (Exception&)
            {
                if (_cancelRequested())
                    throw;
                in.seek(pos, SEEK_SET);
                loader.loadSMARTS(mol.asQueryMolecule());
            }
        }
        return;
    }
    catch (Exception& e)
    {
        if (smiHint || _cancelRequested())
            throw;
        saved = e.message();
    }

    if (autoMode && !mol.isQueryMolecule())
    {
        try
        {
            in.seek(0, SEEK_SET);
            Array<char> line;
            in.readLine(line, true);
            _loadChemicalName(mol, line);
            return;
        }
        catch (Exception&)
        {
            // A text that is no chemical name either fails with the SMILES reader's message.
        }
    }
    throw Error("%s", saved.c_str());
}

void MoleculeAutoLoader::_loadSdf(BaseMolecule& mol, MonomerTemplateLibrary* library)
{
    SdfLoader sdf(*_scanner);
    if (sdf.isEOF())
        throw Error("input is empty or holds only white space");

    bool first = true;
    // Thousands of records make one molecule: each record is a step of the poll.
    CancellationPoll cancellation(16);
    while (!sdf.isEOF())
    {
        if (cancellation.cancelled())
            throw Error("loading has been cancelled: %s", cancellation.message());
        sdf.readNext();
        properties.copy(sdf.properties);
        BufferScanner record(sdf.data);
        if (first && sdf.isEOF())
        {
            _loadMolfileText(record, mol, library);
            return;
        }
        if (first)
            // Several records make the molecule anew, as one record replaces it.
            mol.clear();
        first = false;

        std::unique_ptr<BaseMolecule> part = mol.neu();
        _loadMolfileText(record, *part, library);
        if (!sdf.properties.is_empty() && part->vertexCount() > 0)
            part->properties().insert(0).copy(sdf.properties);
        mol.mergeWithMolecule(*part, nullptr, 0);
    }
}

void MoleculeAutoLoader::setCdxReader(CdxReader reader)
{
    AutoLoaderReaders::instance().moleculeCdx.store(reader);
}

void MoleculeAutoLoader::_loadCdx(Scanner& input, BaseMolecule& mol, bool binary)
{
    const CdxReader reader =
        AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().moleculeCdx, binary ? "CDX" : "CDXML");
    reader(input, mol, getOptions(), binary);
}

void MoleculeAutoLoader::_loadYcm(Scanner& in, BaseMolecule& mol)
{
    YcmLoader loader(in);
    loader.loadMolecule(mol.asMolecule());
}

// The document is read from where the detection began: the "<molecule" tag may sit inside
// a "cml" root whose closing tag must not be left dangling.
void MoleculeAutoLoader::_loadCml(BaseMolecule& mol, long long start)
{
    _scanner->seek(start, SEEK_SET);
    CmlLoader loader(*_scanner);
    copyStereocentersOptions(loader, getOptions());
    if (mol.isQueryMolecule())
        loader.loadQueryMolecule(mol.asQueryMolecule());
    else
        loader.loadMolecule(mol.asMolecule());
}

void MoleculeAutoLoader::setEditorJsonReader(EditorJsonReader reader)
{
    AutoLoaderReaders::instance().moleculeEditorJson.store(reader);
}

void MoleculeAutoLoader::_loadEditorJson(BaseMolecule& mol)
{
    const EditorJsonReader reader =
        AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().moleculeEditorJson, "DOV JSON");
    reader(*_scanner, mol, getOptions(), abs_stereo_override);
}

void MoleculeAutoLoader::setSequenceReader(SequenceReader reader)
{
    AutoLoaderReaders::instance().sequence.store(reader);
}

void MoleculeAutoLoader::_loadSequence(BaseMolecule& mol, const char* kind, MonomerTemplateLibrary* library)
{
    const std::string format = std::string(kind) + " sequence";
    const SequenceReader reader =
        AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().sequence, format.c_str());
    reader(*_scanner, mol, kind, library, getOptions());
}

void MoleculeAutoLoader::setInchiReader(InchiReader reader)
{
    AutoLoaderReaders::instance().inchi.store(reader);
}

void MoleculeAutoLoader::_loadInchi(BaseMolecule& mol, const Array<char>& inchi)
{
    AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().inchi, "InChI")(inchi.ptr(), mol);
}

void MoleculeAutoLoader::setChemicalNameReader(ChemicalNameReader reader)
{
    AutoLoaderReaders::instance().chemicalName.store(reader);
}

void MoleculeAutoLoader::_loadChemicalName(BaseMolecule& mol, const Array<char>& name)
{
    AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().chemicalName, "chemical name")(name.ptr(), mol);
}
