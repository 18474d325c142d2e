/*
 * Supplies the table that ties an end point's option names to their numeric ids; the class adds no
 * fields, so the defaulted copies, moves and destructor leave all the work to the base class.
 */
#include "molecule/dov_connection_end_point.h"

namespace velmor
{
    DovConnectionEndPoint::DovConnectionEndPoint() = default;

    DovConnectionEndPoint::DovConnectionEndPoint(const DovConnectionEndPoint& other) = default;

    DovConnectionEndPoint& DovConnectionEndPoint::operator=(const DovConnectionEndPoint& other) = default;

    DovConnectionEndPoint::DovConnectionEndPoint(DovConnectionEndPoint&& other) noexcept = default;

    DovConnectionEndPoint& DovConnectionEndPoint::operator=(DovConnectionEndPoint&& other) noexcept = default;

    DovConnectionEndPoint::~DovConnectionEndPoint() = default;

    const DovObjWithProps::KeyTable& DovConnectionEndPoint::getStringPropStrToIdx() const
    {
        // Built on the first call and kept for the whole run, so the returned reference stays
        // valid.
        static const KeyTable table = {{"groupId", GROUP_ID},       {"templateId", TEMPLATE_ID},
                                       {"monomerId", MONOMER_ID},   {"moleculeId", MOLECULE_ID},
                                       {"atomId", ATOM_ID},         {"attachmentPointId", ATTACHMENT_POINT_ID}};
        return table;
    }
}
