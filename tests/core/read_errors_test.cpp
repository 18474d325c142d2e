// The structure-reading error lists and the check operations' three kinds of answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/rxnfile_loader.h"
#include "formats/smiles_loader.h"
#include "graph/embedding_enumerator.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "read_errors.h"

using namespace zolta;
using namespace velmor;

TEST(ReadErrors, EachListCatchesItsOwnClasses)
{
    struct Case
    {
        const char* what;
        std::function<void()> raise;
        bool moleculeCatches;
        bool reactionCatches;
    };
    const Case cases[] = {
        {"scanner", [] { throw Scanner::Error("bad"); }, true, true},
        {"smiles", [] { throw SmilesLoader::Error("bad"); }, true, true},
        {"element", [] { throw Element::Error("bad"); }, true, true},
        {"molecule auto loader", [] { throw MoleculeAutoLoader::Error("bad"); }, true, false},
        {"timeout", [] { throw EmbeddingEnumerator::TimeoutException("bad"); }, true, true},
        {"rxnfile", [] { throw RxnfileLoader::Error("bad"); }, false, true},
        {"reaction smiles", [] { throw RSmilesLoader::Error("bad"); }, false, true},
        {"reaction", [] { throw Reaction::Error("bad"); }, false, true},
        {"reaction auto loader", [] { throw ReactionAutoLoader::Error("bad"); }, false, true},
        {"plain exception", [] { throw Exception("bad"); }, false, false},
    };
    for (const Case& c : cases)
    {
        for (StructureKind kind : {StructureKind::MOLECULE, StructureKind::REACTION})
        {
            const bool expected = kind == StructureKind::MOLECULE ? c.moleculeCatches : c.reactionCatches;
            Array<char> message;
            bool caught = false;
            try
            {
                caught = !catchReadErrors(kind, c.raise, message);
            }
            catch (const Exception&)
            {
            }
            EXPECT_EQ(caught, expected) << c.what;
            if (caught)
            {
                EXPECT_NE(std::string(message.ptr()).find("bad"), std::string::npos) << c.what;
            }
        }
    }
}

TEST(ReadErrors, RealLoaderFailureIsAReadError)
{
    Array<char> message;
    const bool ran = catchReadErrors(
        StructureKind::MOLECULE,
        [] {
            BufferScanner scanner("C1CC(");
            SmilesLoader loader(scanner);
            Molecule mol;
            loader.loadMolecule(mol);
        },
        message);
    EXPECT_FALSE(ran);
    EXPECT_GT(message.size(), 1);
}

TEST(ReadErrors, CheckAnswersByKindOfFailure)
{
    struct Case
    {
        std::function<void()> op;
        bool problem;
        const char* message;
    };
    const Case cases[] = {
        {[] {}, false, ""},
        {[] { throw SmilesLoader::Error("ring %d open", 1); }, true, "SMILES loader: ring 1 open"},
        {[] { throw Exception("odd"); }, true, "odd INTERNAL ERROR"},
        {[] { throw std::runtime_error("odd"); }, true, "INTERNAL UNKNOWN ERROR"},
        {[] { throw 3; }, true, "INTERNAL UNKNOWN ERROR"},
    };
    for (const Case& c : cases)
    {
        Array<char> message;
        message.readString("", true);
        EXPECT_EQ(checkStructure(StructureKind::MOLECULE, c.op, message), c.problem);
        if (c.problem)
        {
            const std::string text = message.ptr();
            // The toolkit's own prefix of the class stands before the text.
            EXPECT_EQ(text.substr(text.size() - std::strlen(c.message)), c.message);
        }
    }
}
