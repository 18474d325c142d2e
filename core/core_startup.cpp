/*
 * Runs the static install functions of readers, providers and a builder through one
 * std::call_once, so a thread that arrives while another is still installing waits until the whole
 * list is done.
 */
#include "core_startup.h"

#include <mutex>

#include "biopolymer/monomer_collapse_provider.h"
#include "biopolymer/nucleotide_parts_provider.h"
#include "biopolymer/sequence_loader.h"
#include "cdx/molecule_cdxml_loader.h"
#include "descriptors/inchi_wrapper.h"
#include "descriptors/molecule_fingerprint_chem.h"
#include "descriptors/name_parser.h"
#include "descriptors/template_match_provider.h"
#include "document/molecule_json_loader.h"
#include "document/reaction_json_loader.h"
#include "reaction/schemes/pathway_reaction_builder.h"

using namespace velmor;

namespace zolta
{
    void startCore()
    {
        // If an install call throws, call_once passes the exception on and leaves the flag unset,
        // so the next caller runs the list again from its first line.
        static std::once_flag once;
        std::call_once(once, [] {
            InchiWrapper::installAutoLoaderReader();
            MoleculeNameParser::installAutoLoaderReader();
            MoleculeJsonLoader::installAutoLoaderReader();
            ReactionJsonLoader::installAutoLoaderReader();
            MoleculeCdxmlLoader::installAutoLoaderReaders();
            SequenceLoader::installAutoLoaderReader();
            MoleculeFingerprintChem::install();
            TemplateMatchProvider::install();
            NucleotidePartsProvider::install();
            MonomerCollapseProvider::install();
            PathwayReactionBuilder::installAutoLoaderBuilder();
        });
    }
}
