// Fuzz target: the SD and RD record readers cutting the input into every record it holds
// (plain or gzip); the records themselves are the Molfile target's business.
#include <cstdint>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/rdf_loader.h"
#include "formats/sdf_loader.h"
#include "fuzz_input.h"

using namespace velmor;

namespace
{
    template <typename Loader>
    void readAll(const uint8_t* data, size_t size)
    {
        try
        {
            BufferScanner scanner(data, static_cast<int>(size));
            Loader loader(scanner);
            while (!loader.isEOF())
                loader.readNext();
        }
        catch (Exception&)
        {
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    readAll<SdfLoader>(data, size);
    readAll<RdfLoader>(data, size);
    return 0;
}
