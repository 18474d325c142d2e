// The options a structure reader starts with: every member of the record at its default,
// whatever the memory the reader is made in held before.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "base/buffer_scanner.h"
#include "formats/loader_options.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_loader.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/rxnfile_loader.h"
#include "formats/smiles_loader.h"

using namespace velmor;

namespace
{
    // The reader is built over bytes that are not zero, so that a field its constructor
    // leaves unset shows as a value other than the default.
    template <typename Reader> LoaderOptions optionsOfNewReader()
    {
        BufferScanner scanner("C");
        alignas(Reader) unsigned char storage[sizeof(Reader)];
        std::memset(storage, 0xA5, sizeof(storage));
        Reader* reader = new (storage) Reader(scanner);
        const LoaderOptions options = reader->getOptions();
        reader->~Reader();
        return options;
    }
}

TEST(ReaderDefaultOptions, NewReaderHasEveryMemberAtItsDefault)
{
    struct Case
    {
        const char* reader;
        LoaderOptions (*options)();
    };
    const Case cases[] = {
        {"MolfileLoader", &optionsOfNewReader<MolfileLoader>},
        {"SmilesLoader", &optionsOfNewReader<SmilesLoader>},
        {"RSmilesLoader", &optionsOfNewReader<RSmilesLoader>},
        {"RxnfileLoader", &optionsOfNewReader<RxnfileLoader>},
        {"MoleculeAutoLoader", &optionsOfNewReader<MoleculeAutoLoader>},
        {"ReactionAutoLoader", &optionsOfNewReader<ReactionAutoLoader>},
    };
    for (const Case& c : cases)
    {
        const LoaderOptions options = c.options();
        EXPECT_FALSE(options.stereocenters_options.ignore_errors) << c.reader;
        EXPECT_FALSE(options.stereocenters_options.bidirectional_mode) << c.reader;
        EXPECT_FALSE(options.stereocenters_options.detect_haworth_projection) << c.reader;
        EXPECT_EQ(static_cast<int>(options.valence_mode), static_cast<int>(ValenceMode::DEFAULT)) << c.reader;
        EXPECT_FALSE(options.ignore_bad_valence) << c.reader;
        EXPECT_FALSE(options.assume_chiral_flag) << c.reader;
        EXPECT_FALSE(options.tolerate_query_features) << c.reader;
        EXPECT_FALSE(options.skip_3d_stereocenters) << c.reader;
        EXPECT_FALSE(options.treat_x_as_pseudoatom) << c.reader;
    }
}
