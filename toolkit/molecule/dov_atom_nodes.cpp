/*
 * Implements the node kinds an atom position can hold: a single atom, an atom list and an R-group
 * label, each passing its own type tag up to a common base that also keeps an optional location.
 * The atom and the list share a middle class with the integer and string option tables and the
 * query properties; the label skips that class and has none of these. Option names are resolved
 * through virtual table getters, so a subclass changes which keys exist by returning another
 * table.
 */
#include "molecule/dov_atom_nodes.h"

#include <map>
#include <utility>

namespace velmor
{
    DovBaseAtomType::DovBaseAtomType(atype type) : _type(type)
    {
    }

    DovBaseAtomType::DovBaseAtomType(const DovBaseAtomType& other) = default;
    DovBaseAtomType& DovBaseAtomType::operator=(const DovBaseAtomType& other) = default;
    DovBaseAtomType::~DovBaseAtomType() = default;

    DovBaseAtomType::atype DovBaseAtomType::getType() const
    {
        return _type;
    }

    // Empty until setLocation() is called, which differs from a location at the origin.
    const std::optional<Vec3f>& DovBaseAtomType::location() const
    {
        return _location;
    }

    void DovBaseAtomType::setLocation(const Vec3f& location)
    {
        _location = location;
    }

    // The match is exact and case-sensitive: "atom-list" is found, while "atom_list" or an empty
    // name throws.
    DovBaseAtomType::atype DovBaseAtomType::stringToAtype(const std::string& name)
    {
        static const std::map<std::string, atype> table = {
            {"atom", atype::atom}, {"atom-list", atype::atom_list}, {"rg-label", atype::rg_label}};
        // The table is const, so find() is used; operator[] would need to insert missing names.
        auto found = table.find(name);
        if (found == table.end())
            throw Error("Unknown atom type %s", name.c_str());
        return found->second;
    }

    DovBaseAtom::DovBaseAtom(atype type) : DovBaseAtomType(type)
    {
    }

    DovBaseAtom::DovBaseAtom(const DovBaseAtom& other) = default;
    DovBaseAtom& DovBaseAtom::operator=(const DovBaseAtom& other) = default;
    DovBaseAtom::~DovBaseAtom() = default;

    // The numbers are written out because they are not consecutive: "radical" is 3 and
    // "stereoParity" is 5. Closing the gap would shift every later key to another index.
    const DovObjWithProps::KeyTable& DovBaseAtom::getIntPropStrToIdx() const
    {
        // Index 4 has no key.
        static const KeyTable table = {{"charge", 0},         {"explicitValence", 1},   {"isotope", 2},
                                       {"radical", 3},        {"stereoParity", 5},      {"ringBondCount", 6},
                                       {"substitutionCount", 7}, {"hCount", 8},         {"implicitHCount", 9},
                                       {"mapping", 10},       {"invRet", 11}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovBaseAtom::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"alias", 0}, {"stereoLabel", 1}, {"cip", 2}};
        return table;
    }

    const std::optional<DovQueryProperties>& DovBaseAtom::queryProperties() const
    {
        return _queryProperties;
    }

    // Replaces the whole set; properties from an earlier call are not merged in.
    void DovBaseAtom::setQueryProperties(const DovQueryProperties& properties)
    {
        _queryProperties = properties;
    }

    DovAtom::DovAtom(const std::string& label) : DovBaseAtom(atype::atom), _label(label)
    {
    }

    // Giving a query, even an empty string, makes the optional hold a value, and that alone
    // switches off the integer and string options below. The label is still stored.
    DovAtom::DovAtom(const std::string& label, const std::string& customQuery)
        : DovBaseAtom(atype::atom), _label(label), _customQuery(customQuery)
    {
    }

    DovAtom::DovAtom(const DovAtom& other) = default;
    DovAtom& DovAtom::operator=(const DovAtom& other) = default;
    DovAtom::~DovAtom() = default;

    // Unlike the next two tables, this one does not depend on the custom query, so both flags stay
    // available with it.
    const DovObjWithProps::KeyTable& DovAtom::getBoolPropStrToIdx() const
    {
        static const KeyTable table = {{"unsaturatedAtom", 0}, {"exactChangeFlag", 1}};
        return table;
    }

    // With a custom query the empty table is returned, so a key such as "charge" has no index;
    // without one the shared atom keys apply. The choice is made on each call, so it follows an
    // assignment that brings in or removes a query.
    const DovObjWithProps::KeyTable& DovAtom::getIntPropStrToIdx() const
    {
        return _customQuery ? emptyKeyTable() : DovBaseAtom::getIntPropStrToIdx();
    }

    const DovObjWithProps::KeyTable& DovAtom::getStringPropStrToIdx() const
    {
        return _customQuery ? emptyKeyTable() : DovBaseAtom::getStringPropStrToIdx();
    }

    const std::string& DovAtom::label() const
    {
        return _label;
    }

    const std::optional<std::string>& DovAtom::customQuery() const
    {
        return _customQuery;
    }

    // The list is taken by value and moved into place, so a caller passing a temporary avoids
    // copying the strings. Order and duplicates are kept.
    DovAtomList::DovAtomList(std::vector<std::string> atomList)
        : DovBaseAtom(atype::atom_list), _atomList(std::move(atomList))
    {
    }

    DovAtomList::DovAtomList(const DovAtomList& other) = default;
    DovAtomList& DovAtomList::operator=(const DovAtomList& other) = default;
    DovAtomList::~DovAtomList() = default;

    // This table replaces the inherited one instead of extending it, so the two flags it shares
    // with the single atom are listed again, with the same indexes, before "notlist".
    const DovObjWithProps::KeyTable& DovAtomList::getBoolPropStrToIdx() const
    {
        static const KeyTable table = {{"unsaturatedAtom", 0}, {"exactChangeFlag", 1}, {"notlist", 2}};
        return table;
    }

    const std::vector<std::string>& DovAtomList::atomList() const
    {
        return _atomList;
    }

    DovRgLabel::DovRgLabel() : DovBaseAtomType(atype::rg_label)
    {
    }

    DovRgLabel::DovRgLabel(const DovRgLabel& other) = default;
    DovRgLabel& DovRgLabel::operator=(const DovRgLabel& other) = default;
    DovRgLabel::~DovRgLabel() = default;

    // Unset and empty are different states: after setRefs() with an empty list the optional holds
    // a value.
    const std::optional<std::vector<std::string>>& DovRgLabel::refs() const
    {
        return _refs;
    }

    void DovRgLabel::setRefs(const std::vector<std::string>& refs)
    {
        _refs = refs;
    }

    const std::optional<std::vector<std::pair<int, int>>>& DovRgLabel::attachmentOrder() const
    {
        return _attachmentOrder;
    }

    // The pairs are stored in the order given, without checking them against the refs, and replace
    // any earlier list.
    void DovRgLabel::setAttachmentOrder(const std::vector<std::pair<int, int>>& order)
    {
        _attachmentOrder = order;
    }
}
