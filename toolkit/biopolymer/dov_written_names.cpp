#include "biopolymer/dov_written_names.h"

#include "molecule/dov_attachment_point.h"

namespace velmor
{
    std::string readBackPointName(const DovAttachmentPoint& point, const std::string& id, int& nextSide)
    {
        if (point.hasStringProp(DovAttachmentPoint::TYPE))
        {
            const std::string& type = point.getStringProp(DovAttachmentPoint::TYPE);
            if (type == "left")
                return "R1";
            if (type == "right")
                return "R2";
            if (type == "side")
                return "R" + std::to_string(nextSide++);
            return std::string();
        }
        if (point.hasStringProp(DovAttachmentPoint::LABEL))
            return point.getStringProp(DovAttachmentPoint::LABEL);
        return id;
    }
}
