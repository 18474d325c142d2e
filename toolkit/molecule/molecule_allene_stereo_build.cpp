// Perception of allene centres from wedges, and wedge marking of perceived centres.
#include <cmath>
#include <utility>

#include "molecule/base_molecule.h"
#include "molecule/molecule_allene_stereo.h"

namespace velmor
{
    namespace
    {
        // Drawn straight enough to be perceived (about 16 degrees) and to get wedges (about
        // 2.6 degrees): the tolerance on aL . aR + 1.
        const double PERCEPTION_BEND = 0.04;
        // At a 10 degree bend aL . aR + 1 is about 0.015, so such an allene is perceived from its
        // wedges but gets none from markBonds().
        const double MARKING_BEND = 0.001;

        // Unit vector from atom a to atom b; false when the two coincide.
        bool unitVector(BaseMolecule& mol, int a, int b, Vec3f& out)
        {
            out = mol.getAtomXyz(b) - mol.getAtomXyz(a);
            return out.normalize();
        }

        // The end atom that substituent slot k hangs on.
        int endOf(int left, int right, int k)
        {
            return k < 2 ? left : right;
        }

        // The sign of the z component of axis x w: which side of the allene axis the first
        // substituent was drawn on, in the plane of the drawing.
        bool leftTurn(const Vec3f& axis, const Vec3f& w)
        {
            return static_cast<double>(axis.x) * w.y - static_cast<double>(axis.y) * w.x > 0;
        }
    }

    // Works in slots: 0 and 1 hang on the left end, 2 and 3 on the right, and a negative s[k] is
    // an empty slot. Wedges are reduced to one direction for slot 0 and one for slot 2, which are
    // compared across the axis to give parity 1 or 2. The centre is written only on success.
    bool MoleculeAlleneStereo::_isAlleneCenter(BaseMolecule& mol, int middle, _Atom& centre, int* sensibleBonds)
    {
        int left, right;
        int s[4];
        bool plain[4];
        if (!possibleCenter(mol, middle, left, right, s, plain))
            return false;

        int d[4];
        Vec3f w[4];
        bool degenerate = false;
        for (int k = 0; k < 4; k++)
        {
            // Stays 0 for an empty slot, and also for a bond that does not begin at the end atom,
            // since getBondDirection2() reads a direction only from the bond's first atom.
            d[k] = 0;
            if (s[k] < 0)
                continue;
            const int end = endOf(left, right, k);
            d[k] = mol.getBondDirection2(end, s[k]);
            if (!unitVector(mol, end, s[k], w[k]))
                degenerate = true;
        }

        // Tested before the bond lengths, so an allene without wedges is passed over quietly even
        // when its atoms coincide.
        if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0)
            return false;
        // The two bonds at one end lie on opposite sides of the axis, so equal wedges 1,1 or 2,2
        // contradict each other. A pair of 3s is let through and ends as parity 3 below.
        if (d[0] != 0 && d[0] == d[1] && d[0] != 3)
            return false;
        if (d[2] != 0 && d[2] == d[3] && d[2] != 3)
            return false;

        Vec3f aL, aR;
        if (!unitVector(mol, middle, left, aL) || !unitVector(mol, middle, right, aR) || degenerate)
            throw Error("zero bond length");

        // Unit vectors pointing exactly opposite ways have a dot product of -1, so the sum
        // measures the departure from a straight line.
        if (std::fabs(static_cast<double>(Vec3f::dot(aL, aR)) + 1) > PERCEPTION_BEND)
            return false;
        if (s[1] >= 0 && sameside(w[0], w[1], aL) != -1)
            return false;
        if (s[3] >= 0 && sameside(w[2], w[3], aR) != -1)
            return false;

        // 3 stands for an undefined configuration and is kept when a bond read here has direction
        // 3.
        int parity = 3;
        if (d[0] != 3 && d[1] != 3 && d[2] != 3 && d[3] != 3)
        {
            // Direction of slot 0, taken from slot 1 by complement when only that one is wedged:
            // d[1] = 1 gives eL = 2. The same holds for slot 2 and eR.
            int eL = d[0] != 0 ? d[0] : (d[1] != 0 ? 3 - d[1] : 0);
            int eR = d[2] != 0 ? d[2] : (d[3] != 0 ? 3 - d[3] : 0);

            // 1 when slots 0 and 2 were drawn on the same side of the axis, -1 when on opposite
            // sides; 0 cannot be decided and gives no centre.
            const int g = sameside(w[0], w[2], aR);
            if (g == 0)
                return false;

            // A wedge at one end only: the other end is read as drawn with the opposite
            // (same side) or the same (opposite sides) wedge.
            if (eL == 0)
                eL = g == 1 ? 3 - eR : eR;
            else if (eR == 0)
                eR = g == 1 ? 3 - eL : eL;

            // Same side needs opposite wedges, opposite sides need equal ones; other combinations
            // contradict each other. With only eR = 1 known and g = 1, eL becomes 2 and the parity
            // 2.
            if (g == 1)
            {
                if (eL == eR)
                    return false;
                parity = eL == 1 ? 1 : 2;
            }
            else
            {
                if (eL != eR)
                    return false;
                parity = eL == 2 ? 1 : 2;
            }
        }

        // These wedges describe the allene, not a stereocentre at the end atom.
        if (sensibleBonds != nullptr)
        {
            const int ends[2] = {left, right};
            for (int end : ends)
            {
                const Vertex& vertex = mol.getVertex(end);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                    if (mol.getBondDirection2(end, vertex.neiVertex(i)) != 0)
                        sensibleBonds[vertex.neiEdge(i)] = 1;
            }
        }

        // Left until after the marking, so direction 3 wedges at an allene are claimed too
        // although they make no centre.
        if (parity == 3)
            return false;

        // The same wedges with slot 0 on the other side of the axis draw the mirror image, so the
        // parity is exchanged between 1 and 2.
        if (leftTurn(aL, w[0]))
            parity = 3 - parity;

        // Moves a plain hydrogen to the second slot of its end. Exchanging the two substituents of
        // one end inverts the configuration, so the parity has to flip with each swap.
        for (int k = 0; k < 4; k += 2)
        {
            if (_isPlainHydrogen(mol, s[k]))
            {
                std::swap(s[k], s[k + 1]);
                parity = 3 - parity;
            }
        }

        centre.left = left;
        centre.right = right;
        centre.parity = parity;
        for (int k = 0; k < 4; k++)
            centre.substituents[k] = s[k];
        return true;
    }

    void MoleculeAlleneStereo::buildFromBonds(BaseMolecule& mol, bool ignoreErrors, int* sensibleBonds)
    {
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            _Atom centre;
            try
            {
                if (!_isAlleneCenter(mol, atom, centre, sensibleBonds))
                    continue;
            }
            catch (Error&)
            {
                // The error is thrown before any wedge is marked, so a skipped atom leaves no
                // trace in sensibleBonds.
                if (!ignoreErrors)
                    throw;
                continue;
            }
            _centers.insert(atom, centre);
        }
    }

    // Runs the perception backwards: from the stored parity and the present coordinates it finds
    // wedges that _isAlleneCenter() would read as the same parity. Centres whose drawing fails the
    // geometric tests are skipped without an error, while coinciding atoms throw.
    void MoleculeAlleneStereo::markBonds(BaseMolecule& mol)
    {
        for (int position = _centers.begin(); position != _centers.end(); position = _centers.next(position))
        {
            const int middle = _centers.key(position);
            const _Atom& centre = _centers.value(position);
            const int* s = centre.substituents;

            Vec3f w[4];
            for (int k = 0; k < 4; k++)
                if (s[k] >= 0 && !unitVector(mol, endOf(centre.left, centre.right, k), s[k], w[k]))
                    throw Error("zero bond length");
            Vec3f aL, aR;
            if (!unitVector(mol, middle, centre.left, aL) || !unitVector(mol, middle, centre.right, aR))
                throw Error("zero bond length");

            if (std::fabs(static_cast<double>(Vec3f::dot(aL, aR)) + 1) > MARKING_BEND)
                continue;
            if (s[1] >= 0 && sameside(w[0], w[1], aL) != -1)
                continue;
            if (s[3] >= 0 && sameside(w[2], w[3], aR) != -1)
                continue;
            const int g = sameside(w[0], w[2], aR);
            if (g == 0)
                continue;

            int bonds[4] = {-1, -1, -1, -1};
            bool any[4] = {false, false, false, false};
            bool chain[4] = {false, false, false, false};
            bool terminal[4] = {false, false, false, false};
            bool haveAny = false, haveChain = false, haveTerminal = false;
            for (int k = 0; k < 4; k++)
            {
                if (s[k] < 0)
                    continue;
                bonds[k] = mol.findEdgeIndex(s[k], endOf(centre.left, centre.right, k));
                if (bonds[k] < 0)
                    throw Error("markBonds(): internal: edge not found");
                // Such a bond stays out of any, chain and terminal, so it can neither be chosen
                // nor influence the choice.
                if (mol.getBondDirection(bonds[k]) != 0)
                    continue;
                any[k] = true;
                chain[k] = mol.getEdgeTopology(bonds[k]) != TOPOLOGY_RING;
                terminal[k] = mol.getVertex(s[k]).degree() == 1;
                haveAny = haveAny || any[k];
                haveChain = haveChain || chain[k];
                haveTerminal = haveTerminal || terminal[k];
            }
            if (!haveAny)
                throw Error("no bond can be marked");

            bool use[4];
            // Picks the best class found over both ends: bonds to atoms of degree 1, then bonds
            // outside rings, then whatever is free. With four terminal substituents all are chosen
            // at first, and the next step keeps only slots 0 and 1.
            for (int k = 0; k < 4; k++)
                use[k] = haveTerminal ? terminal[k] : (haveChain ? chain[k] : any[k]);
            // One wedged pair says everything; wedging both ends could only contradict.
            if (use[0] && use[1])
                use[2] = use[3] = false;
            if (use[2] && use[3])
                use[0] = use[1] = false;

            // Inverts the parity rules of _isAlleneCenter(), so both must change together. For
            // parity 1, g = 1 and no left turn, a is 1 and the directions are 1, 2, 2, 1; read
            // back, eL = 1 and eR = 2 give parity 1 again.
            int u = centre.parity == 2 ? 2 : 1;
            if (g == -1)
                u = 3 - u;
            const int a = leftTurn(aL, w[0]) ? 3 - u : u;
            int directions[4];
            directions[0] = a;
            directions[1] = 3 - a;
            directions[2] = g == 1 ? 3 - a : a;
            directions[3] = g == 1 ? a : 3 - a;

            for (int k = 0; k < 4; k++)
            {
                if (!use[k])
                    continue;
                // A wedge describes the atom at its narrow end, so the bond must begin at
                // the allene end atom.
                if (mol.getEdge(bonds[k]).beg == s[k])
                    mol.swapEdgeEnds(bonds[k]);
                mol.setBondDirection(bonds[k], directions[k]);
            }
        }
    }
}
