// The extension section of CmfSaver: R-site attachment orders, S-groups and the numbering
// of the written molecule.
#include "base/output.h"
#include "formats/cmf_codes.h"
#include "formats/cmf_saver.h"
#include "molecule/molecule.h"

using namespace velmor;

// Drops one trailing zero, so that a terminated and an unterminated array give the same bytes;
// CmfLoader::_readString puts the terminator back. An empty array is written as length 0.
void CmfSaver::_encodeString(const Array<char>& str)
{
    int length = str.size();
    if (length > 0 && str[length - 1] == 0)
        length--;
    _encodePacked(static_cast<unsigned>(length));
    if (length > 0)
        _output->write(str.ptr(), length);
}

// Writes indices translated from the molecule's numbering to stream positions. An atom or bond
// that was not written has the position -1, and referring to it throws, because the reader could
// not resolve it.
void CmfSaver::_encodeUIntArray(const Array<int>& values, const Array<int>& mapping)
{
    _encodePacked(static_cast<unsigned>(values.size()));
    for (int i = 0; i < values.size(); i++)
    {
        const int index = values[i];
        if (index < 0)
            throw Error("Internal error: index is invald: %d", index);
        const int mapped = mapping[index];
        if (mapped < 0)
            throw Error("%s", "Internal error: mapping is invald");
        _encodePacked(static_cast<unsigned>(mapped));
    }
}

void CmfSaver::_encodeUIntArray(const Array<int>& values)
{
    _encodePacked(static_cast<unsigned>(values.size()));
    for (int i = 0; i < values.size(); i++)
        _encodePacked(static_cast<unsigned>(values[i]));
}

// Writes the count of the entries that remain and then those entries in their original order. The
// array {1, -1, 0} becomes 2, 1, 0. Counting needs a pass of its own because the count precedes
// the values.
void CmfSaver::_encodeUIntArraySkipNegative(const Array<int>& values)
{
    int count = 0;
    for (int i = 0; i < values.size(); i++)
        if (values[i] >= 0)
            count++;
    _encodePacked(static_cast<unsigned>(count));
    for (int i = 0; i < values.size(); i++)
        if (values[i] >= 0)
            _encodePacked(static_cast<unsigned>(values[i]));
}

void CmfSaver::_encodeBaseSGroup(Molecule&, SGroup& sgroup, const Mapping& mapping)
{
    _encodeUIntArray(sgroup.atoms, mapping.atom_mapping);
    _encodeUIntArray(sgroup.getBonds(), mapping.bond_mapping);
}

// Writes R-site orders, then S-groups, then the numbering, each under its own code. Positions in
// the section refer to the stream, so both mappings must be final before the call.
void CmfSaver::_encodeExtSection(Molecule& mol, const Mapping& mapping)
{
    bool started = false;
    // Puts the EXT code in front of the first item, and once only. A molecule with nothing to add
    // gets no section at all.
    auto start = [&]() {
        if (!started)
            _encode(CmfCodes::EXT);
        started = true;
    };
    if (mol.sgroups.getSGroupCount() > 0)
        start();

    for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
    {
        if (!mol.isRSite(atom))
            continue;
        int count = 0;
        // Orders are taken to be consecutive from 0, so the count stops at the first one without
        // an atom.
        while (mol.getRSiteAttachmentPointByOrder(atom, count) >= 0)
            count++;
        if (count == 0)
            continue;
        start();
        _encode(CmfCodes::RSITE_ATTACHMENTS);
        const int idx = mapping.atom_mapping[atom];
        if (idx < 0)
            throw Error("%s", "Internal error: idx < 0");
        _encodePacked(static_cast<unsigned>(idx));
        _encodePacked(static_cast<unsigned>(count));
        // The neighbours go out in ascending order number, and the number itself is omitted: the
        // loader takes it from the position in the list.
        for (int order = 0; order < count; order++)
        {
            const int idx2 = mapping.atom_mapping[mol.getRSiteAttachmentPointByOrder(atom, order)];
            if (idx2 < 0)
                throw Error("%s", "Internal error: idx2 < 0");
            _encodePacked(static_cast<unsigned>(idx2));
        }
    }

    // Records which groups were written and in which order, so that the coordinate block can
    // follow the same sequence as the loader's _sgroups.
    _sgroupOrder.clear();
    for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
    {
        SGroup& sgroup = mol.sgroups.getSGroup(i);
        switch (sgroup.type)
        {
        case SGroup::SG_TYPE_GEN:
            _encode(CmfCodes::SGROUP_GEN);
            _encodeBaseSGroup(mol, sgroup, mapping);
            break;
        case SGroup::SG_TYPE_DAT: {
            DataSGroup& data = static_cast<DataSGroup&>(sgroup);
            _encode(CmfCodes::SGROUP_DAT);
            _encodeBaseSGroup(mol, sgroup, mapping);
            _encodeString(data.field_info);
            _encodeString(data.field_name);
            _encodeString(data.field_type);
            _encodeString(data.query_type);
            _encodeString(data.query_op);
            _encodeString(data.field_data);
            int flags = 0;
            if (data.dasp_pos.hasValue())
            {
                const int position = data.dasp_pos.get();
                // The position shares its byte with the three switches and has the low four bits.
                // Position 3 with only relative set gives 3 | 32 = 35.
                if (position < 0 || position > 9)
                    throw Error("DataSGroup dasp_pos field should be less than 10: %d", position);
                flags = position;
            }
            if (data.detached)
                flags |= 1 << 4;
            if (data.relative)
                flags |= 1 << 5;
            if (data.display_units)
                flags |= 1 << 6;
            _encode(flags);
            // An unset number or tag is written as 0, because the loader reads both fields
            // unconditionally.
            _encodePacked(data.displayed_chars.hasValue() ? static_cast<unsigned>(data.displayed_chars.get()) : 0);
            _encode(data.tag.hasValue() ? static_cast<unsigned char>(data.tag.get()) : 0);
            break;
        }
        case SGroup::SG_TYPE_SUP: {
            Superatom& sup = static_cast<Superatom&>(sgroup);
            _encode(CmfCodes::SGROUP_SUP);
            _encodeBaseSGroup(mol, sgroup, mapping);
            _encodeString(sup.label);
            _encodeString(sup.class_name);
            // Without a display option the bit is set to 1; otherwise only the lowest bit of the
            // option is kept.
            const int contracted = sup.display_option.hasValue() ? (sup.display_option.get() & 1) : 1;
            _encode(((sup.bond_vectors.size() << 1) | contracted) & 0xFF);
            for (int k = 0; k < sup.bond_vectors.size(); k++)
            {
                const int bond = sup.bond_vectors[k].bond;
                // Shifted by one so that 0 can stand for no bond: stream position 0 is written as
                // 1. A bond with the position -1 also comes out as 0.
                _encodePacked(bond < 0 ? 0 : static_cast<unsigned>(mapping.bond_mapping[bond] + 1));
            }
            break;
        }
        case SGroup::SG_TYPE_SRU: {
            RepeatingUnit& unit = static_cast<RepeatingUnit&>(sgroup);
            _encode(CmfCodes::SGROUP_SRU);
            _encodeBaseSGroup(mol, sgroup, mapping);
            _encodeString(unit.label);
            // The field is always present, so an unset connectivity is replaced by 2.
            _encodePacked(unit.connectivity.hasValue() ? static_cast<unsigned>(unit.connectivity.get()) : 2);
            break;
        }
        case SGroup::SG_TYPE_MUL: {
            MultipleGroup& multiple = static_cast<MultipleGroup&>(sgroup);
            _encode(CmfCodes::SGROUP_MUL);
            _encodeBaseSGroup(mol, sgroup, mapping);
            _encodeUIntArray(multiple.parent_atoms, mapping.atom_mapping);
            const int multiplier = multiple.multiplier.hasValue() ? multiple.multiplier.get() : 0;
            // Checked before the conversion to unsigned, which would turn -1 into 4294967295.
            if (multiplier < 0)
                throw Error("internal error: SGroup multiplier is negative: %d", multiplier);
            _encodePacked(static_cast<unsigned>(multiplier));
            break;
        }
        default:
            // The continue applies to the for loop and so bypasses the push below: a type with no
            // code of its own leaves no entry in _sgroupOrder.
            continue;
        }
        _sgroupOrder.push(i);
    }

    // Entry k of the list is the stream position of the k-th existing atom or bond, as the gaps in
    // the numbering are skipped. If atoms 0, 1 and 2 were written in the order 2, 0, 1, the atom
    // list reads 1, 2, 0. The loader insists that each list is complete and free of repeats.
    if (keep_mapping)
    {
        start();
        _encode(CmfCodes::MAPPING);
        _encodeUIntArraySkipNegative(mapping.atom_mapping);
        _encodeUIntArraySkipNegative(mapping.bond_mapping);
    }
}
