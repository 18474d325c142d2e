/*
 * Stores the cis-trans configuration of double bonds in an array indexed by bond number, and
 * carries it through edits, mappings and substructure matches. A record holds a parity (0 for
 * none, else CIS or TRANS), an ignored flag and four substituent slots, which isGeomStereoBond
 * fills with the neighbours of the bond's beg atom in 0 and 1 and of its end atom in 2 and 3.
 * Parity speaks about slots, not atoms: swapping one pair turns it into 3 - parity, swapping both
 * leaves it. The usual order is isGeomStereoBond, then sortSubstituents, then setting the parity.
 */
#include "molecule/molecule_cis_trans.h"

#include <cmath>
#include <utility>

#include "graph/filter.h"
#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // The bond between a and b, or -1 (also when either atom is absent).
        int bondBetween(const BaseMolecule& mol, int a, int b)
        {
            if (a < 0 || b < 0)
                return -1;
            return mol.findEdgeIndex(a, b);
        }

        // Image of an edge through an atom mapping; negative entries are unmapped.
        int mappedEdge(const BaseMolecule& from, const BaseMolecule& to, int bond, const int* mapping)
        {
            const Edge& edge = from.getEdge(bond);
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            if (beg < 0 || end < 0)
                return -1;
            return to.findEdgeIndex(beg, end);
        }
    }

    MoleculeCisTrans::MoleculeCisTrans() = default;

    MoleculeCisTrans::MoleculeCisTrans(MoleculeCisTrans&& other) noexcept
        : _bonds(std::move(other._bonds)), _parityCount(other._parityCount)
    {
        // The count is a plain int, which a move merely copies, so it is zeroed by hand to agree
        // with the records having left the source.
        other._parityCount = 0;
    }

    MoleculeCisTrans::~MoleculeCisTrans() = default;

    void MoleculeCisTrans::clear()
    {
        _bonds.clear();
        _parityCount = 0;
    }

    // True as soon as records are held, even if all their parities are 0; count() is the one that
    // speaks about configurations.
    bool MoleculeCisTrans::exists() const
    {
        return _bonds.size() > 0;
    }

    int MoleculeCisTrans::count() const
    {
        return _parityCount;
    }

    void MoleculeCisTrans::_ensureRecord(int bond)
    {
        // A jump beyond what one doubling gives takes one allocation; shorter ones grow as
        // pushes do, so that merges adding a few bonds each do not copy every record for
        // every merge.
        if (bond + 1 > 2 * _bonds.size() + 2)
            _bonds.reserve(bond + 1);
        // Gaps below the wanted index are filled too, with neutral records: no parity, not
        // ignored, no substituents. For bond -1, which an edgeless molecule can ask for, the loop
        // adds nothing.
        while (_bonds.size() <= bond)
        {
            CisTransBond& record = _bonds.push();
            record.parity = 0;
            record.ignored = 0;
            for (int k = 0; k < 4; k++)
                record.substituents[k] = -1;
        }
    }

    void MoleculeCisTrans::registerBond(int bond)
    {
        // A molecule being built registers each bond as the next one: its record is new.
        if (bond == _bonds.size())
        {
            CisTransBond& record = _bonds.push();
            record.parity = 0;
            record.ignored = 0;
            for (int k = 0; k < 4; k++)
                record.substituents[k] = -1;
            return;
        }
        // An existing record loses its parity and ignored flag but keeps its old substituents, so
        // callers that go on to set a parity have to refill the slots as well.
        _ensureRecord(bond);
        CisTransBond& record = _bonds.at(bond);
        _setRecordParity(record, 0);
        record.ignored = 0;
    }

    // Leaves the substituents and the ignored flag alone, so the slots must already hold the order
    // that the parity refers to.
    void MoleculeCisTrans::setParity(int bond, int parity)
    {
        _ensureRecord(bond);
        _setRecordParity(_bonds.at(bond), parity);
    }

    // Substituents are stored in the order given, unsorted, and the parity must refer to that
    // order. registerBond comes first because it makes the record exist, which the unchecked
    // indexing below needs, and clears an earlier ignored flag.
    void MoleculeCisTrans::add(int bond, const int substituents[4], int parity)
    {
        registerBond(bond);
        setParity(bond, parity);
        for (int k = 0; k < 4; k++)
            _bonds[bond].substituents[k] = substituents[k];
    }

    // Drops the configuration and flags the bond, which makes restoreSubstituents skip it. A later
    // setParity does not lift the flag; registerBond does.
    void MoleculeCisTrans::ignore(int bond)
    {
        _ensureRecord(bond);
        CisTransBond& record = _bonds.at(bond);
        _setRecordParity(record, 0);
        record.ignored = 1;
    }

    bool MoleculeCisTrans::isIgnored(int bond) const
    {
        return bond >= 0 && bond < _bonds.size() && _bonds[bond].ignored == 1;
    }

    // Bonds without a record, and the index -1 of a bond that was not found, answer 0.
    // getMappingParitySign and isAutomorphism pass such an index on purpose instead of testing it
    // first.
    int MoleculeCisTrans::getParity(int bond) const
    {
        if (bond < 0 || bond >= _bonds.size())
            return 0;
        return _bonds[bond].parity;
    }

    const int* MoleculeCisTrans::getSubstituents(int bond) const
    {
        return _bonds.at(bond).substituents;
    }

    // The pointer leads into the record array, so it must not be kept across calls that may add
    // records.
    int* MoleculeCisTrans::getSubstituents(int bond)
    {
        return _bonds.at(bond).substituents;
    }

    // Works on the caller's copy, so the stored record keeps its empty slots while the caller also
    // sees hydrogens that are atoms of the graph.
    void MoleculeCisTrans::getSubstituents_All(BaseMolecule& mol, int bond, int* substituents) const
    {
        const int* own = getSubstituents(bond);
        for (int k = 0; k < 4; k++)
            substituents[k] = own[k];
        _fillExplicitHydrogens(mol, bond, substituents);
    }

    bool MoleculeCisTrans::registerBondAndSubstituents(BaseMolecule& mol, int bond)
    {
        // Registering may grow the array, so the pointer to the slots is taken only afterwards. It
        // also leaves the parity at 0: a true result means the slots are ready for a parity, not
        // that one has been set.
        registerBond(bond);
        int* substituents = _bonds[bond].substituents;
        return isGeomStereoBond(mol, bond, substituents, false) && sortSubstituents(mol, bond, substituents, nullptr);
    }

    // Reads the substituents anew from the present graph and sorts them, leaving the parity as
    // stored. That parity must therefore already refer to the sorted order, since the null
    // argument means a swap made here goes unreported.
    void MoleculeCisTrans::restoreSubstituents(BaseMolecule& mol, int bond)
    {
        CisTransBond& record = _bonds.at(bond);
        if (record.ignored)
            return;
        if (!isGeomStereoBond(mol, bond, record.substituents, false))
            throw Error("restoreSubstituents(): not a cis-trans bond");
        if (!sortSubstituents(mol, bond, record.substituents, nullptr))
            throw Error("can't sort restored substituents");
    }

    void MoleculeCisTrans::validate(BaseMolecule& mol)
    {
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            if (getParity(bond) == 0)
                continue;
            // The test writes into its substituent argument even when it fails, so it gets a
            // scratch array and the record's own slots stay as they were. A nonzero parity above
            // proves that the record exists.
            int scratch[4];
            if (!isGeomStereoBond(mol, bond, scratch, false))
                _setRecordParity(_bonds[bond], 0);
        }
    }

    void MoleculeCisTrans::buildOnSubmolecule(BaseMolecule& sub, const BaseMolecule& super, const int* mapping)
    {
        buildOnSubmolecule(sub, super, mapping, nullptr);
    }

    // Carries the configurations of super over to sub. The mapping gives the sub atom for each
    // super atom, negative if dropped; edgeMapping, where present and long enough, gives the bond
    // image directly, and other bonds are looked up through their mapped ends.
    void MoleculeCisTrans::buildOnSubmolecule(BaseMolecule& sub, const BaseMolecule& super, const int* mapping,
                                              const Array<int>* edgeMapping)
    {
        const MoleculeCisTrans& source = super.cisTrans;
        // With nothing to carry over, the records already held here stay untouched.
        if (!source.exists())
            return;

        // With sub and super the same molecule the records are rewritten in place: read
        // them from a snapshot so that no image overwrites a record still to be read.
        Array<CisTransBond> snapshot;
        const Array<CisTransBond>* records = &source._bonds;
        if (&source == this)
        {
            snapshot.copy(_bonds);
            records = &snapshot;
        }

        _ensureRecord(sub.edgeEnd() - 1);

        for (int bond = super.edgeBegin(); bond != super.edgeEnd(); bond = super.edgeNext(bond))
        {
            const int image = (edgeMapping != nullptr && bond < edgeMapping->size())
                                  ? (*edgeMapping)[bond]
                                  : mappedEdge(super, sub, bond, mapping);
            if (image < 0)
                continue;
            // Growth has to happen before the reference to the target record is taken, as it may
            // move the array.
            if (image >= _bonds.size())
                _ensureRecord(image);
            // A super bond beyond the source records counts as not ignored and without parity, and
            // this neutral state still overwrites the image's flag and parity.
            const bool inRange = bond < records->size();
            CisTransBond& target = _bonds[image];
            target.ignored = (inRange && (*records)[bond].ignored == 1) ? 1 : 0;
            const int parity = inRange ? (*records)[bond].parity : 0;
            if (parity == 0)
            {
                _setRecordParity(target, 0);
                continue;
            }
            int mapped[4];
            for (int k = 0; k < 4; k++)
            {
                const int atom = (*records)[bond].substituents[k];
                // The atom is tested first because an empty slot holds -1, which must not index
                // the mapping. Dropped atoms become empty slots.
                mapped[k] = (atom >= 0 && mapping[atom] >= 0) ? mapping[atom] : -1;
            }
            bool changed = false;
            int newParity = parity;
            // The images may order differently from the originals. If a pair 4, 7 maps to 9, 3,
            // sorting swaps it to 3, 9 and the parity becomes 3 - parity; if the other end swaps
            // as well, the two cancel and changed stays false. When an end has lost its
            // substituents, or keeps two that cannot be told apart, sorting fails and the
            // configuration is dropped.
            if (!sortSubstituents(sub, image, mapped, &changed))
                newParity = 0;
            else if (changed)
                newParity = 3 - parity;
            for (int k = 0; k < 4; k++)
                target.substituents[k] = mapped[k];
            _setRecordParity(target, newParity);
        }
    }

    // Tells whether a mapping keeps the order of a substituent pair (1), reverses it (-1) or loses
    // both atoms (0). For x = 2 and y = 5 mapped to 8 and 3, the order turns round and the result
    // is -1.
    int MoleculeCisTrans::_getPairParity(int x, int y, const int* mapping, bool sort)
    {
        const bool xMapped = x >= 0 && mapping[x] >= 0;
        const bool yMapped = y >= 0 && mapping[y] >= 0;
        if (xMapped && yMapped)
            return ((mapping[x] < mapping[y]) == (x < y)) ? 1 : -1;
        if (xMapped)
            return 1;
        // Only the second atom survives. If the images are going to be sorted, it moves to the
        // first slot, which counts as a swap; without sorting it stays where it is.
        if (yMapped)
            return sort ? -1 : 1;
        return 0;
    }

    // Computes the parity that the mapped substituents would have, without touching any record.
    // Reversals at both ends cancel: signs -1 and -1 keep parity 1, while -1 and 1 turn it into 2.
    // An end with no mapped substituent leaves nothing to refer to, hence 0.
    int MoleculeCisTrans::applyMapping(int parity, const int* substituents, const int* mapping, bool sort)
    {
        if (parity == 0)
            return 0;
        const int p1 = _getPairParity(substituents[0], substituents[1], mapping, sort);
        const int p2 = _getPairParity(substituents[2], substituents[3], mapping, sort);
        if (p1 == 0 || p2 == 0)
            return 0;
        return p1 * p2 > 0 ? parity : 3 - parity;
    }

    int MoleculeCisTrans::applyMapping(int bond, const int* mapping, bool sort) const
    {
        const CisTransBond& record = _bonds.at(bond);
        return applyMapping(record.parity, record.substituents, mapping, sort);
    }

    // Finds the slots of both atoms and compares them as even or odd. With slots 3, 5, 4, 8 and
    // CIS, atoms 3 and 4 sit in slots 0 and 2 and share a side, while 3 and 8 sit in 0 and 3 and
    // do not; TRANS turns both answers round.
    bool MoleculeCisTrans::sameside(int bond, int x, int y) const
    {
        const int parity = getParity(bond);
        if (parity == 0)
            throw Error("Bond %d is not a cis-trans bond", bond);
        const int* substituents = _bonds[bond].substituents;
        int i = 0, j = 0;
        while (i < 4 && substituents[i] != x)
            i++;
        if (i == 4)
            throw Error("Vertex %d has not been found near bond %d", x, bond);
        while (j < 4 && substituents[j] != y)
            j++;
        if (j == 4)
            throw Error("Vertex %d has not been found near bond %d", y, bond);
        const bool sameParityOfSlots = (i % 2) == (j % 2);
        return parity == CIS ? sameParityOfSlots : !sameParityOfSlots;
    }

    // Decides whether the ring runs through the bond in trans fashion, by restating the parity for
    // the ring neighbours instead of slots 0 and 2. Each time the ring neighbour is in the second
    // slot of its pair, the parity flips. A CIS record with ring neighbours in slots 1 and 2 flips
    // once and counts as trans.
    bool MoleculeCisTrans::isRingTransBond(BaseMolecule& mol, int bond) const
    {
        if (mol.getBondTopology(bond) != TOPOLOGY_RING)
            throw Error("is RingTransBond(): not a ring bond given");
        const CisTransBond& record = _bonds.at(bond);
        const int* s = record.substituents;
        const Edge& edge = mol.getEdge(bond);
        // Empty slots pass through here as -1, and bondBetween answers -1 for them, so they never
        // count as ring neighbours.
        auto isRingBond = [&mol](int a, int b) {
            const int e = bondBetween(mol, a, b);
            return e >= 0 && mol.getBondTopology(e) == TOPOLOGY_RING;
        };

        int parity = record.parity;
        if (!isRingBond(edge.beg, s[0]))
        {
            if (!isRingBond(edge.beg, s[1]))
                throw Error("unexpected: have not found ring substutient");
            parity = 3 - parity;
        }
        if (isRingBond(edge.end, s[2]))
            return parity == TRANS;
        if (isRingBond(edge.end, s[3]))
            return 3 - parity == TRANS;
        throw Error("unexpected: have not found ring substutient");
    }

    // Updates the records for a bond that moves from parent-from to parent-to; the graph itself is
    // not changed here. It has to run while the parent-from bond still exists, or it throws. Atoms
    // are replaced slot by slot without sorting, so each parity keeps its meaning although the
    // slots may no longer be in index order.
    void MoleculeCisTrans::flipBond(BaseMolecule& mol, int parent, int from, int to)
    {
        if (mol.findEdgeIndex(parent, from) == -1)
            throw Error("bond flipping attempt for nonexisting bond. ");

        const Vertex& parentVertex = mol.getVertex(parent);
        for (int i = parentVertex.neiBegin(); i != parentVertex.neiEnd(); i = parentVertex.neiNext(i))
        {
            const int bond = parentVertex.neiEdge(i);
            if (getParity(bond) == 0)
                continue;
            int* s = _bonds[bond].substituents;
            for (int k = 0; k < 4; k++)
                if (s[k] == from)
                {
                    s[k] = to;
                    break;
                }
        }

        // On configured bonds of the atom losing the bond, the atom named by to steps into the
        // slot that parent held.
        const Vertex& fromVertex = mol.getVertex(from);
        for (int i = fromVertex.neiBegin(); i != fromVertex.neiEnd(); i = fromVertex.neiNext(i))
        {
            const int bond = fromVertex.neiEdge(i);
            if (getParity(bond) == 0)
                continue;
            int* s = _bonds[bond].substituents;
            for (int k = 0; k < 4; k++)
                if (s[k] == parent)
                {
                    s[k] = to;
                    break;
                }
        }

        const Vertex& toVertex = mol.getVertex(to);
        for (int i = toVertex.neiBegin(); i != toVertex.neiEnd(); i = toVertex.neiNext(i))
        {
            const int bond = toVertex.neiEdge(i);
            if (getParity(bond) == 0)
                continue;
            int* s = _bonds[bond].substituents;
            // The atom gaining the bond needs a free place for parent. An end with one substituent
            // keeps it in the first slot of its pair, so the free place is 1 at the beg end and 3
            // at the other.
            const int slot = mol.getEdge(bond).beg == to ? 1 : 3;
            if (s[slot] != -1)
                throw Error("Cannot flip bond if all substituents are present");
            s[slot] = parent;
        }
    }

    // Puts a hydrogen that has become an atom of the graph into the empty slot that stood for it.
    // The other slots do not move, so the parity still holds. Only slots 1 and 3 are looked at
    // because sorting puts an empty slot last.
    void MoleculeCisTrans::registerUnfoldedHydrogen(BaseMolecule& mol, int atom, int hydrogen)
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            if (getParity(bond) == 0)
                continue;
            int* s = _bonds[bond].substituents;
            const Edge& edge = mol.getEdge(bond);
            if (edge.beg == atom && s[1] == -1)
                s[1] = hydrogen;
            else if (edge.end == atom && s[3] == -1)
                s[3] = hydrogen;
        }
    }

    bool MoleculeCisTrans::convertableToImplicitHydrogen(BaseMolecule& mol, int hydrogen) const
    {
        const Vertex& vertex = mol.getVertex(hydrogen);
        if (vertex.degree() == 0)
            return true;
        const int x = vertex.neiVertex(vertex.neiBegin());
        const Vertex& neighbour = mol.getVertex(x);
        for (int i = neighbour.neiBegin(); i != neighbour.neiEnd(); i = neighbour.neiNext(i))
        {
            const int bond = neighbour.neiEdge(i);
            if (mol.getBondOrder(bond) != 2)
                continue;
            // The hydrogen must stay if the double bond has a configuration and its end has just
            // two neighbours: the hydrogen is then the only substituent there, and the parity
            // would have nothing left to refer to. With a third neighbour, that one can carry it.
            return !(getParity(bond) != 0 && neighbour.degree() == 2);
        }
        return true;
    }

    // Checks whether the bond can have a cis-trans configuration at all, and collects its
    // substituents on the way. The slots are unsorted, and may be partly filled when the answer is
    // false. On success slots 0 and 2 are always occupied, since each end has at least two
    // neighbours; 1 and 3 may be -1.
    bool MoleculeCisTrans::isGeomStereoBond(BaseMolecule& mol, int bond, int* substituents, bool checkCoordinates)
    {
        if (!mol.possibleBondOrder(bond, 2))
            return false;
        const Edge& edge = mol.getEdge(bond);
        const int ends[2] = {edge.beg, edge.end};
        for (int end : ends)
        {
            // Each end has to allow carbon, nitrogen, silicon or germanium. The "possible" tests
            // let a query atom or bond pass when it merely permits the value.
            if (!mol.possibleAtomNumber(end, 6) && !mol.possibleAtomNumber(end, 7) && !mol.possibleAtomNumber(end, 14) &&
                !mol.possibleAtomNumber(end, 32))
                return false;
            if (mol.isRSite(end))
                return false;
            const int degree = mol.getVertex(end).degree();
            if (degree != 2 && degree != 3)
                return false;
        }

        int local[4];
        int* s = substituents != nullptr ? substituents : local;
        for (int k = 0; k < 4; k++)
            s[k] = -1;

        for (int side = 0; side < 2; side++)
        {
            const Vertex& vertex = mol.getVertex(ends[side]);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int nb = vertex.neiEdge(i);
                if (nb == bond)
                    continue;
                // An end whose other bond allows neither order 1 nor 4 is turned down, which rules
                // out two double bonds in a row.
                if (!mol.possibleBondOrder(nb, 1) && !mol.possibleBondOrder(nb, 4))
                    return false;
                const int slot = side * 2;
                if (s[slot] == -1)
                    s[slot] = vertex.neiVertex(i);
                else
                    s[slot + 1] = vertex.neiVertex(i);
            }
        }

        // A double bond in a three-membered ring: both ends share a substituent.
        for (int i = 0; i < 2; i++)
            for (int j = 2; j < 4; j++)
                if (s[i] != -1 && s[i] == s[j])
                    return false;

        if (!checkCoordinates)
            return true;
        const int beg = edge.beg;
        const int end = edge.end;
        // Two substituents of one end must lie on clearly opposite sides of the axis; an undecided
        // 0 is refused like a 1. Both atoms hang on the same end, yet one is measured from the
        // other end, which does no harm to the sign: shifting along the axis does not change the
        // side.
        if (s[1] != -1 && _sameside(mol, beg, end, s[0], s[1]) != -1)
            return false;
        if (_sameline(mol, beg, end, s[0]))
            return false;
        if (s[3] != -1 && _sameside(mol, beg, end, s[2], s[3]) != -1)
            return false;
        if (_sameline(mol, beg, end, s[2]))
            return false;
        return true;
    }

    // Hydrogen with an isotope label is not counted, so deuterium beside ordinary hydrogen still
    // gives two different substituents.
    bool MoleculeCisTrans::_pureH(BaseMolecule& mol, int atom)
    {
        return mol.getAtomNumber(atom) == 1 && mol.getAtomIsotope(atom) == 0;
    }

    // True if exactly one of the two places is empty and the end they belong to is a neutral
    // nitrogen. The empty place is then a lone pair rather than an implicit hydrogen, as in an
    // oxime.
    bool MoleculeCisTrans::_commonHasLonePair(BaseMolecule& mol, int bond, int a, int b)
    {
        if ((a == -1) == (b == -1))
            return false;
        const int present = a != -1 ? a : b;
        const Vertex& vertex = mol.getVertex(present);
        if (vertex.degree() == 0)
            return false;
        // The common atom is the end of the bond that the substituent hangs on: its only
        // neighbour as a rule. A hydrogen of several neighbours (a bridging one), the only
        // substituent whose answer depends on this, is looked up among them: the answer must
        // not depend on the order its bonds were made in, or a molecule written out and read
        // back would lose its configuration.
        int common = vertex.neiVertex(vertex.neiBegin());
        if (vertex.degree() > 1 && _pureH(mol, present))
        {
            const Edge& edge = mol.getEdge(bond);
            const bool onBeg = mol.findEdgeIndex(present, edge.beg) != -1;
            const bool onEnd = mol.findEdgeIndex(present, edge.end) != -1;
            if (onBeg != onEnd)
                common = onBeg ? edge.beg : edge.end;
        }
        return mol.getAtomNumber(common) == 7 && mol.getAtomCharge(common) == 0;
    }

    // Puts each pair into ascending atom order with an empty slot last, and reports whether that
    // flips the parity. Returns false, with slots and flag untouched, if an end has no substituent
    // or two equal ones. For instance 7, 3, -1, 5 becomes 3, 7, 5, -1: both pairs swap, so the
    // parity is unchanged.
    bool MoleculeCisTrans::sortSubstituents(BaseMolecule& mol, int bond, int* substituents, bool* parityChanged)
    {
        int* s = substituents;
        if (s[0] == -1 && s[1] == -1)
            return false;
        if (s[2] == -1 && s[3] == -1)
            return false;

        const bool query = mol.isQueryMolecule();
        bool hydrogen[4];
        for (int side = 0; side < 2; side++)
        {
            const int a = s[side * 2];
            const int b = s[side * 2 + 1];
            const bool lonePair = !query && _commonHasLonePair(mol, bond, a, b);
            for (int k = side * 2; k < side * 2 + 2; k++)
            {
                // An empty place counts as hydrogen unless a lone pair fills it. In a query it
                // only means that nothing was specified, so it must not be taken for one.
                if (s[k] != -1)
                    hydrogen[k] = _pureH(mol, s[k]);
                else
                    hydrogen[k] = !query && !lonePair;
            }
        }
        // Two hydrogens on one end, drawn or implied, cannot be told apart. A CH2 end with one
        // drawn hydrogen and one empty slot fails here.
        if ((hydrogen[0] && hydrogen[1]) || (hydrogen[2] && hydrogen[3]))
            return false;

        bool swappedBegin = false, swappedEnd = false;
        if (s[1] != -1 && (s[0] == -1 || s[0] > s[1]))
        {
            std::swap(s[0], s[1]);
            swappedBegin = true;
        }
        if (s[3] != -1 && (s[2] == -1 || s[2] > s[3]))
        {
            std::swap(s[2], s[3]);
            swappedEnd = true;
        }
        if (parityChanged != nullptr)
            *parityChanged = swappedBegin != swappedEnd;
        return true;
    }

    // Returns 1 if the neighbours lie on the same side of the bond, -1 if on opposite sides, 0 if
    // that cannot be decided. With beg (0,0,0), end (1,0,0) and neighbours (-1,1,0) and (2,1,0), n
    // is (0,1,0) and both projections are about 0.71, so the result is 1.
    int MoleculeCisTrans::sameside(const Vec3f& beg, const Vec3f& end, const Vec3f& neiBeg, const Vec3f& neiEnd)
    {
        const Vec3f d = beg - end;
        Vec3f a = neiBeg - beg;
        // The part of a perpendicular to the bond axis.
        Vec3f n = Vec3f::cross(Vec3f::cross(d, a), d);
        Vec3f c = neiEnd - end;
        if (!n.normalize() || !a.normalize() || !c.normalize())
            return 0;
        const double s1 = Vec3f::dot(a, n);
        const double s2 = Vec3f::dot(c, n);
        // After normalising, the projections are sines or cosines, and one below 0.1 means that
        // its neighbour lies within about 6 degrees of the axis or is twisted nearly square to the
        // other. The sign would then hang on small coordinate errors.
        if (std::fabs(s1) < 0.1 || std::fabs(s2) < 0.1)
            return 0;
        return s1 * s2 > 0 ? 1 : -1;
    }

    // True if the sine of the angle between the two directions is below 0.1, about 6 degrees,
    // whether they point the same way or opposite ways; the limit is squared to match lengthSqr.
    // Points that coincide give no direction and count as collinear, so isGeomStereoBond rejects
    // them.
    bool MoleculeCisTrans::sameline(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3)
    {
        Vec3f d1 = p1 - p2;
        Vec3f d2 = p3 - p1;
        if (!d1.normalize() || !d2.normalize())
            return true;
        const double sineSqr = Vec3f::cross(d1, d2).lengthSqr();
        return sineSqr < 0.01;
    }

    int MoleculeCisTrans::_sameside(BaseMolecule& mol, int a, int b, int c, int d)
    {
        return sameside(mol.getAtomXyz(a), mol.getAtomXyz(b), mol.getAtomXyz(c), mol.getAtomXyz(d));
    }

    bool MoleculeCisTrans::_sameline(BaseMolecule& mol, int a, int b, int c)
    {
        return sameline(mol.getAtomXyz(a), mol.getAtomXyz(b), mol.getAtomXyz(c));
    }

    void MoleculeCisTrans::_fillAtomExplicitHydrogens(BaseMolecule& mol, int atom, int* pair)
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int h = vertex.neiVertex(i);
            if (!_pureH(mol, h))
                continue;
            // A hydrogen already in the first slot stays there; another one goes into the second.
            // The same atom in both slots would mean a broken record.
            if (h != pair[0])
                pair[1] = h;
            else if (h == pair[1])
                throw Error("internal error in _fillAtomExplicitHydrogens");
        }
    }

    void MoleculeCisTrans::_fillExplicitHydrogens(BaseMolecule& mol, int bond, int* substituents)
    {
        const Edge& edge = mol.getEdge(bond);
        _fillAtomExplicitHydrogens(mol, edge.beg, substituents);
        _fillAtomExplicitHydrogens(mol, edge.end, substituents + 2);
    }

    // Compares a query bond with its image: 1 for the same configuration, -1 for the opposite, -2
    // if only the query has one, 0 if there is nothing to compare. It counts everything that flips
    // the relation, and an even total means agreement. Take a CIS query whose substituents map to
    // 10 and 13 and a TRANS target with slots 8, 10, 13, -1: atom 10 in slot 1 adds one and TRANS
    // adds one, so the total is 2 and the result 1.
    int MoleculeCisTrans::getMappingParitySign(BaseMolecule& query, BaseMolecule& target, int bond,
                                               const int* mapping)
    {
        const int queryParity = query.cisTrans.getParity(bond);
        const int targetBond = mappedEdge(query, target, bond, mapping);
        const int targetParity = target.cisTrans.getParity(targetBond);
        if (targetParity == 0)
            return queryParity != 0 ? -2 : 0;
        // A query bond without configuration has no substituents to compare.
        if (queryParity == 0)
            return 0;

        const int* q = query.cisTrans._bonds[bond].substituents;
        const int* t = target.cisTrans._bonds[targetBond].substituents;
        int m[4];
        for (int k = 0; k < 4; k++)
            m[k] = q[k] >= 0 ? mapping[q[k]] : -1;

        int swaps = 0;
        int chosen[2];
        for (int side = 0; side < 2; side++)
        {
            // One mapped substituent per end is enough. The second one lies on the other side from
            // the first, so falling back on it costs a swap.
            const int first = m[side * 2];
            const int second = m[side * 2 + 1];
            if (first >= 0)
                chosen[side] = first;
            else if (second >= 0)
            {
                chosen[side] = second;
                swaps++;
            }
            else
                return 0;
        }
        for (int side = 0; side < 2; side++)
        {
            const int image = chosen[side];
            // Both ends of the target are searched because its bond may run the other way round;
            // only whether the slot is first or second in its pair matters.
            if (image == t[0] || image == t[2])
                continue;
            if (image == t[1] || image == t[3])
                swaps++;
            else
                throw Error("Internal error in MoleculeCisTrans::getMappingParitySign: mapping is invalid");
        }
        const int total = swaps + (queryParity == TRANS ? 1 : 0) + (targetParity == TRANS ? 1 : 0);
        return total % 2 == 0 ? 1 : -1;
    }

    // Only bonds flagged as stereo-care are compared. A target bond with the opposite
    // configuration or none gives a negative sign and rejects the match, while 0 lets it pass.
    bool MoleculeCisTrans::checkSub(BaseMolecule& query, BaseMolecule& target, const int* mapping)
    {
        for (int bond = query.edgeBegin(); bond != query.edgeEnd(); bond = query.edgeNext(bond))
        {
            if (!query.bondStereoCare(bond))
                continue;
            if (query.cisTrans.getParity(bond) == 0)
                throw Error("bond #%d has stereo-care flag, but is not cis-trans bond", bond);
            if (getMappingParitySign(query, target, bond, mapping) < 0)
                return false;
        }
        return true;
    }

    // Checks that the mapping of a molecule onto itself keeps the configurations: the parity of
    // each bond, carried through the mapping, must equal the one stored for its image. Bonds
    // refused by the filter are skipped.
    bool MoleculeCisTrans::isAutomorphism(BaseMolecule& mol, const Array<int>& mapping, const Filter* edgeFilter)
    {
        const MoleculeCisTrans& records = mol.cisTrans;
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            if (edgeFilter != nullptr && !edgeFilter->valid(bond))
                continue;
            const int parity = records.getParity(bond);
            // A zero parity is settled first because such a bond may have no record to index.
            const int expected = parity == 0 ? 0 : applyMapping(parity, records._bonds[bond].substituents, mapping.ptr(), false);
            const Edge& edge = mol.getEdge(bond);
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            const int image = (beg >= 0 && end >= 0) ? mol.findEdgeIndex(beg, end) : -1;
            // A bond without an image has index -1 and so parity 0, which fails the test if a
            // configuration was expected there.
            if (records.getParity(image) != expected)
                return false;
        }
        return true;
    }
}
