// SGroup and its subclasses: named groupings of atoms and bonds of one molecule with
// type-specific data (MDL S-groups: data groups, superatoms, repeating units, ...).
// Held by MoleculeSGroups; written and read field by field by the formats.
#pragma once

#include "base/array.h"
#include "base/nullable.h"
#include "base/ptr_reusable_pool.h"
#include "base/reusable.h"
#include "base/vec2f.h"

namespace velmor
{
    class SGroup : public Reusable
    {
    public:
        // Type codes, in the order of the name table ("GEN" ... "ANY").
        enum
        {
            SG_TYPE_GEN = 0,
            SG_TYPE_DAT,
            SG_TYPE_SUP,
            SG_TYPE_SRU,
            SG_TYPE_MUL,
            SG_TYPE_MON,
            SG_TYPE_MER,
            SG_TYPE_COP,
            SG_TYPE_CRO,
            SG_TYPE_MOD,
            SG_TYPE_GRA,
            SG_TYPE_COM,
            SG_TYPE_MIX,
            SG_TYPE_FOR,
            SG_TYPE_ANY
        };

        SGroup();
        ~SGroup() override;

        // Resets every field to its default; type becomes 0.
        void reuse() override;
        // reuse(), then type = code.
        void reuse(int code);

        // The group's bonds: `bonds`, except for a data group (its `cbonds`).
        virtual Array<int>& getBonds();
        virtual const Array<int>& getBonds() const;

        // The name of a type code, or null for a code outside the table.
        static const char* typeToString(int code);
        // The code whose name equals name ignoring case, or -1.
        static int getType(const char* name);

        int type;
        // 0 none, 1 alternating, 2 random, 3 block.
        Nullable<int> subtype;
        // The number the file gave the group (0 = none); parent references match it.
        int id;
        int external_index;
        // id of the parent group (0 = none); parent_index: its pool index (-1 = none).
        Nullable<int> parent_id;
        Nullable<int> parent_index;
        Array<int> atoms;
        Array<int> bonds;
        // Superatom name, repeating-unit subscript (NUL-terminated, empty = length 0).
        Array<char> label;
        // 0 square brackets, above 0 parentheses.
        Nullable<int> bracket_style;
        // Each bracket as the pair of its end points.
        Array<Vec2f[2]> brackets;
        // -1 not stated, 0 expanded, 1 contracted.
        Nullable<int> display_option;

    private:
        void _resetBase();
    };

    class DataSGroup : public SGroup
    {
    public:
        static constexpr const char* mrv_implicit_h = "MRV_IMPLICIT_H";
        static constexpr const char* impl_prefix = "IMPL_H";
        static constexpr int impl_prefix_len = 6;

        DataSGroup();
        ~DataSGroup() override;

        using SGroup::reuse;
        void reuse() override;
        Array<int>& getBonds() override;
        const Array<int>& getBonds() const override;

        // True when field_name is exactly "MRV_IMPLICIT_H".
        bool isMrv_implicit() const;
        // Makes this group record `count` implicit hydrogens on `atom`.
        void setMrv_implicit(int atom, int count);

        Array<int> cbonds;
        Array<char> field_info;
        Array<char> field_name;
        Array<char> field_type;
        Array<char> query_type;
        Array<char> query_op;
        // May hold several lines separated by line feeds.
        Array<char> field_data;
        Array<char> natreplace;
        Nullable<Vec2f> display_pos;
        bool detached;
        bool relative;
        bool display_units;
        // 0 = all characters.
        Nullable<int> displayed_chars;
        Nullable<int> dasp_pos;
        // ' ' = none.
        Nullable<char> tag;

    private:
        void _resetOwn();
    };

    class Superatom : public SGroup
    {
    public:
        struct _AttachmentPoint : public Reusable
        {
            _AttachmentPoint();
            void reuse() override;

            // The attachment atom inside the group.
            int atom;
            // The atom that leaves when a bond is made here; -1 = none.
            int leaving_atom;
            // The point's name, for example "Al" or "Br".
            Array<char> id;
        };

        struct _BondVector
        {
            int bond;
            Vec2f dir;
        };

        // Recorded by input readers with a contracted abbreviation; kept and copied only.
        struct _DisplayAnchor
        {
            int number;
            Vec2f point;
        };

        Superatom();
        ~Superatom() override;

        using SGroup::reuse;
        void reuse() override;

        Array<char> class_name;
        Nullable<int> seqid;
        Array<char> natreplace;
        bool unresolved;
        PtrReusablePool<_AttachmentPoint> attachment_points;
        Array<_BondVector> bond_vectors;
        Nullable<_DisplayAnchor> display_anchor;

    private:
        void _resetOwn();
    };

    class RepeatingUnit : public SGroup
    {
    public:
        enum
        {
            HEAD_TO_HEAD = 1,
            HEAD_TO_TAIL = 2,
            EITHER = 3
        };

        RepeatingUnit();
        ~RepeatingUnit() override;

        using SGroup::reuse;
        void reuse() override;

        Nullable<int> connectivity;
    };

    class MultipleGroup : public SGroup
    {
    public:
        MultipleGroup();
        ~MultipleGroup() override;

        using SGroup::reuse;
        void reuse() override;

        // The atoms of the one copy that stays drawn.
        Array<int> parent_atoms;
        Nullable<int> multiplier;
    };

    class CopolymerGroup : public SGroup
    {
    public:
        CopolymerGroup();
        ~CopolymerGroup() override;

        using SGroup::reuse;
        void reuse() override;

        // The codes of RepeatingUnit; the kind of copolymer is the base subtype.
        Nullable<int> connectivity;
    };
}
