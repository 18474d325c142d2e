// The session state of ZoltaCore as its owners reach it: the texts, the error handler, the
// bound contexts, the fingerprint switch, the search types set up, the memory self-test's
// block and the prepared records.
#include "zolta_core.h"

using namespace velmor;

namespace zolta
{
    // These accessors store and hand out session fields without checking them. The text buffers
    // and the test block go out as references, so callers change the session's own objects, while
    // contexts and records go out as plain pointers. Operations that need bound contexts must test
    // for them on their own, as tovanCheckContext does.
    Array<char>& ZoltaCore::errorText()
    {
        return error;
    }

    Array<char>& ZoltaCore::warningText()
    {
        return warning;
    }

    Array<char>& ZoltaCore::resultBuffer()
    {
        return result;
    }

    void ZoltaCore::setErrorHandler(ErrorHandler handler, void* context)
    {
        error_handler = handler;
        error_handler_context = context;
    }

    void ZoltaCore::callErrorHandler(const char* message) const
    {
        // A handler is optional; without one the message goes no further here.
        if (error_handler != nullptr)
            error_handler(message, error_handler_context);
    }

    void ZoltaCore::bindContexts(ZoltaContext* context, PexalContext* pexal, TovanContext* tovan)
    {
        // The core only borrows these pointers and deletes none of them. Passing three nulls
        // unbinds the session, after which tovanCheckContext throws.
        bound_context = context;
        bound_pexal = pexal;
        bound_tovan = tovan;
    }

    ZoltaContext* ZoltaCore::boundContext() const
    {
        return bound_context;
    }

    PexalContext* ZoltaCore::boundPexalContext() const
    {
        return bound_pexal;
    }

    TovanContext* ZoltaCore::boundTovanContext() const
    {
        return bound_tovan;
    }

    void ZoltaCore::setSkipFingerprint(bool skip)
    {
        skip_fingerprint = skip;
    }

    bool ZoltaCore::skipFingerprint() const
    {
        return skip_fingerprint;
    }

    int ZoltaCore::moleculeSearchType() const
    {
        return molecule_search_type;
    }

    int ZoltaCore::reactionSearchType() const
    {
        return reaction_search_type;
    }

    // Returning the unique_ptr by reference lets the caller allocate, replace or free the block
    // while the session stays its owner.
    std::unique_ptr<unsigned char[]>& ZoltaCore::testBlock()
    {
        return test_block;
    }

    PexalIndex* ZoltaCore::currentMoleculeRecord() const
    {
        return current_molecule_record;
    }

    TovanIndex* ZoltaCore::currentReactionRecord() const
    {
        return current_reaction_record;
    }
}
