// Geometric quality measures of a laid-out molecule, shared by the layout metric test
// and the layout benchmark: bond lengths, close atoms, crossing bonds, stereo agreement.
#pragma once

#include <cmath>
#include <vector>

#include "base/vec2f.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_cis_trans.h"

namespace velmor
{
    namespace layout_metrics
    {
        inline Vec2f pos(BaseMolecule& mol, int a)
        {
            const Vec3f& p = mol.getAtomXyz(a);
            return Vec2f(p.x, p.y);
        }

        inline bool allFinite(BaseMolecule& mol)
        {
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            {
                const Vec3f& p = mol.getAtomXyz(a);
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    return false;
            }
            return true;
        }

        // Every bond length within [lo, hi].
        inline bool bondLengthsWithin(BaseMolecule& mol, float lo, float hi)
        {
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            {
                const Edge& e = mol.getEdge(b);
                const float d = Vec2f::dist(pos(mol, e.beg), pos(mol, e.end));
                if (d < lo || d > hi)
                    return false;
            }
            return true;
        }

        // Two atoms (bonded or not, when bonded is true) closer than limit.
        inline bool hasCloseAtoms(BaseMolecule& mol, float limit, bool include_bonded)
        {
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
                for (int b = mol.vertexNext(a); b != mol.vertexEnd(); b = mol.vertexNext(b))
                {
                    if (!include_bonded && mol.findEdgeIndex(a, b) >= 0)
                        continue;
                    if (Vec2f::dist(pos(mol, a), pos(mol, b)) < limit)
                        return true;
                }
            return false;
        }

        // Two bonds without a shared atom whose segments cross inside both.
        inline bool hasCrossingBonds(BaseMolecule& mol)
        {
            for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
                for (int j = mol.edgeNext(i); j != mol.edgeEnd(); j = mol.edgeNext(j))
                {
                    const Edge& a = mol.getEdge(i);
                    const Edge& b = mol.getEdge(j);
                    if (a.beg == b.beg || a.beg == b.end || a.end == b.beg || a.end == b.end)
                        continue;
                    if (Vec2f::segmentsIntersectInternal(pos(mol, a.beg), pos(mol, a.end), pos(mol, b.beg),
                                                         pos(mol, b.end)))
                        return true;
                }
            return false;
        }

        // Stored cis/trans parities that the drawing contradicts (or leaves undecidable).
        inline int wrongCisTrans(BaseMolecule& mol)
        {
            int wrong = 0;
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            {
                const int parity = mol.cisTrans.getParity(b);
                if (parity == 0)
                    continue;
                const int* s = mol.cisTrans.getSubstituents(b);
                const Edge& e = mol.getEdge(b);
                const int x = s[0] >= 0 ? s[0] : s[1];
                const int y = s[2] >= 0 ? s[2] : s[3];
                if (x < 0 || y < 0)
                    continue;
                const Vec3f& pb = mol.getAtomXyz(e.beg);
                const Vec3f& pe = mol.getAtomXyz(e.end);
                const int side = MoleculeCisTrans::sameside(pb, pe, mol.getAtomXyz(x), mol.getAtomXyz(y));
                const bool x_pair = (x == s[0]);
                const bool y_pair = (y == s[2]);
                // Parity 1 (cis) holds substituents 0 and 2 on one side.
                const bool want_same = (parity == 1) == (x_pair == y_pair);
                if (side == 0 || (side == 1) != want_same)
                    wrong++;
            }
            return wrong;
        }

        // Atoms with a triple bond, or two double bonds, and two neighbours, not drawn straight
        // (angle off 180 degrees by more than tolerance).
        inline int bentSpCentres(BaseMolecule& mol, float tolerance_degrees)
        {
            int bent = 0;
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            {
                const Vertex& v = mol.getVertex(a);
                if (v.degree() != 2)
                    continue;
                const int i = v.neiBegin();
                const int j = v.neiNext(i);
                const int o1 = mol.getBondOrder(v.neiEdge(i));
                const int o2 = mol.getBondOrder(v.neiEdge(j));
                if (!(o1 == 3 || o2 == 3 || (o1 == 2 && o2 == 2)))
                    continue;
                const Vec2f d1 = pos(mol, v.neiVertex(i)) - pos(mol, a);
                const Vec2f d2 = pos(mol, v.neiVertex(j)) - pos(mol, a);
                const double angle = std::atan2(std::fabs(Vec2f::cross(d1, d2)), Vec2f::dot(d1, d2)) * 180.0 / M_PI;
                if (std::fabs(180.0 - angle) > tolerance_degrees)
                    bent++;
            }
            return bent;
        }

        // Bonds that close rings: edge count - vertex count + components.
        inline bool isPlanarCandidate(BaseMolecule& mol)
        {
            return mol.edgeCount() - mol.vertexCount() + mol.countComponents() <= 4;
        }
    }
}
