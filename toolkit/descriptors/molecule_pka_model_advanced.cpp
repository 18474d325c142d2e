// The advanced pKa model: tables of acid and basic pKa values keyed by atom environments,
// looked up with ever shorter keys.
#include <cstring>
#include <mutex>

#include "base/red_black_string_map.h"
#include "descriptors/molecule_ionizer_options.h"
#include "descriptors/molecule_pka_model.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    struct AdvancedPkaRecord
    {
        const char* key;
        float pka;
        // Stored in the table next to the pKa, but _lookUpPka returns only the first of the two
        // values.
        float second;
    };

#include "descriptors/molecule_pka_model_advanced_records.inc"

    const AdvancedPkaRecord ACID_RECORDS[] = {PKA_ACID_RECORDS};
    const AdvancedPkaRecord BASIC_RECORDS[] = {PKA_BASIC_RECORDS};

    // The fallbacks lie far outside any real pH on opposite sides: an acid at 100 keeps its proton
    // and a base at -100 takes none up, so an unknown site stays as it is.
    const float NO_ACID_PKA = 100.0f;
    const float NO_BASIC_PKA = -100.0f;

    struct AdvancedPkaModelData
    {
        // Key -> {pKa, second value}.
        RedBlackStringObjMap<Array<float>> acids;
        RedBlackStringObjMap<Array<float>> bases;
        bool loaded = false;
        std::once_flag once;
    };

    AdvancedPkaModelData& advancedModel()
    {
        // Built on the first call, with initialisation guarded by the language, so the once_flag
        // inside exists before any thread can reach it.
        static AdvancedPkaModelData data;
        return data;
    }

    template <size_t N> void fillTable(const AdvancedPkaRecord (&records)[N], RedBlackStringObjMap<Array<float>>& table)
    {
        for (const AdvancedPkaRecord& record : records)
        {
            // A later record of the same key replaces the earlier one.
            if (table.find(record.key))
                table.remove(record.key);
            Array<float>& values = table.value(table.insert(record.key));
            values.push(record.pka);
            values.push(record.second);
        }
    }
}

void MoleculePkaModel::_loadAdvancedPkaModel()
{
    // Clearing first lets the load run again from the start, whether it is called directly or
    // repeated after an exception.
    AdvancedPkaModelData& data = advancedModel();
    data.acids.clear();
    data.bases.clear();
    fillTable(ACID_RECORDS, data.acids);
    fillTable(BASIC_RECORDS, data.bases);
    data.loaded = true;
}

void MoleculePkaModel::_ensureAdvancedPkaModel()
{
    AdvancedPkaModelData& data = advancedModel();
    // Threads that arrive during the load wait for it to end. If the load throws, the flag stays
    // unset and the next call tries again. The load itself must not call this method, since it
    // would then wait for itself.
    std::call_once(data.once, _loadAdvancedPkaModel);
}

// Tries the full key first, then cuts shells off its end until a record matches. With "A|B|C" and
// minLevel 1 it looks up "A|B|C" and "A|B"; with minLevel 0 also "A". The full key is tried even
// when it has fewer separators than minLevel.
float MoleculePkaModel::_lookUpPka(Molecule& mol, int atom, int level, int minLevel, bool acid)
{
    const float none = acid ? NO_ACID_PKA : NO_BASIC_PKA;
    // A hydrogen has an empty key, so there is nothing to look up.
    if (mol.getAtomNumber(atom) == 1)
        return none;
    _ensureAdvancedPkaModel();
    const RedBlackStringObjMap<Array<float>>& table = acid ? advancedModel().acids : advancedModel().bases;

    Array<char> key;
    buildPkaFingerprint(mol, atom, key, level);
    const Array<float>* found = table.findValue(key.ptr());
    if (found != nullptr)
        return (*found)[0];

    Array<int> separators;
    for (int i = 0; key[i] != 0; i++)
        if (key[i] == '|')
            separators.push(i);
    // Keep j separators, from one fewer than the full key down to minLevel.
    for (int j = separators.size() - 1; j >= minLevel && j >= 0; j--)
    {
        // The zero ends the string at this separator. Cuts move from right to left, so one buffer
        // serves every attempt.
        key[separators[j]] = 0;
        found = table.findValue(key.ptr());
        if (found != nullptr)
            return (*found)[0];
    }
    return none;
}

float MoleculePkaModel::getAcidPkaValue(Molecule& mol, int atom, int level, int minLevel)
{
    return _lookUpPka(mol, atom, level, minLevel, true);
}

float MoleculePkaModel::getBasicPkaValue(Molecule& mol, int atom, int level, int minLevel)
{
    return _lookUpPka(mol, atom, level, minLevel, false);
}

void MoleculePkaModel::_estimatePkaAdvanced(Molecule& mol, const IonizeOptions& options, Array<int>& acidSites,
                                            Array<int>& basicSites, Array<float>& acidPkas, Array<float>& basicPkas)
{
    _ensureAdvancedPkaModel();
    for (int atom : mol.vertices())
    {
        // The first atom that is not a chemical one ends the estimate with an Error; sites found
        // before it stay in the outputs.
        _throwIfNotChemical(mol, atom);
        int lonePairs = 0;
        mol.getVacantPiOrbitals(atom, &lonePairs);
        // The two tests are independent, so an atom with both hydrogens and lone pairs, such as a
        // hydroxyl oxygen, is listed as an acid and as a base. Sites without a known pKa are
        // listed too, with the fallback value.
        if (mol.getAtomTotalH(atom) > 0)
        {
            acidSites.push(atom);
            acidPkas.push(getAcidPkaValue(mol, atom, options.level, options.min_level));
        }
        if (lonePairs > 0)
        {
            basicSites.push(atom);
            basicPkas.push(getBasicPkaValue(mol, atom, options.level, options.min_level));
        }
    }
}
