/*
 * Stores one attachment point and maps its JSON option names to the indexes under which the base
 * class keeps their values.
 */
#include "molecule/dov_attachment_point.h"

namespace velmor
{
    // The atom index is kept unchecked, -1 included, and has no setter.
    DovAttachmentPoint::DovAttachmentPoint(int attachmentAtom) : _attachmentAtom(attachmentAtom)
    {
    }

    DovAttachmentPoint::DovAttachmentPoint(const DovAttachmentPoint& other) = default;
    DovAttachmentPoint::DovAttachmentPoint(DovAttachmentPoint&& other) noexcept = default;
    DovAttachmentPoint& DovAttachmentPoint::operator=(const DovAttachmentPoint& other) = default;
    DovAttachmentPoint& DovAttachmentPoint::operator=(DovAttachmentPoint&& other) noexcept = default;
    DovAttachmentPoint::~DovAttachmentPoint() = default;

    const DovObjWithProps::KeyTable& DovAttachmentPoint::getStringPropStrToIdx() const
    {
        // Built on the first call and then shared by all points, so returning a reference is fine.
        static const KeyTable table = {{"type", TYPE}, {"label", LABEL}};
        return table;
    }

    int DovAttachmentPoint::attachment_atom() const
    {
        return _attachmentAtom;
    }

    // Returns a copy; editing it does not change the point.
    std::optional<std::vector<int>> DovAttachmentPoint::leavingGroup() const
    {
        return _leavingGroup;
    }

    void DovAttachmentPoint::setLeavingGroup(const std::vector<int>& atoms)
    {
        // Even an empty vector makes the optional hold a value, which differs from never having
        // set a group.
        _leavingGroup = atoms;
    }
}
