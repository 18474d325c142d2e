// The molecule built directly from a document against the one the editor JSON writer and
// reader make of it: the same Molfile, the same editor JSON, and the same full structure
// after expansion, for documents of every sequence reader and for read documents with the
// numbers, options and links the JSON text carries.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include "base/string_output.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/dov_document_json_saver.h"
#include "biopolymer/dov_document_molecule.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    using Reader = std::function<void(SequenceLoader&, DovDocument&)>;

    // The molecule as the editor JSON road makes it.
    void readThroughJson(const DovDocument& document, const LoaderOptions& options, Molecule& mol)
    {
        // The document is printed to text and parsed back before the loader sees it, so numbers
        // pass through their written decimal form. The direct build has no such step and still has
        // to land on the same values.
        std::string text;
        StringOutput output(text);
        DovDocumentJsonSaver(output).saveDovDocument(document);
        rapidjson::Document json;
        // ASSERT_TRUE returns from this function alone, which is why it returns void and fills mol
        // by reference. After a failure here the caller goes on with mol unfilled.
        ASSERT_TRUE(MoleculeJsonLoader::parseJson(text, json));
        MoleculeJsonLoader loader(json);
        // The caller's options are const, so the two forced flags go on a copy. The direct build
        // is handed the options without them and must still give the same molecule for these
        // documents.
        LoaderOptions forced = options;
        forced.stereocenters_options.ignore_errors = true;
        forced.tolerate_query_features = true;
        loader.setOptions(forced);
        loader.loadMolecule(mol, false);
    }

    // Turns a thrown Exception into text, so that a failing writer becomes part of the comparison:
    // two molecules match if both fail with the same message, and differ if only one fails. Other
    // exception types pass through and fail the test.
    std::string outcome(const std::function<std::string()>& write)
    {
        try
        {
            return write();
        }
        catch (const Exception& e)
        {
            return std::string("error: ") + e.message();
        }
    }

    // Molfile and editor JSON of the molecule, then the same and the canonical SMILES of
    // its full structure.
    std::string written(Molecule& mol)
    {
        // Each writer goes into its own fresh string and returns it, so a writer that throws
        // halfway leaves nothing partial in the result.
        auto molfile = [](Molecule& m) {
            std::string text;
            StringOutput output(text);
            MolfileSaver saver(output);
            saver.format_mode = MolfileSaver::MODE_3000;
            // With a date in the header, two files of the same molecule written at different
            // moments would compare as different.
            saver.omit_date = true;
            saver.saveMolecule(m);
            return text;
        };
        auto json = [](Molecule& m) {
            std::string text;
            StringOutput output(text);
            MoleculeJsonSaver(output).saveMolecule(m);
            return text;
        };
        // Both writers share one outcome call, so if the JSON writer throws, the finished Molfile
        // text is dropped too and only the error message stands for the pair.
        std::string text = outcome([&] { return molfile(mol) + json(mol); });
        Molecule full;
        // The expansion rewrites the molecule it is called on, so it runs on a copy and the
        // caller's molecule keeps its templates.
        full.clone(mol, nullptr, nullptr);
        text += outcome([&] {
            // The expansion sits inside outcome as well: a structure that can't be expanded is
            // then compared by its message instead of ending the test.
            full.transformSCSRtoFullCTAB();
            std::string smiles;
            StringOutput output(smiles);
            CanonicalSmilesSaver(output).saveMolecule(full);
            return molfile(full) + json(full) + smiles;
        });
        return text;
    }

    // Writes the molecule of the JSON road once as the expected text, then builds the document
    // directly twice and compares each result with it. The comparison is on written output, so a
    // difference shows as the first differing line of a Molfile, JSON or SMILES.
    void expectSameAsJsonRoad(DovDocument& document, const LoaderOptions& options, const std::string& what)
    {
        Molecule throughJson;
        readThroughJson(document, options, throughJson);
        const std::string expected = written(throughJson);
        // The second build takes the templates' groups from what the first read, the
        // built-in ones' or the library's.
        for (int pass = 0; pass < 2; pass++)
        {
            // A new molecule for each pass keeps the first result out of the second; the passes
            // share only the document and whatever the first build left behind for its templates.
            Molecule direct;
            ASSERT_TRUE(DovDocumentMolecule::build(document, options, direct)) << what;
            EXPECT_EQ(expected, written(direct)) << what << " pass " << pass;
        }
    }
}

// Runs 16 texts against two libraries and two option sets, which makes 64 documents; with two
// passes each, that is 128 direct builds. A failure names its text and pass, but not the library
// or the options.
TEST(DovDocumentMoleculeTest, SequenceDocumentsBuildAsThroughJson)
{
    // The text is both the input of the reader and the label printed on failure; the function
    // picks which loader method reads it.
    struct Case
    {
        const char* text;
        Reader read;
    };
    // The loader methods differ in their arguments, so lambdas bring them to one signature. Those
    // that also need a sequence type, such as DNA or PEPTIDE, are written in the table itself.
    auto helm = [](SequenceLoader& l, DovDocument& d) { l.loadHELM(d); };
    auto idt = [](SequenceLoader& l, DovDocument& d) { l.loadIdt(d); };
    // In the HELM texts a link such as 6:R2-1:R1 joins R2 of the sixth monomer to R1 of the first,
    // closing A.C.D.E.F.G into a ring. With G.G, the link 2:R2-1:R1 joins two monomers that are
    // already neighbours, so the same pair is bonded twice.
    const Case cases[] = {
        {"PEPTIDE1{A.C.D.E.F.G.H.I.K.L.M.N.P.Q.R.S.T.V.W.Y}$$$$V2.0", helm},
        {"RNA1{R(A)P.R(C)P.[dR](G)P.[mR](U)[sP].[LR](A)}$$$$V2.0", helm},
        // Disulfide, head-to-tail ring, a CHEM monomer of inline SMILES.
        {"PEPTIDE1{C.Y.I.Q.N.C.P.L.G}$PEPTIDE1,PEPTIDE1,1:R3-6:R3$$$", helm},
        {"PEPTIDE1{A.C.D.E.F.G}$PEPTIDE1,PEPTIDE1,6:R2-1:R1$$$V2.0", helm},
        {"PEPTIDE1{G.G}$PEPTIDE1,PEPTIDE1,2:R2-1:R1$$$", helm},
        {"PEPTIDE1{A.C}|CHEM1{[[*:1]CCCC[*:2]]}|PEPTIDE2{G.G}$PEPTIDE1,CHEM1,2:R2-1:R1|CHEM1,PEPTIDE2,1:R2-1:R1$$$V2.0",
         helm},
        {"PEPTIDE1{A.[[*:1]N[C@@H](Cc1ccccc1)C(=O)[*:2]].G}$$$$V2.0", helm},
        // Pairs, ambiguous groups, annotations.
        {"RNA1{R(A)P.R(C)}|RNA2{R(G)P.R(U)}$RNA1,RNA2,2:pair-5:pair|RNA1,RNA2,5:pair-2:pair$$$V2.0", helm},
        {"PEPTIDE1{C.(D+N).(D:0.3,N:0.7).C\"note\"}$PEPTIDE1,PEPTIDE1,1:R3-4:R3\"link\"$$$V2.0", helm},
        {"RNA1{R(A:0.5,G:0.5)P.R(A+C)}$$$$", helm},
        {"/5Phos/rA*rC+G(N1:25252525)mA(N1)T\nACG/3Phos/", idt},
        {"mA*mC*mG*rU", idt},
        {"ANTBK acgt", [](SequenceLoader& l, DovDocument& d) { l.loadSequence(d, "DNA"); }},
        {"ABJZ ACD", [](SequenceLoader& l, DovDocument& d) { l.loadSequence(d, "PEPTIDE"); }},
        {">p\nACDEF\n>q\nGHIK", [](SequenceLoader& l, DovDocument& d) { l.loadFasta(d, "PEPTIDE"); }},
        {"AlaGlyAsx SerXaa", [](SequenceLoader& l, DovDocument& d) { l.load3LetterSequence(d); }},
    };
    // Both option sets run in turn on the same library, so groups kept from a build with one set
    // must not show up in a build with the other.
    LoaderOptions bidirectional;
    bidirectional.stereocenters_options.bidirectional_mode = true;
    // A library of the caller's keeps its own groups, across the documents of every case.
    MonomerTemplateLibrary own;
    // Filled with the same templates as the shared built-in library, so the texts read alike from
    // both and only the owner of the templates differs.
    addBuiltinTemplates(own);
    for (MonomerTemplateLibrary* library : {&builtinTemplateLibrary(), &own})
        for (const Case& c : cases)
            for (const LoaderOptions& options : {LoaderOptions(), bidirectional})
            {
                // Scanner, loader and document are made anew for every combination, because
                // reading uses up the scanner's text and fills the document.
                BufferScanner scanner(c.text);
                SequenceLoader loader(scanner, *library);
                DovDocument document;
                c.read(loader, document);
                expectSameAsJsonRoad(document, options, c.text);
            }
}

namespace
{
    // Two templates: "A" (N, C, C(=O), leaving H on N for R1 and OH for R2) and "G".
    const char* const templates = R"(
        "monomerTemplate-A":{"type":"monomerTemplate","id":"A","class":"AminoAcid","alias":"A",
          "attachmentPoints":[{"attachmentAtom":0,"type":"left","leavingGroup":{"atoms":[4]}},
                              {"attachmentAtom":2,"type":"right","leavingGroup":{"atoms":[5]}}],
          "atoms":[{"label":"N","location":[0,0,0]},{"label":"C","location":[1,0.5,0]},{"label":"C","location":[2,0,0]},
                   {"label":"O","location":[2,1,0]},{"label":"H","location":[-1,0,0]},{"label":"O","location":[3,0,0]}],
          "bonds":[{"type":1,"atoms":[0,1]},{"type":1,"atoms":[1,2],"stereo":1},{"type":2,"atoms":[2,3]},
                   {"type":1,"atoms":[0,4]},{"type":1,"atoms":[2,5]}]},
        "monomerTemplate-G":{"type":"monomerTemplate","id":"G","class":"AminoAcid","alias":"G",
          "attachmentPoints":[{"attachmentAtom":0,"type":"left"},{"attachmentAtom":1,"type":"right"}],
          "atoms":[{"label":"N","location":[0,0,0]},{"label":"C","location":[1,0,0]}],
          "bonds":[{"type":1,"atoms":[0,1]}]},
        "ambiguousMonomerTemplate-X":{"type":"ambiguousMonomerTemplate","subtype":"alternatives","id":"X",
          "alias":"X","options":[{"templateId":"G","probability":0.1},{"templateId":"A","probability":0.9}]})";
}

TEST(DovDocumentMoleculeTest, ReadDocumentsBuildAsThroughJson)
{
    // Each text stops after a comma with its outer object still open; the shared templates and the
    // closing brace are added in the loop. A new entry has to end the same way or the joined text
    // won't parse. Values such as -0.3333333 and 123456.789 are there because rounding on the way
    // through text must be matched by the direct build.
    const std::string monomers[] = {
        // Numbers off the grid, turned, shifted and mirrored monomers, options set.
        R"({"root":{"nodes":[{"$ref":"monomer0"},{"$ref":"monomer1"},{"$ref":"monomer2"},{"$ref":"monomer3"}],
          "connections":[
            {"connectionType":"single","endpoint1":{"monomerId":"monomer0","attachmentPointId":"R2"},
             "endpoint2":{"monomerId":"monomer1","attachmentPointId":"R1"},"annotation":{"text":"first"}},
            {"connectionType":"single","endpoint1":{"monomerId":"monomer1","attachmentPointId":"R2"},
             "endpoint2":{"monomerId":"monomer2","attachmentPointId":"R1"}},
            {"connectionType":"single","endpoint1":{"monomerId":"monomer2","attachmentPointId":"R2"},
             "endpoint2":{"monomerId":"monomer3","attachmentPointId":"R1"}}],
          "templates":[{"$ref":"monomerTemplate-A"},{"$ref":"monomerTemplate-G"}]},
          "monomer0":{"type":"monomer","id":"0","seqid":1,"position":{"x":0.1,"y":-0.3333333},"alias":"A",
                      "templateId":"A","annotation":{"text":"start"}},
          "monomer1":{"type":"monomer","id":"1","seqid":2,"position":{"x":1.5,"y":0.3},"alias":"A","templateId":"A",
                      "transformation":{"rotate":0.5,"flip":"horizontal"},"selected":true},
          "monomer2":{"type":"monomer","id":"2","seqid":3,"position":{"x":3.1,"y":-0.7},"alias":"A","templateId":"A",
                      "transformation":{"rotate":-1.25,"shift":{"x":0.3,"y":0.1},"flip":"vertical"},"expanded":false},
          "monomer3":{"type":"monomer","id":"3","seqid":4,"position":{"x":123456.789,"y":0.987654},"alias":"G",
                      "templateId":"G","expanded":true},)",
        // An ambiguous monomer, a pair, a ring of two.
        R"({"root":{"nodes":[{"$ref":"monomer0"},{"$ref":"ambiguousMonomer-1"},{"$ref":"monomer2"}],
          "connections":[
            {"connectionType":"single","endpoint1":{"monomerId":"monomer0","attachmentPointId":"R2"},
             "endpoint2":{"monomerId":"ambiguousMonomer-1","attachmentPointId":"R1"}},
            {"connectionType":"single","endpoint1":{"monomerId":"monomer0","attachmentPointId":"R1"},
             "endpoint2":{"monomerId":"ambiguousMonomer-1","attachmentPointId":"R2"}},
            {"connectionType":"hydrogen","endpoint1":{"monomerId":"monomer0"},"endpoint2":{"monomerId":"monomer2"}}],
          "templates":[{"$ref":"monomerTemplate-A"},{"$ref":"monomerTemplate-G"},{"$ref":"ambiguousMonomerTemplate-X"}]},
          "monomer0":{"type":"monomer","id":"0","position":{"x":0,"y":0},"alias":"A","templateId":"A"},
          "ambiguousMonomer-1":{"type":"ambiguousMonomer","id":"1","seqid":7,"position":{"x":1,"y":0},"alias":"X",
                                "templateId":"X","selected":true},
          "monomer2":{"type":"monomer","id":"2","position":{"x":0,"y":-1.5},"alias":"G","templateId":"G"},)",
    };
    for (const std::string& text : monomers)
    {
        DovDocument document;
        DovDocumentJsonLoader().parseJson(text + templates + "}", document);
        // The label is the text without the appended templates, which are the same for each
        // document and would only lengthen the failure message.
        expectSameAsJsonRoad(document, LoaderOptions(), text);
    }
}

// A template of a library changed after a document was read builds as it now is in the
// documents read after, and in the earlier ones where they share what was changed.
TEST(DovDocumentMoleculeTest, LibraryTemplatesChangedAfterAReadBuildAsChanged)
{
    // The first member labels the failure; the function edits the library's template in place,
    // after one document has already been read from it.
    struct Case
    {
        const char* change;
        std::function<void(MonomerTemplate&)> apply;
    };
    // Template A has six atoms, numbered 0 to 5, so the carbon added in the first case becomes
    // atom 6 and the new bond hangs it on atom 1. The other cases leave the atom and bond counts
    // alone, so a change can't be noticed by counting.
    const Case cases[] = {
        {"an atom and a bond added",
         [](MonomerTemplate& t) {
             t.AddAtom("C", Vec3f(1, 1.5f, 0));
             t.AddBond(1, 1, 6);
         }},
        {"an atom the document's copy shares charged",
         [](MonomerTemplate& t) {
             // Atom 3 is the oxygen of the double bond 2-3. It is changed through a reference, so
             // a document sharing this atom sees the charge of -1 as well.
             DovBaseAtomType& atom = *t.getAtom(3);
             atom.setIntProp(atom.getIntPropIdx("charge").second, -1);
         }},
        {"the full name set", [](MonomerTemplate& t) { t.setStringProp(MonomerTemplate::FULL_NAME, "alanine"); }},
    };
    // The templates text is a bare run of members, so it needs braces around it to parse. It is
    // parsed once, and each combination below loads its own library from it.
    rapidjson::Document json;
    json.Parse((std::string("{") + templates + "}").c_str());
    ASSERT_FALSE(json.HasParseError());
    LoaderOptions bidirectional;
    bidirectional.stereocenters_options.bidirectional_mode = true;
    for (const Case& c : cases)
        for (const LoaderOptions& options : {LoaderOptions(), bidirectional})
        {
            // The change to the template is permanent, so each combination starts from a new
            // library; otherwise one case's edit would carry over into the next.
            MonomerTemplateLibrary library;
            // The reference is used after template G has been added too, so the library must keep
            // its templates at a fixed address while it grows.
            MonomerTemplate& alanine = DovDocumentJsonLoader::parseMonomerTemplate(json["monomerTemplate-A"], library);
            DovDocumentJsonLoader::parseMonomerTemplate(json["monomerTemplate-G"], library);
            // Reads the same sequence on every call, so two documents can differ only by the state
            // of the library at the time. A stands in it twice, so the change shows in two
            // monomers.
            auto read = [&](DovDocument& document) {
                BufferScanner scanner("PEPTIDE1{A.G.A}$$$$V2.0");
                SequenceLoader loader(scanner, library);
                loader.loadHELM(document);
            };
            DovDocument before;
            read(before);
            // Building before the change matters: whatever the library keeps from a build is then
            // in place when the template is edited, and the later checks would fail if it were
            // used unrenewed.
            expectSameAsJsonRoad(before, options, c.change);
            Molecule first;
            ASSERT_TRUE(DovDocumentMolecule::build(before, options, first));

            c.apply(alanine);
            DovDocument after;
            read(after);
            expectSameAsJsonRoad(after, options, c.change);
            // The expected text is written afresh in each call, so the earlier document is held
            // against its present content, changed atoms included, and not against what it gave
            // before the edit.
            expectSameAsJsonRoad(before, options, c.change);
            Molecule changed;
            ASSERT_TRUE(DovDocumentMolecule::build(after, options, changed));
            // If both roads missed the change, the comparisons above would still agree; this one
            // proves that the edit reaches the output.
            EXPECT_NE(written(first), written(changed)) << c.change;
        }
}

// A document read through a library of the caller's outlives it and its groups: it then
// builds its templates by reading them.
TEST(DovDocumentMoleculeTest, DocumentsBuildAfterTheirLibraryIsGone)
{
    // Declared outside the block below, so it outlives the library, the scanner and the loader it
    // was read with.
    DovDocument document;
    {
        MonomerTemplateLibrary library;
        addBuiltinTemplates(library);
        BufferScanner scanner("PEPTIDE1{A.C.D.E}$$$$V2.0");
        SequenceLoader loader(scanner, library);
        loader.loadHELM(document);
        // This result is thrown away. The build is made while the library still exists, so that
        // anything the document or library keeps from it is there before the library is destroyed.
        Molecule mol;
        ASSERT_TRUE(DovDocumentMolecule::build(document, LoaderOptions(), mol));
    }
    expectSameAsJsonRoad(document, LoaderOptions(), "library gone");
}

// The parts only the editor JSON road builds, and what its writer refuses, are left to it.
TEST(DovDocumentMoleculeTest, LeavesOtherDocumentsToTheJsonRoad)
{
    // The first two texts are whole documents, holding a plain molecule and a plus sign; the last
    // two are left open and closed with the shared templates. Their single monomer would be
    // ordinary but for the extended annotation on the root and the id 007, which as a number is 7.
    const std::string texts[] = {
        R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[{"label":"C","location":[0,0,0]}]}})",
        R"({"root":{"nodes":[{"type":"plus","location":[4,4,0]}]}})",
        R"({"root":{"nodes":[{"$ref":"monomer0"}],"annotation":{"extended":{"k":1}},
          "templates":[{"$ref":"monomerTemplate-G"}]},
          "monomer0":{"type":"monomer","id":"0","alias":"G","templateId":"G"},)" + std::string(templates) + "}",
        // An id the reader would read as another number.
        R"({"root":{"nodes":[{"$ref":"monomer0"}],"templates":[{"$ref":"monomerTemplate-G"}]},
          "monomer0":{"type":"monomer","id":"007","alias":"G","templateId":"G"},)" + std::string(templates) + "}",
    };
    for (const std::string& text : texts)
    {
        DovDocument document;
        DovDocumentJsonLoader().parseJson(text, document);
        Molecule mol;
        // A refusal is a false return, not an exception, and must come with the molecule still
        // empty, so a caller can pass that same molecule on to the JSON road.
        EXPECT_FALSE(DovDocumentMolecule::build(document, LoaderOptions(), mol)) << text;
        EXPECT_EQ(0, mol.vertexCount()) << text;
    }
}
