// TovanContext: the reaction matchers of one options context, built once and reused by
// every search of the session.
#pragma once

#include "tovan_aam.h"
#include "tovan_exact.h"
#include "tovan_substructure.h"

namespace zolta
{
    class TovanContext
    {
    public:
        explicit TovanContext(ZoltaContext& options);
        virtual ~TovanContext();

        TovanContext(const TovanContext&) = delete;
        TovanContext& operator=(const TovanContext&) = delete;

        TovanSubstructure substructure;
        TovanExact exact;
        TovanAAM mapping;
        // Not owned: the options the matchers were built on.
        ZoltaContext* context;
    };

    // The calling thread's session's reaction context bound to the options context with
    // that id; both are made on first request.
    TovanContext& getTovanContext(int id);
}
