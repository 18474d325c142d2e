/*
 * Collects the embeddings of a query in a target and can refuse repeats. The records share three
 * flat arrays, for target atoms, target bonds and mappings, and each holds only its start and
 * length in them. An offer appends its data at the ends, hashes it and walks the chain of records
 * with the same hash; a repeat is cut off the ends again, which works because it is still the last
 * record. Comparing sorts atom and bond ranges in place, so these need not keep the query's order,
 * while mappings do.
 */
#include "search/graph_embeddings_storage.h"

#include <algorithm>

#include "graph/graph.h"

namespace velmor
{
    namespace
    {
        uint32_t entryHash(int x)
        {
            // Unsigned arithmetic wraps without undefined behaviour. The added 1 makes index 0
            // hash to 1, so target atom 0 still changes the XOR.
            return static_cast<uint32_t>(x) * 134775813u + 1u;
        }
    }

    // Set the flags before the first offer. Records stored while compareEdges was off have hashes
    // without bonds, so after switching it on a repeat of one of them can go unnoticed.
    GraphEmbeddingsStorage::GraphEmbeddingsStorage()
        : compareEdges(false), checkDuplicates(true), keepEdges(false), keepMapping(false)
    {
    }

    bool GraphEmbeddingsStorage::offerEmbedding(Graph& target, Graph& query, const int* mapping)
    {
        const int n = _records.size();
        EmbeddingData& record = _records.push();
        record.vertexBegin = _vertices.size();
        record.edgeBegin = _edges.size();
        record.mappingBegin = _mappings.size();

        try
        {
            // Copies every index from 0, gaps in the vertex numbering included, so that the stored
            // range can be indexed directly by query vertex.
            if (keepMapping)
                for (int v = 0; v < query.vertexEnd(); v++)
                    _mappings.push(mapping[v]);
            for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
                if (mapping[v] >= 0)
                    _vertices.push(mapping[v]);
            if (compareEdges || keepEdges)
            {
                for (int e = query.edgeBegin(); e != query.edgeEnd(); e = query.edgeNext(e))
                {
                    const Edge& edge = query.getEdge(e);
                    // A query bond with an unmapped end has no image and is left out; one with
                    // both ends mapped must have an image, or the offer throws.
                    if (mapping[edge.beg] < 0 || mapping[edge.end] < 0)
                        continue;
                    const int mapped = Graph::findMappedEdge(query, target, e, mapping);
                    if (mapped == -1)
                        throw Error("%s", "Edge should be mapped");
                    _edges.push(mapped);
                }
            }
        }
        catch (...)
        {
            // Takes back the partial append, so that after an exception the arrays again end where
            // the last accepted record ends.
            _vertices.resize(_records[n].vertexBegin);
            _edges.resize(_records[n].edgeBegin);
            _mappings.resize(_records[n].mappingBegin);
            _records.pop();
            throw;
        }

        EmbeddingData& added = _records[n];
        added.vertexCount = _vertices.size() - added.vertexBegin;
        added.edgeCount = _edges.size() - added.edgeBegin;
        added.mappingCount = _mappings.size() - added.mappingBegin;
        added.sorted = false;
        added.next = -1;

        // XOR keeps the hash independent of the order in which query atoms were mapped.
        uint32_t hash = 0;
        for (int i = 0; i < added.vertexCount; i++)
            hash ^= entryHash(_vertices[added.vertexBegin + i]);
        if (compareEdges)
            for (int i = 0; i < added.edgeCount; i++)
                hash ^= entryHash(_edges[added.edgeBegin + i]);

        // Equal sets give equal hashes, but different sets may collide, so a hit only selects the
        // chain to compare against.
        auto found = _firstByHash.find(hash);
        if (found == _firstByHash.end())
        {
            _firstByHash.emplace(hash, n);
            return true;
        }
        // The chain runs through next from the first record with this hash. Record n is linked
        // only at its end, once accepted, so removing a repeat leaves no link pointing at it.
        for (int i = found->second;; i = _records[i].next)
        {
            if (checkDuplicates && _compareEmbeddings(i, n))
            {
                _vertices.resize(_records[n].vertexBegin);
                _edges.resize(_records[n].edgeBegin);
                _mappings.resize(_records[n].mappingBegin);
                _records.pop();
                return false;
            }
            if (_records[i].next == -1)
            {
                _records[i].next = n;
                return true;
            }
        }
    }

    // Sorts once per record. Atoms and bonds are sorted separately, so positions in the two ranges
    // do not correspond.
    void GraphEmbeddingsStorage::_sortRecord(EmbeddingData& record)
    {
        if (record.sorted)
            return;
        std::sort(_edges.ptr() + record.edgeBegin, _edges.ptr() + record.edgeBegin + record.edgeCount);
        std::sort(_vertices.ptr() + record.vertexBegin, _vertices.ptr() + record.vertexBegin + record.vertexCount);
        record.sorted = true;
    }

    bool GraphEmbeddingsStorage::_compareEmbeddings(int i, int j)
    {
        _sortRecord(_records[i]);
        _sortRecord(_records[j]);
        const EmbeddingData& a = _records[i];
        const EmbeddingData& b = _records[j];
        // The counts must agree first, because std::equal takes the length from the first range
        // only.
        if (a.vertexCount != b.vertexCount)
            return false;
        if (!std::equal(_vertices.ptr() + a.vertexBegin, _vertices.ptr() + a.vertexBegin + a.vertexCount,
                        _vertices.ptr() + b.vertexBegin))
            return false;
        if (compareEdges)
        {
            if (a.edgeCount != b.edgeCount)
                return false;
            if (!std::equal(_edges.ptr() + a.edgeBegin, _edges.ptr() + a.edgeBegin + a.edgeCount,
                            _edges.ptr() + b.edgeBegin))
                return false;
        }
        return true;
    }

    int GraphEmbeddingsStorage::count() const
    {
        return _records.size();
    }

    bool GraphEmbeddingsStorage::isEmpty() const
    {
        return _vertices.size() == 0;
    }

    // The pointer is good only until the next offer, which may grow the array or sort this range.
    const int* GraphEmbeddingsStorage::vertices(int i, int& count) const
    {
        const EmbeddingData& record = _records.at(i);
        count = record.vertexCount;
        return _vertices.ptr() + record.vertexBegin;
    }

    const int* GraphEmbeddingsStorage::edges(int i, int& count) const
    {
        const EmbeddingData& record = _records.at(i);
        count = record.edgeCount;
        return _edges.ptr() + record.edgeBegin;
    }

    // The count is 0 for a record stored while keepMapping was off.
    const int* GraphEmbeddingsStorage::mapping(int i, int& count) const
    {
        const EmbeddingData& record = _records.at(i);
        count = record.mappingCount;
        return _mappings.ptr() + record.mappingBegin;
    }
}
