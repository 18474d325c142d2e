#include "pexal_exact.h"

namespace zolta
{
    PexalExact::PexalExact(ZoltaContext& context) : _context(context)
    {
    }

    PexalExact::~PexalExact() = default;
}
