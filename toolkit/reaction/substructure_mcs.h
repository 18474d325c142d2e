// SubstructureMcs: the cheap first question of the atom-to-atom mapper, whether the
// smaller of two molecules lies wholly in the larger one (then the embedding is the common
// subgraph); MaxCommonSubmolecule: the common-subgraph search over two molecules with the
// exact matcher's atom and bond tests.
#pragma once

#include "base/array.h"
#include "reaction/max_common_subgraph.h"

namespace velmor
{
    class Graph;

    class SubstructureMcs
    {
    public:
        using EdgeMatch = bool (*)(Graph& first, Graph& second, int edge1, int edge2, void* data);
        using VertexMatch = bool (*)(Graph& first, Graph& second, const int* coreMap, int vertex1, int vertex2,
                                     void* data);

        SubstructureMcs() = default;
        virtual ~SubstructureMcs() = default;

        SubstructureMcs(const SubstructureMcs&) = delete;
        SubstructureMcs& operator=(const SubstructureMcs&) = delete;

        // The molecule with fewer atoms (then fewer bonds; the second on a full tie)
        // becomes the substructure.
        void setMolecules(Graph& first, Graph& second);

        // Whether the substructure embeds into the superstructure. The map, when given, is
        // indexed by the atoms of the first molecule of setMolecules and holds atoms of the
        // second.
        virtual bool searchSubstructure(Array<int>* map);

        EdgeMatch cbMatchEdge = nullptr;
        VertexMatch cbMatchVertex = nullptr;
        void* userdata = nullptr;
        // True when the substructure is the second molecule given to setMolecules.
        bool inverted = false;

    protected:
        Graph* _sub = nullptr;
        Graph* _super = nullptr;
    };

    class MaxCommonSubmolecule : public MaxCommonSubgraph
    {
    public:
        MaxCommonSubmolecule(Graph& first, Graph& second);

        // Exact-matcher atom and bond tests; data null means the electron condition (1),
        // else it points to the condition flags (0..15).
        static bool matchAtoms(Graph& first, Graph& second, const int* coreMap, int atom1, int atom2, void* data);
        static bool matchBonds(Graph& first, Graph& second, int bond1, int bond2, void* data);
    };
}
