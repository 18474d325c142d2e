/*
 * Checks how a molecule is read from JSON arrays of atoms and bonds, and how its S-groups are
 * kept. Each atom entry becomes one of three node classes, chosen by its type and, for an
 * rg-label, by what else it holds. Properties then land in options whose index has a meaning only
 * within its class and value type. Bad entries raise an exception with a message, which the
 * failure tables compare. S-groups are added through the molecule, which owns them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "molecule/dov_molecule.h"

using namespace velmor;

namespace
{
    // Does not look at parse errors, so a malformed literal would only show up in the checks of
    // the caller.
    rapidjson::Document parsed(const char* text)
    {
        rapidjson::Document document;
        document.Parse(text);
        return document;
    }

    // Returns the message of the failure, or an empty string if the atoms were read. Only the
    // project's Exception is caught, so another type would end the test with its own report.
    std::string atomsError(const char* text)
    {
        rapidjson::Document document = parsed(text);
        DovMolecule::Atoms atoms;
        try
        {
            DovMolecule::parseDovAtoms(atoms, document);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(DovMoleculeTest, ReadsTheThreeAtomKinds)
{
    // The entries cover the choice of class: no type gives a plain atom, "atom-list" gives a list,
    // and "rg-label" gives a label node if it has "$refs". The fourth entry has a label and no
    // "$refs", so it becomes a plain atom with a custom query.
    rapidjson::Document document = parsed(R"([
        {"label": "C", "location": [1, 2, 3, 4], "charge": -1, "substitutionCount": 2},
        {"type": "atom-list", "elements": ["N", "O"], "queryProperties": {"degree": 2}, "notlist": true},
        {"type": "rg-label", "$refs": ["rg-1", "rg-2"], "attachmentOrder": [{"attachmentId": 2}], "charge": 1},
        {"type": "rg-label", "label": "X", "queryProperties": {"customQuery": "[#6]"}, "charge": 1},
        {"label": "N", "location": []}])");
    DovMolecule molecule;
    molecule.parseDovAtoms(document);
    ASSERT_EQ(5u, molecule.atoms().size());

    // The casts in this test are unchecked and rely on the class chosen for each entry, so the
    // order of the entries and the indices must change together.
    const auto& carbon = static_cast<const DovAtom&>(*molecule.atoms()[0]);
    EXPECT_EQ("C", carbon.label());
    // The location has four numbers; the third becomes z and the fourth does not disturb the
    // reading.
    EXPECT_FLOAT_EQ(3.f, carbon.location()->z);
    // Int option 0 is the charge and option 7 the substitution count.
    EXPECT_EQ(-1, carbon.getIntProp(0));
    EXPECT_EQ(2, carbon.getIntProp(7));

    const auto& list = static_cast<const DovAtomList&>(*molecule.atoms()[1]);
    EXPECT_EQ((std::vector<std::string>{"N", "O"}), list.atomList());
    // The entry does have "queryProperties", but an atom list does not take them over.
    EXPECT_FALSE(list.queryProperties().has_value());
    EXPECT_TRUE(list.isBoolPropTrue(2));

    const auto& label = static_cast<const DovRgLabel&>(*molecule.atoms()[2]);
    EXPECT_EQ((std::vector<std::string>{"rg-1", "rg-2"}), *label.refs());
    // The entry gives only "attachmentId": 2, so the first number of the pair falls back to 0.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 2}}), *label.attachmentOrder());
    // The charge of 1 in the JSON is not kept for this entry, nor for the fourth one below.
    EXPECT_FALSE(label.hasIntProp(0));

    const auto& custom = static_cast<const DovAtom&>(*molecule.atoms()[3]);
    EXPECT_EQ("[#6]", *custom.customQuery());
    EXPECT_FALSE(custom.hasIntProp(0));
    EXPECT_FALSE(custom.location().has_value());
    // An empty "location" array counts as no location, whereas an array with a single number is an
    // error in the failure table further down.
    EXPECT_FALSE(molecule.atoms()[4]->location().has_value());
}

// An atom list's negation is its bool option 2, under the document model's key "notlist";
// the editor JSON's "notList" is no key of the class and leaves the option unset.
TEST(DovMoleculeTest, AtomListNegationKey)
{
    struct Case
    {
        const char* member;
        bool set;
        bool value;
    };
    // Being set and being true are checked separately. The number 1 is no JSON bool, yet it sets
    // the option, with the value false. In the last row only "notlist" counts, so the result is
    // false in spite of the other key.
    const Case cases[] = {
        {R"("notlist": true)", true, true},
        {R"("notlist": false)", true, false},
        {R"("notlist": 1)", true, false},
        {R"("notList": true)", false, false},
        {R"("notList": true, "notlist": false)", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.member);
        const std::string text = std::string(R"([{"type": "atom-list", "elements": ["N", "O"], )") + c.member + "}]";
        rapidjson::Document document = parsed(text.c_str());
        DovMolecule molecule;
        molecule.parseDovAtoms(document);
        ASSERT_EQ(1u, molecule.atoms().size());
        const auto& list = static_cast<const DovAtomList&>(*molecule.atoms()[0]);
        EXPECT_EQ(c.set, list.hasBoolProp(2));
        EXPECT_EQ(c.value, list.isBoolPropTrue(2));
        // The lookup returns whether the key is known and its index, so "notlist" gives true and
        // 2.
        EXPECT_EQ(std::make_pair(true, 2), list.getBoolPropIdx("notlist"));
        EXPECT_FALSE(list.getBoolPropIdx("notList").first);
    }
}

TEST(DovMoleculeTest, BadAtomsAndBondsFail)
{
    struct Case
    {
        const char* atoms;
        const char* error;
    };
    // Each row is valid up to the point it tests. The second has a complete location, so that only
    // the missing label can fail, and the third has a label but a location with one number.
    const Case cases[] = {
        {R"([{"type": "bond"}])", "Dov Molecule: invalid atom type: bond"},
        {R"([{"location": [1, 2, 3]}])", "Dov Molecule: an atom needs a string \"label\""},
        {R"([{"label": "C", "location": [1]}])", "Dov Molecule: \"location\" needs three numbers"},
        {R"([{"type": "atom-list", "elements": [1]}])", "Dov Molecule: \"elements\" holds a value that is not a string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, atomsError(c.atoms)) << c.atoms;

    struct BondCase
    {
        const char* bonds;
        const char* error;
    };
    // A missing type is read as 0 and refused like 11. Both rows name two atoms, and the third row
    // has the valid type 1, so each can fail for one reason only.
    const BondCase bondCases[] = {
        {R"([{"type": 11, "atoms": [0, 1]}])", "Dov Bond: Invalid bond type 11"},
        {R"([{"atoms": [0, 1]}])", "Dov Bond: Invalid bond type 0"},
        {R"([{"type": 1, "atoms": [0]}])", "Dov Molecule: a bond needs two atoms"},
    };
    for (const BondCase& c : bondCases)
    {
        rapidjson::Document document = parsed(c.bonds);
        DovMolecule::Bonds bonds;
        std::string error;
        try
        {
            DovMolecule::parseDovBonds(bonds, document);
        }
        catch (const Exception& e)
        {
            error = e.message();
        }
        EXPECT_EQ(c.error, error) << c.bonds;
    }
}

TEST(DovMoleculeTest, ReadsBondsWithTheirOptions)
{
    rapidjson::Document document = parsed(R"([{"type": 2, "atoms": [0, 1], "stereo": 4, "cip": "Z"}])");
    DovMolecule::Bonds bonds;
    DovMolecule::parseDovBonds(bonds, document);
    ASSERT_EQ(1u, bonds.size());
    EXPECT_EQ(2, bonds[0].getType());
    EXPECT_EQ(std::make_pair(0, 1), bonds[0].atoms());
    // "stereo" and "cip" both use index 0 without a clash, since one is an int option and the
    // other a string option.
    EXPECT_EQ(4, bonds[0].getIntProp(0));
    EXPECT_EQ("Z", bonds[0].getStringProp(0));
    EXPECT_FALSE(bonds[0].hasStereoFlagPosition());
    EXPECT_EQ(DovBaseAtomType::atype::atom_list, DovBaseAtomType::stringToAtype("atom-list"));
    // The names are matched exactly: a space instead of the hyphen throws.
    EXPECT_THROW(DovBaseAtomType::stringToAtype("atom list"), DovBaseAtomType::Error);
}

TEST(DovMoleculeTest, KeepsSGroupNodesWithTheirOptions)
{
    DovMolecule molecule;
    // The references returned point into the list: a later add may move them.
    DovBaseSGroup* data = molecule.addDataSGroup({0, 1}, "field", "value").get();
    // The raw pointers stay valid while further groups are added, because the list holds owning
    // pointers and only those may move, not the nodes. They are valid no longer than the molecule.
    DovBaseSGroup* unit = molecule.addRUSGroup({2}, "n").get();
    molecule.addQueryComponentSGroup({3});
    ASSERT_EQ(3u, molecule.sgroups().size());
    EXPECT_EQ(DovBaseSGroup::SGroupType::Data, data->sgroupType());
    EXPECT_EQ((std::vector<int>{0, 1}), data->atoms());
    // The cast is sound because the type was found to be Data above.
    auto& dataGroup = static_cast<DovDataSGroup&>(*data);
    EXPECT_FALSE(dataGroup.hasBonds());
    // Bonds are optional: reading them before setBonds throws, so callers should ask hasBonds()
    // first.
    EXPECT_THROW(dataGroup.bonds(), std::bad_optional_access);
    dataGroup.setBonds({4});
    EXPECT_EQ(std::vector<int>{4}, dataGroup.bonds());
    // The keys belong to the class: "subscript" has index 0 for the repeating unit, but the query
    // component below does not know it and answers false and -1.
    EXPECT_EQ(std::make_pair(true, 1), dataGroup.getBoolPropIdx("placement"));
    EXPECT_EQ(std::make_pair(true, 0), unit->getStringPropIdx("subscript"));
    EXPECT_EQ(std::make_pair(false, -1), molecule.sgroups()[2]->getStringPropIdx("subscript"));
    EXPECT_EQ(std::make_pair(true, 0), DovSASGroupAttPoint(1).getIntPropIdx("leavingAtom"));
}
