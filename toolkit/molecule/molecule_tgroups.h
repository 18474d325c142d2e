// TGroup and MoleculeTGroups: the monomer templates of a molecule (named, classified
// fragment molecules that template atoms stand for), in a pool with stable indices.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/ptr_array.h"
#include "base/ptr_reusable_pool.h"
#include "base/reusable.h"

namespace velmor
{
    class BaseMolecule;

    class TGroup : public Reusable, public NonCopyable
    {
    public:
        TGroup();
        ~TGroup() override;

        // Resets every field and destroys the fragment.
        void reuse() override;

        // Every field but the fragment becomes a copy of other's.
        void copyTexts(const TGroup& other);
        // copyTexts, then a clone of other's fragment unless other is ambiguous or has none.
        void copy(const TGroup& other);
        // The structure of the last superatom of the fragment that is not a leaving group
        // ("LGRP"), or null.
        std::unique_ptr<BaseMolecule> getBaseStructure() const;
        // The order used when matching full structures against a template list.
        static int cmp(TGroup& a, TGroup& b);

        Array<char> template_class;
        Array<char> template_name;
        Array<char> full_name;
        Array<char> alias;
        Array<char> comment;
        Array<char> natreplace;
        Array<char> text_id;
        int template_id;
        bool unresolved;
        Array<char> idt_alias_base;
        // An ambiguous template stands for a set of monomers and has no fragment.
        bool ambiguous;
        bool mixture;
        PtrArray<Array<char>> option_ids;
        // Negative = no ratio given.
        Array<float> option_ratios;
        bool has_helm_alias;
        Array<char> helm_alias;
        PtrArray<Array<char>> modification_types;
        Array<char> axolabs_alias;
        Array<char> biln_alias;
        std::unique_ptr<BaseMolecule> fragment;

    private:
        void _resetOwn();
    };

    // Whether a superatom class names a leaving group: "LGRP" anywhere in it, case ignored.
    bool isLeavingGroupClass(const Array<char>& className);

    class MoleculeTGroups : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule tgroups: ");

        MoleculeTGroups();
        ~MoleculeTGroups();

        int addTGroup();
        TGroup& getTGroup(int index);
        const TGroup& getTGroup(int index) const;
        int getTGroupCount() const;
        int begin() const;
        int next(int index) const;
        int end() const;
        void remove(int index);
        void clear();
        // Appends copies of other's templates; existing templates stay.
        void copyTGroupsFromMolecule(MoleculeTGroups& other);
        // The lowest index whose template name or alias equals name, or -1.
        int findTGroup(const char* name) const;

    private:
        PtrReusablePool<TGroup> _tgroups;
    };
}
