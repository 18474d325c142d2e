// PexalSubstructure: the substructure and SMARTS matcher of a molecule context. It keeps one
// prepared query (reordered, counted, fingerprinted once) and the last target, read from
// text or from its stored compact form, so that the target can be written out highlighted.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "compact_record.h"
#include "molecule/molecule.h"
#include "search/molecule_neighbourhood_counters.h"
#include "search/molecule_substructure_matcher.h"
#include "search/query_molecule.h"

namespace velmor
{
    class Scanner;
}

namespace zolta
{
    class ZoltaContext;

    class PexalSubstructure
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "substructure: ");

        explicit PexalSubstructure(ZoltaContext& context);
        ~PexalSubstructure();

        PexalSubstructure(const PexalSubstructure&) = delete;
        PexalSubstructure& operator=(const PexalSubstructure&) = delete;

        // The SUB/SMARTS option words; false when they are not this matcher's.
        bool parse(const char* options);

        void loadQuery(const char* text);
        void loadSMARTS(const char* text);

        void loadTarget(velmor::Scanner& scanner);
        bool matchLoadedTarget();
        // xyz may be null: the stored target then keeps no coordinates.
        bool matchBinary(const CompactRecord& record, velmor::Scanner* xyz);
        // Coordinates for the last stored target, read through the loader that read it.
        void loadBinaryTargetXyz(velmor::Scanner& xyz);

        const velmor::Array<char>& getQueryFingerprint();
        void getHighlightedMolecule(velmor::Array<char>& buffer);
        bool needCoords();

        // Targets loaded afterwards keep their input bond orders for the highlighted output.
        void setHighlightingMode(bool on)
        {
            _highlightingMode = on;
        }
        bool highlightingMode() const
        {
            return _highlightingMode;
        }
        int mode3d() const
        {
            return _mode3d;
        }
        float tolerance3d() const
        {
            return _tolerance3d;
        }
        bool resonance() const
        {
            return _resonance;
        }
        velmor::QueryMolecule& query()
        {
            return _query;
        }
        // The last target as the search left it, highlighted if it was found.
        velmor::Molecule& target()
        {
            _highlightFound();
            return _target;
        }

    private:
        void _check3dQuery(velmor::QueryMolecule& query);
        void _setOrderedQuery(velmor::QueryMolecule& loaded, const velmor::Array<int>& order);
        void _queryChanged();
        bool _match();
        void _dropMatcher();
        void _highlightFound();
        void _saveBondOrders();
        static void _clearRSiteCisTrans(velmor::BaseMolecule& molecule);

        ZoltaContext& _context;

        int _mode3d = 0;
        float _tolerance3d = 0;
        bool _highlightingMode = false;
        bool _resonance = false;

        velmor::Molecule _target;
        velmor::QueryMolecule _query;
        velmor::Array<int> _savedBondOrders;
        // The last target was read with the highlighting mode on.
        bool _bondOrdersSaved = false;

        velmor::Array<char> _queryFingerprint;
        bool _queryFingerprintReady = false;

        velmor::MoleculeAtomNeighbourhoodCounters _targetCounters;
        velmor::MoleculeAtomNeighbourhoodCounters _queryCounters;
        velmor::MoleculeSubstructureMatcher::FragmentMatchCache _fragmentCache;
        // Made on the first target of a query (after its options), dropped with the query.
        std::unique_ptr<velmor::MoleculeSubstructureMatcher> _matcher;
        // The last search found the target whose highlighting the matcher still holds back.
        bool _highlightPending = false;

        CompactRecordReader _records;

        bool _queryStereoKnown = false;
        bool _queryHasCisTrans = false;
        bool _queryHasStereocenters = false;
    };
}
