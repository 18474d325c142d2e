// Fuzz target: the biopolymer sequence readers. The input names its reader by a prefix up to
// the first ':' ("RNA:", "FASTA-DNA:", "DOC-PEPTIDE:", "3LETTER:", "IDT:", "HELM:",
// "BILN:", "AXOLABS:" ...), read against the built-in templates; every document that reads is turned
// into a molecule of template atoms as the auto loader does. Toolkit errors and the standard
// library's conversion and lookup errors, which the auto loader passes on as its own, are
// answers; anything else is a finding.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    MonomerTemplateLibrary& builtinLibrary()
    {
        static MonomerTemplateLibrary* library = [] {
            auto* made = new MonomerTemplateLibrary();
            addBuiltinTemplates(*made);
            return made;
        }();
        return *library;
    }

    void readDocument(const std::string& reader, SequenceLoader& loader)
    {
        DovDocument document;
        if (reader == "3LETTER")
            loader.load3LetterSequence(document);
        else if (reader == "IDT")
            loader.loadIdt(document);
        else if (reader == "HELM")
            loader.loadHELM(document);
        else if (reader == "BILN")
            loader.loadBILN(document);
        else if (reader == "AXOLABS")
            loader.loadAxoLabs(document);
        else if (reader.compare(0, 6, "FASTA-") == 0 && reader.size() > 10)
            loader.loadFasta(document, reader.substr(10));
        else if (reader.compare(0, 4, "DOC-") == 0)
            loader.loadSequence(document, reader.substr(4));
        else
            return;
        document.getBaseMolecule();
    }

    void read(const std::string& reader, Scanner& input)
    {
        MonomerTemplateLibrary& library = builtinLibrary();
        SequenceLoader loader(input, library);
        if (reader == "RNA" || reader == "DNA" || reader == "PEPTIDE")
        {
            Molecule mol;
            loader.loadSequence(mol, reader);
        }
        else if (reader.compare(0, 6, "FASTA-") == 0 && reader.compare(0, 10, "FASTA-DOC-") != 0)
        {
            Molecule mol;
            loader.loadFasta(mol, reader.substr(6));
        }
        else
            readDocument(reader, loader);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const void* colon = std::memchr(text, ':', size < 32 ? size : 32);
    if (colon == nullptr)
        return 0;
    const size_t prefix = static_cast<size_t>(static_cast<const char*>(colon) - text);
    const std::string reader(text, prefix);
    BufferScanner input(text + prefix + 1, static_cast<int>(size - prefix - 1));
    try
    {
        read(reader, input);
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
    return 0;
}
