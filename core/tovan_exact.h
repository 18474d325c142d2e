// TovanExact: the reaction exact matcher of a reaction context, and the reaction hash that
// both the query and every index record carry so that exact searches read few candidates.
#pragma once

#include <memory>

#include "base/exception.h"

namespace velmor
{
    class Reaction;
}

namespace zolta
{
    class ZoltaContext;

    class TovanExact
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Tovan exact: ");

        explicit TovanExact(ZoltaContext& context);
        ~TovanExact();

        TovanExact(const TovanExact&) = delete;
        TovanExact& operator=(const TovanExact&) = delete;

        // The condition flags from the option words; blank text means every condition.
        void setParameters(const char* options);
        void loadQuery(const char* text, int length);

        void loadTarget(const char* text, int length);
        bool matchLoadedTarget();
        // A target in the compact reaction form written with the session's dictionary.
        bool matchBinary(const char* crf, int length);

        int getQueryHash() const
        {
            return _queryHash;
        }
        int getFlags() const
        {
            return _flags;
        }

        // Sum, wrapping, of the subgraph hashes of every molecule without its hydrogens.
        static int calculateHash(velmor::Reaction& reaction);

    private:
        ZoltaContext& _context;
        std::unique_ptr<velmor::Reaction> _query;
        std::unique_ptr<velmor::Reaction> _target;
        int _queryHash = 0;
        int _flags = 0;
    };
}
