// The biopolymer readers under hostile input: sequences (one-letter, IDT, HELM with inline
// SMILES monomers) the way the cartridge reads a row, through the format-detecting molecule
// loader; editor documents and monomer libraries through their readers. Truncated, deep,
// oversized and garbage inputs, values of the wrong JSON type and references to monomers,
// templates and polymers that do not exist each give the reader's own error (or load),
// never a container's or a standard library failure, and a huge inline structure is
// refused before it is drawn.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "../base/error_text.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_loader.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"

using namespace velmor;
using error_text::repeated;

namespace
{


    // Searches for each marker as a case-sensitive substring, so a marker counts wherever it
    // stands in the message, also behind a reader's prefix. An empty message, which stands for a
    // load, matches none of them.
    bool internalFailure(const std::string& message)
    {
        // The punctuation in the markers matters: "array: " needs the colon and the space, so the
        // reader's own message `"nodes" is not an array` does not match. A marker shortened to the
        // bare word would turn that expected refusal into a failure.
        for (const char* text : {"NOT A TOOLKIT ERROR", "ptr reusable pool", "ptr array:", "array: ", "pool: ",
                                 "json: internal check failed", "map::at", "invalid unordered_map"})
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Returns the reader's message, or an empty string when the input loads. The prefix of the
    // input ("HELM:", "IDT:", "PEPTIDE:") is part of what is read, since the sequence loader is
    // not called directly here.
    std::string asMolecule(const std::string& input)
    {
        // Has to come before the auto loader reads anything. It is repeated on every call, so a
        // case run alone does not depend on an earlier one having installed the reader.
        SequenceLoader::installAutoLoaderReader();
        return error_text::outcomeOf([&] {
            // The length is passed explicitly, so the input does not end at a zero byte if a case
            // ever holds one. The scanner is given the bytes of `input`, which outlives it because
            // the lambda runs within this call.
            BufferScanner scanner(input.data(), static_cast<int>(input.size()));
            MoleculeAutoLoader loader(scanner);
            Molecule mol;
            loader.loadMolecule(mol);
        });
    }

    // Reads an editor document and then asks for its molecule, both inside one guarded call, so a
    // refusal at either step comes back as the message.
    std::string asDocument(const std::string& input)
    {
        return error_text::outcomeOf([&] {
            DovDocument document;
            DovDocumentJsonLoader().parseJson(input, document);
            // The result is dropped on purpose: the call is here for the errors that building the
            // molecule may raise. Without it, a document that parses but cannot be turned into a
            // molecule would count as a load.
            document.getBaseMolecule();
        });
    }

    // Reads the input as a monomer library and builds no molecule, so the cases here cover only
    // what the library reader itself refuses.
    std::string asLibrary(const std::string& input)
    {
        return error_text::outcomeOf([&] {
            // A new library for each input keeps the templates of one case from resolving a
            // reference in the next.
            MonomerTemplateLibrary library;
            DovDocumentJsonLoader::loadMonomerLibrary(input, library);
        });
    }

    // One row of a table: an input and the exact outcome expected of it. The rows are aggregates,
    // so the order of the fields is the order of the initialisers in the tables below.
    struct Case
    {
        const char* name;
        // Owns its text, because many inputs are put together at run time with `repeated` or a
        // filled string, some of them a million characters long.
        std::string input;
        // The reader's message in full ("" for a load).
        const char* message;
    };

    // Runs the half-open range [begin, end) through `read` and compares each outcome. The checks
    // are EXPECT and not ASSERT, so one failing row does not hide the rows after it.
    void expectOwnErrors(const Case* begin, const Case* end, const std::function<std::string(const std::string&)>& read)
    {
        for (const Case* c = begin; c != end; c++)
        {
            // The trace lasts until the end of the loop body, so it names the row in a failure of
            // either check below.
            SCOPED_TRACE(c->name);
            const std::string message = read(c->input);
            // Separate from the comparison below: it says outright that a failure is an internal
            // one, and it also fails if somebody copies a container's message into the table as
            // the expected text.
            EXPECT_FALSE(internalFailure(message)) << message;
            EXPECT_EQ(message, c->message);
        }
    }

    // A bare member, key and value, and not a whole JSON document: each case puts it after a comma
    // and adds the closing brace of the outer object. The key has to stay equal to the "$ref" that
    // the cases use, and the bond joins atoms 0 and 1, the only two there are.
    const char* const TEMPLATE_A = R"("monomerTemplate-A":{"type":"monomerTemplate","id":"A","class":"AminoAcid",
        "alias":"A","atoms":[{"label":"C","location":[0,0,0]},{"label":"O","location":[1,0,0]}],
        "bonds":[{"type":1,"atoms":[0,1]}]})";
}

// The expected messages all start with "SEQUENCE loader: ", also where the fault was found deeper
// down, as in the unclosed cycle, which keeps "SMILES loader: " behind that prefix.
TEST(BiopolymerHostileInput, SequencesRefuseWithTheLoadersOwnError)
{
    // The attachment point counts as an atom: 999 carbons and [*:1] make 1000 and load, while 1000
    // carbons make 1001 and are refused. In the nested case 100000 branches and the last C give
    // 100001. The limit is for inline structures, as the peptide of 20000 letters loads. Numbers
    // are chosen to overflow: 99999999999 exceeds the int maximum 2147483647, and fifty nines,
    // about 1e50, exceed the float maximum of about 3.4e38.
    const Case cases[] = {
        // Inline SMILES monomers: the reader's bounds, before any drawing.
        {"inline SMILES of a million atoms", "HELM:CHEM1{[" + std::string(1000000, 'C') + "[*:1]]}$$$$V2.0",
         "SEQUENCE loader: Inline SMILES monomer has 1000001 atoms, more than 1000."},
        {"inline SMILES nested 100000 deep",
         "HELM:PEPTIDE1{[" + repeated("C(", 100000) + "C" + repeated(")", 100000) + "]}$$$$V2.0",
         "SEQUENCE loader: Inline SMILES monomer has 100001 atoms, more than 1000."},
        {"inline SMILES of 1001 atoms", "HELM:CHEM1{[" + std::string(1000, 'C') + "[*:1]]}$$$$V2.0",
         "SEQUENCE loader: Inline SMILES monomer has 1001 atoms, more than 1000."},
        {"inline SMILES of 1000 atoms", "HELM:CHEM1{[" + std::string(999, 'C') + "[*:1]]}$$$$V2.0", ""},
        {"inline SMILES cut short", "HELM:CHEM1{[C1CC[*:1]]}$$$$V2.0", "SEQUENCE loader: SMILES loader: cycle 1 not closed"},
        {"inline R-site with two neighbours", "HELM:CHEM1{[C[*:1](C)]}$$$$V2.0",
         "SEQUENCE loader: Attachment point should be connected to single atom"},
        {"brackets nested 1001 deep", "HELM:CHEM1{" + repeated("[", 1001) + "C" + repeated("]", 1001) + "}$$$$V2.0",
         "SEQUENCE loader: Brackets nested deeper than 1000."},
        // References to what is not there.
        {"connection to a missing monomer", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R3-9:R3$$$V2.0",
         "SEQUENCE loader: Polymer 'PEPTIDE1' does not contains monomer with number 9."},
        {"connection to a missing polymer", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE2,1:R3-2:R3$$$V2.0",
         "SEQUENCE loader: Polymer 'PEPTIDE2' not found."},
        {"connection to a missing attachment point", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R9-2:R3$$$V2.0",
         "SEQUENCE loader: Unknown attachment point 'R9' in monomer 'A(monomer0)'"},
        {"monomer number beyond int", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,99999999999:R3-2:R3$$$V2.0",
         "SEQUENCE loader: Monomer number '99999999999' is out of range."},
        {"monomer number that is no number", "HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R3-x:R3$$$V2.0",
         "SEQUENCE loader: Monomer number 'x' is not a number."},
        // A star is a CHEM monomer left unnamed, with no structure to build a molecule from,
        // bracketed or not.
        {"HELM star in brackets", "HELM:CHEM1{[*]}$$$$V2.0",
         "SEQUENCE loader: Unknown monomer '*': a star names no structure to build a molecule from"},
        {"HELM star", "HELM:PEPTIDE1{A}|CHEM1{*}$PEPTIDE1,CHEM1,1:R2-1:R1$$$V2.0",
         "SEQUENCE loader: Unknown monomer '*': a star names no structure to build a molecule from"},
        {"HELM monomer no library holds", "HELM:CHEM1{Xyz}$$$$V2.0",
         "SEQUENCE loader: Unknown monomer 'Xyz': the monomer library does not hold it"},
        {"ratio beyond float", "HELM:RNA1{R(A:" + std::string(50, '9') + ",G:1)P}$$$$V2.0",
         "SEQUENCE loader: DovDocument json saver: a number is not finite"},
        // IDT phosphates are the built-in phosphate, at either end or inside a strand.
        {"IDT 5' phosphate", "IDT:/5Phos/AAA", ""},
        {"IDT inner phosphate", "IDT:A/iPhos/A", ""},
        {"IDT 3' phosphate after a phosphate", "IDT:/5Phos//3Phos/", ""},
        {"IDT modification no library holds", "IDT:A/xyz/",
         "SEQUENCE loader: Unknown monomer 'xyz': the monomer library does not hold it"},
        {"IDT mixed base that is not defined", "IDT:A(N1)", "SEQUENCE loader: Unknown mixed base 'N1'"},
        {"IDT mixed base ratio beyond its digits", "IDT:(N1:99999999999999)",
         "SEQUENCE loader: Invalid IDT ambiguous monomer (N1:99999999999999)"},
        // Truncated and garbage.
        {"HELM cut inside a monomer", "HELM:PEPTIDE1{[C(C", "SEQUENCE loader: Unexpected end of data"},
        {"HELM without its sections", "HELM:PEPTIDE1{A}$$$", "SEQUENCE loader: Unexpected end of data"},
        {"HELM of garbage", "HELM:\x01\x02{}\xff$$$$", "SEQUENCE loader: Unknown polymer type ''."},
        {"peptide with a stop", "PEPTIDE:ACD*EF", "SEQUENCE loader: Invalid symbols in the sequence: *"},
        {"a peptide of 20000 letters", "PEPTIDE:" + std::string(20000, 'A'), ""},
    };
    expectOwnErrors(std::begin(cases), std::end(cases), asMolecule);
}

// The prefix differs with the step that refuses: the JSON shape is reported by the "DovDocument
// json loader", while a connection to an unknown monomer or a bond to an unknown atom is reported
// by the "molecule json loader".
TEST(BiopolymerHostileInput, DocumentsRefuseWithTheReadersOwnError)
{
    // A std::string, because a raw literal and a `const char*` cannot be joined with +.
    const std::string templateA = TEMPLATE_A;
    // Each input has one fault: in the connection case m0 and its template are present, so only m9
    // is missing, and atom 7 is asked of a template whose only atom is 0. The document cut short
    // is 32 characters long and lacks its last brace, hence the error at offset 32, the end of the
    // input.
    const Case cases[] = {
        // A monomer or an option naming a template the document lacks fails with the model's
        // out-of-range error, which the format-detecting loaders tell as their own.
        {"reference to nothing", R"({"root":{"nodes":[{"$ref":"nothing"}]}})",
         "DovDocument json loader: reference 'nothing' names no member of the document"},
        {"connection to a missing monomer",
         R"({"root":{"nodes":[{"$ref":"m0"}],"templates":[{"$ref":"monomerTemplate-A"}],"connections":[
             {"connectionType":"single","endpoint1":{"monomerId":"m0","attachmentPointId":"R1"},
              "endpoint2":{"monomerId":"m9","attachmentPointId":"R2"}}]},
             "m0":{"type":"monomer","id":"0","alias":"A","templateId":"A"},)" +
             templateA + "}",
         "molecule json loader: a connection names the unknown monomer 'm9'"},
        {"template bond to a missing atom",
         R"({"root":{"templates":[{"$ref":"monomerTemplate-B"}]},"monomerTemplate-B":{"type":"monomerTemplate",
             "id":"B","class":"AminoAcid","atoms":[{"label":"C","location":[0,0,0]}],
             "bonds":[{"type":1,"atoms":[0,7]}]}})",
         "molecule json loader: bond 0 refers to a non-existent atom 7"},
        {"template class that is no string",
         R"({"root":{"templates":[{"$ref":"monomerTemplate-B"}]},"monomerTemplate-B":{"type":"monomerTemplate",
             "id":"B","class":5}})",
         "DovDocument json loader: \"class\" is not a string"},
        {"monomer position that is no object",
         R"({"root":{"nodes":[{"$ref":"m0"}],"templates":[{"$ref":"monomerTemplate-A"}]},
             "m0":{"type":"monomer","id":"0","alias":"A","templateId":"A","position":"x"},)" +
             templateA + "}",
         "DovDocument json loader: \"position\" is not an object"},
        {"nodes that are no array", R"({"root":{"nodes":5}})", "DovDocument json loader: \"nodes\" is not an array"},
        {"document that is no object", "[1,2]", "DovDocument json loader: the document is not an object"},
        {"document cut short", R"({"root":{"nodes":[{"$ref":"m"}]})",
         "DovDocument json loader: Parse error at offset 32: Missing a comma or '}' after an object member."},
        {"nodes nested 300 deep", R"({"root":{"nodes":)" + repeated("[", 300) + repeated("]", 300) + "}}",
         "DovDocument json loader: JSON nesting too deep"},
        {"garbage", "garbage \x01\x02", "DovDocument json loader: Parse error at offset 0: Invalid value."},
    };
    expectOwnErrors(std::begin(cases), std::end(cases), asDocument);
}

// Text that is not JSON, JSON cut short, nesting that is too deep and a root of the wrong type all
// give the same "Invalid JSON input", so for these rows the message does not tell the causes
// apart.
TEST(BiopolymerHostileInput, MonomerLibrariesRefuseWithTheReadersOwnError)
{
    const std::string templateA = TEMPLATE_A;
    // The group also refers to monomerTemplate-Z, which the input does not define, yet the missing
    // class is the error expected. The first row shows that template A loads by itself, so it is
    // not the cause of the group's refusal.
    const Case cases[] = {
        {"a library of one template", R"({"root":{"templates":[{"$ref":"monomerTemplate-A"}]},)" + templateA + "}", ""},
        {"template class that is no string",
         R"({"root":{"templates":[{"$ref":"monomerTemplate-B"}]},"monomerTemplate-B":{"type":"monomerTemplate",
             "id":"B","class":5}})",
         "DovDocument json loader: \"class\" is not a string"},
        {"group without a class",
         R"({"root":{"templates":[{"$ref":"monomerTemplate-A"},{"$ref":"g"}]},)" + templateA +
             R"(,"g":{"type":"monomerGroupTemplate","id":"G","templates":[{"$ref":"monomerTemplate-Z"}]}})",
         "DovDocument json loader: Monomer template group without class"},
        {"root that is no object", R"({"root":5})", "molecule json loader: Invalid JSON input"},
        {"library cut short", R"({"root":{"templates":[)", "molecule json loader: Invalid JSON input"},
        {"templates nested 300 deep", R"({"root":{"templates":)" + repeated("[", 300) + repeated("]", 300) + "}}",
         "molecule json loader: Invalid JSON input"},
        {"garbage", "\xff\xfe garbage", "molecule json loader: Invalid JSON input"},
    };
    expectOwnErrors(std::begin(cases), std::end(cases), asLibrary);
}
