// The pKa model: atom and environment keys, the advanced tables' lookups with their
// fallback to shorter keys, and the acid and basic sites each model finds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "descriptors/molecule_ionizer_options.h"
#include "descriptors/molecule_pka_model.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"

#include "../formats/formats_test_support.h"

using namespace velmor;

namespace
{
    using formats_test_support::loadSmiles;

    std::string environmentKey(const char* smiles, int atom, int level)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        Array<char> key;
        MoleculePkaModel::buildPkaFingerprint(mol, atom, key, level);
        return key.ptr();
    }

    // Reaches the estimators, which only the ionizer calls.
    class PkaModelProbe : public MoleculePkaModel
    {
    public:
        // "atom:pKa" per site, acid sites then "/" then basic sites.
        static std::string sites(const char* smiles, int model, int level, int minLevel)
        {
            Molecule mol;
            loadSmiles(smiles, mol);
            IonizeOptions options{model, level, minLevel};
            Array<int> acids, bases;
            Array<float> acidPkas, basicPkas;
            if (model == PKA_MODEL_SIMPLE)
                _estimatePkaSimple(mol, options, acids, bases, acidPkas, basicPkas);
            else
                _estimatePkaAdvanced(mol, options, acids, bases, acidPkas, basicPkas);
            return print(acids, acidPkas) + " / " + print(bases, basicPkas);
        }

        static int compareAtomKeys(BaseMolecule& mol, int a, int b)
        {
            return _compareAtomKeys(mol, a, b);
        }

    private:
        static std::string print(const Array<int>& sites, const Array<float>& pkas)
        {
            std::string out;
            for (int i = 0; i < sites.size(); i++)
            {
                char text[64];
                std::snprintf(text, sizeof(text), "%s%d:%g", out.empty() ? "" : " ", sites[i], pkas[i]);
                out += text;
            }
            return out;
        }
    };

    std::string errorOf(void (*call)(Molecule&), Molecule& mol)
    {
        try
        {
            call(mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(PkaModel, AtomKeyPrintsTheThirteenDescriptorValues)
{
    struct Case
    {
        const char* smiles;
        int atom;
        const char* key;
    };
    const Case cases[] = {
        // An aliphatic hydroxyl oxygen bound to one heavy atom.
        {"CO", 1, "8200022210000"},
        // Two implicit hydrogens: no bond to count.
        {"O", 0, "8200022200000"},
        {"CN", 1, "7300021310000"},
        {"CC(=O)O", 2, "8200022201000"},
        {"CC(=O)O", 1, "6400020421000"},
        // Aromatic bonds counted at position 10, aromaticity 1; the molecule gives no
        // connectivity for an aromatic atom, so no lone pairs either.
        {"c1ccccc1", 0, "640001-1-100200"},
        {"CC#N", 2, "7300021300010"},
        // The isotope and a negative charge, minus sign included.
        {"[13CH4]", 0, "64001320400000"},
        {"C[O-]", 1, "82-10023110000"},
        // An explicit hydrogen neighbour is a single bond of the atom.
        {"[H]OC", 1, "8200022220000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.smiles) + " atom " + std::to_string(c.atom));
        EXPECT_EQ(environmentKey(c.smiles, c.atom, 0), c.key);
    }
}

TEST(PkaModel, HydrogenHasNoDescriptorAndAnEmptyKey)
{
    Molecule mol;
    loadSmiles("[H]O[H]", mol);
    Array<int> descriptor;
    descriptor.push(42);
    EXPECT_FALSE(MoleculePkaModel::getAtomLocalDescriptor(mol, 0, descriptor));
    ASSERT_EQ(descriptor.size(), 1);
    EXPECT_EQ(descriptor[0], 42);

    Array<char> text;
    text.appendString("x", true);
    MoleculePkaModel::getAtomLocalKey(mol, 0, text);
    EXPECT_STREQ(text.ptr(), "x");
    EXPECT_TRUE(MoleculePkaModel::getAtomLocalDescriptor(mol, 1, descriptor));
    EXPECT_EQ(descriptor.size(), MoleculePkaModel::DESCRIPTOR_SIZE);
}

TEST(PkaModel, EnvironmentKeyWritesOneShellPerDistance)
{
    struct Case
    {
        const char* smiles;
        int atom;
        int level;
        const char* key;
    };
    const Case cases[] = {
        {"CC(=O)O", 3, 1, "8200022210000|6400020421000"},
        // The centre reappears in its own second shell.
        {"CC(=O)O", 3, 2, "8200022210000|6400020421000|640002041000082000222010008200022210000"},
        {"CC(C)C(=O)O", 5, 2, "8200022210000|6400020421000|640002043000082000222010008200022210000"},
        {"CO", 1, 2, "8200022210000|6400020410000|8200022210000"},
        {"CC(C)N", 3, 1, "7300021310000|6400020430000"},
        // Neighbours sorted by key, not in their bond order.
        {"OC(=O)C", 1, 1, "6400020421000|640002041000082000222010008200022210000"},
        {"CC=NOC", 2, 1, "7300021311000|64000204110008200022220000"},
        {"CC=NOC", 2, 0, "7300021311000"},
        // A lone atom: the empty shell's separator is dropped.
        {"O", 0, 1, "8200022200000"},
        {"O", 0, 3, "8200022200000"},
        // Only the last empty shell goes.
        {"CO", 1, 3, "8200022210000|6400020410000|8200022210000"},
        // Hydrogens add nothing to a shell.
        {"[H]OC", 1, 1, "8200022220000|6400020410000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.smiles) + " atom " + std::to_string(c.atom) + " depth " +
                     std::to_string(c.level));
        EXPECT_EQ(environmentKey(c.smiles, c.atom, c.level), c.key);
    }
}

TEST(PkaModel, EqualNeighbourKeysAreOrderedByTheirOwnNeighbours)
{
    // Atoms 1 and 3 are both CH2 with two single bonds; 3 has the oxygen.
    Molecule mol;
    loadSmiles("CCCCO", mol);
    EXPECT_LT(PkaModelProbe::compareAtomKeys(mol, 1, 3), 0);
    EXPECT_GT(PkaModelProbe::compareAtomKeys(mol, 3, 1), 0);

    Molecule withH;
    loadSmiles("[H]C", withH);
    EXPECT_EQ(PkaModelProbe::compareAtomKeys(withH, 0, 1), 1);
    EXPECT_EQ(PkaModelProbe::compareAtomKeys(withH, 1, 0), -1);
}

TEST(PkaModel, TableLookupFallsBackToShorterKeys)
{
    struct Case
    {
        const char* smiles;
        int atom;
        bool acid;
        int level;
        int minLevel;
        float pka;
    };
    const Case cases[] = {
        {"CO", 1, true, 0, 0, 5.31f},
        {"CC(=O)O", 3, true, 1, 0, 4.82f},
        {"CC(=O)O", 3, true, 0, 0, 5.31f},
        // Depth 2 is unknown for acetic acid: one shell less is known.
        {"CC(=O)O", 3, true, 2, 0, 4.82f},
        {"CC(=O)O", 3, true, 2, 1, 4.82f},
        {"CC(=O)O", 3, true, 2, 2, 100.0f},
        {"CC(C)C(=O)O", 5, true, 2, 2, 2.97f},
        // A lone water oxygen: its bare key is not in the acid table.
        {"O", 0, true, 1, 0, 100.0f},
        {"O", 0, true, 2, 0, 100.0f},
        {"CN", 1, false, 1, 0, 7.52f},
        {"CN", 1, false, 1, 1, -100.0f},
        {"CC(C)N", 3, false, 1, 1, 9.33f},
        {"CC(C)N", 3, false, 2, 0, 9.33f},
        {"CC=NOC", 2, false, 1, 0, -2.0f},
        // The tables are of their kind only.
        {"CN", 1, true, 0, 0, 100.0f},
        {"CO", 1, false, 0, 0, -100.0f},
        // A hydrogen is never looked up.
        {"[H]O", 0, true, 0, 0, 100.0f},
        {"[H]O", 0, false, 0, 0, -100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.smiles) + " atom " + std::to_string(c.atom) + " depth " +
                     std::to_string(c.level) + " min " + std::to_string(c.minLevel));
        Molecule mol;
        loadSmiles(c.smiles, mol);
        const float pka = c.acid ? MoleculePkaModel::getAcidPkaValue(mol, c.atom, c.level, c.minLevel)
                                 : MoleculePkaModel::getBasicPkaValue(mol, c.atom, c.level, c.minLevel);
        EXPECT_EQ(pka, c.pka);
    }
}

TEST(PkaModel, SimpleModelTakesTheFirstPatternThatReachesAnAtom)
{
    struct Case
    {
        const char* smiles;
        const char* sites;
    };
    const Case cases[] = {
        // Methyl row 6, hydroxyl row 31; both oxygens are bases of row 50.
        {"CC(=O)O", "0:50 3:4.8 / 2:-1.74 3:-1.74"},
        // A phenol oxygen takes row 28, not 32 or 49.
        {"Oc1ccccc1", "2:43 3:43 4:43 5:43 6:43 0:10 / 0:-1.74"},
        // Of "[O-]a" only the oxygen is a site, never the ring carbon.
        {"[O-]c1ccccc1", "2:43 3:43 4:43 5:43 6:43 / 0:10"},
        {"CN", "0:50 1:32.5 / 1:10.5"},
        // The general rows 11 "[N;!H0]" and 23 "[N]" stand before the ammonium rows.
        {"C[NH3+]", "0:50 1:32.5 / 1:10.5"},
        {"[Na+]", " / "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        EXPECT_EQ(PkaModelProbe::sites(c.smiles, PKA_MODEL_SIMPLE, 0, 0), c.sites);
    }
}

TEST(PkaModel, AdvancedModelMakesAcidsOfHydrogenCarriersAndBasesOfLonePairs)
{
    struct Case
    {
        const char* smiles;
        int level;
        int minLevel;
        const char* sites;
    };
    const Case cases[] = {
        {"CC(=O)O", 1, 0, "0:100 3:4.82 / 2:-100 3:-100"},
        {"CC(=O)O", 2, 2, "0:100 3:100 / 2:-100 3:-100"},
        // The nitrogen is both an acid and a basic site.
        {"CN", 0, 0, "0:100 1:100 / 1:7.52"},
        {"CC=NOC", 1, 0, "0:100 1:100 4:100 / 2:-2 3:-100"},
        {"[Na+]", 1, 0, " / "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.smiles) + " depth " + std::to_string(c.level));
        EXPECT_EQ(PkaModelProbe::sites(c.smiles, PKA_MODEL_ADVANCED, c.level, c.minLevel), c.sites);
    }
}

TEST(PkaModel, RefusesPseudoAtomsRSitesAndTemplateAtomsInAnyKey)
{
    const std::string prefix = "Molecule Pka Model: pKa model can't used with atom : ";
    struct Case
    {
        const char* name;
        void (*make)(Molecule&);
        void (*call)(Molecule&);
    };
    const auto pseudoO = [](Molecule& mol) {
        loadSmiles("CO", mol);
        mol.setPseudoAtom(0, "Pol");
    };
    const auto rsiteO = [](Molecule& mol) {
        loadSmiles("CO", mol);
        mol.resetAtom(0, Molecule::ELEM_RSITE);
    };
    const auto templateO = [](Molecule& mol) {
        loadSmiles("CO", mol);
        mol.setTemplateAtom(0, "Ala");
    };
    const auto descriptor = [](Molecule& mol) {
        Array<int> d;
        MoleculePkaModel::getAtomLocalDescriptor(mol, 0, d);
    };
    // The refused atom is a neighbour of the centre here.
    const auto depthOneLookup = [](Molecule& mol) { MoleculePkaModel::getAcidPkaValue(mol, 1, 1, 0); };
    const Case cases[] = {
        {"pseudo-atom descriptor", pseudoO, descriptor},
        {"R-site descriptor", rsiteO, descriptor},
        {"template atom descriptor", templateO, descriptor},
        {"pseudo-atom within depth", pseudoO, depthOneLookup},
        {"R-site within depth", rsiteO, depthOneLookup},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        c.make(mol);
        const std::string error = errorOf(c.call, mol);
        EXPECT_EQ(error.compare(0, prefix.size(), prefix), 0) << error;
        EXPECT_GT(error.size(), prefix.size()) << "the atom is named";
    }

    // Outside the depth nothing is refused: the depth-0 key never reaches the atom.
    Molecule mol;
    pseudoO(mol);
    EXPECT_EQ(MoleculePkaModel::getAcidPkaValue(mol, 1, 0, 0), 5.31f);
}
