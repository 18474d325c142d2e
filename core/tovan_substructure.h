// TovanSubstructure: the reaction substructure and reaction SMARTS matcher of a reaction
// context. It keeps one query (with its screening fingerprint) and the last target, read
// from text or from the index's compact form.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"

namespace velmor
{
    class QueryReaction;
    class Reaction;
    class ReactionAtomNeighbourhoodCounters;
}

namespace zolta
{
    class ZoltaContext;

    class TovanSubstructure
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction substructure: ");

        explicit TovanSubstructure(ZoltaContext& context);
        virtual ~TovanSubstructure();

        TovanSubstructure(const TovanSubstructure&) = delete;
        TovanSubstructure& operator=(const TovanSubstructure&) = delete;

        // A reaction substructure search knows no option word: false unless the text is
        // absent or blank.
        bool parse(const char* options);

        void loadQuery(const char* text, int length);
        void loadSMARTS(const char* text, int length);

        void loadTarget(const char* text, int length);
        bool matchLoadedTarget();
        // A target in the compact reaction form written with the session's dictionary.
        bool matchBinary(const char* crf, int length);

        // The full query fingerprint (screening and similarity parts), built once per query.
        const velmor::Array<char>& getQueryFingerprint();

        // The last target, with its input bond orders back when the highlighting mode kept them.
        velmor::Reaction& getHighlightedTarget();

        bool highlighting = false;

        bool isSmarts() const
        {
            return _smarts;
        }

    private:
        void _prepareQuery(velmor::QueryReaction& source, bool aromatize);
        void _saveBondOrders();

        ZoltaContext& _context;
        std::unique_ptr<velmor::QueryReaction> _query;
        std::unique_ptr<velmor::Reaction> _target;
        std::unique_ptr<velmor::ReactionAtomNeighbourhoodCounters> _queryCounters;
        std::unique_ptr<velmor::ReactionAtomNeighbourhoodCounters> _targetCounters;
        // One array per molecule slot of the target, filled only in highlighting mode.
        velmor::PtrArray<velmor::Array<int>> _targetBondOrders;
        velmor::Array<char> _queryFingerprint;
        bool _bondOrdersSaved = false;
        bool _fingerprintReady = false;
        bool _smarts = false;
    };
}
