// The atom-like nodes of an editor document molecule or monomer template: plain atoms
// (DovAtom, possibly with a custom query), atom lists and R-group labels, all held by
// shared pointer to their common base DovBaseAtomType. Their options mirror the JSON
// members of an atom object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/vec3f.h"
#include "molecule/dov_obj_with_props.h"
#include "molecule/dov_query_properties.h"

namespace velmor
{
    // Common part of the nodes: a kind and an optional location. The kind comes from the derived
    // class through the protected constructor and has no setter, so code that holds just a base
    // pointer can ask getType() what it has.
    class DovBaseAtomType : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Base Atom: ");

        enum class atype : int32_t
        {
            atom = 0,
            atom_list = 1,
            rg_label = 2
        };

        DovBaseAtomType(const DovBaseAtomType& other);
        DovBaseAtomType& operator=(const DovBaseAtomType& other);
        ~DovBaseAtomType() override;

        atype getType() const;
        // An optional rather than a zero vector, so a node that was given no coordinates can be
        // told from one placed at the origin.
        const std::optional<Vec3f>& location() const;
        void setLocation(const Vec3f& location);

        // "atom", "atom-list", "rg-label"; any other name throws "Unknown atom type %s".
        static atype stringToAtype(const std::string& name);

    protected:
        // Protected, so outside code cannot build a bare node or choose a kind that disagrees with
        // the class.
        explicit DovBaseAtomType(atype type);

    private:
        atype _type;
        std::optional<Vec3f> _location;
    };

    // Layer shared by DovAtom and DovAtomList, which adds the query properties. DovRgLabel derives
    // from DovBaseAtomType directly and so has none.
    class DovBaseAtom : public DovBaseAtomType
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Base Atom Type: ");

        DovBaseAtom(const DovBaseAtom& other);
        DovBaseAtom& operator=(const DovBaseAtom& other);
        ~DovBaseAtom() override;

        const KeyTable& getIntPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;

        const std::optional<DovQueryProperties>& queryProperties() const;
        // The getter gives const access, so changing one property means copying the set, editing
        // the copy and passing it back here.
        void setQueryProperties(const DovQueryProperties& properties);

    protected:
        explicit DovBaseAtom(atype type);

    private:
        std::optional<DovQueryProperties> _queryProperties;
    };

    class DovAtom : public DovBaseAtom
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Atom: ");

        explicit DovAtom(const std::string& label);
        // The class has no setter for the custom query, so it has to be given here or come from
        // another DovAtom by copy or assignment.
        DovAtom(const std::string& label, const std::string& customQuery);
        DovAtom(const DovAtom& other);
        DovAtom& operator=(const DovAtom& other);
        ~DovAtom() override;

        const KeyTable& getBoolPropStrToIdx() const override;
        // Empty while the atom holds a custom query.
        const KeyTable& getIntPropStrToIdx() const override;
        // DovAtom replaces the string table of DovBaseAtom, while DovAtomList inherits it. A key
        // added to the base table therefore needs a look at this override too.
        const KeyTable& getStringPropStrToIdx() const override;

        const std::string& label() const;
        const std::optional<std::string>& customQuery() const;

    private:
        std::string _label;
        std::optional<std::string> _customQuery;
    };

    // Overrides the bool table alone; int and string options resolve through the tables of
    // DovBaseAtom.
    class DovAtomList : public DovBaseAtom
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Atom List: ");

        // Taken by value, so a caller that no longer needs its vector can move it in.
        explicit DovAtomList(std::vector<std::string> atomList);
        DovAtomList(const DovAtomList& other);
        DovAtomList& operator=(const DovAtomList& other);
        ~DovAtomList() override;

        const KeyTable& getBoolPropStrToIdx() const override;

        const std::vector<std::string>& atomList() const;

    private:
        std::vector<std::string> _atomList;
    };

    // Declares no error class of its own, so Error used in this scope is the one of
    // DovBaseAtomType.
    class DovRgLabel : public DovBaseAtomType
    {
    public:
        DovRgLabel();
        DovRgLabel(const DovRgLabel& other);
        DovRgLabel& operator=(const DovRgLabel& other);
        ~DovRgLabel() override;

        // Unset and empty are different states: no value means no refs were given, while an empty
        // vector is a list without entries.
        const std::optional<std::vector<std::string>>& refs() const;
        void setRefs(const std::vector<std::string>& refs);
        // (attachment atom, attachment id) pairs.
        const std::optional<std::vector<std::pair<int, int>>>& attachmentOrder() const;
        void setAttachmentOrder(const std::vector<std::pair<int, int>>& order);

    private:
        std::optional<std::vector<std::pair<int, int>>> _attachmentOrder;
        std::optional<std::vector<std::string>> _refs;
    };
}
