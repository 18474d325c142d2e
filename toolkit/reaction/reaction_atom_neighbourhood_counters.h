// ReactionAtomNeighbourhoodCounters: the atom neighbourhood counters of every molecule of a
// reaction, by molecule index. The reaction substructure matcher prunes atom candidates with
// the query's and the target's.
#pragma once

#include <vector>

#include "search/molecule_neighbourhood_counters.h"

namespace velmor
{
    class QueryReaction;
    class Reaction;

    class ReactionAtomNeighbourhoodCounters
    {
    public:
        // Either rebuilds the records for every slot up to the reaction's end(); call it
        // again whenever the reaction changes.
        void calculate(Reaction& reaction);
        void calculate(QueryReaction& reaction);

        const MoleculeAtomNeighbourhoodCounters& getCounters(int index) const;

    private:
        std::vector<MoleculeAtomNeighbourhoodCounters> _counters;
    };
}
