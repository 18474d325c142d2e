// The CDX vocabularies: their sizes, the lookups the binary tree and the loaders make, and
// the rows where the two directions differ.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cdx/cdx_enumerations.h"
#include "cdx/cdx_vocabulary.h"

using namespace velmor;
using namespace velmor::cdx;

TEST(CdxVocabularyTest, TablesHoldEveryRow)
{
    // The sizes catch a row that was lost, added or merged with another because of an equal key.
    // The property tables by tag and by name differ by one, since two tags share a name and a map
    // keyed by name keeps one of them.
    struct Case
    {
        const char* table;
        size_t size;
        size_t expected;
    };
    const Case cases[] = {
        {"object_to_str", object_to_str.size(), 35},
        {"str_to_object", str_to_object.size(), 35},
        {"property_rows", property_rows.size(), 300},
        {"property_by_tag", property_by_tag.size(), 300},
        {"property_by_name", property_by_name.size(), 299}, // "Formula" twice
        {"geometry", geometry_to_str.size(), 17},
        {"node types", node_type_to_str.size(), 14},
        {"style names", style_names.size(), 4},
        {"bond orders", bond_order_to_str.size(), 20},
        {"bond displays", bond_display_to_str.size(), 15},
        {"topologies", topology_to_str.size(), 4},
        {"reaction participations", rxn_participation_to_str.size(), 8},
        {"enhanced stereo", enhanced_stereo_to_str.size(), 5},
        {"label alignments", label_alignment_to_str.size(), 7},
        {"justifications", justification_to_str.size(), 8},
        {"bracket usages", bracket_usage_to_str.size(), 19},
        {"graphic types", graphic_type_to_str.size(), 8},
        {"line types", line_type_to_str.size(), 4},
        {"arrow types", arrow_type_to_str.size(), 7},
        {"rectangle types", rectangle_type_to_str.size(), 7},
        {"symbol types", symbol_type_to_str.size(), 13},
        {"arrowhead types", arrowhead_type_to_str.size(), 3},
        {"arrowheads", arrowhead_to_str.size(), 3},
        {"radicals", radical_names.size(), 4},
        {"repeat patterns", polymer_repeat_pattern_to_str.size(), 3},
        {"charsets", charset_to_str.size(), 82},
        {"charset names", str_to_charset.size(), 82},
        {"center_to_rxn_participation", center_to_rxn_participation.size(), 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.size) << c.table;
}

TEST(CdxVocabularyTest, PropertyRowsAscendByTag)
{
    // The comparison is strict, so two rows with the same tag fail as well as rows out of order.
    for (size_t i = 1; i < property_rows.size(); ++i)
        EXPECT_LT(property_rows[i - 1].tag, property_rows[i].tag) << property_rows[i].name;
}

TEST(CdxVocabularyTest, NamesObjectsAndPropertiesByTag)
{
    // The tables offer two lookups: at() for a key that must exist, which throws otherwise, and
    // find(), which returns a null pointer for a missing key. Tag 0x8012 has no row, so an object
    // with it ends up with an empty name.
    EXPECT_EQ("n", object_to_str.at(0x8004));
    EXPECT_EQ("arrow", object_to_str.at(0x8021));
    EXPECT_EQ(nullptr, object_to_str.find(0x8012));
    EXPECT_EQ(0x0300, str_to_object.at("colortable"));

    struct Case
    {
        const char* name;
        uint16_t tag;
        CDXDataType type;
    };
    const Case cases[] = {
        {"ReactionStepReactants", 0x0C01, CDXTypeObjectIdArray},
        {"BoundingBox", 0x0204, CDXTypeRectangle},
        {"t", 0x0700, CDXTypeString},
        {"Formula", 0x0404, CDXTypeFormula},
        {"Radical", 0x0422, CDXTypeUInt8},
        {"PolymerRepeatPattern", 0x0A25, CDXTypeInt8},
        {"Attachments", 0x0432, CDXTypeObjectIdArrayWithCounts},
    };
    for (const Case& c : cases)
    {
        // Goes from the name to the row and back from its tag to the name, so the two indexes are
        // checked against each other as well as against the expected values.
        const CdxPropertyInfo& info = property_by_name.at(c.name);
        EXPECT_EQ(c.tag, info.tag) << c.name;
        EXPECT_EQ(c.type, info.type) << c.name;
        EXPECT_EQ(c.name, property_by_tag.at(c.tag).name);
    }
    // Tag 0x0503 carries the name Formula too, but a lookup by that name gives 0x0404, as checked
    // above. Going from tag to name and back therefore turns 0x0503 into 0x0404, so the name alone
    // does not identify a property.
    EXPECT_EQ("Formula", property_by_tag.at(0x0503).name);
    EXPECT_EQ(nullptr, property_by_name.find("boundingbox"));
    // The text is not simply the key written out: 10 reads as 5, while 1 reads as 1.
    EXPECT_EQ("5", geometry_to_str.at(10));
    EXPECT_EQ("1", geometry_to_str.at(1));
    EXPECT_EQ(7, str_to_node_type.at("GenericNickname"));
}

TEST(CdxVocabularyTest, ExactLookupsOfMissingKeysFail)
{
    // Names must match in case: WedgeBegin is a key of this table and wedgebegin is not.
    EXPECT_THROW(str_to_bond_display.at("wedgebegin"), std::out_of_range);
    EXPECT_THROW(geometry_to_str.at(17), std::out_of_range);
    try
    {
        // The wording is compared as well as the type, so a table that throws the same exception
        // with another message fails here.
        str_to_node_type.at("Atom");
        FAIL() << "no error";
    }
    catch (std::out_of_range& e)
    {
        EXPECT_STREQ("invalid unordered_map<K, T> key", e.what());
    }
}

TEST(CdxVocabularyTest, EveryBondOrderBitHasAName)
{
    // Bond orders are single bits, so the keys run from 1 for bit 0 to 32768 for bit 15, and each
    // name must lead back to its own bit. Zero, with no bit set, has no name. The assertion stops
    // the test before a null name would be dereferenced.
    for (int bit = 0; bit < 16; ++bit)
    {
        const std::string* name = bond_order_to_str.find(1 << bit);
        ASSERT_NE(nullptr, name) << bit;
        EXPECT_EQ(1 << bit, str_to_bond_order.at(*name));
    }
    EXPECT_EQ(nullptr, bond_order_to_str.find(0));
}

TEST(CdxVocabularyTest, EnumerationsReadBothWays)
{
    // Codes are signed, and a negative one is a key like any other.
    EXPECT_EQ("Right", justification_to_str.at(-1));
    EXPECT_EQ(-1, str_to_justification.at("Right"));
    EXPECT_EQ(6, str_to_bond_display.at("WedgeBegin"));
    EXPECT_EQ(2, str_to_arrow_type.at("FullHead"));
    EXPECT_EQ(2, str_to_radical.at("Doublet"));
    EXPECT_EQ(0, str_to_polymer_repeat_pattern.at("HeadToTail"));
    EXPECT_EQ("x-mac-korean", charset_to_str.at(10003));
    EXPECT_EQ(10003, str_to_charset.at("x-mac-korean"));
    EXPECT_EQ("x-mac-romanian", charset_to_str.at(10036));
    EXPECT_EQ(10036, str_to_charset.at("x-mac-romanian"));
    // Several names may stand for closely related encodings: the Latin-1 name reads as code page
    // 1252.
    EXPECT_EQ(1252, str_to_charset.at("iso-8859-1"));
}

TEST(CdxVocabularyTest, MapsIntoModelCodes)
{
    // Displays 0 and 11 to 14 have no row, so code that cannot rule them out must use find() and
    // check for null, since at() would throw.
    EXPECT_EQ(nullptr, bond_display_to_direction.find(0));
    for (int display = 11; display <= 14; ++display)
        EXPECT_EQ(nullptr, bond_display_to_direction.find(display)) << display;
    EXPECT_EQ(std::make_pair(1, true), bond_display_to_direction.at(7));
    EXPECT_EQ(std::make_pair(3, false), bond_display_to_direction.at(8));
    // Two participations lead to center 0, and center 0 leads back to participation 0, so the way
    // there and back loses which of the two it was.
    EXPECT_EQ(0, rxn_participation_to_center.at(str_to_rxn_participation.at("Unspecified")));
    EXPECT_EQ(0, rxn_participation_to_center.at(str_to_rxn_participation.at("Unmapped")));
    EXPECT_EQ(0, center_to_rxn_participation.at(0));
    EXPECT_EQ(5, center_to_rxn_participation.at(-1));
    // The letter is accepted in both cases for U, and the result passes through two tables: from
    // letter to CIP code, then from that code to the descriptor.
    EXPECT_EQ(1, atom_cip_to_cipdesc.at(atom_cip_from_letter.at('U')));
    EXPECT_EQ(1, atom_cip_to_cipdesc.at(atom_cip_from_letter.at('u')));
    EXPECT_EQ(5, atom_cip_to_cipdesc.at(atom_cip_from_letter.at('R')));
    EXPECT_EQ(2, bond_cip_from_letter.at('E'));
    // The two topology tables are not inverses of each other: topology 3 becomes -1, but -1
    // becomes topology 0.
    EXPECT_EQ(-1, topology_to_graph.at(3));
    EXPECT_EQ(0, graph_to_topology.at(-1));
}
