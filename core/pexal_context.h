// PexalContext: the molecule matchers of one options context, built once and reused by
// every search of the session so that a prepared query survives from call to call.
#pragma once

#include "pexal_exact.h"
#include "pexal_gross.h"
#include "pexal_similarity.h"
#include "pexal_substructure.h"
#include "pexal_tautomer.h"

namespace zolta
{
    class PexalContext
    {
    public:
        explicit PexalContext(ZoltaContext& options);
        virtual ~PexalContext();

        PexalContext(const PexalContext&) = delete;
        PexalContext& operator=(const PexalContext&) = delete;

        PexalSubstructure substructure;
        PexalSimilarity similarity;
        PexalExact exact;
        PexalTautomer tautomer;
        PexalGross gross;
        // Not owned: the options the matchers were built on.
        ZoltaContext* context;
    };

    // The calling thread's session's molecule context bound to the options context with
    // that id; both are made on first request.
    PexalContext& getPexalContext(int id);
}
