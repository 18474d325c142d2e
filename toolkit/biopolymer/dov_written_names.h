// The names the editor JSON reader gives back to the attachment points the document
// writer wrote.
#pragma once

#include <string>

namespace velmor
{
    class DovAttachmentPoint;

    // The name the reader gives the attachment point written under id: "R1" for a "left"
    // type, "R2" for "right", the next side name (from "R3", counted in nextSide) for
    // "side", else its "label", else the id itself.
    std::string readBackPointName(const DovAttachmentPoint& point, const std::string& id, int& nextSide);
}
