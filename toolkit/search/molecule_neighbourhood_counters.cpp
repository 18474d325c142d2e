#include "search/molecule_neighbourhood_counters.h"

#include <cstring>
#include <typeinfo>

#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // The molecule questions of the counting. A plain Molecule is asked without a virtual
        // call per atom and bond (its accessors are final or qualified here); every other
        // molecule, queries and Molecule subclasses with bond orders of their own, goes
        // through the virtual ones.
        struct AnyMolecule
        {
            BaseMolecule& molecule;

            bool counted(int v) const
            {
                return !molecule.possibleAtomNumber(v, 1) && !molecule.isRSite(v);
            }
            int element(int v) const
            {
                return molecule.getAtomNumber(v);
            }
            int bondOrder(int e) const
            {
                return molecule.getBondOrder(e);
            }
            bool ringBond(int e) const
            {
                return molecule.getBondTopology(e) == TOPOLOGY_RING;
            }
        };

        struct PlainMolecule
        {
            Molecule& molecule;

            bool counted(int v) const
            {
                const int number = molecule.getAtomNumber(v);
                return number != 1 && number != Molecule::ELEM_RSITE;
            }
            int element(int v) const
            {
                return molecule.getAtomNumber(v);
            }
            int bondOrder(int e) const
            {
                return molecule.Molecule::getBondOrder(e);
            }
            bool ringBond(int e) const
            {
                return molecule.getEdgeTopology(e) == TOPOLOGY_RING;
            }
        };

        using Record = MoleculeAtomNeighbourhoodCounters::Record;
        using Counters = MoleculeAtomNeighbourhoodCounters;

        // The seven counts of an atom added to the neighbour sums of another.
        inline void addOwnCounts(int* to, const int* from)
        {
            static_assert(MoleculeAtomNeighbourhoodCounters::OWN_COUNTS == 7, "seven counts of its own");
            int* sums = to + MoleculeAtomNeighbourhoodCounters::OWN_COUNTS;
            sums[0] += from[0];
            sums[1] += from[1];
            sums[2] += from[2];
            sums[3] += from[3];
            sums[4] += from[4];
            sums[5] += from[5];
            sums[6] += from[6];
        }

        // Each bond is visited once and counts for both of its ends: at most one bond joins
        // two atoms, so this is the sum over every atom's neighbours. The ends of the counted
        // bonds are kept from the first walk over the bonds for the second.
        template <typename Access>
        void countAtoms(BaseMolecule& molecule, const Access& access, bool targetMode, Record* records, int* use,
                        int* neighbours, Array<int>& bondEnds)
        {
            // A molecule without gaps in its atom slots (one just read) is walked by index.
            const bool dense = molecule.vertexCount() == molecule.vertexEnd();
            const auto forEachAtom = [&molecule, dense](auto visit) {
                if (dense)
                    for (int v = 0; v < molecule.vertexEnd(); v++)
                        visit(v);
                else
                    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
                        visit(v);
            };
            forEachAtom([&](int v) {
                if (!access.counted(v))
                    return;
                use[v] = 1;
                int* counts = records[v].counts;
                const int element = access.element(v);
                if (element == 6)
                    counts[Counters::CARBON] = 1;
                else if (element == 7)
                    counts[Counters::NITROGEN] = 1;
                else if (element == 8)
                    counts[Counters::OXYGEN] = 1;
                else if (element != -1)
                    counts[Counters::OTHER_ELEMENT] = 1;
            });

            // Written through a pointer: room for both ends of every bond is made first.
            bondEnds.resize(2 * molecule.edgeCount());
            int* endsOut = bondEnds.ptr();
            int endsCount = 0;
            for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
            {
                const Edge& edge = molecule.getEdge(e);
                if (!use[edge.beg] || !use[edge.end])
                    continue;
                const int order = access.bondOrder(e);
                // An aromatic target bond counts as much as any query bond can ask for; a
                // query bond of open or aromatic order asks for the least.
                const int counted = (order >= 1 && order <= 3) ? order : (targetMode ? 3 : 1);
                const int ring = access.ringBond(e) ? 1 : 0;
                for (const int v : {edge.beg, edge.end})
                {
                    int* counts = records[v].counts;
                    counts[Counters::BOND_ORDER_SUM] += counted;
                    counts[Counters::RING_BONDS] += ring;
                    neighbours[v]++;
                }
                endsOut[endsCount++] = edge.beg;
                endsOut[endsCount++] = edge.end;
            }
            bondEnds.resize(endsCount);

            forEachAtom([&](int v) {
                if (use[v] && neighbours[v] >= 3)
                    records[v].counts[Counters::BRANCHING] = 1;
            });

            const int* ends = bondEnds.ptr();
            for (int i = 0; i < bondEnds.size(); i += 2)
            {
                int* beg = records[ends[i]].counts;
                int* end = records[ends[i + 1]].counts;
                addOwnCounts(beg, end);
                addOwnCounts(end, beg);
            }
        }
    }

    void MoleculeAtomNeighbourhoodCounters::calculate(Molecule& molecule)
    {
        _calculate(molecule, true);
    }

    void MoleculeAtomNeighbourhoodCounters::calculate(QueryMolecule& molecule)
    {
        _calculate(molecule, false);
    }

    void MoleculeAtomNeighbourhoodCounters::_calculate(BaseMolecule& molecule, bool targetMode)
    {
        const int end = molecule.vertexEnd();
        _records.resize(end);
        _useAtom.resize(end);
        _neighbours.resize(end);
        if (end > 0)
        {
            std::memset(static_cast<void*>(_records.ptr()), 0, sizeof(Record) * static_cast<size_t>(end));
            std::memset(_useAtom.ptr(), 0, sizeof(int) * static_cast<size_t>(end));
            std::memset(_neighbours.ptr(), 0, sizeof(int) * static_cast<size_t>(end));
        }
        if (typeid(molecule) == typeid(Molecule))
            countAtoms(molecule, PlainMolecule{static_cast<Molecule&>(molecule)}, targetMode, _records.ptr(),
                       _useAtom.ptr(), _neighbours.ptr(), _bondEnds);
        else
            countAtoms(molecule, AnyMolecule{molecule}, targetMode, _records.ptr(), _useAtom.ptr(),
                       _neighbours.ptr(), _bondEnds);
        _pack(targetMode);
    }

    namespace
    {
        // The ring-bond counts (4 and 11) take no part in the packed words: ring membership
        // is the bond trees' job. The bond-order sums (6 and 13) sit in bytes 2 and 3 of the
        // second word.
        constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
        constexpr uint64_t BOND_ORDER_BYTES = 0x00000000FFFF0000ull;
        // Every byte of the packed words that holds a count.
        constexpr uint64_t USED_BYTES[2] = {0x7F7F7F7F7F7F7F7Full, 0x000000007F7F7F7Full};

        uint64_t saturatedByte(int count)
        {
            return static_cast<uint64_t>(count < 0 ? 0 : (count > 127 ? 127 : count));
        }

        // Per byte, with every value in 0..127: (t | 0x80) - q keeps its high bit exactly
        // when t >= q, and no byte borrows from its neighbour. Saturation keeps the test
        // conservative: t >= q implies sat(t) >= sat(q).
        uint64_t bytesNotBelow(uint64_t t, uint64_t q)
        {
            return ((t | HIGH_BITS) - q) & HIGH_BITS;
        }
    }

    void MoleculeAtomNeighbourhoodCounters::_pack(bool targetMode)
    {
        const int end = _records.size();
        _packed.resize(2 * end);
        uint64_t* packed = _packed.ptr();
        const int* use = _useAtom.ptr();
        for (int v = 0; v < end; v++)
        {
            // An atom outside the counts is never pruned: as a target it offers everything,
            // as a query it asks for nothing.
            if (!use[v])
            {
                packed[2 * v] = targetMode ? USED_BYTES[0] : 0;
                packed[2 * v + 1] = targetMode ? USED_BYTES[1] : 0;
                continue;
            }
            const int* c = _records.ptr()[v].counts;
            // Counts are never negative; those of a usual atom need no saturation.
            const int any = c[0] | c[1] | c[2] | c[3] | c[5] | c[6] | c[7] | c[8] | c[9] | c[10] | c[12] | c[13];
            if ((any & ~127) == 0)
            {
                const auto byte = [](int count) { return static_cast<uint64_t>(count); };
                packed[2 * v] = byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16 | byte(c[3]) << 24 |
                                byte(c[5]) << 32 | byte(c[7]) << 40 | byte(c[8]) << 48 | byte(c[9]) << 56;
                packed[2 * v + 1] = byte(c[10]) | byte(c[12]) << 8 | byte(c[6]) << 16 | byte(c[13]) << 24;
                continue;
            }
            packed[2 * v] = saturatedByte(c[0]) | saturatedByte(c[1]) << 8 | saturatedByte(c[2]) << 16 |
                            saturatedByte(c[3]) << 24 | saturatedByte(c[5]) << 32 | saturatedByte(c[7]) << 40 |
                            saturatedByte(c[8]) << 48 | saturatedByte(c[9]) << 56;
            packed[2 * v + 1] = saturatedByte(c[10]) | saturatedByte(c[12]) << 8 | saturatedByte(c[6]) << 16 |
                                saturatedByte(c[13]) << 24;
        }
    }

    bool MoleculeAtomNeighbourhoodCounters::testSubstructure(const MoleculeAtomNeighbourhoodCounters& target, int q,
                                                             int t, bool useBondOrders) const
    {
        if (q < 0 || q >= _useAtom.size() || t < 0 || t >= target._useAtom.size())
            return true;
        if (!_useAtom[q] || !target._useAtom[t])
            return true;
        const uint64_t* qp = _packed.ptr() + 2 * q;
        const uint64_t* tp = target._packed.ptr() + 2 * t;
        if (bytesNotBelow(tp[0], qp[0]) != HIGH_BITS)
            return false;
        const uint64_t wanted = useBondOrders ? HIGH_BITS : (HIGH_BITS & ~BOND_ORDER_BYTES);
        return (bytesNotBelow(tp[1], qp[1]) & wanted) == wanted;
    }

    int MoleculeAtomNeighbourhoodCounters::_transpositionCompare(int a, int b, void* context)
    {
        CompareContext& ctx = *static_cast<CompareContext*>(context);
        if (ctx.poll->cancelled())
            throw Error("ordering the query atoms has been cancelled: %s", ctx.poll->message());
        const int ea = ctx.molecule->getAtomNumber(a);
        const int eb = ctx.molecule->getAtomNumber(b);
        if (ea == -1 && eb != -1)
            return 1;
        if (eb == -1 && ea != -1)
            return -1;
        const int* ca = ctx.counters->_records[a].counts;
        const int* cb = ctx.counters->_records[b].counts;
        int diff = (cb[1] + cb[2] + cb[3]) - (ca[1] + ca[2] + ca[3]);
        if (diff != 0)
            return diff;
        diff = cb[4] - ca[4];
        if (diff != 0)
            return diff;
        diff = cb[1] - ca[1];
        if (diff != 0)
            return diff;
        diff = (cb[8] + cb[9] + cb[10]) - (ca[8] + ca[9] + ca[10]);
        if (diff != 0)
            return diff;
        return (cb[13] + cb[6]) - (ca[13] + ca[6]);
    }

    void MoleculeAtomNeighbourhoodCounters::makeTranspositionForSubstructure(BaseMolecule& molecule,
                                                                             Array<int>& order) const
    {
        order.clear();
        if (molecule.vertexCount() == 0)
            return;
        Array<int> sorted;
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            sorted.push(v);
        // Alike atoms make the sort and the walk below quadratic: a long chain takes minutes.
        CancellationPoll poll;
        CompareContext context{this, &molecule, &poll};
        sorted.qsort(_transpositionCompare, &context);

        // 0 unseen, 1 candidate (adjacent to a placed atom), 2 placed
        enum
        {
            UNSEEN = 0,
            CANDIDATE = 1,
            PLACED = 2
        };
        Array<int> state;
        state.expandFill(molecule.vertexEnd(), UNSEEN);
        state[sorted[0]] = CANDIDATE;
        while (true)
        {
            int picked = -1;
            for (int i = 0; i < sorted.size(); i++)
                if (state[sorted[i]] == CANDIDATE)
                {
                    picked = sorted[i];
                    break;
                }
            if (picked == -1)
                for (int i = 0; i < sorted.size(); i++)
                    if (state[sorted[i]] == UNSEEN)
                    {
                        picked = sorted[i];
                        break;
                    }
            if (picked == -1)
                break;
            if (poll.cancelled())
                throw Error("ordering the query atoms has been cancelled: %s", poll.message());
            order.push(picked);
            state[picked] = PLACED;
            const Vertex& vertex = molecule.getVertex(picked);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (state[vertex.neiVertex(i)] != PLACED)
                    state[vertex.neiVertex(i)] = CANDIDATE;
        }
        if (order.size() != molecule.vertexCount())
            throw Exception("Internal error in makeTranspositionForSubstructure");
    }
}
