#include "tovan_exact.h"

namespace zolta
{
    TovanExact::TovanExact(ZoltaContext& context) : _context(context)
    {
    }

    TovanExact::~TovanExact() = default;
}
