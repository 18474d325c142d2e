// MoleculeCisTrans: the configurations of the stereogenic double bonds of one molecule,
// one CisTransBond record per bond index. Owned by BaseMolecule.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/vec3f.h"

namespace velmor
{
    class BaseMolecule;
    class Filter;

    // One record per bond. substituents[0] and [1] are neighbours of the bond's begin atom,
    // [2] and [3] of its end atom, -1 where absent; cis means [0] and [2] lie on one side.
    struct CisTransBond
    {
        int parity;
        int ignored;
        int substituents[4];
    };

    class MoleculeCisTrans
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "cis-trans: ");

        enum
        {
            CIS = 1,
            TRANS = 2
        };

        MoleculeCisTrans();
        MoleculeCisTrans(MoleculeCisTrans&& other) noexcept;
        ~MoleculeCisTrans();

        void clear();
        // True when the array holds at least one record.
        bool exists() const;
        // Number of records with a non-zero parity.
        int count() const;

        // Ensures a record for the bond and resets its parity and ignored flag.
        void registerBond(int bond);
        void setParity(int bond, int parity);
        void add(int bond, const int substituents[4], int parity);
        void ignore(int bond);
        bool isIgnored(int bond) const;
        // 0 for a bond beyond the stored records.
        int getParity(int bond) const;
        // The bond must have a record.
        const int* getSubstituents(int bond) const;
        int* getSubstituents(int bond);
        // The substituents with the end atoms' explicit plain hydrogens filled in.
        void getSubstituents_All(BaseMolecule& mol, int bond, int* substituents) const;

        bool registerBondAndSubstituents(BaseMolecule& mol, int bond);
        void restoreSubstituents(BaseMolecule& mol, int bond);
        // Clears the parity of every bond that is no longer a geometric stereo bond.
        void validate(BaseMolecule& mol);

        // Every parity from the atom coordinates. exclusion (one int per bond, may be null):
        // a non-zero entry marks the bond ignored, whatever the drawing.
        void build(BaseMolecule& mol, const int* exclusion);
        // Every parity from the directional single-bond marks of a SMILES text: per bond 0
        // none, 1 the slash, 2 the backslash, each read along the bond from its begin to its end atom.
        void buildFromSmiles(BaseMolecule& mol, const int* marks);

        // Copies the records of super through mapping (super atom -> sub atom, negative when
        // unmapped) onto sub, the molecule owning this object. sub and super may be the same
        // molecule (atom removal with indices kept).
        void buildOnSubmolecule(BaseMolecule& sub, const BaseMolecule& super, const int* mapping);
        // The same with the bond mapping of the merge that made sub (super bond -> sub bond,
        // -1 when not copied), which saves looking each image up.
        void buildOnSubmolecule(BaseMolecule& sub, const BaseMolecule& super, const int* mapping,
                                const Array<int>* edgeMapping);

        int applyMapping(int bond, const int* mapping, bool sort) const;
        bool sameside(int bond, int x, int y) const;
        bool isRingTransBond(BaseMolecule& mol, int bond) const;

        // Called while the bond parent-from exists, before it is re-attached as parent-to.
        void flipBond(BaseMolecule& mol, int parent, int from, int to);
        void registerUnfoldedHydrogen(BaseMolecule& mol, int atom, int hydrogen);
        bool convertableToImplicitHydrogen(BaseMolecule& mol, int hydrogen) const;

        static bool isGeomStereoBond(BaseMolecule& mol, int bond, int* substituents, bool checkCoordinates);
        // The substituents are those of bond's ends, as isGeomStereoBond gives them.
        static bool sortSubstituents(BaseMolecule& mol, int bond, int* substituents, bool* parityChanged);
        // 1 same side, -1 opposite sides, 0 undecidable.
        static int sameside(const Vec3f& beg, const Vec3f& end, const Vec3f& neiBeg, const Vec3f& neiEnd);
        static bool sameline(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3);
        static int applyMapping(int parity, const int* substituents, const int* mapping, bool sort);
        // 1 agree, -1 disagree, 0 undecidable, -2 the target bond has no configuration.
        static int getMappingParitySign(BaseMolecule& query, BaseMolecule& target, int bond, const int* mapping);
        static bool checkSub(BaseMolecule& query, BaseMolecule& target, const int* mapping);
        static bool isAutomorphism(BaseMolecule& mol, const Array<int>& mapping, const Filter* edgeFilter);

    protected:
        static bool _pureH(BaseMolecule& mol, int atom);
        static bool _commonHasLonePair(BaseMolecule& mol, int bond, int a, int b);
        static int _getPairParity(int x, int y, const int* mapping, bool sort);
        static int _sameside(BaseMolecule& mol, int a, int b, int c, int d);
        static bool _sameline(BaseMolecule& mol, int a, int b, int c);
        static void _fillAtomExplicitHydrogens(BaseMolecule& mol, int atom, int* pair);
        static void _fillExplicitHydrogens(BaseMolecule& mol, int bond, int* substituents);

        // Appends empty records up to and including bond.
        void _ensureRecord(int bond);
        // The array becomes exactly one empty record per bond slot of mol.
        void _resetRecords(BaseMolecule& mol);
        // Every parity is written through here, so that count() needs no scan: the savers
        // ask it of every molecule, and most have no configured double bond at all.
        void _setRecordParity(CisTransBond& record, int parity)
        {
            _parityCount += (parity != 0 ? 1 : 0) - (record.parity != 0 ? 1 : 0);
            record.parity = parity;
        }

        Array<CisTransBond> _bonds;
        int _parityCount = 0;

        friend class MoleculeKekuleScope;
    };
}
