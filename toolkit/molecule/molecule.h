// Molecule: the concrete, non-query molecule. Every loader fills one and every saver,
// matcher and descriptor reads one. It keeps the chemistry of atoms and bonds (element,
// charge, isotope, labels, R-site bits, template links, bond orders) and per-atom caches of
// derived values (connectivity, aromaticity, hydrogens, valence, radical) dropped by edits.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/ptr_reusable_pool.h"
#include "base/string_pool.h"
#include "molecule/base_molecule.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class DativeModel;
    class StandardizeOptions;
    struct IonizeOptions;

    // Only the tautomer super-structure derives from Molecule, overriding the hydrogen
    // count, bond order, bond topology and clear; every other override is final, so calls
    // through a Molecule reference bind statically and the small accessors below inline.
    class Molecule : public BaseMolecule
    {
    public:
        // Atom codes beyond the chemical elements.
        enum
        {
            ELEM_PSEUDO = 120,
            ELEM_RSITE = 121,
            ELEM_TEMPLATE = 122
        };

        // Bond orders besides 1 to 3.
        enum
        {
            BOND_AROMATIC = 4,
            BOND_DATIVE = 9,
            BOND_HYDROGEN = 10
        };

        Molecule();
        ~Molecule() override;

        // ---------------------------------------------------------------- whole molecule
        void clear() override;
        std::unique_ptr<BaseMolecule> neu() const final;
        Molecule& asMolecule() final;

        // Creates Molecule objects for reusable pools of BaseMolecule.
        static PtrReusablePool<BaseMolecule>::Factory poolFactory();

        bool aromatize(const AromaticityOptions& options) final;
        bool dearomatize(const AromaticityOptions& options) final;
        bool isAromatized() const
        {
            return _aromatized;
        }

        static void saveBondOrders(Molecule& molecule, Array<int>& orders);
        // Replaces the bond orders; no cache is reset.
        static void loadBondOrders(Molecule& molecule, const Array<int>& orders);
        // Raises the valence error of the first atom whose valence is impossible.
        static void checkForConsistency(Molecule& molecule);

        int totalHydrogensCount();
        // Bumps the edit revision and rewrites the molecule in place as the options ask;
        // defined with MoleculeStandardizer in the descriptors library.
        bool standardize(const StandardizeOptions& options);
        // Bumps the edit revision and sets the charges to the ionization state at the pH;
        // defined with MoleculeIonizer in the descriptors library.
        bool ionize(float pH, float pHTolerance, const IonizeOptions& options);
        // The options text is not read.
        bool isPossibleFischerProjection(const char* options);

        // Atom-order comparator of the automorphism search; a positive result sorts atom1
        // after atom2, 0 means the two atoms carry the same label.
        static int matchAtomsCmp(Graph& g1, Graph& g2, int atom1, int atom2, void* context);

        // ---------------------------------------------------------------- atoms
        int addAtom(int number) final;
        int resetAtom(int atom, int number);
        int addTemplateAtom(const char* name) final;

        void setPseudoAtom(int atom, const char* label);
        void setTemplateAtom(int atom, const char* name);
        void setRSiteBits(int atom, int bits);
        void allowRGroupOnRSite(int atom, int rgroup) final;

        int getAtomNumber(int atom) final
        {
            return _atom(atom).number;
        }
        int getAtomCharge(int atom) final
        {
            return _atom(atom).charge;
        }
        int getAtomIsotope(int atom) final
        {
            return _atom(atom).isotope;
        }

        bool isPseudoAtom(int atom) final
        {
            return _atom(atom).number == ELEM_PSEUDO;
        }
        bool isRSite(int atom) final
        {
            return _atom(atom).number == ELEM_RSITE;
        }
        bool isTemplateAtom(int atom) const final
        {
            return _atom(atom).number == ELEM_TEMPLATE;
        }
        const char* getPseudoAtom(int atom) final;
        unsigned getRSiteBits(int atom) final;
        int getTemplateAtomOccurrence(int atom) const final;

        bool atomNumberBelongs(int atom, const int* numbers, int count) final;
        bool possibleAtomNumber(int atom, int number) final;
        bool possibleAtomNumberAndCharge(int atom, int number, int charge) final;
        bool possibleAtomNumberAndIsotope(int atom, int number, int isotope) final;
        bool possibleAtomIsotope(int atom, int isotope) final;
        bool possibleAtomCharge(int atom, int charge) final;

        using BaseMolecule::getAtomDescription;
        void getAtomDescription(int atom, Array<char>& description) final;

        int getAtomSubstCount(int atom) final;
        int getAtomRingBondsCount(int atom) final;
        bool isSaturatedAtom(int atom) final;
        // Fills an empty aromaticity cache for every atom in one pass over the bonds, for a
        // caller about to ask every atom; a cache already in use is left as it is.
        void settleAtomAromaticity();
        int getAtomAromaticity(int atom) final
        {
            if (atom < _aromaticity.size() && _aromaticity[atom] >= 0)
                return _aromaticity[atom];
            return _calcAtomAromaticity(atom);
        }
        int getAtomMaxH(int atom) final;
        int getAtomMinH(int atom) final;

        bool isExplicitValenceSet(int atom)
        {
            return _atom(atom).explicitValence;
        }
        bool isImplicitHSet(int atom)
        {
            return _atom(atom).explicitImplH;
        }

        void setAtomCharge(int atom, int charge);
        void setAtomCharge_Silent(int atom, int charge);
        void setAtomIsotope(int atom, int isotope);
        void setAtomRadical(int atom, int radical);
        void setExplicitValence(int atom, int valence) final;
        void setValence(int atom, int valence);
        void resetExplicitValence(int atom);
        void setImplicitH(int atom, int count) final;

        void setIgnoreBadValenceFlag(bool flag);
        bool getIgnoreBadValenceFlag() const;
        void setValenceMode(ValenceMode mode);
        ValenceMode getValenceMode() const;

        // Forgets implicit hydrogens (explicitly set counts too; the flags stay), total
        // hydrogens and connectivity.
        void invalidateHCounters();

        void invalidateAtom(int atom, int flags) final;

        // ---------------------------------------------------------------- bonds
        int addBond(int beg, int end, int order) final;
        int addBond_Silent(int beg, int end, int order) final;
        // keepConnectivity (aromatic bonds only) keeps the end atoms' hydrogens and valence.
        void setBondOrder(int bond, int order, bool keepConnectivity = false);
        void setBondOrder_Silent(int bond, int order);
        // setBondOrder(bonds[k], bit k of bits ? 2 : 1, true) for k = 0 .. count - 1, in order:
        // the Kekule structure of an aromatic group written over its bonds.
        void setKekuleBondOrders(const int* bonds, const unsigned char* bits, int count);
        // The same for a caller that knows whether the molecule has a dative bond
        // (hasDativeBond), as a run over many groups does.
        void setKekuleBondOrders(const int* bonds, const unsigned char* bits, int count, bool dative);
        bool hasDativeBond() const;

        int getBondOrder(int bond) const override
        {
            return _bondOrders.at(bond);
        }
        bool possibleBondOrder(int bond, int order) override
        {
            return _bondOrders.at(bond) == order;
        }
        int getBondTopology(int bond) override;
        bool bondStereoCare(int bond) final;
        void getBondDescription(int bond, Array<char>& description) final;

        // ---------------------------------------------------------------- hydrogens and valence
        // Sum of bond orders plus attachment points; -1 when the atom has an aromatic bond.
        int calcAtomConnectivity_noImplH(int atom);
        int getAtomConnectivity_noImplH(int atom)
        {
            if (atom < _connectivity.size() && _connectivity[atom] >= 0)
                return _connectivity[atom];
            return _storeAtomConnectivity_noImplH(atom);
        }
        void calcAromaticAtomConnectivity(int atom, int& aromaticBonds, int& minConnectivity);

        // Throws BaseMolecule::Error for atoms without a hydrogen rule and Element::Error
        // for impossible valences.
        int getImplicitH(int atom)
        {
            const int hydrogens = _knownImplicitH(atom);
            return hydrogens >= 0 ? hydrogens : _getImplicitHForConnectivity(atom, getAtomConnectivity_noImplH(atom), true);
        }
        // Catches Element::Error only.
        int getImplicitH_NoThrow(int atom, int fallback)
        {
            const int hydrogens = _knownImplicitH(atom);
            return hydrogens >= 0 ? hydrogens : _getImplicitH_NoThrow(atom, fallback);
        }
        int getImplicitH(int atom, bool noThrow) final;
        // Does not touch the implicit-hydrogen cache; -1 for an impossible valence.
        int calcImplicitHForConnectivity(int atom, int connectivity);

        int getAtomConnectivity(int atom) final;
        int getAtomConnectivity_NoThrow(int atom, int fallback);
        int getAtomTotalH(int atom) override;
        int getAtomValence(int atom) final;
        int getExplicitValence(int atom) final;
        int getAtomRadical(int atom) final;
        // The radical cache entry when known, else 0; never computes.
        int getStoredRadical(int atom) const;

        bool isNitrogenV5ForConnectivity(int atom, int connectivity);
        bool isNitrogenV5(int atom);

        using BaseMolecule::getVacantPiOrbitals;
        int getVacantPiOrbitals(int atom, int connectivity, int* lonePairs);
        int getVacantPiOrbitals(int atom, int* lonePairs);

        // Whether restoreAromaticHydrogens found every aromatic atom with a hydrogen count
        // at the present edit revision: the savers ask it of every molecule they write, and
        // the answer can change only with an edit or a change of the valence rules.
        bool aromaticHydrogensSettled() const
        {
            return _hydrogensSettledRevision == editRevision;
        }
        void markAromaticHydrogensSettled()
        {
            _hydrogensSettledRevision = editRevision;
        }

        static bool shouldWriteHCount(Molecule& molecule, int atom);
        // hydrogensToIgnore: hydrogens drawn as separate atoms, left out of the comparison.
        static bool shouldWriteHCountEx(Molecule& molecule, int atom, int hydrogensToIgnore);
        // shouldWriteHCount for a caller that has walked the atom's bonds already: aromaticity
        // and bondConnectivity as getAtomAromaticity and getAtomConnectivity_noImplH give them.
        static bool shouldWriteHCountFor(Molecule& molecule, int atom, int aromaticity, int bondConnectivity);

        // ---------------------------------------------------------------- dative bonds
        bool _atomHasDativeBond(int atom);
        // The model at the current edit revision; null while one is being built.
        DativeModel* _dativeModel();
        bool _getDativeImplicitH(int atom, int& count);
        // Element::Error when the atom carries more dative bonds than it can.
        void _checkDativeValence(int atom);

    protected:
        void _mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                   const Array<int>& mapping, int skipFlags) final;
        void _flipBond(int parent, int from, int to) final;
        void _removeAtoms(const Array<int>& indices, const int* mapping) final;

    private:
        // Puts back the caches and bonds it saved, after writing a Kekule structure.
        friend class MoleculeKekuleScope;

        struct _Atom
        {
            int number;
            bool explicitValence;
            bool explicitImplH;
            int isotope;
            int charge;
            int pseudoAtomValue;     // into _pseudoAtomValues; code 120 only
            unsigned rgroupBits;     // code 121 only
            int templateOccurrence;  // into templateOccurrences; code 122 only
        };

        _Atom& _atom(int atom)
        {
            return _atoms.at(atom);
        }
        const _Atom& _atom(int atom) const
        {
            return _atoms.at(atom);
        }
        void _writeNewAtom(int atom, int number);
        // walked: the caller gives the aromaticity and bond connectivity it has read.
        static bool _shouldWriteHCount(Molecule& molecule, int atom, int hydrogensToIgnore, bool walked,
                                       int walkedAromaticity, int walkedConnectivity);
        // Merge helpers: the whole-molecule copy onto the same indices, and one template atom.
        bool _isIdentityCopy(const Molecule& other, const Array<int>& vertices, const Array<int>* edges,
                             const Array<int>& mapping) const;
        void _copyIdentity(Molecule& other);
        void _copyTemplateAtom(Molecule& other, int v, int d);

        // The reset and keep steps of one atom's caches (both bump the edit revision).
        void _validateVertexConnectivity(int atom, bool keep);
        // The keep step, told whether the values the atom holds stand; noDativeBond: the
        // molecule is known to have none, so the valence skips that test.
        void _keepVertexConnectivity(int atom, bool valuesStand, bool noDativeBond = false);
        // getAtomValence past its checks and its cache, for the atom's bond connectivity
        // (getAtomConnectivity_noImplH).
        int _computeAtomValence(int atom, int connectivity);
        // Whether the atom's connectivity, hydrogens and valence are known and it has a rule.
        bool _valuesKnown(int atom);
        // Whether the keep step would store the values the atom holds already.
        bool _keptValuesStand(int atom);
        // The stored order and what depends on it, once the ends are seen to.
        void _writeBondOrder(int bond, int oldOrder, int order);
        // Drops the derived values of an atom that do not hold an explicit value.
        void _invalidateVertexCache(int atom);

        int _addBondImpl(int beg, int end, int order, bool resetEnds);
        void _storeBondOrder(int bond, int order);

        int _getImplicitHForConnectivity(int atom, int connectivity, bool useCache);
        // The cached count of an atom with a hydrogen rule whose connectivity is cached
        // too, else -1: exactly the case in which getImplicitH computes nothing.
        int _knownImplicitH(int atom) const
        {
            if (atom >= _implicitH.size() || _implicitH[atom] < 0 || atom >= _connectivity.size() ||
                _connectivity[atom] < 0)
                return -1;
            const int number = _atoms.at(atom).number;
            if (number == ELEM_PSEUDO || number == ELEM_RSITE || number == ELEM_TEMPLATE)
                return -1;
            return _implicitH[atom];
        }
        int _getImplicitH_NoThrow(int atom, int fallback);
        int _storeAtomConnectivity_noImplH(int atom);
        int _calcAtomAromaticity(int atom);
        int _aromaticImplicitH(int atom, int radical);
        int _countAttachmentPositions(int atom) const;

        Array<_Atom> _atoms;
        Array<int> _bondOrders;

        Array<int> _connectivity;
        Array<int> _aromaticity;
        Array<int> _implicitH;
        Array<int> _totalH;
        Array<int> _valence;
        Array<int> _radicals;

        StringPool _pseudoAtomValues;

        bool _aromatized = false;
        int _hydrogensSettledRevision = -1;
        bool _ignoreBadValence = false;
        ValenceMode _valenceMode = ValenceMode::DEFAULT;

        std::unique_ptr<DativeModel> _dative;
        int _dativeRevision = -1;
        bool _dativeBuilding = false;
    };
}
