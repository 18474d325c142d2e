// Fuzz target: the CDXML tree and the molecule and reaction loaders over it.
#include <cstdint>

#include "cdx/cdxml_reader.h"
#include "cdx_loader_run.h"
#include "cdx_tree_walk.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    zolta_fuzz::walkCdxTree<velmor::CDXMLReader>(data, size);
    zolta_fuzz::runCdxLoaders(data, size, false);
    return 0;
}
