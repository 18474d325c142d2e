/*
 * Puts a molecule into Kekule form in place and later undoes the change from a bytewise snapshot.
 * apply first restores whatever is still pending, then takes the snapshot, and only then clears
 * caches and runs the dearomatizer. restore writes the arrays, flags and revision numbers back,
 * and a non-null _mol is what marks such a restore as due. apply does not call fits itself, so the
 * caller has to ask that first.
 */
#include "molecule/molecule_kekule_scope.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "molecule/aromaticity_options.h"
#include "molecule/dative_model.h"
#include "molecule/molecule_dearomatizer.h"

namespace velmor
{
    MoleculeKekuleScope::~MoleculeKekuleScope()
    {
        // The molecule is reached through a raw pointer, so a scope with a pending apply must end
        // before its molecule does.
        restore();
    }

    bool MoleculeKekuleScope::fits(Molecule& mol)
    {
        // The tautomer super-structure overrides the bond orders a copy would read raw.
        if (typeid(mol) != typeid(Molecule))
            return false;
        // Count and end agree only when no index is vacant: five atoms with an end of 6 mean one
        // hole.
        if (mol.vertexCount() != mol.vertexEnd() || mol.edgeCount() != mol.edgeEnd())
            return false;
        if (mol.rgroups.getRGroupCount() > 0 || mol.attachmentPointCount() > 0)
            return false;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondOrder(e) == Molecule::BOND_DATIVE)
                return false;
        return true;
    }

    namespace
    {
        // Every saved element type fits this alignment.
        constexpr size_t SPAN_ALIGNMENT = alignof(std::max_align_t);

        size_t alignedBytes(size_t bytes)
        {
            // Rounds up to a multiple of the alignment: with 16, 20 bytes take (20 + 15) / 16 * 16
            // = 32, and 0 bytes stay 0.
            return (bytes + SPAN_ALIGNMENT - 1) / SPAN_ALIGNMENT * SPAN_ALIGNMENT;
        }

        template <typename T> size_t savedBytes(const Array<T>& source)
        {
            return alignedBytes(sizeof(T) * static_cast<size_t>(source.size()));
        }
    }

    template <typename T> void MoleculeKekuleScope::_put(const Array<T>& source, int index, size_t& offset)
    {
        static_assert(std::is_trivially_copyable<T>::value, "saved arrays are copied bytewise");
        _Span& span = _spans[index];
        span.offset = offset;
        span.count = source.size();
        // An empty array may have no buffer, and memcpy needs valid pointers even for zero bytes.
        if (span.count > 0)
            std::memcpy(_saved.ptr() + offset, source.ptr(), sizeof(T) * static_cast<size_t>(span.count));
        // Advances by the same padded size that _save summed, so the spans neither overlap nor run
        // past the block.
        offset += savedBytes(source);
    }

    template <typename T> void MoleculeKekuleScope::_take(Array<T>& target, int index) const
    {
        const _Span& span = _spans[index];
        target.copy(reinterpret_cast<const T*>(_saved.ptr() + span.offset), span.count);
    }

    void MoleculeKekuleScope::_save(Molecule& mol)
    {
        // This sum must name the same arrays as the _put calls below. A further saved array needs
        // an enum entry, a term here, a _put and a matching _take in restore.
        const size_t total = savedBytes(mol._atoms) + savedBytes(mol._bondOrders) + savedBytes(mol._connectivity) +
                             savedBytes(mol._aromaticity) + savedBytes(mol._implicitH) + savedBytes(mol._totalH) +
                             savedBytes(mol._valence) + savedBytes(mol._radicals) + savedBytes(mol.cisTrans._bonds);
        // resizeDiscard takes an int, so a larger total must be refused before the cast. At this
        // point the molecule is still unchanged.
        if (total > static_cast<size_t>(std::numeric_limits<int>::max()))
            throw std::bad_alloc();
        _saved.resizeDiscard(static_cast<int>(total));
        size_t offset = 0;
        _put(mol._atoms, SAVED_ATOMS, offset);
        _put(mol._bondOrders, SAVED_BOND_ORDERS, offset);
        _put(mol._connectivity, SAVED_CONNECTIVITY, offset);
        _put(mol._aromaticity, SAVED_AROMATICITY, offset);
        _put(mol._implicitH, SAVED_IMPLICIT_H, offset);
        _put(mol._totalH, SAVED_TOTAL_H, offset);
        _put(mol._valence, SAVED_VALENCE, offset);
        _put(mol._radicals, SAVED_RADICALS, offset);
        _put(mol.cisTrans._bonds, SAVED_CIS_TRANS, offset);
        _cisTransParities = mol.cisTrans._parityCount;
        _aromatized = mol._aromatized;
        _hydrogensSettledRevision = mol._hydrogensSettledRevision;
        _editRevision = mol.editRevision;
        _dativeRevision = mol._dativeRevision;
    }

    bool MoleculeKekuleScope::apply(Molecule& mol, const AromaticityOptions& options)
    {
        // The block holds one snapshot, so a pending one must go back before it is overwritten.
        // Applying twice to the same molecule therefore saves its original state, not the Kekule
        // one.
        restore();
        _save(mol);
        // Set only once the snapshot is complete: if _save throws, there is nothing to restore,
        // while a throw from the dearomatizer can still be undone.
        _mol = &mol;
        // A copy starts with these caches empty (they are recomputed from the bonds alike)
        // and with its hydrogens not yet settled.
        mol._aromaticity.clear();
        mol._totalH.clear();
        mol._hydrogensSettledRevision = -1;
        // As Molecule::dearomatize, with the working molecule kept here.
        mol.updateEditRevision();
        return MoleculeDearomatizer::dearomatizeMolecule(mol, options, &_submolecule);
    }

    void MoleculeKekuleScope::restore() noexcept
    {
        if (_mol == nullptr)
            return;
        Molecule& mol = *_mol;
        // Forgotten first, so a second restore, such as the one from the destructor, returns at
        // once.
        _mol = nullptr;
        // Every array only grew since the save, so copying back never allocates.
        _take(mol._atoms, SAVED_ATOMS);
        _take(mol._bondOrders, SAVED_BOND_ORDERS);
        _take(mol._connectivity, SAVED_CONNECTIVITY);
        _take(mol._aromaticity, SAVED_AROMATICITY);
        _take(mol._implicitH, SAVED_IMPLICIT_H);
        _take(mol._totalH, SAVED_TOTAL_H);
        _take(mol._valence, SAVED_VALENCE);
        _take(mol._radicals, SAVED_RADICALS);
        _take(mol.cisTrans._bonds, SAVED_CIS_TRANS);
        mol.cisTrans._parityCount = _cisTransParities;
        mol._aromatized = _aromatized;
        mol._hydrogensSettledRevision = _hydrogensSettledRevision;
        mol.editRevision = _editRevision;
        // A model built on the Kekule bonds must not pass for one of the restored revision.
        if (mol._dativeRevision != _dativeRevision)
        {
            // Reached only if the model's stamp changed since the save; with an unchanged stamp,
            // the model that was there before apply stays in use.
            mol._dative.reset();
            mol._dativeRevision = -1;
        }
    }
}
