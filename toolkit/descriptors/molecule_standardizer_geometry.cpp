// Standardizer steps on coordinates: centring, clearing, straightening of triple bonds and
// allenes, and emptying the molecule.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/vec3f.h"
#include "descriptors/molecule_standardizer.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    constexpr int CARBON = 6;
    const char* const TOO_FEW = "Atoms coordinates are not defined or too few atoms";

    // The atom must have at least two neighbours. Both straightening steps test for degree 2
    // first, so a and b are then all the neighbours it has.
    void firstTwoNeighbours(BaseMolecule& mol, int atom, int& a, int& b)
    {
        const Vertex& vertex = mol.getVertex(atom);
        const int i = vertex.neiBegin();
        a = vertex.neiVertex(i);
        b = vertex.neiVertex(vertex.neiNext(i));
    }
}

void MoleculeStandardizer::_centerMolecule(BaseMolecule& mol)
{
    _requireCoordinates(mol);
    const float inf = std::numeric_limits<float>::infinity();
    // The limits start at infinity so that the first atom replaces them on each axis.
    Vec3f low(inf, inf, inf);
    Vec3f high(-inf, -inf, -inf);
    for (int v : mol.vertices())
    {
        const Vec3f& p = mol.getAtomXyz(v);
        low.x = std::min(low.x, p.x);
        low.y = std::min(low.y, p.y);
        low.z = std::min(low.z, p.z);
        high.x = std::max(high.x, p.x);
        high.y = std::max(high.y, p.y);
        high.z = std::max(high.z, p.z);
    }
    // This is the centre of the bounding box, not the mean of the atoms: x values 0, 1 and 5 give
    // 2.5, and the atoms move to -2.5, -1.5 and 2.5.
    const Vec3f middle((high.x + low.x) / 2, (high.y + low.y) / 2, (high.z + low.z) / 2);
    for (int v : mol.vertices())
    {
        const Vec3f p = mol.getAtomXyz(v);
        mol.setAtomXyz(v, p.x - middle.x, p.y - middle.y, p.z - middle.z);
    }
}

void MoleculeStandardizer::_clearCoordinates(BaseMolecule& mol)
{
    mol.clearXyz();
}

void MoleculeStandardizer::_clearMolecule(BaseMolecule& mol)
{
    mol.clear();
}

// A neighbour lying on the atom itself gives no angle; the atom then counts as bent, so
// that it is moved between its neighbours.
bool MoleculeStandardizer::_isStraight(BaseMolecule& mol, int atom)
{
    _requireCoordinates(mol);
    int a = 0;
    int b = 0;
    firstTwoNeighbours(mol, atom, a, b);
    const Vec3f& centre = mol.getAtomXyz(atom);
    Vec3f toA = mol.getAtomXyz(a) - centre;
    Vec3f toB = mol.getAtomXyz(b) - centre;
    toA.normalize();
    toB.normalize();
    float angle = 0;
    if (!Vec3f::angle(toA, toB, angle))
        return false;
    // A float angle cannot equal M_PI exactly: the nearest float is about 9e-8 away and floats
    // there are about 2.4e-7 apart, so the tolerance allows a few rounding steps.
    const double tolerance = 1e-6f;
    return std::fabs(static_cast<double>(angle) - M_PI) <= tolerance;
}

void MoleculeStandardizer::_straightenAtom(BaseMolecule& mol, int atom)
{
    int a = 0;
    int b = 0;
    firstTwoNeighbours(mol, atom, a, b);
    const Vec3f pa = mol.getAtomXyz(a);
    const Vec3f pb = mol.getAtomXyz(b);
    // Only this atom moves. With neighbours at x = 0 and x = 4 it ends at x = 2, so its two bonds
    // become equally long whatever they were before.
    mol.setAtomXyz(atom, (pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2);
}

void MoleculeStandardizer::_straightenTripleBonds(BaseMolecule& mol)
{
    if (!BaseMolecule::hasCoord(mol) || mol.vertexCount() < 2)
        throw Error("%s", TOO_FEW);
    // Fits the carbon of a nitrile, while the nitrogen end has degree 1 and is left out. The
    // degree test must come before _isStraight, which reads two neighbours.
    for (int v : mol.vertices())
        if (mol.getVertex(v).degree() == 2 && _getNumberOfBonds(mol, v, 3, false, 0) == 1 && !_isStraight(mol, v))
            _straightenAtom(mol, v);
}

void MoleculeStandardizer::_straightenAllenes(BaseMolecule& mol)
{
    if (!BaseMolecule::hasCoord(mol) || mol.vertexCount() < 3)
        throw Error("%s", TOO_FEW);
    // Fits the middle carbon of C=C=C; the one in C=C=O has only one double bond to carbon and is
    // passed over.
    for (int v : mol.vertices())
        if (mol.getAtomNumber(v) == CARBON && mol.getVertex(v).degree() == 2 &&
            _getNumberOfBonds(mol, v, 2, true, CARBON) == 2 && !_isStraight(mol, v))
            _straightenAtom(mol, v);
}
