// LayoutVertex and LayoutEdge: what the layout knows of one vertex or edge of a layout
// graph (where it came from, whether and how it is drawn, its position), with the
// element type codes every drawing step reads and writes.
#pragma once

#include "base/vec2f.h"

namespace velmor
{
    // Drawn elements are every type but LAYOUT_NOT_DRAWN; the smart layout only uses
    // LAYOUT_DRAWN and does not tell border from interior.
    enum
    {
        LAYOUT_NOT_DRAWN = 0,
        LAYOUT_INTERNAL = 1,
        LAYOUT_BOUNDARY = 2,
        LAYOUT_CROSSING = 3,
        LAYOUT_PENDING = 4,
        LAYOUT_DRAWN = 5
    };

    // A zero record (all fields 0 or false) is a valid, undrawn vertex at the origin:
    // record sequences grow with such records.
    struct LayoutVertex
    {
        // Vertex index in the graph this one was made on (atom index for the top graph).
        int ext_idx = 0;
        // Atom index in the molecule being laid out.
        int orig_idx = 0;
        int morgan_code = 0;
        bool is_cyclic = false;
        bool is_inner = false;
        bool is_ring_attached = false;
        bool is_frozen = false;
        int type = LAYOUT_NOT_DRAWN;
        int inner_component_size = 0;
        Vec2f pos;
    };

    struct LayoutEdge
    {
        int ext_idx = 0;
        // Bond index in the molecule being laid out.
        int orig_idx = 0;
        bool is_cyclic = false;
        int type = LAYOUT_NOT_DRAWN;
    };
}
