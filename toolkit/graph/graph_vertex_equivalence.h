// GraphVertexEquivalence: the interface of the optional symmetry handler of the embedding
// enumerator. It groups supergraph vertices into classes of interchangeable vertices so that
// at one search depth only one candidate of each class is tried. The toolkit ships no
// implementation; callers that know their target's symmetry provide one.
#pragma once

namespace velmor
{
    class GraphVertexEquivalence
    {
    public:
        virtual ~GraphVertexEquivalence() = default;

        // Called once at the start of every search (processStart).
        virtual void beginSearch() = 0;

        // The class of a supergraph vertex, or -1 when it belongs to none.
        virtual int vertexClass(int superVertex) = 0;

        // The vertex was taken by (released from) the embedding being built.
        virtual void markVertexUsed(int superVertex) = 0;
        virtual void markVertexFree(int superVertex) = 0;

        // Whether class pruning stays on at the next, deeper level of the search.
        virtual bool keepUsingClasses() = 0;
    };
}
