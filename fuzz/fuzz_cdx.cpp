// Fuzz target: the binary CDX tree and the molecule and reaction loaders over it, over a
// CDX file (its header skipped, as the format detection does) or a bare document.
#include <cstdint>
#include <cstring>

#include "cdx/cdx_reader.h"
#include "cdx_loader_run.h"
#include "cdx_tree_walk.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    const size_t header = 22;
    if (size >= header && std::memcmp(data, "VjCD0100", 8) == 0)
    {
        data += header;
        size -= header;
    }
    zolta_fuzz::walkCdxTree<velmor::CDXReader>(data, size);
    zolta_fuzz::runCdxLoaders(data, size, true);
    return 0;
}
