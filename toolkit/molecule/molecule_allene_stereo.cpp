/*
 * Keeps a map from the middle atom of each allene-like centre to its two end atoms, four
 * substituent slots and a parity, and carries those records through copying, matching and the
 * removal of atoms and bonds. Slots 0 and 1 belong to the left end, 2 and 3 to the right; an empty
 * slot holds -1. The even slot of each end is the one the parity is matched by, so code that
 * exchanges or shifts a pair also replaces the parity p by 3 - p. possibleCenter proposes the ends
 * and slots without storing anything; a record enters through add, directly or from
 * buildOnSubmolecule.
 */
#include "molecule/molecule_allene_stereo.h"

#include <cmath>
#include <utility>
#include <vector>

#include "molecule/base_molecule.h"

namespace velmor
{
    MoleculeAlleneStereo::MoleculeAlleneStereo() = default;

    MoleculeAlleneStereo::~MoleculeAlleneStereo() = default;

    void MoleculeAlleneStereo::clear()
    {
        _centers.clear();
    }

    int MoleculeAlleneStereo::size() const
    {
        return _centers.size();
    }

    bool MoleculeAlleneStereo::isCenter(int atom) const
    {
        return _centers.find(atom);
    }

    int MoleculeAlleneStereo::begin() const
    {
        return _centers.begin();
    }

    int MoleculeAlleneStereo::next(int position) const
    {
        return _centers.next(position);
    }

    int MoleculeAlleneStereo::end() const
    {
        return _centers.end();
    }

    // The position is one handed out by begin() or next(), not an atom index; getByAtomIdx is the
    // lookup by middle atom.
    void MoleculeAlleneStereo::get(int position, int& atom, int& left, int& right, int* substituents,
                                   int& parity) const
    {
        const _Atom& centre = _centers.value(position);
        atom = _centers.key(position);
        left = centre.left;
        right = centre.right;
        parity = centre.parity;
        for (int k = 0; k < 4; k++)
            substituents[k] = centre.substituents[k];
    }

    void MoleculeAlleneStereo::getByAtomIdx(int atom, int& left, int& right, int* substituents, int& parity) const
    {
        const _Atom& centre = _centers.at(atom);
        left = centre.left;
        right = centre.right;
        parity = centre.parity;
        for (int k = 0; k < 4; k++)
            substituents[k] = centre.substituents[k];
    }

    // Stores the values as given, without checks. The rest of the class relies on a parity of 1 or
    // 2 and on slots 0 and 2 being filled, with -1 allowed in slots 1 and 3.
    void MoleculeAlleneStereo::add(int atom, int left, int right, const int* substituents, int parity)
    {
        _Atom centre;
        centre.left = left;
        centre.right = right;
        centre.parity = parity;
        for (int k = 0; k < 4; k++)
            centre.substituents[k] = substituents[k];
        _centers.insert(atom, centre);
    }

    void MoleculeAlleneStereo::reset(int atom)
    {
        _centers.remove(atom);
    }

    void MoleculeAlleneStereo::invert(int atom)
    {
        _Atom& centre = _centers.at(atom);
        // Exchanges 1 and 2: 3 - 1 = 2 and 3 - 2 = 1.
        centre.parity = 3 - centre.parity;
    }

    // A hydrogen with a specified isotope is not plain, so it counts as a real substituent and can
    // tell the two sides of an end apart.
    bool MoleculeAlleneStereo::_isPlainHydrogen(BaseMolecule& mol, int atom)
    {
        return mol.getAtomNumber(atom) == 1 && mol.possibleAtomIsotope(atom, 0);
    }

    // Accepts a carbon or silicon with exactly two neighbours, both double-bonded and themselves
    // carbon or silicon, whose remaining bonds are all single. The outputs are meaningful only
    // when the result is true, since left, right and some slots may be written before a later test
    // fails. Slots follow the neighbour order, so a plain hydrogen can land in an even slot;
    // plainHydrogens tells the caller which ones.
    bool MoleculeAlleneStereo::possibleCenter(BaseMolecule& mol, int atom, int& left, int& right, int* substituents,
                                              bool* plainHydrogens)
    {
        const Vertex& middle = mol.getVertex(atom);
        if (middle.degree() != 2)
            return false;
        const int element = mol.getAtomNumber(atom);
        if (element != 6 && element != 14)
            return false;

        const int first = middle.neiBegin();
        const int second = middle.neiNext(first);
        const int ends[2] = {middle.neiVertex(first), middle.neiVertex(second)};
        const int endBonds[2] = {middle.neiEdge(first), middle.neiEdge(second)};
        for (int side = 0; side < 2; side++)
        {
            if (mol.getBondOrder(endBonds[side]) != 2)
                return false;
            const int endElement = mol.getAtomNumber(ends[side]);
            if (endElement != 6 && endElement != 14)
                return false;
            // Degree 1 would leave the end without a substituent; above 3 there would be more
            // substituents than the two slots of an end.
            const int degree = mol.getVertex(ends[side]).degree();
            if (degree != 2 && degree != 3)
                return false;
        }
        left = ends[0];
        right = ends[1];

        for (int k = 0; k < 4; k++)
        {
            // An absent substituent is treated like a plain hydrogen, so an end with one neighbour
            // besides the middle atom still passes if that neighbour is something else.
            plainHydrogens[k] = true;
            substituents[k] = -1;
        }
        for (int side = 0; side < 2; side++)
        {
            const Vertex& vertex = mol.getVertex(ends[side]);
            int slot = side * 2;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int nei = vertex.neiVertex(i);
                if (nei == atom)
                    continue;
                if (mol.getBondOrder(vertex.neiEdge(i)) != 1)
                    return false;
                substituents[slot] = nei;
                if (!_isPlainHydrogen(mol, nei))
                    plainHydrogens[slot] = false;
                slot++;
            }
        }
        // Each end needs a substituent that is not a plain hydrogen (absent ones count as such).
        return !(plainHydrogens[0] && plainHydrogens[1]) && !(plainHydrogens[2] && plainHydrogens[3]);
    }

    // Tells whether a and b point to the same side of the axis: 1 for the same, -1 for opposite, 0
    // when either is too close to the axis line to decide. The double cross product is the part of
    // a perpendicular to the axis, so a parallel to the axis gives a zero vector and throws. With
    // axis (1,0,0), a (1,2,0) and b (-1,-3,0), n becomes (0,1,0), p = 2, q = -3 and the result is
    // -1.
    int MoleculeAlleneStereo::sameside(const Vec3f& a, const Vec3f& b, const Vec3f& axis)
    {
        Vec3f n = Vec3f::cross(Vec3f::cross(axis, a), axis);
        if (!n.normalize())
            throw Error("internal: zero vector length");
        const double p = Vec3f::dot(a, n);
        const double q = Vec3f::dot(b, n);
        if (std::fabs(p) < 0.001 || std::fabs(q) < 0.001)
            return 0;
        return p * q > 0 ? 1 : -1;
    }

    // Copies the centres of super whose middle and end atoms are all mapped, rewriting atom
    // indices through mapping, where a negative entry means the atom is not in sub. The atoms of
    // sub must exist already, because their elements are read here.
    void MoleculeAlleneStereo::buildOnSubmolecule(BaseMolecule& sub, BaseMolecule& super, const int* mapping)
    {
        const MoleculeAlleneStereo& source = super.alleneStereo;
        // Read the source's centres first: sub and super may be the same molecule.
        std::vector<std::pair<int, _Atom>> centres;
        for (int i = source.begin(); i != source.end(); i = source.next(i))
            centres.emplace_back(source._centers.key(i), source._centers.value(i));

        for (const auto& entry : centres)
        {
            const int middle = entry.first;
            const _Atom& centre = entry.second;
            if (mapping[middle] < 0 || mapping[centre.left] < 0 || mapping[centre.right] < 0)
                continue;
            int s[4];
            for (int k = 0; k < 4; k++)
            {
                const int atom = centre.substituents[k];
                s[k] = (atom >= 0 && mapping[atom] >= 0) ? mapping[atom] : -1;
            }
            // An end that keeps neither substituent has nothing left to refer the parity to, so
            // the centre is dropped.
            if ((s[0] == -1 && s[1] == -1) || (s[2] == -1 && s[3] == -1))
                continue;

            int parity = centre.parity;
            // Moves a plain hydrogen out of the even slot first. If its partner is absent, this
            // leaves -1 there and the next loop moves the hydrogen back, the two parity changes
            // cancelling out.
            for (int side = 0; side < 2; side++)
            {
                const int k = side * 2;
                if (s[k] != -1 && _isPlainHydrogen(sub, s[k]))
                {
                    std::swap(s[k], s[k + 1]);
                    parity = 3 - parity;
                }
            }
            // Closes a gap in the even slot: {-1, 7} with parity 1 becomes {7, -1} with parity 2.
            // This has to follow the hydrogen step, which can itself open such a gap.
            for (int side = 0; side < 2; side++)
            {
                const int k = side * 2;
                if (s[k] == -1)
                {
                    s[k] = s[k + 1];
                    s[k + 1] = -1;
                    parity = 3 - parity;
                }
            }
            add(mapping[middle], mapping[centre.left], mapping[centre.right], s, parity);

            // Bond directions around both ends go along with the centre; a direction of 0 is
            // skipped, so it never overwrites one already set in sub.
            const int endAtoms[2] = {centre.left, centre.right};
            for (int endAtom : endAtoms)
            {
                const Vertex& vertex = super.getVertex(endAtom);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int nei = vertex.neiVertex(i);
                    if (mapping[nei] < 0)
                        continue;
                    const int direction = super.getBondDirection(vertex.neiEdge(i));
                    if (direction == 0)
                        continue;
                    const int subBond = sub.findEdgeIndex(mapping[endAtom], mapping[nei]);
                    if (subBond >= 0)
                        sub.setBondDirection(subBond, direction);
                }
            }
        }
    }

    // Checks that each query centre lands on a target centre of the same configuration. An
    // unmapped middle atom or a target atom that is no centre is a mismatch, whereas a reference
    // substituent whose image is not in the expected target slots throws. Extra centres in the
    // target are not looked at.
    bool MoleculeAlleneStereo::checkSub(BaseMolecule& query, BaseMolecule& target, const int* mapping)
    {
        const MoleculeAlleneStereo& queryCentres = query.alleneStereo;
        const MoleculeAlleneStereo& targetCentres = target.alleneStereo;
        for (int i = queryCentres.begin(); i != queryCentres.end(); i = queryCentres.next(i))
        {
            const int atom = queryCentres._centers.key(i);
            const _Atom& q = queryCentres._centers.value(i);
            const int image = mapping[atom];
            const _Atom* r = image >= 0 ? targetCentres._centers.findValue(image) : nullptr;
            if (r == nullptr)
                return false;
            auto imageOf = [mapping](int a) { return a >= 0 ? mapping[a] : -1; };

            int parity = q.parity;
            int x = q.substituents[0];
            int y = q.substituents[2];
            const int first = imageOf(x);
            // The query's left end may lie on the target's right end. Exchanging the two
            // references then lines the ends up, and the parity stays as it is because whole ends
            // are exchanged, not the slots within one.
            if (first >= 0 && (first == r->substituents[2] || first == r->substituents[3]))
                std::swap(x, y);

            // Each reference that falls on the odd slot of its target end turns the parity once.
            // Query parity 1 with images 12 and 15 against target slots {11, 12, 15, -1} turns
            // once, giving 2; two turns would give 1 again.
            const int xi = imageOf(x);
            if (xi >= 0 && xi == r->substituents[1])
                parity = 3 - parity;
            else if (xi < 0 || xi != r->substituents[0])
                throw Error("checkSub() subst[0] not mapped");
            const int yi = imageOf(y);
            if (yi >= 0 && yi == r->substituents[3])
                parity = 3 - parity;
            else if (yi < 0 || yi != r->substituents[2])
                throw Error("checkSub() subst[2] not mapped");

            if (parity != r->parity)
                return false;
        }
        return true;
    }

    // Empties one slot and returns true when the centre can no longer exist, leaving the record
    // unchanged in that case. Losing an odd slot needs no parity change; losing an even one moves
    // its neighbour down and turns the parity, provided that neighbour is present and not a plain
    // hydrogen.
    bool MoleculeAlleneStereo::_loseSubstituent(BaseMolecule& mol, _Atom& centre, int slot)
    {
        int* s = centre.substituents;
        if (slot % 2 == 1)
        {
            s[slot] = -1;
            return false;
        }
        if (s[slot + 1] == -1 || _isPlainHydrogen(mol, s[slot + 1]))
            return true;
        s[slot] = s[slot + 1];
        s[slot + 1] = -1;
        centre.parity = 3 - centre.parity;
        return false;
    }

    // Has to run while mol still holds the atoms, since the element of a remaining substituent is
    // read. Atoms are taken one by one, so losing both substituents of an end works: from {5, 8},
    // removing 5 leaves {8, -1}, and removing 8 then marks the centre.
    void MoleculeAlleneStereo::removeAtoms(BaseMolecule& mol, const Array<int>& indices)
    {
        std::vector<int> marked;
        for (int n = 0; n < indices.size(); n++)
        {
            const int x = indices[n];
            if (_centers.find(x))
            {
                marked.push_back(x);
                // A centre accepted by possibleCenter has only its two double bonds, so it cannot
                // also be an end or substituent of another one.
                continue;
            }
            for (int i = _centers.begin(); i != _centers.end(); i = _centers.next(i))
            {
                _Atom& centre = _centers.value(i);
                if (centre.left == x || centre.right == x)
                {
                    marked.push_back(_centers.key(i));
                    continue;
                }
                for (int k = 0; k < 4; k++)
                    if (centre.substituents[k] == x)
                    {
                        if (_loseSubstituent(mol, centre, k))
                            marked.push_back(_centers.key(i));
                        break;
                    }
            }
        }
        // Removal waits until the walks over the map are over. A centre can be marked more than
        // once, hence the lookup before each removal.
        for (int atom : marked)
            if (_centers.find(atom))
                _centers.remove(atom);
    }

    // Reads the ends of each bond from mol, so the bonds must still exist. Losing a bond to an end
    // atom drops the centre; losing one to a substituent is handled as the loss of that
    // substituent.
    void MoleculeAlleneStereo::removeBonds(BaseMolecule& mol, const Array<int>& indices)
    {
        for (int n = 0; n < indices.size(); n++)
        {
            const Edge& edge = mol.getEdge(indices[n]);
            // The keys are copied because centres are removed inside the loop.
            std::vector<int> keys;
            for (int i = _centers.begin(); i != _centers.end(); i = _centers.next(i))
                keys.push_back(_centers.key(i));
            for (int middle : keys)
            {
                _Atom& centre = _centers.at(middle);
                auto joins = [&edge](int a, int b) {
                    return (edge.beg == a && edge.end == b) || (edge.beg == b && edge.end == a);
                };
                if (joins(middle, centre.left) || joins(middle, centre.right))
                {
                    _centers.remove(middle);
                    continue;
                }
                for (int k = 0; k < 4; k++)
                {
                    const int endAtom = k < 2 ? centre.left : centre.right;
                    if (centre.substituents[k] >= 0 && joins(endAtom, centre.substituents[k]))
                    {
                        if (_loseSubstituent(mol, centre, k))
                            _centers.remove(middle);
                        // Stopping here also keeps the loop from reading a centre that has just
                        // been removed.
                        break;
                    }
                }
            }
        }
    }

    // Records a hydrogen that has become a separate atom in the empty odd slot of its end. The
    // parity stands, because the even reference slots do not move; an end whose odd slot is taken
    // is left alone.
    void MoleculeAlleneStereo::registerUnfoldedHydrogen(int atom, int hydrogen)
    {
        for (int i = _centers.begin(); i != _centers.end(); i = _centers.next(i))
        {
            _Atom& centre = _centers.value(i);
            if (centre.left == atom && centre.substituents[1] == -1)
                centre.substituents[1] = hydrogen;
            else if (centre.right == atom && centre.substituents[3] == -1)
                centre.substituents[3] = hydrogen;
        }
    }
}
