#include "pexal_substructure.h"

namespace zolta
{
    PexalSubstructure::PexalSubstructure(ZoltaContext& context) : _context(context)
    {
    }

    PexalSubstructure::~PexalSubstructure() = default;
}
