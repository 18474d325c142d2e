#include "molecule/molecule_kekule_scope.h"

#include <typeinfo>

#include "molecule/aromaticity_options.h"
#include "molecule/dative_model.h"
#include "molecule/molecule_dearomatizer.h"

namespace velmor
{
    MoleculeKekuleScope::~MoleculeKekuleScope()
    {
        restore();
    }

    bool MoleculeKekuleScope::fits(Molecule& mol)
    {
        // The tautomer super-structure overrides the bond orders a copy would read raw.
        if (typeid(mol) != typeid(Molecule))
            return false;
        if (mol.vertexCount() != mol.vertexEnd() || mol.edgeCount() != mol.edgeEnd())
            return false;
        if (mol.rgroups.getRGroupCount() > 0 || mol.attachmentPointCount() > 0)
            return false;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondOrder(e) == Molecule::BOND_DATIVE)
                return false;
        return true;
    }

    void MoleculeKekuleScope::_save(Molecule& mol)
    {
        _atoms.copy(mol._atoms);
        _bondOrders.copy(mol._bondOrders);
        _connectivity.copy(mol._connectivity);
        _aromaticity.copy(mol._aromaticity);
        _implicitH.copy(mol._implicitH);
        _totalH.copy(mol._totalH);
        _valence.copy(mol._valence);
        _radicals.copy(mol._radicals);
        _cisTrans.copy(mol.cisTrans._bonds);
        _cisTransParities = mol.cisTrans._parityCount;
        _aromatized = mol._aromatized;
        _hydrogensSettledRevision = mol._hydrogensSettledRevision;
        _editRevision = mol.editRevision;
        _dativeRevision = mol._dativeRevision;
    }

    bool MoleculeKekuleScope::apply(Molecule& mol, const AromaticityOptions& options)
    {
        restore();
        _save(mol);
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
        _mol = nullptr;
        // Every array only grew since the save, so copying back never allocates.
        mol._atoms.copy(_atoms);
        mol._bondOrders.copy(_bondOrders);
        mol._connectivity.copy(_connectivity);
        mol._aromaticity.copy(_aromaticity);
        mol._implicitH.copy(_implicitH);
        mol._totalH.copy(_totalH);
        mol._valence.copy(_valence);
        mol._radicals.copy(_radicals);
        mol.cisTrans._bonds.copy(_cisTrans);
        mol.cisTrans._parityCount = _cisTransParities;
        mol._aromatized = _aromatized;
        mol._hydrogensSettledRevision = _hydrogensSettledRevision;
        mol.editRevision = _editRevision;
        // A model built on the Kekule bonds must not pass for one of the restored revision.
        if (mol._dativeRevision != _dativeRevision)
        {
            mol._dative.reset();
            mol._dativeRevision = -1;
        }
    }
}
