// InChI reader on mutated input (byte flips, byte drops, prefixes of valid InChIs): every
// input either loads or fails with an error; nothing crashes or leaks (run under ASan).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "descriptors/inchi_wrapper.h"
#include "molecule/molecule.h"

using namespace velmor;

// The library (1.03) keeps a few kilobytes of its own on some malformed texts that no free
// function of its API reaches; the leak check looks at our code only. One definition serves
// every test of the descriptors program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libinchi.so\n";
}

namespace
{
    const char* const INCHIS[] = {
        "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3",
        "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H",
        "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+",
        "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
        "InChI=1S/ClH.Na/h1H;/q;+1/p-1",
        "InChI=1/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/s2",
        "InChI=1S/C6H12O6/c7-1-2-3(8)4(9)5(10)6(11)12-2/h2-11H,1H2/t2-,3-,4+,5-,6?/m1/s1",
        "InChI=1S/H2O/h1H2/i/hD",
        "InChI=1S/C8H10N4O2/c1-10-4-9-6-5(10)7(13)12(3)8(14)11(6)2/h4H,1-3H3",
    };

    // True when the text loads, false when it fails with one of the toolkit's errors.
    bool tryLoad(const std::string& text)
    {
        InchiWrapper wrapper;
        Molecule mol;
        try
        {
            wrapper.loadMoleculeFromInchi(text.c_str(), mol);
            Array<char> again;
            wrapper.saveMoleculeIntoInchi(mol, again);
            return true;
        }
        catch (const Exception&)
        {
            return false;
        }
    }
}

TEST(InchiReaderFuzz, PrefixesOfValidInchisLoadOrFail)
{
    for (const char* inchi : INCHIS)
    {
        const std::string text = inchi;
        for (size_t n = 0; n <= text.size(); n++)
            tryLoad(text.substr(0, n));
        EXPECT_TRUE(tryLoad(text)) << text;
    }
}

TEST(InchiReaderFuzz, MutatedInchisLoadOrFail)
{
    struct Case
    {
        const char* name;
        void (*mutate)(std::string& text, std::mt19937& random);
    };
    const Case cases[] = {
        {"byte flip",
         [](std::string& text, std::mt19937& random) {
             text[random() % text.size()] ^= static_cast<char>(1 << (random() % 8));
         }},
        {"printable byte replaced",
         [](std::string& text, std::mt19937& random) {
             text[random() % text.size()] = static_cast<char>(32 + random() % 95);
         }},
        {"byte dropped", [](std::string& text, std::mt19937& random) { text.erase(random() % text.size(), 1); }},
        {"digit bumped",
         [](std::string& text, std::mt19937& random) {
             const size_t at = random() % text.size();
             if (text[at] >= '0' && text[at] <= '8')
                 text[at]++;
             else
                 text.insert(at, "9");
         }},
    };
    std::mt19937 random(20261215);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const char* inchi : INCHIS)
            for (int round = 0; round < 150; round++)
            {
                std::string text = inchi;
                const int edits = 1 + static_cast<int>(random() % 3);
                for (int k = 0; k < edits && !text.empty(); k++)
                    c.mutate(text, random);
                tryLoad(text);
            }
    }
}
