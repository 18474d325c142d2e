/*
 * Stores one bond, refusing a bad type code at construction, and maps the JSON names of its
 * options to indexes.
 */
#include "molecule/dov_bond.h"

namespace velmor
{
    DovBond::DovBond(int type, int atom1, int atom2) : _type(type), _atoms(atom1, atom2)
    {
        // Both ends are allowed: 1 and 10 pass, 0 and 11 throw. A throw here means that no bond
        // object comes to exist. The atom indexes are not checked.
        if (type < 1 || type > 10)
            throw Error("Invalid bond type %d", type);
    }

    DovBond::DovBond(const DovBond& other) = default;
    DovBond::DovBond(DovBond&& other) noexcept = default;
    DovBond& DovBond::operator=(const DovBond& other) = default;
    DovBond& DovBond::operator=(DovBond&& other) noexcept = default;
    DovBond::~DovBond() = default;

    const DovObjWithProps::KeyTable& DovBond::getIntPropStrToIdx() const
    {
        // Int and string options are numbered separately, so "stereo" and "cip" can both be 0.
        static const KeyTable table = {{"stereo", 0}, {"topology", 1}, {"center", 2}, {"stereobox", 3}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovBond::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"cip", 0}};
        return table;
    }

    DovBond::bond_types DovBond::getType() const
    {
        return _type;
    }

    const std::pair<int, int>& DovBond::atoms() const
    {
        return _atoms;
    }

    bool DovBond::hasStereoFlagPosition() const
    {
        return _stereoFlagPosition.has_value();
    }

    const Vec3f& DovBond::stereoFlagPosition() const
    {
        // Ask hasStereoFlagPosition() first when the position may be unset.
        return _stereoFlagPosition.value();
    }

    void DovBond::setStereoFlagPosition(float x, float y, float z)
    {
        _stereoFlagPosition = Vec3f(x, y, z);
    }
}
