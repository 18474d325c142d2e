// MoleculeIonizer and Molecule::ionize.
#include "descriptors/molecule_ionizer.h"

#include "descriptors/molecule_ionizer_options.h"
#include "descriptors/molecule_pka_model.h"
#include "molecule/molecule.h"

using namespace velmor;

bool Molecule::ionize(float pH, float pHTolerance, const IonizeOptions& options)
{
    // Runs before the model is checked, so the revision is updated even when the ionizer then
    // throws or finds no site.
    updateEditRevision();
    return MoleculeIonizer::ionize(*this, pH, pHTolerance, options);
}

bool MoleculeIonizer::ionize(Molecule& mol, float pH, float pHTolerance, const IonizeOptions& options)
{
    // Each pKa array runs parallel to its site array: entry i of one belongs to entry i of the
    // other. Charges are touched only after the estimate has returned, so an unsupported model
    // leaves them as they were.
    Array<int> acidSites, basicSites;
    Array<float> acidPkas, basicPkas;
    switch (options.model)
    {
    case PKA_MODEL_SIMPLE:
        MoleculePkaModel::_estimatePkaSimple(mol, options, acidSites, basicSites, acidPkas, basicPkas);
        break;
    case PKA_MODEL_ADVANCED:
        MoleculePkaModel::_estimatePkaAdvanced(mol, options, acidSites, basicSites, acidPkas, basicPkas);
        break;
    default:
        throw MoleculePkaModel::Error("Unsupported pKa model: %d", options.model);
    }
    if (acidSites.size() > 0 || basicSites.size() > 0)
        _setCharges(mol, pH, pHTolerance, options, acidSites, basicSites, acidPkas, basicPkas);
    return true;
}

// The tolerance widens both conditions past the pH, with the limits excluded. At pH 7 and
// tolerance 0.5 an acid site of pKa 7.3 still loses a proton, since 0.3 < 0.5.
void MoleculeIonizer::_setCharges(Molecule& mol, float pH, float pHTolerance, const IonizeOptions& /*options*/,
                                  const Array<int>& acidSites, const Array<int>& basicSites,
                                  const Array<float>& acidPkas, const Array<float>& basicPkas)
{
    // The charge is read again for every site: an atom listed twice changes each time its
    // condition holds, so an acid and basic site meeting both ends where it started.
    for (int i = 0; i < acidSites.size(); i++)
        if (acidPkas[i] - pH < pHTolerance)
            mol.setAtomCharge(acidSites[i], mol.getAtomCharge(acidSites[i]) - 1);
    // The mirrored test: at pH 7 and tolerance 0.5 a basic site of pKa 6.8 gains a proton, since
    // -0.2 > -0.5.
    for (int i = 0; i < basicSites.size(); i++)
        if (basicPkas[i] - pH > -pHTolerance)
            mol.setAtomCharge(basicSites[i], mol.getAtomCharge(basicSites[i]) + 1);
}
