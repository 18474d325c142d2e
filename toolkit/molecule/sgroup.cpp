/*
 * Creates and resets S-group records and translates between type codes and names. The constructor
 * and reuse() of a class leave the same defaults: a constructor sets up what its own class adds,
 * and reuse() first runs SGroup::reuse() for the shared fields. That shared reset puts the type
 * back to SG_TYPE_GEN, so a subclass writes its own type code after it. A new field belongs in the
 * reset too, or a recycled group would carry a value from its previous use.
 */
#include "molecule/sgroup.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace velmor
{
    namespace
    {
        // Indexed by type code, so the order has to follow the SG_TYPE_ enumerators: SG_TYPE_SRU
        // is 3 and entry 3 is "SRU".
        const char* const TYPE_NAMES[] = {"GEN", "DAT", "SUP", "SRU", "MUL", "MON", "MER", "COP",
                                          "CRO", "MOD", "GRA", "COM", "MIX", "FOR", "ANY"};
        const int TYPE_COUNT = static_cast<int>(sizeof(TYPE_NAMES) / sizeof(TYPE_NAMES[0]));

        template <typename T> void setNullable(Nullable<T>& field, const T& value)
        {
            field = Nullable<T>();
            field.set(value);
        }
    }

    // ---------------------------------------------------------------- SGroup

    SGroup::SGroup()
    {
        _resetBase();
    }

    SGroup::~SGroup() = default;

    void SGroup::_resetBase()
    {
        type = SG_TYPE_GEN;
        setNullable(subtype, 0);
        id = 0;
        external_index = 0;
        setNullable(parent_id, 0);
        setNullable(parent_index, -1);
        atoms.clear();
        bonds.clear();
        label.clear();
        setNullable(bracket_style, 0);
        brackets.clear();
        setNullable(display_option, -1);
    }

    void SGroup::reuse()
    {
        _resetBase();
    }

    void SGroup::reuse(int code)
    {
        // This call is virtual and a subclass sets its own type in it, so code is stored
        // afterwards; stored earlier, it would be overwritten.
        reuse();
        type = code;
    }

    Array<int>& SGroup::getBonds()
    {
        return bonds;
    }

    const Array<int>& SGroup::getBonds() const
    {
        return bonds;
    }

    const char* SGroup::typeToString(int code)
    {
        if (code < 0 || code >= TYPE_COUNT)
            return nullptr;
        return TYPE_NAMES[code];
    }

    // A linear search; a null or unknown name gives -1, while "sup" gives 2, which typeToString
    // turns back into "SUP".
    int SGroup::getType(const char* name)
    {
        if (name == nullptr)
            return -1;
        for (int code = 0; code < TYPE_COUNT; code++)
            if (strcasecmp(name, TYPE_NAMES[code]) == 0)
                return code;
        return -1;
    }

    // ---------------------------------------------------------------- DataSGroup

    DataSGroup::DataSGroup()
    {
        _resetOwn();
        type = SG_TYPE_DAT;
    }

    DataSGroup::~DataSGroup() = default;

    void DataSGroup::_resetOwn()
    {
        cbonds.clear();
        field_info.clear();
        field_name.clear();
        field_type.clear();
        query_type.clear();
        query_op.clear();
        field_data.clear();
        natreplace.clear();
        display_pos = Nullable<Vec2f>();
        detached = false;
        relative = false;
        display_units = false;
        setNullable(displayed_chars, 0);
        setNullable(dasp_pos, 1);
        setNullable(tag, ' ');
    }

    void DataSGroup::reuse()
    {
        SGroup::reuse();
        _resetOwn();
        type = SG_TYPE_DAT;
    }

    // Code that holds a data group as an SGroup reaches cbonds through this override; the
    // inherited bonds array stays separate.
    Array<int>& DataSGroup::getBonds()
    {
        return cbonds;
    }

    const Array<int>& DataSGroup::getBonds() const
    {
        return cbonds;
    }

    bool DataSGroup::isMrv_implicit() const
    {
        // The terminating NUL is counted: the marker has 14 characters, so field_name must hold 15
        // elements to match.
        const int length = static_cast<int>(std::strlen(mrv_implicit_h)) + 1;
        return field_name.size() == length && std::memcmp(field_name.ptr(), mrv_implicit_h, length) == 0;
    }

    void DataSGroup::setMrv_implicit(int atom, int count)
    {
        // The atom is appended to those already listed, so a record for one atom needs a group
        // that starts without atoms.
        atoms.push(atom);
        char text[32];
        // A count of 2 gives "IMPL_H2"; the prefix, the longest int and the NUL take at most 18 of
        // the 32 bytes.
        std::snprintf(text, sizeof(text), "%s%d", impl_prefix, count);
        field_data.readString(text, true);
        field_name.readString(mrv_implicit_h, true);
        detached = true;
    }

    // ---------------------------------------------------------------- Superatom

    Superatom::_AttachmentPoint::_AttachmentPoint() : atom(-1), leaving_atom(-1)
    {
    }

    void Superatom::_AttachmentPoint::reuse()
    {
        atom = -1;
        leaving_atom = -1;
        id.clear();
    }

    Superatom::Superatom()
    {
        _resetOwn();
        type = SG_TYPE_SUP;
    }

    Superatom::~Superatom() = default;

    void Superatom::_resetOwn()
    {
        class_name.clear();
        setNullable(seqid, -1);
        natreplace.clear();
        unresolved = false;
        attachment_points.clear();
        bond_vectors.clear();
        setNullable(display_anchor, _DisplayAnchor{0, Vec2f(0, 0)});
    }

    void Superatom::reuse()
    {
        SGroup::reuse();
        _resetOwn();
        type = SG_TYPE_SUP;
    }

    // ---------------------------------------------------------------- RepeatingUnit

    RepeatingUnit::RepeatingUnit()
    {
        // 0 is none of the codes HEAD_TO_HEAD to EITHER (1 to 3), so a new unit has no stated
        // connectivity.
        setNullable(connectivity, 0);
        type = SG_TYPE_SRU;
    }

    RepeatingUnit::~RepeatingUnit() = default;

    void RepeatingUnit::reuse()
    {
        SGroup::reuse();
        setNullable(connectivity, 0);
        type = SG_TYPE_SRU;
    }

    // ---------------------------------------------------------------- MultipleGroup

    MultipleGroup::MultipleGroup()
    {
        setNullable(multiplier, 1);
        type = SG_TYPE_MUL;
    }

    MultipleGroup::~MultipleGroup() = default;

    void MultipleGroup::reuse()
    {
        SGroup::reuse();
        // A recycled group may still list the parent atoms of its last use.
        parent_atoms.clear();
        setNullable(multiplier, 1);
        type = SG_TYPE_MUL;
    }

    // ---------------------------------------------------------------- CopolymerGroup

    CopolymerGroup::CopolymerGroup()
    {
        setNullable(connectivity, 0);
        type = SG_TYPE_COP;
    }

    CopolymerGroup::~CopolymerGroup() = default;

    void CopolymerGroup::reuse()
    {
        // This also sets the subtype back to 0, so the kind of copolymer has to be given again
        // after a reuse.
        SGroup::reuse();
        setNullable(connectivity, 0);
        type = SG_TYPE_COP;
    }
}
