// InChI adapter under concurrency: wrappers on several threads at once give the texts and
// keys that one thread gives, since every call into the library is serialized.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../formats/formats_test_support.h"
#include "descriptors/inchi_wrapper.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    const char* const SMILES[] = {
        "CCO", "c1ccccc1", "CC(=O)O", "C/C=C/C", "C/C=C\\C", "C[C@@H](C(=O)O)N", "[Na+].[Cl-]",
        "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O", "c1ccc2ccccc2c1", "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
    };

    // InChI, InChIKey and the InChI read back and written again, for every SMILES, rounds times.
    std::vector<std::string> results(int rounds)
    {
        std::vector<std::string> out;
        for (int r = 0; r < rounds; r++)
            for (const char* smiles : SMILES)
            {
                Molecule mol;
                formats_test_support::loadSmiles(smiles, mol);
                InchiWrapper wrapper;
                Array<char> inchi;
                wrapper.saveMoleculeIntoInchi(mol, inchi);
                Array<char> key;
                InchiWrapper::InChIKey(inchi.ptr(), key);
                Molecule back;
                wrapper.loadMoleculeFromInchi(inchi.ptr(), back);
                Array<char> again;
                wrapper.saveMoleculeIntoInchi(back, again);
                out.push_back(std::string(inchi.ptr()) + " " + key.ptr() + " " + again.ptr());
            }
        return out;
    }
}

TEST(InchiThreads, ThreadsTogetherGiveTheResultsOfOne)
{
    const int rounds = 20;
    const std::vector<std::string> expected = results(rounds);
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (auto& slot : got)
        threads.emplace_back([&slot, rounds] { slot = results(rounds); });
    for (std::thread& t : threads)
        t.join();
    for (const auto& slot : got)
        EXPECT_EQ(slot, expected);
}
