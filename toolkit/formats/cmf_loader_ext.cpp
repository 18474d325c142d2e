// The extension section and the coordinate block of CmfLoader.
#include "base/scanner.h"
#include "formats/cmf_codes.h"
#include "formats/cmf_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

// Fetches one byte of the section through _getNextCode. Running out of input throws here, so the
// loops built on it, such as the while (true) in _readExtSection, end on a truncated stream.
int CmfLoader::_readExtByte()
{
    int code = 0;
    if (!_getNextCode(code))
        throw Error("%s", "_readExtSection: unexpected end of the stream");
    return code;
}

// Decodes a number stored seven bits per byte, lowest group first, with the top bit set on each
// byte but the last. The bytes 0xAC 0x02 give 44 from the first and 2 << 7 = 256 from the second,
// together 300.
unsigned int CmfLoader::_readExtPacked()
{
    unsigned int value = 0;
    for (int shift = 0;; shift += 7)
    {
        const int b = _readExtByte();
        // Four groups of seven fill 28 bits, which leaves room for four more in the fifth byte.
        // The mask rejects the higher data bits and the continuation bit as well, so the loop
        // cannot go on to a shift of 35.
        if (shift == 28 && (b & 0xF0) != 0)
            throw Error("%s", "packed number exceeds 32 bits");
        value |= static_cast<unsigned int>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return value;
    }
}

void CmfLoader::_readString(Array<char>& str)
{
    // Read byte by byte: a corrupt length cannot allocate more than the input holds.
    const unsigned int length = _readExtPacked();
    str.clear();
    for (unsigned int i = 0; i < length; i++)
        str.push(static_cast<char>(_readExtByte()));
    // The stored length leaves out the terminator, so it is added back here; a length of 0 gives
    // an array with just the zero byte.
    str.push(0);
}

// Reads a count and then that many indices, each of which must lie in 0 to limit - 1. Callers pass
// the size of _atoms or _bonds, so those lists must be filled before this runs; with a limit of 0
// only an empty list gets through.
void CmfLoader::_readUIntArray(Array<int>& values, int limit)
{
    const unsigned int count = _readExtPacked();
    values.clear();
    for (unsigned int i = 0; i < count; i++)
    {
        const unsigned int value = _readExtPacked();
        // Compared as unsigned, before the cast: a value of 0x80000000 or more is rejected here,
        // while as an int it would turn negative and pass for a small index.
        if (value >= static_cast<unsigned int>(limit))
            throw Error("index %u is out of range (%d)", value, limit);
        values.push(static_cast<int>(value));
    }
}

// Handles one item per turn until END. An item carries no overall length, so an unknown code
// cannot be skipped and has to throw.
void CmfLoader::_readExtSection(Molecule& mol)
{
    // Filled in reading order by _readSGroup; _readSGroupXYZ walks the same list to pair
    // coordinates with groups.
    _sgroups.clear();
    while (true)
    {
        const int code = _readExtByte();
        if (code == CmfCodes::END)
            return;
        if (code >= CmfCodes::SGROUP_DAT && code <= CmfCodes::SGROUP_GEN)
            _readSGroup(code, mol);
        else if (code == CmfCodes::RSITE_ATTACHMENTS)
        {
            const unsigned int rsite = _readExtPacked();
            if (rsite >= static_cast<unsigned int>(_atoms.size()))
                throw Error("index %u is out of range (%d)", rsite, _atoms.size());
            const unsigned int count = _readExtPacked();
            // A count equal to the number of atoms still passes, unlike an index, which has to be
            // smaller.
            if (count > static_cast<unsigned int>(_atoms.size()))
                throw Error("index %u is out of range (%d)", count, _atoms.size());
            for (unsigned int i = 0; i < count; i++)
            {
                const unsigned int atom = _readExtPacked();
                if (atom >= static_cast<unsigned int>(_atoms.size()))
                    throw Error("index %u is out of range (%d)", atom, _atoms.size());
                // The order is not stored: it is the position in the list, starting at 0.
                mol.setRSiteAttachmentOrder(static_cast<int>(rsite), static_cast<int>(atom), static_cast<int>(i));
            }
        }
        else if (code == CmfCodes::MAPPING)
        {
            // Both calls check the range of the values, which lets the loops below use them
            // directly as subscripts of seen and seenBonds.
            _readUIntArray(saved_atom_order, _atoms.size());
            _readUIntArray(saved_bond_order, _bonds.size());
            // The numbering covers the whole molecule, every atom and bond once.
            if (saved_atom_order.size() != _atoms.size() || saved_bond_order.size() != _bonds.size())
                throw Error("%s", "the saved order does not list every atom and bond");
            // The right length, values in range and no repeats together make the list a
            // permutation. For three atoms 2 0 1 passes, while 2 0 2 stops at its third entry
            // because seen[2] is already 1.
            Array<char> seen;
            seen.expandFill(_atoms.size(), 0);
            for (int k = 0; k < saved_atom_order.size(); k++)
            {
                if (seen[saved_atom_order[k]] != 0)
                    throw Error("atom %d is listed twice in the saved order", saved_atom_order[k]);
                seen[saved_atom_order[k]] = 1;
            }
            Array<char> seenBonds;
            seenBonds.expandFill(_bonds.size(), 0);
            for (int k = 0; k < saved_bond_order.size(); k++)
            {
                const int bond = saved_bond_order[k];
                if (seenBonds[bond] != 0)
                    throw Error("bond %d is listed twice in the saved order", bond);
                seenBonds[bond] = 1;
            }
            // Raised only after both lists have passed, since loadXyz chooses its atom numbering
            // by this flag.
            has_saved_order = true;
        }
        else
            throw Error("unexpected code: %d", code);
    }
}

// Creates the group in the molecule, reads the atoms and bonds common to the group types, then the
// fields of its own type. The reads must follow the order in which CmfSaver::_encodeExtSection
// writes, because the fields have no tags.
void CmfLoader::_readSGroup(int code, Molecule& mol)
{
    int type = 0;
    switch (code)
    {
    case CmfCodes::SGROUP_GEN:
        type = SGroup::SG_TYPE_GEN;
        break;
    case CmfCodes::SGROUP_DAT:
        type = SGroup::SG_TYPE_DAT;
        break;
    case CmfCodes::SGROUP_SUP:
        type = SGroup::SG_TYPE_SUP;
        break;
    case CmfCodes::SGROUP_SRU:
        type = SGroup::SG_TYPE_SRU;
        break;
    case CmfCodes::SGROUP_MUL:
        type = SGroup::SG_TYPE_MUL;
        break;
    default:
        throw Error("_readExtSection: unexpected SGroup code: %d", code);
    }
    const int index = mol.sgroups.addSGroup(type);
    _readGeneralSGroup(mol, index);
    SGroup& sgroup = mol.sgroups.getSGroup(index);

    if (type == SGroup::SG_TYPE_DAT)
    {
        DataSGroup& data = static_cast<DataSGroup&>(sgroup);
        _readString(data.field_info);
        _readString(data.field_name);
        _readString(data.field_type);
        _readString(data.query_type);
        _readString(data.query_op);
        _readString(data.field_data);
        // The low four bits hold the position and the next three one switch each: 35 (0x23) means
        // position 3 with relative set, detached and display_units clear.
        const int flags = _readExtByte();
        data.dasp_pos.set(flags & 0x0F);
        data.detached = (flags & 0x10) != 0;
        data.relative = (flags & 0x20) != 0;
        data.display_units = (flags & 0x40) != 0;
        data.displayed_chars.set(static_cast<int>(_readExtPacked()));
        data.tag.set(static_cast<char>(_readExtByte()));
    }
    else if (type == SGroup::SG_TYPE_SUP)
    {
        Superatom& sup = static_cast<Superatom&>(sgroup);
        _readString(sup.label);
        _readString(sup.class_name);
        const int flags = _readExtByte();
        sup.display_option.set(flags & 1);
        // Bit 0 is the display option and the other seven the number of bond vectors, so 5 means
        // option 1 and two vectors.
        const int count = flags >> 1;
        for (int k = 0; k < count; k++)
        {
            const unsigned int value = _readExtPacked();
            // The stored value is the bond index plus one, with 0 for no bond. Hence the test is >
            // and not >=: with 4 bonds, 4 is valid and becomes bond 3, and 0 becomes -1.
            if (value > static_cast<unsigned int>(_bonds.size()))
                throw Error("index %u is out of range (%d)", value, _bonds.size());
            Superatom::_BondVector& vector = sup.bond_vectors.push();
            vector.bond = static_cast<int>(value) - 1;
            // The direction is a placeholder until _readSGroupXYZ reads the real one from the
            // coordinate block.
            vector.dir.set(0, 0);
        }
    }
    else if (type == SGroup::SG_TYPE_SRU)
    {
        RepeatingUnit& unit = static_cast<RepeatingUnit&>(sgroup);
        // Streams below version 2 have no label at this place; reading one would consume the bytes
        // of connectivity.
        if (format_version >= 2)
            _readString(unit.label);
        else
            unit.label.readString("n", true);
        unit.connectivity.set(static_cast<int>(_readExtPacked()));
    }
    else if (type == SGroup::SG_TYPE_MUL)
    {
        MultipleGroup& multiple = static_cast<MultipleGroup&>(sgroup);
        _readUIntArray(multiple.parent_atoms, _atoms.size());
        // Dropping the top bit keeps the value from turning negative in the cast to int.
        multiple.multiplier.set(static_cast<int>(_readExtPacked() & 0x7FFFFFFF));
    }
    _sgroups.push(index);
}

void CmfLoader::_readGeneralSGroup(Molecule& mol, int sgroupIndex)
{
    SGroup& sgroup = mol.sgroups.getSGroup(sgroupIndex);
    _readUIntArray(sgroup.atoms, _atoms.size());
    _readUIntArray(sgroup.getBonds(), _bonds.size());
}

// Maps a 16-bit word linearly onto the box: 0 gives min and 65535 gives min + range. With min -2
// and range 4, 65535 comes back as 2.
float CmfLoader::_readFloatInRange(Scanner& scanner, float min, float range)
{
    const unsigned short word = scanner.readBinaryWord();
    return min + static_cast<float>(word) / 65535.0f * range;
}

void CmfLoader::_readVec2f(Scanner& scanner, float& x, float& y)
{
    x = _readFloatInRange(scanner, _min[0], _range[0]);
    y = _readFloatInRange(scanner, _min[1], _range[1]);
}

void CmfLoader::_readVec3f(Scanner& scanner, float& x, float& y, float& z)
{
    _readVec2f(scanner, x, y);
    // A flat molecule keeps its plane: z = c comes back as c, not as 0.
    z = _haveZ ? _readFloatInRange(scanner, _min[2], _range[2]) : _min[2];
}

// A direction is a difference of two points, so a component may run from -range to +range. That
// doubles the width of the interval: with a range of 3 the word 0 gives -3 and 65535 gives 3.
void CmfLoader::_readDir2f(Scanner& scanner, float& x, float& y)
{
    x = _readFloatInRange(scanner, -_range[0], 2 * _range[0]);
    y = _readFloatInRange(scanner, -_range[1], 2 * _range[1]);
}

// Reads the box first, because the coordinates that follow are stored as fractions of it, then the
// atoms in stream order, then the S-groups. _atoms and _sgroups must still be those of the
// molecule loaded last.
void CmfLoader::loadXyz(Scanner& scanner)
{
    if (_mol == nullptr)
        throw Error("%s", "loadMolecule() must be called prior to loadXyz()");
    Molecule& mol = *_mol;
    for (int k = 0; k < 3; k++)
        _min[k] = scanner.readBinaryFloat();
    for (int k = 0; k < 3; k++)
        _range[k] = scanner.readBinaryFloat();
    _haveZ = scanner.readByte() != 0;

    for (int i = 0; i < _atoms.size(); i++)
    {
        float x = 0, y = 0, z = 0;
        _readVec3f(scanner, x, y, z);
        // Position i in the stream is not the atom's number when the molecule was given its saved
        // numbering; the inverse order translates it.
        const int atom = has_saved_order ? inverse_atom_order[i] : i;
        mol.setAtomXyz(atom, x, y, z);
    }
    _readSGroupXYZ(scanner, mol);
    mol.haveXyz = true;
}

void CmfLoader::_readSGroupXYZ(Scanner& scanner, Molecule& mol)
{
    for (int i = 0; i < _sgroups.size(); i++)
    {
        const int index = _sgroups[i];
        // Brackets come first whatever the type; data groups and superatoms then add their own
        // coordinates, and the other three types have nothing more to read.
        _readBaseSGroupXyz(scanner, index, mol);
        SGroup& sgroup = mol.sgroups.getSGroup(index);
        switch (sgroup.type)
        {
        case SGroup::SG_TYPE_DAT: {
            DataSGroup& data = static_cast<DataSGroup&>(sgroup);
            float x = 0, y = 0;
            _readVec2f(scanner, x, y);
            data.display_pos.set(Vec2f(x, y));
            break;
        }
        case SGroup::SG_TYPE_SUP: {
            Superatom& sup = static_cast<Superatom&>(sgroup);
            // The number of directions is not stored in this block. It comes from the vectors that
            // _readSGroup pushed, so a mismatch would shift the reads that follow.
            for (int k = 0; k < sup.bond_vectors.size(); k++)
                _readDir2f(scanner, sup.bond_vectors[k].dir.x, sup.bond_vectors[k].dir.y);
            break;
        }
        case SGroup::SG_TYPE_GEN:
        case SGroup::SG_TYPE_SRU:
        case SGroup::SG_TYPE_MUL:
            break;
        default:
            throw Error("_readExtSection: unexpected SGroup type: %d", sgroup.type);
        }
    }
}

void CmfLoader::_readBaseSGroupXyz(Scanner& scanner, int sgroupIndex, Molecule& mol)
{
    SGroup& sgroup = mol.sgroups.getSGroup(sgroupIndex);
    const unsigned int count = scanner.readPackedUInt();
    sgroup.brackets.clear();
    for (unsigned int k = 0; k < count; k++)
    {
        // A bracket is a pair of points; the reference to the new array element lets the loop fill
        // it in place.
        Vec2f(&bracket)[2] = sgroup.brackets.push();
        for (int j = 0; j < 2; j++)
            _readVec2f(scanner, bracket[j].x, bracket[j].y);
    }
}
