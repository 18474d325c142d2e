// Exported calls: sessions, contexts, error texts, the structure name and the version.
#include "api_frame.h"
#include "base/session_id.h"
#include "context_registry.h"
#include "matcher_context_registry.h"
#include "pexal_context.h"
#include "tovan_context.h"
#include "zolta_api.h"

using namespace velmor;
using namespace zolta;

extern "C" {

zolta_session_id zoltaAllocateSessionID(void)
{
    try
    {
        const unsigned long long id = _SIDManager::getInst().allocSessionId();
        // An id may have been used before, so its core is cleared before the caller sees it; if
        // that fails, the caller gets 0.
        getSessionCore(id).resetSession();
        return id;
    }
    catch (...)
    {
        // No session to report to; 0 is never handed out.
        return 0;
    }
}

void zoltaSetSessionID(zolta_session_id id)
{
    _SIDManager::getInst().setSessionId(id);
}

zolta_session_id zoltaGetSessionID(void)
{
    return _SIDManager::getInst().getSessionId();
}

void zoltaReleaseSessionID(zolta_session_id id)
{
    try
    {
        // The core goes before its contexts, which it points at without owning and which its
        // indexing work may still read.
        SessionRegistry::instance().release(id);
        // The matcher contexts point at the options contexts: they go first.
        MatcherContextRegistry<TovanContext>::instance().release(id);
        MatcherContextRegistry<PexalContext>::instance().release(id);
        ContextRegistry::instance().release(id);
        // Last, so the id cannot be given out again while a registry still holds state under it.
        _SIDManager::getInst().releaseSessionId(id);
    }
    catch (...)
    {
    }
}

int zoltaSetContext(int id)
{
    return apiFrame(0, [id](ZoltaCore& core) {
        // All three lookups come before the binding, so if one fails the session keeps the
        // contexts it had.
        ZoltaContext& options = getZoltaContext(id);
        PexalContext& molecules = getPexalContext(id);
        TovanContext& reactions = getTovanContext(id);
        core.bindContexts(&options, &molecules, &reactions);
        return 1;
    });
}

void zoltaSetErrorHandler(zolta_error_handler handler, void* context)
{
    try
    {
        ZoltaCore& core = currentSessionCore();
        // The core keeps the bare context pointer, so what it points to must live until another
        // handler is set or the session is reset.
        core.setErrorHandler(handler, context);
    }
    catch (...)
    {
    }
}

const char* zoltaGetError(void)
{
    // Points into the live text, which a later failure or reaction call rewrites.
    return apiFrame<const char*>("", [](ZoltaCore& core) { return core.errorText().ptr(); });
}

const char* zoltaGetWarning(void)
{
    return apiFrame<const char*>("", [](ZoltaCore& core) { return core.warningText().ptr(); });
}

const char* zoltaGetVersion(void)
{
    // Literals joined at compile time: the text lasts for the whole run and needs no session.
    return "zolta " ZOLTA_VERSION_TEXT " (" ZOLTA_BUILD_TEXT " build)";
}

const char* zoltaGetNameCore(const char* text, int length)
{
    return apiFrame<const char*>(nullptr, [text, length](ZoltaCore& core) { return core.getNameCore(text, length); });
}
}
