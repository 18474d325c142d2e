#include "tovan_substructure.h"

namespace zolta
{
    TovanSubstructure::TovanSubstructure(ZoltaContext& context) : _context(context)
    {
    }

    TovanSubstructure::~TovanSubstructure() = default;
}
