/*
 * Turns editor JSON into one molecule in two phases. The constructors sort a document's nodes into
 * lists by kind; loadMolecule then merges the molecule nodes into the target, adds R-groups,
 * templates and monomers, and derives stereo from the bond directions. Between the phases the node
 * lists are the shared state. Within the second, _loadNode collects atom mappings and stereo
 * labels, because a node's atom numbers hold only until its merge. The order of the steps in
 * loadMolecule matters, since later ones check or override what earlier ones built.
 */
#include "document/molecule_json_loader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/cancellation_poll.h"
#include "base/reader_failures.h"
#include "base/scanner.h"
#include "document/molecule_json_loader_nodes.h"
#include "formats/molecule_auto_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;
using namespace velmor::json_access;

namespace
{
    // Builds a document from the reader's events with a nesting bound. The values are
    // made here rather than by the document's own handler, and the text is parsed in
    // place without the iterative mode: both of those push onto RapidJSON's internal
    // stacks, whose first push (in 1.1.0) offsets a null pointer. The bound keeps the
    // recursive parse short.
    class DocumentBuilder
    {
    public:
        // Only the document's allocator is kept. Containers and strings built here live in it, so
        // the tree stays valid after the builder is gone.
        explicit DocumentBuilder(rapidjson::Document& document) : _allocator(document.GetAllocator())
        {
        }

        bool Null()
        {
            return _push(rapidjson::Value());
        }
        bool Bool(bool b)
        {
            return _push(rapidjson::Value(b));
        }
        bool Int(int i)
        {
            return _push(rapidjson::Value(i));
        }
        bool Uint(unsigned u)
        {
            return _push(rapidjson::Value(u));
        }
        bool Int64(int64_t i)
        {
            return _push(rapidjson::Value(i));
        }
        bool Uint64(uint64_t u)
        {
            return _push(rapidjson::Value(u));
        }
        bool Double(double d)
        {
            return _push(rapidjson::Value(d));
        }
        // Part of the handler interface; the reader calls it only when asked to deliver numbers as
        // text, which parseJson does not do.
        bool RawNumber(const char* str, rapidjson::SizeType length, bool copy)
        {
            return String(str, length, copy);
        }
        // Strings are copied out of the text even though it is parsed in place: a deep copy
        // of a value (an annotation's extended data) shares referenced strings, and such a
        // copy outlives the loader and its text.
        bool String(const char* str, rapidjson::SizeType length, bool)
        {
            return _push(rapidjson::Value(str, length, _allocator));
        }
        bool Key(const char* str, rapidjson::SizeType length, bool copy)
        {
            return String(str, length, copy);
        }
        bool StartObject()
        {
            return _enter();
        }
        bool EndObject(rapidjson::SizeType count)
        {
            _depth--;
            rapidjson::Value object(rapidjson::kObjectType);
            // The members of the closing object are the last 2 * count stack entries, in key,
            // value order. With 5 entries and a count of 2 the object takes entries 1 to 4, and
            // entry 0 stays for the container around it.
            const size_t first = _stack.size() - 2 * static_cast<size_t>(count);
            for (size_t k = first; k < _stack.size(); k += 2)
                object.AddMember(_stack[k], _stack[k + 1], _allocator);
            // AddMember moved the entries out and left nulls, so this drops only empty slots
            // before the finished object takes their place.
            _stack.resize(first);
            return _push(std::move(object));
        }
        bool StartArray()
        {
            return _enter();
        }
        bool EndArray(rapidjson::SizeType count)
        {
            _depth--;
            rapidjson::Value array(rapidjson::kArrayType);
            // The count is known here, so one allocation is enough; a pool allocator does not
            // reclaim the blocks that a growing array leaves behind.
            array.Reserve(count, _allocator);
            const size_t first = _stack.size() - static_cast<size_t>(count);
            for (size_t k = first; k < _stack.size(); k++)
                array.PushBack(_stack[k], _allocator);
            _stack.resize(first);
            return _push(std::move(array));
        }

        bool tooDeep() const
        {
            return _tooDeep;
        }

        // The root, once the parse succeeded.
        rapidjson::Value& root()
        {
            return _stack.back();
        }

    private:
        bool _push(rapidjson::Value&& value)
        {
            // Scalars, keys and finished containers all pass through here, which makes it the one
            // place where a long parse can be cancelled. The exception unwinds through the reader.
            if (_poll.cancelled())
                throw MoleculeJsonLoader::Error("loading has been cancelled: %s", _poll.message());
            _stack.emplace_back(std::move(value));
            return true;
        }

        bool _enter()
        {
            // The outermost container is depth 1, so depth 256 is still accepted and 257 is
            // refused. Returning false makes the reader stop; the flag records why.
            if (++_depth > MoleculeJsonLoader::MAX_NESTING_DEPTH)
            {
                _tooDeep = true;
                return false;
            }
            return true;
        }

        rapidjson::MemoryPoolAllocator<>& _allocator;
        std::vector<rapidjson::Value> _stack;
        int _depth = 0;
        bool _tooDeep = false;
        CancellationPoll _poll;
    };

    // Returns a writable value because callers move nodes out through it. The key only refers to
    // the characters of name, with an explicit length, so the lookup copies no text.
    rapidjson::Value* findMember(rapidjson::Value& object, const std::string& name)
    {
        rapidjson::Value key(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
        auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }

    void pollCancellation(CancellationPoll& poll)
    {
        if (poll.cancelled())
            throw MoleculeJsonLoader::Error("loading has been cancelled: %s", poll.message());
    }

    // The auto loader's editor JSON step. The nodes build drawing objects, S-groups and
    // monomers of other classes, whose errors about a bad value leave as this reader's.
    void readMoleculeForAutoLoader(Scanner& scanner, BaseMolecule& mol, const LoaderOptions& options,
                                   int absoluteStereoOverride)
    {
        withAllFailuresAs<MoleculeJsonLoader::Error>([&] {
            MoleculeJsonLoader loader(scanner);
            loader.setOptions(options);
            loader.absolute_stereo_override = absoluteStereoOverride;
            // Arrows are not allowed on this path, so a reaction document ends in an error instead
            // of loading as a molecule.
            loader.loadMolecule(mol, false);
        });
    }
}

// A document without a root counts as parsed and simply has no nodes, whereas the scanner
// constructor leaves such a text unparsed.
MoleculeJsonLoader::MoleculeJsonLoader(rapidjson::Document& document) : _nodes(std::make_unique<Nodes>())
{
    _parseDov(document);
    _parsed = true;
}

MoleculeJsonLoader::MoleculeJsonLoader(rapidjson::Value& nodes) : _nodes(std::make_unique<Nodes>())
{
    if (!nodes.IsArray())
        throw Error("molecule nodes must be an array, got %s", typeName(nodes));
    // The elements are not checked here; _loadNode rejects one that is not an object.
    for (rapidjson::SizeType k = 0; k < nodes.Size(); k++)
        _nodes->molecules.emplace_back(std::move(nodes[k]));
    _parsed = true;
}

MoleculeJsonLoader::MoleculeJsonLoader(Scanner& scanner) : _nodes(std::make_unique<Nodes>())
{
    _parse(scanner);
}

MoleculeJsonLoader::~MoleculeJsonLoader() = default;

// Text that is not an object with a root member leaves _parsed false instead of throwing, and
// loadMolecule reports it later. Excessive nesting, cancellation and bad content inside a
// recognised document do throw from here.
void MoleculeJsonLoader::_parse(Scanner& scanner)
{
    std::string& text = _nodes->ownText;
    scanner.readAll(text);
    // A byte-order mark is no JSON, but editors put one before the document.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        text.erase(0, 3);
    // The brace must be the first character after the mark: with white space before it the text
    // does not count as an editor document.
    if (text.empty() || text[0] != '{')
        return;

    rapidjson::Document& document = _nodes->ownDocument;
    if (!parseJson(text, document))
        return;
    if (!document.IsObject() || !document.HasMember("root"))
        return;
    _parseDov(document);
    _parsed = true;
}

bool MoleculeJsonLoader::parseJson(std::string& text, rapidjson::Document& document)
{
    if (text.empty())
        return false;
    DocumentBuilder builder(document);
    // The in-place stream decodes strings over the text itself, so the caller's text is altered
    // even when the parse fails.
    rapidjson::InsituStringStream stream(&text[0]);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseInsituFlag>(stream, builder);
    // Tested before IsError(), because a handler that returns false also ends the parse with an
    // error, and excessive depth would then pass for text that is no JSON.
    if (builder.tooDeep())
        throw Error("JSON nesting too deep");
    if (result.IsError())
        return false;
    // The cast selects the move assignment of Value, which takes over the root and leaves the
    // document's allocator, the owner of the tree, in place.
    static_cast<rapidjson::Value&>(document) = builder.root();
    return true;
}

// Walks the root's lists in document order and files each referenced object under its type. The
// maps filled on the way hold positions in those lists, so the lists must not be reordered
// afterwards.
void MoleculeJsonLoader::_parseDov(rapidjson::Document& document)
{
    if (!document.IsObject())
        throw Error("the document must be an object, got %s", typeName(document));
    if (const Value* version = find(document, "dov_version"))
        _nodes->versionText = asString(*version, "dov_version");

    Value* rootMember = findMember(document, "root");
    // A missing or null root leaves the node lists empty and is no error here.
    if (rootMember == nullptr || rootMember->IsNull())
        return;
    if (!rootMember->IsObject())
        throw Error("'%s' must be an object, got %s", "root", typeName(*rootMember));
    Value& root = *rootMember;

    CancellationPoll poll(64);
    if (Value* nodes = findMember(root, "nodes"))
    {
        if (!nodes->IsArray())
            throw Error("'%s' must be an array, got %s", "nodes", typeName(*nodes));
        for (rapidjson::SizeType k = 0; k < nodes->Size(); k++)
        {
            pollCancellation(poll);
            Value& element = (*nodes)[k];
            if (!element.IsObject())
                throw Error("a node must be an object, got %s", typeName(element));
            const Value* ref = find(element, "$ref");
            if (ref == nullptr)
            {
                // An element without "$ref" is inline content. Only the presence of a type is
                // checked before it is kept whole in the meta list.
                if (!has(element, "type"))
                    throw Error("Unsupported node for molecule");
                _nodes->meta.emplace_back(std::move(element));
                continue;
            }
            const std::string name = asString(*ref, "$ref");
            // The root is being walked: it cannot be one of its own nodes.
            if (name == "root")
                throw Error("node reference '%s' names the document's root", name.c_str());
            // References name top-level members of the document, not members of the root.
            Value* node = findMember(document, name);
            if (node == nullptr)
                throw Error("node reference '%s' names no member of the document", name.c_str());
            // A name referenced twice finds a null the second time: its node was moved.
            if (!node->IsObject())
                throw Error("node '%s' must be an object, got %s", name.c_str(), typeName(*node));
            const std::string type = asString(member(*node, "type"), "type");
            if (type == "molecule")
            {
                // The size is taken before the node is appended, so it is the position the node is
                // about to get: the first molecule has index 0.
                _nodes->moleculeIndexByRef.emplace(name, static_cast<int>(_nodes->molecules.size()));
                _nodes->molecules.emplace_back(std::move(*node));
            }
            else if (type == "rgroup" && name.size() > 2)
            {
                // The R-group number is the text after the first two characters, read by the
                // atoi rules; the R-sites can name only numbers 1 to 32.
                const long long number = std::strtoll(name.c_str() + 2, nullptr, 10);
                // With "rg5" the number is 5; "rg0", "rg33" and "rgx", which strtoll reads as 0,
                // are refused. Testing the long long before the cast keeps a huge number from
                // wrapping into the valid range.
                if (number < 1 || number > MAX_RGROUP_NUMBER)
                    throw Error("invalid R-group number %lld in '%s'", number, name.c_str());
                _nodes->rgroups.emplace_back(static_cast<int>(number), std::move(*node));
            }
            else if (type == "reaction")
            {
                // Reactions are rebuilt from the arrows by the reaction reader.
            }
            else if (type == "monomer" || type == "ambiguousMonomer")
            {
                const std::string id = getString(*node, "id");
                const long number = std::strtol(id.c_str(), nullptr, 10);
                // strtol stops at the first character that is no digit, so "12a" gives 12 and
                // "abc" gives 0. Where long is wider than int, the value is clamped instead of
                // being cut to its low bits.
                const int value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
                _nodes->monomerIdByRef.emplace(name, value);
                _nodes->monomers.emplace_back(std::move(*node));
            }
            else if (type == "monomerShape")
                _nodes->shapes.emplace_back(std::move(*node));
            else
                throw Error("Unknows node type: %s", type.c_str());
        }
    }

    if (Value* templates = findMember(root, "templates"))
    {
        if (!templates->IsArray())
            throw Error("'%s' must be an array, got %s", "templates", typeName(*templates));
        for (rapidjson::SizeType k = 0; k < templates->Size(); k++)
        {
            pollCancellation(poll);
            const Value& element = requireObject((*templates)[k], "a template reference");
            const std::string name = asString(member(element, "$ref"), "$ref");
            const Value* object = findMember(document, name);
            // A template reference that names nothing, or a null, is skipped, unlike a node
            // reference, for which both are errors.
            if (object == nullptr || object->IsNull())
                continue;
            if (!object->IsObject())
            {
                const char* got = object->IsBool()     ? "boolean"
                                  : object->IsNumber() ? "number"
                                  : object->IsString() ? "string"
                                  : object->IsArray()  ? "array"
                                                       : "unknown";
                throw Error("Template reference '%s' points to invalid value (expected object, got %s). This may "
                            "indicate corrupted DOV JSON data.",
                            name.c_str(), got);
            }
            if (!has(*object, "id"))
                throw Error("Template reference '%s' points to object missing required 'id' field. This may "
                            "indicate corrupted DOV JSON data.",
                            name.c_str());
            const std::string id = asString(member(*object, "id"), "id");
            // emplace keeps the first entry for a repeated id: a later template with the same id
            // is still stored in the list, but this index goes on pointing at the earlier one.
            _nodes->templateIndexById.emplace(id, static_cast<int>(_nodes->templates.size()));
            _nodes->templateIdByRef.emplace(name, id);
            // Copied rather than moved: two references may name one template object.
            _nodes->templates.emplace_back(*object, document.GetAllocator());
        }
    }

    if (Value* annotation = findMember(root, "annotation"))
        _nodes->annotations.emplace_back(std::move(*annotation));

    if (Value* connections = findMember(root, "connections"))
    {
        if (!connections->IsArray())
            throw Error("'%s' must be an array, got %s", "connections", typeName(*connections));
        // Moved in order and unchecked. _loadConnections tests each entry, and the numbers in its
        // errors are positions in this list.
        for (rapidjson::SizeType k = 0; k < connections->Size(); k++)
            _nodes->connections.emplace_back(std::move((*connections)[k]));
    }
}

void MoleculeJsonLoader::setOptions(const LoaderOptions& options)
{
    _options = options;
}

LoaderOptions MoleculeJsonLoader::getOptions() const
{
    return _options;
}

bool MoleculeJsonLoader::isParsed() const
{
    return _parsed;
}

void MoleculeJsonLoader::installAutoLoaderReader()
{
    MoleculeAutoLoader::setEditorJsonReader(&readMoleculeForAutoLoader);
}

// A return means that the caller may skip the feature; the other outcome is the exception, so
// false is never returned.
bool MoleculeJsonLoader::_queryFeatureDropped(const char* message)
{
    if (_options.tolerate_query_features)
        return true;
    throw Error("%s", message);
}

// Nodes are merged first because everything after them refers to atoms of the target. An exception
// leaves mol partly filled, so callers must discard it.
void MoleculeJsonLoader::loadMolecule(BaseMolecule& mol, bool allowArrows)
{
    if (!_parsed)
        throw Error("Invalid JSON input");
    if (!mol.isQueryMolecule())
    {
        mol.asMolecule().setValenceMode(_options.valence_mode);
        mol.asMolecule().setIgnoreBadValenceFlag(_options.ignore_bad_valence);
    }

    CancellationPoll poll(16);
    for (size_t i = 0; i < _nodes->molecules.size(); i++)
    {
        pollCancellation(poll);
        _loadNode(static_cast<int>(i), _nodes->molecules[i], mol);
    }

    _loadRGroups(mol);
    _loadTemplates(mol);
    _loadMonomers(mol);
    _loadMonomerShapes(mol);

    Array<int> sensibleDirections;
    // The array links two steps: _buildStereo marks the bonds whose direction has a meaning, and
    // _checkBondDirections rejects directed bonds left unmarked.
    _buildStereo(mol, sensibleDirections);
    _loadConnections(mol, true);
    _applyStereoLabels(mol);
    _checkBondDirections(mol, sensibleDirections);
    // These connections add bonds, while sensibleDirections was sized for the bonds present in
    // _buildStereo. Loading them after the check keeps the new bonds away from that array.
    _loadConnections(mol, false);

    // The brackets and data positions of the S-groups are placed from the atoms; without
    // S-groups the layout graph is not worth building.
    if (mol.sgroups.getSGroupCount() > 0)
    {
        MoleculeLayout layout(mol, false);
        layout.updateSGroups();
    }

    _loadMetaObjects(mol.meta());
    _loadAnnotation(mol);

    // The count is taken from the molecule's meta storage, so it has to follow _loadMetaObjects.
    const int arrows =
        mol.meta().getMetaCount(ReactionArrowObject::CID) + mol.meta().getMetaCount(ReactionMultitailArrowObject::CID);
    if (arrows > 0 && !allowArrows)
        throw Error("Not a molecule. Found %d arrows.", arrows);
}

// Reads one node into a fresh molecule of the target's kind and then merges that into the target.
// Atoms, bonds, S-groups, highlights and properties are read before the merge, while the node's
// own atom numbers still apply; attachment groups and stereo labels are translated through the
// mapping after it.
void MoleculeJsonLoader::_loadNode(int index, rapidjson::Value& node, BaseMolecule& mol)
{
    if (!node.IsObject())
        throw Error("a molecule node must be an object, got %s", typeName(node));
    std::unique_ptr<BaseMolecule> m = mol.neu();
    if (m->isQueryMolecule())
    {
        _qmol = &m->asQueryMolecule();
        _pmol = nullptr;
    }
    else
    {
        _pmol = &m->asMolecule();
        _qmol = nullptr;
        _pmol->setValenceMode(_options.valence_mode);
        _pmol->setIgnoreBadValenceFlag(_options.ignore_bad_valence);
    }
    m->sourceFormat = SOURCE_FORMAT;
    mol.sourceFormat = SOURCE_FORMAT;

    const Value* atoms = find(node, "atoms");
    if (atoms == nullptr)
        throw Error("Expected atoms block not found");
    std::vector<StereoLabel> labels;
    _parseAtoms(asArray(*atoms, "atoms"), *m, labels);
    if (const Value* bonds = find(node, "bonds"))
        _parseBonds(asArray(*bonds, "bonds"), *m);
    _parseAtomCounts(*m);
    m->unhighlightAll();
    if (const Value* highlight = find(node, "highlight"))
        _parseHighlight(asArray(*highlight, "highlight"), *m);
    if (const Value* sgroups = find(node, "sgroups"))
        _parseSGroups(asArray(*sgroups, "sgroups"), *m);
    if (const Value* position = find(node, "stereoFlagPosition"))
        _setStereoFlagPosition(asObject(*position, "stereoFlagPosition"), index, mol);
    if (const Value* properties = find(node, "properties"))
        _parseProperties(asArray(*properties, "properties"), *m);

    Array<int> mapping;
    mol.mergeWithMolecule(*m, &mapping);
    mol.sourceFormat = SOURCE_FORMAT;
    // Both pointers refer to m, which is destroyed when this method returns, so they are cleared
    // once the merge is done.
    _pmol = nullptr;
    _qmol = nullptr;

    std::map<std::string, int> groups;
    if (const Value* attachmentGroups = find(node, "attachmentGroups"))
        groups = _parseAttachmentGroups(*attachmentGroups, mol, mapping);

    // Labels carry the node's atom numbers. If the merge placed node atom 1 at target atom 4, the
    // label is stored for atom 4; it is applied only after the stereocentres of the whole molecule
    // are built.
    for (const StereoLabel& label : labels)
        _enhancedStereo.push_back({mapping[label.atom], label.type, label.group});
    // The label loop still reads the mapping, so it is moved away only here. Each node adds one
    // entry to both lists, also when it has no attachment groups, which keeps their positions
    // equal to the node's index.
    _mappings.push_back(std::move(mapping));
    _attachmentGroupIds.push_back(std::move(groups));
}

// Derives stereo from the drawing. Bonds of direction 3 are sorted out first, because the centre
// and allene builders receive sensibleDirections and the cis-trans builder receives
// ignoreCisTrans. Both arrays are indexed by bond and sized to edgeEnd(), since bond indexes may
// have gaps.
void MoleculeJsonLoader::_buildStereo(BaseMolecule& mol, Array<int>& sensibleDirections)
{
    Array<int> ignoreCisTrans;
    ignoreCisTrans.expandFill(mol.edgeEnd(), 0);
    sensibleDirections.clear();
    sensibleDirections.expandFill(mol.edgeEnd(), 0);

    CancellationPoll poll(256);
    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
    {
        pollCancellation(poll);
        if (mol.getBondDirection(b) != 3)
            continue;
        // Here the bond itself can carry the geometry, so its direction is meaningful and its
        // cis-trans configuration is to be ignored: it is marked in both arrays.
        if (mol.cisTrans.isIgnored(b) || MoleculeCisTrans::isGeomStereoBond(mol, b, nullptr, true))
        {
            ignoreCisTrans[b] = 1;
            sensibleDirections[b] = 1;
            continue;
        }
        // Otherwise the direction may concern a neighbouring geometric bond, looked for at the
        // begin atom only. The marks then land on different bonds: if bond 5 has direction 3 and
        // touches geometric bond 2, ignoreCisTrans[2] and sensibleDirections[5] are set.
        const Vertex& v = mol.getVertex(mol.getEdge(b).beg);
        for (int j = v.neiBegin(); j != v.neiEnd(); j = v.neiNext(j))
        {
            const int other = v.neiEdge(j);
            if (MoleculeCisTrans::isGeomStereoBond(mol, other, nullptr, true))
            {
                ignoreCisTrans[other] = 1;
                sensibleDirections[b] = 1;
                break;
            }
        }
    }

    mol.stereocenters.buildFromBonds(mol, _options.stereocenters_options, sensibleDirections.ptr());
    mol.alleneStereo.buildFromBonds(mol, _options.stereocenters_options.ignore_errors, sensibleDirections.ptr());

    // An override wins over the chiral flag. Without one, a flag of 0 turns the absolute centres
    // into ATOM_AND centres of group 1, and with any other flag 0 is chosen here, which means that
    // the types stay as built.
    const int newType = absolute_stereo_override != 0 ? absolute_stereo_override
                        : mol.getChiralFlag() == 0     ? int(MoleculeStereocenters::ATOM_AND)
                                                       : 0;
    if (newType != 0)
    {
        Array<int> absAtoms;
        mol.stereocenters.getAbsAtoms(absAtoms);
        for (int k = 0; k < absAtoms.size(); k++)
            mol.stereocenters.setType(absAtoms[k], newType, 1);
    }

    mol.cisTrans.build(mol, ignoreCisTrans.ptr());
    mol.haveXyz = true;
    // Coordinates are consulted only when the bonds gave no centre at all. Centres found this way
    // come after the type change above, so neither the override nor the chiral flag alters them.
    if (mol.stereocenters.size() == 0)
        mol.stereocenters.buildFrom3dCoordinates(mol, _options.stereocenters_options);
}

// Must follow _buildStereo: a label replaces the type and group that the override or the chiral
// flag gave to its centre.
void MoleculeJsonLoader::_applyStereoLabels(BaseMolecule& mol)
{
    for (const StereoLabel& label : _enhancedStereo)
    {
        if (mol.stereocenters.exists(label.atom))
            mol.stereocenters.setType(label.atom, label.type, label.group);
        else if (_options.stereocenters_options.ignore_errors || mol.hasBondsOutsideTheGraph(label.atom))
            mol.addStereocentersIgnoreBad(label.atom, label.type, label.group, false);
        else if (!mol.isQueryMolecule())
            throw Error("stereo type specified for atom #%d, but the bond directions does not say that it is a "
                        "stereocenter",
                        label.atom);
    }
}

void MoleculeJsonLoader::_checkBondDirections(BaseMolecule& mol, const Array<int>& sensibleDirections)
{
    if (_options.stereocenters_options.ignore_errors || mol.isQueryMolecule())
        return;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        // Only a positive direction that no stereo step marked is suspect.
        if (mol.getBondDirection(e) <= 0 || sensibleDirections[e] != 0)
            continue;
        const Edge& edge = mol.getEdge(e);
        // Bonds outside the graph at either end excuse the direction, the same exception that
        // _applyStereoLabels makes for labels.
        if (!mol.hasBondsOutsideTheGraph(edge.beg) && !mol.hasBondsOutsideTheGraph(edge.end))
            throw Error("direction of bond #%d makes no sense", e);
    }
}

// Runs twice over the same list, each pass taking one kind and skipping the other. Plain
// connections need the atoms of the nodes and monomers to be in mol already, because their
// endpoints resolve to target atoms.
void MoleculeJsonLoader::_loadConnections(BaseMolecule& mol, bool haptic)
{
    CancellationPoll poll(64);
    int connectionIndex = -1;
    for (const rapidjson::Value& connection : _nodes->connections)
    {
        // Counted before the kind is tested, so the number in an error is the position in the
        // document's list and not within the pass.
        connectionIndex++;
        pollCancellation(poll);
        requireObject(connection, "a connection");
        const Value* type = find(connection, "type");
        // A missing type, or one that is no string, counts as not haptic and is left to the plain
        // pass.
        const bool isHaptic = type != nullptr && type->IsString() && std::strcmp(type->GetString(), "haptic") == 0;
        if (isHaptic != haptic)
            continue;
        if (haptic)
        {
            _loadHapticConnection(connection, mol);
            continue;
        }
        // A bond between template atoms (monomers) or atoms of molecule nodes.
        const std::string kind = getString(connection, "connectionType");
        // A connectionType other than "single" and "hydrogen" becomes order 8 instead of an error.
        const int order = kind == "single" ? 1 : kind == "hydrogen" ? 10 : 8;
        int ends[2];
        std::string points[2];
        const char* names[2] = {"endpoint1", "endpoint2"};
        // Each call returns the target atom and fills in the name of the attachment point; an
        // empty name means that there is none to record at that end.
        for (int k = 0; k < 2; k++)
            ends[k] = _connectionEnd(asObject(member(connection, names[k]), names[k]), points[k]);
        if (ends[0] == ends[1])
            throw Error("a connection joins atom %d to itself", ends[0]);
        const int existing = mol.findEdgeIndex(ends[0], ends[1]);
        if (existing >= 0)
        {
            // Two monomers joined twice (a cyclic dipeptide, a cross-link beside a backbone
            // link): the attachment points recorded at both ends keep the second connection,
            // and the one bond between the template atoms stands for both.
            const bool monomers = mol.isTemplateAtom(ends[0]) && mol.isTemplateAtom(ends[1]);
            // A second connection is folded into the existing bond only if both ends are template
            // atoms with named points and both orders are 1. A hydrogen connection over an
            // existing single bond, for example, has order 10 and is refused, since one bond
            // cannot stand for both orders.
            if (!monomers || points[0].empty() || points[1].empty() || order != 1 ||
                mol.getBondOrder(existing) != 1)
                throw Error("connection %d joins atoms %d and %d, which an earlier connection already joins",
                            connectionIndex, ends[0], ends[1]);
            // Each end records its own point: the first call stores at ends[0] the point that
            // leads to ends[1], the second stores the reverse.
            mol.setTemplateAtomAttachmentOrder(ends[0], ends[1], points[0].c_str());
            mol.setTemplateAtomAttachmentOrder(ends[1], ends[0], points[1].c_str());
            continue;
        }
        if (!points[0].empty())
            mol.setTemplateAtomAttachmentOrder(ends[0], ends[1], points[0].c_str());
        if (!points[1].empty())
            mol.setTemplateAtomAttachmentOrder(ends[1], ends[0], points[1].c_str());
        const int bond = mol.addBond_Silent(ends[0], ends[1], order);
        if (const Value* annotation = find(connection, "annotation"))
        {
            DovObjectAnnotation options;
            options.parseOptsFromDov(*annotation);
            mol.setBondAnnotation(bond, options);
        }
    }
}
