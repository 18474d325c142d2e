// The CDX object and property vocabulary: the tags of binary CDX tied to the element and
// attribute names of CDXML, each property's data type, the node geometry and node type
// names, and the names of the fields of a text style run. Process-wide constants built at
// start-up; the binary tree names its objects and properties through them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cdx/cdx_data_type.h"
#include "cdx/cdx_map.h"

namespace velmor
{
    namespace cdx
    {
        struct CdxPropertyInfo
        {
            std::string name;
            uint16_t tag;
            CDXDataType type;
        };

        // 35 objects; "colortable", "fonttable" and "represent" are properties in binary
        // and elements in CDXML, so their tags lack bit 15.
        extern const CdxMap<uint16_t, std::string> object_to_str;
        extern const CdxMap<std::string, uint16_t> str_to_object;

        // 300 properties in ascending tag order; "Formula" names two tags, and a search by
        // name finds the first (0x0404).
        extern const std::vector<CdxPropertyInfo> property_rows;
        extern const CdxMap<uint16_t, CdxPropertyInfo> property_by_tag;
        extern const CdxMap<std::string, CdxPropertyInfo> property_by_name;

        // Node geometry ("Geometry") and node type ("NodeType") values and names.
        extern const CdxMap<int32_t, std::string> geometry_to_str;
        extern const CdxMap<std::string, int32_t> str_to_geometry;
        extern const CdxMap<int32_t, std::string> node_type_to_str;
        extern const CdxMap<std::string, int32_t> str_to_node_type;

        // "font", "face", "size", "color": the fields 1 to 4 of a binary style run.
        extern const std::vector<std::string> style_names;

        // The tags of the binary tree's own structure.
        constexpr uint16_t TAG_DOCUMENT = 0x8000;
        constexpr uint16_t TAG_TEXT_OBJECT = 0x8006;
        constexpr uint16_t TAG_TEXT = 0x0700;
        constexpr uint16_t TAG_END = 0x0000;
        constexpr uint16_t TAG_OBJECT_BIT = 0x8000;
    }
}
