#include "pexal_gross.h"

namespace zolta
{
    PexalGross::PexalGross(ZoltaContext& context) : _context(context)
    {
    }

    PexalGross::~PexalGross() = default;
}
