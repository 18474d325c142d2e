// AromaticityMatcher: lets a query bond drawn single or double match an aromatic target
// bond during a substructure search, and checks for every found embedding that one Kekule
// structure of the matched part of the target gives each such bond its drawn order. The
// substructure matcher and the tautomer chain checker create one per search.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "molecule/aromaticity_options.h"

namespace velmor
{
    class BaseMolecule;
    class QueryMolecule;

    class AromaticityMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "AromaticityMatcher: ");

        AromaticityMatcher(QueryMolecule& query, BaseMolecule& target, const AromaticityOptions& options);
        ~AromaticityMatcher();

        AromaticityMatcher(const AromaticityMatcher&) = delete;
        AromaticityMatcher& operator=(const AromaticityMatcher&) = delete;

        // Whether some bond of the query (or of one of its R-group fragments) may be
        // aromatic while also accepting order 1 or 2: only then is a matcher worth creating.
        static bool isNecessary(QueryMolecule& query);

        // R-group fragments attached to the query add bonds; new bonds start not fixed.
        void resizeToQuery();

        // Whether the query bond may be matched to a target bond of that aromaticity, given
        // the bonds fixed by the current partial embedding.
        bool allowsQueryBond(int queryBond, bool aromatic) const;
        void fixQueryBondState(int queryBond, bool aromatic);
        void releaseBondsAtAtom(int queryAtom);

        // The final check of a complete embedding; mapping codes below 0 mean unmapped.
        bool match(const int* queryMapping, const int* targetMapping);

    private:
        enum
        {
            _NOT_FIXED = 0,
            _FIXED_AROMATIC = 1,
            _FIXED_NOT_AROMATIC = 2
        };

        int _state(int queryBond) const;
        bool _needsKekuleCheck() const;
        void _buildFragment(const int* queryMapping, Array<int>& externalConnectivity);
        // Per fragment bond: 2 for an aromatic bond that lies on no aromatic ring of the
        // fragment (such a bond was made non-aromatic), else 0 or 1.
        void _markChainAromaticBonds(Array<int>& marks);

        QueryMolecule& _query;
        BaseMolecule& _target;
        AromaticityOptions _options;
        Array<int> _queryBondState;
        std::unique_ptr<BaseMolecule> _fragment;
        // Fragment atom i is target atom _atoms[i].
        Array<int> _atoms;
        Array<int> _bonds;
        Array<int> _bondInFragment;
    };
}
