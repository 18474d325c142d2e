/*
 * Detects the format of a reaction input and passes it to the matching reader. The public load
 * calls all go through _loadReaction, which tries the formats in a fixed order: packed forms
 * first, then formats with a recognisable mark, then SMILES, with the Rxnfile reader as the last
 * resort. The tests look ahead and put the scanner back, because the next test or reader starts
 * from the same position. The readers for CDX, CDXML and editor JSON and the pathway builder for
 * RD files come from a shared registry filled by the static setters, so they have to be set before
 * such input is loaded.
 */
#include "formats/reaction_auto_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/gzip_scanner.h"
#include "base/reader_failures.h"
#include "base/scanner.h"
#include "formats/auto_loader_readers.h"
#include "formats/cml_loader.h"
#include "formats/cml_reaction_loader.h"
#include "formats/molecule_auto_loader.h"
#include "formats/rdf_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/rxnfile_loader.h"
#include "formats/ycr_loader.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    // Counts from the current position, so a scanner handed over in the middle of its data is
    // measured by what is left.
    long long _remaining(Scanner& scanner)
    {
        return scanner.length() - scanner.tell();
    }

    bool _startsWithBytes(Scanner& scanner, const char* text)
    {
        const int n = static_cast<int>(std::strlen(text));
        // The length is compared first, so startsWith is asked only when enough bytes are left.
        return _remaining(scanner) >= n && scanner.startsWith(text);
    }

    // The first word of the input is exactly the text; the scanner stays.
    bool _firstWordIs(Scanner& scanner, const char* word)
    {
        if (!_startsWithBytes(scanner, word))
            return false;
        const long long pos = scanner.tell();
        scanner.skip(static_cast<int>(std::strlen(word)));
        const int next = scanner.lookNext();
        scanner.seek(pos, SEEK_SET);
        // -1 is the end of the input and ends the word too: "$RDFILE 1" and a bare "$RDFILE"
        // match, "$RDFILES" does not.
        return next == -1 || std::isspace(next);
    }

    // True when the next non-blank byte opens a tag and the word occurs from there on;
    // the scanner is left where it was.
    bool _hasTag(Scanner& scanner, const char* word)
    {
        const long long pos = scanner.tell();
        scanner.skipSpace();
        // The look at one byte comes first, so the search through the rest of the input runs only
        // for text that opens with a tag.
        const bool found = scanner.lookNext() == '<' && scanner.findWord(word);
        scanner.seek(pos, SEEK_SET);
        return found;
    }
}

// Keeps only a pointer: the caller's scanner must outlive the loader, and loading starts from
// wherever it stands by then.
ReactionAutoLoader::ReactionAutoLoader(Scanner& scanner) : _scanner(&scanner)
{
    _init();
}

ReactionAutoLoader::ReactionAutoLoader(const Array<char>& data) : _own_scanner(std::make_unique<BufferScanner>(data))
{
    _scanner = _own_scanner.get();
    _init();
}

ReactionAutoLoader::ReactionAutoLoader(const char* text) : _own_scanner(std::make_unique<BufferScanner>(text))
{
    _scanner = _own_scanner.get();
    _init();
}

ReactionAutoLoader::~ReactionAutoLoader() = default;

void ReactionAutoLoader::_init()
{
    LoaderOptions::reset();
    ignore_closing_bond_direction_mismatch = false;
    ignore_cistrans_errors = false;
    // Zero means no limit; _loadReaction compares sizes only when this is positive.
    max_input_size = 0;
    dearomatize_on_load = false;
}

LoaderOptions ReactionAutoLoader::getOptions() const
{
    // The copy is cut down to the LoaderOptions base, so what ReactionAutoLoader itself declares
    // stays behind.
    return *this;
}

void ReactionAutoLoader::setOptions(const LoaderOptions& options)
{
    LoaderOptions::operator=(options.only(OPTION_MEMBERS));
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::loadReaction(bool query, MonomerTemplateLibrary* library)
{
    std::unique_ptr<BaseReaction> rxn =
        withContainerFailuresAs<Error>([&] { return _loadReaction(query, library); });
    // Done here and not in _loadReaction, because a gzip input runs _loadReaction again on an
    // inner loader; this way the finished reaction is dearomatized once, with this loader's
    // arom_options. Query reactions stay as read.
    if (!query && dearomatize_on_load)
        rxn->dearomatize(arom_options);
    return rxn;
}

void ReactionAutoLoader::loadReaction(BaseReaction& rxn, MonomerTemplateLibrary* library)
{
    // The type of the target decides between plain and query loading; the caller passes no flag.
    const bool query = rxn.isQueryReaction();
    std::unique_ptr<BaseReaction> loaded =
        withContainerFailuresAs<Error>([&] { return _loadReaction(query, library); });
    if (!query && dearomatize_on_load)
        loaded->dearomatize(arom_options);
    // The input was loaded into a separate object, so an error while reading leaves rxn untouched.
    rxn.clone(*loaded, nullptr, nullptr, nullptr);
    rxn.sourceFormat = loaded->sourceFormat;
    for (int i = 0; i < loaded->reactionBlocksCount(); i++)
    {
        ReactionBlock& from = loaded->reactionBlock(i);
        ReactionBlock& to = rxn.addReactionBlock();
        to.reactants.copy(from.reactants);
        to.products.copy(from.products);
        to.arrows.copy(from.arrows);
    }
}

void ReactionAutoLoader::loadQueryReaction(QueryReaction& rxn, MonomerTemplateLibrary* library)
{
    loadReaction(rxn, library);
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadReaction(bool query, MonomerTemplateLibrary* library)
{
    // The hint narrows the steps below: "auto" lets all tests run, another value skips the steps
    // that do not list it. A format named by the hint but not found is an error in some steps,
    // where "auto" would move on.
    const std::string hint = MoleculeAutoLoader::normalizeInputFormat(input_format);
    const bool autoMode = hint == "auto";
    Scanner& in = *_scanner;
    Scanner* current = &in;
    // Measures the input as it arrives, still packed; the gzip step hands the same limit to the
    // inflating read.
    if (max_input_size > 0 && _remaining(in) > max_input_size)
        throw Error("input of %lld bytes is larger than the limit of %d bytes", _remaining(in), max_input_size);

    // 1. Base64, with or without its "base64::" prefix.
    Array<char> base64Text;
    // A null result means the text is not base64, and current stays on the original input.
    // base64Text is declared first, so it outlives the scanner made along with it.
    const std::unique_ptr<Scanner> decoded = MoleculeAutoLoader::decodeBase64(in, base64Text);
    if (decoded)
        current = decoded.get();

    // 2. Gzip: the inflated bytes are detected again from scratch.
    if (_remaining(*current) >= 2 && GZipScanner::startsWithMagic(*current))
    {
        // Each inner loader carries a depth one higher than its parent, so gzip inside gzip ends
        // in this error instead of recursing without bound.
        if (_gzip_nesting >= MoleculeAutoLoader::MAX_GZIP_NESTING)
            throw Error("gzip input is nested more than %d levels deep", MoleculeAutoLoader::MAX_GZIP_NESTING);
        Array<char> inflated;
        MoleculeAutoLoader::readAllDataToString(*current, inflated, max_input_size);
        inflated.pop();
        ReactionAutoLoader inner(inflated);
        // A new loader starts from the defaults, so the depth, the options and the size limit must
        // be handed over before it begins detecting.
        inner._gzip_nesting = _gzip_nesting + 1;
        inner.setOptions(getOptions());
        inner.max_input_size = max_input_size;
        return inner._loadReaction(query, nullptr);
    }

    // 3. Binary CDX.
    if (autoMode || hint == "cdxml")
    {
        const long long pos = current->tell();
        const bool binary = current->findWord("VjCD0100");
        if (binary && query)
            throw Error("CDX queries not supported yet");
        if (binary)
        {
            // The document object begins behind the 22-byte header.
            current->seek(std::min<long long>(current->tell() + 22, current->length()), SEEK_SET);
            return _loadCdx(*current, true);
        }
        current->seek(pos, SEEK_SET);
    }

    // 4. The line-packed transport form of an Rxnfile.
    if (autoMode || hint == "mol" || hint == "rxn" || hint == "sdf")
    {
        Array<char> text;
        if (MoleculeAutoLoader::tryMDLCT(in, text))
        {
            BufferScanner rxnfile(text);
            return _loadRxnfile(rxnfile, query, library);
        }
    }

    // 5. YCR container, whatever the hint.
    if (_remaining(in) > 3 && (_startsWithBytes(in, "YCR") || _startsWithBytes(in, "YR2")))
    {
        if (query)
            throw Error("cannot load query reaction from YCR format");
        return _loadYcr(in);
    }

    // 6. CML. The document is read from where the detection began: the "reaction"
    // element may sit inside a "cml" root.
    if (autoMode || hint == "cml")
    {
        if (_hasTag(in, "<reaction"))
        {
            if (query)
                throw Error("CML queries not supported");
            ReactionCmlLoader loader(in);
            copyStereocentersOptions(loader, getOptions());
            auto rxn = std::make_unique<Reaction>();
            loader.loadReaction(*rxn);
            return rxn;
        }
        if (hint == "cml")
            throw Error("expected '<reaction' tag for CML format but not found");
    }

    // 7. CDXML text; the hint "cdxml" takes it as well as the binary form.
    if (autoMode || hint == "cdxml")
    {
        if (_hasTag(in, "<CDXML"))
        {
            // The molecule reader builds no query atoms, so a query could only come out empty.
            if (query)
                throw Error("CDXML queries not supported yet");
            return _loadCdx(in, false);
        }
        if (hint == "cdxml")
            throw Error("expected 'CDXML' tag for CDXML format but not found");
    }

    // 8. The structure editor's JSON document.
    if (autoMode || hint == "dov")
    {
        // Null means the text is not a reaction document of this kind, and detection goes on; with
        // the hint "dov" the call throws instead.
        std::unique_ptr<BaseReaction> rxn = _loadEditorJson(in, query, hint == "dov");
        if (rxn)
            return rxn;
    }

    // 9. RD file, whatever the hint.
    if (_firstWordIs(in, "$RDFILE"))
    {
        if (query)
            throw Error("RDF queries not supported");
        return _loadRdf(in, library);
    }

    // 10. Reaction SMILES or SMARTS.
    if (Scanner::isSingleLine(in) && (autoMode || hint == "smi" || hint == "smarts"))
        return _loadReactionSmiles(query);

    // 11. Anything else is an Rxnfile.
    return _loadRxnfile(in, query, library);
}

void ReactionAutoLoader::setCdxReactionReader(CdxReactionReader reader)
{
    // The registry is consulted at each load, so a reader stored here also serves loaders that
    // already exist.
    AutoLoaderReaders::instance().reactionCdx.store(reader);
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadCdx(Scanner& in, bool binary)
{
    const CdxReactionReader reader =
        AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().reactionCdx, binary ? "CDX" : "CDXML");
    // Called without a null test, so installed has to deliver a usable reader or throw.
    return reader(in, getOptions(), binary);
}

void ReactionAutoLoader::setPathwayBuilder(PathwayBuilder builder)
{
    AutoLoaderReaders::instance().pathwayBuilder.store(builder);
}

void ReactionAutoLoader::setEditorJsonReader(EditorJsonReader reader)
{
    AutoLoaderReaders::instance().reactionEditorJson.store(reader);
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadEditorJson(Scanner& in, bool query, bool required)
{
    const long long pos = in.tell();
    if (_remaining(in) >= 3 && in.startsWith("\xEF\xBB\xBF"))
        in.skip(3);
    // With a UTF-8 byte order mark at offset 0, pos is 0 and start is 3. The JSON text is read
    // from start, while a rejected input goes back to pos for the tests that follow.
    const long long start = in.tell();
    // An object that nowhere contains "arrow" is not taken for a reaction, so a document holding
    // just molecules is passed over before the reader is looked up.
    const bool json = in.lookNext() == '{' && in.findWord("arrow");
    in.seek(start, SEEK_SET);
    if (!json)
    {
        in.seek(pos, SEEK_SET);
        if (required)
            throw Error("Input is not a valid JSON object expected for dov format");
        return nullptr;
    }
    const EditorJsonReader reader =
        AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().reactionEditorJson, "DOV JSON");
    // This word contains "arrow", so pathway documents pass the test above as well. The search has
    // to come before readAll and be undone, or the text would lose its beginning.
    const bool pathway = in.findWord("multi-tailed-arrow");
    in.seek(start, SEEK_SET);
    std::string text;
    in.readAll(text);
    std::unique_ptr<BaseReaction> rxn = reader(text, query, pathway, getOptions());
    if (rxn)
        return rxn;
    // The reader can still decline the document; the whole text has been consumed by then, so the
    // position is restored before giving up.
    in.seek(pos, SEEK_SET);
    if (required)
        throw Error("JSON object has no 'root' or 'nodes' members expected for dov format");
    return nullptr;
}

// Every record is an Rxnfile whose data fields become the reaction's properties; the
// records are linked into one pathway reaction.
std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadRdf(Scanner& in, MonomerTemplateLibrary* library)
{
    // Fetched before the first record is read, so that a missing builder is noticed before any
    // parsing is done.
    const PathwayBuilder builder =
        AutoLoaderReaders::installed<Error>(AutoLoaderReaders::instance().pathwayBuilder, "RDF");
    const std::shared_ptr<CancellationHandler> cancellation = getCancellationHandler();
    // A deque grows at the back without moving its elements, so reactions already loaded stay in
    // place.
    std::deque<Reaction> reactions;
    RdfLoader records(in);
    while (!records.isEOF())
    {
        // Tested once per record: a cancel request takes effect between records, and the reactions
        // read so far are discarded.
        if (cancellation && cancellation->isCancelled())
            throw Error("%s", cancellation->cancelledRequestMessage());
        records.readNext();
        // The scanner and the loader live for one pass only, because the next readNext clears and
        // refills records.data.
        BufferScanner record(records.data);
        RxnfileLoader loader(record);
        loader.setOptions(getOptions());
        // Created in place first, then filled through back(); the record's data fields travel
        // along in records.properties.
        reactions.emplace_back();
        loader.loadReaction(reactions.back(), records.properties, library);
    }
    return builder(reactions);
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadRxnfile(Scanner& scanner, bool query,
                                                               MonomerTemplateLibrary* library)
{
    RxnfileLoader loader(scanner);
    loader.setOptions(getOptions());
    // Plain and query reactions are different classes with their own loader calls, so the flag
    // must be settled before the object is created.
    if (query)
    {
        auto rxn = std::make_unique<QueryReaction>();
        loader.loadQueryReaction(*rxn, library);
        return rxn;
    }
    auto rxn = std::make_unique<Reaction>();
    loader.loadReaction(*rxn, library);
    return rxn;
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadReactionSmiles(bool query)
{
    Scanner& in = *_scanner;
    // Remembered before the loader touches the scanner, for the second attempt at a query.
    const long long pos = in.tell();
    RSmilesLoader loader(in);
    loader.setOptions(getOptions());
    loader.ignore_closing_bond_direction_mismatch = ignore_closing_bond_direction_mismatch;
    loader.ignore_cistrans_errors = ignore_cistrans_errors;
    if (!query)
    {
        auto rxn = std::make_unique<Reaction>();
        loader.loadReaction(*rxn);
        return rxn;
    }
    auto rxn = std::make_unique<QueryReaction>();
    try
    {
        loader.loadQueryReaction(*rxn);
    }
    catch (Exception&)
    {
        // Text that is no query SMILES may still be SMARTS; the SMARTS error is the one seen.
        loader.smarts_mode = true;
        // The failed attempt has already consumed text, so the SMARTS attempt must start again
        // from the first character.
        in.seek(pos, SEEK_SET);
        loader.loadQueryReaction(*rxn);
    }
    return rxn;
}

std::unique_ptr<BaseReaction> ReactionAutoLoader::_loadYcr(Scanner& in)
{
    // A plain Reaction is enough, as _loadReaction turns queries away before calling this.
    auto rxn = std::make_unique<Reaction>();
    YcrLoader loader(in);
    loader.loadReaction(*rxn);
    return rxn;
}
