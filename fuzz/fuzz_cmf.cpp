// Fuzz target: the compact binary readers. The first byte chooses the reader: CMF (then its
// coordinate block from the rest), CRF, and both again LZW-compressed over a dictionary
// that the input itself carries (four bytes of length, the persisted dictionary, then the
// code stream), so that corrupt dictionaries are fuzzed too. A molecule that loads is
// written as CMF again and read back; failing to read our own record aborts, and so does a
// compressed CMF record that reads otherwise from memory than from its scanner.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats/crf_loader.h"
#include "formats/lzw_dict.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    void readBack(Molecule& mol)
    {
        Array<char> record;
        try
        {
            ArrayOutput out(record);
            CmfSaver saver(out);
            saver.saveMolecule(mol);
        }
        catch (Exception&)
        {
            return;
        }
        try
        {
            BufferScanner scanner(record);
            CmfLoader loader(scanner);
            Molecule back;
            loader.loadMolecule(back);
        }
        catch (Exception& e)
        {
            zolta_fuzz::unreadable("CMF record", std::string(record.ptr(), record.size()), e);
        }
    }

    // The molecule a record loads into (as a plain record), or the loader's error.
    template <typename Load> std::string outcome(Load load)
    {
        try
        {
            Molecule mol;
            load(mol);
            Array<char> plain;
            ArrayOutput out(plain);
            CmfSaver(out).saveMolecule(mol);
            return "loaded " + std::string(plain.ptr(), plain.size());
        }
        catch (Exception& e)
        {
            return std::string("failed ") + e.message();
        }
    }

    // A compressed record read from memory, by a loader kept for every input as a search
    // keeps one for its candidates, comes out as read from its scanner; else this aborts.
    void compareMemoryLoad(LzwDict& dict, const uint8_t* bytes, size_t length)
    {
        static BufferScanner none("");
        static CmfLoader kept(dict, none);
        const char* data = reinterpret_cast<const char*>(bytes);
        const std::string fromScanner = outcome([&](Molecule& mol) {
            BufferScanner scanner(data, static_cast<int>(length));
            CmfLoader(dict, scanner).loadMolecule(mol);
        });
        const std::string fromMemory = outcome([&](Molecule& mol) {
            kept.setCompressedRecord(dict, data, static_cast<int>(length));
            kept.loadMolecule(mol);
        });
        if (fromScanner != fromMemory)
        {
            std::fprintf(stderr, "read from memory: %s\nfrom the scanner: %s\n", fromMemory.c_str(),
                         fromScanner.c_str());
            std::abort();
        }
    }

    void loadCmf(Scanner& scanner, LzwDict* dict)
    {
        Molecule mol;
        try
        {
            if (dict != nullptr)
            {
                CmfLoader loader(*dict, scanner);
                loader.loadMolecule(mol);
            }
            else
            {
                CmfLoader loader(scanner);
                loader.loadMolecule(mol);
                loader.loadXyz(scanner);
            }
        }
        catch (Exception&)
        {
            return;
        }
        readBack(mol);
    }

    void loadCrf(Scanner& scanner, LzwDict* dict)
    {
        try
        {
            Reaction rxn;
            if (dict != nullptr)
                CrfLoader(*dict, scanner).loadReaction(rxn);
            else
                CrfLoader(scanner).loadReaction(rxn);
        }
        catch (Exception&)
        {
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size) || size < 1)
        return 0;
    const int mode = data[0] % 4;
    const uint8_t* body = data + 1;
    size_t length = size - 1;

    if (mode < 2)
    {
        BufferScanner scanner(body, static_cast<int>(length));
        if (mode == 0)
            loadCmf(scanner, nullptr);
        else
            loadCrf(scanner, nullptr);
        return 0;
    }

    if (length < 4)
        return 0;
    uint32_t dictLength = 0;
    std::memcpy(&dictLength, body, 4);
    body += 4;
    length -= 4;
    if (dictLength > length)
        return 0;
    LzwDict dict;
    try
    {
        BufferScanner stored(body, static_cast<int>(dictLength));
        dict.load(stored);
    }
    catch (Exception&)
    {
        return 0;
    }
    BufferScanner scanner(body + dictLength, static_cast<int>(length - dictLength));
    if (mode == 2)
    {
        compareMemoryLoad(dict, body + dictLength, length - dictLength);
        loadCmf(scanner, &dict);
    }
    else
        loadCrf(scanner, &dict);
    return 0;
}
