/*
 * Builds the reaction matchers on one shared options context and looks up the calling session's
 * set of them by id.
 */
#include "tovan_context.h"

#include "base/session_id.h"
#include "matcher_context_registry.h"

using namespace velmor;

namespace zolta
{
    // options must outlive this object, which keeps its address.
    TovanContext::TovanContext(ZoltaContext& options)
        : substructure(options), exact(options), mapping(options), context(&options)
    {
    }

    TovanContext::~TovanContext() = default;

    TovanContext& getTovanContext(int id)
    {
        return MatcherContextRegistry<TovanContext>::instance().getContext(_SIDManager::getInst().getSessionId(), id);
    }
}
