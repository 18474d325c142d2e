// MoleculeMass: the molecular weight (standard atomic weights), the monoisotopic mass and
// the most abundant mass of a molecule. The cartridge stores the molecular weight of every
// record and serves its mass functions and mass search through this class.
#pragma once

#include <map>

#include "base/exception.h"
#include "descriptors/molecule_mass_options.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;

    class MoleculeMass
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "calculation error: ");

        MoleculeMass();

        // Only selected atoms count when some are selected. Sums run in a fixed order so
        // that stored values are reproduced bit for bit.
        double molecularWeight(BaseMolecule& mol);
        // Every atom without an isotope counts as its most abundant isotope.
        double monoisotopicMass(BaseMolecule& mol);
        // The mass of the most probable isotopic composition.
        double mostAbundantMass(BaseMolecule& mol);

        MassOptions options;
        // Element number -> average atomic weight, owned by the caller; read by the
        // molecular weight only, and only for atoms without an isotope.
        const std::map<int, double>* atomic_weight_overrides;

    private:
        // One counted atom: its element, isotope (0 natural) and implicit hydrogens.
        struct _Atom
        {
            int number;
            int isotope;
            int atom;
        };

        static constexpr int ELEMENT_COUNT = 119; // entries 1 to 118 are used

        // The molecular weight's sum, added up in the order that reproduces stored values:
        // isotopes and overrides atom by atom, then the elements by number, then the
        // implicit hydrogens.
        class _WeightSum
        {
        public:
            explicit _WeightSum(const std::map<int, double>* overrides);
            void add(int number, int isotope, int hydrogens);
            double result() const;

        private:
            const std::map<int, double>* _overrides;
            double _sum = 0;
            long long _hydrogens = 0;
            int _counts[ELEMENT_COUNT] = {};
        };

        // The shared checks and atom walk; calls visit for every atom that counts.
        template <typename Visit> void _walk(BaseMolecule& mol, Visit visit);
        // False, with nothing computed but caches, when the hydrogens must be restored first.
        bool _quickMolecularWeight(Molecule& mol, double& result);
    };
}
