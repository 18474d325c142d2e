// The highlights, properties and stereo-flag position of a molecule node.
#include <string>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "molecule/base_molecule.h"

using namespace velmor;
using namespace velmor::json_access;

// Applies the extras of a molecule node to a molecule that already exists. Highlight indices are
// used directly as atom and bond indices of the given molecule, with no mapping in between, so its
// atoms and bonds have to be in place first. The array readers call Size() without a type test, so
// the caller must pass arrays. Items are applied one by one, and those before a bad one stay
// applied.
void MoleculeJsonLoader::_parseHighlight(const rapidjson::Value& highlight, BaseMolecule& mol)
{
    CancellationPoll poll(256);
    for (rapidjson::SizeType k = 0; k < highlight.Size(); k++)
    {
        const Value& entry = requireObject(highlight[k], "a highlight entry");
        const Value* type = find(entry, "entityType");
        const Value* items = find(entry, "items");
        if (type == nullptr || items == nullptr)
            continue;
        // The writer names the kinds "atom" and "bond": both spellings are read.
        const std::string kind = asString(*type, "entityType");
        const bool atoms = kind == "atoms" || kind == "atom";
        const bool bonds = kind == "bonds" || kind == "bond";
        // An unknown kind is skipped before its items are checked, so they may be of any type.
        if (!atoms && !bonds)
            continue;
        const Value& list = asArray(*items, "items");
        for (rapidjson::SizeType i = 0; i < list.Size(); i++)
        {
            if (poll.cancelled())
                throw Error("loading has been cancelled: %s", poll.message());
            const int index = asInt(list[i], "items");
            if (atoms)
            {
                // Being below vertexEnd() is not enough, as indices can have gaps: with atoms 0, 1
                // and 3, index 2 passes the bounds but hasVertex refuses it.
                if (index < 0 || index >= mol.vertexEnd() || !mol.hasVertex(index))
                    throw Error("highlighted atom %d is out of range", index);
                mol.highlightAtom(index);
            }
            else
            {
                if (index < 0 || index >= mol.edgeEnd() || !mol.hasEdge(index))
                    throw Error("highlighted bond %d is out of range", index);
                mol.highlightBond(index);
            }
        }
    }
}

void MoleculeJsonLoader::_parseProperties(const rapidjson::Value& properties, BaseMolecule& mol)
{
    // The map under key 0 is reused when it exists, so properties set earlier are not thrown away
    // with it.
    PropertiesMap* map = mol.properties().findValue(0);
    if (map == nullptr)
        map = &mol.properties().insert(0);
    CancellationPoll poll(256);
    for (rapidjson::SizeType k = 0; k < properties.Size(); k++)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        const Value& entry = requireObject(properties[k], "a property");
        const Value* key = find(entry, "key");
        const Value* value = find(entry, "value");
        // An entry lacking either half is skipped, but a half that is present and no string
        // throws.
        if (key == nullptr || value == nullptr)
            continue;
        map->insert(asString(*key, "key").c_str(), asString(*value, "value"));
    }
}

void MoleculeJsonLoader::_setStereoFlagPosition(const rapidjson::Value& position, int node, BaseMolecule& target)
{
    const Vec3f point(getFloat(position, "x", 0.f), getFloat(position, "y", 0.f), getFloat(position, "z", 0.f));
    target.setStereoFlagPosition(node, point);
}
