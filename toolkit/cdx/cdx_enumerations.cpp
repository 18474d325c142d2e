// The CDX enumeration vocabularies, transcribed from the published format. Each two-way
// vocabulary is one row list read into both directions, so each map is the inverse of the
// other; where a later row repeats a key the first row stays.
#include "cdx/cdx_enumerations.h"

namespace velmor
{
    namespace cdx
    {
        namespace
        {
            // One row of a vocabulary. The int32_t is wide enough for the largest value, 65001
            // among the character sets, and for the negative rows; the builders below narrow it to
            // the type each map asks for.
            struct NamedValue
            {
                int32_t value;
                // Points at a string literal; the maps copy it into a std::string of their own.
                const char* name;
            };

            // Builds the value-to-name direction. N is deduced from the array, so a row added to a
            // list is picked up without a count to maintain; Value cannot be deduced and is named
            // by the caller. It must be able to hold each row's value, as the cast does not check:
            // 32768 cast to int16_t would become -32768.
            template <typename Value, size_t N> CdxMap<Value, std::string> toNames(const NamedValue (&rows)[N])
            {
                CdxMap<Value, std::string> map;
                for (const NamedValue& row : rows)
                    map.add(static_cast<Value>(row.value), row.name);
                return map;
            }

            // Builds the name-to-value direction from the same rows. Names are keys here and match
            // exactly, case included. If two rows shared a name, this map would keep the first
            // value only, while toNames would still give that name for both values.
            template <typename Value, size_t N> CdxMap<std::string, Value> toValues(const NamedValue (&rows)[N])
            {
                CdxMap<std::string, Value> map;
                for (const NamedValue& row : rows)
                    map.add(row.name, static_cast<Value>(row.value));
                return map;
            }

            // Whole orders 1 to 6 are the bits 1 << (order - 1), so order 3 is 4 and not 3. The
            // half orders continue from 64: 64 << 2 = 256 is "2.5". The value 3 is 1 | 2, 129 is 1
            // | 128 and 130 is 2 | 128. Lookup is by the whole value, so a combination without a
            // row, such as 5 (1 | 4), is absent from the map.
            const NamedValue BOND_ORDER_ROWS[] = {
                {1, "1"},
                {2, "2"},
                {4, "3"},
                {8, "4"},
                {16, "5"},
                {32, "6"},
                {64, "0.5"},
                {128, "1.5"},
                {256, "2.5"},
                {512, "3.5"},
                {1024, "4.5"},
                {2048, "5.5"},
                {4096, "dative"},
                {8192, "ionic"},
                {16384, "hydrogen"},
                {32768, "threecenter"},
                {3, "singleordouble"},
                {129, "singleoraromatic"},
                {130, "doubleoraromatic"},
                {-1, "any"},
            };

            // The values 0 to 14 are also the keys of bond_display_to_direction, so a row added or
            // renumbered here has to be considered there as well.
            const NamedValue BOND_DISPLAY_ROWS[] = {
                {0, "Solid"},
                {1, "Dash"},
                {2, "Hash"},
                {3, "WedgedHashBegin"},
                {4, "WedgedHashEnd"},
                {5, "Bold"},
                {6, "WedgeBegin"},
                {7, "WedgeEnd"},
                {8, "Wavy"},
                {9, "HollowWedgeBegin"},
                {10, "HollowWedgeEnd"},
                {11, "WavyWedgeBegin"},
                {12, "WavyWedgeEnd"},
                {13, "Dot"},
                {14, "DashDot"},
            };

            // "RingOrChain" has a name of its own here but no graph code of its own:
            // topology_to_graph gives it -1, the same as "Unspecified".
            const NamedValue TOPOLOGY_ROWS[] = {
                {0, "Unspecified"},
                {1, "Ring"},
                {2, "Chain"},
                {3, "RingOrChain"},
            };

            // These values are also the keys of rxn_participation_to_center, which has an entry
            // for each of the eight.
            const NamedValue RXN_PARTICIPATION_ROWS[] = {
                {0, "Unspecified"},   {1, "ReactionCenter"},    {2, "MakeOrBreak"}, {3, "ChangeType"},
                {4, "MakeAndChange"}, {5, "NotReactionCenter"}, {6, "NoChange"},    {7, "Unmapped"},
            };

            // "Unspecified" (0) and "None" (1) are separate values, so a reader of this property
            // must not treat them as the same number.
            const NamedValue ENHANCED_STEREO_ROWS[] = {
                {0, "Unspecified"}, {1, "None"}, {2, "Absolute"}, {3, "Or"}, {4, "And"},
            };

            // Shares its seven names with JUSTIFICATION_ROWS but numbers them differently: "Left"
            // is 1 here and 0 there, "Right" is 3 here and -1 there. Only "Best" is 6 in both, so
            // a value must be looked up in the map of its own property.
            const NamedValue LABEL_ALIGNMENT_ROWS[] = {
                {0, "Auto"}, {1, "Left"}, {2, "Center"}, {3, "Right"}, {4, "Above"}, {5, "Below"}, {6, "Best"},
            };

            // "Right" is the one negative row. Read as a signed byte, 0xFF is -1 and finds it; as
            // an unsigned 255 it would match no row.
            const NamedValue JUSTIFICATION_ROWS[] = {
                {-1, "Right"}, {0, "Left"},  {1, "Center"}, {2, "Full"},
                {3, "Above"},  {4, "Below"}, {5, "Auto"},   {6, "Best"},
            };

            // The values run from 0 to 18 without a gap. "Unused1" and "Unused2" keep 1 and 2
            // present, so an exact lookup of either gives a name and does not throw.
            const NamedValue BRACKET_USAGE_ROWS[] = {
                {0, "Unspecified"},       {1, "Unused1"},
                {2, "Unused2"},           {3, "SRU"},
                {4, "Monomer"},           {5, "Mer"},
                {6, "Copolymer"},         {7, "CopolymerAlternating"},
                {8, "CopolymerRandom"},   {9, "CopolymerBlock"},
                {10, "Crosslink"},        {11, "Graft"},
                {12, "Modification"},     {13, "Component"},
                {14, "MixtureUnordered"}, {15, "MixtureOrdered"},
                {16, "MultipleGroup"},    {17, "Generic"},
                {18, "Anypolymer"},
            };

            // Consecutive numbers, unlike the line, arrow and rectangle types below, whose nonzero
            // values are powers of two.
            const NamedValue GRAPHIC_TYPE_ROWS[] = {
                {0, "Undefined"}, {1, "Line"},    {2, "Arc"},     {3, "Rectangle"},
                {4, "Oval"},      {5, "Orbital"}, {6, "Bracket"}, {7, "Symbol"},
            };

            // There is no row for 3: the nonzero values are single bits, and the map matches a
            // whole value and does not split it, so 1 | 2 has no name and at() throws for it.
            const NamedValue LINE_TYPE_ROWS[] = {
                {0, "Solid"},
                {1, "Dashed"},
                {2, "Bold"},
                {4, "Wavy"},
            };

            // Single bits again, with 0 for no head. "Resonance" is 4 and "Equilibrium" 8; a sum
            // such as 12 has no row.
            const NamedValue ARROW_TYPE_ROWS[] = {
                {0, "NoHead"},      {1, "HalfHead"}, {2, "FullHead"},        {4, "Resonance"},
                {8, "Equilibrium"}, {16, "Hollow"},  {32, "RetroSynthetic"},
            };

            // Each nonzero row is one bit. A value with several bits set, such as 40 (8 | 32,
            // filled and bold), is not among the keys, so a caller that wants its parts has to
            // test the bits and look each one up.
            const NamedValue RECTANGLE_TYPE_ROWS[] = {
                {0, "Plain"},  {1, "RoundEdge"}, {2, "Shadow"}, {4, "Shaded"},
                {8, "Filled"}, {16, "Dashed"},   {32, "Bold"},
            };

            // "Absolute" is 11 here and 2 in the enhanced stereo rows; names are unique only
            // within one vocabulary.
            const NamedValue SYMBOL_TYPE_ROWS[] = {
                {0, "LonePair"},    {1, "Electron"},  {2, "RadicalCation"}, {3, "RadicalAnion"}, {4, "CirclePlus"},
                {5, "CircleMinus"}, {6, "Dagger"},    {7, "DoubleDagger"},  {8, "Plus"},         {9, "Minus"},
                {10, "Racemic"},    {11, "Absolute"}, {12, "Relative"},
            };

            // Starts at 1, so 0 has no name: find() gives null for it and at() throws.
            const NamedValue ARROWHEAD_TYPE_ROWS[] = {
                {1, "Solid"},
                {2, "Hollow"},
                {3, "Angle"},
            };

            // Starts at 2; neither 0 nor 1 has a row, so a caller must expect both to be absent.
            const NamedValue ARROWHEAD_ROWS[] = {
                {2, "Full"},
                {3, "HalfLeft"},
                {4, "HalfRight"},
            };

            // A bracketed group's "PolymerRepeatPattern"; the CDXML names are those the bracket
            // loader reads, so a binary drawing gives the same repeating unit as its CDXML.
            const NamedValue POLYMER_REPEAT_PATTERN_ROWS[] = {
                {0, "HeadToTail"},
                {1, "HeadToHead"},
                {2, "EitherUnknown"},
            };

            // Used for the name-to-value direction only. The other direction is the vector
            // radical_names, so the two lists must be changed together, with each name at the
            // index that equals its value here.
            const NamedValue RADICAL_ROWS[] = {
                {0, "None"},
                {1, "Singlet"},
                {2, "Doublet"},
                {3, "Triplet"},
            };

            // The names do not follow one pattern and are matched byte for byte: 850 is
            // "windows-850" but 852 is "ibm852", and "x-mac-Malayalam" has a capital letter that
            // the other script names around it lack. Tidying a name would stop documents that
            // carry the present spelling from matching. The largest value, 65001, does not fit an
            // int16_t.
            const NamedValue CHARSET_ROWS[] = {
                {0, "Unknown"},
                {37, "EBCDICOEM"},
                {437, "MSDOSUS"},
                {500, "EBCDIC500V1"},
                {708, "ASMO-708"},
                {709, "ArabicASMO449P"},
                {710, "ArabicTransparent"},
                {720, "DOS-720"},
                {737, "Greek437G"},
                {775, "cp775"},
                {850, "windows-850"},
                {852, "ibm852"},
                {855, "cp855"},
                {857, "cp857"},
                {860, "cp860"},
                {861, "cp861"},
                {862, "DOS-862"},
                {863, "cp863"},
                {864, "cp864"},
                {865, "cp865"},
                {866, "cp866"},
                {869, "cp869"},
                {874, "windows-874"},
                {875, "EBCDIC"},
                {932, "shift_jis"},
                {936, "gb2312"},
                {949, "ks_c_5601-1987"},
                {950, "big5"},
                {1200, "iso-10646"},
                {1250, "windows-1250"},
                {1251, "windows-1251"},
                {1252, "iso-8859-1"},
                {1253, "iso-8859-7"},
                {1254, "iso-8859-9"},
                {1255, "windows-1255"},
                {1256, "windows-1256"},
                {1257, "windows-1257"},
                {1258, "windows-1258"},
                {1361, "windows-1361"},
                {10000, "x-mac-roman"},
                {10001, "x-mac-japanese"},
                {10002, "x-mac-tradchinese"},
                {10003, "x-mac-korean"},
                {10004, "x-mac-arabic"},
                {10005, "x-mac-hebrew"},
                {10006, "x-mac-greek"},
                {10007, "x-mac-cyrillic"},
                {10008, "x-mac-reserved"},
                {10009, "x-mac-devanagari"},
                {10010, "x-mac-gurmukhi"},
                {10011, "x-mac-gujarati"},
                {10012, "x-mac-oriya"},
                {10013, "x-mac-bengali"},
                {10014, "x-mac-tamil"},
                {10015, "x-mac-telugu"},
                {10016, "x-mac-kannada"},
                {10017, "x-mac-Malayalam"},
                {10018, "x-mac-sinhalese"},
                {10019, "x-mac-burmese"},
                {10020, "x-mac-khmer"},
                {10021, "x-mac-thai"},
                {10022, "x-mac-lao"},
                {10023, "x-mac-georgian"},
                {10024, "x-mac-armenian"},
                {10025, "x-mac-simpChinese"},
                {10026, "x-mac-tibetan"},
                {10027, "x-mac-mongolian"},
                {10028, "x-mac-ethiopic"},
                {10029, "x-mac-ce"},
                {10030, "x-mac-vietnamese"},
                {10031, "x-mac-extArabic"},
                {10032, "x-mac-uninterpreted"},
                {10033, "x-mac-symbol"},
                {10034, "x-mac-dingbats"},
                {10035, "x-mac-croatian"},
                {10036, "x-mac-romanian"},
                {10037, "x-mac-celtic"},
                {10038, "x-mac-gaelic"},
                {10039, "x-mac-keyboardGlyphs"},
                {10079, "x-mac-icelandic"},
                {10081, "x-mac-turkish"},
                {65001, "utf-8"},
            };
        }

        // The row arrays are constant data, ready before any of these maps is built, and the maps
        // are then filled in the order written. A static initialiser in another source file cannot
        // count on them being filled yet.
        const CdxMap<int32_t, std::string> bond_order_to_str = toNames<int32_t>(BOND_ORDER_ROWS);
        const CdxMap<std::string, int32_t> str_to_bond_order = toValues<int32_t>(BOND_ORDER_ROWS);
        const CdxMap<int32_t, std::string> bond_display_to_str = toNames<int32_t>(BOND_DISPLAY_ROWS);
        const CdxMap<std::string, int32_t> str_to_bond_display = toValues<int32_t>(BOND_DISPLAY_ROWS);
        const CdxMap<int8_t, std::string> topology_to_str = toNames<int8_t>(TOPOLOGY_ROWS);
        const CdxMap<std::string, int8_t> str_to_topology = toValues<int8_t>(TOPOLOGY_ROWS);
        const CdxMap<int8_t, std::string> rxn_participation_to_str = toNames<int8_t>(RXN_PARTICIPATION_ROWS);
        const CdxMap<std::string, int8_t> str_to_rxn_participation = toValues<int8_t>(RXN_PARTICIPATION_ROWS);
        const CdxMap<int32_t, std::string> enhanced_stereo_to_str = toNames<int32_t>(ENHANCED_STEREO_ROWS);
        const CdxMap<std::string, int32_t> str_to_enhanced_stereo = toValues<int32_t>(ENHANCED_STEREO_ROWS);
        const CdxMap<int8_t, std::string> label_alignment_to_str = toNames<int8_t>(LABEL_ALIGNMENT_ROWS);
        const CdxMap<std::string, int8_t> str_to_label_alignment = toValues<int8_t>(LABEL_ALIGNMENT_ROWS);
        // The int8_t key is what lets the byte 0xFF, read as -1, reach the "Right" row.
        const CdxMap<int8_t, std::string> justification_to_str = toNames<int8_t>(JUSTIFICATION_ROWS);
        const CdxMap<std::string, int8_t> str_to_justification = toValues<int8_t>(JUSTIFICATION_ROWS);
        const CdxMap<int32_t, std::string> bracket_usage_to_str = toNames<int32_t>(BRACKET_USAGE_ROWS);
        const CdxMap<std::string, int32_t> str_to_bracket_usage = toValues<int32_t>(BRACKET_USAGE_ROWS);
        const CdxMap<int32_t, std::string> graphic_type_to_str = toNames<int32_t>(GRAPHIC_TYPE_ROWS);
        const CdxMap<std::string, int32_t> str_to_graphic_type = toValues<int32_t>(GRAPHIC_TYPE_ROWS);
        // The two directions use different integer types, int16_t as the key and int32_t as the
        // result. The values 0 to 4 fit both; the rectangle types below do the same.
        const CdxMap<int16_t, std::string> line_type_to_str = toNames<int16_t>(LINE_TYPE_ROWS);
        const CdxMap<std::string, int32_t> str_to_line_type = toValues<int32_t>(LINE_TYPE_ROWS);
        const CdxMap<int32_t, std::string> arrow_type_to_str = toNames<int32_t>(ARROW_TYPE_ROWS);
        const CdxMap<std::string, int32_t> str_to_arrow_type = toValues<int32_t>(ARROW_TYPE_ROWS);
        const CdxMap<int16_t, std::string> rectangle_type_to_str = toNames<int16_t>(RECTANGLE_TYPE_ROWS);
        const CdxMap<std::string, int32_t> str_to_rectangle_type = toValues<int32_t>(RECTANGLE_TYPE_ROWS);
        const CdxMap<int32_t, std::string> symbol_type_to_str = toNames<int32_t>(SYMBOL_TYPE_ROWS);
        const CdxMap<std::string, int32_t> str_to_symbol_type = toValues<int32_t>(SYMBOL_TYPE_ROWS);
        const CdxMap<int16_t, std::string> arrowhead_type_to_str = toNames<int16_t>(ARROWHEAD_TYPE_ROWS);
        const CdxMap<std::string, int16_t> str_to_arrowhead_type = toValues<int16_t>(ARROWHEAD_TYPE_ROWS);
        const CdxMap<int16_t, std::string> arrowhead_to_str = toNames<int16_t>(ARROWHEAD_ROWS);
        const CdxMap<std::string, int16_t> str_to_arrowhead = toValues<int16_t>(ARROWHEAD_ROWS);
        const CdxMap<int8_t, std::string> polymer_repeat_pattern_to_str = toNames<int8_t>(POLYMER_REPEAT_PATTERN_ROWS);
        const CdxMap<std::string, int8_t> str_to_polymer_repeat_pattern = toValues<int8_t>(POLYMER_REPEAT_PATTERN_ROWS);
        // Indexed by value and not searched, so the order is part of the data: "Doublet" must stay
        // at index 2. Indexing does not check the range, so a value outside 0 to 3 has to be
        // caught first.
        const std::vector<std::string> radical_names = {"None", "Singlet", "Doublet", "Triplet"};
        const CdxMap<std::string, int32_t> str_to_radical = toValues<int32_t>(RADICAL_ROWS);

        // The position of each letter is its CIP value and must agree with atom_cip_from_letter:
        // "r" is at index 4 and the map gives 4 for 'r'. Case matters, since 'R' is 2 and 'r' is
        // 4.
        const std::vector<std::string> atom_cip_letters = {"U", "N", "R", "S", "r", "s", "u"};
        const CdxMap<char, uint8_t> atom_cip_from_letter = {{'U', 0}, {'N', 1}, {'R', 2}, {'S', 3},
                                                            {'r', 4}, {'s', 5}, {'u', 6}};
        // The same pairing for bonds. U and N have the same values as for atoms, but 2 and 3 are E
        // and Z here, so a value means nothing without knowing which list it belongs to.
        const std::vector<std::string> bond_cip_letters = {"U", "N", "E", "Z"};
        const CdxMap<char, uint8_t> bond_cip_from_letter = {{'U', 0}, {'N', 1}, {'E', 2}, {'Z', 3}};

        // Both undefined letters, U (0) and u (6), become code 1, and N (1) becomes 0. The others
        // run downwards: R (2) gives 5, S (3) gives 4, r (4) gives 3 and s (5) gives 2. As two
        // values share a code, the mapping cannot be inverted without choosing between them.
        const CdxMap<uint8_t, int32_t> atom_cip_to_cipdesc = {{0, 1}, {1, 0}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}};
        // The centre codes combine as bits: "MakeOrBreak" is 4, "ChangeType" is 8, and
        // "MakeAndChange" is 4 | 8 = 12. "NotReactionCenter" is -1, outside that scheme.
        const CdxMap<uint8_t, int32_t> rxn_participation_to_center = {{0, 0},  {1, 1},  {2, 4}, {3, 8},
                                                                      {4, 12}, {5, -1}, {6, 2}, {7, 0}};
        // "Unmapped" also maps to 0; going back, 0 is "Unspecified".
        const CdxMap<int32_t, uint8_t> center_to_rxn_participation = {{0, 0},  {1, 1},  {4, 2}, {8, 3},
                                                                      {12, 4}, {-1, 5}, {2, 6}, {0, 7}};
        // "Unspecified" (0) and "RingOrChain" (3) both become -1.
        const CdxMap<uint8_t, int32_t> topology_to_graph = {{0, -1}, {1, 1}, {2, 2}, {3, -1}};
        // Has a key for each code that topology_to_graph can give. The trip is not exact: 3 goes
        // out as -1 and comes back as 0.
        const CdxMap<int32_t, uint8_t> graph_to_topology = {{-1, 0}, {1, 1}, {2, 2}};
        // Solid (0) and the wavy wedges, dots and dash-dots (11 to 14) set no direction.
        const CdxMap<int32_t, std::pair<int32_t, bool>> bond_display_to_direction = {
            {1, {2, false}}, {2, {2, false}}, {3, {2, false}}, {4, {2, true}},  {5, {1, false}},
            {6, {1, false}}, {7, {1, true}},  {8, {3, false}}, {9, {1, false}}, {10, {1, true}}};

        // The keys stay int32_t because 65001 as a signed 16-bit key would turn into -535.
        const CdxMap<int32_t, std::string> charset_to_str = toNames<int32_t>(CHARSET_ROWS);
        const CdxMap<std::string, int32_t> str_to_charset = toValues<int32_t>(CHARSET_ROWS);
    }
}
