// MoleculeJsonLoader: small editor JSON documents read into molecules (compared through
// canonical SMILES) and query molecules (through SMARTS), and the reader's messages.

#include <gtest/gtest.h>

#include <string>

#include "json_loader_test_support.h"
#include "base/cancellation_handler.h"
#include "molecule/molecule_stereocenters.h"

#include "../base/always_cancelled.h"

using namespace velmor;
using test_support::AlwaysCancelled;
using namespace json_loader_test;

namespace
{
    // Node content ready for oneNode: C, C and O on the x axis, one unit apart, with two single
    // bonds. ChecksStereoLabelsAndDirections searches this text for the location of atom 1, so the
    // spelling of the coordinates matters there.
    const char* const ETHANOL_ATOMS = R"("atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0]},
        {"label":"O","location":[2,0,0]}],"bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]}])";
}

TEST(MoleculeJsonLoader, ReadsPlainMoleculesAsTheirSmiles)
{
    struct Case
    {
        const char* name;
        std::string json;
        const char* smiles;
    };
    // In the connection case the nodes are named x and y, yet the endpoints say mol0 and mol1: the
    // number is the position in "nodes", so atom 1 of the first node is bonded to atom 0 of the
    // second and CC plus O gives CCO. In the multiple group case the single carbon is written out
    // three times between N and O, which gives NCCCO.
    const Case cases[] = {
        {"chain", oneNode(ETHANOL_ATOMS), "CCO"},
        {"charge and isotope", oneNode(R"("atoms":[{"label":"N","charge":1},{"label":"C","isotope":13}],
            "bonds":[{"type":1,"atoms":[0,1]}])"),
         "[NH3+][13CH3]"},
        {"deuterium keeps mass 2 whatever the isotope", oneNode(R"("atoms":[{"label":"D","isotope":5},
            {"label":"C"}],"bonds":[{"type":1,"atoms":[0,1]}])"),
         "[2H]C"},
        {"double and triple bonds", oneNode(R"("atoms":[{"label":"C"},{"label":"C"},{"label":"C"},{"label":"N"}],
            "bonds":[{"type":2,"atoms":[0,1]},{"type":1,"atoms":[1,2]},{"type":3,"atoms":[2,3]}])"),
         "C=CC#N"},
        {"radical", oneNode(R"("atoms":[{"label":"C","radical":2}])"), "[CH3]"},
        {"bond with one atom adds nothing", oneNode(R"("atoms":[{"label":"C"},{"label":"O"}],
            "bonds":[{"type":1,"atoms":[0]}])"),
         "C.O"},
        {"third bond atom ignored", oneNode(R"("atoms":[{"label":"C"},{"label":"O"},{"label":"N"}],
            "bonds":[{"type":1,"atoms":[0,1,2]}])"),
         "CO.N"},
        {"two nodes merged", R"({"root":{"nodes":[{"$ref":"a"},{"$ref":"b"}]},
            "a":{"type":"molecule","atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":1,"atoms":[0,1]}]},
            "b":{"type":"molecule","atoms":[{"label":"O"},{"label":"N"},{"label":"S"}],
                 "bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]}]}})",
         "CC.ONS"},
        {"atom connection between nodes joins the n-th node", R"({"root":{"nodes":[{"$ref":"x"},{"$ref":"y"}],
            "connections":[{"connectionType":"single","endpoint1":{"moleculeId":"mol0","atomId":"1"},
                            "endpoint2":{"moleculeId":"mol1","atomId":"0"}}]},
            "x":{"type":"molecule","atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":1,"atoms":[0,1]}]},
            "y":{"type":"molecule","atoms":[{"label":"O"}]}})",
         "CCO"},
        {"multiple group expanded between its crossing bonds", oneNode(R"("atoms":[{"label":"N","location":[0,0,0]},
            {"label":"C","location":[1,0,0]},{"label":"O","location":[2,0,0]}],
            "bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]}],
            "sgroups":[{"type":"MUL","atoms":[1],"mul":3}])"),
         "NCCCO"},
        {"reaction node contributes nothing", R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"reaction0"}]},
            "mol0":{"type":"molecule","atoms":[{"label":"C"}]},"reaction0":{"type":"reaction"}})",
         "C"},
        {"root without nodes is an empty molecule", R"({"root":{}})", ""},
        {"byte-order mark skipped", "\xEF\xBB\xBF" + oneNode(R"("atoms":[{"label":"S"}])"), "S"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new molecule for each case, because two of the cases check what the reader leaves in
        // an empty target: nothing for a root without nodes, and a lone atom when the second node
        // is a reaction.
        Molecule mol;
        load(c.json, mol);
        // Both sides come from the same canonical saver, so the table can hold ordinary SMILES
        // such as "[2H]C". A mismatch then means a different structure and not a different atom
        // order.
        EXPECT_EQ(canonicalOfSmiles(c.smiles), canonicalSmiles(mol));
    }
}

TEST(MoleculeJsonLoader, ReadsQueryFeaturesAsSmarts)
{
    struct Case
    {
        const char* name;
        // The whole content of the node, so the bond cases put their "bonds" member in here as
        // well.
        std::string atoms;
        const char* smarts;
    };
    // The expected SMARTS is compared character by character and is not made canonical, so a
    // change in how the saver spells a query shows up here too. For bond type 5 the text !:;-,=
    // reads as "not aromatic, and single or double", because a semicolon binds more weakly than a
    // comma. In the custom query case neither the label A nor the charge 2 leaves a trace in the
    // result.
    const Case cases[] = {
        {"element", R"("atoms":[{"label":"C"}])", "[#6]"},
        {"generic A", R"("atoms":[{"label":"A"}])", "[*]"},
        {"generic Q", R"("atoms":[{"label":"Q"}])", "[*;!#6]"},
        {"generic any", R"("atoms":[{"label":"*"}])", "[*,H]"},
        {"atom list", R"("atoms":[{"type":"atom-list","elements":["C","N"]}])", "[#6,#7]"},
        {"negated atom list", R"("atoms":[{"type":"atom-list","elements":["C","N"],"notList":true}])",
         "[!#6!#7]"},
        // The reader's key is "notList" and only the literal true negates; the editor
        // document model's own key, "notlist", is no key of the reader.
        {"atom list with notList false", R"("atoms":[{"type":"atom-list","elements":["C","N"],"notList":false}])",
         "[#6,#7]"},
        {"atom list with notList not a boolean", R"("atoms":[{"type":"atom-list","elements":["C","N"],"notList":1}])",
         "[#6,#7]"},
        {"atom list with lower-case notlist", R"("atoms":[{"type":"atom-list","elements":["C","N"],"notlist":true}])",
         "[#6,#7]"},
        {"charge", R"("atoms":[{"label":"N","charge":1}])", "[#7;+]"},
        {"aromaticity", R"("atoms":[{"label":"C","queryProperties":{"aromaticity":"aromatic"}}])", "c"},
        {"ring membership", R"("atoms":[{"label":"C","queryProperties":{"ringMembership":2}}])", "[#6;R2]"},
        {"connectivity", R"("atoms":[{"label":"C","queryProperties":{"connectivity":3}}])", "[#6;X3]"},
        {"custom query replaces the atom", R"("atoms":[{"label":"A","charge":2,"queryProperties":{"customQuery":"[#7,#8]"}}])",
         "[#7,#8]"},
        {"implicit H count", R"("atoms":[{"label":"C","implicitHCount":2}])", "[#6;h2]"},
        {"single or double bond", R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":5,"atoms":[0,1]}])",
         "[#6]!:;-,=[#6]"},
        {"any bond", R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":8,"atoms":[0,1]}])", "[#6]~[#6]"},
        {"custom bond", R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"customQuery":"!=","atoms":[0,1]}])",
         "[#6]!=[#6]"},
        {"ring bond topology", R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":1,"topology":1,"atoms":[0,1]}])",
         "[#6]-;@[#6]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Being a QueryMolecule is what makes the reader accept these features; load does not look
        // at the query option set below.
        QueryMolecule mol;
        Options o;
        o.query = true;
        load(oneNode(c.atoms), mol, o);
        EXPECT_EQ(c.smarts, smarts(mol));
    }
}

// Each feature read into a plain molecule, a query, and a plain molecule whose options
// drop query-only features; "" means the document loads.
TEST(MoleculeJsonLoader, ReportsFeaturesByTargetKind)
{
    // One node content with its three expected messages, one for each way of loading. They are
    // kept side by side because the same input may be refused for different reasons, or in one way
    // of loading and not in another.
    struct Case
    {
        const char* content;
        const char* plain;
        const char* query;
        const char* tolerated;
    };
    // The columns also show the order of the checks. A ring bond count of 1 is refused as
    // query-only by a plain molecule, as meaningless by a query, and loads when tolerated, so the
    // value is not judged when the feature is dropped. An implicit H count of -1 gives the same
    // message in all three. Tolerance does not cover everything: substitution counts,
    // queryProperties, atom lists and custom bonds are still refused.
    const Case cases[] = {
        {R"("atoms":[{"label":"C","ringBondCount":2}])", "molecule json loader: ring bond count is allowed only for queries", "",
         ""},
        {R"("atoms":[{"label":"C","ringBondCount":1}])", "molecule json loader: ring bond count is allowed only for queries",
         "molecule json loader: ring bond count = 1 makes no sense", ""},
        {R"("atoms":[{"label":"C","substitutionCount":2}])",
         "molecule json loader: substitution counts are allowed only for queries", "",
         "molecule json loader: substitution counts are allowed only for queries"},
        {R"("atoms":[{"label":"C","substitutionCount":0}])",
         "molecule json loader: substitution counts are allowed only for queries",
         "molecule json loader: invalid SUB value: 0",
         "molecule json loader: substitution counts are allowed only for queries"},
        {R"("atoms":[{"label":"C","hCount":2}])", "molecule json loader: H count is allowed only for queries", "", ""},
        {R"("atoms":[{"label":"C","unsaturatedAtom":false}])",
         "molecule json loader: unsaturation flag is allowed only for queries", "", ""},
        {R"("atoms":[{"label":"C","implicitHCount":-1}])", "molecule json loader: Wrong value for implicitHCount: -1",
         "molecule json loader: Wrong value for implicitHCount: -1",
         "molecule json loader: Wrong value for implicitHCount: -1"},
        {R"("atoms":[{"label":"C","queryProperties":{}}])", "molecule json loader: queryProperties is allowed only for queries",
         "", "molecule json loader: queryProperties is allowed only for queries"},
        {R"("atoms":[{"label":"C","queryProperties":{"aromaticity":"flat"}}])",
         "molecule json loader: queryProperties is allowed only for queries",
         "molecule json loader: Wrong value for aromaticity.",
         "molecule json loader: queryProperties is allowed only for queries"},
        {R"("atoms":[{"label":"C","queryProperties":{"chirality":"left"}}])",
         "molecule json loader: queryProperties is allowed only for queries",
         "molecule json loader: Wrong value for chirality.",
         "molecule json loader: queryProperties is allowed only for queries"},
        {R"("atoms":[{"label":"Q"}])", "molecule json loader: 'Q' label is allowed only for queries", "",
         "molecule json loader: 'Q' label is allowed only for queries"},
        {R"("atoms":[{"label":"Pol"}])", "", "", ""},
        {R"("atoms":[{"type":"atom-list","elements":["C"]}])", "molecule json loader: atom-list is allowed only for queries",
         "", "molecule json loader: atom-list is allowed only for queries"},
        {R"("atoms":[{"type":"atom-list","elements":["C","Xy","Zq"]}])",
         "molecule json loader: atom-list is allowed only for queries",
         "molecule json loader: Zq inside atom list, if present, must be single",
         "molecule json loader: atom-list is allowed only for queries"},
        {R"("atoms":[{"type":"isotope-list"}])", "molecule json loader: invalid atom type: isotope-list",
         "molecule json loader: invalid atom type: isotope-list", "molecule json loader: invalid atom type: isotope-list"},
        {R"("atoms":[{"type":"rg-label"}])", "molecule json loader: invalid atom type: rg-label",
         "molecule json loader: invalid atom type: rg-label", "molecule json loader: invalid atom type: rg-label"},
        {R"("atoms":[{"type":"rg-label","$refs":["rg-"]}])", "molecule json loader: invalid refs: ",
         "molecule json loader: invalid refs: ", "molecule json loader: invalid refs: "},
        {R"("atoms":[{"type":"rg-label","$refs":["r1"]}])", "molecule json loader: invalid refs: r1",
         "molecule json loader: invalid refs: r1", "molecule json loader: invalid refs: r1"},
        {R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":5,"atoms":[0,1]}])",
         "molecule json loader: 'single or double' bonds are allowed only for queries", "",
         "molecule json loader: 'single or double' bonds are allowed only for queries"},
        {R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":8,"atoms":[0,1]}])",
         "molecule json loader: 'any' bonds are allowed only for queries", "",
         "molecule json loader: 'any' bonds are allowed only for queries"},
        {R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"atoms":[0,1]}])", "molecule json loader: unknown bond type: 0",
         "molecule: unknown bond type: 0", "molecule json loader: unknown bond type: 0"},
        {R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":1,"topology":1,"atoms":[0,1]}])",
         "molecule json loader: bond topology is allowed only for queries", "", ""},
        {R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"customQuery":"-","atoms":[0,1]}])",
         "molecule json loader: customQuery is allowed only for queries", "",
         "molecule json loader: customQuery is allowed only for queries"},
        {R"("atoms":[{"label":"C"},{"label":"C"},{"label":"C"}],"bonds":[{"customQuery":"-","atoms":[0,1,2]}])",
         "molecule json loader: customQuery is allowed only for queries", "molecule json loader: Wrong bond atoms count",
         "molecule json loader: customQuery is allowed only for queries"},
        {R"("atoms":[{"label":"C"}],"sgroups":[{"type":"queryComponent","atoms":[0]}])",
         "molecule json loader: queryProperties is allowed only for queries", "",
         "molecule json loader: queryProperties is allowed only for queries"},
        {R"("atoms":[{"label":"C"}],"sgroups":[{"type":"MON","atoms":[0]}])", "molecule json loader: Invalid sgroup type MON",
         "molecule json loader: Invalid sgroup type MON", "molecule json loader: Invalid sgroup type MON"},
        {R"("atoms":[{"label":"C"}],"sgroups":[{"type":"SUP","atoms":[0],"attachmentPoints":[{"leavingAtom":0}]}])",
         "molecule json loader: Attachment atom in a superatom is mandatory. Check input dov-file",
         "molecule json loader: Attachment atom in a superatom is mandatory. Check input dov-file",
         "molecule json loader: Attachment atom in a superatom is mandatory. Check input dov-file"},
        {R"("bonds":[])", "molecule json loader: Expected atoms block not found",
         "molecule json loader: Expected atoms block not found", "molecule json loader: Expected atoms block not found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        const std::string json = oneNode(c.content);
        // The same options object is changed step by step for the three loads, so the order of the
        // assignments below matters.
        Options o;
        EXPECT_EQ(c.plain, loadError(json, o));
        o.query = true;
        EXPECT_EQ(c.query, loadError(json, o));
        // Back to a plain molecule before tolerance is switched on; otherwise the third load would
        // repeat the query case instead of testing how a plain molecule drops query features.
        o.query = false;
        o.tolerateQueryFeatures = true;
        EXPECT_EQ(c.tolerated, loadError(json, o));
    }
}

TEST(MoleculeJsonLoader, ReadsNodeContent)
{
    Molecule mol;
    // One document carries many members at once, and the checks below follow atom and bond indices
    // in the order of the lists: atoms C, O, N are 0, 1, 2, and the bonds 0-1 and 1-2 are 0 and 1.
    load(oneNode(R"("atoms":[{"label":"C","location":[1.5,2,0],"selected":true,"alias":"Me","mapping":3,
        "attachmentPoints":5,"cip":"S"},{"label":"O"},{"label":"N"}],
        "bonds":[{"type":1,"atoms":[0,1],"cip":"E","center":4},{"type":1,"atoms":[1,2],"selected":true}],
        "highlight":[{"entityType":"atoms","items":[0,2]},{"entityType":"bond","items":[1]},
                     {"entityType":"ring","items":[0]}],
        "properties":[{"key":"a","value":"1"},{"key":"b","value":"2"},{"key":"a","value":"3"}],
        "stereoFlagPosition":{"x":4},
        "sgroups":[{"type":"dat","atoms":[1],"fieldName":"note","fieldData":"x","display":true},
                   {"type":"sup","atoms":[2],"name":"Am","expanded":true,
                    "attachmentPoints":[{"attachmentAtom":2,"leavingAtom":1,"attachmentId":"Al"},{"attachmentAtom":2}]},
                   {"type":"SRU","atoms":[0],"subscript":"n","connectivity":"HH"}])"),
         mol);
    EXPECT_FLOAT_EQ(1.5f, mol.getAtomXyz(0).x);
    EXPECT_TRUE(mol.isAtomSelected(0));
    EXPECT_STREQ("Me", mol.getAlias(0));
    EXPECT_EQ(3, mol.getAAMArray()[0]);
    // The document has no wedges or stereo labels, so this descriptor and the one on bond 0 come
    // from their "cip" members and not from the geometry.
    EXPECT_EQ(CIPDesc::S, mol.getAtomCIP(0));
    EXPECT_EQ(CIPDesc::E, mol.getBondCIP(0));
    EXPECT_EQ(4, mol.getReactingCenterArray()[0]);
    // "attachmentPoints" is a bit mask in which bit n stands for order n + 1. The value 5 is 1 +
    // 4, so bits 0 and 2 are set and atom 0 is the first attachment point of orders 1 and 3.
    EXPECT_EQ(0, mol.getAttachmentPoint(1, 0));
    EXPECT_EQ(0, mol.getAttachmentPoint(3, 0));
    EXPECT_TRUE(mol.isBondSelected(1));
    EXPECT_TRUE(mol.isAtomHighlighted(0));
    // Atom 1 is an end of the highlighted bond 1 but stays unmarked, so highlighting a bond does
    // not spread to its atoms. The "ring" entry in the same list is passed over without an error.
    EXPECT_FALSE(mol.isAtomHighlighted(1));
    EXPECT_TRUE(mol.isAtomHighlighted(2));
    EXPECT_TRUE(mol.isBondHighlighted(1));
    // The key "a" occurs twice in the list, with values 1 and 3; the later one replaces the
    // earlier, while "b" is untouched.
    const PropertiesMap& props = mol.properties().at(0);
    EXPECT_STREQ("3", props.at("a"));
    EXPECT_STREQ("2", props.at("b"));
    Vec3f flag;
    ASSERT_TRUE(mol.getStereoFlagPosition(0, flag));
    EXPECT_FLOAT_EQ(4.f, flag.x);
    // The position was given without y, which is read as 0 and not refused.
    EXPECT_FLOAT_EQ(0.f, flag.y);
    // An ASSERT, because the casts below rely on three groups being there in the order of the
    // document: data, superatom, repeating unit. The casts are unchecked, so a change in that
    // order has to be followed here. The first two types are written in lower case in the input
    // and are still recognised.
    ASSERT_EQ(3, mol.sgroups.getSGroupCount());
    const DataSGroup& data = static_cast<const DataSGroup&>(mol.sgroups.getSGroup(0));
    EXPECT_STREQ("note", data.field_name.ptr());
    // The content mentions neither placement nor coordinates, and the group still comes out
    // detached and with a display position set.
    EXPECT_TRUE(data.detached);
    EXPECT_TRUE(data.display_pos.hasValue());
    const Superatom& sup = static_cast<const Superatom&>(mol.sgroups.getSGroup(1));
    EXPECT_STREQ("Am", sup.label.ptr());
    // An "expanded" value of true is stored as display option 0.
    EXPECT_EQ(0, sup.display_option.get());
    ASSERT_EQ(2, sup.attachment_points.size());
    // The entries are walked with begin and next instead of assuming that the second one has index
    // 1.
    const int second = sup.attachment_points.next(sup.attachment_points.begin());
    // The second attachment point names no leaving atom, and -1 records that. This differs from a
    // missing attachment atom, which the reader refuses.
    EXPECT_EQ(-1, sup.attachment_points.at(second).leaving_atom);
    const RepeatingUnit& sru = static_cast<const RepeatingUnit&>(mol.sgroups.getSGroup(2));
    EXPECT_EQ(RepeatingUnit::HEAD_TO_HEAD, sru.connectivity.get());
}

TEST(MoleculeJsonLoader, ReadsRGroupsFromTheirNames)
{
    Molecule mol;
    // The group number is taken from the name of the node: rg12 becomes group 12 although its
    // logic says "number":99, and ab3 becomes group 3 although its name does not start with rg.
    // The first group lists its fragments, while the second holds its atoms directly on the node.
    load(R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"rg12"},{"$ref":"ab3"}]},
        "mol0":{"type":"molecule","atoms":[{"type":"rg-label","$refs":["rg-12"]},{"label":"C"}],
                "bonds":[{"type":1,"atoms":[0,1]}]},
        "rg12":{"type":"rgroup","rlogic":{"number":99,"range":">1","ifthen":3,"resth":true},
                "fragments":[{"atoms":[{"label":"O"}]},{"atoms":[{"label":"N"}]}]},
        "ab3":{"type":"rgroup","atoms":[{"label":"S"}]}})",
         mol);
    // An R-site keeps its groups as a bit mask with group n at bit n - 1, so a reference to rg-12
    // sets bit 11, which is 2048.
    EXPECT_EQ(1u << 11, mol.getRSiteBits(0));
    // Stops the test before group 12 is fetched if the reader created too few groups.
    ASSERT_GE(mol.rgroups.getRGroupCount(), 12);
    const RGroup& rg = mol.rgroups.getRGroup(12);
    EXPECT_EQ(2, rg.fragments.size());
    EXPECT_EQ(3, rg.if_then);
    EXPECT_EQ(1, rg.rest_h);
    // The range text ">1" is one condition, so it yields one occurrence entry.
    EXPECT_EQ(1, rg.occurrence.size());
    // Atoms that stand directly on the group node form a single fragment.
    EXPECT_EQ(1, mol.rgroups.getRGroup(3).fragments.size());

    // Without digits in its name the node has no group number, and it is then reported like a node
    // of an unknown type, even though "rgroup" is accepted above.
    EXPECT_EQ("molecule json loader: Unknows node type: rgroup",
              loadError(R"({"root":{"nodes":[{"$ref":"rg"}]},"rg":{"type":"rgroup","atoms":[]}})"));
}

TEST(MoleculeJsonLoader, BuildsStereocentresFromWedgesAndLabels)
{
    // A carbon with N, O and F around it and its hydrogen implicit; the wedge points at N.
    const auto centre = [](const char* label) {
        // The label text is pasted inside the first atom, right after its location, so it must be
        // blank or begin with a comma. The three neighbours stand about 120 degrees apart around
        // the carbon at the origin, which makes the wedge on bond 0 the one sign of its
        // configuration.
        return oneNode(std::string(R"("atoms":[{"label":"C","location":[0,0,0])") + label +
                       R"(},{"label":"N","location":[1,0,0]},{"label":"O","location":[-0.5,0.87,0]},
            {"label":"F","location":[-0.5,-0.87,0]}],"bonds":[{"type":1,"atoms":[0,1],"stereo":1},
            {"type":1,"atoms":[0,2]},{"type":1,"atoms":[0,3]}])");
    };
    struct Case
    {
        const char* name;
        const char* label;
        int chiralFlag;
        // The name is allowed for a field because C++ treats this word as special only in certain
        // places of a member function or class declaration.
        int override;
        int type;
        int group;
    };
    // What an unlabelled wedge becomes depends on the chiral flag of the target: absolute at -1,
    // and "and" group 1 at 0. A label such as or2 or &3 gives both the type and the group number.
    // The label or0 leaves the centre absolute, as if no label were there. With the override set
    // to the "or" type, a centre that would have been absolute ends up in "or" group 1.
    const Case cases[] = {
        {"wedge alone, cleared target", "", -1, 0, MoleculeStereocenters::ATOM_ABS, 0},
        {"wedge alone, chiral flag 0", "", 0, 0, MoleculeStereocenters::ATOM_AND, 1},
        {"abs label wins over flag 0", R"(,"stereoLabel":"abs")", 0, 0, MoleculeStereocenters::ATOM_ABS, 1},
        {"or group", R"(,"stereoLabel":"or2")", -1, 0, MoleculeStereocenters::ATOM_OR, 2},
        {"and group", R"(,"stereoLabel":"&3")", -1, 0, MoleculeStereocenters::ATOM_AND, 3},
        {"group 0 adds nothing", R"(,"stereoLabel":"or0")", -1, 0, MoleculeStereocenters::ATOM_ABS, 0},
        {"absolute override", "", -1, MoleculeStereocenters::ATOM_OR, MoleculeStereocenters::ATOM_OR, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        // The flag has to be set before loading, because the result for an unlabelled wedge
        // depends on the value found in the target molecule.
        mol.setChiralFlag(c.chiralFlag);
        Options o;
        o.absoluteStereoOverride = c.override;
        load(centre(c.label), mol, o);
        // Type and group are asked for only after the centre is known to exist on atom 0.
        ASSERT_TRUE(mol.stereocenters.exists(0));
        EXPECT_EQ(c.type, mol.stereocenters.getType(0));
        // A 0 in the table means that the group is not compared in that row.
        if (c.group != 0)
        {
            EXPECT_EQ(c.group, mol.stereocenters.getGroup(0));
        }
    }
}

TEST(MoleculeJsonLoader, ChecksStereoLabelsAndDirections)
{
    // Adds a stereo label to atom 1 by replacing its location text. The offset is searched in a
    // second, identical document, and 18 is the length of "location":[1,0,0] with its quotes. If
    // the coordinates in ETHANOL_ATOMS were spelled differently, the search would find nothing and
    // replace would throw out_of_range.
    const std::string labelOnChain = oneNode(ETHANOL_ATOMS + std::string()).replace(
        oneNode(ETHANOL_ATOMS).find("\"location\":[1,0,0]"), 18, "\"location\":[1,0,0],\"stereoLabel\":\"abs\"");
    // The wedge starts at an end carbon that has a single drawn neighbour, so it cannot describe a
    // stereocentre.
    const std::string wedgeOnChain = oneNode(R"("atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0]},
        {"label":"O","location":[2,0,0]}],"bonds":[{"type":1,"atoms":[0,1],"stereo":1},{"type":1,"atoms":[1,2]}])");
    // A wavy bond at a double bond: the double bond's configuration is ignored and the
    // wavy bond raises nothing.
    const std::string wavy = oneNode(R"("atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0]},
        {"label":"C","location":[-0.5,0.87,0]},{"label":"C","location":[1.5,0.87,0]}],
        "bonds":[{"type":2,"atoms":[0,1]},{"type":1,"atoms":[0,2],"stereo":4},{"type":1,"atoms":[1,3]}])");
    struct Case
    {
        // Points to one of the strings above, which live until the end of the test, so several
        // rows can share a document without copying it.
        const std::string* json;
        Options options;
        const char* error;
    };
    Options query;
    query.query = true;
    Options ignore;
    ignore.ignoreStereoErrors = true;
    // The label and the wedge are each tried three times. A plain molecule with default options
    // refuses them; a query accepts them even though its options do not ask for errors to be
    // ignored; and a plain molecule accepts them once stereo errors are ignored. The wavy bond
    // loads with the defaults.
    const Case cases[] = {
        {&labelOnChain, Options(),
         "molecule json loader: stereo type specified for atom #1, but the bond directions does not say that it is a "
         "stereocenter"},
        {&labelOnChain, query, ""},
        {&labelOnChain, ignore, ""},
        {&wedgeOnChain, Options(), "molecule json loader: direction of bond #0 makes no sense"},
        {&wedgeOnChain, query, ""},
        {&wedgeOnChain, ignore, ""},
        {&wavy, Options(), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(*c.json);
        EXPECT_EQ(c.error, loadError(*c.json, c.options));
    }

    Molecule mol;
    load(wavy, mol);
    // Bond 0 is the double bond. Its four atoms have coordinates from which a cis or trans form
    // could be read, so parity 0 shows that the wavy neighbour made the reader leave it undefined.
    EXPECT_EQ(0, mol.cisTrans.getParity(0));
}

TEST(MoleculeJsonLoader, ReadsHapticConnectionsAndAttachmentGroups)
{
    // A three-carbon ring bound to iron through its attachment group "0".
    const auto document = [](const std::string& groups, const std::string& connections) {
        // The connections are pasted between the brackets of a list, so a blank string means no
        // connections. The groups are pasted as a complete JSON value, which lets a case pass {}
        // to test the wrong type.
        return R"({"root":{"nodes":[{"$ref":"mol0"},{"$ref":"mol1"}],"connections":[)" + connections +
               R"(]},"mol0":{"type":"molecule","atoms":[{"label":"C"},{"label":"C"},{"label":"C"}],
               "bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]},{"type":1,"atoms":[2,0]}],
               "attachmentGroups":)" +
               groups + R"(},"mol1":{"type":"molecule","atoms":[{"label":"Fe"}]}})";
    };
    const std::string group = R"([{"id":"0","atoms":[0,1,2]}])";
    const auto haptic = [](const std::string& e1, const std::string& e2) {
        return R"({"type":"haptic","endpoint1":)" + e1 + R"(,"endpoint2":)" + e2 + "}";
    };
    const std::string ring = R"({"moleculeId":"mol0","attachmentGroupId":"0"})";
    const std::string iron = R"({"moleculeId":"mol1","atomId":"0"})";
    // Left open on purpose: each use appends the value of "atomId" and the closing brace, so a
    // case can choose both the text and the JSON type of the value.
    const std::string atomPrefix = R"({"moleculeId":"mol1","atomId":)";
    struct Case
    {
        std::string json;
        const char* error;
    };
    // Cases with blank connections show that attachment groups are checked even when no bond uses
    // them. An atom id must be a string holding a whole number: "-0" is read as atom 0, while a
    // plus sign, a leading blank, trailing letters and a number too large for an int are all
    // reported as a non-existent atom. When both endpoints name unknown molecules, the message is
    // about the second one.
    const Case cases[] = {
        {document(group, haptic(ring, iron)), ""},
        {document(group, haptic(ring, atomPrefix + "\"-0\"}")), ""},
        {document("{}", ""), "molecule json loader: 'attachmentGroups' must be an array"},
        {document(R"([{"id":"0"}])", ""), "molecule json loader: Attachment group requires 'id' and 'atoms'"},
        {document(R"([{"id":0,"atoms":[0]}])", ""), "molecule json loader: 'id' of an attachment group must be a string"},
        {document(R"([{"id":"0","atoms":[0]},{"id":"0","atoms":[1]}])", ""),
         "molecule json loader: Duplicate attachment group id '0'"},
        {document(R"([{"id":"0","atoms":[]}])", ""), "molecule json loader: Attachment group '0' has no atoms"},
        {document(R"([{"id":"0","atoms":[1.5]}])", ""),
         "molecule json loader: Attachment group '0' has a non-integer atom index"},
        {document(R"([{"id":"0","atoms":[7]}])", ""),
         "molecule json loader: Attachment group '0' refers to a non-existent atom 7"},
        {document(group, R"({"type":"haptic","endpoint1":{}})"),
         "molecule json loader: Haptic connection requires 'endpoint1' and 'endpoint2'"},
        {document(group, haptic(ring, R"({"atomId":"0"})")),
         "molecule json loader: Haptic connection endpoint requires a string 'moleculeId'"},
        {document(group, haptic(ring, R"({"moleculeId":"mol9","atomId":"0"})")),
         "molecule json loader: Haptic connection refers to an unknown molecule 'mol9'"},
        {document(group, haptic(R"({"moleculeId":"mol0","attachmentGroupId":0})", iron)),
         "molecule json loader: 'attachmentGroupId' of a haptic connection must be a string"},
        {document(group, haptic(R"({"moleculeId":"mol0","attachmentGroupId":"5"})", iron)),
         "molecule json loader: Haptic connection refers to an unknown attachment group '5'"},
        {document(group, haptic(ring, R"({"moleculeId":"mol1"})")),
         "molecule json loader: Haptic connection endpoint requires 'atomId' or 'attachmentGroupId'"},
        {document(group, haptic(ring, atomPrefix + "0}")),
         "molecule json loader: 'atomId' of a haptic connection must be a string"},
        {document(group, haptic(ring, atomPrefix + "\"+0\"}")),
         "molecule json loader: Haptic connection refers to a non-existent atom '+0' of 'mol1'"},
        {document(group, haptic(ring, atomPrefix + "\" 0\"}")),
         "molecule json loader: Haptic connection refers to a non-existent atom ' 0' of 'mol1'"},
        {document(group, haptic(ring, atomPrefix + "\"0x\"}")),
         "molecule json loader: Haptic connection refers to a non-existent atom '0x' of 'mol1'"},
        {document(group, haptic(ring, atomPrefix + "\"99999999999\"}")),
         "molecule json loader: Haptic connection refers to a non-existent atom '99999999999' of 'mol1'"},
        {document(group, haptic(R"({"moleculeId":"mol7","atomId":"0"})", R"({"moleculeId":"mol8","atomId":"0"})")),
         "molecule json loader: Haptic connection refers to an unknown molecule 'mol8'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.error, loadError(c.json));
    }

    Molecule mol;
    // The first, valid case is loaded again, this time to look at the molecule itself and not just
    // at the absence of an error.
    load(document(group, haptic(ring, iron)), mol);
    EXPECT_EQ(1, mol.attachmentGroups.groupCount());
    // The iron is atom 0 of its own node, but the nodes are merged into one molecule and the ring
    // brings three atoms first, so its index there is 3 + 0 = 3. The haptic bond is kept outside
    // the ordinary bond list and is asked for separately.
    EXPECT_TRUE(mol.hasBondsOutsideTheGraph(3));
}

// Values of the wrong type, hostile sizes and documents that are no editor JSON end in the
// reader's errors.
TEST(MoleculeJsonLoader, RefusesMalformedDocuments)
{
    // The 1000 nested lists sit in the member "x", which no node refers to, so the case shows that
    // the depth limit applies to the whole document and not just to the parts that are read.
    const std::string deep = R"({"root":{"nodes":[]},"x":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
    struct Case
    {
        std::string json;
        const char* error;
    };
    // A blank before the first brace is refused, although JSON itself allows it. A node referenced
    // twice is reported as null the second time, so its value is no longer in the document after
    // the first reading. A template reference that is missing or null is skipped without an error,
    // unlike a node reference, whereas a template of another type is refused. The R-group number
    // 2000000000 still fits an int, so that case tests the range check and not the number parsing.
    const Case cases[] = {
        {" " + oneNode(R"("atoms":[])"), "molecule json loader: Invalid JSON input"},
        {"{\"root\":", "molecule json loader: Invalid JSON input"},
        {R"({"nodes":[]})", "molecule json loader: Invalid JSON input"},
        {"[1]", "molecule json loader: Invalid JSON input"},
        {deep, "molecule json loader: JSON nesting too deep"},
        {R"({"root":[]})", "molecule json loader: 'root' must be an object, got array"},
        {R"({"root":{"nodes":{}}})", "molecule json loader: 'nodes' must be an array, got object"},
        {R"({"root":{"nodes":[{"$ref":5}]}})", "molecule json loader: '$ref' must be a string, got number"},
        {R"({"root":{"nodes":[{"$ref":"m"}]}})", "molecule json loader: node reference 'm' names no member of the document"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":null})", "molecule json loader: node 'm' must be an object, got null"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":{}})", "molecule json loader: 'type' is missing"},
        {R"({"root":{"nodes":[{"$ref":"m"},{"$ref":"m"}]},"m":{"type":"molecule","atoms":[]}})",
         "molecule json loader: node 'm' must be an object, got null"},
        {R"({"root":{"nodes":[{"x":1}]}})", "molecule json loader: Unsupported node for molecule"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"polymer"}})", "molecule json loader: Unknows node type: polymer"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"monomer"}})", "molecule json loader: Monomer alias is missing"},
        {R"({"root":{"nodes":[{"$ref":"rg2000000000"}]},"rg2000000000":{"type":"rgroup","atoms":[]}})",
         "molecule json loader: invalid R-group number 2000000000 in 'rg2000000000'"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":null})", ""},
        {R"({"root":{"templates":[{"$ref":"missing"}]}})", ""},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":3})",
         "molecule json loader: Template reference 't' points to invalid value (expected object, got number). This may "
         "indicate corrupted DOV JSON data."},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate"}})",
         "molecule json loader: Template reference 't' points to object missing required 'id' field. This may "
         "indicate corrupted DOV JSON data."},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","id":"A"}})",
         "molecule json loader: Expected atoms block not found"},
        {oneNode(R"("atoms":{})"), "molecule json loader: 'atoms' must be an array, got object"},
        {oneNode(R"("atoms":[3])"), "molecule json loader: an atom must be an object, got number"},
        {oneNode(R"("atoms":[{"label":6}])"), "molecule json loader: 'label' must be a string, got number"},
        {oneNode(R"("atoms":[{}])"), "molecule json loader: 'label' is missing"},
        {oneNode(R"("atoms":[{"label":"C","charge":"1"}])"), "molecule json loader: 'charge' must be an integer, got string"},
        {oneNode(R"("atoms":[{"label":"C","location":[1,2]}])"), "molecule json loader: 'location' must hold three numbers"},
        {oneNode(R"("atoms":[{"label":"C","location":["a",0,0]}])"),
         "molecule json loader: 'location' must be a number, got string"},
        {oneNode(R"("atoms":[{"label":"C","attachmentPoints":"1"}])"),
         "molecule json loader: 'attachmentPoints' must be an integer, got string"},
        {oneNode(R"("atoms":[{"type":"rg-label","$refs":["rg-1"],"attachmentOrder":[{"attachmentAtom":0,
            "attachmentId":2000000000}]}])"),
         "molecule json loader: attachment order 2000000000 of R-site #0 is out of range"},
        {oneNode(R"("atoms":[{"type":"rg-label","$refs":["rg-1"],"attachmentOrder":[{"attachmentAtom":9,
            "attachmentId":0}]}])"),
         "molecule json loader: attachment atom 9 of R-site #0 is out of range"},
        {oneNode(R"("atoms":[{"label":"C"}],"bonds":[{"type":1,"atoms":"01"}])"),
         "molecule json loader: 'atoms' must be an array, got string"},
        {oneNode(R"("atoms":[{"label":"C"}],"bonds":[{"type":1,"atoms":[0,"1"]}])"),
         "molecule json loader: 'atoms' must be an integer, got string"},
        {oneNode(R"("atoms":[{"label":"C"}],"sgroups":[{"type":"GEN","atoms":[4]}])"),
         "molecule json loader: S-group atom 4 is out of range"},
        {oneNode(R"("atoms":[{"label":"C"}],"sgroups":[{"type":"GEN","atoms":[0],"bonds":[0]}])"),
         "molecule json loader: S-group bond 0 is out of range"},
        {oneNode(R"("atoms":[{"label":"C"},{"label":"C"}],"bonds":[{"type":1,"atoms":[0,1]}],
            "sgroups":[{"type":"MUL","atoms":[1],"mul":100000}])"),
         "molecule json loader: multiplier 100000 of a multiple group is too large"},
        {oneNode(R"("atoms":[{"label":"C"}],"highlight":[{"entityType":"atoms","items":[5]}])"),
         "molecule json loader: highlighted atom 5 is out of range"},
        {oneNode(R"("atoms":[{"label":"C"}],"highlight":[{"entityType":"atoms","items":"0"}])"),
         "molecule json loader: 'items' must be an array, got string"},
        {oneNode(R"("atoms":[{"label":"C"}],"properties":[{"key":"a","value":1}])"),
         "molecule json loader: 'value' must be a string, got number"},
        {oneNode(R"("atoms":[{"label":"C"}],"stereoFlagPosition":[0,0])"),
         "molecule json loader: 'stereoFlagPosition' must be an object, got array"},
        {R"({"root":{"nodes":[{"$ref":"rg1"}]},"rg1":{"type":"rgroup","fragments":{}}})",
         "molecule json loader: 'fragments' must be an array, got object"},
        {R"({"root":{"nodes":[{"$ref":"rg1"}]},"rg1":{"type":"rgroup","rlogic":{"ifthen":40},"atoms":[]}})",
         "molecule json loader: invalid R-group number 40 in 'ifthen'"},
    };
    for (const Case& c : cases)
    {
        // The trace is cut to 200 characters because the deeply nested document is more than 2000
        // characters long.
        SCOPED_TRACE(c.json.substr(0, 200));
        // Uses the default options, so these messages are those for a plain molecule.
        EXPECT_EQ(c.error, loadError(c.json));
    }
}

// Atom, bond and node lists as long as the input says are polled: a cancelled request
// ends a long document with the reader's error.
TEST(MoleculeJsonLoader, StopsLongDocumentsWhenCancelled)
{
    std::string atoms;
    // The comma goes in front of each atom except the first, so the list has no trailing comma,
    // which would end the load as invalid JSON before any atom is read. The list is made long so
    // that the reader asks for cancellation at least once while working through it.
    for (int i = 0; i < 5000; i++)
        atoms += std::string(i ? "," : "") + R"({"label":"C"})";
    const std::string json = oneNode(R"("atoms":[)" + atoms + "]");
    // The guard has to stay alive during the load below, so it is a named local and not a
    // temporary. It is created after the document is built, just before the one call it is meant
    // to affect.
    ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("stopped"));
    // The text given to the handler, "stopped", appears at the end of the reader's own message, so
    // the caller can see the reason for the cancellation.
    EXPECT_EQ("molecule json loader: loading has been cancelled: stopped", loadError(json));
}
