// The sequence reader that the molecule auto loader calls through its slot. Failures of the
// standard library's conversions and keyed lookups, of the containers and of the document,
// templates and molecule that a sequence builds become the loader's own errors, with the
// same text, so that callers that take the loader's errors for an unreadable input see
// every failure of a bad sequence as one.
#include <cctype>
#include <string>

#include "base/reader_failures.h"
#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/dov_document_molecule.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    // The HELM reader files a star of a CHEM polymer ("*" or "[*]", a monomer left unnamed)
    // under a template it numbers, "unknown_monomer_" and a count, that also stands in as the
    // monomer's alias.
    bool isHelmStar(const std::string& alias)
    {
        const std::string prefix = "unknown_monomer_";
        if (alias.size() <= prefix.size() || alias.compare(0, prefix.size(), prefix) != 0)
            return false;
        for (std::size_t i = prefix.size(); i < alias.size(); i++)
            if (!std::isdigit(static_cast<unsigned char>(alias[i])))
                return false;
        return true;
    }

    // A molecule is built from its monomers' structures: a monomer that the library does
    // not hold (the reader keeps it under a template without atoms) is refused by name, as
    // it was written.
    void requireKnownMonomers(const DovDocument& document)
    {
        for (const std::string& id : document.monomersIds())
        {
            const DovBaseMonomer& monomer = *document.monomers().at(id);
            if (monomer.monomerType() != DovBaseMonomer::MonomerType::Monomer)
                continue;
            auto found = document.templates().find(monomer.templateId());
            if (found == document.templates().end() || !found->second.unresolved())
                continue;
            if (isHelmStar(monomer.alias()) && monomer.alias() == monomer.templateId())
                throw SequenceLoader::Error("Unknown monomer '*': a star names no structure to build a molecule from");
            throw SequenceLoader::Error("Unknown monomer '%s': the monomer library does not hold it",
                                        monomer.alias().c_str());
        }
    }

    void read(Scanner& input, BaseMolecule& mol, const std::string& kind, MonomerTemplateLibrary& library,
              const LoaderOptions& options)
    {
        SequenceLoader loader(input, library);
        if (kind == "IDT" || kind == "HELM")
        {
            DovDocument document;
            document.setOptions(options);
            if (kind == "IDT")
                loader.loadIdt(document);
            else
                loader.loadHELM(document);
            requireKnownMonomers(document);
            // Built in place; a query, or a document only the editor JSON road builds, gets
            // a copy of the document's own molecule.
            if (mol.isQueryMolecule() || !DovDocumentMolecule::build(document, options, mol.asMolecule()))
                mol.clone(document.getBaseMolecule(), nullptr, nullptr);
            return;
        }
        loader.loadSequence(mol, kind);
    }

    void readSequence(Scanner& input, BaseMolecule& mol, const char* kind, MonomerTemplateLibrary* library,
                      const LoaderOptions& options)
    {
        withAllFailuresAs<SequenceLoader::Error>([&] {
            if (library != nullptr)
            {
                read(input, mol, kind, *library, options);
                return;
            }
            read(input, mol, kind, builtinTemplateLibrary(), options);
        });
    }
}

void SequenceLoader::installAutoLoaderReader()
{
    MoleculeAutoLoader::setSequenceReader(&readSequence);
}
