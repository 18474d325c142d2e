// MoleculePkaModel: estimates the pKa of the acid and basic sites of a molecule, from a
// list of SMARTS patterns (simple model) or from tables keyed by atom environments
// (advanced model). The ionizer uses both; the CHEM fingerprint bits use the atom
// descriptor alone.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class MoleculeIonizer;
    struct IonizeOptions;

    // Only static members: the model data is process-wide, built once on first use under a
    // once-only initialisation, and only read afterwards.
    class MoleculePkaModel
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Molecule Pka Model: ");

        // Number of values of an atom descriptor.
        static constexpr int DESCRIPTOR_SIZE = 13;

        // False for a hydrogen atom (descriptor untouched); else the 13 values: element,
        // valence, charge, radical, isotope, aromaticity, lone pairs (-1 when they cannot be
        // computed), connectivity, and the counts of bonds of order 1, 2, 4, 3 and 0 or 9.
        // Pseudo-atoms, R-sites and template atoms are refused; valence errors pass through.
        static bool getAtomLocalDescriptor(BaseMolecule& mol, int atom, Array<int>& descriptor);
        // Appends the descriptor values printed one after another; nothing for a hydrogen.
        // The text stays zero-terminated.
        static void getAtomLocalKey(BaseMolecule& mol, int atom, Array<char>& text);
        // The environment key at that depth: the atom's key, then one "|"-led shell of keys
        // per distance.
        static void buildPkaFingerprint(BaseMolecule& mol, int atom, Array<char>& text, int level);

        // The table pKa of the longest known key between level and minLevel separators;
        // 100 (acid) or -100 (basic) when none is known.
        static float getAcidPkaValue(Molecule& mol, int atom, int level, int minLevel);
        static float getBasicPkaValue(Molecule& mol, int atom, int level, int minLevel);

    protected:
        friend class MoleculeIonizer;

        // (Re)builds the simple model's pattern lists; not to be called while another
        // thread reads them.
        static void _loadSimplePkaModel();
        // Fills the advanced model's two tables from the built-in records.
        static void _loadAdvancedPkaModel();
        // The loads above, run once per process whichever thread asks first.
        static void _ensureSimplePkaModel();
        static void _ensureAdvancedPkaModel();

        // Both append to their outputs; the i-th pKa belongs to the i-th site of its kind.
        // The simple model aromatizes a molecule that is not aromatized yet.
        static void _estimatePkaSimple(Molecule& mol, const IonizeOptions& options, Array<int>& acidSites,
                                       Array<int>& basicSites, Array<float>& acidPkas, Array<float>& basicPkas);
        static void _estimatePkaAdvanced(Molecule& mol, const IonizeOptions& options, Array<int>& acidSites,
                                         Array<int>& basicSites, Array<float>& acidPkas, Array<float>& basicPkas);

        // Sort order of neighbours inside an environment shell; hydrogens sort last.
        static int _compareAtomKeys(BaseMolecule& mol, int a, int b);

    private:
        // The qsort form of _compareAtomKeys; the context is the molecule.
        static int _compareAtomKeysInContext(int a, int b, void* context);
        static float _lookUpPka(Molecule& mol, int atom, int level, int minLevel, bool acid);
        static void _throwIfNotChemical(BaseMolecule& mol, int atom);
    };
}
