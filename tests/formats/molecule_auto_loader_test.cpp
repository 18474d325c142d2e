/*
 * Feeds molecule text in many formats, plain or wrapped in gzip, base64 or line packing, to the
 * auto loader and checks the atom count or the error text. Fixture strings and small encoders
 * build the inputs; the table from cases() runs through load(), which turns an exception into a
 * string, and matches() compares that string with the expected one. The later tests use the loader
 * and its static helpers directly: data items of SD records, gzip limits, format hints, unpacking,
 * raw reading and the options record. Fixtures are initialized in order of definition, so a string
 * built from others must stay below them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array.h"
#include "base/base64.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molecule_auto_loader.h"
#include "formats_test_support.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using formats_test_support::gzipText;

    // Takes the bytes by pointer and length and copies the result out by its size, so gzip data
    // with zero bytes inside is encoded whole.
    std::string base64(const std::string& bytes)
    {
        Array<char> out;
        Base64::encode(bytes.data(), static_cast<int>(bytes.size()), out);
        return std::string(out.ptr(), out.size());
    }

    // Line-packed form: every line is one length byte and its characters.
    std::string linePacked(const std::string& text)
    {
        std::string out;
        size_t at = 0;
        while (at < text.size())
        {
            // An empty line gives end == at, which packs as a lone zero length byte. The fixtures
            // contain such lines in their headers, so records of length 0 are covered too.
            size_t end = text.find('\n', at);
            // A last line without a line feed runs to the end of the text; at then becomes size +
            // 1 and the loop stops. Text that does end in a line feed gets no extra empty record.
            if (end == std::string::npos)
                end = text.size();
            // The length has to fit one byte, so a line of more than 255 characters would wrap and
            // garble the records after it. "M  END" is stored as the byte 6 and its six
            // characters.
            out.push_back(static_cast<char>(end - at));
            out += text.substr(at, end - at);
            at = end + 1;
        }
        return out;
    }

    // Three atoms and two bonds, so a load that yields 3 has read this record. The text opens with
    // a line feed because the first of the three header lines is blank; dropping it would shift
    // the counts line out of fourth place.
    const std::string ethanol = "\n  test\n\n"
                                "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                                "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                "    2.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                "  1  2  1  0\n"
                                "  2  3  1  0\n"
                                "M  END\n";

    // One atom and no bonds: its atom count differs from that of ethanol, so the two records can
    // be told apart and their sum is unique among the fixtures.
    const std::string water = "\n  test\n\n"
                              "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                              "M  END\n";

    // Two SD records, each closed by $$$$ and carrying an ID item. Merged they give 3 + 1 = 4
    // atoms, while reading just one of them would give 3 or 1.
    const std::string sdTwo = ethanol + "> <ID>\none\n\n$$$$\n" + water + "> <ID>\ntwo\n\n$$$$\n";

    const char* const prefix = "molecule auto loader: ";

    // Marks an expected message as raised or wrapped by the loader itself. Rows without this
    // prefix expect the error of an inner reader or scanner to come through unchanged.
    std::string withPrefix(const std::string& text)
    {
        return prefix + text;
    }

    struct Result
    {
        // Stays -1 when the load throws. Zero cannot serve as the failure value, because a CML
        // document with an empty molecule loads with 0 atoms.
        int atoms = -1;
        std::string error;
    };

    // Runs one load and folds both outcomes into a Result: on success the atom count with an empty
    // error, on failure -1 with the message. Exceptions of other types are not caught here and
    // fail the test.
    Result load(const std::string& input, const std::string& hint, bool query)
    {
        Result result;
        // The length is passed explicitly because gzip, CDX and YCM inputs hold zero bytes, which
        // would cut a C string short.
        BufferScanner scanner(input.data(), static_cast<int>(input.size()));
        MoleculeAutoLoader loader(scanner);
        // The hint is handed over as written in the table, MIME types included, so the rows with
        // "chemical/..." hints also cover their translation by the loader.
        loader.input_format = hint;
        try
        {
            if (query)
            {
                QueryMolecule mol;
                loader.loadQueryMolecule(mol);
                // Reached only when the load has returned, so a count of 0 or more proves that
                // nothing was thrown.
                result.atoms = mol.vertexCount();
            }
            else
            {
                Molecule mol;
                loader.loadMolecule(mol);
                result.atoms = mol.vertexCount();
            }
        }
        catch (Exception& e)
        {
            result.error = e.message();
        }
        return result;
    }

    // atoms >= 0: the load succeeds with that many atoms. Otherwise error is the message, or
    // its beginning when it ends with '*' (messages of the readers behind the detector).
    struct Case
    {
        // Shown through SCOPED_TRACE when a row fails, so it should name the row uniquely.
        const char* behaviour;
        const char* hint;
        // A std::string rather than a char pointer, so that a row can carry zero bytes together
        // with its length.
        std::string input;
        bool query;
        int atoms;
        std::string error;
    };

    // Shared by the blank-input rows and by the test of the inflation limit, where a text of
    // nothing but spaces has to be reported the same way after unpacking.
    const std::string blankError = withPrefix("input is empty or holds only white space");

    // The table is a function-local static, built on the first call. That call comes from a test
    // body, when the namespace-level strings it copies are already initialized.
    const std::vector<Case>& cases()
    {
        // Inputs with embedded zeros give their length by hand, for instance 4 + 15 = 19 for the
        // broken gzip and 8 + 4 + 10 = 22 for CDX; change it along with the literal. The
        // byte-order mark is a separate literal because the C of "CCO" is a hex digit and would be
        // drawn into the \xBF escape. For the JSON depth the outer object counts as well: 127
        // arrays make 128 levels and are accepted, 128 arrays make 129 and are not.
        static const std::vector<Case> table = {
            {"SMILES", "", "CCO", false, 3, ""},
            {"SMILES with one line feed is one line", "", "CCO\n", false, 3, ""},
            {"SMILES with two line feeds goes to the SD step", "", "CCO\n\n", false, -1, "scanner: appendLine(): end of stream"},
            {"SMILES made of base64 characters", "", "c1ccccc1", false, 6, ""},
            {"eight-atom chain of base64 characters", "", "CCCCCCCC", false, 8, ""},
            {"SMILES after a byte-order mark", "", "\xEF\xBB\xBF" "CCO", false, 3, ""},
            {"SMILES hint", "smi", "CCO", false, 3, ""},
            {"SMILES MIME type", "chemical/x-daylight-smiles", "CCO", false, 3, ""},
            {"bad SMILES without hint is wrapped", "", "C1CC(", false, -1, withPrefix("SMILES loader: *")},
            {"bad SMILES with hint passes unchanged", "smi", "C1CC(", false, -1, "SMILES loader: *"},
            {"query SMILES", "", "CC[N+]", true, 3, ""},
            {"SMARTS through the query fallback", "", "[#6;R]~[#7]", true, 2, ""},
            {"Molfile", "", ethanol, false, 3, ""},
            {"Molfile as query", "", ethanol, true, 3, ""},
            {"Molfile with hint", "mol", ethanol, false, 3, ""},
            {"SD text of two records is merged", "", sdTwo, false, 4, ""},
            {"SD hint", "chemical/x-sdf", sdTwo, false, 4, ""},
            {"line-packed Molfile", "", linePacked(ethanol), false, 3, ""},
            {"line-packed Molfile with hint", "mol", linePacked(ethanol), true, 3, ""},
            {"gzip Molfile", "", gzipText(ethanol), false, 3, ""},
            {"gzip SMILES", "", gzipText("CCO"), false, 3, ""},
            {"gzip inside gzip", "", gzipText(gzipText("CCO")), false, 3, ""},
            {"gzip SD text", "", gzipText(sdTwo), false, 4, ""},
            {"base64 gzip Molfile", "", base64(gzipText(ethanol)), false, 3, ""},
            {"base64:: gzip Molfile", "", "base64::" + base64(gzipText(ethanol)), false, 3, ""},
            {"base64 over several lines", "", [] {
                 std::string text = base64(gzipText(ethanol));
                 // Breaks the text into lines of 40 characters. The step is 41 because each
                 // inserted line feed takes a place too: the first goes in at 40, the next line
                 // covers 41 to 80, and the second goes in at 81. The size is read again on each
                 // pass since the text grows.
                 for (size_t i = 40; i < text.size(); i += 41)
                     text.insert(i, "\n");
                 return text;
             }(), false, 3, ""},
            {"base64:: plain Molfile is read as text", "", "base64::" + base64(ethanol), false, -1,
             withPrefix("SMILES loader: *")},
            {"broken gzip", "", std::string("\x1F\x8B\x08\x00garbage-garbage", 19), false, -1, "GZip scanner: *"},
            {"white space only", "", "   ", false, -1, blankError},
            {"white space over several lines", "", " \n\t\n  \n", false, -1, blankError},
            {"empty input", "", "", false, -1, blankError},
            {"empty input, query", "", "", true, -1, blankError},
            {"gzip white space", "", gzipText(" \n \n"), false, -1, blankError},
            {"byte-order mark and white space", "", "\xEF\xBB\xBF \n \n", false, -1, blankError},
            {"SMILES hint over several lines", "smi", "CCO\nCC\n", false, -1,
             withPrefix("Provided structure is not a single line but smi was expected")},
            {"InChI hint over several lines", "inchi", "InChI=1S/H2O/h1H2\n\n", false, -1,
             withPrefix("Provided structure is not a single line but inchi was expected")},
            {"SMARTS hint goes to the SD step", "smarts", "CCO", true, -1, "scanner: appendLine(): end of stream"},
            {"Molfile hint on SMILES goes to the SD step", "mol", "CCO", false, -1, "scanner: appendLine(): end of stream"},
            {"CDX", "", std::string("VjCD0100\x04\x03\x02\x01\0\0\0\0\0\0\0\0\0\0", 22), false, -1,
             withPrefix("CDX input is not supported")},
            {"base64 CDX", "", base64(std::string("VjCD0100\x04\x03\x02\x01\0\0\0\0\0\0\0\0\0\0", 22)), false,
             -1, withPrefix("CDX input is not supported")},
            {"YCM", "", "YCM\x01\x02\x03", false, -1, "CMF loader: cannot decode bond: code 3"},
            {"YCM version 2", "", "YM2\x01\x02\x03", false, -1, "CMF loader: cannot decode bond: code 3"},
            {"YCM ethanol", "", std::string("YM2\0\x06\x79\x06\x79\x08\xE0", 10), false, 3, ""},
            {"YCM version 1 ethanol", "", std::string("YCM\0\x06\x79\x06\x79\x08\xE0", 10), false, 3, ""},
            {"YCM is not tried for a query", "", "YCM\x01\x02\x03", true, -1, withPrefix("element: *")},
            {"CML", "", "<?xml version=\"1.0\"?>\n<cml><molecule id=\"m\"/></cml>\n", false, 0, ""},
            {"CML after white space", "cml", "  <molecule/>", true, 0, ""},
            {"CML with atoms", "", "<cml><molecule><atomArray><atom id=\"a1\" elementType=\"O\"/></atomArray></molecule></cml>",
             false, 1, ""},
            {"malformed CML", "", "<molecule><atomArray></molecule>", false, -1, "CML loader: XML parsing error: *"},
            {"CML hint without the tag", "cml", "CCO", false, -1,
             withPrefix("expected '<molecule' tag for CML format but not found")},
            {"CDXML", "", "<?xml version=\"1.0\"?>\n<CDXML><page/></CDXML>\n", false, -1,
             withPrefix("CDXML input is not supported")},
            {"CDXML hint without the tag", "chemical/x-cdxml", "CCO", false, -1,
             withPrefix("expected 'CDXML' tag for CDXML format but not found")},
            {"editor JSON", "", "{\"root\": {\"nodes\": []}}", false, -1, withPrefix("DOV JSON input is not supported")},
            {"editor JSON hint", "dov", "{\"root\": {\"nodes\": []}}", true, -1,
             withPrefix("DOV JSON input is not supported")},
            // The SMILES reader stops at the blank and reads nothing.
            {"editor JSON after white space is not taken", "", " {\"root\": {\"nodes\": []}}", false, 0, ""},
            {"malformed JSON is not taken", "", "{\"root\": {\"nodes\": [}", false, -1, withPrefix("SMILES loader: *")},
            {"deeply nested JSON is not taken", "", "{\"root\":1,\"nodes\":" + std::string(100000, '['), false, -1,
             withPrefix("SMILES loader: *")},
            {"editor JSON with every kind of value", "",
             "{\"root\": {\"nodes\": [1.5e3, -0, true, false, null, \"\\u00e9\\ud83d\\ude00\\n\"]}}", false, -1,
             withPrefix("DOV JSON input is not supported")},
            {"editor JSON nested as deep as the probe reads", "",
             "{\"root\":1,\"nodes\":" + std::string(127, '[') + std::string(127, ']') + "}", false, -1,
             withPrefix("DOV JSON input is not supported")},
            // Deeper documents are no editor documents; the probe stops reading them.
            {"JSON nested deeper than the probe reads is not taken", "",
             "{\"root\":1,\"nodes\":" + std::string(128, '[') + std::string(128, ']') + "}", false, -1,
             withPrefix("SMILES loader: *")},
            {"JSON whose root member is not at the top is not taken", "", "{\"a\": {\"root\": 1}, \"nodes\": 1}",
             false, -1, withPrefix("SMILES loader: *")},
            {"JSON with text after the document is not taken", "", "{\"root\": 1, \"nodes\": 1} x", false, -1,
             withPrefix("SMILES loader: *")},
            {"JSON with a number too large for a double is not taken", "", "{\"root\": 1e400, \"nodes\": 1}",
             false, -1, withPrefix("SMILES loader: *")},
            {"JSON with a broken surrogate pair is not taken", "", "{\"root\": \"\\ud800\", \"nodes\": 1}",
             false, -1, withPrefix("SMILES loader: *")},
            {"JSON hint without a document", "dov", "CCO", false, -1,
             withPrefix("expected JSON with 'root' member for DOV format")},
            {"RNA", "", "RNA:ACGU", false, -1, withPrefix("RNA sequence input is not supported")},
            {"DNA", "smi", "DNA:ACGT", false, -1, withPrefix("DNA sequence input is not supported")},
            {"IDT", "", "IDT:ACGT", false, -1, withPrefix("IDT sequence input is not supported")},
            {"HELM", "", "HELM:PEPTIDE1{A}$$$$V2.0", false, -1, withPrefix("HELM sequence input is not supported")},
            {"PEPTIDE", "", "PEPTIDE:ACDE", false, -1, withPrefix("PEPTIDE sequence input is not supported")},
            {"PEPTIDE prefix alone goes on", "", "PEPTIDE:", false, -1, withPrefix("element: *")},
            {"InChI", "", "InChI=1S/H2O/h1H2 water", false, -1, withPrefix("InChI input is not supported")},
            {"InChI for a query", "", "InChI=1S/H2O/h1H2", true, -1,
             withPrefix("InChI input doesn't support query molecules")},
            {"InChI hint without the prefix", "inchi", "CCO", false, -1,
             withPrefix("expected 'InChI=' prefix for InChI format but not found")},
            {"unknown hint goes to the SD step", "xyz", "CCO", false, -1, "scanner: appendLine(): end of stream"},
        };
        return table;
    }

    // Compares whole messages unless the expectation ends in '*', which makes it a prefix test.
    // "SMILES loader: *" thus accepts whatever detail the reader adds after the colon and the
    // blank.
    bool matches(const std::string& message, const std::string& expected)
    {
        // The emptiness check must come first, since back() on an empty string is undefined. A
        // message shorter than the prefix compares as different, so an empty message does not pass
        // for a starred expectation.
        if (!expected.empty() && expected.back() == '*')
            return message.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
        return message == expected;
    }
}

TEST(MoleculeAutoLoaderTest, DetectsTheInputFormat)
{
    for (const Case& c : cases())
    {
        // Names the row and tells query loads from plain ones in the failure output.
        SCOPED_TRACE(std::string(c.behaviour) + (c.query ? " (query)" : ""));
        const Result result = load(c.input, c.hint, c.query);
        if (c.atoms >= 0)
        {
            // Checked before the count so that an unexpected failure prints its message and not
            // just -1 against the expected number.
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(result.atoms, c.atoms);
        }
        else
        {
            // A load that succeeds against expectation leaves the error empty and fails here too,
            // because the failing rows all expect some text. The message is streamed since
            // EXPECT_TRUE alone would print just false.
            EXPECT_TRUE(matches(result.error, c.error)) << result.error;
        }
    }
}

TEST(MoleculeAutoLoaderTest, KeepsDataItemsOfSdRecords)
{
    {
        const std::string input = ethanol + "> <ID>\none\n\n$$$$\n";
        // This constructor gets a bare pointer without a length, which suits text free of zero
        // bytes; the gzip block below passes an Array instead.
        MoleculeAutoLoader loader(input.c_str());
        Molecule mol;
        loader.loadMolecule(mol);
        EXPECT_EQ(mol.vertexCount(), 3);
        EXPECT_STREQ(loader.properties.at("ID"), "one");
        // With a single record the data items are found in the loader's properties and the
        // molecule's own table stays empty. The next block shows the difference for several
        // records.
        EXPECT_EQ(mol.properties().size(), 0);
    }
    {
        MoleculeAutoLoader loader(sdTwo.c_str());
        Molecule mol;
        loader.loadMolecule(mol);
        ASSERT_EQ(mol.vertexCount(), 4);
        // After several records the loader's properties hold the items of the last one read.
        EXPECT_STREQ(loader.properties.at("ID"), "two");
        // The keys 0 and 3 match the first atom of each record in the merged molecule: ethanol
        // takes atoms 0 to 2 and water atom 3. The assertions end the test before at() is asked
        // for an absent key.
        ASSERT_NE(mol.properties().findValue(0), nullptr);
        ASSERT_NE(mol.properties().findValue(3), nullptr);
        EXPECT_STREQ(mol.properties().at(0).at("ID"), "one");
        EXPECT_STREQ(mol.properties().at(3).at("ID"), "two");
    }
    {
        // Several records replace what the molecule held, as one record does.
        Molecule mol;
        // Puts five carbons into the molecule first. If the merge appended to them, the count
        // below would be 9 instead of 4.
        MoleculeAutoLoader first("CCCCC");
        first.loadMolecule(mol);
        MoleculeAutoLoader loader(sdTwo.c_str());
        loader.loadMolecule(mol);
        EXPECT_EQ(mol.vertexCount(), 4);
    }
    {
        const std::string input = gzipText(ethanol + "> <ID>\nzipped\n\n$$$$\n");
        // Compressed data may contain zero bytes, so it travels in an Array with its length, not
        // as a C string.
        Array<char> bytes;
        bytes.copy(input.data(), static_cast<int>(input.size()));
        MoleculeAutoLoader loader(bytes);
        Molecule mol;
        loader.loadMolecule(mol);
        EXPECT_EQ(mol.vertexCount(), 3);
        EXPECT_STREQ(loader.properties.at("ID"), "zipped");
    }
}

// Tests both limits from both sides: one byte or one layer too many gives an error, while the
// exact maximum is still read. The oversized input is made of spaces, which compress to a small
// gzip text.
TEST(MoleculeAutoLoaderTest, BoundsGzipInflation)
{
    struct LimitCase
    {
        const char* behaviour;
        std::string input;
        // Matched exactly, so the numbers in the messages are part of the check. The first one,
        // 67108864, is 64 * 1024 * 1024 and has to change together with MAX_INFLATED_SIZE.
        std::string error;
    } limits[] = {
        {"inflated size above the limit", gzipText(std::string(MoleculeAutoLoader::MAX_INFLATED_SIZE + 1, ' ')),
         withPrefix("gzip input inflates to more than 67108864 bytes")},
        {"too many gzip layers", gzipText(gzipText(gzipText(gzipText(gzipText("CCO"))))),
         withPrefix("gzip input is nested more than 4 levels deep")},
    };
    for (const auto& c : limits)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(load(c.input, "", false).error, c.error);
    }
    // Exactly at the limit the inflated input is read (and found blank).
    EXPECT_EQ(load(gzipText(std::string(MoleculeAutoLoader::MAX_INFLATED_SIZE, ' ')), "", false).error, blankError);
    // Four layers are the deepest nesting accepted; the failing row above has five.
    EXPECT_EQ(load(gzipText(gzipText(gzipText(gzipText("CCO")))), "", false).atoms, 3);
}

// Listed MIME types become short names, while an unknown "chemical/x-" type or an empty hint
// becomes "auto". Other strings pass unchanged, and the comparison respects case: "CHEMICAL/X-SDF"
// is not translated.
TEST(MoleculeAutoLoaderTest, NormalizesFormatHints)
{
    struct HintCase
    {
        const char* hint;
        const char* normalized;
    } hints[] = {
        {"chemical/x-mdl-molfile", "mol"}, {"chemical/x-mdl-rxnfile", "rxn"},
        {"chemical/x-daylight-smiles", "smi"}, {"chemical/x-daylight-smarts", "smarts"},
        {"chemical/x-velmor-dov", "dov"}, {"chemical/x-cml", "cml"},
        {"chemical/x-cdxml", "cdxml"}, {"chemical/x-sdf", "sdf"},
        {"chemical/x-unknown", "auto"}, {"chemical/x-iupac", "auto"},
        {"auto", "auto"}, {"", "auto"},
        {"CHEMICAL/X-SDF", "CHEMICAL/X-SDF"}, {"mol", "mol"}, {"inchi", "inchi"},
    };
    for (const auto& c : hints)
        EXPECT_EQ(MoleculeAutoLoader::normalizeInputFormat(c.hint), c.normalized) << c.hint;
}

// Calls the unpacking probe directly. Accepted data comes out as text with a line feed after each
// record; what follows the "M  END" record decides whether reading stops, goes on or fails.
TEST(MoleculeAutoLoaderTest, RebuildsLinePackedMolfiles)
{
    // A complete packed end record: the byte 6 and the six characters of "M  END". Most rows
    // append to it to vary what comes after.
    const std::string end = std::string("\x06") + "M  END";
    struct PackedCase
    {
        const char* behaviour;
        std::string input;
        bool accepted;
        // Compared only when the row is accepted; rejected rows leave it empty and do not look at
        // the output.
        std::string text;
    } packed[] = {
        {"end line then end of data", end, true, "M  END\n"},
        {"length byte 91 at the start", std::string("\x5B") + "M  END", false, ""},
        {"length byte 91 after the end line", end + "\x5B", true, "M  END\n"},
        {"other record after the end line is not taken", end + "\x02" + "ab", true, "M  END\n"},
        {"Rxnfile records continue", end + "\x04$MOL" + "\x08$END MOL", true, "M  END\n$MOL\n$END MOL\n"},
        {"end of data inside a record", end + "\x09$END", false, ""},
        {"no end line", std::string("\x03") + "abc", false, ""},
        {"plain Molfile text", ethanol, false, ""},
        {"empty input", "", false, ""},
    };
    for (const auto& c : packed)
    {
        SCOPED_TRACE(c.behaviour);
        BufferScanner scanner(c.input.data(), static_cast<int>(c.input.size()));
        Array<char> out;
        EXPECT_EQ(MoleculeAutoLoader::tryMDLCT(scanner, out), c.accepted);
        // The probe has to put the scanner back at the start whether it accepts or not, so that
        // whatever reads the input next sees it from the first byte.
        EXPECT_EQ(scanner.tell(), 0);
        if (c.accepted)
        {
            // The comparison uses the full size of the output, so it also shows that no closing
            // zero is added here, unlike in readAllDataToString.
            EXPECT_EQ(std::string(out.ptr(), out.size()), c.text);
        }
    }
}

// Plain data is copied and gzip data is inflated by the same call. The one-byte row covers input
// too short to hold even the two-byte gzip signature.
TEST(MoleculeAutoLoaderTest, ReadsAllDataInflatingGzip)
{
    struct ReadCase
    {
        const char* behaviour;
        std::string input;
        std::string text;
    } reads[] = {
        {"one byte", "x", "x"},
        {"plain text", "CCO\nCC", "CCO\nCC"},
        {"gzip text", gzipText("CCO\nCC"), "CCO\nCC"},
    };
    for (const auto& c : reads)
    {
        SCOPED_TRACE(c.behaviour);
        BufferScanner scanner(c.input.data(), static_cast<int>(c.input.size()));
        Array<char> out;
        MoleculeAutoLoader::readAllDataToString(scanner, out);
        // The closing zero is counted in the size of the output, so a caller that wants the text
        // length has to subtract one.
        EXPECT_EQ(std::string(out.ptr(), out.size()), c.text + std::string(1, '\0'));
    }
}

TEST(MoleculeAutoLoaderTest, ExchangesTheOptionsRecord)
{
    // The molecule text is only there to construct the loader; nothing is loaded in this test.
    MoleculeAutoLoader loader("CCO");
    EXPECT_FALSE(loader.getOptions().ignore_bad_valence);
    LoaderOptions options;
    options.stereocenters_options.ignore_errors = true;
    // Any value other than the default would do to show the copy; the cast avoids depending on an
    // enumerator name.
    options.valence_mode = static_cast<ValenceMode>(1);
    options.ignore_bad_valence = true;
    options.assume_chiral_flag = true;
    options.tolerate_query_features = true;
    options.skip_3d_stereocenters = true;
    options.treat_x_as_pseudoatom = true;
    loader.setOptions(options);
    const LoaderOptions back = loader.getOptions();
    EXPECT_TRUE(back.stereocenters_options.ignore_errors);
    // This field was left untouched in the record, so it shows that setting its neighbour does not
    // spill over.
    EXPECT_FALSE(back.stereocenters_options.bidirectional_mode);
    EXPECT_EQ(static_cast<int>(back.valence_mode), 1);
    EXPECT_TRUE(back.ignore_bad_valence && back.assume_chiral_flag && back.tolerate_query_features &&
                back.skip_3d_stereocenters && back.treat_x_as_pseudoatom);
    // These two loader settings were not assigned through the record and must still have their
    // initial values after setOptions.
    EXPECT_FALSE(loader.ignore_cistrans_errors);
    EXPECT_EQ(loader.abs_stereo_override, 0);
}
