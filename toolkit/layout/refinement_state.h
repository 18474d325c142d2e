// RefinementState: one candidate set of vertex positions of the coordinate refinement,
// with its repulsion energy and the moves (flip, turn, pull of a branch) that make a new
// candidate from a base one.
#pragma once

#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/vec2f.h"

namespace velmor
{
    class Filter;
    class MoleculeLayoutGraph;

    class RefinementState
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "refinement: ");

        explicit RefinementState(MoleculeLayoutGraph& graph);
        RefinementState(const RefinementState& other) = delete;
        RefinementState& operator=(const RefinementState& other);

        void copyFromLayout();
        void applyToLayout() const;
        void calcEnergy();
        void calcEnergy(const RefinementState& base);
        void calcDistance(int a, int b);
        void calcHeight();
        float calcMinimalWidthRotation() const;
        bool isSmallCycle() const;

        void flipBranch(const Filter& filter, const RefinementState& base, int a, int b);
        void rotateBranch(const Filter& filter, const RefinementState& base, int c, float degrees);
        void pullBranch(const Filter& filter, const RefinementState& base, int a, int b, int k);
        void rotateLayout(const RefinementState& base, int c, float degrees);

        float dist;
        double energy;
        float height;
        Array<Vec2f> layout;

    private:
        MoleculeLayoutGraph* _graph;
        // Scratch of calcEnergy(base); not part of the state.
        std::vector<int> _vertices;
        std::vector<char> _moved;

        // The pair repulsions of this state as a base, worked out on demand: a slot counts
        // when it carries the current generation, and a new generation starts whenever the
        // positions differ from those the slots were worked out for. Not part of the state.
        static const int MAX_CACHED_VERTICES = 128;
        struct RepulsionSlot
        {
            unsigned generation;
            double value;
        };
        void _prepareRepulsionCache() const;
        mutable std::vector<RepulsionSlot> _repulsion;
        mutable std::vector<Vec2f> _repulsion_key;
        mutable unsigned _repulsion_generation = 0;
    };
}
