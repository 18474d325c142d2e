#include "pexal_tautomer.h"

namespace zolta
{
    PexalTautomer::PexalTautomer(ZoltaContext& context) : _context(context)
    {
    }

    PexalTautomer::~PexalTautomer() = default;
}
