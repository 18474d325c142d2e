// DovBond: a bond of an editor document molecule or monomer template: its editor JSON
// type code (1 to 10), its two atom indexes and its stereo, topology and CIP options.
#pragma once

#include <optional>
#include <utility>

#include "base/exception.h"
#include "base/vec3f.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovBond : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Bond: ");

        using bond_types = int;

        // A type outside 1 to 10 throws "Invalid bond type %d".
        DovBond(int type, int atom1, int atom2);
        DovBond(const DovBond& other);
        DovBond(DovBond&& other) noexcept;
        DovBond& operator=(const DovBond& other);
        DovBond& operator=(DovBond&& other) noexcept;
        ~DovBond() override;

        const KeyTable& getIntPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;

        bond_types getType() const;
        const std::pair<int, int>& atoms() const;
        bool hasStereoFlagPosition() const;
        // Throws std::bad_optional_access when unset.
        const Vec3f& stereoFlagPosition() const;
        void setStereoFlagPosition(float x, float y, float z);

    private:
        bond_types _type;
        std::pair<int, int> _atoms;
        std::optional<Vec3f> _stereoFlagPosition;
    };
}
