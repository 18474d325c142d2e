// ReactionAutoLoader: which reader each input reaches (hint x input x query), the
// refusals of formats that give no query or are not read yet, and the load into a given
// reaction.
#include <gtest/gtest.h>

#include <string>

#include "base/array.h"
#include "base/base64.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "cml_test_support.h"
#include "formats/reaction_auto_loader.h"
#include "formats/rxnfile_loader.h"
#include "formats/ycr_saver.h"
#include "formats_test_support.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction_test_support.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::gzipText;
    using formats_test_support::base64;
    using formats_test_support::linePacked;

    // Read during static initialisation. The RDF sample further down is built from this string, so
    // it has to be defined before that one.
    const std::string rxnfile = cml_test_support::readFile(testData("/reaction/oxidation_v2000.rxn"));

    // The YCR container of a reaction read from text.
    std::string ycrOf(const std::string& text)
    {
        // The text goes through a real reaction and the saver, so the container should load with
        // the same sides and atom counts as the Rxnfile, "1:3 2:2 16:1".
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        Reaction rxn;
        RxnfileLoader(scanner).loadReaction(rxn);
        std::string out;
        StringOutput output(out);
        YcrSaver(output).saveReaction(rxn);
        return out;
    }
    const std::string cml = cml_test_support::readFile(testData("/cml/esterification.cml"));
    const std::string rdf = "$RDFILE 1\n$DATM 01/01/25 00:00\n$RFMT\n" + rxnfile;
    // The length is given because the literal holds zero bytes. Built from the bare pointer, the
    // string would stop at the first of them and keep 12 of the 22 bytes.
    const std::string cdx = std::string("VjCD0100\x04\x03\x02\x01\0\0\0\0\0\0\0\0\0\0", 22);

    // Per molecule "side:atoms", or the error's message.
    std::string outcome(const std::string& input, const char* hint, bool query)
    {
        try
        {
            Array<char> data;
            // Copied by size and not as a C string, since gzip, YCR and CDX input can hold zero
            // bytes.
            data.copy(input.data(), static_cast<int>(input.size()));
            ReactionAutoLoader binary(data);
            // The hint is a public field that the load consults, so it must be set before
            // loadReaction(). An empty string is the table's way of giving no hint.
            binary.input_format = hint;
            // This overload creates the reaction itself, as a plain or a query one according to
            // the flag, and the caller owns the result.
            std::unique_ptr<BaseReaction> rxn = binary.loadReaction(query);
            // A mismatch here is recorded without leaving the function, so the molecule summary is
            // still built and compared by the caller.
            EXPECT_EQ(rxn->isQueryReaction(), query);
            std::string out;
            for (int i = rxn->begin(); i < rxn->end(); i = rxn->next(i))
            {
                if (!out.empty())
                    out += ' ';
                // For example, "1:3 2:2 16:1" is a reactant of three atoms, a product of two and
                // an agent of one.
                out += std::to_string(rxn->getSideType(i)) + ":" + std::to_string(rxn->getBaseMolecule(i).vertexCount());
            }
            return out;
        }
        catch (Exception& e)
        {
            // Returning the message lets one expected column describe both loads and refusals. The
            // text is copied into the returned string before the exception object goes away.
            return e.message();
        }
    }
}

TEST(ReactionAutoLoaderTest, HandsEachInputToItsReader)
{
    // The rows also fix which evidence wins. A YCR signature beats the hint "smi", while the hints
    // "cml" and "dov" on "C>>O" lead to a complaint from the hinted format. Wrappers are peeled
    // first: base64 around gzip loads, but five gzip layers exceed the bound of four.
    // "[C;R]>>[O;H1]" loads as a query and fails as a plain reaction. A second line of text rules
    // out SMILES, and what nothing else claims ends at the Rxnfile reader with its bad header
    // message.
    const struct Case
    {
        const char* behaviour;
        const char* hint;
        std::string input;
        bool query;
        const char* expected; // a trailing "*" matches any rest
    } cases[] = {
        {"Rxnfile", "", rxnfile, false, "1:3 2:2 16:1"},
        {"Rxnfile as query", "", rxnfile, true, "1:3 2:2 16:1"},
        {"Rxnfile hint", "rxn", rxnfile, false, "1:3 2:2 16:1"},
        {"gzip Rxnfile", "", gzipText(rxnfile), false, "1:3 2:2 16:1"},
        {"base64 of gzip of an Rxnfile", "", base64(gzipText(rxnfile)), false, "1:3 2:2 16:1"},
        {"base64:: of gzip of an Rxnfile, as query", "", "base64::" + base64(gzipText(rxnfile)), true, "1:3 2:2 16:1"},
        {"line-packed Rxnfile", "", linePacked(rxnfile), false, "1:3 2:2 16:1"},
        {"gzip nested past the bound", "", gzipText(gzipText(gzipText(gzipText(gzipText("C>>O"))))), false,
         "reaction auto loader: gzip input is nested more than 4 levels deep"},
        {"YCR", "", ycrOf(rxnfile), false, "1:3 2:2 16:1"},
        {"YCR whatever the hint", "smi", ycrOf(rxnfile), false, "1:3 2:2 16:1"},
        {"damaged YCR", "", "YCR\x01\x02\x03", false, "scanner: *"},
        {"damaged YCR version 2 whatever the hint", "smi", "YR2\x01\x02\x03", false, "scanner: *"},
        {"YCR asked as a query", "", "YCR\x01\x02\x03", true, "reaction auto loader: cannot load query reaction from YCR format"},
        {"CML", "", cml, false, "1:4 1:3 2:6 2:1 16:1"},
        {"CML with hint", "chemical/x-cml", cml, false, "1:4 1:3 2:6 2:1 16:1"},
        {"gzip CML", "", gzipText(cml), false, "1:4 1:3 2:6 2:1 16:1"},
        {"CML after white space", "", "  \n" + cml, false, "1:4 1:3 2:6 2:1 16:1"},
        {"CML asked as a query", "", cml, true, "reaction auto loader: CML queries not supported"},
        {"CML hint without a reaction", "cml", "C>>O", false,
         "reaction auto loader: expected '<reaction' tag for CML format but not found"},
        {"malformed CML", "", "<reaction><reactantList></reaction>", false, "reaction CML loader: XML parsing error: *"},
        {"one-line reaction SMILES", "", "CCO>>CC=O", false, "1:3 2:3"},
        {"one-line reaction SMILES with its line feed", "smi", "CCO.[Na+]>>CC=O\n", false, "1:3 1:1 2:3"},
        {"two-line reaction SMILES is no SMILES", "", "CCO>>CC=O\nCC>>C\n", false, "RXN loader: bad header *"},
        {"reaction SMILES as query", "", "CCO>>CC=O", true, "1:3 2:3"},
        {"the SMARTS retry", "", "[C;R]>>[O;H1]", true, "1:1 2:1"},
        {"SMARTS hint", "smarts", "[C;R]>>[O;H1]", true, "1:1 2:1"},
        {"SMARTS that is no SMILES, plain", "", "[C;R]>>[O;H1]", false, "SMILES loader: *"},
        {"RDF", "", rdf, false, "reaction auto loader: RDF input is not supported"},
        {"RDF asked as a query", "", rdf, true, "reaction auto loader: RDF queries not supported"},
        {"CDX", "", cdx, false, "reaction auto loader: CDX input is not supported"},
        {"CDX asked as a query", "", cdx, true, "reaction auto loader: CDX queries not supported yet"},
        {"CDXML", "", "<?xml version=\"1.0\"?>\n<CDXML><page/></CDXML>\n", false,
         "reaction auto loader: CDXML input is not supported"},
        {"editor JSON", "", "{\"root\": {\"nodes\": [{\"type\": \"arrow\"}]}}", false,
         "reaction auto loader: DOV JSON input is not supported"},
        {"editor JSON hint without a document", "dov", "C>>O", false,
         "reaction auto loader: Input is not a valid JSON object expected for dov format"},
        {"nothing recognised on several lines", "", "hello\nworld\n", false, "RXN loader: bad header *"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.behaviour) + (c.query ? " (query)" : ""));
        const std::string result = outcome(c.input, c.hint, c.query);
        const std::string expected = c.expected;
        // back() needs a non-empty string, so no row may leave the expected text blank. With the
        // star, "scanner: *" compares the first nine characters; a shorter result is cut to what
        // it has and fails the comparison without throwing.
        if (expected.back() == '*')
            EXPECT_EQ(result.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << result;
        else
            EXPECT_EQ(result, expected);
    }
}

TEST(ReactionAutoLoaderTest, LoadsIntoTheGivenReaction)
{
    {
        // This constructor takes a C string, so it suits text input without zero bytes. No hint is
        // set, and the format has to be found from the content.
        ReactionAutoLoader loader(cml.c_str());
        Reaction rxn;
        loader.loadReaction(rxn);
        EXPECT_STREQ(rxn.name.ptr(), "esterification");
        // Agrees with the table above, where the same file gives "1:4 1:3" for its reactants and
        // one entry on side 16.
        EXPECT_EQ(rxn.reactantsCount(), 2);
        EXPECT_EQ(rxn.catalystCount(), 1);
    }
    {
        // As the table shows, this text is refused as plain SMILES, so loading it here proves that
        // the SMARTS retry also works when the caller supplies the reaction.
        ReactionAutoLoader loader("[C;R]>>[O;H1]");
        QueryReaction rxn;
        loader.loadQueryReaction(rxn);
        EXPECT_EQ(rxn.reactantsCount(), 1);
        EXPECT_EQ(rxn.productsCount(), 1);
    }
    {
        ReactionAutoLoader loader("c1ccccc1>>C1CCCCC1");
        // Has to be set before the load, since the conversion is part of loading.
        loader.dearomatize_on_load = true;
        std::unique_ptr<BaseReaction> rxn = loader.loadReaction(false);
        BaseMolecule& benzene = rxn->getBaseMolecule(rxn->reactantBegin());
        // The lower-case ring is read as aromatic. Once converted to alternating single and double
        // bonds, none of its bonds may still have order 4.
        for (int b = benzene.edgeBegin(); b != benzene.edgeEnd(); b = benzene.edgeNext(b))
            EXPECT_NE(benzene.getBondOrder(b), 4);
    }
}

TEST(ReactionAutoLoaderTest, PassesItsOptionsOn)
{
    ReactionAutoLoader loader("C>>O");
    LoaderOptions options;
    options.ignore_bad_valence = true;
    // Set on purpose although it is expected to be lost: the last check shows that this loader
    // does not hand the option back.
    options.skip_3d_stereocenters = true;
    options.stereocenters_options.ignore_errors = true;
    loader.setOptions(options);
    const LoaderOptions back = loader.getOptions();
    EXPECT_TRUE(back.ignore_bad_valence);
    EXPECT_TRUE(back.stereocenters_options.ignore_errors);
    EXPECT_FALSE(back.skip_3d_stereocenters);
}
