// PexalTautomer: the tautomer matcher of a molecule context, for substructure and exact
// searches whose options begin with "TAU". Besides matching it gives the index what it
// screens with: the query fingerprint in substructure mode, and in exact mode the query's
// gross formula without hydrogen, which all tautomers share.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "compact_record.h"
#include "molecule/molecule.h"

namespace velmor
{
    class BaseMolecule;
    class Scanner;
}

namespace zolta
{
    class ZoltaContext;

    class PexalTautomer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "tautomer matcher: ");

        explicit PexalTautomer(ZoltaContext& context);
        ~PexalTautomer();

        PexalTautomer(const PexalTautomer&) = delete;
        PexalTautomer& operator=(const PexalTautomer&) = delete;

        // Accept options whose first word is "TAU"; substructure and exact mode respectively.
        bool parseSub(const char* options);
        bool parseExact(const char* options);

        void loadQuery(const char* text);
        void loadTarget(velmor::Scanner& scanner);
        bool matchLoadedTarget();
        bool matchBinary(const CompactRecord& record);

        const velmor::Array<char>& getQueryFingerprint();
        const char* getQueryGross();
        void getHighlightedMolecule(velmor::Array<char>& buffer);

        void setHighlightingMode(bool on)
        {
            _highlightingMode = on;
        }
        bool highlightingMode() const
        {
            return _highlightingMode;
        }
        int ruleMask() const
        {
            return _ruleMask;
        }
        bool hyd() const
        {
            return _hyd;
        }
        bool ringChain() const
        {
            return _ringChain;
        }
        bool inner() const
        {
            return _inner;
        }
        bool substructureMode() const
        {
            return _substructure;
        }
        velmor::Molecule& target()
        {
            return _target;
        }

    private:
        bool _parse(const char* options, bool substructure);
        bool _match(bool highlight);
        void _prepareQueryData();
        void _saveBondOrders();

        ZoltaContext& _context;
        CompactRecordReader _records;

        bool _highlightingMode = false;
        int _ruleMask = 0;
        bool _hyd = false;
        bool _ringChain = false;
        bool _inner = false;
        bool _substructure = true;

        std::unique_ptr<velmor::BaseMolecule> _query;
        velmor::Molecule _target;
        velmor::Array<char> _queryGross;
        velmor::Array<char> _queryFingerprint;
        bool _queryDataReady = false;
        velmor::Array<int> _savedBondOrders;
        bool _bondOrdersSaved = false;
    };
}
