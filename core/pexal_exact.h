// PexalExact: the exact matcher of a molecule context, and the per-component structure hash
// that both an exact query and every stored record carry, so that the index can narrow an
// exact search to records whose hash lists agree before it compares structures.
#pragma once

#include "base/array.h"
#include "compact_record.h"
#include "molecule/molecule.h"

namespace velmor
{
    class Scanner;
}

namespace zolta
{
    class ZoltaContext;

    // One distinct component hash and the number of components that have it.
    struct PexalHashElement
    {
        int count;
        int hash;
    };

    // The hash list of a molecule; the array is reused, only the first `count` entries count.
    struct PexalHash
    {
        velmor::Array<PexalHashElement> elements;
        int count = 0;
    };

    class PexalExact
    {
    public:
        explicit PexalExact(ZoltaContext& context);
        ~PexalExact();

        PexalExact(const PexalExact&) = delete;
        PexalExact& operator=(const PexalExact&) = delete;

        // False for options that ask for tautomers: the tautomer matcher takes those.
        bool parse(const char* options);

        void loadQuery(const char* text);
        void loadTarget(velmor::Scanner& scanner);
        bool matchLoadedTarget();
        // xyz may be null.
        bool matchBinary(const CompactRecord& record, velmor::Scanner* xyz);

        bool needComponentMatching() const;
        bool needCoords() const;
        const PexalHash& getQueryHash() const
        {
            return _queryHash;
        }
        int conditions() const
        {
            return _conditions;
        }
        float tolerance() const
        {
            return _tolerance;
        }

        // Hydrogens are left out, so drawing them as atoms does not change the hash. No shared
        // state: the index workers call it too.
        static void calculateHash(velmor::Molecule& molecule, PexalHash& hash);

    private:
        bool _match();

        ZoltaContext& _context;
        CompactRecordReader _records;
        velmor::Molecule _query;
        velmor::Molecule _target;
        PexalHash _queryHash;
        int _conditions = 15;
        float _tolerance = 0;
    };
}
