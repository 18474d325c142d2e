// The editor JSON molecule writer: exact documents for tiny molecules, node splitting,
// stereo and S-group output, and the writer's errors.
#include <gtest/gtest.h>

#include <string>

#include "json_saver_test_support.h"
#include "molecule/dov_annotation.h"
#include "molecule/sgroup.h"

using namespace velmor;
using namespace json_saver_test_support;

namespace
{
    // Builds the same zero order twice with different neighbours, because the writer picks the
    // bond type from the atoms: 9 for iron to carbon and 10 for iron to hydrogen.
    std::unique_ptr<Molecule> zeroOrderBonds()
    {
        auto mol = std::make_unique<Molecule>();
        const int fe = mol->addAtom(26);
        const int c = mol->addAtom(6);
        const int h = mol->addAtom(1);
        mol->addBond_Silent(fe, c, 0);
        mol->addBond_Silent(fe, h, 0);
        // The exact documents below need known positions. This puts atom k at x = k, and a
        // molecule that already has coordinates is not laid out by the writer.
        placeInLine(*mol);
        return mol;
    }

    std::unique_ptr<Molecule> rgroupMolecule()
    {
        auto mol = std::make_unique<Molecule>();
        const int c = mol->addAtom(6);
        const int r = mol->addAtom(Molecule::ELEM_RSITE);
        mol->addBond(c, r, 1);
        // The number allowed on the site and the number of the R-group filled below must agree;
        // they show up as the reference "rg-1" and the node "rg1".
        mol->allowRGroupOnRSite(r, 1);
        placeInLine(*mol);
        BaseMolecule& fragment = mol->rgroups.getRGroup(1).addFragment(BaseMolecule::poolFactoryLike(*mol));
        const int o = fragment.addAtom(8);
        // The fragment is a molecule of its own, so placeInLine above did not reach it and its
        // atom is placed by hand.
        fragment.setAtomXyz(o, 2.f, 0.f, 0.f);
        return mol;
    }

    // C-C-C-C whose middle two atoms are two copies of a one-atom unit.
    std::unique_ptr<Molecule> multipleGroup()
    {
        // The writer folds the group to its parent atom: atom 2 is dropped and atom 3 becomes atom
        // 2 but keeps x = 3. The bond that left atom 2 for atom 3 now starts at atom 1, which
        // gives the bonds [0,1] and [1,2] and "mul":2.
        auto mol = fromSmiles("CCCC");
        const int index = mol->sgroups.addSGroup(SGroup::SG_TYPE_MUL);
        MultipleGroup& group = static_cast<MultipleGroup&>(mol->sgroups.getSGroup(index));
        group.atoms.push(1);
        group.atoms.push(2);
        group.parent_atoms.push(1);
        group.multiplier.set(2);
        return mol;
    }

    std::unique_ptr<BaseMolecule> customQueryAtom()
    {
        // This combination of alternatives is written as the label A, with the whole query kept as
        // text in customQuery.
        return fromSmarts("[C,N;+,-]");
    }

    std::unique_ptr<BaseMolecule> queryMolecule()
    {
        // Both atoms here can be written as plain properties: the first as an aliphatic carbon
        // with ring membership 2, the second as a negated list of C and N.
        return fromSmarts("[C;R2]=[!#6;!#7]");
    }

    // The returned reference points into the document, so it must not be used after that document
    // is assigned again. A missing name is reported with its text before the lookup.
    const rapidjson::Value& node(const rapidjson::Document& document, const char* name)
    {
        EXPECT_TRUE(document.HasMember(name)) << name;
        return document[name];
    }

    std::string text(const rapidjson::Value& value)
    {
        return value.IsString() ? value.GetString() : "";
    }
}

TEST(MoleculeJsonSaver, WritesExactDocumentsForTinyMolecules)
{
    // The molecule is made by a function, so it is built only when its row runs, and ordinary and
    // query molecules fit in one table.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<BaseMolecule>()> make;
        const char* expected;
    };
    // The texts are compared character by character, so key order, number format and left-out
    // defaults are all part of the expectation. Aromatic bonds have type 4, and the hydrogen on
    // the aromatic nitrogen needs implicitHCount. The isotope of deuterium shows only in the label
    // D.
    const Case cases[] = {
        {"custom-query atom", customQueryAtom,
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"A","location":[0.0,0.0,0.0],)"
         R"("queryProperties":{"customQuery":"[C,N;+,-]"}}],"bonds":[]}})"},
        {"zero-order bonds to a carbon and to a hydrogen", [] { return std::unique_ptr<BaseMolecule>(zeroOrderBonds()); },
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"Fe","location":[0.0,0.0,0.0]},)"
         R"({"label":"C","location":[1.0,0.0,0.0]},{"label":"H","location":[2.0,0.0,0.0]}],)"
         R"("bonds":[{"type":9,"atoms":[0,1]},{"type":10,"atoms":[0,2]}]}})"},
        {"R-site with a one-fragment R-group", [] { return std::unique_ptr<BaseMolecule>(rgroupMolecule()); },
         R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"rg1"}]},"mol0":{"type":"molecule","atoms":[)"
         R"({"label":"C","location":[0.0,0.0,0.0]},{"type":"rg-label","$refs":["rg-1"],"location":[1.0,0.0,0.0]}],)"
         R"("bonds":[{"type":1,"atoms":[0,1]}]},"rg1":{"rlogic":{"number":1},"type":"rgroup",)"
         R"("atoms":[{"label":"O","location":[2.0,0.0,0.0]}],"bonds":[]}})"},
        {"multiple group folded to its unit", [] { return std::unique_ptr<BaseMolecule>(multipleGroup()); },
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0.0,0.0,0.0]},)"
         R"({"label":"C","location":[1.0,0.0,0.0]},{"label":"C","location":[3.0,0.0,0.0]}],)"
         R"("bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]}],"sgroups":[{"type":"MUL","atoms":[1],"mul":2}]}})"},
        {"query molecule with ring and list atoms", queryMolecule,
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0.0,0.0,0.0],)"
         R"("queryProperties":{"aromaticity":"aliphatic","ringMembership":2}},)"
         R"({"type":"atom-list","notList":true,"elements":["C","N"],"location":[1.0,0.0,0.0]}],)"
         R"("bonds":[{"type":2,"atoms":[0,1]}]}})"},
        {"aromatic NH keeps its hydrogen", [] { return std::unique_ptr<BaseMolecule>(fromSmiles("[nH]1cccc1")); },
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[)"
         R"({"label":"N","location":[0.0,0.0,0.0],"implicitHCount":1},{"label":"C","location":[1.0,0.0,0.0]},)"
         R"({"label":"C","location":[2.0,0.0,0.0]},{"label":"C","location":[3.0,0.0,0.0]},)"
         R"({"label":"C","location":[4.0,0.0,0.0]}],"bonds":[{"type":4,"atoms":[0,1]},{"type":4,"atoms":[1,2]},)"
         R"({"type":4,"atoms":[2,3]},{"type":4,"atoms":[3,4]},{"type":4,"atoms":[4,0]}]}})"},
        {"deuterium in the label, no isotope key", [] { return std::unique_ptr<BaseMolecule>(fromSmiles("[2H]C")); },
         R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"D","location":[0.0,0.0,0.0]},)"
         R"({"label":"C","location":[1.0,0.0,0.0]}],"bonds":[{"type":1,"atoms":[0,1]}]}})"},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<BaseMolecule> mol = c.make();
        const std::string written = save(*mol);
        EXPECT_EQ(c.expected, written) << c.name;
        // The validity check comes after the comparison, so it also reports on a text that differs
        // from the expected one.
        expectValidJson(written);
    }
}

TEST(MoleculeJsonSaver, SplitsNodesByComponentsAndGroups)
{
    // Two unconnected atoms become mol0 and mol1, and atom numbering starts again at zero in each,
    // which is why the oxygen is atom 0 of mol1.
    auto separate = fromSmiles("C.O");
    rapidjson::Document document = parse(save(*separate));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(2u, document["root"]["nodes"].Size());
    EXPECT_EQ("O", text(node(document, "mol1")["atoms"][0]["label"]));

    // A data group over both fragments keeps them in one node.
    auto grouped = fromSmiles("C.O");
    const int index = grouped->sgroups.addSGroup(SGroup::SG_TYPE_DAT);
    // The cast relies on the type passed to addSGroup just above; the two have to be changed
    // together.
    DataSGroup& data = static_cast<DataSGroup&>(grouped->sgroups.getSGroup(index));
    data.atoms.push(0);
    data.atoms.push(1);
    data.field_name.readString("NOTE", true);
    data.field_data.readString("both", true);
    // Detached data is the default of the format: the key is left out when this is true and
    // written as false otherwise, as the second save shows.
    data.detached = true;
    document = parse(save(*grouped));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(1u, document["root"]["nodes"].Size());
    EXPECT_EQ(2u, node(document, "mol0")["atoms"].Size());
    const rapidjson::Value& sgroup = node(document, "mol0")["sgroups"][0];
    EXPECT_EQ("DAT", text(sgroup["type"]));
    EXPECT_EQ("NOTE", text(sgroup["fieldName"]));
    EXPECT_EQ("both", text(sgroup["fieldData"]));
    EXPECT_FALSE(sgroup.HasMember("dataDetached"));
    // The group is changed in place and the same molecule is saved again, so the flag is the one
    // difference between the two documents.
    data.detached = false;
    document = parse(save(*grouped));
    ASSERT_TRUE(document.IsObject());
    EXPECT_FALSE(node(document, "mol0")["sgroups"][0]["dataDetached"].GetBool());
}

TEST(MoleculeJsonSaver, LaysOutUndrawnMoleculesWithWedgesForTheirStereocentres)
{
    // One atom at x = 0.0005 counts as undrawn.
    auto single = fromSmiles("C", false);
    // The second argument of fromSmiles leaves the atoms unplaced, and this offset is too small to
    // count as a drawing.
    single->setAtomXyz(0, 0.0005f, 0.f, 0.f);
    rapidjson::Document document = parse(save(*single));
    ASSERT_TRUE(document.IsObject());
    // The layout replaces the small offset with an exact zero.
    EXPECT_EQ(0.0, node(document, "mol0")["atoms"][0]["location"][0].GetDouble());

    auto chiral = fromSmiles("C[C@H](N)O", false);
    document = parse(save(*chiral));
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& mol0 = node(document, "mol0");
    // Atom 1 is the stereocentre of the SMILES, and its type is absolute without further setup.
    EXPECT_EQ("abs", text(mol0["atoms"][1]["stereoLabel"]));
    int wedges = 0;
    // The layout may choose which bond carries the wedge and whether it is 1 or 6. The test fixes
    // only what has to hold: one marked bond, and it starts at the stereocentre, since the first
    // atom is the narrow end.
    for (const rapidjson::Value& bond : mol0["bonds"].GetArray())
        if (bond.HasMember("stereo"))
        {
            EXPECT_EQ(1, bond["atoms"][0].GetInt());
            EXPECT_TRUE(bond["stereo"].GetInt() == 1 || bond["stereo"].GetInt() == 6);
            wedges++;
        }
    EXPECT_EQ(1, wedges);
    // The caller's molecule is not laid out.
    EXPECT_FALSE(BaseMolecule::hasCoord(*chiral));
}

TEST(MoleculeJsonSaver, WritesStereoLabelsCipAndIgnoredCisTrans)
{
    struct Case
    {
        int type;
        int group;
        const char* label;
    };
    // And and or labels carry the group number, as in &1 and or2, while an absolute centre is
    // written as plain abs even though it is given group 1.
    const Case cases[] = {{MoleculeStereocenters::ATOM_AND, 1, "&1"},
                          {MoleculeStereocenters::ATOM_OR, 2, "or2"},
                          {MoleculeStereocenters::ATOM_ABS, 1, "abs"}};
    for (const Case& c : cases)
    {
        auto mol = fromSmiles("C[C@H](N)O", false);
        mol->stereocenters.setType(1, c.type, c.group);
        rapidjson::Document document = parse(save(*mol));
        ASSERT_TRUE(document.IsObject());
        EXPECT_EQ(c.label, text(node(document, "mol0")["atoms"][1]["stereoLabel"])) << c.label;
    }

    auto cip = fromSmiles("C[C@H](N)O", false);
    // Descriptors are worked out only on request, so the option is set through the callback before
    // saving.
    rapidjson::Document document = parse(save(*cip, [](MoleculeJsonSaver& saver) { saver.computeCip = true; }));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ("R", text(node(document, "mol0")["atoms"][1]["cip"]));
    // The descriptors stay on the caller's molecule.
    EXPECT_EQ(CIPDesc::R, cip->getAtomCIP(1));

    auto ignored = fromSmiles("CC=CC");
    // The bond is registered first, so that ignore has an entry to mark. Bond 1 is the double bond
    // of CC=CC.
    ignored->cisTrans.registerBond(1);
    ignored->cisTrans.ignore(1);
    document = parse(save(*ignored));
    ASSERT_TRUE(document.IsObject());
    // An ignored double bond is written with stereo 3, and the single bond beside it gets no
    // stereo key.
    EXPECT_EQ(3, node(document, "mol0")["bonds"][1]["stereo"].GetInt());
    EXPECT_FALSE(node(document, "mol0")["bonds"][0].HasMember("stereo"));
}

TEST(MoleculeJsonSaver, WritesSuperatomsRepeatingUnitsAndQueryComponents)
{
    // Atom 0 is the methyl carbon and atoms 1 to 3 are the carboxyl group. Bond 0 joins the two,
    // so it is the bond that crosses the edge of the superatom.
    auto mol = fromSmiles("CC(=O)O");
    int index = mol->sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    Superatom& superatom = static_cast<Superatom&>(mol->sgroups.getSGroup(index));
    superatom.atoms.push(1);
    superatom.atoms.push(2);
    superatom.atoms.push(3);
    superatom.label.readString("COOH", true);
    // add returns an index into the pool, and the fields are then set through at(). A leaving_atom
    // of -1 means there is none.
    const int point = superatom.attachment_points.add();
    superatom.attachment_points.at(point).atom = 1;
    superatom.attachment_points.at(point).leaving_atom = -1;
    superatom.attachment_points.at(point).id.readString("Al", true);
    superatom.bonds.push(0);
    // This repeating unit gets neither a label nor a connectivity, to show what the writer does
    // with a fresh one; the next unit sets both.
    index = mol->sgroups.addSGroup(SGroup::SG_TYPE_SRU);
    mol->sgroups.getSGroup(index).atoms.push(0);
    index = mol->sgroups.addSGroup(SGroup::SG_TYPE_SRU);
    RepeatingUnit& headToHead = static_cast<RepeatingUnit&>(mol->sgroups.getSGroup(index));
    headToHead.atoms.push(3);
    headToHead.connectivity.set(RepeatingUnit::HEAD_TO_HEAD);
    headToHead.label.readString("n", true);

    rapidjson::Document document = parse(save(*mol));
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& sgroups = node(document, "mol0")["sgroups"];
    // The entries keep the order in which the groups were added: the superatom first, then the two
    // repeating units.
    ASSERT_EQ(3u, sgroups.Size());
    EXPECT_EQ("SUP", text(sgroups[0]["type"]));
    EXPECT_EQ("COOH", text(sgroups[0]["name"]));
    // The superatom was given no display state, so the key is left out instead of being written
    // with a default.
    EXPECT_FALSE(sgroups[0].HasMember("expanded"));
    EXPECT_EQ(1, sgroups[0]["attachmentPoints"][0]["attachmentAtom"].GetInt());
    // The missing leaving atom is dropped from the output, so -1 does not reach the document.
    EXPECT_FALSE(sgroups[0]["attachmentPoints"][0].HasMember("leavingAtom"));
    // The stored point id Al is written as R1.
    EXPECT_EQ("R1", text(sgroups[0]["attachmentPoints"][0]["attachmentId"]));
    EXPECT_EQ(0, sgroups[0]["bonds"][0].GetInt());
    EXPECT_EQ("SRU", text(sgroups[1]["type"]));
    // A new repeating unit has connectivity 0, which only "EU" can stand for.
    EXPECT_EQ("EU", text(sgroups[1]["connectivity"]));
    // An empty label leaves out the subscript; the unit labelled "n" writes it.
    EXPECT_FALSE(sgroups[1].HasMember("subscript"));
    EXPECT_EQ("HH", text(sgroups[2]["connectivity"]));
    EXPECT_EQ("n", text(sgroups[2]["subscript"]));

    // Two component groups of one node come out as one entry.
    auto query = fromSmarts("CCN");
    // The array holds one component number for each atom, so it is emptied before the three values
    // for C, C and N go in.
    query->component_ids.clear();
    query->component_ids.push(1);
    query->component_ids.push(1);
    query->component_ids.push(2);
    document = parse(save(*query));
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& entries = node(document, "mol0")["sgroups"];
    ASSERT_EQ(1u, entries.Size());
    EXPECT_EQ("queryComponent", text(entries[0]["type"]));
    // The entry covers all three atoms although their component numbers are 1, 1 and 2.
    EXPECT_EQ(3u, entries[0]["atoms"].Size());
}

TEST(MoleculeJsonSaver, WritesHighlightsPropertiesAndAnnotation)
{
    auto mol = fromSmiles("CCO");
    // Bond 1 is the one from carbon to oxygen. No atom is highlighted, so one entry of type "bond"
    // is expected and no entry for atoms.
    mol->highlightBond(1);
    mol->properties().insert(0).insert("name", "ethanol");
    DovAnnotation& annotation = mol->addAnnotation();
    // The extended part of an annotation is free JSON, so a nested array is used to show that its
    // structure comes through.
    rapidjson::Document extended;
    extended.Parse(R"({"note":[1,2]})");
    annotation.setExtended(extended);

    rapidjson::Document document = parse(save(*mol));
    ASSERT_TRUE(document.IsObject());
    const rapidjson::Value& highlight = node(document, "mol0")["highlight"];
    ASSERT_EQ(1u, highlight.Size());
    EXPECT_EQ("bond", text(highlight[0]["entityType"]));
    EXPECT_EQ(1, highlight[0]["items"][0].GetInt());
    const rapidjson::Value& properties = node(document, "mol0")["properties"];
    ASSERT_EQ(1u, properties.Size());
    EXPECT_EQ("name", text(properties[0]["key"]));
    EXPECT_EQ("ethanol", text(properties[0]["value"]));
    // The annotation belongs to the root of the document, while highlights and properties sit
    // inside the molecule node.
    EXPECT_EQ(2, document["root"]["annotation"]["extended"]["note"][1].GetInt());

    auto plain = fromSmiles("CCO");
    document = parse(save(*plain));
    ASSERT_TRUE(document.IsObject());
    // The type, atoms and bonds make three members, so a plain molecule gains no empty highlight,
    // property or S-group entry.
    EXPECT_EQ(3, static_cast<int>(node(document, "mol0").MemberCount()));
}

TEST(MoleculeJsonSaver, WritesAttachmentGroupsAndHapticConnections)
{
    // A ferrocene-like half: a metal bound to a whole ring through one attachment group.
    auto mol = fromSmiles("[Fe].C1=CC=CC1");
    // The iron is atom 0 and the five ring carbons are atoms 1 to 5, all of which go into the
    // group.
    const int group = mol->attachmentGroups.addGroup();
    mol->setAttachmentGroupAtoms(group, {1, 2, 3, 4, 5});
    // A haptic bond joins endpoints, each either an atom or a group. It is written as a connection
    // under the root and not in the bonds of mol0.
    mol->addHapticBond(HapticBond::Endpoint::forAtom(0), HapticBond::Endpoint::forGroup(group),
                       BaseMolecule::HAPTIC_ATTACH_ALL);

    rapidjson::Document document = parse(save(*mol));
    ASSERT_TRUE(document.IsObject()) << save(*mol);
    // The haptic system is one node.
    EXPECT_EQ(1u, document["root"]["nodes"].Size());
    const rapidjson::Value& groups = node(document, "mol0")["attachmentGroups"];
    ASSERT_EQ(1u, groups.Size());
    // Ids of groups and atoms in connections are strings, so the number 0 is written as "0".
    EXPECT_EQ("0", text(groups[0]["id"]));
    EXPECT_EQ(5u, groups[0]["atoms"].Size());
    const rapidjson::Value& connection = document["root"]["connections"][0];
    EXPECT_EQ("haptic", text(connection["type"]));
    EXPECT_EQ("mol0", text(connection["endpoint1"]["moleculeId"]));
    EXPECT_EQ("0", text(connection["endpoint1"]["atomId"]));
    // This value refers to the id of the attachment group checked above, so the two have to stay
    // equal.
    EXPECT_EQ("0", text(connection["endpoint2"]["attachmentGroupId"]));
}

TEST(MoleculeJsonSaver, PrettyAndCompactTextsHoldTheSameDocument)
{
    auto mol = fromSmiles("CC(=O)[O-]");
    // The same molecule is saved twice, so the layout of the text is the one thing that may
    // differ.
    const std::string compact = save(*mol);
    const std::string pretty = save(*mol, [](MoleculeJsonSaver& saver) { saver.prettyOutput = true; });
    EXPECT_EQ(std::string::npos, compact.find('\n'));
    // Pretty output indents by four spaces and puts a space after the colon.
    EXPECT_NE(std::string::npos, pretty.find("\n    \"root\": {"));
    // RapidJSON compares objects by their members, so neither spacing nor member order matters
    // here.
    EXPECT_TRUE(parse(compact) == parse(pretty));
}

TEST(MoleculeJsonSaver, RefusesWhatItCannotWriteWithItsOwnErrors)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<BaseMolecule>()> make;
        const char* message;
    };
    // Each row reaches a different part of the writer: a query atom, the attachment points of a
    // bond between monomers, and an S-group type. The aromaticity leaf has to be built by hand and
    // joined with an element, so that the value 3 gets as far as the writer.
    const Case cases[] = {
        {"aromaticity leaf of an unknown value",
         [] {
             auto query = fromSmarts("C");
             query->resetAtom(0, QueryMolecule::Atom::und(std::make_unique<QueryMolecule::Atom>(
                                                              QueryMolecule::OP_ATOM_ELEMENT, 6),
                                                          std::make_unique<QueryMolecule::Atom>(
                                                              QueryMolecule::OP_ATOM_AROMATICITY, 3)));
             return std::unique_ptr<BaseMolecule>(std::move(query));
         },
         "molecule json saver: Wrong aromaticity value"},
        {"monomers bonded without attachment points",
         [] {
             auto mol = std::make_unique<Molecule>();
             const int first = mol->addTemplateAtom("Ala");
             const int second = mol->addTemplateAtom("Gly");
             mol->addBond(first, second, 1);
             // The monomers are given positions, so the molecule counts as drawn when it reaches
             // the saver.
             placeInLine(*mol);
             return std::unique_ptr<BaseMolecule>(std::move(mol));
         },
         "molecule json saver: Attachment point not found!!!"},
        {"S-group type without a JSON form",
         [] {
             auto mol = fromSmiles("CC");
             const int index = mol->sgroups.addSGroup(SGroup::SG_TYPE_MON);
             mol->sgroups.getSGroup(index).atoms.push(0);
             return std::unique_ptr<BaseMolecule>(std::move(mol));
         },
         "molecule json saver: SG_TYPE_MON not implemented in velmor yet"},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<BaseMolecule> mol = c.make();
        // The saver is set up here without the save helper, because the buffer has to be looked at
        // after the exception. Each row gets an empty one.
        Array<char> buffer;
        ArrayOutput output(buffer);
        MoleculeJsonSaver saver(output);
        try
        {
            saver.saveMolecule(*mol);
            // This line is reached only if saving did not throw. An exception of another type
            // passes the catch below and fails the test as well.
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const MoleculeJsonSaver::Error& error)
        {
            EXPECT_STREQ(c.message, error.what()) << c.name;
        }
        // A failed save writes nothing.
        EXPECT_EQ(0, buffer.size()) << c.name;
    }
}
