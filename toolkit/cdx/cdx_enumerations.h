// The CDX enumeration vocabularies: for each enumerated property the binary value and its
// CDXML name in both directions, the CIP letter lists, and the tables from CDX values to
// the codes of the molecule, graph and reaction models. The binary value decoder writes
// the names; the loaders turn them back into values. Process-wide constants built at
// start-up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cdx/cdx_map.h"

namespace velmor
{
    namespace cdx
    {
        // "Order": single bits 1 ... 32768 and the four combinations 3, 129, 130 and -1.
        extern const CdxMap<int32_t, std::string> bond_order_to_str;
        extern const CdxMap<std::string, int32_t> str_to_bond_order;
        // "Display", "Display2".
        extern const CdxMap<int32_t, std::string> bond_display_to_str;
        extern const CdxMap<std::string, int32_t> str_to_bond_display;
        // "Topology".
        extern const CdxMap<int8_t, std::string> topology_to_str;
        extern const CdxMap<std::string, int8_t> str_to_topology;
        // "RxnParticipation".
        extern const CdxMap<int8_t, std::string> rxn_participation_to_str;
        extern const CdxMap<std::string, int8_t> str_to_rxn_participation;
        // "EnhancedStereoType".
        extern const CdxMap<int32_t, std::string> enhanced_stereo_to_str;
        extern const CdxMap<std::string, int32_t> str_to_enhanced_stereo;
        // "LabelDisplay", "LabelAlignment".
        extern const CdxMap<int8_t, std::string> label_alignment_to_str;
        extern const CdxMap<std::string, int8_t> str_to_label_alignment;
        // "Justification", "CaptionJustification", "LabelJustification" (-1 is the byte 0xFF).
        extern const CdxMap<int8_t, std::string> justification_to_str;
        extern const CdxMap<std::string, int8_t> str_to_justification;
        // "BracketUsage".
        extern const CdxMap<int32_t, std::string> bracket_usage_to_str;
        extern const CdxMap<std::string, int32_t> str_to_bracket_usage;
        // "GraphicType".
        extern const CdxMap<int32_t, std::string> graphic_type_to_str;
        extern const CdxMap<std::string, int32_t> str_to_graphic_type;
        // "LineType".
        extern const CdxMap<int16_t, std::string> line_type_to_str;
        extern const CdxMap<std::string, int32_t> str_to_line_type;
        // "ArrowType".
        extern const CdxMap<int32_t, std::string> arrow_type_to_str;
        extern const CdxMap<std::string, int32_t> str_to_arrow_type;
        // "RectangleType".
        extern const CdxMap<int16_t, std::string> rectangle_type_to_str;
        extern const CdxMap<std::string, int32_t> str_to_rectangle_type;
        // "SymbolType".
        extern const CdxMap<int32_t, std::string> symbol_type_to_str;
        extern const CdxMap<std::string, int32_t> str_to_symbol_type;
        // "ArrowheadType".
        extern const CdxMap<int16_t, std::string> arrowhead_type_to_str;
        extern const CdxMap<std::string, int16_t> str_to_arrowhead_type;
        // "ArrowheadHead", "ArrowheadTail".
        extern const CdxMap<int16_t, std::string> arrowhead_to_str;
        extern const CdxMap<std::string, int16_t> str_to_arrowhead;
        // "Radical": the names of the values 0 to 3, indexed by value.
        extern const std::vector<std::string> radical_names;
        extern const CdxMap<std::string, int32_t> str_to_radical;
        // "PolymerRepeatPattern" of a bracketed group.
        extern const CdxMap<int8_t, std::string> polymer_repeat_pattern_to_str;
        extern const CdxMap<std::string, int8_t> str_to_polymer_repeat_pattern;

        // "AS": U, N, R, S, r, s, u for 0 to 6; "BS": U, N, E, Z for 0 to 3.
        extern const std::vector<std::string> atom_cip_letters;
        extern const CdxMap<char, uint8_t> atom_cip_from_letter;
        extern const std::vector<std::string> bond_cip_letters;
        extern const CdxMap<char, uint8_t> bond_cip_from_letter;

        // Atom CIP value to the molecule's CIPDesc code.
        extern const CdxMap<uint8_t, int32_t> atom_cip_to_cipdesc;
        // "RxnParticipation" value to the reaction model's reacting-centre code, and back.
        extern const CdxMap<uint8_t, int32_t> rxn_participation_to_center;
        extern const CdxMap<int32_t, uint8_t> center_to_rxn_participation;
        // "Topology" value to the graph's edge topology (1 ring, 2 chain, -1 neither), and back.
        extern const CdxMap<uint8_t, int32_t> topology_to_graph;
        extern const CdxMap<int32_t, uint8_t> graph_to_topology;
        // "Display" value to the molecule's bond direction and whether the ends swap.
        extern const CdxMap<int32_t, std::pair<int32_t, bool>> bond_display_to_direction;

        // Character sets of font-table entries.
        extern const CdxMap<int32_t, std::string> charset_to_str;
        extern const CdxMap<std::string, int32_t> str_to_charset;
    }
}
