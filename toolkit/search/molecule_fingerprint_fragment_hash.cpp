/*
 * Hashes small graph fragments by repeatedly mixing each vertex code with those of its neighbours,
 * then summing over the vertices. init() runs once per graph and records edge ends and code
 * tables; load() then translates one fragment into local positions. Both hash methods only read
 * that loaded copy, so they can be called repeatedly, in either order, until the next load().
 */
#include "search/molecule_fingerprint_fragment_hash.h"

#include "graph/graph.h"

using namespace velmor;

void MoleculeFingerprintFragmentHash::init(const Graph& graph, const Array<int>& atomCodes, const Array<int>& bondCodes)
{
    // Sized once and filled through raw pointers: these run for every record.
    const int ends = 2 * graph.edgeEnd();
    _edgeTable.resize(ends);
    int* edgeTable = _edgeTable.ptr();
    // Indices that the edge iteration below skips keep 0.
    for (int i = 0; i < ends; i++)
        edgeTable[i] = 0;
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
    {
        const Edge& edge = graph.getEdge(e);
        // Edge e owns slots 2e and 2e + 1, so edge 3 has its ends at 6 and 7.
        edgeTable[2 * e] = edge.beg;
        edgeTable[2 * e + 1] = edge.end;
    }
    _atomCodes = &atomCodes;
    _bondCodes = &bondCodes;
    const int atoms = graph.vertexEnd();
    _local.resize(atoms);
    int* local = _local.ptr();
    for (int i = 0; i < atoms; i++)
        local[i] = -1;
}

bool MoleculeFingerprintFragmentHash::load(const Array<int>& vertices, const Array<int>& edges)
{
    _nv = vertices.size();
    _ne = edges.size();
    // The sizes are already stored at this point, so after a false return neither hash method may
    // run: their arrays hold MAX_SIZE entries.
    if (_nv > MAX_SIZE || _ne > MAX_SIZE)
        return false;
    // Fragment lists come from the enumerators and hold valid indices: raw reads.
    const int* atomCodes = _atomCodes->ptr();
    const int* bondCodes = _bondCodes->ptr();
    const int* ends = _edgeTable.ptr();
    const int* vlist = vertices.ptr();
    const int* elist = edges.ptr();
    int* local = _local.ptr();
    for (int i = 0; i < _nv; i++)
    {
        // Positions must be in place before the edge loop reads them. Entries from earlier
        // fragments are not reset, so both ends of each listed edge must be among the vertices.
        local[vlist[i]] = i;
        _vertexCode[i] = static_cast<unsigned>(atomCodes[vlist[i]]);
    }
    for (int i = 0; i < _ne; i++)
    {
        const int e = elist[i];
        _edgeBeg[i] = local[ends[2 * e]];
        _edgeEnd[i] = local[ends[2 * e + 1]];
        _edgeCode[i] = static_cast<unsigned>(bondCodes[e]);
    }
    return true;
}

namespace
{
    // Four 32-bit lanes, one per code variant; lane arithmetic wraps modulo 2^32 like the
    // scalar hash.
    typedef unsigned Lanes __attribute__((vector_size(16)));
}

void MoleculeFingerprintFragmentHash::hashVariants(unsigned hash[4], int different[4]) const
{
    // Whole-array copies of a fixed size stay inline; the slots past the fragment are 0.
    Lanes code[MAX_SIZE] = {};
    Lanes previous[MAX_SIZE];
    Lanes factor[MAX_SIZE];
    Lanes offset[MAX_SIZE];
    for (int i = 0; i < _nv; i++)
    {
        const unsigned c = _vertexCode[i];
        // Lanes follow the Variant order: the first two use atom codes, and lanes 0 and 2 use bond
        // codes in the factor below.
        code[i] = Lanes{c, c, 0u, 0u};
    }
    for (int i = 0; i < _ne; i++)
    {
        const unsigned f = _edgeCode[i] + 1721u;
        factor[i] = Lanes{f, 1721u, f, 1721u};
        offset[i] = factor[i] * 23u;
    }

    // One or two edges give 1 round, three give 2, eight give 4. A lone vertex gets none and is
    // hashed from its initial code.
    const int rounds = (_ne + 1) / 2;
    for (int pass = 0; pass < rounds; pass++)
    {
        // Each pass reads only codes from its start, so the order of the edges does not affect the
        // result.
        for (int i = 0; i < MAX_SIZE; i++)
            previous[i] = code[i];
        for (int i = 0; i < _ne; i++)
        {
            const Lanes pa = previous[_edgeBeg[i]];
            const Lanes pb = previous[_edgeEnd[i]];
            // p * p + f * (p + 23) with one multiplication: p * (p + f) + 23 * f.
            const Lanes f = factor[i];
            code[_edgeBeg[i]] += pb * (pb + f) + offset[i];
            code[_edgeEnd[i]] += pa * (pa + f) + offset[i];
        }
    }

    Lanes result = Lanes{0u, 0u, 0u, 0u};
    Lanes count = Lanes{0u, 0u, 0u, 0u};
    for (int i = 0; i < _nv; i++)
    {
        const Lanes c = code[i];
        // A sum does not depend on vertex order. A final code of 6 adds 6 * 6855 + 29 = 41159.
        result += c * (c + 6849u) + 29u;
        Lanes seen = Lanes{0u, 0u, 0u, 0u};
        for (int j = 0; j < i; j++)
            seen |= reinterpret_cast<Lanes>(code[j] == c);
        // A lane comparison yields all ones on a match, so this adds 1 only at a code's first
        // occurrence: 5, 5, 7 counts 2.
        count += (seen == 0u) & 1u;
    }
    for (int k = 0; k < 4; k++)
    {
        hash[k] = result[k];
        different[k] = static_cast<int>(count[k]);
    }
}

// Gives the same values as lane variant(useAtoms, useBonds) of hashVariants(), which only
// rearranges the multiplication.
unsigned MoleculeFingerprintFragmentHash::hash(bool useAtoms, bool useBonds, int& different) const
{
    // The arithmetic of SubgraphHash::getHash, wrapping modulo 2^32.
    unsigned code[MAX_SIZE];
    unsigned previous[MAX_SIZE];
    unsigned factor[MAX_SIZE];
    for (int i = 0; i < _nv; i++)
        code[i] = useAtoms ? _vertexCode[i] : 0u;
    for (int i = 0; i < _ne; i++)
        factor[i] = (useBonds ? _edgeCode[i] : 0u) + 1721u;

    const int rounds = (_ne + 1) / 2;
    for (int pass = 0; pass < rounds; pass++)
    {
        for (int i = 0; i < _nv; i++)
            previous[i] = code[i];
        for (int i = 0; i < _ne; i++)
        {
            const int a = _edgeBeg[i];
            const int b = _edgeEnd[i];
            const unsigned f = factor[i];
            // With both switches off and a single bond, each end becomes 1721 * 23 = 39583, so one
            // distinct code remains.
            code[a] += previous[b] * previous[b] + f * (previous[b] + 23u);
            code[b] += previous[a] * previous[a] + f * (previous[a] + 23u);
        }
    }

    unsigned result = 0;
    int count = 0;
    for (int i = 0; i < _nv; i++)
    {
        const unsigned c = code[i];
        result += c * (c + 6849u) + 29u;
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = code[j] == c;
        if (!seen)
            count++;
    }
    different = count;
    return result;
}
