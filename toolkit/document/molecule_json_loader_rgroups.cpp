// R-group nodes, the attachment groups of molecule nodes and the haptic connections
// between them.
#include <cstring>
#include <string>
#include <vector>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "molecule/base_molecule.h"

using namespace velmor;
using namespace velmor::json_access;

namespace
{
    // A whole decimal integer: an optional '-', at least one digit, nothing else, within
    // the int range.
    bool wholeInteger(const std::string& text, int& value)
    {
        // Digits start after an optional minus. For an empty text and for "-" the start equals the
        // length, so both are refused before any digit is read.
        size_t k = text.size() > 0 && text[0] == '-' ? 1 : 0;
        if (k == text.size())
            return false;
        long long v = 0;
        for (; k < text.size(); k++)
        {
            if (text[k] < '0' || text[k] > '9')
                return false;
            v = v * 10 + (text[k] - '0');
            // The bound is 2147483648, one above INT_MAX, because that is the magnitude of INT_MIN
            // and the sign is applied later. "-2147483648" passes, while "2147483648" gets through
            // here and fails the final range test. Stopping inside the loop also keeps v from
            // overflowing on long texts.
            if (v > static_cast<long long>(INT_MAX) + 1)
                return false;
        }
        if (text[0] == '-')
            v = -v;
        if (v < INT_MIN || v > INT_MAX)
            return false;
        value = static_cast<int>(v);
        return true;
    }

    // Reads one fragment of an R-group as a document with this one molecule node.
    void loadFragment(rapidjson::Value& node, BaseMolecule& fragment, const LoaderOptions& options)
    {
        rapidjson::MemoryPoolAllocator<> allocator;
        rapidjson::Value nodes(rapidjson::kArrayType);
        // PushBack moves the node and leaves a null value behind, so a node can be loaded just
        // once. The allocator supplies the array's own storage; the node's contents stay in the
        // memory of the original document, which has to outlive the nested loader.
        nodes.PushBack(node, allocator);
        MoleculeJsonLoader loader(nodes);
        loader.setOptions(options);
        loader.loadMolecule(fragment, false);
    }
}

// Reads the logic and then the fragments of each R-group node. The order matters: without a
// "fragments" member the node itself is moved into the nested loader, and nothing could be read
// from it afterwards.
void MoleculeJsonLoader::_loadRGroups(BaseMolecule& mol)
{
    CancellationPoll poll(16);
    for (auto& entry : _nodes->rgroups)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        rapidjson::Value& node = entry.second;
        requireObject(node, "an R-group node");
        RGroup& rgroup = mol.rgroups.getRGroup(entry.first);

        if (const Value* logic = find(node, "rlogic"))
        {
            const Value& rlogic = asObject(*logic, "rlogic");
            if (const Value* ifthen = find(rlogic, "ifthen"))
            {
                const int number = asInt(*ifthen, "ifthen");
                // Zero is accepted, as are numbers up to and including MAX_RGROUP_NUMBER.
                if (number < 0 || number > MAX_RGROUP_NUMBER)
                    throw Error("invalid R-group number %d in '%s'", number, "ifthen");
                rgroup.if_then = number;
            }
            if (const Value* range = find(rlogic, "range"))
            {
                const std::string text = asString(*range, "range");
                // Cleared so that the given range replaces earlier entries rather than adding to
                // them. The text is fetched first, so a value of the wrong type throws with the
                // old entries intact.
                rgroup.occurrence.clear();
                rgroup.readOccurrence(text.c_str());
            }
            // An absent key keeps the present setting, whereas an explicit false writes 0.
            if (find(rlogic, "resth") != nullptr)
                rgroup.rest_h = isTrue(rlogic, "resth") ? 1 : 0;
        }

        const auto factory = BaseMolecule::poolFactoryLike(mol);
        // The lookup is written out because find() returns a pointer to const, and loadFragment
        // needs a value it can move from.
        if (rapidjson::Value* fragments = [&]() -> rapidjson::Value* {
                auto it = node.FindMember("fragments");
                return it == node.MemberEnd() ? nullptr : &it->value;
            }())
        {
            if (!fragments->IsArray())
                throw Error("'%s' must be an array, got %s", "fragments", typeName(*fragments));
            // An empty array adds no fragment at all, which differs from a missing "fragments"
            // member: there the node itself becomes the one fragment.
            for (rapidjson::SizeType k = 0; k < fragments->Size(); k++)
            {
                if (poll.cancelled())
                    throw Error("loading has been cancelled: %s", poll.message());
                BaseMolecule& fragment = rgroup.addFragment(factory);
                loadFragment((*fragments)[k], fragment, _options);
            }
        }
        else
        {
            BaseMolecule& fragment = rgroup.addFragment(factory);
            loadFragment(node, fragment, _options);
        }
    }
}

// Returns the target's group index for each group id of one molecule node. Atom indices in the
// JSON are local to the node: with the mapping {5, 6, 7}, the atoms [0, 2] become the target atoms
// 5 and 7.
std::map<std::string, int> MoleculeJsonLoader::_parseAttachmentGroups(const rapidjson::Value& groups,
                                                                      BaseMolecule& target,
                                                                      const Array<int>& mapping)
{
    if (!groups.IsArray())
        throw Error("'%s' must be an array", "attachmentGroups");
    std::map<std::string, int> ids;
    CancellationPoll poll(64);
    for (rapidjson::SizeType k = 0; k < groups.Size(); k++)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        const Value& entry = groups[k];
        if (!entry.IsObject() || !has(entry, "id") || !has(entry, "atoms"))
            throw Error("Attachment group requires '%s' and '%s'", "id", "atoms");
        const Value& idValue = member(entry, "id");
        if (!idValue.IsString())
            throw Error("'%s' of an attachment group must be a string", "id");
        const std::string id(idValue.GetString(), idValue.GetStringLength());
        // The ids map is local to this call, so ids have to be unique within one molecule node,
        // and two nodes may use the same id.
        if (ids.count(id) > 0)
            throw Error("Duplicate attachment group id '%s'", id.c_str());
        const Value& atoms = member(entry, "atoms");
        if (!atoms.IsArray() || atoms.Empty())
            throw Error("Attachment group '%s' has no atoms", id.c_str());
        std::vector<int> mapped;
        for (rapidjson::SizeType a = 0; a < atoms.Size(); a++)
        {
            if (!atoms[a].IsInt())
                throw Error("Attachment group '%s' has a non-integer atom index", id.c_str());
            const int atom = atoms[a].GetInt();
            // The bounds are tested before mapping[atom] is read. A negative entry in the mapping
            // stands for an atom that has no counterpart in the target.
            if (atom < 0 || atom >= mapping.size() || mapping[atom] < 0)
                throw Error("Attachment group '%s' refers to a non-existent atom %d", id.c_str(), atom);
            mapped.push_back(mapping[atom]);
        }
        // The group is added after its whole atom list has been checked, so a bad entry leaves no
        // half-filled group behind. Groups added before it remain.
        const int index = target.attachmentGroups.addGroup();
        target.setAttachmentGroupAtoms(index, mapped);
        ids.emplace(id, index);
    }
    return ids;
}

// Resolves a reference name to a node position n and uses n for both per-node tables,
// _attachmentGroupIds and _mappings. The molecule nodes must therefore be loaded before their
// haptic connections.
HapticBond::Endpoint MoleculeJsonLoader::_resolveHapticEndpoint(const rapidjson::Value& endpoint)
{
    if (!endpoint.IsObject())
        throw Error("Haptic connection endpoint requires a string '%s'", "moleculeId");
    const Value* moleculeId = find(endpoint, "moleculeId");
    if (moleculeId == nullptr || !moleculeId->IsString())
        throw Error("Haptic connection endpoint requires a string '%s'", "moleculeId");
    const std::string name(moleculeId->GetString(), moleculeId->GetStringLength());
    auto node = _nodes->moleculeIndexByRef.find(name);
    // A known name is not enough: the position must also lie within _mappings, which guards the
    // indexing below.
    if (node == _nodes->moleculeIndexByRef.end() || node->second >= static_cast<int>(_mappings.size()))
        throw Error("Haptic connection refers to an unknown molecule '%s'", name.c_str());
    const size_t n = static_cast<size_t>(node->second);

    // When an endpoint names both a group and an atom, the group wins and "atomId" is not read.
    if (const Value* groupId = find(endpoint, "attachmentGroupId"))
    {
        if (!groupId->IsString())
            throw Error("'%s' of a haptic connection must be a string", "attachmentGroupId");
        const std::string id(groupId->GetString(), groupId->GetStringLength());
        // n was checked against _mappings alone, so _attachmentGroupIds must have an entry for the
        // same node, even if it has no groups.
        auto group = _attachmentGroupIds[n].find(id);
        if (group == _attachmentGroupIds[n].end())
            throw Error("Haptic connection refers to an unknown attachment group '%s'", id.c_str());
        return HapticBond::Endpoint::forGroup(group->second);
    }
    const Value* atomId = find(endpoint, "atomId");
    if (atomId == nullptr)
        throw Error("Haptic connection endpoint requires '%s' or '%s'", "atomId", "attachmentGroupId");
    if (!atomId->IsString())
        throw Error("'%s' of a haptic connection must be a string", "atomId");
    const std::string text(atomId->GetString(), atomId->GetStringLength());
    const Array<int>& mapping = _mappings[n];
    int atom = -1;
    // The whole text has to be a number, so "3a" and " 3" are refused. The tests run from left to
    // right: atom is range-checked before it indexes the mapping.
    if (!wholeInteger(text, atom) || atom < 0 || atom >= mapping.size() || mapping[atom] < 0)
        throw Error("Haptic connection refers to a non-existent atom '%s' of '%s'", text.c_str(), name.c_str());
    return HapticBond::Endpoint::forAtom(mapping[atom]);
}

void MoleculeJsonLoader::_loadHapticConnection(const rapidjson::Value& connection, BaseMolecule& target)
{
    const Value* first = find(connection, "endpoint1");
    const Value* second = find(connection, "endpoint2");
    if (first == nullptr || second == nullptr)
        throw Error("Haptic connection requires '%s' and '%s'", "endpoint1", "endpoint2");
    // Both ends are resolved before the bond is added, so a bad end adds nothing. The second goes
    // first: if both are wrong, the error is about "endpoint2".
    const HapticBond::Endpoint end2 = _resolveHapticEndpoint(*second);
    const HapticBond::Endpoint end1 = _resolveHapticEndpoint(*first);
    target.addHapticBond(end1, end2, BaseMolecule::HAPTIC_ATTACH_ALL);
}
