/*
 * Computes neighbourhood counters for each molecule of a plain or query reaction and keeps them
 * under the molecule's own index, so a lookup needs no translation.
 */
#include "reaction/reaction_atom_neighbourhood_counters.h"

#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

namespace velmor
{
    void ReactionAtomNeighbourhoodCounters::calculate(Reaction& reaction)
    {
        // Clearing before the resize drops old records, so indices the loop skips hold freshly
        // constructed counters.
        _counters.clear();
        _counters.resize(reaction.end());
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            _counters[i].calculate(reaction.getMolecule(i));
    }

    void ReactionAtomNeighbourhoodCounters::calculate(QueryReaction& reaction)
    {
        _counters.clear();
        _counters.resize(reaction.end());
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            _counters[i].calculate(reaction.getQueryMolecule(i));
    }

    const MoleculeAtomNeighbourhoodCounters& ReactionAtomNeighbourhoodCounters::getCounters(int index) const
    {
        // An index beyond the last calculated slot throws std::out_of_range.
        return _counters.at(index);
    }
}
