// The three masses of MoleculeMass.
#include "descriptors/molecule_mass.h"

#include <set>

#include "base/array.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    constexpr int ELEMENT_COUNT = 119; // entries 1 to 118 are used
    constexpr int HYDROGEN = 1;

    int implicitHydrogens(BaseMolecule& mol, int atom, bool noThrow)
    {
        if (!mol.isQueryMolecule())
            return mol.asMolecule().getImplicitH(atom, noThrow);
        return mol.getImplicitH(atom, noThrow);
    }
}

MassOptions::MassOptions() : ignore_special_atoms(true)
{
}

void MassOptions::reset()
{
    ignore_special_atoms = true;
}

MoleculeMass::MoleculeMass() : atomic_weight_overrides(nullptr)
{
}

template <typename Visit> void MoleculeMass::_walk(BaseMolecule& mol, Visit visit)
{
    std::set<int> selection;
    mol.getAtomSelection(selection);
    if (mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU) > 0)
        throw Error("%s", "Cannot calculate mass for structure with repeating units");
    mol.restoreAromaticHydrogens(true);

    for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
    {
        // Special atoms fail the calculation even outside the selection.
        if (mol.isPseudoAtom(v) || mol.isRSite(v) || mol.isTemplateAtom(v))
        {
            if (options.ignore_special_atoms)
                continue;
            throw Error("%s", "Cannot calculate mass for structure with pseudoatoms, template atoms or RSites");
        }
        if (!selection.empty() && selection.count(v) == 0)
            continue;
        const int number = mol.getAtomNumber(v);
        if (number < 0)
            continue;
        visit(_Atom{number, mol.getAtomIsotope(v), v});
    }
}

double MoleculeMass::molecularWeight(BaseMolecule& mol)
{
    int counts[ELEMENT_COUNT] = {};
    long long hydrogens = 0;
    double sum = 0;
    _walk(mol, [&](const _Atom& a) {
        if (a.isotope != 0)
            sum += Element::getRelativeIsotopicMass(a.number, a.isotope);
        else
        {
            const auto override_ = atomic_weight_overrides != nullptr ? atomic_weight_overrides->find(a.number)
                                                                     : std::map<int, double>::const_iterator();
            if (atomic_weight_overrides != nullptr && override_ != atomic_weight_overrides->end())
                sum += override_->second;
            else if (a.number < ELEMENT_COUNT)
                counts[a.number]++;
            else
                Element::getStandardAtomicWeight(a.number); // the table's out-of-range error
        }
        hydrogens += implicitHydrogens(mol, a.atom, true);
    });
    for (int j = 1; j < ELEMENT_COUNT; j++)
        if (counts[j] != 0)
            sum += Element::getStandardAtomicWeight(j) * counts[j];
    return Element::getStandardAtomicWeight(HYDROGEN) * static_cast<double>(hydrogens) + sum;
}

double MoleculeMass::monoisotopicMass(BaseMolecule& mol)
{
    double sum = 0;
    _walk(mol, [&](const _Atom& a) {
        const int hydrogens = implicitHydrogens(mol, a.atom, false);
        const int isotope = a.isotope != 0 ? a.isotope : Element::getMostAbundantIsotope(a.number);
        sum = Element::getRelativeIsotopicMass(a.number, isotope) + sum;
        sum = Element::getRelativeIsotopicMass(HYDROGEN, 1) * hydrogens + sum;
    });
    return sum;
}

namespace
{
    struct IsotopeShare
    {
        int isotope;
        double abundance;
    };

    // Largest abundance first; equal abundances compare equal.
    int byAbundance(const IsotopeShare& a, const IsotopeShare& b, void*)
    {
        if (a.abundance > b.abundance)
            return -1;
        if (a.abundance < b.abundance)
            return 1;
        return 0;
    }
}

double MoleculeMass::mostAbundantMass(BaseMolecule& mol)
{
    int counts[ELEMENT_COUNT] = {};
    double sum = 0;
    _walk(mol, [&](const _Atom& a) {
        const int hydrogens = implicitHydrogens(mol, a.atom, false);
        if (a.isotope != 0)
            sum += Element::getRelativeIsotopicMass(a.number, a.isotope);
        else if (a.number < ELEMENT_COUNT)
            counts[a.number]++;
        else
            Element::getMostAbundantIsotope(a.number); // the table's out-of-range error
        counts[HYDROGEN] += hydrogens;
    });

    Array<IsotopeShare> shares;
    for (int j = 1; j < ELEMENT_COUNT; j++)
    {
        const int c = counts[j];
        if (c <= 0)
            continue;
        int lowest = 0;
        int highest = 0;
        Element::getMinMaxIsotopeIndex(j, lowest, highest);
        shares.clear();
        for (int k = lowest; k <= highest; k++)
        {
            double abundance = 0;
            if (Element::getIsotopicComposition(j, k, abundance) && abundance > 0)
                shares.push(IsotopeShare{k, abundance});
        }
        shares.qsort(byAbundance, nullptr);

        int rest = c;
        for (int i = 0; i < shares.size(); i++)
        {
            const int share = static_cast<int>(c * shares[i].abundance / 100 + 0.5);
            sum += Element::getRelativeIsotopicMass(j, shares[i].isotope) * share;
            rest -= share;
            if (rest == 0)
                break;
        }
        if (shares.size() == 0 || rest != 0)
            sum += Element::getRelativeIsotopicMass(j, Element::getMostAbundantIsotope(j)) * rest;
    }
    return sum;
}
