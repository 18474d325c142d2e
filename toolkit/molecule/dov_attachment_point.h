// DovAttachmentPoint: a named place of a monomer template where a neighbouring monomer
// bonds: the template atom that bonds, the atoms that leave when the bond is made, and the
// string options "type" ("left", "right", "side") and "label". Templates and document
// monomers keep them in maps by point id.
#pragma once

#include <optional>
#include <vector>

#include "base/exception.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovAttachmentPoint : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Attachment Point: ");

        // String options.
        enum : int
        {
            TYPE = 0,
            LABEL = 1
        };

        // attachmentAtom is -1 when the point has no atom.
        explicit DovAttachmentPoint(int attachmentAtom);
        DovAttachmentPoint(const DovAttachmentPoint& other);
        DovAttachmentPoint(DovAttachmentPoint&& other) noexcept;
        DovAttachmentPoint& operator=(const DovAttachmentPoint& other);
        DovAttachmentPoint& operator=(DovAttachmentPoint&& other) noexcept;
        ~DovAttachmentPoint() override;

        const KeyTable& getStringPropStrToIdx() const override;

        int attachment_atom() const;
        std::optional<std::vector<int>> leavingGroup() const;
        void setLeavingGroup(const std::vector<int>& atoms);

    private:
        int _attachmentAtom;
        std::optional<std::vector<int>> _leavingGroup;
    };
}
