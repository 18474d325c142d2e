#include "search/molecule_neighbourhood_counters.h"

#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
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
        for (int i = 0; i < end; i++)
        {
            _useAtom[i] = 0;
            for (int& count : _records[i].counts)
                count = 0;
        }

        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            _useAtom[v] = (!molecule.possibleAtomNumber(v, 1) && !molecule.isRSite(v)) ? 1 : 0;

        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            if (!_useAtom[v])
                continue;
            int* counts = _records[v].counts;
            const Vertex& vertex = molecule.getVertex(v);
            int neighbours = 0;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                if (!_useAtom[vertex.neiVertex(i)])
                    continue;
                const int edge = vertex.neiEdge(i);
                const int order = molecule.getBondOrder(edge);
                // An aromatic target bond counts as much as any query bond can ask for; a query
                // bond of open or aromatic order asks for the least.
                if (order >= 1 && order <= 3)
                    counts[BOND_ORDER_SUM] += order;
                else
                    counts[BOND_ORDER_SUM] += targetMode ? 3 : 1;
                neighbours++;
                if (molecule.getBondTopology(edge) == TOPOLOGY_RING)
                    counts[RING_BONDS]++;
            }
            if (neighbours >= 3)
                counts[BRANCHING] = 1;
            const int element = molecule.getAtomNumber(v);
            if (element == 6)
                counts[CARBON] = 1;
            else if (element == 7)
                counts[NITROGEN] = 1;
            else if (element == 8)
                counts[OXYGEN] = 1;
            else if (element != -1)
                counts[OTHER_ELEMENT] = 1;
        }

        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            if (!_useAtom[v])
                continue;
            int* counts = _records[v].counts;
            const Vertex& vertex = molecule.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int n = vertex.neiVertex(i);
                if (!_useAtom[n])
                    continue;
                const int* other = _records[n].counts;
                for (int j = 0; j < OWN_COUNTS; j++)
                    counts[OWN_COUNTS + j] += other[j];
            }
        }
        _pack(targetMode);
    }

    namespace
    {
        // Byte k of a packed word holds count packedIndex[word][k]; -1 marks an unused byte.
        // The ring-bond counts (4 and 11) take no part: ring membership is the bond trees'
        // job. The bond-order sums (6 and 13) sit in bytes 2 and 3 of the second word.
        const int packedIndex[2][8] = {{0, 1, 2, 3, 5, 7, 8, 9}, {10, 12, 6, 13, -1, -1, -1, -1}};
        constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
        constexpr uint64_t BOND_ORDER_BYTES = 0x00000000FFFF0000ull;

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
        for (int v = 0; v < end; v++)
            for (int word = 0; word < 2; word++)
            {
                uint64_t packed = 0;
                for (int k = 0; k < 8; k++)
                {
                    const int index = packedIndex[word][k];
                    if (index < 0)
                        continue;
                    // An atom outside the counts is never pruned: as a target it offers
                    // everything, as a query it asks for nothing.
                    uint64_t value;
                    if (_useAtom[v])
                        value = saturatedByte(_records[v].counts[index]);
                    else
                        value = targetMode ? 127 : 0;
                    packed |= value << (8 * k);
                }
                _packed[2 * v + word] = packed;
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
