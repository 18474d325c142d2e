// The plain records into which MoleculeCdxmlLoader copies a drawing before it builds the
// molecule: one per node, bond and bracketed group, and the drawing objects beside them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rect2f.h"
#include "base/vec2f.h"
#include "base/vec3f.h"

namespace velmor
{
    // CDX object ids are unsigned 32-bit numbers; a wider signed type also holds the -1
    // that stands for "no id".
    using CdxId = int64_t;

    // How one bond outside a fragment-like node reaches an atom inside it.
    struct CdxConnectionRecord
    {
        CdxId bond_id = 0;
        // The ExternalConnectionPoint node the bond uses; 0 until known.
        CdxId point_id = 0;
        // The inner atom bonded to that point; -1 until known.
        int atom = -1;
    };

    struct CdxNodeRecord
    {
        CdxId id = 0;
        // A generic nickname or the text label of the node.
        std::string label;
        int element = 6;
        Vec3f position;
        int type = 1;
        int isotope = 0;
        int charge = 0;
        int radical = 0;
        int valence = 0;
        int hydrogens = -1;
        int cip_letter = 0;
        bool show_stereo = false;
        int enhanced_type = 0;
        int enhanced_group = 0;
        int geometry = 0;
        CdxId alt_group_id = 0;
        int rsite_number = 0;
        bool negated_list = false;
        bool has_fragment = false;
        std::vector<int> element_list;
        std::unordered_map<CdxId, size_t> connection_by_bond;
        std::unordered_map<CdxId, size_t> connection_by_point;
        std::vector<CdxConnectionRecord> connections;
        // The node's "BondOrdering" and its nested fragment's "ConnectionOrder" as drawn;
        // the build pairs the one with the other.
        std::vector<CdxId> bond_ordering;
        std::vector<CdxId> connection_order;
        std::vector<CdxId> connection_points;
        std::vector<CdxId> inner_ids;
        std::vector<CdxId> attachment_ids;
    };

    struct CdxBondRecord
    {
        CdxId id = 0;
        CdxId begin = 0;
        CdxId end = 0;
        int order = 1;
        int cis_trans = 0;
        // 0 none, 1 up, 2 down, 3 either.
        int direction = 0;
        int display = 0;
        int display2 = 0;
        int topology = 0;
        int reacting_center = 0;
        // The wedge is drawn from E to B.
        bool reversed = false;
    };

    struct CdxBracketRecord
    {
        // The bracketedgroup's id, for messages; -1 for an abbreviation label.
        CdxId id = -1;
        std::vector<CdxId> object_ids;
        // Generic.
        int usage = 17;
        int repeat_count = 0;
        // Head to tail.
        int repeat_pattern = 2;
        std::string label;
        bool is_abbreviation = false;
        Vec3f position;
    };

    struct CdxEnhancedStereoRecord
    {
        int atom = 0;
        int type = 0;
        int group = 0;
    };

    struct CdxGraphicRecord
    {
        Vec2f first;
        Vec2f second;
        // 1 line, 2 arc, 3 rectangle, 4 oval.
        int kind = 0;
    };

    struct CdxArrowRecord
    {
        Vec2f begin;
        Vec2f end;
        int type = 2;
    };

    struct CdxArrowElementRecord
    {
        Vec3f tail;
        Vec3f head;
        int type = 2;
    };

    struct CdxPictureRecord
    {
        Rect2f box;
        // A whole PNG file.
        std::string data;
    };
}
