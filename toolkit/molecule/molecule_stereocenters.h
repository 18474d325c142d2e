// MoleculeStereocenters: the tetrahedral and atropisomeric stereocentres of one molecule,
// one record per centre atom. Owned by BaseMolecule; read by writers, matchers and CIP.
#pragma once

#include <unordered_set>

#include "base/array.h"
#include "base/exception.h"
#include "base/red_black_tree.h"

namespace velmor
{
    class BaseMolecule;
    class Filter;
    struct StereocentersOptions;
    struct Vec3f;

    class MoleculeStereocenters
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "stereocenters: ");

        // Centre types; the same numbers are stored in files and compared by matchers.
        enum
        {
            ATOM_ANY = 1,
            ATOM_AND = 2,
            ATOM_OR = 3,
            ATOM_ABS = 4
        };

        MoleculeStereocenters();
        ~MoleculeStereocenters();

        // Copies duplicate both maps, so source and copy are independent.
        MoleculeStereocenters(const MoleculeStereocenters& other);
        MoleculeStereocenters& operator=(const MoleculeStereocenters& other);

        void clear();

        // ---- records by atom
        bool exists(int atom) const;
        // 0 for an atom without a record.
        int getType(int atom) const;
        int getGroup(int atom) const;
        // Writable pyramid, or null for an atom without a record.
        int* getPyramid(int atom);
        // Read-only pyramid; fails for an atom without a record.
        const int* getPyramid(int atom) const;
        bool isAtropisomeric(int atom) const;
        bool isTetrahydral(int atom) const;
        void get(int atom, int& type, int& group, int* pyramid) const;

        void setType(int atom, int type);
        void setType(int atom, int type, int group);
        void setGroup(int atom, int group);
        void setAtropisomeric(int atom, bool value);
        void setTetrahydral(int atom, bool value);
        // Swaps slots 0 and 1: the mirror image.
        void invertPyramid(int atom);
        bool hasAtropoStereoBonds(BaseMolecule& mol, int atom) const;

        // ---- iteration over records in ascending atom order (positions are opaque)
        int size() const;
        int begin() const;
        int next(int position) const;
        int end() const;
        int getAtomIndex(int position) const;
        void get(int position, int& atom, int& type, int& group, int* pyramid) const;

        // ---- group and summary queries (outputs are emptied first)
        void getAbsAtoms(Array<int>& indices) const;
        void getAndGroup(int group, Array<int>& indices) const;
        void getOrGroup(int group, Array<int>& indices) const;
        void getAndGroups(Array<int>& numbers) const;
        void getOrGroups(Array<int>& numbers) const;
        bool haveAbs() const;
        bool haveAllAbs() const;
        bool haveAllAbsAny() const;
        bool haveAllAndAny() const;
        bool haveEnhancedStereocenter() const;
        bool sameGroup(int atom1, int atom2) const;

        // ---- adding and removing records
        void add(BaseMolecule& mol, int atom, int type, int group, const int pyramid[4]);
        void add(BaseMolecule& mol, int atom, int type, int group, bool inverse);
        void add_ignore(BaseMolecule& mol, int atom, int type, int group, const int pyramid[4]);
        void add_ignore(BaseMolecule& mol, int atom, int type, int group, bool inverse);
        void remove(int atom);

        // ---- upkeep, called by the molecule before it changes its graph
        void removeAtoms(BaseMolecule& mol, const Array<int>& indices);
        void removeBonds(BaseMolecule& mol, const Array<int>& indices);
        void flipBond(int parent, int from, int to);
        void registerUnfoldedHydrogen(int atom, int hydrogen);

        // ---- building records from a drawing, from 3D geometry or from a super-molecule
        // Adds the centres drawn with wedge and hash bonds (existing records are kept).
        // sensibleBonds (one int per bond slot, edgeEnd(); may be null) gets 1 for every
        // directed bond the build accounted for and is never cleared.
        void buildFromBonds(BaseMolecule& mol, const StereocentersOptions& options, int* sensibleBonds);
        // Replaces the tetrahedral records by those of the 3D geometry, then drops the
        // centres whose two configurations the molecule's symmetry makes equivalent.
        void buildFrom3dCoordinates(BaseMolecule& mol, const StereocentersOptions& options);
        // Adds the centres that the 3D geometry defines at atoms without a record (type abs,
        // group 0), keeping every record there; added gets their atoms. A new centre whose
        // two configurations the molecule's symmetry makes equivalent is not kept.
        void addFrom3dCoordinates(BaseMolecule& mol, const StereocentersOptions& options, Array<int>& added);
        // Adds the records of super whose atoms map (super atom -> sub atom, negative when
        // unmapped) into sub, the molecule owning this object.
        void buildOnSubmolecule(BaseMolecule& sub, const BaseMolecule& super, const int* mapping);

        // ---- wedges for existing records and atropisomeric centres
        // Clears the wedges starting at the atom and marks one bond so that reading the
        // drawing back gives the record's configuration.
        void markBond(BaseMolecule& mol, int atom);
        // The same, for one of several centres marked in turn: drawn holds whether the
        // molecule has coordinates (BaseMolecule::hasCoord), -1 until the first call that
        // needs it finds out. Marking changes no coordinates, so the answer holds for the
        // next centres; found once, it spares a walk over all atoms per centre.
        void markBond(BaseMolecule& mol, int atom, int& drawn);
        void markBonds(BaseMolecule& mol);
        void markAtropisomericBond(BaseMolecule& mol, int atom);
        // A ring atom bearing a wedge and joined by a single chain bond (the axis, out in
        // bond) to another ring atom, with a wedge on its own ring system.
        bool isPossibleAtropocenter(BaseMolecule& mol, int atom, int& bond);
        // Collects the directed ring bonds reachable from the atom through ring bonds not in
        // visited; true when directions is not empty. sensibleBonds may be null.
        bool findAtropoStereobonds(BaseMolecule& mol, RedBlackMap<int, int>& directions, int atom,
                                   std::unordered_set<int>& visited, bool stopAtFirst, int* sensibleBonds);
        bool hasRing(BaseMolecule& mol, int atom, std::unordered_set<int>& visited);

        bool isPossibleStereocenter(BaseMolecule& mol, int atom, bool* possibleImplicitH = nullptr,
                                    bool* possibleLonePair = nullptr) const;
        // The Molfile atom-block parity: 0 none, 1 odd, 2 even, 3 either.
        static int getMdlParity(BaseMolecule& mol, int atom);

        // ---- pyramid helpers (in place, keeping the permutation parity)
        static void rotatePyramid(int* pyramid);
        static void moveElementToEnd(int* pyramid, int element);
        static void moveMinimalToEnd(int* pyramid);
        static void moveImplicitHydrogenToEnd(int* pyramid);
        // True when the four distinct values are an even permutation of their ascending order.
        static bool isPyramidMappingRigid(const int* values);
        // Parity of the ranks of the size (3 or 4) pyramid atoms; false when one lies outside ranks.
        static bool isPyramidMappingRigid(const int* pyramid, int size, const Array<int>& ranks);
        // Sorts the pyramid by mapped value (unmapped entries last, as -1); true when even.
        static bool isPyramidMappingRigid_Sort(int* pyramid, const int* mapping);

        // ---- comparison across atom mappings
        // out[i] is the slot of the target pyramid matching query slot i; the flag has no effect.
        static void getPyramidMapping(BaseMolecule& query, BaseMolecule& target, int queryAtom, const int* mapping,
                                      int* out, bool flag = false);
        static bool checkSub(BaseMolecule& query, BaseMolecule& target, const int* mapping,
                             bool resetHydrogenIsotopes, const Filter* filter);
        static bool isAutomorphism(BaseMolecule& mol, const Array<int>& mapping, const Filter* filter);

    protected:
        struct _Atom
        {
            int type;
            int group;
            bool is_atropisomeric;
            bool is_tetrahydral;
            // Neighbours in configuration order; -1 is the implicit hydrogen or lone pair.
            int pyramid[4];
        };

        struct _AtropoCenter
        {
            int atropo_bond = -1;
            // Ring bond -> its stored direction (1 up, 2 down).
            RedBlackMap<int, int> bond_directions;
        };

        // Geometry of the wedge build (x and y only, y up). _sign: 1 when a, b, c run
        // counterclockwise, -1 clockwise. _xyzzy: 1 when c lies inside the angle a-b, 2
        // outside, 4 or 8 for a and b on one line (c on either side). _onPlane: 0 when q lies
        // inside the triangle p1 p2 p3, else the sign of the triple product seen from q.
        static int _sign(const Vec3f& a, const Vec3f& b, const Vec3f& c);
        static int _xyzzy(const Vec3f& a, const Vec3f& b, const Vec3f& c);
        static int _onPlane(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& q);

        // The direction of centre-neighbour seen from the centre; with bidirectional, a
        // wedge starting at the neighbour counts with up and down exchanged.
        static int _getDirection(BaseMolecule& mol, int centre, int neighbour, bool bidirectional);
        // True when a tetrahedral record is stored or was already there. bondMask (one bool
        // per bond slot) hides the bonds of recognised Haworth rings.
        bool _buildOneCenter(BaseMolecule& mol, int atom, int* sensibleBonds, bool bidirectionalUpDown,
                             bool bidirectionalEither, const Array<bool>& bondMask, bool checkAtropo);
        void _buildOneFrom3dCoordinates(BaseMolecule& mol, int atom);
        // Removes the records whose configuration a symmetry of the molecule inverts; with
        // among, only those of its atoms, which are taken out of it too.
        void _removeSymmetricCenters(BaseMolecule& mol, Array<int>* among = nullptr);

        void _restorePyramid(BaseMolecule& mol, int atom, int* pyramid, bool inverse) const;
        void _removeBondDir(BaseMolecule& mol, int lost, int centre);
        static void _convertAtomToImplicitHydrogen(int* pyramid, int atom);
        void _getGroup(int type, int group, Array<int>& indices) const;
        void _getGroups(int type, Array<int>& numbers) const;
        void _insert(int atom, int type, int group, const int* pyramid);
        void _copyFrom(const MoleculeStereocenters& other);

        RedBlackMap<int, _Atom> _stereocenters;
        RedBlackObjMap<int, _AtropoCenter> _atropocenters;
    };
}
