// TautomerSuperStructure: a copy of a molecule with extra order-less candidate bonds
// between a carbon next to a single N or O and a heteroatom that a ring-chain hydrogen
// shift could bond to it. The tautomer matcher searches in it; the fingerprint builder
// enumerates its fragments for the tautomer part.
#pragma once

#include "base/array.h"
#include "molecule/molecule.h"

namespace velmor
{
    class TautomerSuperStructure : public Molecule
    {
    public:
        explicit TautomerSuperStructure(Molecule& source);
        ~TautomerSuperStructure() override;

        // Refused once built: the candidate bonds exist only as graph edges.
        void clear() override;

        int getAtomTotalH(int atom) override;
        // -1 for a candidate bond.
        int getBondOrder(int bond) const override;
        int getBondTopology(int bond) override;
        // A candidate bond may be absent or single.
        bool possibleBondOrder(int bond, int order) override;

        // Source atom -> super-structure atom.
        const int* getMapping() const;
        // Super-structure atom -> source atom.
        const Array<int>& getInvMapping() const;

        bool isZeroedBond(int bond) const
        {
            return bond < _addedBonds.size() && _addedBonds[bond] != 0;
        }

        // False when the super-structure of the molecule would get no candidate bond, found
        // without building it (true may still give none): no carbon of the rule is 4 or 5
        // bonds from a heteroatom that may take part over a path the rule accepts.
        static bool mayAddBonds(Molecule& source);

        // 2 without candidate bonds, 1 with candidate bonds on distinct atoms, 0 when one
        // atom carries two of them.
        int getSubgraphType(const Array<int>& vertices, const Array<int>& edges) const;

    protected:
        void _collectAtomProperties();
        // The heteroatoms of the list 4 or 5 bonds from source (a breadth-first search
        // that stops at maxDistance) whose path can carry the hydrogen shift, in the
        // order the search reached them.
        void _findPartners(int source, int maxDistance, Array<int>& partners);
        void _getDoubleBondsCount(int atom, int& doubleCount, int& aromaticCount);
        int _hetroatomsCount(int atom);
        bool _isAcceptingHeteroatom(int atom);
        bool _isEmittingHeteroatom(int atom);

    private:
        bool _building;
        Array<int> _carbons;
        Array<int> _heteroatoms;
        // Per atom: 1 when it is in _heteroatoms.
        Array<char> _isHeteroatom;
        Array<char> _addedBonds;
        Array<int> _mapping;
        Array<int> _invMapping;
        Array<int> _totalH;
        // Breadth-first search tables of _findMinDistance, reused between its calls.
        Array<int> _distance;
        Array<int> _parentEdge;
        Array<int> _queue;
    };
}
