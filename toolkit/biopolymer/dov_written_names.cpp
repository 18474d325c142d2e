/*
 * Works out which names survive a round trip through the editor JSON, so that a caller can tell
 * beforehand whether a template would come back changed. pointsReadBack runs readBackPointName
 * over the points with one shared side counter, which makes the result depend on their order.
 */
#include "biopolymer/dov_written_names.h"

#include "biopolymer/monomer_template.h"
#include "molecule/dov_attachment_point.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    bool writtenTemplateClass(const MonomerTemplate& monomerTemplate, std::string& className)
    {
        className = monomerTemplate.monomerClassStr();
        if (className.empty())
            return false;
        if (isLinkerClassName(className))
            className = "CHEM";
        return true;
    }

    std::string readBackPointName(const DovAttachmentPoint& point, const std::string& id, int& nextSide)
    {
        // A type takes precedence over a label, and an unknown type gives an empty name rather
        // than falling back to the label or id.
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

    bool pointsReadBack(const MonomerTemplate& monomerTemplate, std::string& badId, std::string& badName)
    {
        // Sides are numbered by position, not by id: side points R3 and R4 keep their names, but a
        // lone side point R4 would come back as R3 and fail.
        int side = 3;
        for (const auto& entry : monomerTemplate.attachmentPoints())
        {
            std::string name = readBackPointName(entry.second, entry.first, side);
            if (name != entry.first)
            {
                badId = entry.first;
                badName = std::move(name);
                return false;
            }
        }
        return true;
    }
}
