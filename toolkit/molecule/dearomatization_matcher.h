// DearomatizationMatcher: answers, during a substructure search, whether an aromatic bond
// of the target can take order 1 or 2 in some Kekule structure that keeps every order
// already fixed. It edits the structures a Dearomatizer stored for the same target in
// place, along alternating paths, instead of enumerating new ones.
#pragma once

#include "base/array.h"
#include "graph/graph_perfect_matching.h"
#include "molecule/dearomatization_exceptions.h"
#include "molecule/dearomatizations_groups.h"

namespace velmor
{
    class BaseMolecule;
    class DearomatizationsStorage;

    class DearomatizationMatcher
    {
    public:
        VELMOR_ERROR_CLASS(Error, DearomatizationException, "Dearomatization matcher: ");

        // The storage must outlive the matcher and serve no other matcher: its structures
        // are edited. externalConnectivity and skipSuperatoms must be those the storage
        // was enumerated with.
        DearomatizationMatcher(DearomatizationsStorage& storage, BaseMolecule& molecule,
                               const int* externalConnectivity, bool skipSuperatoms);

        DearomatizationMatcher(const DearomatizationMatcher&) = delete;
        DearomatizationMatcher& operator=(const DearomatizationMatcher&) = delete;

        // order: 1 single, 2 double.
        bool isAbleToFixBond(int bond, int order);
        bool fixBond(int bond, int order);
        void unfixBond(int bond);

    private:
        // A matching over caller-owned arrays whose paths avoid the bonds fixed in the
        // current fixed-edge block.
        class GraphMatchingEdgeFixed : public GraphPerfectMatching
        {
        public:
            explicit GraphMatchingEdgeFixed(BaseMolecule& molecule);

            void setFixedEdges(const unsigned char* fixedEdges, const int* positions);

            bool isVertexAllowed(int vertex) const override;
            bool isEdgeAllowed(int edge) const override;

        private:
            const unsigned char* _fixedEdges;
            const int* _positions;
        };

        struct MatcherGroupState
        {
            int offset;
            int lastAccepted;
        };

        void _prepareAll();
        bool _changeBondInStructure(int group, int position, int order);
        bool _adjustStructure(int structure, int group, const unsigned char* fixed, const unsigned char* required);
        void _pointMatchingAt(unsigned char* structure, const unsigned char* fixed);

        DearomatizationsStorage& _storage;
        BaseMolecule& _molecule;
        DearomatizationsGroups _groups;
        GraphMatchingEdgeFixed _matching;
        Array<MatcherGroupState> _groupStates;
        Array<int> _groupOfBond;
        Array<int> _positionOfBond;
        Array<unsigned char> _fixedBits;
        Array<unsigned char> _requiredBits;
        Array<unsigned char> _agreementBits;
        int _lastAskedBond;
        int _lastAskedOrder;
        bool _needPreparation;
    };
}
