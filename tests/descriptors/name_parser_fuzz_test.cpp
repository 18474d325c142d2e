// Name parser on hostile input: mutated names (truncations, byte flips, repeated pieces,
// inserted brackets and digits) end in the toolkit's errors or in a structure, never in a
// crash, a hang, a huge allocation or another kind of exception. Run it under the
// sanitizer preset too.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/exception.h"
#include "descriptors/name_parser.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    const char* const SEEDS[] = {
        "2,3-dimethylbutane",
        "2-(2-methylpropyl)butane",
        "2-methylbut-2-ene",
        "1,4-di(cyclopropyl)cyclohexane",
        "1-silapropane",
        "tetracontane",
        "henkiliane",
        "trans-but-2-ene",
        "methane ethane",
        "acetic acid",
        "sodium",
        "2,2-dimethylpropane",
        "1-oxacyclohexane",
        "12-methyltridecane",
    };

    // "Mutated" means one to three edits of these kinds on a seed.
    std::string mutate(std::mt19937& random, const std::string& seed)
    {
        static const char* const pieces[] = {"(", ")", "-", ",", "2", "99", " ", "cyclo", "kilia", "lia", "yl",
                                             "di", "[", "'", "oxa", "benzene", "0"};
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; e++)
        {
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 5)
            {
            case 0: // truncation
                text = random() % 2 ? text.substr(0, at) : text.substr(std::min(at, text.size()));
                break;
            case 1: // byte flip, any byte but the terminator
                if (!text.empty())
                    text[at % text.size()] = static_cast<char>(1 + random() % 255);
                break;
            case 2: { // a piece of the text repeated
                if (text.empty())
                    break;
                const size_t start = random() % text.size();
                const std::string piece = text.substr(start, 1 + random() % 6);
                const int times = 1 + static_cast<int>(random() % 200);
                std::string repeated;
                for (int t = 0; t < times; t++)
                    repeated += piece;
                text.insert(std::min(at, text.size()), repeated);
                break;
            }
            default: // an inserted piece of name grammar
                text.insert(std::min(at, text.size()), pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
                break;
            }
        }
        return text;
    }
}

TEST(NameParserFuzz, MutatedNamesEndInErrorsOrStructures)
{
    std::mt19937 random(20261215);
    MoleculeNameParser parser;
    int errors = 0;
    int built = 0;
    for (int round = 0; round < 4000; round++)
    {
        const std::string seed = SEEDS[round % (sizeof(SEEDS) / sizeof(SEEDS[0]))];
        const std::string name = mutate(random, seed);
        Molecule mol;
        try
        {
            parser.parseMolecule(name.c_str(), mol);
            built++;
        }
        catch (const Exception&)
        {
            errors++;
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "name \"" << name << "\" raised " << e.what();
        }
    }
    // Both outcomes occur, so the mutations reach past the lexer.
    EXPECT_GT(errors, 0);
    EXPECT_GT(built, 0);
}

TEST(NameParserFuzz, DeepAndLongNamesAreRefusedQuickly)
{
    struct Case
    {
        std::string name;
    } cases[] = {
        {std::string(20000, '(') + std::string(20000, ')')},
        {[] {
            std::string s;
            for (int i = 0; i < 5000; i++)
                s += "2-(";
            for (int i = 0; i < 5000; i++)
                s += "methyl)";
            return s + "butane";
        }()},
        {[] {
            std::string s = "2";
            for (int i = 0; i < 20000; i++)
                s += ",2";
            return s + "-methylpropane";
        }()},
        {[] {
            std::string s = "kilia";
            for (int i = 0; i < 1000; i++)
                s += "lia";
            return s + "ne";
        }()},
        {[] {
            std::string s;
            for (int i = 0; i < 5000; i++)
                s += "kilia";
            return s + "ne";
        }()},
        {std::string(50000, 'a')},
        {[] {
            std::string s;
            for (int i = 0; i < 25000; i++)
                s += "-,";
            return s + "methane";
        }()},
        {"99999999999999999999999-methylpropane"},
    };
    MoleculeNameParser parser;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.substr(0, 40));
        Molecule mol;
        EXPECT_THROW(parser.parseMolecule(c.name.c_str(), mol), Exception);
    }
}
