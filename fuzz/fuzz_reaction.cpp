// Fuzz target: reaction SMILES, reaction SMARTS and Rxnfiles. An input beginning with
// "$RXN" is read as an Rxnfile (a reaction and a query reaction), anything else as reaction
// SMILES and as reaction SMARTS. Whatever loads is written as reaction SMILES (SMARTS for
// queries) and as an Rxnfile, and each text is read back; failing to read our own output
// aborts with the text and the error. Errors of the first load and writers refusing a
// reaction are fine.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/reaction_smiles_saver.h"
#include "formats/rxnfile_loader.h"
#include "formats/rxnfile_saver.h"
#include "fuzz_input.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    // Our own text read back through read (a function of a scanner); any error aborts.
    template <typename Read>
    void readBack(const char* writer, const std::string& text, Read read)
    {
        try
        {
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            read(scanner);
        }
        catch (Exception& e)
        {
            zolta_fuzz::unreadable(writer, text, e);
        }
    }

    void writeAndReadBack(Reaction& rxn)
    {
        std::string smiles;
        if (zolta_fuzz::written(smiles, [&](Output& out) { RSmilesSaver(out).saveReaction(rxn); }))
            readBack("reaction SMILES", smiles, [](Scanner& scanner) {
                Reaction back;
                RSmilesLoader(scanner).loadReaction(back);
            });
        std::string rxnfile;
        if (zolta_fuzz::written(rxnfile, [&](Output& out) {
                RxnfileSaver saver(out);
                saver.omit_date = true;
                saver.saveReaction(rxn);
            }))
            readBack("Rxnfile", rxnfile, [](Scanner& scanner) {
                Reaction back;
                RxnfileLoader(scanner).loadReaction(back);
            });
    }

    void writeAndReadBack(QueryReaction& rxn)
    {
        std::string smarts;
        if (zolta_fuzz::written(smarts, [&](Output& out) {
                RSmilesSaver saver(out);
                saver.smarts_mode = true;
                saver.saveQueryReaction(rxn);
            }))
            readBack("reaction SMARTS", smarts, [](Scanner& scanner) {
                QueryReaction back;
                RSmilesLoader loader(scanner);
                loader.smarts_mode = true;
                loader.loadQueryReaction(back);
            });
        std::string rxnfile;
        if (zolta_fuzz::written(rxnfile, [&](Output& out) {
                RxnfileSaver saver(out);
                saver.omit_date = true;
                saver.saveQueryReaction(rxn);
            }))
            readBack("query Rxnfile", rxnfile, [](Scanner& scanner) {
                QueryReaction back;
                RxnfileLoader(scanner).loadQueryReaction(back);
            });
    }

    template <typename Target, typename Load>
    void loadThenRoundTrip(const uint8_t* data, size_t size, Load load)
    {
        Target rxn;
        try
        {
            BufferScanner scanner(data, static_cast<int>(size));
            load(scanner, rxn);
        }
        catch (Exception&)
        {
            return;
        }
        writeAndReadBack(rxn);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    if (size >= 4 && std::memcmp(data, "$RXN", 4) == 0)
    {
        loadThenRoundTrip<Reaction>(data, size, [](Scanner& s, Reaction& r) { RxnfileLoader(s).loadReaction(r); });
        loadThenRoundTrip<QueryReaction>(data, size,
                                         [](Scanner& s, QueryReaction& r) { RxnfileLoader(s).loadQueryReaction(r); });
        return 0;
    }
    loadThenRoundTrip<Reaction>(data, size, [](Scanner& s, Reaction& r) { RSmilesLoader(s).loadReaction(r); });
    loadThenRoundTrip<QueryReaction>(data, size, [](Scanner& s, QueryReaction& r) {
        RSmilesLoader loader(s);
        loader.smarts_mode = true;
        loader.loadQueryReaction(r);
    });
    return 0;
}
