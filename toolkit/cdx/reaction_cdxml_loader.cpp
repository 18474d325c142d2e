/*
 * Sorts the elements of a parsed drawing by object id, then turns them into the molecules and
 * metadata of one reaction. The walk over the pages loads no molecule: it clones elements into
 * _elements_by_id while the steps fill the id sets that give elements their roles. Loading then
 * runs in a fixed order: sides, atom map, agents, arrows, brackets, leftovers. Sides, agents and
 * arrows erase what they have loaded, so an element goes to the first role that claims it. Atom
 * map and brackets depend on the atom id maps left by the sides. Elements pass through one scratch
 * molecule, _molecule, and are copied out before the next load.
 */
#include "cdx/reaction_cdxml_loader.h"

#include "base/cancellation_poll.h"
#include "base/scanner.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_reader.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/cdxml_reader.h"
#include "cdx/molecule_cdxml_loader.h"
#include "formats/cml_loader.h"
#include "molecule/meta_object.h"
#include "molecule/molecule.h"
#include "molecule/simple_text_object.h"
#include "reaction/base_reaction.h"

using namespace velmor;

namespace
{
    // The side argument of _addSide; it travels as a plain int because the header does not know
    // this enum.
    enum Side
    {
        REACTANTS,
        PRODUCTS,
        INTERMEDIATES
    };

    // The value of the element's property name as an object id, or -1 when it has none.
    CdxId optionalId(BaseCDXElement& element, const char* name)
    {
        std::unique_ptr<BaseCDXProperty> id = element.findProperty(name);
        // A missing property is no error here: callers test for a negative result. A property that
        // is present is converted inside reading, which gets its name and a description of the
        // element for the error.
        if (!id->isValid())
            return -1;
        CdxId value = -1;
        cdxwalk::reading<ReactionCdxmlLoader::Error>(
            name, [&] { return cdxwalk::describe(element); }, [&] { value = cdxtext::toId(id->value()); });
        return value;
    }

    // The element's id, which it must have.
    CdxId requiredId(BaseCDXElement& element, BaseCDXElement& parent)
    {
        const CdxId id = optionalId(element, "id");
        if (id < 0)
            throw ReactionCdxmlLoader::Error("%s: %s has no id", cdxwalk::describe(parent).c_str(),
                                             cdxwalk::describe(element).c_str());
        return id;
    }
}

// The scanner is kept by reference, so it must outlive the loader. _molecule is allocated once and
// reused for each element.
ReactionCdxmlLoader::ReactionCdxmlLoader(Scanner& scanner, bool binary)
    : _molecule(std::make_unique<Molecule>()),
      _scanner(scanner), _is_binary(binary), _cancellation(std::make_unique<CancellationPoll>(64))
{
}

// Defined here because the header only forward-declares Molecule, BaseCDXElement and
// CancellationPoll, and a unique_ptr needs the complete type to delete its object.
ReactionCdxmlLoader::~ReactionCdxmlLoader() = default;

void ReactionCdxmlLoader::loadReaction(BaseReaction& reaction)
{
    // What an earlier call gathered is dropped, so ids of one load never meet those of the next.
    // The reaction is emptied before the query test, so a refused query reaction comes back empty.
    reaction.clear();
    _reactant_ids.clear();
    _product_ids.clear();
    _intermediate_ids.clear();
    _arrow_ids.clear();
    _agent_ids.clear();
    _bracket_attachment_ids.clear();
    _group_of_attachment.clear();
    _atom_map.clear();
    _elements_by_id.clear();
    if (reaction.isQueryReaction())
        throw Error("query reactions are not supported: a CDX or CDXML drawing loads as a plain reaction");
    // Borrowed, not owned: _addSide, _applyAtomMap and _applyBrackets reach the reaction through
    // this pointer, so it must be set before they run.
    _reaction = &reaction;

    std::unique_ptr<CDXReader> reader;
    if (_is_binary)
        reader = CDXReader::create(_scanner);
    else
        reader = CDXMLReader::create(_scanner);
    reader->parse();

    MoleculeCdxmlLoader inner(_scanner, _is_binary, false);
    copyStereocentersOptions(inner, *this);

    std::unique_ptr<BaseCDXElement> root = reader->rootElement();
    // With an invalid root nothing is collected, the loops below find no ids, and the reaction
    // stays empty.
    if (root->isValid())
    {
        std::unique_ptr<BaseCDXProperty> first = root->firstProperty();
        inner.applyDocumentProperties(*first);
        // Pages are only collected during this walk and molecules are built after it, so a colour
        // or font table that follows a page in the document is still loaded before the first
        // molecule.
        cdxwalk::forEachChild(*root, *_cancellation, [&](BaseCDXElement& child) {
            const std::string name = child.name();
            if (name == "page")
                _collectPage(child, inner);
            else if (name == "colortable")
                inner.loadColorTable(child);
            else if (name == "fonttable")
                inner.loadFontTable(child);
        });
    }

    // Keyed by the molecule's index in the reaction; each value maps the drawing's atom ids to
    // atom indices in that molecule.
    std::map<int, IdMap> idMaps;
    _addSide(_reactant_ids, REACTANTS, inner, idMaps);
    _addSide(_product_ids, PRODUCTS, inner, idMaps);
    _addSide(_intermediate_ids, INTERMEDIATES, inner, idMaps);
    _applyAtomMap(idMaps);

    // An id that is also a reactant, product or intermediate was erased by _addSide, so it is not
    // found here and does not become a catalyst as well.
    for (CdxId id : _agent_ids)
    {
        auto entry = _elements_by_id.find(id);
        if (entry == _elements_by_id.end())
            continue;
        inner.loadMoleculeFromElement(*_molecule, *entry->second);
        if (_molecule->vertexCount() > 0)
            reaction.addCatalystCopy(*_molecule, nullptr, nullptr);
        else
        {
            // An agent without atoms is treated as text, such as a temperature above the arrow.
            // Each text object is cloned into the reaction's metadata, because _molecule is
            // reused, and the index it gets there ties the special condition to it.
            MetaDataStorage& meta = _molecule->meta();
            const int count = meta.getMetaCount(SimpleTextObject::CID);
            for (int k = 0; k < count; k++)
            {
                const auto& text = static_cast<const SimpleTextObject&>(meta.getMetaObject(SimpleTextObject::CID, k));
                const int index = reaction.meta().addMetaObject(text.clone(), false);
                const Vec2f corner(text.boundingBox.left(), text.boundingBox.top());
                // The condition's rectangle has no extent: a text box with left 2 and top 5 gives
                // a rectangle from (2, 5) to (2, 5).
                reaction.addSpecialCondition(index, Rect2f(corner, corner));
            }
        }
        _elements_by_id.erase(entry);
    }

    for (CdxId id : _arrow_ids)
    {
        auto entry = _elements_by_id.find(id);
        if (entry == _elements_by_id.end())
            continue;
        inner.loadMoleculeFromElement(*_molecule, *entry->second);
        // The arrow's graphics arrive as metadata of the scratch molecule. Should the element hold
        // atoms too, they are kept as an undefined molecule rather than lost.
        reaction.meta().append(_molecule->meta());
        if (_molecule->vertexCount() > 0)
            reaction.addUndefinedCopy(*_molecule, nullptr, nullptr);
        _elements_by_id.erase(entry);
    }

    // Must follow the sides, whose molecules and id maps it uses, and precede the erasing below,
    // since it reads the group clones from _elements_by_id. Without the erasing, the last loop
    // would load each group again as an ordinary element.
    _applyBrackets(inner, idMaps);
    for (CdxId id : _bracket_attachment_ids)
        _elements_by_id.erase(id);

    // What no step or bracket claimed is still kept: atoms become undefined molecules, the rest
    // metadata. A drawing without any scheme comes through here, in ascending order of id.
    for (auto& entry : _elements_by_id)
    {
        cdxwalk::poll(*_cancellation);
        inner.loadMoleculeFromElement(*_molecule, *entry.second);
        if (_molecule->vertexCount() > 0)
            reaction.addUndefinedCopy(*_molecule, nullptr, nullptr);
        reaction.meta().append(_molecule->meta());
    }
    _elements_by_id.clear();
}

void ReactionCdxmlLoader::_collectPage(BaseCDXElement& page, MoleculeCdxmlLoader&)
{
    cdxwalk::forEachChild(page, *_cancellation, [&](BaseCDXElement& child) {
        const std::string name = child.name();
        if (name == "scheme")
        {
            cdxwalk::forEachChild(child, *_cancellation, [&](BaseCDXElement& step) {
                if (step.name() == "step")
                    _applyStepProperties(step);
            });
        }
        else if (name == "bracketedgroup")
        {
            // The number is the count of attachments recorded before this group, so it is distinct
            // but not consecutive: a first group with two attachments gets 0 and the next one gets
            // 2.
            const int group = static_cast<int>(_group_of_attachment.size());
            cdxwalk::forEachChild(child, *_cancellation, [&](BaseCDXElement& attachment) {
                // Unlike other page children, which are passed over when they have no id, an
                // attachment without one is an error.
                const CdxId id = requiredId(attachment, child);
                _bracket_attachment_ids.insert(id);
                _group_of_attachment.emplace(id, group);
                // The whole group is cloned under each of its attachment ids, so _applyBrackets
                // can start from any of them. An id already taken keeps its earlier element.
                if (_elements_by_id.count(id) == 0)
                    _elements_by_id.emplace(id, child.clone());
            });
        }
        else
        {
            const CdxId value = optionalId(child, "id");
            if (value < 0)
                return;
            // The clone keeps the element beyond the walk. When an id occurs twice, the first
            // element in document order wins.
            if (_elements_by_id.count(value) == 0)
                _elements_by_id.emplace(value, child.clone());
        }
    });
}

void ReactionCdxmlLoader::_applyStepProperties(BaseCDXElement& step)
{
    cdxwalk::forEachProperty<Error>(step, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        const bool reactants = name == "ReactionStepReactants";
        const bool products = name == "ReactionStepProducts";
        const bool arrows = name == "ReactionStepArrows";
        const bool agents = name == "ReactionStepObjectsAboveArrow" || name == "ReactionStepObjectsBelowArrow";
        if (name == "ReactionStepAtomMap")
        {
            // Pairs of atom ids, a reactant's atom and the product's atom it becomes.
            const std::vector<std::string> pieces = cdxtext::splitBlanks(property.value());
            // An odd count leaves an atom without a partner, so three ids are refused as a whole
            // before any pair is stored.
            if (pieces.size() % 2 != 0)
                throw cdxtext::BadValue(property.value(), "a list of pairs of atom ids");
            for (size_t i = 0; i < pieces.size(); i += 2)
            {
                cdxwalk::poll(*_cancellation);
                _atom_map.emplace_back(cdxtext::toId(pieces[i]), cdxtext::toId(pieces[i + 1]));
            }
            return;
        }
        if (!reactants && !products && !arrows && !agents)
            return;
        for (const std::string& piece : cdxtext::splitBlanks(property.value()))
        {
            const CdxId id = cdxtext::toId(piece);
            if (arrows)
                _arrow_ids.insert(id);
            else if (agents)
                _agent_ids.insert(id);
            else
            {
                // A molecule made by one step and used by another is an intermediate, and
                // stays one when a later step names it again.
                std::set<CdxId>& own = reactants ? _reactant_ids : _product_ids;
                std::set<CdxId>& opposite = reactants ? _product_ids : _reactant_ids;
                // Take step 1 with reactant 1 and product 2, and step 2 with reactant 2 and
                // product 3. Id 2 is first put among the products; step 2 erases it there and
                // makes it an intermediate, leaving reactants {1}, intermediates {2}, products
                // {3}. The test works in both directions, so the order of the steps does not
                // matter.
                if (opposite.erase(id) != 0)
                    _intermediate_ids.insert(id);
                else if (_intermediate_ids.count(id) == 0)
                    own.insert(id);
            }
        }
    });
}

void ReactionCdxmlLoader::_addSide(const std::set<CdxId>& ids, int side, MoleculeCdxmlLoader& inner,
                                   std::map<int, IdMap>& idMaps)
{
    // The set is sorted, so molecules join the reaction in ascending order of id, not in the order
    // the step lists them. An id without a collected element is passed over.
    for (CdxId id : ids)
    {
        auto entry = _elements_by_id.find(id);
        if (entry == _elements_by_id.end())
            continue;
        inner.loadMoleculeFromElement(*_molecule, *entry->second);
        if (_molecule->vertexCount() == 0)
        {
            if (side == REACTANTS)
                throw Error("Empty reactant: %lld", static_cast<long long>(id));
            throw Error("Empty product: %lld", static_cast<long long>(id));
        }
        int index = 0;
        if (side == REACTANTS)
            index = _reaction->addReactantCopy(*_molecule, nullptr, nullptr);
        else if (side == PRODUCTS)
            index = _reaction->addProductCopy(*_molecule, nullptr, nullptr);
        else
            index = _reaction->addIntermediateCopy(*_molecule, nullptr, nullptr);
        // The map is stored before inner loads the next element. Erasing the entry then keeps
        // later stages from adding the same molecule again.
        idMaps[index] = inner.atomIdMap();
        _elements_by_id.erase(entry);
    }
}

void ReactionCdxmlLoader::_applyAtomMap(const std::map<int, IdMap>& idMaps)
{
    if (_atom_map.empty())
        return;
    // Each atom id of a reactant, product or intermediate to its molecule and atom; the
    // first molecule that holds an id keeps it.
    std::unordered_map<CdxId, std::pair<int, int>> where;
    for (const auto& molecule : idMaps)
        for (const auto& atom : molecule.second)
            where.emplace(atom.first, std::make_pair(molecule.first, atom.second));
    // Gives a reference to the atom's mapping number, growing the array with zeros first when it
    // is too short; 0 means not mapped.
    auto number = [this](const std::pair<int, int>& atom) -> int& {
        Array<int>& numbers = _reaction->getAAMArray(atom.first);
        if (numbers.size() <= atom.second)
            numbers.expandFill(atom.second + 1, 0);
        return numbers[atom.second];
    };

    // A pair whose atom already has a number (an intermediate mapped by two steps, say)
    // gives that number to the other atom; pairs naming atoms of no such molecule (a
    // catalyst's, a deleted atom's) map nothing.
    int next = 1;
    for (const auto& pair : _atom_map)
    {
        cdxwalk::poll(*_cancellation);
        auto first = where.find(pair.first);
        auto second = where.find(pair.second);
        // Skipping pairs within one molecule also keeps the two references below valid: they point
        // into different arrays, so growing one cannot move the other.
        if (first == where.end() || second == where.end() || first->second.first == second->second.first)
            continue;
        int& a = number(first->second);
        int& b = number(second->second);
        // With pairs (10, 20) and (20, 30), the first gives atoms 10 and 20 the number 1; the
        // second finds 1 on atom 20 and passes it to atom 30. When both atoms already have
        // numbers, neither changes.
        if (a == 0 && b == 0)
        {
            a = next;
            b = next;
            next++;
        }
        else if (a == 0)
            a = b;
        else if (b == 0)
            b = a;
    }
}

void ReactionCdxmlLoader::_applyBrackets(MoleculeCdxmlLoader& inner, const std::map<int, IdMap>& idMaps)
{
    // Every attachment of a group leads to the same group element; the group is made once.
    std::set<int> applied;
    for (CdxId attachmentId : _bracket_attachment_ids)
    {
        auto entry = _elements_by_id.find(attachmentId);
        const int groupNumber = _group_of_attachment.count(attachmentId) ? _group_of_attachment.at(attachmentId) : -1;
        if (entry == _elements_by_id.end() || applied.count(groupNumber) != 0)
            continue;
        BaseCDXElement& group = *entry->second;
        // An ordinary element met earlier on the page may hold the same id, and then there is no
        // group to apply.
        if (group.name() != "bracketedgroup")
            continue;
        bool done = false;
        cdxwalk::forEachChild(group, *_cancellation, [&](BaseCDXElement& attachment) {
            // The clone holds all attachments of the group, so the one with this id is searched
            // for. The walk is not broken off by a return from the callback; done turns the
            // remaining visits into no-ops.
            if (done || optionalId(attachment, "id") != attachmentId)
                return;
            cdxwalk::forEachChild(attachment, *_cancellation, [&](BaseCDXElement& crossing) {
                if (done)
                    return;
                const CdxId innerAtom = optionalId(crossing, "InnerAtomID");
                const CdxId bond = optionalId(crossing, "BondID");
                if (innerAtom < 0 && bond < 0)
                    throw Error("No atoms or bonds within the bracket %lld", static_cast<long long>(attachmentId));
                // The molecule that contains the crossing's inner atom receives the whole group,
                // and its id map translates the atom ids. Atoms of catalysts and undefined
                // molecules are not in idMaps, so brackets around them end in the error below.
                for (const auto& pair : idMaps)
                {
                    if (pair.second.count(innerAtom) == 0)
                        continue;
                    inner.applyBracketedGroup(_reaction->getBaseMolecule(pair.first), group, pair.second);
                    done = true;
                    return;
                }
                throw Error("Couldn't find the molecule with atoms matching the bracket %lld",
                            static_cast<long long>(attachmentId));
            });
        });
        // Marked only on success: if attachment 7 has no crossings, attachment 8 of the same group
        // still gets its turn; if 7 succeeds, 8 is skipped.
        if (done)
            applied.insert(groupNumber);
    }
}
