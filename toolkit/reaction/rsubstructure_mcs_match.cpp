// The automapper's two ways from a reactant to a product: embedding with scoring, and the
// common-subgraph search improved by the product's symmetry.

#include <cstring>
#include <memory>

#include "base/exception.h"
#include "graph/automorphism_search.h"
#include "graph/embedding_enumerator.h"
#include "molecule/base_molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/rsubstructure_mcs.h"

namespace velmor
{
    namespace
    {
        // With this callback installed, one embedding per run is enough: the 0 ends the
        // enumeration, and _embeddingScore reads that embedding's mapping from the enumerator
        // afterwards.
        int stopAtFirst(Graph&, Graph&, int*, int*, void*)
        {
            return 0;
        }

        void collectAutomorphism(const int* mapping, void* context)
        {
            // The pair carries the destination list and the number of entries to copy, because the
            // bare mapping pointer has no length of its own. _optimizeBySymmetry passes
            // product.vertexEnd(), so each stored array can be indexed by any product atom.
            auto& target = *static_cast<std::pair<PtrArray<Array<int>>*, int>*>(context);
            target.first->add().copy(mapping, target.second);
        }
    }

    // Runs one prepared enumerator and returns how many reactant atoms it mapped, or -1 when a
    // start pair cannot be fixed or nothing embeds. The map is indexed by reactant atom whichever
    // molecule is the substructure, and it is converted back from the reordered numbering before
    // returning. On -1 the map is left as it came.
    int RSubstructureMcs::_embeddingScore(EmbeddingEnumerator& enumerator, const Array<int>* startPairs,
                                          Array<int>& map)
    {
        _checkInitialized();
        if (startPairs != nullptr)
        {
            Array<int> pairs;
            _mapToReordered(*startPairs, pairs);
            Graph& reactant = _reactantGraph();
            Graph& product = _productGraph();
            for (int i = 0; i < pairs.size(); i++)
            {
                const int j = pairs[i];
                if (j < 0)
                    continue;
                // A partner that left the scratch molecules cannot be fixed.
                if (i >= reactant.vertexEnd() || !reactant.hasVertex(i) || j >= product.vertexEnd() ||
                    !product.hasVertex(j))
                    return -1;
                // The substructure's atom goes first, so the pair is swapped when the product is
                // the smaller molecule.
                const bool fixed = _reactantIsSub() ? enumerator.fix(i, j) : enumerator.fix(j, i);
                if (!fixed)
                    return -1;
            }
        }
        // A result of 1 means that the enumeration ran to its end without the callback stopping
        // it, so there is no embedding to read.
        if (enumerator.process() == 1)
            return -1;

        Graph& sub = *_sub;
        int bestComponent = -1;
        int bestSize = -1;
        const int components = sub.countComponents();
        for (int c = 0; c < components; c++)
        {
            const int size = sub.countComponentVertices(c);
            // The strict comparison keeps the first of equally large components: sizes 4, 7, 7
            // choose component 1.
            if (size > bestSize)
            {
                bestSize = size;
                bestComponent = c;
            }
        }

        // Only atoms in the largest component of the substructure enter the map and the count.
        // With components of 7 and 2 atoms fully embedded the score is 7, and the two other atoms
        // stay at -1.
        map.clear();
        int count = 0;
        if (_reactantIsSub())
        {
            const int* subMap = enumerator.getSubgraphMapping();
            map.expandFill(sub.vertexEnd(), -1);
            for (int v = sub.vertexBegin(); v != sub.vertexEnd(); v = sub.vertexNext(v))
                if (sub.vertexComponent(v) == bestComponent && subMap[v] >= 0)
                {
                    map[v] = subMap[v];
                    count++;
                }
        }
        else
        {
            Graph& super = *_super;
            const int* superMap = enumerator.getSupergraphMapping();
            map.expandFill(super.vertexEnd(), -1);
            for (int v = super.vertexBegin(); v != super.vertexEnd(); v = super.vertexNext(v))
            {
                const int image = superMap[v];
                // Here the product is the substructure, so the component is looked up for the
                // image, not for the reactant atom v.
                if (image >= 0 && sub.vertexComponent(image) == bestComponent)
                {
                    map[v] = image;
                    count++;
                }
            }
        }
        _mapFromReordered(map);
        return count;
    }

    // Tries up to four embeddings and keeps the one that maps the most atoms. Even runs use the
    // strict bond test and odd runs the looser one; runs 0 and 1 take the start pairs cut down to
    // the scratch reactant, runs 2 and 3 the full pairs. The caller's map is written only on
    // success.
    bool RSubstructureMcs::matchBySubstructure(BaseMolecule& fullReactant, const Array<int>* startPairs,
                                               Array<int>& map)
    {
        _checkInitialized();
        BaseMolecule& scratch = _reaction.getBaseMolecule(_reactant);
        int n = scratch.vertexCount();
        if (n < 2)
        {
            scratch.clone(fullReactant, nullptr, nullptr);
            scratch.aromatize(aromaticity_options);
            n = scratch.vertexCount();
        }
        if (_sub->vertexCount() < 2 || _super->vertexCount() < 2)
            return false;

        // _embeddingScore gives up on a pair whose reactant atom is absent, so pairs for atoms
        // outside the scratch reactant are dropped here rather than spoiling runs 0 and 1.
        Array<int> restricted;
        const Array<int>* restrictedPairs = nullptr;
        if (n >= 1 && startPairs != nullptr && startPairs->size() > 0)
        {
            restricted.expandFill(scratch.vertexEnd(), -1);
            for (int a = scratch.vertexBegin(); a != scratch.vertexEnd(); a = scratch.vertexNext(a))
                if (a < startPairs->size())
                    restricted[a] = (*startPairs)[a];
            restrictedPairs = &restricted;
        }

        Array<int> maps[4];
        int scores[4] = {-1, -1, -1, -1};
        // The enumerators are made when they run: the scratch reactant may change between.
        auto run = [&](int k, const Array<int>* pairs) {
            EmbeddingEnumerator enumerator(*_super);
            enumerator.vertexMatchCallback = _vertexMatch;
            enumerator.edgeMatchCallback = (k % 2 == 0) ? _bondMatchStrict : _bondMatch;
            enumerator.embeddingCallback = stopAtFirst;
            enumerator.userContext = this;
            enumerator.setSubgraph(*_sub);
            scores[k] = _embeddingScore(enumerator, pairs, maps[k]);
        };
        run(0, restrictedPairs);
        run(1, restrictedPairs);

        // The reaction's own reactant is overwritten here, so from this point on it holds the
        // full, aromatized reactant, whether or not a match is returned.
        scratch.clone(fullReactant, nullptr, nullptr);
        scratch.aromatize(aromaticity_options);
        // If the scratch reactant already had as many atoms as the full one, runs 2 and 3 are
        // skipped and their scores stay at -1.
        if (n < scratch.vertexCount())
        {
            run(2, startPairs);
            run(3, startPairs);
        }

        int best = 0;
        // Ties go to the earlier run: scores 3, 5, 5, -1 select run 1. A strict bond match
        // therefore wins over a loose one of equal size with the same pairs.
        for (int k = 1; k < 4; k++)
            if (scores[k] > scores[best])
                best = k;
        // A single mapped atom does not count as a match.
        if (scores[best] < 2)
            return false;
        map.copy(maps[best]);
        return true;
    }

    // Searches for a common subgraph and then picks the best of its symmetric variants. True means
    // only that the search ended without an exception; unlike matchBySubstructure, there is no
    // minimum size. After a false return the map is empty.
    bool RSubstructureMcs::matchByMcs(const Array<int>* startPairs, Array<int>& map)
    {
        _checkInitialized();
        map.clear();
        MaxCommonSubmolecule mcs(_reactantGraph(), _productGraph());
        mcs.parametersForExact.iterationLimit = 50000;
        mcs.vertexMatch = _vertexMatch;
        mcs.edgeMatch = _bondMatch;
        mcs.solutionOrder = _solutionOrder;
        mcs.callbackData = this;
        if (startPairs != nullptr)
            _mapToReordered(*startPairs, mcs.fixedMap);
        try
        {
            // The exact search is cut off by the iteration limit; only then does the approximate
            // search take over.
            mcs.findExactMCS();
            if (mcs.parametersForExact.limitReached)
                mcs.findApproximateMCS();
        }
        catch (const Exception& e)
        {
            // A rejected start map is the caller's error and is passed on; other toolkit
            // exceptions just mean that this pair gives no match.
            if (std::strstr(e.message(), "input mapping incorrect") != nullptr)
                throw;
            return false;
        }
        mcs.getMaxSolutionMap(&map, nullptr);
        // Must come before the conversion below, because the scoring and the automorphisms use the
        // numbering of the graphs that were searched.
        _optimizeBySymmetry(map);
        _mapFromReordered(map);
        return true;
    }

    // Rates a map in thousands for matching atoms and bonds, with one point per pair of equal
    // degree. Three mapped atoms that all meet the conditions, two of them with equal degrees, and
    // two agreeing bonds give 3000 + 2 + 2000 = 5002. Below 1000 mapped atoms, degrees can
    // therefore only break ties.
    int RSubstructureMcs::_symmetryScore(Graph& first, Graph& second, const Array<int>& map)
    {
        int score = 0;
        BaseMolecule& m1 = static_cast<BaseMolecule&>(first);
        BaseMolecule& m2 = static_cast<BaseMolecule&>(second);
        for (int i = 0; i < map.size(); i++)
        {
            const int j = map[i];
            if (j < 0 || !first.hasVertex(i) || !second.hasVertex(j))
                continue;
            if (first.getVertex(i).degree() == second.getVertex(j).degree())
                score++;
            if (atomConditionsMatch(m1, m2, i, j, conditions))
                score += 1000;
        }
        for (int e = first.edgeBegin(); e != first.edgeEnd(); e = first.edgeNext(e))
        {
            const Edge& edge = first.getEdge(e);
            if (edge.beg >= map.size() || edge.end >= map.size())
                continue;
            const int a = map[edge.beg];
            const int b = map[edge.end];
            if (a < 0 || b < 0)
                continue;
            const int f = second.findEdgeIndex(a, b);
            if (f < 0)
                continue;
            if (_bondMatch(first, second, e, f, this) && m1.getBondOrder(e) == m2.getBondOrder(f))
                score += 1000;
        }
        return score;
    }

    // Replaces the map by its composition with a product automorphism if that scores higher. Each
    // automorphism found is tried alone on the original map, not combined with another.
    void RSubstructureMcs::_optimizeBySymmetry(Array<int>& map)
    {
        Graph& reactant = _reactantGraph();
        Graph& product = _productGraph();
        Array<int> ignored;
        // Product atoms start as excluded and the mapped ones are released, so the symmetry search
        // is confined to the image of the map.
        ignored.expandFill(product.vertexEnd(), 1);
        for (int i = 0; i < map.size(); i++)
            if (map[i] >= 0 && map[i] < ignored.size())
                ignored[map[i]] = 0;

        _automorphisms.clear();
        {
            AutomorphismSearch search;
            search.excluded_vertices = ignored.ptr();
            std::pair<PtrArray<Array<int>>*, int> target(&_automorphisms, product.vertexEnd());
            search.cb_automorphism_found = collectAutomorphism;
            search.automorphism_context = &target;
            search.process(product);
        }

        int best = _symmetryScore(reactant, product, map);
        int chosen = -1;
        Array<int> candidate;
        for (int k = 0; k < _automorphisms.size(); k++)
        {
            const Array<int>& automorphism = _automorphisms[k];
            candidate.copy(map);
            // If reactant atom 0 maps to product atom 4 and the automorphism sends 4 to 6, the
            // candidate maps 0 to 6. Unmapped atoms stay at -1.
            for (int i = 0; i < candidate.size(); i++)
                if (candidate[i] >= 0 && candidate[i] < automorphism.size())
                    candidate[i] = automorphism[candidate[i]];
            const int score = _symmetryScore(reactant, product, candidate);
            // An equal score does not replace the current choice, so the map changes only for a
            // real gain.
            if (score > best)
            {
                best = score;
                chosen = k;
            }
        }
        if (chosen < 0)
            return;
        const Array<int>& automorphism = _automorphisms[chosen];
        for (int i = 0; i < map.size(); i++)
            if (map[i] >= 0 && map[i] < automorphism.size())
                map[i] = automorphism[map[i]];
    }
}
