// QueryMoleculeAromatizer: aromaticity perception of a query molecule, whose atoms carry a
// range of possible pi-electron counts. In fuzzy mode it records which bonds may be
// aromatic (QueryMoleculeAromaticity); in exact mode it narrows the bonds of rings that are
// aromatic under every reading to aromatic order. R-group fragments are perceived as if
// attached at their R-site. QueryMolecule::aromatize runs it.
#pragma once

#include "base/array.h"
#include "molecule/aromaticity_options.h"
#include "molecule/aromatizer_base.h"

namespace velmor
{
    class QueryMolecule;

    class QueryMoleculeAromatizer : public AromatizerBase
    {
    public:
        enum
        {
            EXACT = 0,
            FUZZY = 1
        };

        struct PiLabelRange
        {
            int min;
            int max;
        };

        QueryMoleculeAromatizer(QueryMolecule& molecule, const AromaticityOptions& options);
        ~QueryMoleculeAromatizer() override;

        void setMode(int mode);
        void precalculatePiLabelRanges();
        // {-1, -1}: the atom is never aromatic.
        PiLabelRange getPiLabelRange(int v);

        static bool aromatizeBonds(QueryMolecule& molecule, const AromaticityOptions& options);
        // excludedAtom: an R-site left out of the R-group attachment analysis (-1: none).
        static bool aromatizeWithFragments(QueryMolecule& molecule, int excludedAtom, const AromaticityOptions& options);
        static bool markPossibleAromaticity(QueryMolecule& molecule, const AromaticityOptions& options);
        static bool applyDefiniteAromaticity(QueryMolecule& molecule, const AromaticityOptions& options);
        static bool aromatizeFragmentWithSite(QueryMolecule& fragment, bool singleAttached,
                                              const AromaticityOptions& options);

    protected:
        bool _checkVertex(int v) override;
        bool _isCycleAromatic(const int* cycle, int length) override;
        bool _acceptOutgoingDoubleBond(int atom, int bond) override;

        QueryMolecule& _query;
        Array<PiLabelRange> _piLabels;
        int _mode;
        AromaticityOptions _options;
    };
}
