// Fuzz target: whatever the auto loader accepts as a query must survive our own query
// writers. The query is written as SMARTS and as a query Molfile and each text is read back
// as a query; failing to read our own output aborts with the text and the error. Errors of
// the first load and writers refusing a query are fine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "fuzz_input.h"
#include "search/query_molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    QueryMolecule query;
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        MoleculeAutoLoader loader(scanner);
        loader.loadQueryMolecule(query);
    }
    catch (Exception&)
    {
        return 0;
    }

    // SMARTS has no monomers: a template atom is written as its name, which no SMARTS
    // reader takes, so only queries without template atoms must read back.
    bool templateAtoms = false;
    for (int i = query.vertexBegin(); i != query.vertexEnd() && !templateAtoms; i = query.vertexNext(i))
        templateAtoms = query.isTemplateAtom(i);
    std::string smarts;
    if (!templateAtoms && zolta_fuzz::written(smarts, [&](Output& out) {
            SmilesSaver saver(out);
            saver.smarts_mode = true;
            saver.saveQueryMolecule(query);
        }))
        zolta_fuzz::readBack("SMARTS", smarts, &SmilesLoader::loadSMARTS);
    std::string molfile;
    if (zolta_fuzz::written(molfile, [&](Output& out) {
            MolfileSaver saver(out);
            saver.omit_date = true;
            saver.saveQueryMolecule(query);
        }))
        zolta_fuzz::readBack("query Molfile", molfile, &MolfileLoader::loadQueryMolecule);
    return 0;
}
