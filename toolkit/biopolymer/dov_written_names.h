// The names the editor JSON reader gives back to what the document writer wrote: a
// template's class and its attachment points.
#pragma once

#include <string>

namespace velmor
{
    class DovAttachmentPoint;
    class MonomerTemplate;

    // The "class" the writer gives a template (a linker class is written as "CHEM"); false
    // when it writes none.
    bool writtenTemplateClass(const MonomerTemplate& monomerTemplate, std::string& className);

    // The name the reader gives the attachment point written under id: "R1" for a "left"
    // type, "R2" for "right", the next side name (from "R3", counted in nextSide) for
    // "side", else its "label", else the id itself.
    std::string readBackPointName(const DovAttachmentPoint& point, const std::string& id, int& nextSide);

    // Whether every attachment point of the template reads back under its own id (in id
    // order, as written); if not, the first that does not and the name it would get.
    bool pointsReadBack(const MonomerTemplate& monomerTemplate, std::string& badId, std::string& badName);
}
