// MoleculeKekuleScope: writes the Kekule structure that Molecule::dearomatize would write into
// a molecule for a while, then puts the molecule back exactly as it was (bond orders, cached
// hydrogens, valences, radicals, cis-trans records, edit revision). Lets a reader of Kekule
// bonds (the InChI adapter) skip copying the whole molecule; reused, it allocates once.
#pragma once

#include <memory>

#include "base/array.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"

namespace velmor
{
    struct AromaticityOptions;

    class MoleculeKekuleScope
    {
    public:
        MoleculeKekuleScope() = default;
        ~MoleculeKekuleScope();

        MoleculeKekuleScope(const MoleculeKekuleScope&) = delete;
        MoleculeKekuleScope& operator=(const MoleculeKekuleScope&) = delete;

        // Whether the molecule reads after apply exactly as a dearomatized copy of it would:
        // a plain Molecule without holes in its numbering, R-groups, attachment points or
        // dative bonds (a copy renumbers holes and rebuilds the dative model). Otherwise the
        // caller dearomatizes a copy.
        static bool fits(Molecule& mol);

        // Molecule::dearomatize on mol, with the caches a fresh copy would start from; what
        // it throws propagates (the molecule is put back on restore either way).
        bool apply(Molecule& mol, const AromaticityOptions& options);
        // Puts back the molecule of the last apply; does nothing when there is none.
        void restore() noexcept;

    private:
        // The saved arrays, in this order, share one block: a fresh scope allocates once.
        enum
        {
            SAVED_ATOMS,
            SAVED_BOND_ORDERS,
            SAVED_CONNECTIVITY,
            SAVED_AROMATICITY,
            SAVED_IMPLICIT_H,
            SAVED_TOTAL_H,
            SAVED_VALENCE,
            SAVED_RADICALS,
            SAVED_CIS_TRANS,
            SAVED_ARRAYS
        };
        struct _Span
        {
            size_t offset = 0;
            int count = 0;
        };

        void _save(Molecule& mol);
        template <typename T> void _put(const Array<T>& source, int index, size_t& offset);
        template <typename T> void _take(Array<T>& target, int index) const;

        Molecule* _mol = nullptr;
        // The dearomatizer's working molecule, kept from one apply to the next.
        std::unique_ptr<BaseMolecule> _submolecule;
        Array<unsigned char> _saved;
        _Span _spans[SAVED_ARRAYS];
        int _cisTransParities = 0;
        bool _aromatized = false;
        int _hydrogensSettledRevision = -1;
        int _editRevision = 0;
        int _dativeRevision = -1;
    };
}
