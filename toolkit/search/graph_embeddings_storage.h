// GraphEmbeddingsStorage: the embeddings a substructure search has accepted, and the test
// whether a new one repeats a stored one (same target atoms, optionally same target bonds,
// in any order). The substructure matcher creates one per search.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Graph;

    class GraphEmbeddingsStorage
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "embeddings storage: ");

        GraphEmbeddingsStorage();

        // Target bonds take part in the hash and the comparison (and are recorded).
        bool compareEdges;
        // A repeat of a stored embedding is refused.
        bool checkDuplicates;
        // Record the target bonds even when they are not compared.
        bool keepEdges;
        // Record the whole query-to-target mapping.
        bool keepMapping;

        // mapping[v] is the target atom of query vertex v, or a negative code. False when the
        // embedding repeats a stored one; nothing is then kept.
        bool offerEmbedding(Graph& target, Graph& query, const int* mapping);

        int count() const;
        // True while no stored record holds a target atom.
        bool isEmpty() const;

        // The ranges of record i; vertex and edge ranges of a record that was compared are sorted.
        const int* vertices(int i, int& count) const;
        const int* edges(int i, int& count) const;
        const int* mapping(int i, int& count) const;

    private:
        struct EmbeddingData
        {
            bool sorted;
            int vertexBegin;
            int vertexCount;
            int edgeBegin;
            int edgeCount;
            int mappingBegin;
            int mappingCount;
            int next;
        };

        bool _compareEmbeddings(int i, int j);
        void _sortRecord(EmbeddingData& record);

        Array<int> _vertices;
        Array<int> _edges;
        Array<int> _mappings;
        Array<EmbeddingData> _records;
        std::unordered_map<uint32_t, int> _firstByHash;
    };
}
