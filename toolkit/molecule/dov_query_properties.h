// DovQueryProperties: the "queryProperties" of an editor document atom (degree, ring
// membership and size, connectivity, aromaticity, chirality, ...), held as options only.
#pragma once

#include "base/exception.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovQueryProperties : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Query Properties: ");

        DovQueryProperties();
        DovQueryProperties(const DovQueryProperties& other);
        DovQueryProperties& operator=(const DovQueryProperties& other);
        ~DovQueryProperties() override;

        const KeyTable& getIntPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;
    };
}
