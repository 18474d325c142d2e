/*
 * Drives the JSON reader and writer of biopolymer documents and pins their error messages and
 * output text. The usual path runs from text to a DovDocument, then either back to text or on to a
 * BaseMolecule and from that to a new document. Several tests start from the same macromolecule
 * text, so their counts and names depend on its contents; others build documents through model
 * calls, convert a reaction, or parse group templates into a library. The last tests cover
 * cancellation and number formatting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "base/string_output.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/dov_document_json_saver.h"
#include "molecule/base_molecule.h"
#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "formats/reaction_smiles_loader.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

#include "../base/always_cancelled.h"
#include "../base/error_text.h"

using namespace velmor;
using error_text::whatOf;
using test_support::AlwaysCancelled;

namespace
{
    // The caller owns the document, so a test can still inspect it after a read that throws.
    void read(const std::string& text, DovDocument& document)
    {
        DovDocumentJsonLoader().parseJson(text, document);
    }

    // The saver writes into text through output, so text is declared first and outlives it.
    std::string write(const DovDocument& document)
    {
        std::string text;
        StringOutput output(text);
        DovDocumentJsonSaver(output).saveDovDocument(document);
        return text;
    }

    // Returns the message of the error that the read raises. The document is a throwaway, so each
    // text starts from an empty one.
    std::string readError(const std::string& text)
    {
        DovDocument document;
        return whatOf([&] { read(text, document); });
    }

    // Amino acid "A": N, C, C(=O) with leaving groups H on N (R1) and OH on the carbonyl
    // carbon (R2).
    const char* const templateA = R"("monomerTemplate-A":{"type":"monomerTemplate","id":"A","class":"AminoAcid",
        "alias":"A","attachmentPoints":[
          {"attachmentAtom":0,"type":"left","leavingGroup":{"atoms":[4]}},
          {"attachmentAtom":2,"type":"right","leavingGroup":{"atoms":[5]}}],
        "atoms":[{"label":"N","location":[0,0,0]},{"label":"C","location":[1,0,0]},{"label":"C","location":[2,0,0]},
                 {"label":"O","location":[2,1,0]},{"label":"H","location":[-1,0,0]},{"label":"O","location":[3,0,0]}],
        "bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2]},{"type":2,"atoms":[2,3]},{"type":1,"atoms":[0,4]},
                 {"type":1,"atoms":[2,5]}]})";

    // Unlike A, this template has no leaving groups. Both templates are bare object members
    // without outer braces, so a test joins them to other members with commas and adds the closing
    // brace itself.
    const char* const templateG = R"("monomerTemplate-G":{"type":"monomerTemplate","id":"G","class":"AminoAcid",
        "alias":"G","attachmentPoints":[{"attachmentAtom":0,"type":"left"},{"attachmentAtom":1,"type":"right"}],
        "atoms":[{"label":"N","location":[0,0,0]},{"label":"C","location":[1,0,0]}],
        "bonds":[{"type":1,"atoms":[0,1]}]})";

    // Two monomers of A joined R2 to R1, the second one's R2 bonded to atom 0 of the small
    // molecule "frag", an ambiguous monomer, a shape, an R-group 3 and an annotation.
    std::string macromolecule()
    {
        // Connections and shapes refer to a monomer by its member name, such as "monomer0", while
        // the monomer's own id is "0". The raw string ends in a comma because the two templates
        // are appended as further members.
        return std::string(R"({"root":{"nodes":[{"$ref":"frag"},{"$ref":"rg3"},{"$ref":"monomer0"},{"$ref":"monomer1"},
            {"$ref":"ambiguousMonomer-2"},{"$ref":"monomerShape-s1"},{"type":"plus","location":[4,4,0]}],
          "connections":[
            {"connectionType":"single","endpoint1":{"monomerId":"monomer0","attachmentPointId":"R2"},
             "endpoint2":{"monomerId":"monomer1","attachmentPointId":"R1"}},
            {"connectionType":"single","label":"tail","endpoint1":{"monomerId":"monomer1","attachmentPointId":"R2"},
             "endpoint2":{"moleculeId":"frag","atomId":"0"}}],
          "templates":[{"$ref":"monomerTemplate-A"},{"$ref":"monomerTemplate-G"},{"$ref":"ambiguousMonomerTemplate-X"}],
          "annotation":{"extended":{"k":[1,2]}}},
          "frag":{"type":"molecule","atoms":[{"label":"C","location":[5,0,0]},{"label":"O","location":[6,0,0]}],
                  "bonds":[{"type":1,"atoms":[0,1]}]},
          "rg3":{"type":"rgroup","fragments":[{"atoms":[{"label":"C","location":[0,5,0]}]}]},
          "monomer0":{"type":"monomer","id":"0","seqid":1,"position":{"x":0,"y":0},"alias":"A","templateId":"A"},
          "monomer1":{"type":"monomer","id":"1","position":{"x":1.5,"y":0},"alias":"A","templateId":"A",
                      "transformation":{"rotate":0.5,"flip":"horizontal"},"annotation":{"text":"second"}},
          "ambiguousMonomer-2":{"type":"ambiguousMonomer","id":"2","position":{"x":3,"y":0},"alias":"X",
                                "templateId":"X"},
          "monomerShape-s1":{"type":"monomerShape","id":"s1","shape":"antibody","collapsed":true,
                             "position":{"x":1,"y":2},"monomers":["monomer0","monomer1"]},
          "ambiguousMonomerTemplate-X":{"type":"ambiguousMonomerTemplate","subtype":"mixture","id":"X","alias":"X",
            "options":[{"templateId":"A","ratio":1},{"templateId":"G","ratio":2}]},)") +
               templateA + "," + templateG + "}";
    }

    // The index k runs over the points of the atom that are in use, not over the points its
    // template declares. The id is copied into the array and then read as a zero-terminated
    // string.
    std::string attachmentPointId(BaseMolecule& mol, int atom, int k)
    {
        Array<char> id;
        mol.getTemplateAtomAttachmentPointId(atom, k, id);
        return std::string(id.ptr());
    }
}

TEST(DovDocumentJsonTest, ReaderErrors)
{
    // Added case by case and not in the loop, because errors raised by the model or its parts
    // carry a prefix of their own, such as "Dov Document: " or "Transformation: ".
    const std::string prefix = "DovDocument json loader: ";
    struct Case
    {
        std::string text;
        std::string error;
    };
    // The brackets balance, so depth is the only thing wrong with this text.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // Each text is built to reach one particular check. Offsets count from 0: in the third row
    // {"root":{}} takes 11 characters and a space follows, so the stray x sits at 12. The value
    // 1e300 is a valid double but exceeds the float range, which ends near 3.4e38. An R-group
    // number comes from the digits of the member name, whatever stands before them: "rg1" and
    // "ab1" both mean group 1, and "rg" has no number at all.
    const Case cases[] = {
        {"{", prefix + "Parse error at offset 1: Missing a name for object member."},
        {"", prefix + "Parse error at offset 0: The document is empty."},
        {R"({"root":{}} x)", prefix + "Parse error at offset 12: The document root must not be followed by other values."},
        {deep, prefix + "JSON nesting too deep"},
        {R"({"root":{"nodes":[{"data":1}]}})", prefix + "Unsupported node for molecule"},
        {R"({"root":{"nodes":[{"$ref":"r"}]},"r":{"type":"reaction"}})", prefix + "Unknows node type: reaction"},
        {R"({"root":{"nodes":[{"$ref":"gone"}]}})", prefix + "reference 'gone' names no member of the document"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"id":"0"}})", prefix + "object 'm' has no string \"type\""},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"polymerTemplate"}})",
         prefix + "Unknows template type: polymerTemplate"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","class":"Sugar"}})",
         prefix + "Monomer template without id"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","id":"T","class":"Sugar",
            "idtAliases":{"modifications":{"internal":"i"}}}})",
         prefix + "Monomer template T contains IDT alias without base."},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","id":"T","class":"Sugar",
            "atoms":[{"label":"C","location":[0,0,1e300]}]}})",
         "Dov Molecule: \"location\" is out of range"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"ambiguousMonomerTemplate","id":"N",
            "options":[{"templateId":"A","ratio":1e300}]}})",
         prefix + "\"ratio\" is out of range"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate","id":"T","class":"Sugar",
            "attachmentPoints":[{"attachmentAtom":0,"type":"right"},{"attachmentAtom":0}]}})",
         prefix + "Monomer template T has two attachment points named R2"},
        {R"({"root":{"connections":[{"endpoint1":{}}]}})",
         prefix + "Connection without 'connectionType' is not supported in a monomer document"},
        {R"({"root":{"connections":[{"connectionType":"double"}]}})", prefix + "Unknown connection type: double"},
        {R"({"root":{"nodes":[{"$ref":"s"}]},"s":{"type":"monomerShape","id":"s","shape":"Generic"}})",
         "Monomer Shape: Unknown shape type Generic"},
        {R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"monomer","id":"0","alias":"A"}})",
         prefix + "node 'm' needs a string \"templateId\""},
        {R"({"root":{"nodes":[{"$ref":"m"}],"templates":[{"$ref":"monomerTemplate-A"}]},"m":{"type":"monomer",
            "id":"0","alias":"A","templateId":"A","transformation":{"flip":"Horizontal"}}, )" + std::string(templateA) + "}",
         "Transformation: Invalid flip value: Horizontal"},
        {R"({"root":{"nodes":[{"$ref":"rg1"},{"$ref":"ab1"}]},"rg1":{"type":"rgroup"},"ab1":{"type":"rgroup"}})",
         "Dov Document: R-group 1 already exists"},
        {R"({"root":{"nodes":[{"$ref":"rg"}]},"rg":{"type":"rgroup"}})", prefix + "invalid R-group number in 'rg'"},
        {R"({"root":{"templates":[{"$ref":"t1"},{"$ref":"t2"}]},"t1":{"type":"monomerTemplate","id":"A","class":"Base"},
            "t2":{"type":"monomerTemplate","id":"A","class":"Sugar"}})",
         "Dov Document: Template with id 'A' already added"},
        {R"({"root":{"templates":[{"$ref":"monomerTemplate-A"},{"$ref":"x"}]},"x":{"type":"ambiguousMonomerTemplate",
            "id":"N","options":[{"templateId":"A","ratio":1},{"templateId":"A","probability":0.5}]},)" +
             std::string(templateA) + "}",
         "Dov Document: Ambiguous monomer template 'N' has options with both ratio and probability set."},
        {R"({"root":{"nodes":[{"$ref":"m0"},{"$ref":"m1"}],"templates":[{"$ref":"monomerTemplate-A"}]},
            "m0":{"type":"monomer","id":"0","alias":"A","templateId":"A"},
            "m1":{"type":"monomer","id":"0","alias":"A","templateId":"A"},)" +
             std::string(templateA) + "}",
         "Dov Document: Monomer with id='0' already exists"},
    };
    for (const Case& c : cases)
    {
        // Cut to 160 characters because some texts are long; the nested one alone has 600.
        SCOPED_TRACE(c.text.substr(0, 160));
        EXPECT_EQ(c.error, readError(c.text));
    }
    // A monomer whose template the document lacks, or holds only as the other kind, fails
    // with the model's out-of-range message.
    const std::string ambiguousN = R"("x":{"type":"ambiguousMonomerTemplate","id":"N",
        "options":[{"templateId":"A","ratio":1},{"templateId":"A","ratio":2}]})";
    // The last two texts do contain the id that the monomer asks for, but in the other kind of
    // template. Plain and ambiguous monomers must therefore each look in their own set.
    const std::string missing[] = {
        R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"monomer","id":"0","alias":"A","templateId":"A"}})",
        R"({"root":{"nodes":[{"$ref":"m"}]},"m":{"type":"ambiguousMonomer","id":"0","alias":"N","templateId":"N"}})",
        R"({"root":{"nodes":[{"$ref":"m"}],"templates":[{"$ref":"monomerTemplate-A"},{"$ref":"x"}]},
            "m":{"type":"monomer","id":"0","alias":"N","templateId":"N"},)" +
            ambiguousN + "," + templateA + "}",
        R"({"root":{"nodes":[{"$ref":"m"}],"templates":[{"$ref":"monomerTemplate-A"}]},
            "m":{"type":"ambiguousMonomer","id":"0","alias":"A","templateId":"A"},)" +
            std::string(templateA) + "}",
    };
    for (const std::string& text : missing)
    {
        SCOPED_TRACE(text.substr(0, 160));
        DovDocument document;
        // Caught by hand rather than through whatOf, because the type of the exception matters
        // here as well as its text.
        try
        {
            read(text, document);
            ADD_FAILURE() << "no error";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ("invalid map<K, T> key", e.what());
        }
        // The failed read must not leave a half-built monomer behind.
        EXPECT_EQ(0u, document.monomers().size());
    }
}

TEST(DovDocumentJsonTest, ReaderKeepsWhatTheModelHolds)
{
    {
        // A text without "root" is accepted and gives an empty document, which is still written
        // with an empty "nodes" array.
        DovDocument document;
        read(R"({"x":1})", document);
        EXPECT_TRUE(document.monomers().empty());
        EXPECT_EQ("{\"root\":{\"nodes\":[]}}", write(document));
    }

    DovDocument document;
    // The monomer stands in "nodes" before "templates" and still finds its template; group
    // templates are not kept; a connection is stored as read, twice when given twice.
    read(std::string(R"({"root":{"nodes":[{"$ref":"m"},{"type":"plus","location":[1,2,0]},{"$ref":"s"}],
        "templates":[{"$ref":"g"},{"$ref":"monomerTemplate-A"}],
        "connections":[{"connectionType":"single","endpoint1":{"monomerId":"monomer3","attachmentPointId":"R2"}},
                       {"connectionType":"single","endpoint1":{"monomerId":"monomer3","attachmentPointId":"R2"}}]},
        "g":{"type":"monomerGroupTemplate","id":"g"},
        "m":{"type":"monomer","id":"3","alias":"A","templateId":"A","selected":true},
        "s":{"type":"monomerShape","id":"s","shape":"generic","collapsed":"true"},)") +
             templateA + "}",
         document);
    // An assertion that ends the test, since the lookup by id on the next line relies on the
    // monomer being there.
    ASSERT_EQ(1u, document.monomers().size());
    const DovBaseMonomer& monomer = *document.getMonomerById("3");
    // ref() keeps the member name "m", which is independent of the id "3". The connections say
    // "monomer3", a name no member of this text has, and are stored all the same.
    EXPECT_EQ("m", monomer.ref());
    EXPECT_TRUE(monomer.selected());
    // The two points come from template A, as the monomer's own text lists none.
    EXPECT_EQ(2u, monomer.attachmentPoints().size());
    ASSERT_EQ(2u, document.connections().size());
    // The text gives no "endpoint2", so the second end exists but has no properties.
    EXPECT_FALSE(document.connections()[0].ep2().hasStringProp(DovConnectionEndPoint::MONOMER_ID));
    EXPECT_EQ(1u, document.metaObjects().Size());
    ASSERT_EQ(1u, document.monomerShapes().size());
    // The text holds the string "true", not the boolean, and that does not count as collapsed.
    EXPECT_FALSE(document.monomerShapes()[0].collapsed());
    // The shape has no "position", so its coordinates start at 0.
    EXPECT_EQ(0.0f, document.monomerShapes()[0].position().x);
}

TEST(DovDocumentJsonTest, WriterOutputOfEmptyDocumentsAndLibraries)
{
    DovDocument document;
    EXPECT_EQ("{\"root\":{\"nodes\":[]}}", write(document));

    // A library writes its "templates" array even when it is empty, whereas a document leaves the
    // key out.
    MonomerTemplateLibrary library;
    std::string text;
    StringOutput output(text);
    DovDocumentJsonSaver(output).saveMonomerLibrary(library);
    EXPECT_EQ("{\"root\":{\"nodes\":[],\"templates\":[]}}", text);
}

TEST(DovDocumentJsonTest, WriterNodeDetails)
{
    DovDocument document;
    document.addMonomerTemplate("A", "Base", IdtAlias(), false).AddAttachmentPointId("R1", 0);
    // The downcast relies on a plain template producing a DovMonomer; the transformation is set
    // through that type.
    DovMonomer& monomer = static_cast<DovMonomer&>(*document.addMonomer("A", "A"));
    // 1e-6 is the smallest step that six decimals can show. The zero vector and the empty flip
    // string leave no trace: the object below holds just "rotate".
    monomer.setTransformation(Transformation(1e-6f, Vec2f(0, 0), ""));
    document.addMonomerShape("7", false, "double helix", Vec2f(0, 0), {});
    document.addAmbiguousMonomerTemplate("alternatives", "N", "N", IdtAlias(), {DovAmbiguousMonomerOption("A")});

    const std::string text = write(document);
    EXPECT_NE(std::string::npos, text.find(R"("transformation":{"rotate":0.000001})")) << text;
    // A shape without members still gets a "monomers" array. The whole member is matched as one
    // string, so the order of its keys is fixed too.
    EXPECT_NE(std::string::npos, text.find(R"("monomerShape-7":{"type":"monomerShape","id":"7","collapsed":false,)"
                                           R"("shape":"double helix","position":{"x":0.000000,"y":0.000000},)"
                                           R"("monomers":[]})"))
        << text;
    // Plain templates are listed before the ambiguous ones.
    EXPECT_NE(std::string::npos,
              text.find(R"("templates":[{"$ref":"monomerTemplate-A"},{"$ref":"ambiguousMonomerTemplate-N"}])"))
        << text;
    // With no connections in the document, the key is left out altogether.
    EXPECT_EQ(std::string::npos, text.find("\"connections\"")) << text;

    // A typed point that the reader would name otherwise is refused.
    {
        DovDocument typed;
        // The reader names a "left" point R1, so a point R5 of that type would change its name on
        // the way through the text.
        typed.addMonomerTemplate("T", "Base", IdtAlias(), false)
            .AddAttachmentPointId("R5", 0)
            .setStringProp(DovAttachmentPoint::TYPE, "left");
        EXPECT_EQ("DovDocument json saver: attachment point R5 of template T would be read back as 'R1'",
                  whatOf([&] { write(typed); }));
    }

    // A monomer named like a shape would be lost on reading: the writer refuses it.
    document.addMonomer("1", "A", "A", "monomerShape-7");
    // The shape with id "7" is written under the member name "monomerShape-7", which is also the
    // reference given to the new monomer. One JSON object cannot hold both under the same name and
    // give both back.
    EXPECT_EQ("DovDocument json saver: two objects of the document are both named 'monomerShape-7'",
              whatOf([&] { write(document); }));
}

TEST(DovDocumentJsonTest, MacromoleculeRoundTripIsStable)
{
    DovDocument first;
    read(macromolecule(), first);
    const std::string once = write(first);
    DovDocument second;
    read(once, second);
    const std::string twice = write(second);
    // The two outputs are compared with each other and not with the input, because the first write
    // already renames "frag" to "mol0". From then on nothing may change.
    EXPECT_EQ(once, twice);

    // Molecules are renamed "mol" + i and the connection follows its molecule; the R-group
    // keeps its number; the ambiguous template gets the points its options share.
    EXPECT_NE(std::string::npos, once.find(R"("nodes":[{"$ref":"mol0"},{"$ref":"rg3"},{"$ref":"monomer0"},)"
                                           R"({"$ref":"monomer1"},{"$ref":"ambiguousMonomer-2"},)"
                                           R"({"$ref":"monomerShape-s1"},{"type":"plus")"))
        << once;
    EXPECT_NE(std::string::npos, once.find(R"("endpoint2":{"moleculeId":"mol0","atomId":"0"})")) << once;
    EXPECT_NE(std::string::npos, once.find(R"("rg3":{"type":"rgroup")")) << once;
    // The annotation comes through with its nested object and array intact.
    EXPECT_NE(std::string::npos, once.find(R"("annotation":{"extended":{"k":[1,2]}})")) << once;
    // The text gives X no class of its own; it takes the one that its options A and G have in
    // common.
    EXPECT_EQ(MonomerClass::AminoAcid, second.ambiguousTemplates().at("X").monomerClass());
    // A and G both have R1 and R2, so X ends up with these two points.
    EXPECT_EQ(2u, second.ambiguousTemplates().at("X").attachmentPoints().size());
    // The cast is valid because the node with id "1" has the type "monomer", not
    // "ambiguousMonomer".
    const DovMonomer& monomer1 = static_cast<const DovMonomer&>(*second.getMonomerById("1"));
    EXPECT_FLOAT_EQ(0.5f, monomer1.getTransformation().rotate());
    EXPECT_EQ(Transformation::FLIP_HORIZONTAL, monomer1.getTransformation().flip());
    // Connections keep their order, so the labelled one stays at index 1.
    EXPECT_EQ("tail", second.connections()[1].getStringProp(DovConnection::LABEL));
}

TEST(DovDocumentJsonTest, BaseMoleculeHoldsTemplateAtomsAndConnections)
{
    DovDocument document;
    read(macromolecule(), document);
    BaseMolecule& mol = document.getBaseMolecule();

    // One group for each of A, G and X. G counts although no monomer uses it directly, just as an
    // option of X.
    EXPECT_EQ(3, mol.tgroups.getTGroupCount());
    // Slot 0 is for the monomer with seqid 1, slot 1 for the other monomer of A and slot 2 for the
    // ambiguous one; -1 means not found.
    int templateAtoms[3] = {-1, -1, -1};
    int plain = 0;
    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
    {
        if (!mol.isTemplateAtom(v))
        {
            plain++;
            continue;
        }
        const std::string alias = mol.getTemplateAtom(v);
        const int seqid = mol.getTemplateAtomSeqid(v);
        // X has to be tested before the sequence number. The ambiguous monomer has no seqid in the
        // text, so it would otherwise land in slot 1.
        if (alias == "X")
            templateAtoms[2] = v;
        else if (seqid == 1)
            templateAtoms[0] = v;
        else
            templateAtoms[1] = v;
    }
    // These are the C and O of "frag". The carbon of R-group 3 is not among them, as it belongs to
    // the R-group's own fragment.
    EXPECT_EQ(2, plain);
    // Fatal assertions, because the slots are used as vertex indices from here on and -1 is not
    // one.
    ASSERT_NE(-1, templateAtoms[0]);
    ASSERT_NE(-1, templateAtoms[1]);
    ASSERT_NE(-1, templateAtoms[2]);
    // The class "AminoAcid" of the document appears as "AA" in the molecule.
    EXPECT_STREQ("AA", mol.getTemplateAtomClass(templateAtoms[0]));
    // Template indices follow the order of "templates" in the text: A is 0, G is 1 and X is 2.
    EXPECT_EQ(0, mol.getTemplateAtomTemplateIndex(templateAtoms[0]));
    EXPECT_EQ(2, mol.getTemplateAtomTemplateIndex(templateAtoms[2]));

    // monomer0 R2 - monomer1 R1, monomer1 R2 - atom 0 of the small molecule, and its own bond.
    EXPECT_EQ(3, mol.edgeCount());
    EXPECT_NE(-1, mol.findEdgeIndex(templateAtoms[0], templateAtoms[1]));
    // Template A declares two points, but only R2 of this monomer is bonded, so one is reported.
    ASSERT_EQ(1, mol.getTemplateAtomAttachmentPointsCount(templateAtoms[0]));
    // The document's R2 goes by the id "Br" in the molecule.
    EXPECT_EQ("Br", attachmentPointId(mol, templateAtoms[0], 0));
    EXPECT_EQ(templateAtoms[1], mol.getTemplateAtomAttachmentPoint(templateAtoms[0], 0));
    ASSERT_EQ(2, mol.getTemplateAtomAttachmentPointsCount(templateAtoms[1]));
    int toFragment = -1;
    // The two points of the second monomer may come in either order, so the one leading to the
    // small molecule is searched by its id.
    for (int k = 0; k < 2; k++)
        if (attachmentPointId(mol, templateAtoms[1], k) == "Br")
            toFragment = mol.getTemplateAtomAttachmentPoint(templateAtoms[1], k);
    ASSERT_NE(-1, toFragment);
    EXPECT_FALSE(mol.isTemplateAtom(toFragment));
    // Atomic number 6 is carbon, which is atom 0 of "frag", the one that the connection names.
    EXPECT_EQ(6, mol.getAtomNumber(toFragment));
    EXPECT_EQ(1, mol.monomerShapes.size());
    // R-groups are looked up by number, so the count has to reach 3 before group 3 can be fetched,
    // even though the text defines no other.
    ASSERT_GE(mol.rgroups.getRGroupCount(), 3);
    EXPECT_EQ(1, mol.rgroups.getRGroup(3).fragments.size());
}

TEST(DovDocumentJsonTest, BaseMoleculeFollowsEveryEdit)
{
    DovDocument document;
    read(macromolecule(), document);
    BaseMolecule& first = document.getBaseMolecule();
    // Without an edit in between, a second call returns the very same object.
    EXPECT_EQ(&first, &document.getBaseMolecule());
    EXPECT_EQ(3, first.countTemplateAtoms());

    // An edit through the document, then one through a monomer it handed out.
    document.addMonomer("5", "G", "G");
    // The molecule is requested again instead of being read through the earlier reference, which
    // describes the state before the edit. The three template atoms become four.
    EXPECT_EQ(4, document.getBaseMolecule().countTemplateAtoms());

    std::unique_ptr<DovBaseMonomer>& added = const_cast<std::unique_ptr<DovBaseMonomer>&>(document.getMonomerById("5"));
    added->setPosition(Vec2f(7, 8));
    BaseMolecule& moved = document.getBaseMolecule();
    bool found = false;
    // Only the added monomer has the alias G, so at most one vertex sets the flag. Both 7 and 8
    // are exact as floats, which allows the plain comparison.
    for (int v = moved.vertexBegin(); v != moved.vertexEnd(); v = moved.vertexNext(v))
        if (moved.isTemplateAtom(v) && std::string(moved.getTemplateAtom(v)) == "G")
            found = moved.getAtomXyz(v).x == 7.0f && moved.getAtomXyz(v).y == 8.0f;
    EXPECT_TRUE(found);
}

TEST(DovDocumentJsonTest, DocumentFromMolecule)
{
    DovDocument source;
    read(R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]},
        {"label":"N","location":[1,0,0]}],"bonds":[{"type":1,"atoms":[0,1]}]}})",
         source);
    // The molecule belongs to source, which stays alive while the new document is built from it.
    DovDocument converted(source.getBaseMolecule());
    // The two atoms are bonded and so form a single molecule in the new document.
    ASSERT_EQ(1u, converted.jsonMolecules().Size());
    EXPECT_EQ(2, converted.getBaseMolecule().vertexCount());
    EXPECT_EQ(1, converted.getBaseMolecule().edgeCount());
}

// Document -> molecule -> document: the molecule writer gives the monomers, templates and
// connections back.
TEST(DovDocumentJsonTest, DocumentFromMacromolecule)
{
    DovDocument first;
    read(macromolecule(), first);
    DovDocument converted(first.getBaseMolecule());
    // Two monomers of A and the ambiguous one.
    EXPECT_EQ(3u, converted.monomers().size());
    // Plain and ambiguous templates are listed separately. G survives the trip although it is
    // merely an option of X.
    EXPECT_EQ((std::vector<std::string>{"A", "G"}), converted.templatesIds());
    EXPECT_EQ((std::vector<std::string>{"X"}), converted.ambiguousTemplatesIds());
    EXPECT_EQ(1u, converted.jsonMolecules().Size());
    // Fatal, since the next line takes the second connection by index.
    ASSERT_EQ(2u, converted.connections().size());
    const DovConnection& toFragment = converted.connections()[1];
    EXPECT_EQ("R2", toFragment.ep1().getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID));
    // The name "frag" is gone: the converted molecule is called after its position.
    EXPECT_EQ("mol0", toFragment.ep2().getStringProp(DovConnectionEndPoint::MOLECULE_ID));
    EXPECT_EQ(2u, converted.templates().at("A").attachmentPoints().size());

    BaseMolecule& again = converted.getBaseMolecule();
    // Converting back once more gives the same counts as the molecule built from the original
    // text.
    EXPECT_EQ(3, again.countTemplateAtoms());
    EXPECT_EQ(3, again.edgeCount());
    EXPECT_EQ(3, again.tgroups.getTGroupCount());
}

TEST(DovDocumentJsonTest, DocumentFromReaction)
{
    Reaction reaction;
    // One reactant and one product, which become the two molecules expected below.
    BufferScanner scanner("CC>>CO");
    RSmilesLoader(scanner).loadReaction(reaction);
    DovDocument converted(reaction);
    EXPECT_EQ(2u, converted.jsonMolecules().Size());
    // At least one, for the arrow; the exact number of drawing objects is left open.
    EXPECT_LE(1u, converted.metaObjects().Size());
    // The arrow makes the drawing no molecule.
    EXPECT_EQ("molecule json loader: Not a molecule. Found 1 arrows.", whatOf([&] { converted.getBaseMolecule(); }));
}

TEST(DovDocumentJsonTest, GroupTemplatesReadIntoLibraries)
{
    MonomerTemplateLibrary library;
    // The three members that the groups below refer to. They must be in the library before a group
    // is parsed, because each reference is looked up there.
    library.addMonomerTemplate("S", "Sugar", IdtAlias(), false).AddAttachmentPointId("R3", 0);
    library.addMonomerTemplate("B", "Base", IdtAlias(), false).AddAttachmentPointId("R1", 0);
    library.addMonomerTemplate("P", "Phosphate", IdtAlias(), false).AddAttachmentPointId("R1", 0);
    // Returns the error message, or an empty string on success. The JSON document dies with each
    // call while the library lives on, so whatever a group keeps must not point into the JSON.
    auto parse = [&library](const char* text) {
        rapidjson::Document json;
        json.Parse(text);
        return whatOf([&] { DovDocumentJsonLoader::parseMonomerGroupTemplate(json, library); });
    };
    const std::string prefix = "DovDocument json loader: ";
    struct Case
    {
        const char* text;
        std::string error;
    };
    // The reference "monomerTemplate-Q" is looked up as plain id Q. In g1 the connection leads
    // from S to Q, which is not a member, so S and B stay unjoined. In g2 one connection joins S
    // to B and another S to P, which links all three.
    const Case cases[] = {
        {R"({"class":"RNA"})", prefix + "Monomer template group without id"},
        {R"({"id":"g"})", prefix + "Monomer template group without class"},
        {R"({"id":"g","class":"RNA","idtAliases":{}})", prefix + "Monomer template group g contains IDT alias without base."},
        {R"({"id":"g","class":"RNA","templates":[{}]})", prefix + "Monomer template group g contains template without $ref."},
        {R"({"id":"g","class":"RNA","templates":[{"$ref":"monomerTemplate-Q"}]})",
         "MonomerTemplateLibrary: Monomer template with id Q not found."},
        {R"({"id":"g1","class":"RNA","templates":[{"$ref":"monomerTemplate-S"},{"$ref":"monomerTemplate-B"}],
            "connections":[{"connectionType":"single","endpoint1":{"templateId":"monomerTemplate-S"},
            "endpoint2":{"templateId":"monomerTemplate-Q"}}]})",
         prefix + "Monomer template group g1 has disconnected templates."},
        {R"({"id":"g2","class":"RNA","name":"rA","idtAliases":{"base":"rA"},"aliasAxoLabs":"A",
            "templates":[{"$ref":"monomerTemplate-S"},{"$ref":"monomerTemplate-B"},{"$ref":"monomerTemplate-P"}],
            "connections":[
              {"connectionType":"single","endpoint1":{"templateId":"monomerTemplate-S","attachmentPointId":"R3"},
               "endpoint2":{"templateId":"monomerTemplate-B","attachmentPointId":"R1"}},
              {"connectionType":"single","endpoint1":{"templateId":"monomerTemplate-S","attachmentPointId":"R2"},
               "endpoint2":{"templateId":"monomerTemplate-P","attachmentPointId":"R1"}}]})",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.error, parse(c.text));
    }
    MonomerGroupTemplate& group = library.getMonomerGroupTemplateById("g2");
    EXPECT_EQ(3u, group.monomerTemplates().size());
    // The endpoint is stored as "S", without the prefix "monomerTemplate-" that the text had; the
    // writer puts it back.
    EXPECT_EQ("S", group.connections()[0].ep1().getStringProp(DovConnectionEndPoint::TEMPLATE_ID));

    // The library writes its group back with the members' references, and reads it again.
    std::string text;
    StringOutput output(text);
    DovDocumentJsonSaver(output).saveMonomerLibrary(library);
    EXPECT_NE(std::string::npos, text.find(R"({"$ref":"monomerGroupTemplate-g2"})")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("endpoint1":{"templateId":"monomerTemplate-S","attachmentPointId":"R3"})"))
        << text;
    rapidjson::Document json;
    json.Parse(text.c_str());
    // A fresh library, so anything found in it must have come through the written text.
    MonomerTemplateLibrary again;
    // Members first, then the group: a group that names a template the library lacks is refused,
    // as the Q case above shows.
    for (const char* id : {"S", "B", "P"})
        DovDocumentJsonLoader::parseMonomerTemplate(json[(std::string("monomerTemplate-") + id).c_str()], again);
    DovDocumentJsonLoader::parseMonomerGroupTemplate(json["monomerGroupTemplate-g2"], again);
    // The point R3 of S, which has neither type nor label, keeps its name through a label.
    EXPECT_TRUE(again.getMonomerTemplateById("S").hasAttachmenPointWithId("R3"));
    EXPECT_EQ("A", *again.getMonomerGroupTemplateById("g2").aliasAxoLabs());
    EXPECT_TRUE(again.getMonomerGroupTemplateById("g2").isValid());
}

// A cancelled request ends a long document while its text is parsed.
TEST(DovDocumentJsonTest, StopsLongDocumentsWhenCancelled)
{
    std::string nodes;
    // 3000 nodes make the text long enough for a reader that checks for cancellation now and then
    // to reach a check. The comma goes before every node except the first.
    for (int i = 0; i < 3000; i++)
        nodes += std::string(i ? "," : "") + R"({"type":"plus","location":[0,0,0]})";
    const std::string text = R"({"root":{"nodes":[)" + nodes + "]}}";
    // The guard has to stay in scope during the read below. The handler's own text, "stopped",
    // ends up at the tail of the message.
    ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("stopped"));
    EXPECT_EQ("molecule json loader: loading has been cancelled: stopped", readError(text));
}

// Numbers are written as "%f" prints them, the exact value rounded half to even at the sixth
// decimal, with the sign of negative zero and of negatives that round to zero.
TEST(DovDocumentJsonTest, WriterPrintsNumbersAsPrintfDoes)
{
    // The number is written inside an array and the brackets are cut off again: [1.500000] has 10
    // characters, of which the middle 8 remain. This needs the compact writer, since a pretty one
    // could add white space.
    auto printed = [](float value) {
        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
        writer->Reset(buffer);
        writer->StartArray();
        DovDocumentJsonSaver::writeFloat(*writer, value);
        writer->EndArray();
        const std::string text(buffer.GetString(), buffer.GetSize());
        return text.substr(1, text.size() - 2);
    };
    // The longest float needs a sign, 39 digits, a point, 6 decimals and the terminating zero, 48
    // bytes in all, so 64 are enough.
    auto expected = [](float value) {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
        return std::string(text);
    };
    // Some of these are exact ties at the seventh decimal: 0.0078125 goes down to 0.007812 and
    // 0.0234375 up to 0.023438, both ending in an even digit. Others sit at the edges: 2147483520
    // is the last float below 2^31, and 1.4e-45 is the smallest positive one.
    std::vector<float> values = {0.0f, -0.0f, 1.5f, -1.5f, 0.0078125f, 0.0234375f, -0.0078125f, 2.5e-7f,
                                 4.76837158203125e-7f, 1e-7f, -1e-9f, 123456.789f, 0.987654f, -0.3333333f,
                                 2147483520.0f, 2147483648.0f, 1e30f, -3.4e38f, 1.4e-45f, 1.17549435e-38f};
    // Every exponent, a spread of mantissas.
    for (uint32_t bits = 0; bits < 0x7f800000u; bits += 7919u)
    {
        // The loop walks over bit patterns and stops below 0x7f800000, which is infinity, so every
        // value is finite. With 2^23 patterns per exponent, a step of 7919 takes about 1059
        // samples from each.
        float value;
        // Copying the bytes reads the bit pattern as a float without breaking the aliasing rules.
        std::memcpy(&value, &bits, sizeof(value));
        values.push_back(value);
        values.push_back(-value);
    }
    // Stops at the first mismatch instead of reporting thousands, and prints the value in
    // hexadecimal so that it can be reproduced exactly.
    for (float value : values)
        ASSERT_EQ(expected(value), printed(value)) << std::hexfloat << value;
}
