// The frame of the CDX and CDXML molecule loader: the document walk, the fragment and
// group handlers, and the build that turns the records into atoms, bonds and meta objects.
#include "cdx/molecule_cdxml_loader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "base/cancellation_poll.h"
#include "base/scanner.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_reader.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/cdxml_reader.h"
#include "formats/cml_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_object.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // Values of CdxNodeRecord::type by which _buildMolecule sorts nodes into atoms, fragments,
    // attachment nodes and connection points. A node of a type outside this list gets no role in
    // the build.
    constexpr int NODE_UNSPECIFIED = 0;
    constexpr int NODE_ELEMENT = 1;
    constexpr int NODE_ELEMENT_LIST = 2;
    constexpr int NODE_NICKNAME = 4;
    constexpr int NODE_FRAGMENT = 5;
    constexpr int NODE_GENERIC_NICKNAME = 7;
    constexpr int NODE_ANONYMOUS_ALTERNATIVE_GROUP = 8;
    constexpr int NODE_NAMED_ALTERNATIVE_GROUP = 9;
    constexpr int NODE_MULTI_ATTACHMENT = 10;
    constexpr int NODE_VARIABLE_ATTACHMENT = 11;
    constexpr int NODE_EXTERNAL_CONNECTION_POINT = 12;

    std::unique_ptr<CDXReader> makeReader(Scanner& scanner, bool binary)
    {
        if (binary)
            return CDXReader::create(scanner);
        return CDXMLReader::create(scanner);
    }
}

MoleculeCdxmlLoader::MoleculeCdxmlLoader(Scanner& scanner, bool binary, bool rootOnly)
    : _scanner(scanner), _is_binary(binary), _root_only(rootOnly), _cancellation(std::make_unique<CancellationPoll>(64))
{
}

MoleculeCdxmlLoader::~MoleculeCdxmlLoader() = default;

void MoleculeCdxmlLoader::_poll()
{
    cdxwalk::poll(*_cancellation);
}

// Works in two stages: the walk over the parsed tree only fills records, then _buildMolecule turns
// them into atoms, bonds and meta objects. With _root_only set, the root itself is dispatched as a
// single element and the function returns before the arrow check.
void MoleculeCdxmlLoader::loadMolecule(BaseMolecule& mol, bool acceptArrows)
{
    // Runs before parsing, so a text that fails to parse leaves mol cleared rather than holding
    // its former content.
    _resetState(mol);
    _has_scheme = false;
    std::unique_ptr<CDXReader> reader = makeReader(_scanner, _is_binary);
    reader->parse();
    std::unique_ptr<BaseCDXElement> root = reader->rootElement();
    if (_root_only)
    {
        _resetState(mol);
        _dispatchElements(*root, true, NO_HOLDER);
        _buildMolecule(mol);
        return;
    }
    if (root->isValid())
    {
        std::unique_ptr<BaseCDXProperty> first = root->firstProperty();
        applyDocumentProperties(*first);
        loadRootChildren(*root);
    }
    _buildMolecule(mol);

    // The arrows are counted only now because _addMetaObjects stores them during the build. Arrows
    // alone are no reason to refuse: a drawing without a scheme keeps them as meta objects even
    // when acceptArrows is false.
    const int arrows = mol.meta().getMetaCount(ReactionArrowObject::CID);
    if (arrows != 0 && !acceptArrows && _has_scheme)
        throw Error("Not a molecule. Found %d arrows.", arrows);
}

// Takes an element of a tree that the caller has already parsed, so the scanner is not read. Only
// this element is loaded; its siblings are left alone.
void MoleculeCdxmlLoader::loadMoleculeFromElement(BaseMolecule& mol, BaseCDXElement& element)
{
    _resetState(mol);
    _dispatchElements(element, true, NO_HOLDER);
    _buildMolecule(mol);
}

// Maps the id of a drawn node to the index of its atom, as the latest build left it. Nodes inside
// an R-group definition are absent, since _loadAlternativeGroup builds those with a loader of its
// own.
std::unordered_map<CdxId, int> MoleculeCdxmlLoader::atomIdMap() const
{
    return _atom_by_id;
}

// Adds one group to a molecule that already exists: mol is not cleared, and the ids in the element
// are resolved through the caller's atomIds. That map replaces the one from this loader's last
// build, so atomIdMap() returns it afterwards.
void MoleculeCdxmlLoader::applyBracketedGroup(BaseMolecule& mol, BaseCDXElement& element,
                                              const std::unordered_map<CdxId, int>& atomIds)
{
    _brackets.clear();
    _atom_by_id = atomIds;
    _target = &mol;
    _molecule = &mol.asMolecule();
    _query_molecule = nullptr;
    CdxBracketRecord bracket;
    _readBracketProperties(bracket, element);
    _brackets.push_back(bracket);
    for (const CdxBracketRecord& record : _brackets)
        _createBracketGroup(mol, record);
}

// Every record and index of the previous load has to go, because the maps hold positions in _nodes
// and _bonds that mean nothing for the next drawing. _has_scheme is not touched here; loadMolecule
// clears it itself.
void MoleculeCdxmlLoader::_resetState(BaseMolecule& mol)
{
    mol.clear();
    _enhanced_stereo.clear();
    _nodes.clear();
    _bonds.clear();
    _arrow_elements.clear();
    _arrow_element_order.clear();
    _arrows.clear();
    _graphics.clear();
    _atom_by_id.clear();
    _node_by_id.clear();
    _bond_by_id.clear();
    _bond_ids.clear();
    _fragment_nodes.clear();
    _connections_by_point.clear();
    _attachment_nodes.clear();
    _group_by_node_id.clear();
    _pictures.clear();
    _texts.clear();
    _pluses.clear();
    _brackets.clear();
    _depth = 0;

    _target = &mol;
    _molecule = nullptr;
    _query_molecule = nullptr;
    // One of the two pointers is set and the other stays null. The build tests _molecule for null
    // to recognise a query target.
    if (!mol.isQueryMolecule())
    {
        _molecule = &mol.asMolecule();
        _molecule->setIgnoreBadValenceFlag(ignore_bad_valence);
        _molecule->setValenceMode(valence_mode);
    }
    else
        _query_molecule = &mol.asQueryMolecule();
}

// Walks first and its following siblings, or first alone when single is true, and files each
// element by its name; an element with a name not listed here is passed over together with its
// children. holder is the index in _nodes of the node whose content is being walked, or NO_HOLDER.
// schemeSeen may be null when the caller has no interest in schemes.
void MoleculeCdxmlLoader::_dispatchElements(BaseCDXElement& first, bool single, long holder, bool* schemeSeen)
{
    // Fragments, groups and nodes with a fragment all come back here for their children, so this
    // limit bounds the recursion on the stack.
    if (_depth >= MAX_NESTING)
        throw Error("the drawing is nested more than %d levels deep", MAX_NESTING);
    _depth++;
    int fragmentStart = -1;

    // The children start a new sequence with NO_HOLDER: the node that holds a fragment matters to
    // the fragment's connection order and to the texts beside it, not to the elements within it.
    auto walkChildren = [this](BaseCDXElement& parent) {
        std::unique_ptr<BaseCDXElement> child = parent.firstChildElement();
        if (child->isValid())
            _dispatchElements(*child, false, NO_HOLDER);
    };

    // Texts are read after everything else of the sequence (an abbreviation label needs the
    // nodes of its fragment); the first walk keeps them.
    std::vector<std::unique_ptr<BaseCDXElement>> texts;
    std::unique_ptr<BaseCDXElement> element = first.clone();
    while (element->isValid())
    {
        _poll();
        // Compared as a view: the comparisons stay inline.
        const std::string elementName = element->name();
        const std::string_view name = elementName;
        if (name == "t")
            texts.push_back(element->clone());
        else if (name == "n")
            _onNode(*element);
        else if (name == "b")
        {
            CdxBondRecord bond;
            _readBondProperties(bond, *element);
            _bonds.push_back(bond);
            // emplace does not overwrite, so a repeated bond id keeps leading to the first bond
            // that had it, though the later record also stands in _bonds.
            _bond_by_id.emplace(bond.id, _bonds.size() - 1);
        }
        else if (name == "fragment")
        {
            // Taken before the children are walked, so it is the index of the first node the
            // fragment will add: with three nodes recorded so far, its nodes begin at 3. When a
            // sequence has several fragments, the texts get the start of the last one.
            fragmentStart = static_cast<int>(_nodes.size());
            _readConnectionOrder(*element, holder);
            walkChildren(*element);
        }
        else if (name == "group")
            walkChildren(*element);
        else if (name == "bracketedgroup")
        {
            CdxBracketRecord bracket;
            _readBracketProperties(bracket, *element);
            _brackets.push_back(bracket);
        }
        else if (name == "altgroup")
            _loadAlternativeGroup(*element);
        else if (name == "graphic")
            _onGraphic(*element);
        else if (name == "arrow")
            _onArrow(*element);
        else if (name == "embeddedobject")
            _onEmbeddedObject(*element);
        else if (name == "scheme" && schemeSeen != nullptr)
            *schemeSeen = true;
        // Leaves before the step, so the siblings of a single element are never visited.
        if (single)
            break;
        BaseCDXElement::step(element);
    }

    for (const std::unique_ptr<BaseCDXElement>& text : texts)
    {
        _poll();
        _onText(*text, fragmentStart, holder != NO_HOLDER);
    }
    _depth--;
}

// Records the node first and its nested content directly after it, so everything drawn inside the
// node occupies one unbroken run of _nodes from firstNested to the end. _buildMolecule depends on
// this order when it gives connection points to their fragment.
void MoleculeCdxmlLoader::_onNode(BaseCDXElement& element)
{
    // The record is read where it is kept; a node that fails leaves no record behind.
    _nodes.emplace_back();
    try
    {
        _readNodeProperties(_nodes.back(), element);
    }
    catch (...)
    {
        _nodes.pop_back();
        throw;
    }
    // Kept as an index, not a reference: the nested walk appends to _nodes, and a reallocation
    // would leave a reference dangling.
    const size_t parent = _nodes.size() - 1;
    _node_by_id.emplace(_nodes[parent].id, parent);
    if (!_nodes[parent].has_fragment)
        return;

    const size_t firstNested = _nodes.size();
    std::unique_ptr<BaseCDXElement> child = element.firstChildElement();
    if (child->isValid())
        _dispatchElements(*child, false, static_cast<long>(parent));

    const CdxId parentId = _nodes[parent].id;
    // The run covers nodes at every depth below this one, not just its direct children, so
    // inner_ids lists them all.
    for (size_t i = firstNested; i < _nodes.size(); i++)
    {
        _poll();
        CdxNodeRecord& nested = _nodes[i];
        // A position of exactly 0, 0 counts as not given, and the nested node is then placed on
        // its parent. Without this the distance search in _innerAtom would measure from the
        // origin.
        if (nested.position.x == 0.0f && nested.position.y == 0.0f)
            nested.position = _nodes[parent].position;
        std::vector<CdxId>& inner = _nodes[parent].inner_ids;
        // Ids not below the parent's come first, in drawing order; smaller ones follow in reverse
        // order. Starting from an empty list, parent 10 with nested 12, 7, 15, 8 gives 12, 15, 8,
        // 7. The order matters to _innerAtom, where the earlier of two equally near atoms is
        // taken.
        auto place = std::find_if(inner.begin(), inner.end(), [parentId](CdxId id) { return id < parentId; });
        inner.insert(place, nested.id);
    }
}

// Also true for a nickname without content, which _buildMolecule makes an atom, so _joinBond first
// asks whether an end has an atom.
bool MoleculeCdxmlLoader::_isFragmentLike(const CdxNodeRecord& node) const
{
    return node.type == NODE_NICKNAME || node.type == NODE_FRAGMENT || node.has_fragment;
}

CdxNodeRecord& MoleculeCdxmlLoader::_nodeById(CdxId id)
{
    // Bond ends are checked before the build asks for them (_checkBondEnds).
    auto it = _node_by_id.find(id);
    if (it == _node_by_id.end())
        throw Error("internal error: no node %lld", static_cast<long long>(id));
    return _nodes[it->second];
}

// Reads an R-group definition: the number comes from a title text such as "R5", the structure from
// the first fragment. The structure is then built into a new fragment of that R-group in the
// target molecule.
void MoleculeCdxmlLoader::_loadAlternativeGroup(BaseCDXElement& element)
{
    Vec2f first, second;
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "BoundingBox" || name == "TextFrame" || name == "GroupFrame")
            _readBox(property.value(), first, second);
    });

    std::unique_ptr<BaseCDXElement> fragment;
    std::vector<int> numbers;
    cdxwalk::forEachChild(element, *_cancellation, [&](BaseCDXElement& child) {
        const std::string name = child.name();
        if (name == "fragment")
        {
            // The element passed in belongs to the loop of forEachChild, so a copy is needed to
            // use it after the walk. Further fragments are ignored.
            if (!fragment)
                fragment = child.clone();
        }
        else if (name == "t")
        {
            std::string text;
            // A title may be split over several text runs: "R" followed by "12" has to be read as
            // "R12", not as two texts.
            for (std::unique_ptr<BaseCDXElement> run = child.firstChildElement(); run->isValid();
                 BaseCDXElement::step(run))
            {
                _poll();
                if (run->name() == "s")
                    text += run->getText();
            }
            // Text that is empty or does not begin with R is taken for a caption and skipped; the
            // return leaves only this handler, and the walk goes on with the next child. Text that
            // does begin with R must be a proper title, or the load fails.
            if (text.empty() || text[0] != 'R')
                return;
            int number = 0;
            if (!cdxtext::rGroupNumber(text, number))
                throw Error("%s: the title '%s' is not R and an R-group number", cdxwalk::describe(element).c_str(),
                            cdxtext::quoted(text).c_str());
            numbers.push_back(number);
        }
    });
    // A group lacking either a title or a fragment defines nothing and is passed over without an
    // error.
    if (numbers.empty() || !fragment)
        return;

    // The molecule holds R-groups 1 to 32 only; the R-sites of a larger number are pseudo
    // atoms with their label (the node rule), and their definition has no place.
    const int number = numbers.front();
    if (number < 1 || number > MAX_RGROUP)
        return;
    RGroup& rgroup = _target->rgroups.getRGroup(number);
    BaseMolecule& target = rgroup.addFragment(BaseMolecule::poolFactoryLike(*_target));

    // A loader of its own keeps the ids and records of the definition apart from those of the
    // surrounding drawing. It works on the tree already parsed; the scanner is handed over only
    // because the constructor requires one.
    MoleculeCdxmlLoader nested(_scanner, _is_binary, false);
    copyStereocentersOptions(nested, *this);
    nested._depth = _depth;
    nested._resetState(target);
    nested._dispatchElements(*fragment, true, NO_HOLDER);
    nested._buildMolecule(target);
}

// Sorts the nodes by type, then creates atoms, bonds, stereo, bracket groups and meta objects in
// that order. Bond ends are checked before anything looks a node up by id, and brackets wait until
// _atom_by_id is filled.
void MoleculeCdxmlLoader::_buildMolecule(BaseMolecule& mol)
{
    std::vector<int> atomNodes;
    for (size_t i = 0; i < _nodes.size(); i++)
    {
        _poll();
        const int index = static_cast<int>(_node_by_id.at(_nodes[i].id));
        CdxNodeRecord& node = _nodes[static_cast<size_t>(index)];
        switch (node.type)
        {
        case NODE_UNSPECIFIED:
            if (node.has_fragment)
                _fragment_nodes.push_back(index);
            else
                atomNodes.push_back(index);
            break;
        case NODE_ELEMENT:
        case NODE_ELEMENT_LIST:
        case NODE_GENERIC_NICKNAME:
        case NODE_NAMED_ALTERNATIVE_GROUP:
            atomNodes.push_back(index);
            break;
        case NODE_NICKNAME:
        case NODE_FRAGMENT:
        case NODE_ANONYMOUS_ALTERNATIVE_GROUP:
            _fragment_nodes.push_back(index);
            break;
        case NODE_MULTI_ATTACHMENT:
        case NODE_VARIABLE_ATTACHMENT:
            _attachment_nodes.push_back(index);
            break;
        case NODE_EXTERNAL_CONNECTION_POINT:
            // The point goes to the nearest fragment node before it, which works because nested
            // nodes follow their parent in _nodes. For a nickname 1 followed by points 2 and 3,
            // node 1 receives both, in that order. A point with no fragment node before it is
            // dropped.
            if (!_fragment_nodes.empty())
                _nodes[static_cast<size_t>(_fragment_nodes.back())].connection_points.push_back(node.id);
            break;
        default:
            break;
        }
    }
    // A fragment node with nothing inside and no connection data, such as a nickname that was
    // never expanded, becomes an atom itself. It is appended after the ordinary ones: a nickname
    // at index 0 followed by elements at 1 and 2 gives the creation order 1, 2, 0.
    for (int index : _fragment_nodes)
    {
        const CdxNodeRecord& node = _nodes[static_cast<size_t>(index)];
        if (node.connection_points.empty() && node.bond_ordering.empty() && !node.has_fragment)
            atomNodes.push_back(index);
    }
    _checkBondEnds();
    _pairConnections();

    _createAtomsAndBonds(mol, atomNodes);
    // A query target gets this far only when the drawing has no atoms, since _createAtomsAndBonds
    // refuses the first one.
    if (_molecule != nullptr)
        _buildStereo(mol);
    for (const CdxBracketRecord& bracket : _brackets)
    {
        _poll();
        _createBracketGroup(mol, bracket);
    }
    _addMetaObjects(mol);
}

// Creates the atoms in the order of atomNodes, then goes over the bonds twice: once to find the
// inner atoms behind connection points, once to make the bonds.
void MoleculeCdxmlLoader::_createAtomsAndBonds(BaseMolecule& mol, const std::vector<int>& atomNodes)
{
    _atom_by_id.clear();
    // The three reaction arrays get one zero for each atom to be created, so they match the atom
    // count in a molecule that starts empty.
    const int count = static_cast<int>(atomNodes.size());
    mol.getAAMArray().clear();
    mol.getAAMArray().expandFill(count, 0);
    mol.getInversionArray().clear();
    mol.getInversionArray().expandFill(count, 0);
    mol.getExactChangeArray().clear();
    mol.getExactChangeArray().expandFill(count, 0);

    for (int index : atomNodes)
    {
        _poll();
        // Tested inside the loop so that a query target still accepts a drawing without atoms, for
        // example one that holds only arrows or text.
        if (_molecule == nullptr)
            throw Error("Queries not supported");
        _createAtom(_nodes[static_cast<size_t>(index)]);
    }
    _createAttachmentGroups(mol);

    if (_molecule == nullptr)
        return;
    // The bonds to connection points first: they name the inner atoms that the outer bonds
    // of a fragment's node reach, wherever the drawing lists them. They make no bond, so
    // the bonds keep their document order.
    for (const CdxBondRecord& bond : _bonds)
    {
        _poll();
        if (_group_by_node_id.count(bond.begin) == 0 && _group_by_node_id.count(bond.end) == 0)
            _markConnectionPoint(bond);
    }
    for (const CdxBondRecord& bond : _bonds)
    {
        _poll();
        if (_tryHapticBond(mol, bond))
            continue;
        _joinBond(bond);
    }
}

// When a bond joins a connection point to an atom, writes that atom into every connection record
// that uses the point. If point 20 is bonded to the atom with index 4, all records filed under 20
// get atom 4. Other bonds change nothing.
void MoleculeCdxmlLoader::_markConnectionPoint(const CdxBondRecord& bond)
{
    auto beginAtom = _atom_by_id.find(bond.begin);
    auto endAtom = _atom_by_id.find(bond.end);
    CdxId point = -1;
    int atom = -1;
    if (endAtom != _atom_by_id.end() && _nodeById(bond.begin).type == NODE_EXTERNAL_CONNECTION_POINT)
    {
        point = bond.begin;
        atom = endAtom->second;
    }
    else if (beginAtom != _atom_by_id.end() && _nodeById(bond.end).type == NODE_EXTERNAL_CONNECTION_POINT)
    {
        point = bond.end;
        atom = beginAtom->second;
    }
    else
        return;
    // Each use is a pair: the index of the outer node in _nodes and the index of the record in
    // that node's connections.
    auto users = _connections_by_point.find(point);
    if (users != _connections_by_point.end())
        for (const auto& use : users->second)
            _nodes[use.first].connections[use.second].atom = atom;
}

// Finds the atom inside node that the bond reaches: through the node's connection for this bond if
// it has one, otherwise by distance from outer. fallbackNumber serves only the error messages.
int MoleculeCdxmlLoader::_innerAtom(CdxNodeRecord& node, const CdxBondRecord& bond, const Vec3f& outer,
                                    int fallbackNumber)
{
    auto connection = node.connection_by_bond.find(bond.id);
    // The result may be -1 when no bond inside the fragment named an atom for the point, so
    // callers must test it before they create a bond.
    if (connection != node.connection_by_bond.end() && connection->second < node.connections.size())
        return node.connections[connection->second].atom;
    if (node.inner_ids.empty())
        throw Error("orphaned node %d", fallbackNumber);
    // A bond that no connection point takes (the fragment has none, or fewer than the node
    // has bonds) is drawn to the label; the nested atom nearest the bond's outer atom is
    // the one the label shows there. The first of equally near atoms wins.
    int nearest = -1;
    float best = 0;
    for (CdxId inner : node.inner_ids)
    {
        _poll();
        // inner_ids also lists nested connection points and fragment nodes, which have no atom and
        // cannot be chosen.
        auto atom = _atom_by_id.find(inner);
        if (atom == _atom_by_id.end())
            continue;
        // Squared distances are enough, as they are only compared with each other.
        const float distance = Vec3f::distSqr(_nodeById(inner).position, outer);
        if (nearest < 0 || distance < best)
        {
            nearest = atom->second;
            best = distance;
        }
    }
    if (nearest < 0)
        throw Error("unable to connect node %d", fallbackNumber);
    return nearest;
}

// Decides by what each end has become: atom, connection point or fragment-like node. The order of
// the tests matters, since the later branches rely on the case of two atoms being settled already.
void MoleculeCdxmlLoader::_joinBond(const CdxBondRecord& bond)
{
    CdxNodeRecord& begin = _nodeById(bond.begin);
    CdxNodeRecord& end = _nodeById(bond.end);
    auto beginAtom = _atom_by_id.find(bond.begin);
    auto endAtom = _atom_by_id.find(bond.end);
    const bool beginIsAtom = beginAtom != _atom_by_id.end();
    const bool endIsAtom = endAtom != _atom_by_id.end();

    if (beginIsAtom && endIsAtom)
    {
        // A reversed bond is created from its end atom to its begin atom, so that it starts where
        // the wedge does: a reversed bond from node 5 to node 6 runs from the atom of 6 to the
        // atom of 5.
        if (bond.reversed)
            _createBond(bond, endAtom->second, beginAtom->second);
        else
            _createBond(bond, beginAtom->second, endAtom->second);
        return;
    }

    // A bond to a connection point inside a nested fragment named its inner atom before
    // (_markConnectionPoint); it makes no bond of its own.
    if ((begin.type == NODE_EXTERNAL_CONNECTION_POINT && endIsAtom) ||
        (end.type == NODE_EXTERNAL_CONNECTION_POINT && beginIsAtom))
        return;

    const bool beginFragment = _isFragmentLike(begin);
    const bool endFragment = _isFragmentLike(end);
    if (beginFragment && endIsAtom)
    {
        const int inner = _innerAtom(begin, bond, end.position, -1);
        // A connection whose inner atom is still -1 makes no bond, and no error either.
        if (inner >= 0 && endAtom->second >= 0)
            _createBond(bond, inner, endAtom->second);
        return;
    }
    if (endFragment && beginIsAtom)
    {
        const int inner = _innerAtom(end, bond, begin.position, beginAtom->second);
        if (inner >= 0 && beginAtom->second >= 0)
            _createBond(bond, beginAtom->second, inner);
        return;
    }
    // Between two fragments only the recorded connections count; there is no search for the
    // nearest atom. If either node lacks a connection for this bond, or its inner atom is unknown,
    // the bond is left out.
    if (beginFragment && endFragment)
    {
        auto first = begin.connection_by_bond.find(bond.id);
        auto second = end.connection_by_bond.find(bond.id);
        if (first == begin.connection_by_bond.end() || second == end.connection_by_bond.end() ||
            first->second >= begin.connections.size() || second->second >= end.connections.size())
            return;
        const int a = begin.connections[first->second].atom;
        const int b = end.connections[second->second].atom;
        if (a >= 0 && b >= 0)
            _createBond(bond, a, b);
        return;
    }
    // Reached when an end has no atom and is not fragment-like, for example a node of a type that
    // _buildMolecule gives no role, or when a connection point is bonded to a fragment node
    // instead of an atom.
    throw Error("orphaned node!!!");
}

// Copies texts, pluses, pictures, arrows and shapes into the molecule's meta storage, in that
// order. It uses up _arrow_elements on the way, so it can run only once per load.
void MoleculeCdxmlLoader::_addMetaObjects(BaseMolecule& mol)
{
    MetaDataStorage& meta = mol.meta();
    for (const SimpleTextObject& text : _texts)
        meta.addMetaObject(text.clone(), false);
    for (const Vec2f& plus : _pluses)
        meta.addMetaObject(std::make_unique<ReactionPlusObject>(plus), false);
    for (const CdxPictureRecord& picture : _pictures)
        meta.addMetaObject(
            std::make_unique<EmbeddedImageObject>(picture.box, EmbeddedImageObject::PNG, picture.data, false), false);

    constexpr float TOLERANCE = 0.000001f;
    for (const CdxArrowRecord& arrow : _arrows)
    {
        _poll();
        // The same arrow may be recorded both as an arrow and as an arrow element. An element
        // whose tail and head match this arrow in x and y is removed, so the arrow is added once;
        // z is not compared. At most one element is removed for each arrow.
        for (auto it = _arrow_element_order.begin(); it != _arrow_element_order.end(); ++it)
        {
            auto element = _arrow_elements.find(*it);
            if (element == _arrow_elements.end())
                continue;
            const CdxArrowElementRecord& record = element->second;
            if (std::fabs(record.tail.x - arrow.begin.x) < TOLERANCE &&
                std::fabs(record.tail.y - arrow.begin.y) < TOLERANCE &&
                std::fabs(record.head.x - arrow.end.x) < TOLERANCE && std::fabs(record.head.y - arrow.end.y) < TOLERANCE)
            {
                _arrow_elements.erase(element);
                break;
            }
        }
        meta.addMetaObject(std::make_unique<ReactionArrowObject>(arrow.type, arrow.begin, arrow.end), false);
    }
    // What is left had no matching arrow record. Walking the order list fixes the sequence of the
    // new objects; ids removed above are simply no longer found.
    for (CdxId id : _arrow_element_order)
    {
        auto element = _arrow_elements.find(id);
        if (element == _arrow_elements.end())
            continue;
        const CdxArrowElementRecord& record = element->second;
        meta.addMetaObject(std::make_unique<ReactionArrowObject>(record.type, Vec2f(record.tail.x, record.tail.y),
                                                                 Vec2f(record.head.x, record.head.y)),
                           false);
        // An id met twice in the order list is made once.
        _arrow_elements.erase(element);
    }
    for (const CdxGraphicRecord& graphic : _graphics)
    {
        // A line (kind 1) becomes mode 2, a rectangle (3) mode 1 and an oval (4) mode 0. Arcs and
        // unset kinds keep -1 and are not added.
        int mode = -1;
        if (graphic.kind == 1)
            mode = 2;
        else if (graphic.kind == 3)
            mode = 1;
        else if (graphic.kind == 4)
            mode = 0;
        if (mode >= 0)
            meta.addMetaObject(std::make_unique<SimpleGraphicsObject>(mode, graphic.first, graphic.second), false);
    }
}

// Moves the point to the document box, if there is one, then divides by 30 and flips y, which
// grows downwards on the page. Without a box 90, 60 becomes 3, -2; with a box whose left and
// bottom are both 30 it becomes 2, -1.
Vec2f MoleculeCdxmlLoader::_convertPoint(float x, float y) const
{
    if (_has_document_box)
    {
        x -= _document_box.left();
        y -= _document_box.bottom();
    }
    return Vec2f(x / 30.0f, y / -30.0f);
}

Vec3f MoleculeCdxmlLoader::_convertPoint(float x, float y, float z) const
{
    const Vec2f point = _convertPoint(x, y);
    return Vec3f(point.x, point.y, z / -30.0f);
}

Vec3f MoleculeCdxmlLoader::_readPoint3(const std::string& value, const char* message) const
{
    // z starts as negative zero because _convertPoint divides it by -30: a missing z then comes
    // out as plain 0 instead of -0.
    float xyz[3] = {0, 0, -0.0f};
    // x and y are required, z is optional; with fewer than two numbers the caller's message is
    // thrown.
    if (cdxtext::toFloats(value, xyz, 3) < 2)
        throw Error("%s", message);
    return _convertPoint(xyz[0], xyz[1], xyz[2]);
}

void MoleculeCdxmlLoader::_readBox(const std::string& value, Vec2f& first, Vec2f& second) const
{
    // Exactly four numbers are accepted. The corners keep the order of the text and are not
    // sorted: without a document box "30 60 90 120" gives 1, -2 and 3, -4, so the first corner has
    // the larger y.
    const std::vector<std::string> pieces = cdxtext::splitBlanks(value);
    if (pieces.size() != 4)
        throw Error("Not enought coordinates for text bounding box");
    first = _convertPoint(cdxtext::toFloat(pieces[0]), cdxtext::toFloat(pieces[1]));
    second = _convertPoint(cdxtext::toFloat(pieces[2]), cdxtext::toFloat(pieces[3]));
}
