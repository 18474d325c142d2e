/*
 * Loads small editor JSON documents with monomers, monomer templates and shapes, then checks the
 * molecule that results or the exact text of the error. Most tests build their input from one
 * shared document skeleton, splicing in their own connections, so the monomer order and aliases of
 * that skeleton fix the atoms the checks look for. Connections become bonds between template
 * atoms, and the attachment points they name are recorded at both ends. The last test also sends a
 * loaded template through the writer and loads the written text again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "document/molecule_json_saver.h"
#include "json_loader_test_support.h"
#include "molecule/dov_monomer_shape.h"
#include "molecule/molecule_tgroups.h"

using namespace velmor;
using json_loader_test::load;
using json_loader_test::loadError;

namespace
{
    // This is a bare object member without outer braces, so it has to be spliced into a larger
    // object, after a comma. The left point sits on atom 0 and the right point on atom 1.
    const char* const templateA = R"("monomerTemplate-A":{"type":"monomerTemplate","id":"A","class":"AminoAcid",
        "alias":"A","attachmentPoints":[{"attachmentAtom":0,"type":"left"},{"attachmentAtom":1,"type":"right"}],
        "atoms":[{"label":"N","location":[0,0,0]},{"label":"C","location":[1,0,0]}],
        "bonds":[{"type":1,"atoms":[0,1]}]})";

    // Monomers m0, m1 (both of id "0") and m2 of template A, and what the caller adds.
    std::string document(const std::string& connections, const std::string& monomer2 = "")
    {
        // Both arguments are pasted in as raw JSON. An empty connections text gives an empty
        // array. monomer2 lands where the value of templateId belongs, so it needs its own quotes
        // and may carry further members after a comma, as "A","transformation":{...} does. The
        // default "Q" names no template in the document.
        return std::string(R"({"root":{"nodes":[{"$ref":"m0"},{"$ref":"m1"},{"$ref":"m2"},{"$ref":"mol0"}],
            "templates":[{"$ref":"monomerTemplate-A"}],"connections":[)") +
               connections + R"(]},
            "mol0":{"type":"molecule","atoms":[{"label":"O","location":[9,9,0]}]},
            "m0":{"type":"monomer","id":"0","alias":"A","templateId":"A","expanded":true,"seqid":4},
            "m1":{"type":"monomer","id":"0","alias":"A1","templateId":"A","expanded":false},
            "m2":{"type":"monomer","id":"2","alias":"Z","templateId":)" +
               (monomer2.empty() ? std::string("\"Q\"") : monomer2) + R"(,"position":{"x":3,"y":4}},)" + templateA +
               "}";
    }

    // Searches by alias because m0 and m1 share the id "0" and could not be told apart by it. The
    // first match wins, so the aliases in a test document must differ.
    int templateAtom(BaseMolecule& mol, const char* alias)
    {
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.isTemplateAtom(v) && std::string(mol.getTemplateAtom(v)) == alias)
                return v;
        return -1;
    }
}

TEST(MoleculeJsonMonomers, MonomersBecomeTemplateAtoms)
{
    Molecule mol;
    // The first connection names attachment points at both ends, the second is a hydrogen
    // connection to an ordinary atom, and the third has no connectionType. The first and third
    // both name m1.
    load(document(R"({"connectionType":"single","endpoint1":{"monomerId":"m1","attachmentPointId":"R2"},
                      "endpoint2":{"monomerId":"m2","attachmentPointId":"R1"}},
                     {"connectionType":"hydrogen","endpoint1":{"monomerId":"m2"},"endpoint2":{"moleculeId":"mol0","atomId":"0"}},
                     {"endpoint1":{"moleculeId":"mol0","atomId":"0"},"endpoint2":{"monomerId":"m1"}})"),
         mol);
    // The unknown template id "Q" of m2 must not add a template, so the count stays at one.
    ASSERT_EQ(1, mol.tgroups.getTGroupCount());
    const int a = templateAtom(mol, "A");
    const int a1 = templateAtom(mol, "A1");
    const int z = templateAtom(mol, "Z");
    ASSERT_NE(-1, a);
    ASSERT_NE(-1, a1);
    ASSERT_NE(-1, z);
    // The document spells the class AminoAcid, while the template atom carries the short form AA.
    EXPECT_STREQ("AA", mol.getTemplateAtomClass(a));
    EXPECT_EQ(0, mol.getTemplateAtomTemplateIndex(a));
    EXPECT_EQ(4, mol.getTemplateAtomSeqid(a));
    // The three monomers cover the three states of "expanded": true gives Expanded, false gives
    // Contracted, and a monomer without the key gives Undefined.
    EXPECT_EQ(DisplayOption::Expanded, mol.getTemplateAtomDisplayOption(a));
    EXPECT_EQ(DisplayOption::Contracted, mol.getTemplateAtomDisplayOption(a1));
    EXPECT_EQ(DisplayOption::Undefined, mol.getTemplateAtomDisplayOption(z));
    // A template id that names no template leaves the atom without class and template.
    EXPECT_EQ(-1, mol.getTemplateAtomTemplateIndex(z));
    EXPECT_FLOAT_EQ(3.0f, mol.getAtomXyz(z).x);

    // "m1" resolves to id 0, whose first monomer is m0: the connection reaches m0.
    const int bond = mol.findEdgeIndex(a, z);
    ASSERT_NE(-1, bond);
    EXPECT_EQ(1, mol.getBondOrder(bond));
    // The atom of m1 exists but gets no bond from the connection that names it.
    EXPECT_EQ(-1, mol.findEdgeIndex(a1, z));
    // Two connections reach m0, yet only the first names an attachment point for it (R2), so one
    // entry is recorded and it leads to z.
    ASSERT_EQ(1, mol.getTemplateAtomAttachmentPointsCount(a));
    EXPECT_EQ(z, mol.getTemplateAtomAttachmentPoint(a, 0));
    // mol0 holds a single oxygen, the one atom here that is not a template atom, so the loop can
    // stop at no particular place.
    int oxygen = -1;
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        if (!mol.isTemplateAtom(v))
            oxygen = v;
    // The connection type "hydrogen" is held as bond order 10.
    EXPECT_EQ(10, mol.getBondOrder(mol.findEdgeIndex(z, oxygen)));
    // No connection type: bond order 8.
    EXPECT_EQ(8, mol.getBondOrder(mol.findEdgeIndex(oxygen, a)));
}

TEST(MoleculeJsonMonomers, ReaderErrors)
{
    // The error is compared as a whole, prefix included. Transformations and monomer shapes report
    // under prefixes of their own, not that of the loader.
    struct Case
    {
        std::string json;
        std::string error;
    };
    // Atoms in the messages count from one and connections from zero: m2 and m0 are the third and
    // first nodes, hence "connection 1 joins atoms 3 and 1" for the second connection. Joining m0
    // to m1 is a self-connection because both ids resolve to m0. In the last row the id "A" does
    // exist, but it belongs to a group template, which does not count as an option's template.
    const Case cases[] = {
        {document(R"({"connectionType":"single","endpoint1":{"monomerId":"m0"},"endpoint2":{"atomId":"0"}})"),
         "molecule json loader: Invalid endpoint"},
        {document(R"({"connectionType":"single","endpoint1":{"monomerId":"m0"},"endpoint2":{"monomerId":"m1"}})"),
         "molecule json loader: a connection joins atom 1 to itself"},
        // A second connection between two monomers keeps both only through their
        // attachment points; without them it cannot be told from the first.
        {document(R"({"connectionType":"single","endpoint1":{"monomerId":"m0","attachmentPointId":"R2"},
                      "endpoint2":{"monomerId":"m2","attachmentPointId":"R1"}},
                     {"connectionType":"single","endpoint1":{"monomerId":"m2"},"endpoint2":{"monomerId":"m0"}})"),
         "molecule json loader: connection 1 joins atoms 3 and 1, which an earlier connection already joins"},
        {document("", R"("A","transformation":{"flip":"Horizontal"})"), "Transformation: Invalid flip value: Horizontal"},
        {document(R"({"connectionType":"single","endpoint1":{"monomerId":"m0","attachmentPointId":"Rx"},
                      "endpoint2":{"monomerId":"m2","attachmentPointId":"R1"}})"),
         "molecule json loader: attachment point 'Rx' has no number after R"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","id":"T","class":"Base",
            "attachmentPoints":[{"attachmentAtom":0,"label":"R+"}],"atoms":[{"label":"C","location":[0,0,0]}]}})",
         "molecule json loader: attachment point 'R+' has no number after R"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"monomer","id":"x","alias":"A"}})",
         "molecule json loader: monomer id: no number in 'x'"},
        {R"({"root":{"nodes":[{"$ref":"s"}]},"s":{"type":"monomerShape","id":"s","shape":"oval"}})",
         "Monomer Shape: Unknown shape type oval"},
        {document(R"({"connectionType":"single","endpoint1":{"monomerId":"nobody"},"endpoint2":{"monomerId":"m0"}})"),
         "molecule json loader: a connection names the unknown monomer 'nobody'"},
        {R"({"root":{"templates":[{"$ref":"x"}]},"x":{"type":"ambiguousMonomerTemplate","id":"X",
            "options":[{"templateId":"A"}]}})",
         "molecule json loader: ambiguous monomer template 'X' has an option of the unknown template 'A'"},
        {R"({"root":{"templates":[{"$ref":"g"},{"$ref":"x"}]},"g":{"type":"monomerGroupTemplate","id":"A"},
            "x":{"type":"ambiguousMonomerTemplate","id":"X","options":[{"templateId":"A"}]}})",
         "molecule json loader: ambiguous monomer template 'X' has an option of the unknown template 'A'"},
    };
    for (const Case& c : cases)
    {
        // A mismatch does not end the loop, so the trace ties a failure to its document. The cut
        // at 160 characters keeps the output short.
        SCOPED_TRACE(c.json.substr(0, 160));
        EXPECT_EQ(c.error, loadError(c.json));
    }
}

// Two monomers joined twice, as a cyclic dipeptide: one bond, and both connections recorded at
// both ends in the order of the connections.
TEST(MoleculeJsonMonomers, MonomersJoinedTwiceKeepBothConnections)
{
    Molecule mol;
    // The ring closes by using opposite points: R2 of m0 to R1 of m2, then R2 of m2 back to R1 of
    // m0.
    load(document(R"({"connectionType":"single","endpoint1":{"monomerId":"m0","attachmentPointId":"R2"},
                      "endpoint2":{"monomerId":"m2","attachmentPointId":"R1"}},
                     {"connectionType":"single","endpoint1":{"monomerId":"m2","attachmentPointId":"R2"},
                      "endpoint2":{"monomerId":"m0","attachmentPointId":"R1"}})"),
         mol);
    const int a = templateAtom(mol, "A");
    const int z = templateAtom(mol, "Z");
    ASSERT_NE(-1, mol.findEdgeIndex(a, z));
    // The second connection adds attachment points but no second edge. The oxygen of mol0 is
    // unbonded, so one is the count for the whole molecule.
    EXPECT_EQ(1, mol.edgeCount());
    // Renders the attachment points of an atom in stored order as id>neighbour, separated by
    // spaces, so one string comparison covers ids, neighbours and order.
    auto points = [&mol](int atom) {
        std::string text;
        for (int k = 0; k < mol.getTemplateAtomAttachmentPointsCount(atom); k++)
        {
            Array<char> id;
            mol.getTemplateAtomAttachmentPointId(atom, k, id);
            text += std::string(text.empty() ? "" : " ") + id.ptr() + ">" +
                    std::to_string(mol.getTemplateAtomAttachmentPoint(atom, k));
        }
        return text;
    };
    // R1 is stored as Al and R2 as Br. The first connection uses R2 of m0 and the second its R1,
    // so Br comes before Al here; m2 has them the other way round.
    EXPECT_EQ("Br>" + std::to_string(z) + " Al>" + std::to_string(z), points(a));
    EXPECT_EQ("Al>" + std::to_string(a) + " Br>" + std::to_string(a), points(z));
}

TEST(MoleculeJsonMonomers, AmbiguousTemplatesAndShapes)
{
    Molecule mol;
    // X gives its first option both a ratio and a probability and its second neither. Y has a
    // subtype and only a probability. The shape lists a monomer that the document does not define.
    load(std::string(R"({"root":{"nodes":[{"$ref":"s"}],"templates":[{"$ref":"monomerTemplate-A"},{"$ref":"x"},{"$ref":"y"}]},
        "s":{"type":"monomerShape","id":"s","shape":"globular protein","collapsed":true,"position":{"x":1,"y":2},
             "monomers":["m0"]},
        "x":{"type":"ambiguousMonomerTemplate","id":"X","alias":"X",
             "options":[{"templateId":"A","ratio":2,"probability":5},{"templateId":"A"}]},
        "y":{"type":"ambiguousMonomerTemplate","id":"Y","subtype":"alternatives","options":[{"templateId":"A","probability":0.5}]},)") +
             templateA + "}",
         mol);
    // Ambiguous templates are stored beside the plain one, in the order of the templates array, so
    // X is group 1 and Y is group 2.
    ASSERT_EQ(3, mol.tgroups.getTGroupCount());
    const TGroup& x = mol.tgroups.getTGroup(1);
    EXPECT_TRUE(x.ambiguous);
    // Without a subtype an ambiguous template is a mixture; "alternatives" turns that off, as Y
    // shows.
    EXPECT_TRUE(x.mixture);
    ASSERT_EQ(2, x.option_ratios.size());
    // The ratio 2 wins over the probability 5, and an option with neither is held as -1.
    EXPECT_FLOAT_EQ(2.0f, x.option_ratios[0]);
    EXPECT_FLOAT_EQ(-1.0f, x.option_ratios[1]);
    // X names no class itself; AminoAcid occurs in this document only in template A, its option.
    EXPECT_STREQ("AminoAcid", x.template_class.ptr());
    const TGroup& y = mol.tgroups.getTGroup(2);
    EXPECT_FALSE(y.mixture);
    // With no ratio given, the probability fills the same array.
    EXPECT_FLOAT_EQ(0.5f, y.option_ratios[0]);

    ASSERT_EQ(1, mol.monomerShapes.size());
    const DovMonomerShape& shape = *mol.monomerShapes.getPtr(0);
    EXPECT_TRUE(shape.collapsed());
    EXPECT_EQ(DovMonomerShape::shape_type(3), shape.shape());
    // The monomer list is kept as the reference names from the document and is not resolved to
    // atoms.
    EXPECT_EQ(std::vector<std::string>{"m0"}, shape.monomers());

}

// A template point read without its atom is written without one, and reads back the same.
TEST(MoleculeJsonMonomers, TemplatePointWithoutAtomRoundTrips)
{
    // The left point has no attachmentAtom, while the right one sits on atom 0, so both forms pass
    // through one save.
    const std::string json = R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","id":"T",
        "class":"Sugar","alias":"T","attachmentPoints":[{"type":"left"},{"attachmentAtom":0,"type":"right"}],
        "atoms":[{"label":"C","location":[0,0,0]}]}})";
    Molecule mol;
    load(json, mol);
    std::string text;
    StringOutput output(text);
    MoleculeJsonSaver(output).saveMolecule(mol);
    // The search text has no space after the colon, so it relies on the compact output that the
    // saver writes by default.
    EXPECT_EQ(std::string::npos, text.find("\"attachmentAtom\":-1")) << text;
    Molecule again;
    load(text, again);
    EXPECT_EQ(1, again.tgroups.getTGroupCount());
}
