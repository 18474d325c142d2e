// The map-number pair tables of a reaction.

#include "reaction/aam_pair_tables.h"

#include "molecule/base_molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction_automapper.h"

namespace velmor
{
    // Only binds the reaction, so the tables start empty and partner queries answer false until a
    // build method has run.
    AamPairTables::AamPairTables(BaseReaction& reaction) : _reaction(reaction)
    {
    }

    // The steps argument is the amount of work about to be done. A cancelled build leaves the
    // tables half filled, but the next build resets them through assign().
    void AamPairTables::_pollCancellation(unsigned steps)
    {
        if (_poll.cancelled(steps))
            throw ReactionAutomapper::Error("mapping has been cancelled: %s", _poll.message());
    }

    void AamPairTables::buildAtomPairs()
    {
        // Gives each molecule a block of positions as long as its vertexEnd(), so a position is
        // the molecule's offset plus the atom index, gaps from removed atoms included. With
        // molecules in slots 0 and 2 whose vertexEnd() is 5 and 3, the offsets become 0, -1, 5, 8,
        // and atom 1 of molecule 2 sits at position 6.
        BaseReaction& r = _reaction;
        _atomOffsets.assign(r.end() + 1, -1);
        int total = 0;
        for (int i = r.begin(); i != r.end(); i = r.next(i))
        {
            _atomOffsets[i] = total;
            total += r.getBaseMolecule(i).vertexEnd();
        }
        // The extra last entry holds the total, which closes the range of the last molecule in
        // use.
        _atomOffsets[r.end()] = total;
        _atoms.assign(total, std::vector<int>());

        for (int i = r.reactantBegin(); i != r.reactantEnd(); i = r.reactantNext(i))
        {
            BaseMolecule& reactant = r.getBaseMolecule(i);
            const Array<int>& aam = reactant.getAAMArray();
            for (int a = reactant.vertexBegin(); a != reactant.vertexEnd(); a = reactant.vertexNext(a))
            {
                // A map array may be shorter than the atom range; atoms beyond its end count as
                // unnumbered, the same as 0.
                const int number = a < aam.size() ? aam[a] : 0;
                if (number < 1)
                    continue;
                // A numbered atom looks at every product atom.
                _pollCancellation(total);
                for (int j = r.productBegin(); j != r.productEnd(); j = r.productNext(j))
                {
                    BaseMolecule& product = r.getBaseMolecule(j);
                    const Array<int>& paam = product.getAAMArray();
                    for (int b = product.vertexBegin(); b != product.vertexEnd(); b = product.vertexNext(b))
                    {
                        if (b >= paam.size() || paam[b] != number)
                            continue;
                        // Each pair is entered from both sides, so lookups work from reactant to
                        // product and back. Repeated numbers give all combinations: two reactant
                        // atoms and two product atoms numbered 3 make four pairs.
                        _atoms[_atomOffsets[i] + a].push_back(_atomOffsets[j] + b);
                        _atoms[_atomOffsets[j] + b].push_back(_atomOffsets[i] + a);
                    }
                }
            }
        }
    }

    void AamPairTables::buildPairs()
    {
        // The atom pairs have to exist first, because the bond pairs are derived below through
        // atomPartners().
        buildAtomPairs();
        BaseReaction& r = _reaction;
        _bondOffsets.assign(r.end() + 1, -1);
        int total = 0;
        for (int i = r.begin(); i != r.end(); i = r.next(i))
        {
            _bondOffsets[i] = total;
            total += r.getBaseMolecule(i).edgeEnd();
        }
        _bondOffsets[r.end()] = total;
        _bonds.assign(total, std::vector<int>());

        Array<int> partnersA;
        Array<int> partnersB;
        for (int i = r.reactantBegin(); i != r.reactantEnd(); i = r.reactantNext(i))
        {
            BaseMolecule& reactant = r.getBaseMolecule(i);
            for (int e = reactant.edgeBegin(); e != reactant.edgeEnd(); e = reactant.edgeNext(e))
            {
                const Edge& edge = reactant.getEdge(e);
                _pollCancellation(r.end());
                for (int j = r.productBegin(); j != r.productEnd(); j = r.productNext(j))
                {
                    // Both ends need a partner in the same product molecule. Each call clears its
                    // list first, so the two arrays can be reused across bonds and molecules.
                    if (!atomPartners(i, j, edge.beg, &partnersA) || !atomPartners(i, j, edge.end, &partnersB))
                        continue;
                    BaseMolecule& product = r.getBaseMolecule(j);
                    for (int x = 0; x < partnersA.size(); x++)
                        for (int y = 0; y < partnersB.size(); y++)
                        {
                            // A bond is paired only where the partner atoms are themselves bonded
                            // in the product; a bond that the reaction breaks therefore gets no
                            // entry for that product.
                            const int q = product.findEdgeIndex(partnersA[x], partnersB[y]);
                            if (q < 0)
                                continue;
                            _bonds[_bondOffsets[i] + e].push_back(_bondOffsets[j] + q);
                            _bonds[_bondOffsets[j] + q].push_back(_bondOffsets[i] + e);
                        }
                }
            }
        }
    }

    bool AamPairTables::_partners(const std::vector<std::vector<int>>& table, const std::vector<int>& offsets, int m,
                                  int n, int index, Array<int>* list)
    {
        if (list != nullptr)
            list->clear();
        // The last offset is the closing total and not a molecule, hence the m + 1 and n + 1
        // comparisons. Empty offsets, as before a build, and unused slots marked -1 also end here
        // with false.
        if (m < 0 || n < 0 || m + 1 >= static_cast<int>(offsets.size()) || n + 1 >= static_cast<int>(offsets.size()) ||
            offsets[m] < 0 || offsets[n] < 0)
            return false;
        const int position = offsets[m] + index;
        if (index < 0 || position >= static_cast<int>(table.size()))
            return false;
        // The first position of the next molecule in use closes n's range.
        int limit = static_cast<int>(table.size());
        // Skips the -1 of unused slots. With offsets 0, -1, 5, 8 the range of molecule 0 ends at 5
        // and that of molecule 2 at 8.
        for (size_t k = n + 1; k < offsets.size(); k++)
            if (offsets[k] >= 0)
            {
                limit = offsets[k];
                break;
            }
        bool found = false;
        for (int p : table[position])
        {
            // A position's partners may lie in several molecules of the other side, so those
            // outside n's range are passed over.
            if (p < offsets[n] || p >= limit)
                continue;
            found = true;
            if (list == nullptr)
                return true;
            // Turns the global position back into an index within n: position 6 with offset 5 is
            // atom 1.
            list->push(p - offsets[n]);
        }
        return found;
    }

    bool AamPairTables::atomPartners(int m, int n, int a, Array<int>* list) const
    {
        return _partners(_atoms, _atomOffsets, m, n, a, list);
    }

    bool AamPairTables::bondPartners(int m, int n, int b, Array<int>* list) const
    {
        return _partners(_bonds, _bondOffsets, m, n, b, list);
    }

    int AamPairTables::findPartnerMolecule(int m, int from, int a) const
    {
        // Sides are compared for equality, so a molecule that is neither reactant nor product has
        // no other side and gets end().
        BaseReaction& r = _reaction;
        const bool reactant = r.getSideType(m) == BaseReaction::REACTANT;
        const bool product = r.getSideType(m) == BaseReaction::PRODUCT;
        if (!reactant && !product)
            return r.end();
        const int side = reactant ? BaseReaction::PRODUCT : BaseReaction::REACTANT;
        for (int n = r.sideBegin(side); n != r.sideEnd(); n = r.sideNext(side, n))
        {
            // `from` itself is excluded, so passing the previous result back in walks through all
            // partner molecules in slot order.
            if (n <= from)
                continue;
            if (atomPartners(m, n, a, nullptr))
                return n;
        }
        return r.end();
    }
}
