// DovConnectionEndPoint: one end of a connection of the editor document. Its string
// options name a monomer's attachment point ("monomerId", "attachmentPointId"), a molecule
// atom ("moleculeId", "atomId"), or, inside a monomer group template, a template
// ("templateId", "attachmentPointId"); ids are kept as text, numbers too.
#pragma once

#include "base/exception.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovConnectionEndPoint : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Connection End Point: ");

        // String options.
        enum : int
        {
            GROUP_ID = 0,
            TEMPLATE_ID = 1,
            MONOMER_ID = 2,
            MOLECULE_ID = 3,
            ATOM_ID = 4,
            ATTACHMENT_POINT_ID = 5
        };

        DovConnectionEndPoint();
        DovConnectionEndPoint(const DovConnectionEndPoint& other);
        DovConnectionEndPoint& operator=(const DovConnectionEndPoint& other);
        DovConnectionEndPoint(DovConnectionEndPoint&& other) noexcept;
        DovConnectionEndPoint& operator=(DovConnectionEndPoint&& other) noexcept;
        ~DovConnectionEndPoint() override;

        const KeyTable& getStringPropStrToIdx() const override;
    };
}
