#include "tovan_aam.h"

namespace zolta
{
    TovanAAM::TovanAAM(ZoltaContext& context) : _context(context)
    {
    }

    TovanAAM::~TovanAAM() = default;
}
