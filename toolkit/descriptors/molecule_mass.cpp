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
    constexpr int HYDROGEN = 1;

    // molecularWeight passes noThrow as true, so an atom whose count cannot be told adds no
    // hydrogens; the two isotopic masses pass false.
    int implicitHydrogens(BaseMolecule& mol, int atom, bool noThrow)
    {
        if (!mol.isQueryMolecule())
            return mol.asMolecule().getImplicitH(atom, noThrow);
        return mol.getImplicitH(atom, noThrow);
    }

    // A non-empty selectedAtoms does not prove that an atom is selected, so the flags are checked
    // one by one. False means that the whole molecule is weighed.
    bool anySelectedAtom(BaseMolecule& mol)
    {
        if (mol.selectedAtoms.size() == 0)
            return false;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.isAtomSelected(v))
                return true;
        return false;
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

// Calls visit in vertex order for each atom that counts towards a mass; an empty selection stands
// for all atoms. Repeating units are refused before the hydrogens are restored, so that error
// comes before this change to the molecule.
template <typename Visit> void MoleculeMass::_walk(BaseMolecule& mol, Visit visit)
{
    std::set<int> selection;
    mol.getAtomSelection(selection);
    if (mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU) > 0)
        throw Error("%s", "Cannot calculate mass for structure with repeating units");
    // Has to precede the loop, because the visitors read the implicit hydrogen counts that this
    // call may fill in.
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
    // The quick path skips special atoms silently, so it is taken only when the options ask for
    // that. When it returns false the full walk below starts from a fresh sum.
    double result = 0;
    if (!mol.isQueryMolecule() && options.ignore_special_atoms && _quickMolecularWeight(mol.asMolecule(), result))
        return result;

    _WeightSum total(atomic_weight_overrides);
    _walk(mol, [&](const _Atom& a) { total.add(a.number, a.isotope, implicitHydrogens(mol, a.atom, true)); });
    return total.result();
}

// The weight of every indexed record goes through here. The walk also makes the test of
// restoreAromaticHydrogens (which has nothing to do unless an aromatic atom has no
// hydrogen count) instead of a pass of its own; when such an atom turns up it gives up and
// the ordinary path restores the hydrogens and starts again. Special atoms are left out,
// so no error can come before the restoring.
bool MoleculeMass::_quickMolecularWeight(Molecule& mol, double& result)
{
    const bool selection = anySelectedAtom(mol);
    if (mol.sgroups.getSGroupCount(SGroup::SG_TYPE_SRU) > 0)
        throw Error("%s", "Cannot calculate mass for structure with repeating units");

    _WeightSum total(atomic_weight_overrides);
    try
    {
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            const int number = mol.getAtomNumber(v);
            if (number == Molecule::ELEM_PSEUDO || number == Molecule::ELEM_RSITE || number == Molecule::ELEM_TEMPLATE)
                continue;
            // The -1 marks a count that cannot be told, which keeps it distinct from a true count
            // of 0.
            const int hydrogens = mol.getImplicitH_NoThrow(v, -1);
            // Tested before the selection, because the restoring on the ordinary path is not
            // limited to selected atoms.
            if (hydrogens < 0 && mol.getAtomAromaticity(v) == 1)
                return false;
            if (selection && !mol.isAtomSelected(v))
                continue;
            if (number < 0)
                continue;
            // getImplicitH(atom, true) answers 0 where the count cannot be told.
            total.add(number, mol.getAtomIsotope(v), hydrogens < 0 ? 0 : hydrogens);
        }
    }
    catch (const Exception&)
    {
        // The ordinary path raises it again, after the restoring that may fail first.
        return false;
    }
    // Written only on success, so a false return leaves the caller's value alone.
    result = total.result();
    return true;
}

// The map is only pointed to: it has to outlive this sum, and null means there are no overrides.
MoleculeMass::_WeightSum::_WeightSum(const std::map<int, double>* overrides) : _overrides(overrides)
{
}

// Labelled and overridden atoms add their mass at once; the others are only counted, and result()
// multiplies each element's weight by its count. A label takes precedence over an override.
void MoleculeMass::_WeightSum::add(int number, int isotope, int hydrogens)
{
    if (isotope != 0)
        _sum += Element::getRelativeIsotopicMass(number, isotope);
    else
    {
        // Without overrides the iterator is an empty placeholder; the null test in the next
        // condition keeps it from being compared or read.
        const auto found = _overrides != nullptr ? _overrides->find(number) : std::map<int, double>::const_iterator();
        if (_overrides != nullptr && found != _overrides->end())
            _sum += found->second;
        else if (number < ELEMENT_COUNT)
            _counts[number]++;
        else
            Element::getStandardAtomicWeight(number); // the table's out-of-range error
    }
    // Outside the branches, since a labelled atom brings its implicit hydrogens too.
    _hydrogens += hydrogens;
}

// For water with implicit hydrogens _counts[8] is 1 and _hydrogens is 2, giving one oxygen weight
// plus two hydrogen weights. The method changes nothing, so it can be called again after further
// atoms are added.
double MoleculeMass::_WeightSum::result() const
{
    double sum = _sum;
    for (int j = 1; j < ELEMENT_COUNT; j++)
        if (_counts[j] != 0)
            sum += Element::getStandardAtomicWeight(j) * _counts[j];
    return Element::getStandardAtomicWeight(HYDROGEN) * static_cast<double>(_hydrogens) + sum;
}

double MoleculeMass::monoisotopicMass(BaseMolecule& mol)
{
    double sum = 0;
    _walk(mol,
          [&](const _Atom& a)
          {
              const int hydrogens = implicitHydrogens(mol, a.atom, false);
              // An unlabelled atom takes its most abundant isotope, not its lightest: boron counts
              // as 11, not 10. Implicit hydrogens are always isotope 1.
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

// Unlabelled atoms are counted per element, then each element's count is divided among its
// isotopes in proportion to their abundance, rounded to whole atoms. Four chlorine atoms at about
// 76 and 24 percent become three of isotope 35 and one of 37. Labelled atoms keep their own
// isotope and stay out of the division.
double MoleculeMass::mostAbundantMass(BaseMolecule& mol)
{
    int counts[ELEMENT_COUNT] = {};
    double sum = 0;
    _walk(mol,
          [&](const _Atom& a)
          {
              const int hydrogens = implicitHydrogens(mol, a.atom, false);
              if (a.isotope != 0)
                  sum += Element::getRelativeIsotopicMass(a.number, a.isotope);
              else if (a.number < ELEMENT_COUNT)
                  counts[a.number]++;
              else
                  Element::getMostAbundantIsotope(a.number); // the table's out-of-range error
              // Implicit hydrogens join the explicit unlabelled ones, so both are divided among
              // the isotopes as one pool.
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
        // Rounding serves the commonest isotopes first, so the loop can stop once all atoms are
        // placed without reaching the rare ones.
        shares.qsort(byAbundance, nullptr);

        int rest = c;
        for (int i = 0; i < shares.size(); i++)
        {
            // Abundance is in percent; adding 0.5 before the truncating cast rounds to the nearest
            // whole atom.
            const int share = static_cast<int>(c * shares[i].abundance / 100 + 0.5);
            sum += Element::getRelativeIsotopicMass(j, shares[i].isotope) * share;
            rest -= share;
            if (rest == 0)
                break;
        }
        // Rounding can leave atoms over, which go to the most abundant isotope, or place too many,
        // in which case rest is negative and the surplus is subtracted: three atoms over two
        // isotopes of exactly 50 percent give 2 + 2 and a rest of -1. An element without abundance
        // data arrives here with its full count.
        if (shares.size() == 0 || rest != 0)
            sum += Element::getRelativeIsotopicMass(j, Element::getMostAbundantIsotope(j)) * rest;
    }
    return sum;
}
