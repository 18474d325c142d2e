// The Markush search of MoleculeSubstructureMatcher: the core is embedded first, then every
// R-site in turn gets each of its fragments (or, for a single-point site, nothing) and the
// search goes on with a fresh enumerator, the atoms placed so far fixed where they are.
#include "search/molecule_substructure_matcher.h"

#include "base/cancellation_handler.h"
#include "graph/embedding_enumerator.h"
#include "graph/filter.h"
#include "search/aromaticity_matcher.h"
#include "search/graph_embeddings_storage.h"

namespace velmor
{
    // Core atoms keep the mark -1, while the atoms of a merged fragment are marked with the depth
    // they were attached at, which is how one depth's atoms are found again for removal. Entry d
    // of the site list is the R-site handled at depth d; sites that come in with a fragment are
    // pushed behind the ones already waiting.
    MoleculeSubstructureMatcher::MarkushContext::MarkushContext(QueryMolecule& source) : depth(0)
    {
        // Same indices as the caller's query, so that mappings and 3D constraint marks agree.
        query.clone_KeepIndices(source);
        queryMarking.expandFill(query.vertexEnd(), -1);
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
            if (query.isRSite(v))
                sites.push(v);
    }

    // Returns 0 to stop the search and 1 to let the calling enumerator look for another embedding.
    // The alternatives for the site are tried in turn on the same working query, so each one must
    // be undone before the next begins; _attachRGroupAndContinue guarantees that whenever it
    // returns true.
    int MoleculeSubstructureMatcher::_embedding_markush(int* coreSub, int* coreSuper)
    {
        if (_cancellation && _cancellation->isCancelled())
            throw EmbeddingEnumerator::TimeoutException("%s", _cancellation->cancelledRequestMessage());

        MarkushContext& markush = *_markush;
        // Fragments may hold R-sites whose groups bring in further R-sites, even in a circle, so
        // the depth needs a bound of its own. Hitting it is an error, not a failed match.
        if (markush.depth >= MAX_RGROUP_DEPTH)
            throw Error("%s", "R-group sites nest too deep");
        QueryMolecule& query = markush.query;
        const int site = markush.sites[markush.depth];
        const int degree = query.getVertex(site).degree();
        if (degree != 1 && degree != 2)
            throw Error("unsupported number of attachment points (%d)", degree);
        const bool twoPoints = degree == 2;

        const int storedBefore = _embeddingsStorage->count();
        // The flag is a member that the nested searches read too, so its old value is put back on
        // each return below.
        const bool findAllBefore = findAllEmbeddings;
        // Iteration needs every alternative stored, not just the first that is accepted.
        if (saveForIteration)
            findAllEmbeddings = true;

        Array<int> allowed;
        query.getAllowedRGroups(site, allowed);
        // Stays true only while each allowed number is defined and has rest_h set. With group 1
        // (rest_h 1) and group 2 (rest_h 0) allowed it ends false, and leaving the site empty then
        // needs no hydrogen on the target. An empty list of allowed groups leaves it true.
        bool restHAll = true;
        for (int k = 0; k < allowed.size(); k++)
        {
            const int number = allowed[k];
            // An allowed number without a definition has no fragments and no rest-H.
            if (number > query.rgroups.getRGroupCount())
            {
                restHAll = false;
                continue;
            }
            RGroup& rgroup = query.rgroups.getRGroup(number);
            restHAll = restHAll && rgroup.rest_h > 0;
            for (int f = rgroup.fragments.begin(); f != rgroup.fragments.end(); f = rgroup.fragments.next(f))
            {
                QueryMolecule& fragment = static_cast<QueryMolecule&>(rgroup.fragments.at(f));
                const int points = fragment.attachmentPointCount();
                if (points > 2)
                    throw Error("%s", "more than two attachment points");
                // A mismatch ends the whole search with an error instead of skipping the fragment,
                // because each site bond needs exactly one attachment point to move to.
                if (points != degree)
                    throw Error("%s", "number of attachment points must be equal to R-group site degree");
                // One attachment point can name several alternative atoms, listed until -1. Each
                // is a separate attempt; a two-point site tries each pair, so 2 atoms for the
                // first point and 3 for the second give 6 attempts.
                for (int i = 0; fragment.getAttachmentPoint(1, i) != -1; i++)
                {
                    const int first = fragment.getAttachmentPoint(1, i);
                    if (!twoPoints)
                    {
                        if (!_attachRGroupAndContinue(coreSub, coreSuper, &fragment, false, first, -1, number, false))
                        {
                            findAllEmbeddings = findAllBefore;
                            return 0;
                        }
                        continue;
                    }
                    for (int j = 0; fragment.getAttachmentPoint(2, j) != -1; j++)
                        if (!_attachRGroupAndContinue(coreSub, coreSuper, &fragment, true, first,
                                                      fragment.getAttachmentPoint(2, j), number, false))
                        {
                            findAllEmbeddings = findAllBefore;
                            return 0;
                        }
                }
            }
        }

        // Leaving the site empty is the last alternative and exists for single-point sites alone.
        // It is recorded as group -1, which _checkRGroupConditions does not count as an
        // occurrence.
        if (!twoPoints && !_attachRGroupAndContinue(coreSub, coreSuper, nullptr, false, -1, -1, -1, restHAll))
        {
            findAllEmbeddings = findAllBefore;
            return 0;
        }

        findAllEmbeddings = findAllBefore;
        // If the caller did not ask for all embeddings but exploration was forced, the answer
        // comes from the storage: with 3 entries before and 5 now, something was accepted and 0
        // stops the search; with 3 still there, 1 lets it go on.
        if (findAllBefore || !saveForIteration)
            return 1;
        // Exploration was forced: what was stored below is the result.
        return _embeddingsStorage->count() == storedBefore ? 1 : 0;
    }

    // Edits the working query for one alternative, searches on from there and undoes the edit.
    // True means the alternative is used up and the query is as it was; false means an embedding
    // was accepted, and the undo is skipped.
    bool MoleculeSubstructureMatcher::_attachRGroupAndContinue(int* coreSub, int* coreSuper, QueryMolecule* fragment,
                                                               bool twoAttachmentPoints, int firstAttachment,
                                                               int secondAttachment, int rgroup, bool restH)
    {
        MarkushContext& markush = *_markush;
        QueryMolecule& query = markush.query;
        const int site = markush.sites[markush.depth];

        int neighbour = -1;
        int first = -1;
        int second = -1;
        std::unique_ptr<QueryMolecule::Bond> releasedBond;
        bool hadStereocenter = false;
        int stereoType = 0;
        int stereoGroup = 0;
        int pyramid[4] = {-1, -1, -1, -1};
        Array<int> fragmentMapping;
        // A merged fragment whose bond could not be moved onto it has nothing to undo but its atoms.
        bool attached = false;
        // Cleared when the fragment cannot be joined to the site's neighbour. The search is then
        // skipped, but control still runs through the undo part, which has to remove the merged
        // atoms.
        bool searchable = true;

        if (fragment == nullptr)
        {
            const Vertex& vertex = query.getVertex(site);
            if (vertex.degree() != 1)
                throw Error("%s", "RGroup atom has wrong number of attachment points");
            neighbour = vertex.neiVertex(vertex.neiBegin());
            const int bond = vertex.neiEdge(vertex.neiBegin());
            if (restH)
            {
                // Hydrogens are shared between the empty sites on one target atom. With 2
                // hydrogens and 1 already used, one more site fits (2 - 1 = 1); the next finds 2 -
                // 2 = 0 and is refused. Returning here is harmless to the query because nothing
                // has been changed yet.
                const int t = coreSub[neighbour];
                if (t < 0 || _target.getAtomTotalH(t) - _usedRestHydrogens[t] < 1)
                    return true;
                _usedRestHydrogens[t]++;
            }
            // The bond's constraint is taken out before the bond is removed, since it has to
            // outlive the bond and is handed back to addBond in the undo part. The neighbour's
            // stereocenter is saved for the same reason, as it depends on the bonds around that
            // atom.
            releasedBond = query.releaseBond(bond);
            if (query.stereocenters.exists(neighbour))
            {
                hadStereocenter = true;
                query.stereocenters.get(neighbour, stereoType, stereoGroup, pyramid);
            }
            query.removeBond(bond);
        }
        else
        {
            query.mergeWithMolecule(*fragment, &fragmentMapping);
            first = query.getRSiteAttachmentPointByOrder(site, 0);
            second = query.getRSiteAttachmentPointByOrder(site, 1);
            const Vertex& vertex = query.getVertex(site);
            if (!twoAttachmentPoints)
            {
                if (vertex.degree() != 1)
                    throw Error("%s", "RGroup atom has wrong number of attachment points");
                neighbour = vertex.neiVertex(vertex.neiBegin());
                if (neighbour == first)
                {
                    query.flipBond(neighbour, site, fragmentMapping[firstAttachment]);
                    attached = true;
                }
                else
                    searchable = false;
            }
            else
            {
                if (vertex.degree() != 2)
                    throw Error("%s", "RGroup atom has wrong number of attachment points");
                const int a = vertex.neiVertex(vertex.neiBegin());
                const int b = vertex.neiVertex(vertex.neiNext(vertex.neiBegin()));
                // The site's neighbours may be listed in either order, but the bonds are moved by
                // attachment order: the neighbour of the first point goes to the first attachment
                // atom, the other to the second.
                if (!((a == first && b == second) || (a == second && b == first)))
                    throw Error("%s", "Internal or rgroup query file error!");
                query.flipBond(first, site, fragmentMapping[firstAttachment]);
                query.flipBond(second, site, fragmentMapping[secondAttachment]);
                attached = true;
            }
        }

        // The enumerator receives the query only after the bonds have been moved, so it sees the
        // fragment in place of the site.
        auto enumerator = std::make_unique<EmbeddingEnumerator>(_target);
        _wireEnumerator(*enumerator);
        enumerator->setSubgraph(query);

        int nestedSites = 0;
        if (fragment != nullptr)
        {
            markush.queryMarking.expandFill(query.vertexEnd(), -1);
            Array<int> hydrogenMarks;
            hydrogenMarks.expandFill(fragment->vertexEnd(), 0);
            markIgnoredQueryHydrogens(*fragment, hydrogenMarks.ptr(), 0, 1);
            for (int i = fragment->vertexBegin(); i != fragment->vertexEnd(); i = fragment->vertexNext(i))
            {
                const int mapped = fragmentMapping[i];
                // The mark is needed three times: to keep the new atoms out of the two loops that
                // carry over old placements, and to pick them for removal afterwards.
                markush.queryMarking[mapped] = markush.depth;
                if (hydrogenMarks[i] == 1)
                    enumerator->ignoreSubgraphVertex(mapped);
                else if (fragment->isRSite(i))
                {
                    // A nested site is left out of this search and waits at the end of the list
                    // until the depth reaches it. The count tells the undo part how many entries
                    // to pop.
                    markush.sites.push(mapped);
                    nestedSites++;
                    enumerator->ignoreSubgraphVertex(mapped);
                }
            }
            if (_aromaticityMatcher != nullptr)
                _aromaticityMatcher->resizeToQuery();
        }

        // The new enumerator knows nothing of earlier decisions, so ignored and placed atoms are
        // passed on from the caller's maps. Those maps were filled before the merge, so the
        // entries of the atoms merged at this depth must not be read.
        for (int j = query.vertexBegin(); j != query.vertexEnd(); j = query.vertexNext(j))
            if (markush.queryMarking[j] != markush.depth && coreSub[j] == EmbeddingEnumerator::IGNORED)
                enumerator->ignoreSubgraphVertex(j);
        for (int i = _target.vertexBegin(); i != _target.vertexEnd(); i = _target.vertexNext(i))
            if (coreSuper[i] == EmbeddingEnumerator::IGNORED)
                enumerator->ignoreSupergraphVertex(i);

        // A refused fix means the earlier placement does not hold with this fragment attached; the
        // search is skipped and the undo still runs.
        bool ok = searchable;
        for (int j = query.vertexBegin(); ok && j != query.vertexEnd(); j = query.vertexNext(j))
            if (markush.queryMarking[j] != markush.depth && coreSub[j] >= 0)
                ok = enumerator->fix(j, coreSub[j]);

        // The entry changes from the site's vertex index to the chosen group number, which is what
        // _checkRGroupConditions counts. The depth goes up before the search so that the next call
        // takes the next site.
        markush.sites[markush.depth] = rgroup;
        markush.depth++;

        // An accepted embedding below leaves the working query as its path built it.
        if (ok && enumerator->process() == 0)
            return false;

        markush.depth--;
        markush.sites[markush.depth] = site;
        if (fragment == nullptr)
        {
            query.addBond(neighbour, site, std::move(releasedBond));
            if (restH)
                _usedRestHydrogens[coreSub[neighbour]]--;
            if (hadStereocenter)
            {
                // The neighbour may or may not still have a stereocenter after the bond was
                // removed and added again, so a present one is dropped before the saved one is put
                // in.
                if (query.stereocenters.exists(neighbour))
                    query.stereocenters.remove(neighbour);
                query.addStereocenters(neighbour, stereoType, stereoGroup, pyramid);
            }
        }
        else
        {
            // The bonds go back to the site before the fragment's atoms are removed, because
            // removing an atom takes its bonds with it.
            if (attached && !twoAttachmentPoints)
                query.flipBond(neighbour, fragmentMapping[firstAttachment], site);
            else if (attached)
            {
                query.flipBond(first, fragmentMapping[firstAttachment], site);
                query.flipBond(second, fragmentMapping[secondAttachment], site);
            }
            // The depth has already been lowered, so it equals the mark given to this fragment's
            // atoms; atoms of earlier depths and of the core stay.
            query.removeAtoms(Filter(markush.queryMarking.ptr(), Filter::EQ, markush.depth));
            for (int k = 0; k < nestedSites; k++)
                markush.sites.pop();
            if (_aromaticityMatcher != nullptr)
                _aromaticityMatcher->resizeToQuery();
        }
        return true;
    }

    // Tests occurrence, rest-H and if-then rules for a finished assignment. It may only run once
    // each site has its group: until then an entry of the site list is a vertex index and would be
    // counted as a group number.
    bool MoleculeSubstructureMatcher::_checkRGroupConditions()
    {
        MarkushContext& markush = *_markush;
        QueryMolecule& query = markush.query;
        MoleculeRGroups& rgroups = query.rgroups;
        const int n = rgroups.getRGroupCount();

        Array<int> occurrences;
        occurrences.expandFill(n + 1, 0);
        for (int k = 0; k < markush.sites.size(); k++)
            if (markush.sites[k] >= 0 && markush.sites[k] <= n)
                occurrences[markush.sites[k]]++;

        // The state is 1 for a group whose conditions hold, 0 for one that fails and -1 for one
        // without fragments, which is not required unless an if-then chain leads to it.
        Array<int> state;
        Array<int> pointedTo;
        state.expandFill(n + 1, 0);
        pointedTo.expandFill(n + 1, 0);
        Array<int> allowed;
        for (int g = 1; g <= n; g++)
        {
            RGroup& rgroup = rgroups.getRGroup(g);
            if (rgroup.fragments.count() == 0)
            {
                state[g] = -1;
                continue;
            }
            if (rgroup.if_then > 0 && rgroup.if_then <= n)
                pointedTo[rgroup.if_then] = 1;
            if (!rgroup.occurrenceSatisfied(occurrences[g]))
                continue;
            bool passed = true;
            if (rgroup.rest_h == 1)
            {
                // The k-th R-site atom by index goes with the k-th entry of the site list.
                int k = 0;
                for (int v = query.vertexBegin(); passed && v != query.vertexEnd(); v = query.vertexNext(v))
                {
                    if (!query.isRSite(v))
                        continue;
                    if (k >= markush.sites.size())
                        break;
                    query.getAllowedRGroups(v, allowed);
                    bool allows = false;
                    for (int a = 0; a < allowed.size(); a++)
                        allows = allows || allowed[a] == g;
                    if (allows && markush.sites[k] != g)
                        passed = false;
                    k++;
                }
            }
            if (passed)
                state[g] = 1;
        }

        // Walks start at groups that no other group points to, and each group on the way must have
        // state 1. If group 1 points to 2 and 2 to none, the walk from 1 checks both and 2 is not
        // started from again.
        for (int g = 1; g <= n; g++)
        {
            if (pointedTo[g] != 0 || state[g] == -1)
                continue;
            int steps = 0;
            for (int current = g; current >= 1; current = rgroups.getRGroup(current).if_then)
            {
                // A walk of more than n steps has entered a circle. With n = 3 and 3 -> 1 -> 2 ->
                // 1, the fourth step exceeds 3 and the assignment is refused instead of looping
                // for ever.
                if (current > n || state[current] != 1 || ++steps > n)
                    return false;
            }
        }
        return true;
    }
}
