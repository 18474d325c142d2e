// Fuzz target: InChI and AuxInfo texts through our InChI reader. Whatever loads must survive
// our own writers: its InChI is read back as InChI, its AuxInfo as AuxInfo and its SMILES as
// SMILES; failing to read our own output aborts with the text and the error. Errors of the
// first load and writers refusing a molecule are fine.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "descriptors/inchi_wrapper.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"

using namespace velmor;

// The library (1.03) keeps a few kilobytes of its own on some malformed texts that no free
// function of its API reaches; the leak check looks at our code only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libinchi.so\n";
}

namespace
{
    constexpr const char AUX_PREFIX[] = "AuxInfo=";

    bool isAuxInfo(const std::string& text)
    {
        return text.compare(0, sizeof(AUX_PREFIX) - 1, AUX_PREFIX) == 0;
    }

    void load(InchiWrapper& wrapper, const std::string& text, Molecule& mol)
    {
        if (isAuxInfo(text))
            wrapper.loadMoleculeFromAux(text.c_str(), mol);
        else
            wrapper.loadMoleculeFromInchi(text.c_str(), mol);
    }

    void readBack(const char* writer, const std::string& text)
    {
        try
        {
            InchiWrapper wrapper;
            Molecule mol;
            load(wrapper, text, mol);
        }
        catch (Exception& e)
        {
            zolta_fuzz::unreadable(writer, text, e);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    // The readers take a zero-terminated text: it ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    Molecule mol;
    try
    {
        InchiWrapper wrapper;
        load(wrapper, text, mol);
    }
    catch (Exception&)
    {
        return 0;
    }

    InchiWrapper writer;
    Array<char> inchi;
    bool written = true;
    try
    {
        writer.saveMoleculeIntoInchi(mol, inchi);
    }
    catch (Exception&)
    {
        written = false;
    }
    if (written)
    {
        const std::string ours = inchi.ptr();
        const std::string aux = writer.auxInfo();
        readBack("InChI", ours);
        if (!aux.empty())
            readBack("AuxInfo", aux);
    }
    std::string smiles;
    if (zolta_fuzz::written(smiles, [&](Output& out) { SmilesSaver(out).saveMolecule(mol); }))
        zolta_fuzz::readBack("SMILES", smiles, &SmilesLoader::loadMolecule);
    return 0;
}
