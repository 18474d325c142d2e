// Small haptic complexes for the haptic layout tests: molecules read from SMILES with
// attachment groups and haptic bonds added, their components as bodies with simple
// own-frame drawings (regular polygons, straight chains), and a probe that reaches the
// layout's protected steps.
#pragma once

#include <cmath>
#include <vector>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "layout/haptic_layout.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace haptic_test
    {
        inline void load(const char* smiles, Molecule& mol)
        {
            BufferScanner scanner(smiles);
            SmilesLoader loader(scanner);
            loader.loadMolecule(mol);
        }

        inline int addGroup(Molecule& mol, const std::vector<int>& atoms)
        {
            const int g = mol.attachmentGroups.addGroup();
            mol.setAttachmentGroupAtoms(g, atoms);
            return g;
        }

        inline int atomToGroup(Molecule& mol, int atom, int group, int type = BaseMolecule::HAPTIC_ATTACH_ALL)
        {
            return mol.addHapticBond(HapticBond::Endpoint::forAtom(atom), HapticBond::Endpoint::forGroup(group),
                                     type);
        }

        // Each connected component is one body. A ring of n atoms (atoms listed in ring
        // order) is a regular polygon of unit sides around the origin; other components are
        // straight chains along +x in atom order.
        struct Bodies
        {
            int count = 0;
            Array<int> bodyOfAtom;
            Array<Vec2f> coordinates;
            Array<int> fixed;
        };

        inline Bodies bodiesOf(Molecule& mol, const std::vector<std::vector<int>>& rings = {})
        {
            Bodies b;
            const Array<int>& decomposition = mol.getDecomposition();
            b.bodyOfAtom.expandFill(mol.vertexEnd(), -1);
            b.coordinates.expandFill(mol.vertexEnd(), Vec2f());
            std::vector<int> seen;
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            {
                const int c = decomposition[v];
                b.bodyOfAtom[v] = c;
                b.count = std::max(b.count, c + 1);
                seen.resize(b.count, 0);
                b.coordinates[v] = Vec2f(static_cast<float>(seen[c]++), 0);
            }
            for (const std::vector<int>& ring : rings)
            {
                const double n = static_cast<double>(ring.size());
                const double r = 0.5 / std::sin(M_PI / n);
                for (size_t i = 0; i < ring.size(); i++)
                {
                    const double a = 2 * M_PI * static_cast<double>(i) / n + M_PI / 2;
                    b.coordinates[ring[i]] =
                        Vec2f(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
                }
            }
            b.fixed.expandFill(b.count, 0);
            return b;
        }

        struct Probe : HapticLayout
        {
            using HapticLayout::HapticLayout;
            using HapticLayout::_acrossTheGroup;
            using HapticLayout::_buildBodies;
            using HapticLayout::_candidatesAt;
            using HapticLayout::_collectLinks;
            using HapticLayout::_cost;
            using HapticLayout::_edgeDirections;
            using HapticLayout::_exits;
            using HapticLayout::_fits;
            using HapticLayout::_freeDirection;
            using HapticLayout::_gaps;
            using HapticLayout::_groupAxis;
            using HapticLayout::_lineCost;
            using HapticLayout::_place;
            using HapticLayout::_placedBodies;
            using HapticLayout::_placedEndpointPos;
            using HapticLayout::_resolveEndpoint;
            using HapticLayout::_ringBonds;
            using HapticLayout::_throughAnEdge;
        };
    }
}
