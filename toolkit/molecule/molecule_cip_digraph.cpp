// MoleculeCIPCalculator: the hierarchical digraph of a ring stereocentre whose ligands tie by
// constitution. The molecule is unfolded into a tree rooted at the centre (ring closures
// become duplicate leaves), the tree's own centres get first-pass descriptors, and the
// root's ligands are ranked with the stereo rules switched on.
#include <utility>
#include <vector>

#include "base/cancellation_handler.h"
#include "molecule/base_molecule.h"
#include "molecule/cip_context.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cip_calculator.h"

namespace velmor
{
    namespace
    {
        bool isPlainHydrogen(BaseMolecule& mol, int atom)
        {
            return mol.getAtomNumber(atom) == 1 && mol.getAtomIsotope(atom) == 0;
        }

        // The hydrogen of a ligand list as a value above every atom index: in the fourth
        // place when it is implicit, else the first plain hydrogen atom.
        void hydrogenLast(BaseMolecule& mol, Array<int>& ligands)
        {
            const int highest = mol.vertexEnd();
            if (ligands[3] == -1)
            {
                ligands[3] = highest;
                return;
            }
            for (int k = 0; k < 4; k++)
            {
                const int ligand = ligands[k];
                if (ligand >= 0 && ligand < highest && isPlainHydrogen(mol, ligand))
                {
                    ligands[k] = highest;
                    return;
                }
            }
        }

        // Adds the copy of source atom c, bonded to digraph atom parent like the source bond.
        int addCopy(Molecule& src, Molecule& digraph, int c, int bond, int parent, Array<int>& map)
        {
            const int atom = digraph.addAtom(src.getAtomNumber(c));
            const int isotope = src.getAtomIsotope(c);
            if (isotope != 0)
                digraph.setAtomIsotope(atom, isotope);
            map.push(c);
            const int copy = digraph.addBond(parent, atom, src.getBondOrder(bond));
            const int direction = src.getBondDirection(bond);
            if (direction != 0)
                digraph.setBondDirection(copy, direction);
            return atom;
        }
    }

    int MoleculeCIPCalculator::_calcCIPDigraphDescriptor(BaseMolecule& srcBase, int centre, Array<int>& ligands,
                                                         const Array<AtomPair>& pairs)
    {
        bool tied = false;
        for (int i = 0; i < 4 && !tied; i++)
        {
            for (int j = i + 1; j < 4 && !tied; j++)
            {
                if (ligands[j] == -1)
                    continue;
                for (int p = 0; p < pairs.size(); p++)
                {
                    const AtomPair& pair = pairs[p];
                    if ((pair[0] == ligands[i] && pair[1] == ligands[j]) ||
                        (pair[0] == ligands[j] && pair[1] == ligands[i]))
                    {
                        tied = true;
                        break;
                    }
                }
            }
        }
        if (!tied)
            return 0;
        // The tree is a plain molecule of elements and isotopes; a query has neither to copy.
        if (srcBase.isQueryMolecule())
            return 0;
        Molecule& src = srcBase.asMolecule();

        Molecule digraph;
        const int root = digraph.addAtom(src.getAtomNumber(centre));
        if (src.getAtomIsotope(centre) != 0)
            digraph.setAtomIsotope(root, src.getAtomIsotope(centre));
        Array<int> path;
        path.push(centre);
        Array<int> map;
        map.push(centre);
        if (!_addNextLevel(src, digraph, centre, root, path, map))
            return 0;
        _calcStereocenters(src, digraph, map);

        // First pass inside the tree, constitution only.
        Array<int> codes;
        codes.expandFill(digraph.vertexEnd(), 0);
        Array<int> pending;
        Array<AtomPair> ownPairs;
        bool digraphFlag = false;
        const MoleculeStereocenters& centres = digraph.stereocenters;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        {
            digraphFlag = false;
            _calcRSStereoDescriptor(digraph, digraph, i, codes, pending, false, ownPairs, digraphFlag);
        }

        const int highest = src.vertexEnd();
        int result = 0;
        for (int k = 0; k < pending.size(); k++)
        {
            const int atom = centres.getAtomIndex(pending[k]);
            if (map[atom] != centre)
                continue;

            Array<int> sorted;
            sorted.copy(centres.getPyramid(atom), 4);
            Array<int> atomPath;
            atomPath.push(atom);

            // Ligands that stay tied under every rule leave the order of the sort arbitrary:
            // such a centre (a ring atom with two equal branches, say) is no stereocentre.
            CIPContext tieTest;
            tieTest.molecule = &digraph;
            tieTest.descriptors = &codes;
            tieTest.path1 = &atomPath;
            tieTest.path2 = &atomPath;
            tieTest.go_deeper = true;
            tieTest.compare_mass = true;
            tieTest.stereo_rules = true;
            tieTest.cancellation = getCancellationHandler().get();
            Array<AtomPair> stillTied;
            if (_checkLigandsEquivalence(sorted, stillTied, tieTest))
            {
                result = 0;
                continue;
            }

            CIPContext context;
            context.molecule = &digraph;
            context.descriptors = &codes;
            context.path1 = &atomPath;
            context.path2 = &atomPath;
            context.go_deeper = true;
            context.compare_mass = true;
            context.stereo_rules = true;
            context.cancellation = getCancellationHandler().get();
            cipSort(sorted, context);

            hydrogenLast(src, ligands);
            for (int i = 0; i < 4; i++)
                sorted[i] = sorted[i] == -1 ? highest : map[sorted[i]];

            const bool rLike = MoleculeStereocenters::isPyramidMappingRigid(sorted.ptr()) ==
                               MoleculeStereocenters::isPyramidMappingRigid(ligands.ptr());
            if (rLike)
                result = static_cast<int>(context.rule5 ? CIPDesc::r : CIPDesc::R);
            else
                result = static_cast<int>(context.rule5 ? CIPDesc::s : CIPDesc::S);
        }
        return result;
    }

    bool MoleculeCIPCalculator::_addNextLevel(Molecule& src, Molecule& digraph, int s, int d, Array<int>& path,
                                              Array<int>& map)
    {
        // The tree is grown depth first with an explicit stack: its depth is the length of the
        // longest simple path from the centre, which a recursion could not afford. Children
        // of a tree atom come in this order: ring-closure duplicates and plain heavy
        // neighbours in neighbour-list order (each followed by its whole subtree), the
        // neighbours reached through bonds with a stored direction, then the hydrogens.
        struct Frame
        {
            int source;
            int copy;
            int nei;
            int stage;
            int deferredStart;
            int deferredNext;
            bool hydrogens;
        };
        struct Deferred
        {
            int atom;
            int bond;
        };

        CancellationHandler* cancellation = getCancellationHandler().get();
        Array<char> onPath;
        onPath.expandFill(src.vertexEnd(), 0);
        for (int i = 0; i < path.size(); i++)
            onPath[path[i]] = 1;

        Array<Deferred> deferred;
        std::vector<Frame> stack;
        unsigned steps = 0;
        stack.push_back(Frame{s, d, src.getVertex(s).neiBegin(), 0, 0, 0, false});

        auto enter = [&](int c, int bond, int parentCopy) {
            const int copy = addCopy(src, digraph, c, bond, parentCopy, map);
            path.push(c);
            onPath[c] = 1;
            stack.push_back(Frame{c, copy, src.getVertex(c).neiBegin(), 0, deferred.size(), 0, false});
        };

        while (!stack.empty())
        {
            if (digraph.vertexCount() > MAX_DIGRAPH_ATOMS)
            {
                // Leave the caller's path as it was given.
                while (stack.size() > 1)
                {
                    onPath[stack.back().source] = 0;
                    path.pop();
                    stack.pop_back();
                }
                return false;
            }
            if ((++steps & 1023) == 0 && cancellation != nullptr && cancellation->isCancelled())
                throw TimeoutException("%s", cancellation->cancelledRequestMessage());

            Frame& frame = stack.back();
            const Vertex& vertex = src.getVertex(frame.source);

            if (frame.stage == 0)
            {
                if (frame.nei == vertex.neiEnd())
                {
                    frame.stage = 1;
                    frame.deferredNext = frame.deferredStart;
                    continue;
                }
                const int i = frame.nei;
                frame.nei = vertex.neiNext(i);
                const int c = vertex.neiVertex(i);
                const int bond = vertex.neiEdge(i);
                if (onPath[c])
                {
                    const int parent = path.size() >= 2 ? path[path.size() - 2] : -1;
                    if (c != parent && src.vertexInRing(frame.source))
                        addCopy(src, digraph, c, bond, frame.copy, map);
                }
                else if (src.getBondDirection(bond) != 0)
                    deferred.push(Deferred{c, bond});
                else if (src.getAtomNumber(c) == 1)
                    frame.hydrogens = true;
                else
                    enter(c, bond, frame.copy);
                continue;
            }

            if (frame.stage == 1)
            {
                if (frame.deferredNext < deferred.size())
                {
                    const Deferred next = deferred[frame.deferredNext++];
                    enter(next.atom, next.bond, frame.copy);
                    continue;
                }
                frame.stage = 2;
                if (frame.hydrogens)
                {
                    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                    {
                        const int c = vertex.neiVertex(i);
                        const int bond = vertex.neiEdge(i);
                        if (!onPath[c] && src.getAtomNumber(c) == 1 && src.getBondDirection(bond) == 0)
                            addCopy(src, digraph, c, bond, frame.copy, map);
                    }
                }
            }

            // Done with this atom: its deferred entries and its place on the path go.
            deferred.resize(frame.deferredStart);
            if (stack.size() > 1)
            {
                onPath[frame.source] = 0;
                path.pop();
            }
            stack.pop_back();
        }
        return true;
    }

    void MoleculeCIPCalculator::_calcStereocenters(Molecule& src, Molecule& digraph, const Array<int>& map)
    {
        Array<int> directions;
        directions.expandFill(digraph.vertexEnd(), 0);
        for (int v = digraph.vertexBegin(); v != digraph.vertexEnd(); v = digraph.vertexNext(v))
        {
            const Vertex& vertex = digraph.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int direction = digraph.getBondDirection2(v, vertex.neiVertex(i));
                if (direction > 0)
                {
                    directions[v] = direction;
                    break;
                }
            }
        }

        const int highest = src.vertexEnd();
        for (int v = digraph.vertexBegin(); v != digraph.vertexEnd(); v = digraph.vertexNext(v))
        {
            if (directions[v] != 1 && directions[v] != 2)
                continue;
            if (!digraph.isPossibleStereocenter(v))
                continue;

            const Vertex& vertex = digraph.getVertex(v);
            int pyramid[4] = {-1, -1, -1, -1};
            int hydrogens = 0;
            int k = 0;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd() && k < 4; i = vertex.neiNext(i))
            {
                const int w = vertex.neiVertex(i);
                if (isPlainHydrogen(digraph, w))
                {
                    hydrogens++;
                    pyramid[k++] = -1;
                }
                else
                    pyramid[k++] = w;
            }
            if (hydrogens > 1 || pyramid[0] == -1 || pyramid[1] == -1 || pyramid[2] == -1)
                continue;

            // Only known configurations are copied: an any-type centre has none to give.
            const int source = map[v];
            if (src.stereocenters.getType(source) <= MoleculeStereocenters::ATOM_ANY ||
                !src.stereocenters.isTetrahydral(source))
                continue;

            // Both sides hold the plain hydrogen as the highest value, so the two parities
            // compare permutations of one and the same set of atoms.
            int sourcePyramid[4];
            const int* stored = src.stereocenters.getPyramid(source);
            for (int j = 0; j < 4; j++)
            {
                const int atom = stored[j];
                sourcePyramid[j] = (atom < 0 || isPlainHydrogen(src, atom)) ? highest : atom;
            }
            const bool treeRigid = MoleculeStereocenters::isPyramidMappingRigid(pyramid, pyramid[3] == -1 ? 3 : 4, map);
            if (treeRigid != MoleculeStereocenters::isPyramidMappingRigid(sourcePyramid))
                std::swap(pyramid[0], pyramid[1]);
            digraph.addStereocenters(v, MoleculeStereocenters::ATOM_ABS, 1, pyramid);
        }
    }
}
