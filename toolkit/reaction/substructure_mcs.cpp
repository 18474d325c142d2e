// The substructure shortcut of the common-subgraph search and its molecule wrapper.

#include "reaction/substructure_mcs.h"

#include "graph/embedding_enumerator.h"
#include "molecule/base_molecule.h"
#include "search/molecule_exact_matcher.h"

namespace velmor
{
    namespace
    {
        // Returning 0 ends the enumeration at the first embedding, which is enough for a yes or no
        // answer and for one map.
        int stopAtFirst(Graph& /*sub*/, Graph& /*super*/, int* /*subMap*/, int* /*superMap*/, void* /*context*/)
        {
            return 0;
        }

        int conditionFlags(void* data)
        {
            if (data == nullptr)
                return 1;
            // The range is checked at each atom or bond comparison, so wrong flags throw during
            // the search and not when they are set.
            const int flags = *static_cast<int*>(data);
            if (flags < 0 || flags > 15)
                throw MaxCommonSubgraph::Error("%s", "Wrong userdata...need correct flag");
            return flags;
        }
    }

    void SubstructureMcs::setMolecules(Graph& first, Graph& second)
    {
        const int atoms1 = first.vertexCount();
        const int atoms2 = second.vertexCount();
        bool firstIsSub;
        if (atoms1 != atoms2)
            firstIsSub = atoms1 < atoms2;
        else
            firstIsSub = first.edgeCount() < second.edgeCount();
        // Only the addresses are kept, so both graphs must outlive the search. With 9 atoms in the
        // first and 6 in the second, the second becomes the substructure and inverted is true; on
        // a full tie inverted is true as well.
        _sub = firstIsSub ? &first : &second;
        _super = firstIsSub ? &second : &first;
        inverted = !firstIsSub;
    }

    bool SubstructureMcs::searchSubstructure(Array<int>* map)
    {
        if (_sub == nullptr || _super == nullptr)
            throw MaxCommonSubgraph::Error("%s", "internal AAM error: not initialized sub-mcs graphs");

        // The callbacks and userdata are read at each call, so they must be set before
        // searchSubstructure() but may be set after setMolecules().
        EmbeddingEnumerator enumerator(*_super);
        enumerator.vertexMatchCallback = cbMatchVertex;
        enumerator.edgeMatchCallback = cbMatchEdge;
        enumerator.userContext = userdata;
        enumerator.embeddingCallback = stopAtFirst;
        enumerator.setSubgraph(*_sub);
        // A result of 1 means the enumeration ran to its end without being stopped by stopAtFirst,
        // so there is no embedding. The map is then left untouched.
        if (enumerator.process() == 1)
            return false;

        if (map != nullptr)
        {
            map->clear();
            if (!inverted)
            {
                const int* subMap = enumerator.getSubgraphMapping();
                // The map is sized by vertexEnd() and not by the atom count, because vertex
                // indices can have gaps; the gaps keep -1.
                map->expandFill(_sub->vertexEnd(), -1);
                for (int v = _sub->vertexBegin(); v != _sub->vertexEnd(); v = _sub->vertexNext(v))
                    (*map)[v] = subMap[v];
            }
            else
            {
                // Here the first molecule is the superstructure, so the reverse mapping is copied.
                // The map still runs from the first molecule to the second.
                const int* superMap = enumerator.getSupergraphMapping();
                map->expandFill(_super->vertexEnd(), -1);
                for (int v = _super->vertexBegin(); v != _super->vertexEnd(); v = _super->vertexNext(v))
                    (*map)[v] = superMap[v];
            }
        }
        return true;
    }

    MaxCommonSubmolecule::MaxCommonSubmolecule(Graph& first, Graph& second) : MaxCommonSubgraph(first, second)
    {
        edgeMatch = matchBonds;
        vertexMatch = matchAtoms;
    }

    bool MaxCommonSubmolecule::matchAtoms(Graph& first, Graph& second, const int* /*coreMap*/, int atom1, int atom2,
                                          void* data)
    {
        // The casts are unchecked: both graphs given to the constructor must really be molecules.
        return MoleculeExactMatcher::matchAtoms(static_cast<BaseMolecule&>(first), static_cast<BaseMolecule&>(second),
                                                atom1, atom2, conditionFlags(data));
    }

    bool MaxCommonSubmolecule::matchBonds(Graph& first, Graph& second, int bond1, int bond2, void* data)
    {
        return MoleculeExactMatcher::matchBonds(static_cast<BaseMolecule&>(first), static_cast<BaseMolecule&>(second),
                                                bond1, bond2, conditionFlags(data));
    }
}
