// Fuzz target: the binary CDX tree, over a CDX file (its header skipped, as the format
// detection does) or a bare document.
#include <cstdint>
#include <cstring>

#include "cdx/cdx_reader.h"
#include "cdx_tree_walk.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    const size_t header = 22;
    if (size >= header && std::memcmp(data, "VjCD0100", 8) == 0)
        zolta_fuzz::walkCdxTree<velmor::CDXReader>(data + header, size - header);
    else
        zolta_fuzz::walkCdxTree<velmor::CDXReader>(data, size);
    return 0;
}
