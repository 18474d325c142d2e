/*
 * Holds a molecule as lists of atom nodes, bonds and S-groups, filled one entry at a time through
 * the add methods or from editor JSON by the array readers. The static readers append to a list
 * the caller passes; the member versions hand them this molecule's own lists. A failed check
 * throws DovMolecule::Error and ends the reading at that element. Atom nodes may be shared with
 * other holders, while each S-group has the molecule as its single owner.
 */
#include "molecule/dov_molecule.h"

#include <cfloat>
#include <utility>

#include "base/cancellation_poll.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

namespace velmor
{
    namespace
    {
        std::string stringMember(const rapidjson::Value& object, const char* key, const char* what)
        {
            auto member = object.FindMember(key);
            if (member == object.MemberEnd() || !member->value.IsString())
                throw DovMolecule::Error("%s needs a string \"%s\"", what, key);
            // The stored length is passed on, so text with an embedded zero character is not cut
            // short.
            return std::string(member->value.GetString(), member->value.GetStringLength());
        }

        std::vector<std::string> stringList(const rapidjson::Value& array, const char* key)
        {
            if (!array.IsArray())
                throw DovMolecule::Error("\"%s\" is not an array", key);
            std::vector<std::string> list;
            for (const auto& item : array.GetArray())
            {
                if (!item.IsString())
                    throw DovMolecule::Error("\"%s\" holds a value that is not a string", key);
                list.emplace_back(item.GetString(), item.GetStringLength());
            }
            return list;
        }

        int intValue(const rapidjson::Value& value, const char* key)
        {
            // IsInt holds only for integers that fit an int: 3 passes, while 3.0, 3000000000 and
            // "3" throw.
            if (!value.IsInt())
                throw DovMolecule::Error("\"%s\" needs an integer", key);
            return value.GetInt();
        }

        // Reads the first three numbers and ignores further ones. With an absent or empty location
        // setLocation is not called, while one or two numbers throw.
        void readLocation(const rapidjson::Value& element, DovBaseAtomType& node)
        {
            auto member = element.FindMember("location");
            if (member == element.MemberEnd())
                return;
            const rapidjson::Value& location = member->value;
            if (!location.IsArray())
                throw DovMolecule::Error("\"location\" is not an array");
            if (location.Size() == 0)
                return;
            if (location.Size() < 3)
                throw DovMolecule::Error("\"location\" needs three numbers");
            float xyz[3];
            for (rapidjson::SizeType i = 0; i < 3; i++)
            {
                if (!location[i].IsNumber())
                    throw DovMolecule::Error("\"location\" needs three numbers");
                const double value = location[i].GetDouble();
                // Written as a negated range test so that NaN, which fails both comparisons, is
                // rejected too. It comes before the cast because converting a double beyond the
                // float range is undefined: 1e39 throws, 1e38 is stored.
                if (!(value >= -FLT_MAX && value <= FLT_MAX))
                    throw DovMolecule::Error("\"location\" is out of range");
                xyz[i] = static_cast<float>(value);
            }
            node.setLocation(Vec3f(xyz[0], xyz[1], xyz[2]));
        }
    }

    DovMolecule::DovMolecule() = default;
    DovMolecule::DovMolecule(DovMolecule&& other) = default;
    DovMolecule& DovMolecule::operator=(DovMolecule&& other) = default;
    DovMolecule::~DovMolecule() = default;

    // Only the list is const here: the nodes behind the shared pointers can still be changed
    // through it.
    const DovMolecule::Atoms& DovMolecule::atoms() const
    {
        return _atoms;
    }

    DovMolecule::Atoms& DovMolecule::writableAtoms()
    {
        return _atoms;
    }

    const DovMolecule::Bonds& DovMolecule::bonds() const
    {
        return _bonds;
    }

    DovMolecule::Bonds& DovMolecule::writableBonds()
    {
        return _bonds;
    }

    // Returns the slot in the list, so the caller can go on to set up the new node. The next
    // append may regrow the vector and leave this reference dangling, whereas a copied shared_ptr
    // keeps the node alive. The other atom adders work alike.
    std::shared_ptr<DovBaseAtomType>& DovMolecule::addAtom(const std::string& label)
    {
        _atoms.push_back(std::make_shared<DovAtom>(label));
        return _atoms.back();
    }

    std::shared_ptr<DovBaseAtomType>& DovMolecule::addAtom(const std::string& label, const std::string& customQuery)
    {
        _atoms.push_back(std::make_shared<DovAtom>(label, customQuery));
        return _atoms.back();
    }

    std::shared_ptr<DovBaseAtomType>& DovMolecule::addAtomList(const std::vector<std::string>& labels)
    {
        _atoms.push_back(std::make_shared<DovAtomList>(labels));
        return _atoms.back();
    }

    std::shared_ptr<DovBaseAtomType>& DovMolecule::addRGLabel()
    {
        _atoms.push_back(std::make_shared<DovRgLabel>());
        return _atoms.back();
    }

    void DovMolecule::addBond(DovBond& bond)
    {
        _bonds.push_back(bond);
    }

    const DovMolecule::SGroups& DovMolecule::sgroups() const
    {
        return _sgroups;
    }

    // The returned reference is good until the next S-group is added. The group itself stays at
    // the same address while the list grows, as only the pointers move; this holds for the other
    // S-group adders too.
    std::unique_ptr<DovBaseSGroup>& DovMolecule::addMulSGroup(const std::vector<int>& atoms, int multiplier)
    {
        _sgroups.push_back(std::make_unique<DovMulSGroup>(atoms, multiplier));
        return _sgroups.back();
    }

    std::unique_ptr<DovBaseSGroup>& DovMolecule::addRUSGroup(const std::vector<int>& atoms, const std::string& text)
    {
        _sgroups.push_back(std::make_unique<DovRUSGroup>(atoms, text));
        return _sgroups.back();
    }

    std::unique_ptr<DovBaseSGroup>& DovMolecule::addSASGroup(const std::vector<int>& atoms, const std::string& text)
    {
        _sgroups.push_back(std::make_unique<DovSASGroup>(atoms, text));
        return _sgroups.back();
    }

    std::unique_ptr<DovBaseSGroup>& DovMolecule::addDataSGroup(const std::vector<int>& atoms, const std::string& text,
                                                               const std::string& secondText)
    {
        _sgroups.push_back(std::make_unique<DovDataSGroup>(atoms, text, secondText));
        return _sgroups.back();
    }

    std::unique_ptr<DovBaseSGroup>& DovMolecule::addQueryComponentSGroup(const std::vector<int>& atoms)
    {
        _sgroups.push_back(std::make_unique<DovQueryComponentSGroup>(atoms));
        return _sgroups.back();
    }

    void DovMolecule::parseDovSGroups(const rapidjson::Value&)
    {
    }

    void DovMolecule::setAtoms(Atoms& atoms)
    {
        _atoms = std::move(atoms);
        // A moved-from vector has no promised contents, so the clear is what makes the caller's
        // list empty. The list passed must not be the molecule's own, which would be emptied as
        // well.
        atoms.clear();
    }

    void DovMolecule::parseDovAtoms(Atoms& atoms, const rapidjson::Value& value)
    {
        if (!value.IsArray())
            throw Error("\"atoms\" is not an array");
        CancellationPoll poll;
        for (const auto& element : value.GetArray())
        {
            // Polled once per element, so a long array can be abandoned midway, with the same
            // exception type as bad input.
            if (poll.cancelled())
                throw Error("reading atoms has been cancelled: %s", poll.message());
            if (!element.IsObject())
                throw Error("an atom is not an object");
            // An element without "type" is a plain atom; a "type" that is present must be a
            // string.
            std::string kind = "atom";
            auto typeMember = element.FindMember("type");
            if (typeMember != element.MemberEnd())
                kind = stringMember(element, "type", "an atom");

            // Left unset when the element has no query properties, so that such an atom is not
            // given a default set.
            std::optional<DovQueryProperties> properties;
            auto queryMember = element.FindMember("queryProperties");
            if (queryMember != element.MemberEnd())
            {
                const rapidjson::Value& query = queryMember->value;
                if (!query.IsObject())
                    throw Error("\"queryProperties\" is not an object");
                if (query.HasMember("customQuery"))
                {
                    atoms.push_back(std::make_shared<DovAtom>(stringMember(element, "label", "an atom"),
                                                              stringMember(query, "customQuery", "a query")));
                    continue;
                }
                properties.emplace();
                properties->parseOptsFromDov(query);
            }

            std::shared_ptr<DovBaseAtomType> node;
            if (kind == "atom")
            {
                auto atom = std::make_shared<DovAtom>(stringMember(element, "label", "an atom"));
                if (properties)
                    atom->setQueryProperties(*properties);
                node = atom;
            }
            else if (kind == "atom-list")
            {
                // A missing "elements" gives a node with no labels rather than an error.
                std::vector<std::string> elements;
                auto member = element.FindMember("elements");
                if (member != element.MemberEnd())
                    elements = stringList(member->value, "elements");
                node = std::make_shared<DovAtomList>(std::move(elements));
            }
            else if (kind == "rg-label")
            {
                auto label = std::make_shared<DovRgLabel>();
                auto refs = element.FindMember("$refs");
                if (refs != element.MemberEnd())
                    label->setRefs(stringList(refs->value, "$refs"));
                auto order = element.FindMember("attachmentOrder");
                if (order != element.MemberEnd())
                {
                    if (!order->value.IsArray())
                        throw Error("\"attachmentOrder\" is not an array");
                    std::vector<std::pair<int, int>> pairs;
                    for (const auto& entry : order->value.GetArray())
                    {
                        if (!entry.IsObject())
                            throw Error("an \"attachmentOrder\" entry is not an object");
                        // A missing member counts as 0: {"attachmentAtom": 2} becomes the pair (2,
                        // 0), atom first and id second.
                        int atom = 0;
                        int id = 0;
                        auto a = entry.FindMember("attachmentAtom");
                        if (a != entry.MemberEnd())
                            atom = intValue(a->value, "attachmentAtom");
                        auto b = entry.FindMember("attachmentId");
                        if (b != entry.MemberEnd())
                            id = intValue(b->value, "attachmentId");
                        pairs.emplace_back(atom, id);
                    }
                    label->setAttachmentOrder(pairs);
                }
                node = label;
            }
            else
                throw Error("invalid atom type: %s", kind.c_str());

            readLocation(element, *node);
            // An rg-label has had its own members read above; atoms and atom lists are handed the
            // whole element to take their options from.
            if (kind != "rg-label")
                node->parseOptsFromDov(element);
            // Appended last, after the checks above, so a throw on the way never leaves a
            // half-read node in the list.
            atoms.push_back(std::move(node));
        }
    }

    void DovMolecule::parseDovBonds(Bonds& bonds, const rapidjson::Value& value)
    {
        if (!value.IsArray())
            throw Error("\"bonds\" is not an array");
        CancellationPoll poll;
        for (const auto& element : value.GetArray())
        {
            if (poll.cancelled())
                throw Error("reading bonds has been cancelled: %s", poll.message());
            if (!element.IsObject())
                throw Error("a bond is not an object");
            auto atomsMember = element.FindMember("atoms");
            // The tests run in this order because Size may only be asked of an array. Entries
            // after the second are ignored.
            if (atomsMember == element.MemberEnd() || !atomsMember->value.IsArray() || atomsMember->value.Size() < 2)
                throw Error("a bond needs two atoms");
            // Both numbers are kept as read. The reader is given no atom list to compare them
            // with, so a caller that indexes atoms by them has to make sure of the range.
            const int atom1 = intValue(atomsMember->value[0], "atoms");
            const int atom2 = intValue(atomsMember->value[1], "atoms");
            // A bond without "type" is stored with type 0.
            int type = 0;
            auto typeMember = element.FindMember("type");
            if (typeMember != element.MemberEnd())
                type = intValue(typeMember->value, "type");
            DovBond bond(type, atom1, atom2);
            bond.parseOptsFromDov(element);
            bonds.push_back(std::move(bond));
        }
    }

    // Appends to the molecule's own list, so reading two arrays one after the other joins them.
    void DovMolecule::parseDovAtoms(const rapidjson::Value& value)
    {
        parseDovAtoms(_atoms, value);
    }

    // Atom numbers are not shifted for atoms already present: a bond with "atoms" [0, 1] is stored
    // as 0 and 1 even when a second array is read.
    void DovMolecule::parseDovBonds(const rapidjson::Value& value)
    {
        parseDovBonds(_bonds, value);
    }
}
