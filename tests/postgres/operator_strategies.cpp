/*
 * Compares the operator classes declared in the SQL install script with the strategy table
 * compiled into the server. The script is read as text and cut by regular expressions into one
 * Declared per class, and the numbered members of each are then checked against what
 * zoltaPgOpclassMember returns for the same number. A second test pins the search name that
 * belongs to each strategy number, for molecules and for reactions. The script is found relative
 * to ZOLTA_TEST_DATA, or to the working directory when that is unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pg_common/zolta_pg_strategy.h"

using zolta::ZoltaPgMoleculeStrategy;
using zolta::ZoltaPgOpclassMember;
using zolta::ZoltaPgReactionStrategy;

namespace
{
    // A script that cannot be opened gives an empty string instead of an error. The caller then
    // finds no classes, and the test stops at its class count, 0 against 4.
    std::string installScript()
    {
        const char* data = std::getenv("ZOLTA_TEST_DATA");
        const std::string path = std::string(data != nullptr ? data : "tests/data") + "/../../postgres/zolta--1.0.sql";
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The keys are the numbers written in the script. An OPERATOR line fills operators and
    // rightTypes under the same number, while FUNCTION lines are numbered on their own.
    struct Declared
    {
        std::map<int, std::string> operators;
        std::map<int, std::string> rightTypes;
        std::map<int, std::string> functions;
    };

    // The members the install script declares for each operator class, by class name.
    std::map<std::string, Declared> declaredClasses()
    {
        const std::string script = installScript();
        std::map<std::string, Declared> classes;
        // Excluding semicolons keeps a match inside one statement. Group 1 is the class name and
        // group 2 the member list after AS; the blanks are literal, so another spacing in the
        // script would not match.
        const std::regex head(R"(CREATE OPERATOR CLASS zolta\.(\w+)[^;]*?USING zolta AS([^;]*);)");
        const std::regex op(R"(OPERATOR (\d+) zolta\.(\S+) \((\w+), zolta\.(\w+)\))");
        const std::regex fn(R"(FUNCTION (\d+) zolta\.(\w+)\()");
        // A default-constructed iterator marks the end of any match sequence, which is why the
        // inner loops can share this end. The iterators point into script and body, so both
        // strings have to outlive their loops.
        for (std::sregex_iterator it(script.begin(), script.end(), head), end; it != end; ++it)
        {
            Declared& declared = classes[(*it)[1]];
            const std::string body = (*it)[2];
            for (std::sregex_iterator m(body.begin(), body.end(), op); m != end; ++m)
            {
                declared.operators[std::stoi((*m)[1])] = (*m)[2];
                declared.rightTypes[std::stoi((*m)[1])] = (*m)[4];
            }
            for (std::sregex_iterator m(body.begin(), body.end(), fn); m != end; ++m)
                declared.functions[std::stoi((*m)[1])] = (*m)[2];
        }
        return classes;
    }
}

// The strategy table is the one place the server reads strategy numbers from: the install
// script must declare every operator class with exactly these members.
TEST(OperatorStrategies, InstallScriptDeclaresTheMembersTheServerNames)
{
    struct Case
    {
        const char* opclass;
        bool molecule;
    };
    const Case cases[] = {
        {"molecule_text_ops", true},
        {"molecule_bytea_ops", true},
        {"reaction_text_ops", false},
        {"reaction_bytea_ops", false},
    };
    const std::map<std::string, Declared> classes = declaredClasses();
    ASSERT_EQ(classes.size(), sizeof(cases) / sizeof(cases[0]));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opclass);
        ASSERT_TRUE(classes.count(c.opclass));
        const Declared& declared = classes.at(c.opclass);
        const int count = zolta::zoltaPgStrategyCount(c.molecule);
        // Equal sizes, together with the lookup of each number from 1 to count below, leave no
        // room for a surplus member under some other number.
        EXPECT_EQ(declared.operators.size(), static_cast<size_t>(count));
        EXPECT_EQ(declared.functions.size(), static_cast<size_t>(count));
        for (int number = 1; number <= count; number++)
        {
            SCOPED_TRACE(number);
            const ZoltaPgOpclassMember* member = zolta::zoltaPgOpclassMember(number, c.molecule);
            ASSERT_NE(member, nullptr);
            // A number the script lacks compares as an empty string, so it shows up as a mismatch
            // under its trace instead of an exception from at().
            EXPECT_EQ(declared.operators.count(number) ? declared.operators.at(number) : "", member->operatorName);
            EXPECT_EQ(declared.rightTypes.count(number) ? declared.rightTypes.at(number) : "", member->rightType);
            EXPECT_EQ(declared.functions.count(number) ? declared.functions.at(number) : "", member->supportFunction);
        }
        EXPECT_LE(count, zolta::ZOLTA_PG_STRATEGY_NUMBERS);
        EXPECT_LE(count, zolta::ZOLTA_PG_SUPPORT_NUMBERS);
    }
}

// The core's search-type names by strategy: mass strategies and the numbers a reaction
// class lacks have none.
TEST(OperatorStrategies, MapsStrategiesToTheCoreSearchNames)
{
    struct Case
    {
        int strategy;
        const char* molecule;
        const char* reaction;
    };
    const Case cases[] = {
        {0, nullptr, nullptr},       {1, "SUB", "RSUB"}, {2, "EXACT", "REXACT"}, {3, "SMARTS", "RSMARTS"},
        {4, "GROSS", nullptr},       {5, nullptr, nullptr}, {6, nullptr, nullptr}, {7, "SIM", nullptr},
        {8, nullptr, nullptr},       {100, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strategy);
        const char* molecule = zolta::zoltaPgCoreSearchName(c.strategy, true);
        const char* reaction = zolta::zoltaPgCoreSearchName(c.strategy, false);
        // A dash stands for null on both sides, since a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(molecule != nullptr ? std::string(molecule) : "-", c.molecule != nullptr ? c.molecule : "-");
        EXPECT_EQ(reaction != nullptr ? std::string(reaction) : "-", c.reaction != nullptr ? c.reaction : "-");
    }
    EXPECT_TRUE(ZoltaPgMoleculeStrategy::isMass(ZoltaPgMoleculeStrategy::MASS_LESS));
    EXPECT_TRUE(ZoltaPgMoleculeStrategy::isMass(ZoltaPgMoleculeStrategy::MASS_GREATER));
    EXPECT_FALSE(ZoltaPgMoleculeStrategy::isMass(ZoltaPgMoleculeStrategy::GROSS));
    EXPECT_EQ(zolta::zoltaPgOpclassMember(zolta::ZOLTA_PG_KIND_SUPPORT, true)->supportFunction, std::string("matchsub"));
    EXPECT_EQ(zolta::zoltaPgOpclassMember(zolta::ZOLTA_PG_KIND_SUPPORT, false)->supportFunction,
              std::string("matchrsub"));
}
