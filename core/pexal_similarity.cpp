#include "pexal_similarity.h"

namespace zolta
{
    PexalSimilarity::PexalSimilarity(ZoltaContext& context) : _context(context)
    {
    }

    PexalSimilarity::~PexalSimilarity() = default;
}
