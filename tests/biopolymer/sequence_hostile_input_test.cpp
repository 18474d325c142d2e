// Every sequence reader over truncated and mutated forms of valid inputs: each load ends,
// and ends either with a document (or molecule) or with an error, never anything else.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    using Reader = std::function<void(SequenceLoader&, DovDocument&, Molecule&)>;

    // True when the load ended with a result or with an error of the kinds the readers
    // raise; the standard library's conversion and lookup errors are among them.
    bool endsCleanly(MonomerTemplateLibrary& library, const Reader& reader, const std::string& text)
    {
        // The length is passed along with the data, so a prefix ends exactly where it was cut, and
        // the empty prefix is an input of length 0.
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        SequenceLoader loader(scanner, library);
        // Document and molecule are new for each text, so what a failed load left behind cannot
        // affect the next one. Only the template library is shared.
        DovDocument document;
        Molecule mol;
        try
        {
            reader(loader, document, mol);
            // Building the molecule from the document is part of the check: a text may read
            // without error and still describe something that cannot be built. Readers that fill
            // the molecule directly leave the document empty here.
            document.getBaseMolecule();
        }
        catch (const Exception&)
        {
        }
        catch (const std::logic_error&)
        {
        }
        catch (const std::runtime_error&)
        {
        }
        // Reached after a result and after an accepted error alike. Another exception, such as
        // std::bad_alloc, leaves the function and fails the test, so the verdict lies in returning
        // at all.
        return true;
    }
}

TEST(SequenceHostileInputTest, TruncatedAndMutatedInputsEndInErrorsOnly)
{
    MonomerTemplateLibrary library;
    addBuiltinTemplates(library);
    struct Case
    {
        const char* name;
        Reader reader;
        const char* text;
    };
    // Each text packs much of its notation into one line or a few, because cutting and mutating
    // can only disturb constructs that are present.
    const Case cases[] = {
        {"molecule RNA", [](SequenceLoader& l, DovDocument&, Molecule& m) { l.loadSequence(m, "RNA"); }, "1 acgu\n5 ACG T"},
        {"molecule FASTA",
         [](SequenceLoader& l, DovDocument&, Molecule& m) { l.loadFasta(m, "PEPTIDE"); }, ">a\nMA*C\n;x\n>b\n\nAC"},
        {"document DNA",
         [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadSequence(d, "DNA"); }, "ANT RYK acgu"},
        {"document FASTA",
         [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadFasta(d, "PEPTIDE"); }, ">p\n*AXB-C\n>q\nDE"},
        {"three letters",
         [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadSequence(d, "PEPTIDE-3-LETTER"); },
         "AlaAsx Gly\nXaaSer"},
        {"IDT", [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadIdt(d); },
         "/5Phos/rA*rC+G(N1:25252525)mA(N1)r(N)/xyz/T\nAC*G/3Phos/"},
        {"AxoLabs", [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadAxoLabs(d); },
         "5'-pAsCG(xyz)p-3'\n5'-CG-3'\n5'-UA-3'"},
        {"HELM", [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadHELM(d); },
         "RNA1{R(A)P.R(C)P.[dR](A:0.5,G:0.5)}|RNA2{R(G)P.R(U)}|PEPTIDE1{A.(D+N).[C[C@H](N[*:1])C(=O)[*:2]]"
         "\"n\".C'2'}|CHEM1{*}|BLOB1{b}$RNA1,RNA2,2:pair-5:pair|PEPTIDE1,PEPTIDE1,1:R3-4:R3\"l\"$G$${\"k\":1}$V2.0"},
        {"BILN", [](SequenceLoader& l, DovDocument& d, Molecule&) { l.loadBILN(d); }, "A-C(1,3)-G.D-C(1,3)-[Ala]"},
    };
    // Mostly characters that separate or enclose parts in these notations; the space, the line
    // break and the 0 disturb words, lines and numbers.
    const std::string replacements = "().,:;-+*/[]{}$|\"' \n0";
    for (const Case& c : cases)
    {
        const std::string text = c.text;
        // Runs from the empty text up to and including the whole one, so the unchanged input is
        // tried as well.
        for (std::size_t length = 0; length <= text.size(); length++)
            EXPECT_TRUE(endsCleanly(library, c.reader, text.substr(0, length))) << c.name << " " << length;
        for (std::size_t at = 0; at < text.size(); at++)
            for (char replacement : replacements)
            {
                std::string mutated = text;
                mutated[at] = replacement;
                EXPECT_TRUE(endsCleanly(library, c.reader, mutated)) << c.name << " " << mutated;
                // The second form doubles the character just put in: "RNA" with "(" at position 1
                // is tried as "R(A" and then as "R((A". With 21 replacements that makes 42 loads
                // per position, or 588 for the 14 characters of the first case.
                mutated.insert(at, 1, replacement);
                EXPECT_TRUE(endsCleanly(library, c.reader, mutated)) << c.name << " " << mutated;
            }
    }
}
