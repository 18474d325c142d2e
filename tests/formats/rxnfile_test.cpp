// Rxnfiles: the writer's layout in both versions, reading them back, mixed component
// versions, and the reader's errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/properties_map.h"
#include "formats/molfile_saver.h"
#include "formats/rxnfile_loader.h"
#include "formats/rxnfile_saver.h"
#include "formats_test_support.h"
#include "reaction_test_support.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace reaction_test_support;

namespace
{
    // Branches on the run-time kind of rxn, so plain and query reactions share one helper. Mode 0
    // lets the saver choose the version, 1 gives V2000 and 2 gives V3000. The date is left out by
    // default so that texts from separate calls can be compared.
    std::string rxnfileOf(BaseReaction& rxn, int mode = 0, bool omitDate = true)
    {
        std::string text;
        // The output and the saver hold on to text, so text is declared first and outlives both.
        StringOutput out(text);
        RxnfileSaver saver(out);
        saver.mode = mode;
        saver.omit_date = omitDate;
        if (rxn.isQueryReaction())
            saver.saveQueryReaction(rxn.asQueryReaction());
        else
            saver.saveReaction(rxn.asReaction());
        return text;
    }

    // Lets the reader's exceptions through to the caller: loadError turns them into text, and the
    // other tests wrap the call in ASSERT_NO_THROW where a failure would make later checks
    // pointless.
    void loadRxnfile(const std::string& text, Reaction& rxn)
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        RxnfileLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    void loadQueryRxnfile(const std::string& text, QueryReaction& rxn)
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        RxnfileLoader loader(scanner);
        loader.loadQueryReaction(rxn);
    }

    // std::getline drops the line feed, and a final line feed adds no empty element, so back() is
    // the last real line of a file. A carriage return would stay at the end of its line.
    std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // Gives "" when the text loads without error, so a case that wrongly succeeds differs from any
    // expected message. An exception of another type is not caught here and fails the test that
    // called.
    std::string loadError(const std::string& text)
    {
        try
        {
            Reaction rxn;
            loadRxnfile(text, rxn);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // Molecule indexes in the order an Rxnfile lists them.
    std::vector<int> fileOrder(BaseReaction& rxn)
    {
        std::vector<int> out;
        // All four side iterators stop at the common rxn.end(). Intermediates come straight after
        // products because the writer counts them as products; catalysts come last. Molecules of
        // the undefined side are not listed, just as the writer leaves them out.
        for (int i = rxn.reactantBegin(); i < rxn.end(); i = rxn.reactantNext(i))
            out.push_back(i);
        for (int i = rxn.productBegin(); i < rxn.end(); i = rxn.productNext(i))
            out.push_back(i);
        for (int i = rxn.intermediateBegin(); i < rxn.end(); i = rxn.intermediateNext(i))
            out.push_back(i);
        for (int i = rxn.catalystBegin(); i < rxn.end(); i = rxn.catalystNext(i))
            out.push_back(i);
        return out;
    }

    // Side and canonical SMILES of each molecule in file order, then map numbers.
    std::string fileSummary(Reaction& rxn)
    {
        std::string out;
        // An intermediate is labelled as a product because that is the side it has after a file is
        // read back. Without this, the summary of a reaction before saving would differ from the
        // one after loading even though nothing was lost.
        for (int i : fileOrder(rxn))
            out += std::to_string(rxn.getSideType(i) == BaseReaction::INTERMEDIATE ? BaseReaction::PRODUCT
                                                                                   : rxn.getSideType(i)) +
                   ":" + formats_test_support::canonicalSmiles(rxn.getMolecule(i)) + "[" + aamOf(rxn, i) + "] ";
        return out;
    }

    // The molecule is built from SMILES and written by the Molfile saver; mode 1 gives a V2000
    // block and 2 a V3000 block, so a test can put both kinds into one Rxnfile.
    std::string molfile(const char* smiles, int mode)
    {
        Molecule mol;
        formats_test_support::loadSmiles(smiles, mol);
        return formats_test_support::molfileOf(mol, mode);
    }
}

// Checks the five fixed lines at the top of a file one by one: version, name, program and date,
// comment, counts. The number of "$MOL" lines then tells the two layouts apart, since V3000 puts
// components in BEGIN and END blocks instead.
TEST(RxnfileSaverTest, WritesHeaderAndCounts)
{
    struct Case
    {
        const char* rsmiles;
        int mode;
        const char* first;
        const char* counts;
        int molBlocks; // "$MOL" lines
    };
    // The third count appears just when there are catalysts: "C>N>O" gives "  1  1  1", "C>>O"
    // gives "  1  1". In V2000 the "$MOL" lines add up to the counts, so two reactants and one
    // product make 3.
    const Case cases[] = {
        {"C>>O", 1, "$RXN", "  1  1", 2},
        {"C>N>O", 1, "$RXN", "  1  1  1", 3},
        {"C.C>>O", 0, "$RXN", "  2  1", 3},
        {"C>>O", 2, "$RXN V3000", "M  V30 COUNTS 1 1", 0},
        {"C>N>O", 2, "$RXN V3000", "M  V30 COUNTS 1 1 1", 0},
        // Enhanced stereo or highlighting asks for V3000 in auto mode.
        {"C>>C[C@H](N)O |&1:2|", 0, "$RXN V3000", "M  V30 COUNTS 1 1", 0},
        {"C>>CO |ha:1|", 0, "$RXN V3000", "M  V30 COUNTS 1 1", 0},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.rsmiles, rxn);
        rxn.name.readString("a name", true);
        const std::vector<std::string> got = lines(rxnfileOf(rxn, c.mode));
        // Stops the test before got[0] to got[4] are read from a shorter file.
        ASSERT_GE(got.size(), 5u);
        EXPECT_EQ(got[0], c.first) << c.rsmiles;
        EXPECT_EQ(got[1], "a name");
        EXPECT_EQ(got[2], " -VELMOR- 0100000000") << "the date digits without a date";
        EXPECT_EQ(got[3], "");
        EXPECT_EQ(got[4], c.counts) << c.rsmiles;
        int blocks = 0;
        for (const std::string& line : got)
            blocks += line == "$MOL" ? 1 : 0;
        EXPECT_EQ(blocks, c.molBlocks) << c.rsmiles;
        // The second condition brings in the mode 0 cases that came out as V3000, which are the
        // ones with no "$MOL" line.
        if (c.mode == 2 || c.molBlocks == 0)
        {
            EXPECT_EQ(got.back(), "M  END");
        }
    }
}

// Sides are set molecule by molecule through the add calls, then checked twice: in the counts line
// as written and in the reaction read back. The format has no place for the intermediate side, so
// the round trip turns it into a product.
TEST(RxnfileSaverTest, IntermediatesCountAsProductsAndUndefinedIsLeftOut)
{
    struct Case
    {
        std::vector<int> sides;
        const char* counts;
    };
    // One intermediate and one product make a product count of 2. An undefined molecule adds to
    // neither number, and a reaction made up of just that one gives "  0  0", a file with no
    // components that must still load.
    const Case cases[] = {
        {{BaseReaction::REACTANT, BaseReaction::INTERMEDIATE, BaseReaction::PRODUCT}, "  1  2"},
        {{BaseReaction::REACTANT, BaseReaction::UNDEFINED, BaseReaction::PRODUCT}, "  1  1"},
        {{BaseReaction::UNDEFINED}, "  0  0"},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        for (int side : c.sides)
        {
            Molecule mol;
            formats_test_support::loadSmiles("CC", mol);
            if (side == BaseReaction::REACTANT)
                rxn.addReactantCopy(mol, nullptr, nullptr);
            else if (side == BaseReaction::PRODUCT)
                rxn.addProductCopy(mol, nullptr, nullptr);
            else if (side == BaseReaction::INTERMEDIATE)
                rxn.addIntermediateCopy(mol, nullptr, nullptr);
            else
                rxn.addUndefinedCopy(mol, nullptr, nullptr);
        }
        const std::string text = rxnfileOf(rxn, 1);
        EXPECT_EQ(lines(text)[4], c.counts);
        Reaction back;
        loadRxnfile(text, back);
        // For the first case this is 2 == 1 + 1: the product and the former intermediate.
        EXPECT_EQ(back.productsCount(), rxn.productsCount() + rxn.intermediateCount());
        EXPECT_EQ(back.undefinedCount(), 0);
    }
}

// In auto mode, what V2000's three-character counts cannot hold is written as V3000.
TEST(RxnfileSaverTest, AutoModeWritesV3000WhereV2000CountsOverflow)
{
    // A thousand one-atom molecules joined by dots. The number 1000 needs four characters, one
    // more than a V2000 count has.
    std::string manyReactants;
    for (int i = 0; i < 1000; i++)
        manyReactants += i == 0 ? "C" : ".C";
    struct Case
    {
        std::string rsmiles;
        bool v3000;
    };
    // Component counts are pushed past the limit on each of the three sides in turn, then the atom
    // count of a single molecule. 999 atoms is the largest that fits. A chain of 1000 carbons has
    // 999 bonds, so there it is the atom count that forces V3000.
    const Case cases[] = {
        {"CC>>CC", false},
        {manyReactants + ">>C", true},
        {"C>>" + manyReactants, true},
        {"C>" + manyReactants + ">C", true},
        {std::string(999, 'C') + ">>C", false},
        {std::string(1000, 'C') + ">>C", true},
    };
    for (const Case& c : cases)
    {
        Reaction rxn;
        loadRsmiles(c.rsmiles.c_str(), rxn);
        const std::string file = rxnfileOf(rxn, 0);
        // rfind with position 0 can match just at the start of the line, which makes this a prefix
        // test. Its result is compared with the expected version, so an unneeded V3000 fails as
        // well. The message prints the input's length because the text itself is thousands of
        // characters long.
        EXPECT_EQ(lines(file)[0].rfind("$RXN V3000", 0) == 0, c.v3000) << c.rsmiles.size();
        Reaction back;
        ASSERT_NO_THROW(loadRxnfile(file, back)) << c.rsmiles.size();
        EXPECT_EQ(back.reactantsCount(), rxn.reactantsCount());
        EXPECT_EQ(back.productsCount(), rxn.productsCount());
        EXPECT_EQ(back.catalystCount(), rxn.catalystCount());
        // Totals over all components catch atoms lost inside a component, which the three counts
        // above would not show.
        int atoms = 0, backAtoms = 0;
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
            atoms += rxn.getBaseMolecule(i).vertexCount();
        for (int i = back.begin(); i < back.end(); i = back.next(i))
            backAtoms += back.getBaseMolecule(i).vertexCount();
        EXPECT_EQ(backAtoms, atoms) << c.rsmiles.size();
    }
}

// A line break kept in the name would push the program, comment and counts lines down, and a
// reader that finds them by position would take the wrong ones.
TEST(RxnfileSaverTest, NamesLoseLineBreaksAndOutputIsStableWithoutDate)
{
    Reaction rxn;
    loadRsmiles("CCO>>CC=O", rxn);
    rxn.name.readString("two\nlines\r", true);
    const std::string first = rxnfileOf(rxn, 1);
    EXPECT_EQ(lines(first)[1], "twolines");
    EXPECT_EQ(rxnfileOf(rxn, 1), first);
    EXPECT_EQ(rxnfileOf(rxn, 2), rxnfileOf(rxn, 2));
    // With a date, the digits depend on when the test runs, so just the length is compared: 10
    // characters up to the blank after the program name and 10 digits, 20 in all.
    const std::string dated = rxnfileOf(rxn, 1, false);
    EXPECT_EQ(lines(dated)[2].size(), std::string(" -VELMOR- 0100000000").size());
}

// Writes, reads and writes again. The second text must equal the first, and the summaries then
// show that the first file itself had not lost molecules, sides or map numbers, which two equal
// texts alone could not prove.
TEST(RxnfileLoaderTest, WrittenFilesReadBack)
{
    // Between them the cases carry map numbers, a catalyst, several molecules on a side, stereo
    // groups, charges, aromatic rings and an empty reactant side.
    const char* cases[] = {
        "CC>>CC",
        "[CH3:1][OH:2]>[Pt]>[CH2:1]=[O:2]",
        "C.O>N.S>CO.N",
        "C[C@H](N)O>>C[C@@H](N)O |&1:1,o1:5|",
        "c1ccccc1.[NH4+]>>[O-]C(=O)c1ccccc1",
        ">>C",
    };
    for (const char* text : cases)
    {
        for (int mode : {1, 2})
        {
            // Loaded anew for each mode, because the aromatize call at the end of the body changes
            // the reaction in place.
            Reaction first;
            loadRsmiles(text, first);
            first.name.readString("named", true);
            const std::string file = rxnfileOf(first, mode);
            Reaction second;
            ASSERT_NO_THROW(loadRxnfile(file, second)) << text << " mode " << mode << "\n" << file;
            EXPECT_STREQ(second.name.ptr(), "named");
            // Must come before aromatize: file was written from the bonds as they were loaded, and
            // an aromatized reaction could give other bond lines.
            EXPECT_EQ(rxnfileOf(second, mode), file) << text << " mode " << mode;
            // Molfiles carry Kekule bonds; compare the aromatic forms.
            first.aromatize(AromaticityOptions());
            second.aromatize(AromaticityOptions());
            EXPECT_EQ(fileSummary(second), fileSummary(first)) << text << " mode " << mode;
        }
    }
}

// Compares component counts, catalysts and map numbers. The query conditions on the atoms are not
// compared here.
TEST(RxnfileLoaderTest, QueryReactionsReadBack)
{
    const char* cases[] = {"[C:1].[N:2]>>[C:1][N:2]", "[#6]>[#7]>[#8]"};
    for (const char* text : cases)
    {
        for (int mode : {1, 2})
        {
            QueryReaction first;
            loadRsmarts(text, first);
            const std::string file = rxnfileOf(first, mode);
            QueryReaction second;
            ASSERT_NO_THROW(loadQueryRxnfile(file, second)) << text << "\n" << file;
            EXPECT_EQ(second.count(), first.count());
            EXPECT_EQ(second.catalystCount(), first.catalystCount());
            // The two reactions may number their molecules differently: "[#6]>[#7]>[#8]" names the
            // catalyst second, while the file lists it last. Walking both in file order pairs up
            // the same component.
            const std::vector<int> before = fileOrder(first);
            const std::vector<int> after = fileOrder(second);
            // after and before are indexed with the same k below, so their lengths must agree
            // first.
            ASSERT_EQ(before.size(), after.size());
            for (size_t k = 0; k < after.size(); k++)
            {
                EXPECT_EQ(aamOf(second, after[k]), aamOf(first, before[k])) << text;
                // The array has to reach vertexEnd, with a slot for each vertex index, even though
                // the file has set no such flags; code that looks up an atom's flag by index
                // depends on it.
                EXPECT_EQ(second.getIgnorableAAMArray(after[k]).size(),
                          second.getBaseMolecule(after[k]).vertexEnd());
            }
        }
    }
}

// Assembles a file by hand under a plain "$RXN" header, with V2000 and V3000 Molfiles behind the
// "$MOL" lines. The reader has to find out the version for each component, not once for the file.
TEST(RxnfileLoaderTest, ReadsComponentsOfDifferentVersions)
{
    struct Case
    {
        std::vector<int> versions; // per component: 1 V2000, 2 V3000
    };
    const Case cases[] = {{{1, 2}}, {{2, 1}}, {{2, 2}}, {{1, 2, 1}}};
    const char* smiles[] = {"CCO", "C[C@H](N)O", "NC1CCCCC1"};
    for (const Case& c : cases)
    {
        std::string text = "$RXN\nmixed\n  program\n\n";
        // The last entry of versions is the product and those before it are reactants: {1, 2, 1}
        // gives two reactants, a counts line of "  2  1" and three "$MOL" blocks.
        const int reactants = static_cast<int>(c.versions.size()) - 1;
        char counts[16];
        std::snprintf(counts, sizeof(counts), "%3d%3d\n", reactants, 1);
        text += counts;
        std::vector<std::string> expected;
        for (size_t k = 0; k < c.versions.size(); k++)
        {
            text += "$MOL\n" + molfile(smiles[k], c.versions[k]);
            Molecule mol;
            formats_test_support::loadSmiles(smiles[k], mol);
            // Taken from the SMILES directly and not from the Molfile, so that an error in reading
            // the component shows up.
            expected.push_back(formats_test_support::canonicalSmiles(mol));
        }
        Reaction rxn;
        ASSERT_NO_THROW(loadRxnfile(text, rxn)) << text;
        ASSERT_EQ(rxn.count(), static_cast<int>(c.versions.size()));
        int k = 0;
        // i walks the reaction's indexes while k counts components, so this also checks that
        // molecules get their indexes in the order of the file.
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i), k++)
            EXPECT_EQ(formats_test_support::canonicalSmiles(rxn.getMolecule(i)), expected[k]) << "component " << k;
        EXPECT_STREQ(rxn.name.ptr(), "mixed");
    }
}

TEST(RxnfileLoaderTest, ReadsCountsLines)
{
    const std::string mol = molfile("C", 1);
    struct Case
    {
        std::string header;
        int reactants;
        int products;
        int catalysts;
    };
    // A third field that is no number, as in "  1  1 xx", counts as no catalysts and is not an
    // error. A zero count means the file goes straight on to the next side.
    const Case cases[] = {
        {"$RXN\n\n\n\n  1  1\n", 1, 1, 0},
        {"$RXN\n\n\n\n  1  1  1\n", 1, 1, 1},
        {"$RXN\n\n\n\n  1  1 xx\n", 1, 1, 0},
        {"$RXN\n\n\n\n  0  1\n", 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        std::string text = c.header;
        // The reader expects as many "$MOL" blocks as the counts promise, so one is added for each
        // of them.
        for (int k = 0; k < c.reactants + c.products + c.catalysts; k++)
            text += "$MOL\n" + mol;
        Reaction rxn;
        ASSERT_NO_THROW(loadRxnfile(text, rxn)) << c.header;
        EXPECT_EQ(rxn.reactantsCount(), c.reactants);
        EXPECT_EQ(rxn.productsCount(), c.products);
        EXPECT_EQ(rxn.catalystCount(), c.catalysts);
    }

    // A reaction without catalysts is written as "M  V30 COUNTS 1 1"; the missing third number has
    // to be read as zero.
    Reaction two;
    loadRsmiles("C>>C", two);
    std::string v3000 = rxnfileOf(two, 2);
    Reaction back;
    loadRxnfile(v3000, back);
    EXPECT_EQ(back.catalystCount(), 0) << "two numbers on a V3000 counts line";
}

TEST(RxnfileLoaderTest, FailsWithTheReaderMessages)
{
    Reaction plain;
    loadRsmiles("C>N>O", plain);
    const std::string v2000 = rxnfileOf(plain, 1);
    const std::string v3000 = rxnfileOf(plain, 2);
    // Changes the first match. If from is not found the text comes back whole, loads without error
    // and yields "", so a case whose pattern no longer fits the writer's output fails instead of
    // passing unnoticed.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    struct Case
    {
        std::string text;
        const char* message;
    };
    // Keywords must match to the end of the line, so a trailing blank or an added S is refused,
    // and the message quotes the line as read. The last three cases end too early: half a file,
    // counts of 999 and 999 with no components behind them, and no text at all.
    const Case cases[] = {
        {"$RXN \n", "RXN loader: bad header $RXN "},
        {"$MDL\n", "RXN loader: bad header $MDL"},
        {replaced(v2000, "$MOL\n", "$MOL \n"), "RXN loader: bad molecule header: $MOL "},
        {replaced(v3000, "M  V30 COUNTS 1 1 1", "M  V30 COUNTS 1"), "RXN loader: error reading counts: M  V30 COUNTS 1"},
        {replaced(v3000, "M  V30 COUNTS 1 1 1", "M  V30 COUNTS"), "RXN loader: error reading counts: M  V30 COUNTS"},
        {replaced(v3000, "M  V30 BEGIN REACTANT", "M  V30 BEGIN REACTANTS"),
         "RXN loader: bad reactants header: M  V30 BEGIN REACTANTS"},
        {replaced(v3000, "M  V30 END REACTANT", "M  V30 END REACTANTS"),
         "RXN loader: bad reactants footer: M  V30 END REACTANTS"},
        {replaced(v3000, "M  V30 BEGIN PRODUCT", "M  V30 BEGIN"), "RXN loader: bad products header: M  V30 BEGIN"},
        {replaced(v3000, "M  V30 END PRODUCT", "M  V30 END PRODUCTS"),
         "RXN loader: bad products footer: M  V30 END PRODUCTS"},
        {replaced(v3000, "M  V30 BEGIN AGENT", "M  V30 BEGIN CATALYST"),
         "RXN loader: bad catalysts header: M  V30 BEGIN CATALYST"},
        {replaced(v3000, "M  V30 END AGENT", "M  V30 END AGENTS"), "RXN loader: bad agents footer: M  V30 END AGENTS"},
        {v2000.substr(0, v2000.size() / 2), ""},
        {"$RXN\n\n\n\n999999\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        const std::string got = loadError(c.text);
        // An empty expected message means that some error must be reported, without fixing its
        // wording.
        if (c.message[0] == 0)
            EXPECT_NE(got, "") << "truncated input must fail: " << c.text;
        else
            EXPECT_EQ(got, c.message) << c.text;
    }
}

TEST(RxnfileLoaderTest, ReadsTheSampleFiles)
{
    struct Case
    {
        const char* file;
        int reactants;
        int products;
        int catalysts;
        const char* name;
    };
    const Case cases[] = {
        {"oxidation_v2000.rxn", 1, 1, 1, "sample"},
        {"stereo_v3000.rxn", 1, 2, 0, "sample"},
        {"mixed_versions.rxn", 2, 1, 0, "mixed versions"},
    };
    for (const Case& c : cases)
    {
        const std::string path = std::string(testData("")) + "/reaction/" + c.file;
        // Binary mode hands the reader the bytes as stored, line ends included.
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Reaction rxn;
        ASSERT_NO_THROW(loadRxnfile(text, rxn)) << c.file;
        EXPECT_EQ(rxn.reactantsCount(), c.reactants) << c.file;
        EXPECT_EQ(rxn.productsCount(), c.products) << c.file;
        EXPECT_EQ(rxn.catalystCount(), c.catalysts) << c.file;
        EXPECT_STREQ(rxn.name.ptr(), c.name) << c.file;
        // Written again and read back, the counts stay.
        Reaction back;
        // rxnfileOf runs in mode 0 here, so the saver picks the version itself, whatever the
        // sample file used.
        ASSERT_NO_THROW(loadRxnfile(rxnfileOf(rxn), back)) << c.file;
        EXPECT_EQ(back.count(), rxn.count()) << c.file;
    }
    // The mixed file maps ethanol's carbon and oxygen onto acetaldehyde's.
    Reaction mixed;
    std::ifstream in(std::string(testData("")) + "/reaction/mixed_versions.rxn", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loadRxnfile(text, mixed);
    // Molecule 0 is the first of two reactants and molecule 2 the product. Their first atoms carry
    // no map number, shown as 0, and the other two atoms are mapped 1 and 2 on both sides.
    EXPECT_EQ(aamOf(mixed, 0), "0,1,2");
    EXPECT_EQ(aamOf(mixed, 2), "0,1,2");
}

// Passes options in and reads them out again without loading anything, which is why an empty
// scanner is enough. skip_3d_stereocenters is set in the first and last case and must still read
// back false.
TEST(RxnfileLoaderTest, KeepsEveryOptionButSkip3dStereocenters)
{
    struct Case
    {
        bool skip3d;
        bool ignoreBadValence;
        bool treatXAsPseudoatom;
    };
    const Case cases[] = {{true, true, false}, {false, false, true}, {true, false, true}};
    for (const Case& c : cases)
    {
        BufferScanner scanner("");
        RxnfileLoader loader(scanner);
        LoaderOptions options;
        options.skip_3d_stereocenters = c.skip3d;
        options.ignore_bad_valence = c.ignoreBadValence;
        options.treat_x_as_pseudoatom = c.treatXAsPseudoatom;
        loader.setOptions(options);
        const LoaderOptions back = loader.getOptions();
        EXPECT_FALSE(back.skip_3d_stereocenters);
        EXPECT_EQ(back.ignore_bad_valence, c.ignoreBadValence);
        EXPECT_EQ(back.treat_x_as_pseudoatom, c.treatXAsPseudoatom);
    }
}

// The properties handed to loadReaction take the place of those the reaction had, and are not
// merged with them.
TEST(RxnfileLoaderTest, PropertiesReplaceTheReactionsOwn)
{
    Reaction source;
    loadRsmiles("C>>O", source);
    const std::string file = rxnfileOf(source, 1);
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> given;
    };
    // The second case passes no properties at all: "old" has to go even then, leaving a size of 0.
    const Case cases[] = {{{{"yield", "80%"}, {"id", "R1"}}}, {{}}};
    for (const Case& c : cases)
    {
        PropertiesMap properties;
        for (const auto& entry : c.given)
            properties.insert(entry.first, entry.second);
        Reaction rxn;
        rxn.properties().insert("old", "gone");
        BufferScanner scanner(file.data(), static_cast<int>(file.size()));
        RxnfileLoader(scanner).loadReaction(rxn, properties);
        // The size check finds entries that are neither "old" nor among the given ones.
        EXPECT_EQ(rxn.properties().size(), static_cast<int>(c.given.size()));
        EXPECT_FALSE(rxn.properties().contains("old"));
        for (const auto& entry : c.given)
            EXPECT_STREQ(rxn.properties().at(entry.first), entry.second);
    }
}
