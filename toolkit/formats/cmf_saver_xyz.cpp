// The coordinate block of CmfSaver: a box in plain floats and every position quantised to
// 16 bits inside it.
#include "base/output.h"
#include "formats/cmf_saver.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // A span of this size or less counts as flat in _writeFloatInRange, which keeps the division
    // there away from zero.
    constexpr float SPAN_EPSILON = 1e-6f;

    // Grows the box in place to take in one point; callers with flat data pass 0 for z.
    void widen(Vec3f& min, Vec3f& max, float x, float y, float z)
    {
        min.x = std::min(min.x, x);
        min.y = std::min(min.y, y);
        min.z = std::min(min.z, z);
        max.x = std::max(max.x, x);
        max.y = std::max(max.y, y);
        max.z = std::max(max.z, z);
    }

    // This range test holds only while the S-group type constants from SG_TYPE_GEN to SG_TYPE_MUL
    // stay contiguous. The box pass and the writing pass both use it, so they agree on which
    // groups count.
    bool xyzKind(int type)
    {
        return type >= SGroup::SG_TYPE_GEN && type <= SGroup::SG_TYPE_MUL;
    }
}

// Works in two passes: the first finds the box around everything to be stored, the second writes
// the box and then each position relative to it.
void CmfSaver::saveXyz(Output& output)
{
    if (_mol == nullptr)
        throw Error("%s", "saveMolecule() must be called prior to saveXyz()");
    Molecule& mol = *_mol;
    if (!BaseMolecule::hasCoord(mol))
        throw Error("%s", "saveXyz(): molecule has no XYZ");

    // The box starts inside out so that the first point sets both corners. Coordinates beyond
    // 10000 still end up inside, only in a wider box than they need.
    Vec3f min(10000, 10000, 10000);
    Vec3f max(-10000, -10000, -10000);
    for (int i = 0; i < _atomSequence.size(); i++)
    {
        const Vec3f& p = mol.getAtomXyz(_atomSequence[i]);
        widen(min, max, p.x, p.y, p.z);
    }
    // S-group points must join the box before its span is taken, since _writeFloatInRange throws
    // for a value outside it.
    _updateSGroupsXyzMinMax(mol, min, max);

    VecRange range;
    range.xyz_min = min;
    range.xyz_range.set(max.x - min.x, max.y - min.y, max.z - min.z);
    // Without depth the z words are left out and the flag byte says so. Brackets count as z = 0,
    // so atoms all at z = 5 plus one bracket give a span of 5 and do store z.
    range.have_z = range.xyz_range.z >= SPAN_EPSILON;

    output.writeBinaryFloat(range.xyz_min.x);
    output.writeBinaryFloat(range.xyz_min.y);
    output.writeBinaryFloat(range.xyz_min.z);
    output.writeBinaryFloat(range.xyz_range.x);
    output.writeBinaryFloat(range.xyz_range.y);
    output.writeBinaryFloat(range.xyz_range.z);
    output.writeByte(range.have_z ? 1 : 0);
    for (int i = 0; i < _atomSequence.size(); i++)
        _writeVec3f(output, mol.getAtomXyz(_atomSequence[i]), range);
    _writeSGroupsXyz(mol, output, range);
}

void CmfSaver::_updateSGroupsXyzMinMax(Molecule& mol, Vec3f& min, Vec3f& max)
{
    for (int i = 0; i < _sgroupOrder.size(); i++)
    {
        SGroup& sgroup = mol.sgroups.getSGroup(_sgroupOrder[i]);
        if (!xyzKind(sgroup.type))
            continue;
        _updateBaseSGroupXyzMinMax(sgroup, min, max);
        if (sgroup.type == SGroup::SG_TYPE_DAT)
        {
            // A missing display position is stored as the origin by _writeSGroupsXyz, so the
            // origin has to be inside the box too.
            DataSGroup& data = static_cast<DataSGroup&>(sgroup);
            if (data.display_pos.hasValue())
                widen(min, max, data.display_pos.get().x, data.display_pos.get().y, 0);
            else
                widen(min, max, 0, 0, 0);
        }
    }
}

void CmfSaver::_updateBaseSGroupXyzMinMax(SGroup& sgroup, Vec3f& min, Vec3f& max)
{
    for (int k = 0; k < sgroup.brackets.size(); k++)
        for (int j = 0; j < 2; j++)
            widen(min, max, sgroup.brackets[k][j].x, sgroup.brackets[k][j].y, 0);
}

// Must visit the same groups and points as _updateSGroupsXyzMinMax; a point written here but not
// measured there could fall outside the box and throw.
void CmfSaver::_writeSGroupsXyz(Molecule& mol, Output& output, const VecRange& range)
{
    for (int i = 0; i < _sgroupOrder.size(); i++)
    {
        SGroup& sgroup = mol.sgroups.getSGroup(_sgroupOrder[i]);
        if (!xyzKind(sgroup.type))
            continue;
        _writeBaseSGroupXyz(output, sgroup, range);
        if (sgroup.type == SGroup::SG_TYPE_DAT)
        {
            DataSGroup& data = static_cast<DataSGroup&>(sgroup);
            if (data.display_pos.hasValue())
                _writeVec2f(output, data.display_pos.get().x, data.display_pos.get().y, range);
            else
                _writeVec2f(output, 0, 0, range);
        }
        else if (sgroup.type == SGroup::SG_TYPE_SUP)
        {
            Superatom& sup = static_cast<Superatom&>(sgroup);
            // The number of vectors is not written here, unlike the bracket count.
            for (int k = 0; k < sup.bond_vectors.size(); k++)
                _writeDir2f(output, sup.bond_vectors[k].dir.x, sup.bond_vectors[k].dir.y, range);
        }
    }
}

void CmfSaver::_writeBaseSGroupXyz(Output& output, SGroup& sgroup, const VecRange& range)
{
    output.writePackedUInt(static_cast<unsigned>(sgroup.brackets.size()));
    for (int k = 0; k < sgroup.brackets.size(); k++)
        for (int j = 0; j < 2; j++)
            _writeVec2f(output, sgroup.brackets[k][j].x, sgroup.brackets[k][j].y, range);
}

void CmfSaver::_writeFloatInRange(Output& output, float v, float min, float range)
{
    if (range > SPAN_EPSILON)
    {
        const float word = (v - min) / range * 65535.0f + 0.5f;
        // Allows half a step beyond either end for float rounding, and refuses anything further
        // out.
        if (word < 0.0f || word > 65536.0f)
            throw Error("Internal error: Value %f is outsize of [%f, %f]", static_cast<double>(v),
                        static_cast<double>(min), static_cast<double>(min + range));
        // The top of the range computes to 65535.5 and the slack reaches 65536, which does not fit
        // in a word, hence the cap.
        output.writeBinaryWord(static_cast<unsigned short>(std::min(word, 65535.0f)));
    }
    else
        output.writeBinaryWord(0);
}

// Directions are signed, so each axis runs from minus the span to plus the span. With a span of
// 10, -10 gives 0, 0 gives 32768 and 10 gives 65535; a longer component throws.
void CmfSaver::_writeDir2f(Output& output, float x, float y, const VecRange& range)
{
    _writeFloatInRange(output, x, -range.xyz_range.x, 2 * range.xyz_range.x);
    _writeFloatInRange(output, y, -range.xyz_range.y, 2 * range.xyz_range.y);
}

void CmfSaver::_writeVec2f(Output& output, float x, float y, const VecRange& range)
{
    _writeFloatInRange(output, x, range.xyz_min.x, range.xyz_range.x);
    _writeFloatInRange(output, y, range.xyz_min.y, range.xyz_range.y);
}

void CmfSaver::_writeVec3f(Output& output, const Vec3f& v, const VecRange& range)
{
    _writeFloatInRange(output, v.x, range.xyz_min.x, range.xyz_range.x);
    _writeFloatInRange(output, v.y, range.xyz_min.y, range.xyz_range.y);
    if (range.have_z)
        _writeFloatInRange(output, v.z, range.xyz_min.z, range.xyz_range.z);
}
