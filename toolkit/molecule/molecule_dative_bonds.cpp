// Molecule: the lazily built dative-bond model and the two questions the hydrogen and
// valence rules put to it.

#include "molecule/molecule.h"

#include "molecule/dative_model.h"
#include "molecule/element.h"

using namespace velmor;

bool Molecule::_atomHasDativeBond(int atom)
{
    // Every valence question asks this first, so the stored orders are read without the
    // virtual call: no derived class reports a stored order as dative or the reverse.
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        if (Molecule::getBondOrder(vertex.neiEdge(i)) == BOND_DATIVE)
            return true;
    }
    return false;
}

DativeModel* Molecule::_dativeModel()
{
    // Building reads hydrogens of the molecule, which would ask for the model again.
    if (_dativeBuilding)
        return nullptr;
    if (_dative != nullptr && _dativeRevision == getEditRevision())
        return _dative.get();

    _dative.reset();
    _dativeBuilding = true;
    std::unique_ptr<DativeModel> model;
    try
    {
        model = std::make_unique<DativeModel>(*this);
    }
    catch (...)
    {
        _dativeBuilding = false;
        throw;
    }
    _dativeBuilding = false;
    _dative = std::move(model);
    _dativeRevision = getEditRevision();
    return _dative.get();
}

bool Molecule::_getDativeImplicitH(int atom, int& count)
{
    if (!_atomHasDativeBond(atom))
        return false;
    DativeModel* model = _dativeModel();
    if (model == nullptr)
        return false;
    DativeModel::AtomResult result;
    if (!model->compute(atom, result) || result.implicitHydrogens < 0)
        return false;
    count = result.implicitHydrogens;
    return true;
}

void Molecule::_checkDativeValence(int atom)
{
    if (!_atomHasDativeBond(atom))
        return;
    DativeModel* model = _dativeModel();
    if (model == nullptr)
        return;
    DativeModel::AtomResult result;
    if (!model->compute(atom, result) || !result.exceeds)
        return;
    throw Element::Error("%s can not hold %d donor and %d acceptor dative bonds: at most %d and %d are allowed "
                         "(%d electrons and %d orbitals available for dative bonding)",
                         Element::toString(getAtomNumber(atom)), result.donorBonds, result.acceptorBonds,
                         result.maxDonorBonds, result.maxAcceptorBonds, result.freeElectrons, result.freeOrbitals);
}
