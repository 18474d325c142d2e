// MoleculeAlleneStereo: the axially chiral allene centres of one molecule, keyed by the
// middle atom. Owned by BaseMolecule; read by writers and matchers.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/red_black_tree.h"
#include "base/vec3f.h"

namespace velmor
{
    class BaseMolecule;

    class MoleculeAlleneStereo
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "allene stereo: ");

        MoleculeAlleneStereo();
        ~MoleculeAlleneStereo();

        void clear();
        int size() const;
        bool isCenter(int atom) const;

        int begin() const;
        int next(int position) const;
        int end() const;
        void get(int position, int& atom, int& left, int& right, int* substituents, int& parity) const;
        void getByAtomIdx(int atom, int& left, int& right, int* substituents, int& parity) const;

        void add(int atom, int left, int right, const int* substituents, int parity);
        void reset(int atom);
        void invert(int atom);

        // Whether the atom can be an allene centre; plainHydrogens[i] tells whether substituent
        // i is absent or a plain hydrogen.
        static bool possibleCenter(BaseMolecule& mol, int atom, int& left, int& right, int* substituents,
                                   bool* plainHydrogens);
        static int sameside(const Vec3f& a, const Vec3f& b, const Vec3f& axis);

        // Perceives the centres from the wedges at the ends of drawn allenes; the map must be
        // empty. Every wedge read at an allene end is marked with 1 in sensibleBonds (one
        // int per bond, may be null) so that the stereocentre perception skips it. With
        // ignoreErrors an atom whose check fails is skipped instead of failing the build.
        void buildFromBonds(BaseMolecule& mol, bool ignoreErrors, int* sensibleBonds);
        // Puts wedges on substituent bonds of every centre drawn straight; bonds that carry a
        // direction already are left alone.
        void markBonds(BaseMolecule& mol);

        // Copies the centres of super through mapping (super atom -> sub atom, -1 unmapped)
        // onto sub, the molecule owning this object.
        void buildOnSubmolecule(BaseMolecule& sub, BaseMolecule& super, const int* mapping);
        static bool checkSub(BaseMolecule& query, BaseMolecule& target, const int* mapping);

        // Upkeep, called before the atoms or bonds leave the molecule.
        void removeAtoms(BaseMolecule& mol, const Array<int>& indices);
        void removeBonds(BaseMolecule& mol, const Array<int>& indices);
        void registerUnfoldedHydrogen(int atom, int hydrogen);

    protected:
        struct _Atom
        {
            int left;
            int right;
            // [0], [1] neighbours of left, [2], [3] of right (other than the middle atom).
            int substituents[4];
            int parity;
        };

        // Whether the middle atom is a centre by its drawing; fills centre when it is.
        static bool _isAlleneCenter(BaseMolecule& mol, int middle, _Atom& centre, int* sensibleBonds);

        // True when the centre must go after substituent slot `slot` was lost.
        static bool _loseSubstituent(BaseMolecule& mol, _Atom& centre, int slot);
        static bool _isPlainHydrogen(BaseMolecule& mol, int atom);

        RedBlackMap<int, _Atom> _centers;
    };
}
