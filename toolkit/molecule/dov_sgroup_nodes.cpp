/*
 * Builds the group nodes of a molecule from their atoms and fixed values, and supplies the key
 * tables of their options. A derived constructor passes its own tag to DovBaseSGroup, so callers
 * never name the type. The fixed values have no setters and change only by assignment, while
 * options and the bond list of a data group can be set later. The option code of DovObjWithProps
 * reaches the tables through the virtual getters.
 */
#include "molecule/dov_sgroup_nodes.h"

#include <utility>

namespace velmor
{
    // The atoms are copied, so the caller's vector may change afterwards. They are not checked,
    // and an empty list is accepted.
    DovBaseSGroup::DovBaseSGroup(SGroupType type, const std::vector<int>& atoms) : _sgroupType(type), _atoms(atoms)
    {
    }

    DovBaseSGroup::DovBaseSGroup(const DovBaseSGroup& other) = default;
    DovBaseSGroup& DovBaseSGroup::operator=(const DovBaseSGroup& other) = default;
    DovBaseSGroup::~DovBaseSGroup() = default;

    DovBaseSGroup::SGroupType DovBaseSGroup::sgroupType() const
    {
        return _sgroupType;
    }

    const std::vector<int>& DovBaseSGroup::atoms() const
    {
        return _atoms;
    }

    DovMulSGroup::DovMulSGroup(const std::vector<int>& atoms, int multiplier)
        : DovBaseSGroup(SGroupType::Mul, atoms), _multiplier(multiplier)
    {
    }

    int DovMulSGroup::multiplier() const
    {
        return _multiplier;
    }

    DovRUSGroup::DovRUSGroup(const std::vector<int>& atoms, const std::string& text)
        : DovBaseSGroup(SGroupType::RU, atoms), _text(text)
    {
    }

    const DovObjWithProps::KeyTable& DovRUSGroup::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"subscript", 0}};
        return table;
    }

    const std::string& DovRUSGroup::text() const
    {
        return _text;
    }

    DovSASGroup::DovSASGroup(const std::vector<int>& atoms, const std::string& text)
        : DovBaseSGroup(SGroupType::SA, atoms), _text(text)
    {
    }

    const DovObjWithProps::KeyTable& DovSASGroup::getBoolPropStrToIdx() const
    {
        static const KeyTable table = {{"expanded", 0}};
        return table;
    }

    const std::string& DovSASGroup::text() const
    {
        return _text;
    }

    DovDataSGroup::DovDataSGroup(const std::vector<int>& atoms, const std::string& text, const std::string& secondText)
        : DovBaseSGroup(SGroupType::Data, atoms), _text(text), _secondText(secondText)
    {
    }

    const DovObjWithProps::KeyTable& DovDataSGroup::getBoolPropStrToIdx() const
    {
        // Bool indexes 0 and 1; the string table below starts again at 0, because options of
        // different types are stored apart.
        static const KeyTable table = {{"display", 0}, {"placement", 1}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovDataSGroup::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"context", 0}};
        return table;
    }

    const std::string& DovDataSGroup::text() const
    {
        return _text;
    }

    const std::string& DovDataSGroup::secondText() const
    {
        return _secondText;
    }

    // True also for an empty list once it has been set, so "no list given" and "a list of zero
    // bonds" stay distinct.
    bool DovDataSGroup::hasBonds() const
    {
        return _bonds.has_value();
    }

    const std::vector<int>& DovDataSGroup::bonds() const
    {
        // value() checks that a list is there; plain dereferencing would not.
        return _bonds.value();
    }

    // Taking the list by value lets a caller hand over a temporary without copying its elements.
    // An earlier list is replaced.
    void DovDataSGroup::setBonds(std::vector<int> bonds)
    {
        _bonds = std::move(bonds);
    }

    // Overrides no key table, so parsing reads no options for this group and saving writes none.
    DovQueryComponentSGroup::DovQueryComponentSGroup(const std::vector<int>& atoms)
        : DovBaseSGroup(SGroupType::QueryComponent, atoms)
    {
    }

    DovSASGroupAttPoint::DovSASGroupAttPoint(int atom) : _atom(atom)
    {
    }

    const DovObjWithProps::KeyTable& DovSASGroupAttPoint::getIntPropStrToIdx() const
    {
        // Without the member the option stays unset; hasIntProp(0) tells that apart from a leaving
        // atom numbered 0.
        static const KeyTable table = {{"leavingAtom", 0}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovSASGroupAttPoint::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"attachmentId", 0}};
        return table;
    }

    int DovSASGroupAttPoint::atom() const
    {
        return _atom;
    }
}
