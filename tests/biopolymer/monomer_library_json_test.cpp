/*
 * Runs monomer libraries through the JSON reader and writer. One constant document holds the
 * unusual input: references with and without the usual prefix, a null entry, a reference to
 * nothing, and a group whose links name members by reference or by id. It is read and inspected,
 * then written, read again and written once more to compare the two texts. Broken documents are
 * fed to the reader separately, and whatOf is used to compare the error as text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/string_output.h"
#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/dov_document_json_saver.h"
#include "biopolymer/monomer_template_library.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::whatOf;

namespace
{
    // Saves a library to a string. The saver writes through output into text, so text is declared
    // first and returned only after the save.
    std::string written(const MonomerTemplateLibrary& library)
    {
        std::string text;
        StringOutput output(text);
        DovDocumentJsonSaver(output).saveMonomerLibrary(library);
        return text;
    }

    // Sugar R (own reference name "sugar-R" listed first), base A, phosphate P and the
    // nucleotide group rA joining them.
    const char* const nucleotide = R"({"root":{"nodes":[],"templates":[{"$ref":"sugar-R"},{"$ref":"monomerTemplate-R"},
        {"$ref":"monomerTemplate-A"},{"$ref":"monomerTemplate-P"},{"$ref":"missing"},{"$ref":"gone"},{"$ref":"group"}]},
      "gone":null,
      "sugar-R":{"type":"monomerTemplate","id":"R","class":"Sugar","alias":"R",
        "attachmentPoints":[{"attachmentAtom":0,"type":"left"},{"attachmentAtom":1,"type":"right"},
                            {"attachmentAtom":2,"type":"side"}],
        "atoms":[{"label":"C","location":[0,0,0]},{"label":"C","location":[1,0,0]},{"label":"O","location":[0,1,0]}],
        "bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[0,2]}]},
      "monomerTemplate-R":{"type":"monomerTemplate","id":"R2","class":"Sugar","atoms":[]},
      "monomerTemplate-A":{"type":"monomerTemplate","id":"A","class":"Base","alias":"A",
        "idtAliases":{"base":"A","modifications":{"internal":"iA"}},
        "attachmentPoints":[{"attachmentAtom":0,"label":"R1"}],"atoms":[{"label":"N","location":[0,0,0]}]},
      "monomerTemplate-P":{"type":"monomerTemplate","id":"P","class":"Phosphate","alias":"P","unresolved":true,
        "attachmentPoints":[{"attachmentAtom":0}],"atoms":[{"label":"P","location":[0,0,0]}]},
      "group":{"type":"monomerGroupTemplate","id":"rA","name":"rA","class":"RNA","idtAliases":{"base":"rA"},
        "templates":[{"$ref":"sugar-R"},{"$ref":"monomerTemplate-A"},{"$ref":"monomerTemplate-P"}],
        "connections":[
          {"connectionType":"single","endpoint1":{"templateId":"sugar-R","attachmentPointId":"R3"},
           "endpoint2":{"templateId":"monomerTemplate-A","attachmentPointId":"R1"}},
          {"connectionType":"single","endpoint1":{"templateId":"sugar-R","attachmentPointId":"R2"},
           "endpoint2":{"templateId":"P","attachmentPointId":"R1"}}]}})";
}

TEST(MonomerLibraryJsonTest, ReadsTemplatesThenGroups)
{
    MonomerTemplateLibrary library;
    DovDocumentJsonLoader::loadMonomerLibrary(nucleotide, library);
    // The root lists seven references. "missing" has no entry and "gone" is null; both are passed
    // over without an error, which leaves four templates and one group.
    ASSERT_EQ(4u, library.monomerTemplates().size());
    // "sugar-R" lacks the template prefix, so R keeps its own reference; "monomerTemplate-R"
    // lists R2 but is R's already, so R2 keeps its own too.
    EXPECT_EQ("monomerTemplate-R", library.getMonomerTemplateById("R").ref());
    EXPECT_EQ("monomerTemplate-R2", library.getMonomerTemplateById("R2").ref());
    EXPECT_EQ("iA", library.getMonomerTemplateById("A").idtAlias().getInternal());
    // The points of R give only a type (left, right, side) and no label, and all three are still
    // kept.
    EXPECT_EQ(3u, library.getMonomerTemplateById("R").attachmentPoints().size());

    MonomerGroupTemplate& group = library.getMonomerGroupTemplateById("rA");
    // The group lists its members by reference, and the reader turns these into ids: "sugar-R"
    // becomes R. The order is that of the list.
    EXPECT_EQ((std::vector<std::string>{"R", "A", "P"}), group.templateIds());
    // The first link names the sugar as "sugar-R" in the text, and after loading the end point
    // holds the template id R.
    EXPECT_EQ("R", group.connections()[0].ep1().getStringProp(DovConnectionEndPoint::TEMPLATE_ID));
    // Here the text gives the plain id P instead of a reference, and the id is accepted as it
    // stands.
    EXPECT_EQ("P", group.connections()[1].ep2().getStringProp(DovConnectionEndPoint::TEMPLATE_ID));
    EXPECT_TRUE(group.isValid());
    // No name under the group prefix lists rA.
    EXPECT_EQ("monomerGroupTemplate-rA", group.ref());
}

TEST(MonomerLibraryJsonTest, WrittenLibraryReadsBackTheSame)
{
    MonomerTemplateLibrary library;
    DovDocumentJsonLoader::loadMonomerLibrary(nucleotide, library);
    // The first writing is compared with the second and not with the input, because reading
    // already replaces names of the input: "sugar-R" becomes "monomerTemplate-R".
    const std::string once = written(library);
    MonomerTemplateLibrary again;
    DovDocumentJsonLoader::loadMonomerLibrary(once, again);
    EXPECT_EQ(once, written(again));
    // Two equal texts could both have lost the same data, so the IDT names of A and the reference
    // to R2 are also looked up in the first one.
    EXPECT_NE(std::string::npos, once.find(R"("idtAliases":{"base":"A","modifications":{"internal":"iA"}})")) << once;
    EXPECT_NE(std::string::npos, once.find(R"({"$ref":"monomerTemplate-R2"})")) << once;

    // A reference handed out by hand that another template holds is refused by the writer.
    again.getMonomerGroupTemplateById("rA").setRef("monomerTemplate-A");
    // The base A already holds this reference, so the group's new one would give two objects the
    // same key in the written document.
    EXPECT_EQ("DovDocument json saver: two objects of the library are both named 'monomerTemplate-A'",
              whatOf([&] { written(again); }));
}

TEST(MonomerLibraryJsonTest, ReaderErrors)
{
    struct Case
    {
        std::string text;
        std::string error;
    };
    // Valid JSON without a root gets the same message as text that is not JSON at all. A number
    // where a template is expected is an error, unlike the null entry that the reader passes over.
    // The last two messages come from the library and reach the caller unchanged, and the unknown
    // member "monomerTemplate-Q" is reported by its id, Q.
    const Case cases[] = {
        {"not json", "molecule json loader: Invalid JSON input"},
        {R"({"nodes":[]})", "molecule json loader: Invalid JSON input"},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":7})",
         "molecule json loader: Template reference 't' points to invalid value (expected object, got number). This may "
         "indicate corrupted DOV JSON data."},
        {R"({"root":{"templates":[{"$ref":"t"}]},"t":{"type":"monomerTemplate"}})",
         "molecule json loader: Template reference 't' points to object missing required 'id' field. This may "
         "indicate corrupted DOV JSON data."},
        {R"({"root":{"templates":[{"$ref":"a"},{"$ref":"b"}]},"a":{"type":"monomerTemplate","id":"X","class":"Base"},
            "b":{"type":"monomerTemplate","id":"X","class":"Base"}})",
         "MonomerTemplateLibrary: Monomer template 'X' already exists"},
        {R"({"root":{"templates":[{"$ref":"g"}]},"g":{"type":"monomerGroupTemplate","id":"g","class":"RNA",
            "templates":[{"$ref":"monomerTemplate-Q"}]}})",
         "MonomerTemplateLibrary: Monomer template with id Q not found."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each case needs a fresh library: the duplicate case stores one X before it fails, and
        // leftovers of that kind could change the result of a later case.
        MonomerTemplateLibrary library;
        EXPECT_EQ(c.error, whatOf([&] { DovDocumentJsonLoader::loadMonomerLibrary(c.text, library); }));
    }
}
