/*
 * Binds the matchers to one options object, which must outlive them because the exact and gross
 * matchers keep a reference to it; lookup pairs the thread's session with the id.
 */
#include "pexal_context.h"

#include "base/session_id.h"
#include "matcher_context_registry.h"

using namespace velmor;

namespace zolta
{
    PexalContext::PexalContext(ZoltaContext& options)
        : substructure(options), similarity(options), exact(options), tautomer(options), gross(options),
          context(&options)
    {
    }

    PexalContext::~PexalContext() = default;

    PexalContext& getPexalContext(int id)
    {
        return MatcherContextRegistry<PexalContext>::instance().getContext(_SIDManager::getInst().getSessionId(), id);
    }
}
