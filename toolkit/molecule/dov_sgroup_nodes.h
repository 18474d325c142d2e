// The S-group nodes of an editor document molecule (multiple, repeating-unit, superatom,
// data and query-component groups) and the attachment point of a superatom group. The
// document keeps them with their atoms and options and copies them unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    // Common part of the groups: a type tag and the atoms, beside the inherited options. A new
    // group has to start as one of the derived classes, since the ordinary constructor is
    // protected. Copying a group into a plain DovBaseSGroup drops the derived fields and key
    // tables.
    class DovBaseSGroup : public DovObjWithProps
    {
    public:
        // Tells the classes apart through a base reference, so code can pick the right cast
        // without a dynamic_cast.
        enum class SGroupType : int32_t
        {
            Mul = 0,
            RU = 1,
            SA = 2,
            Data = 3,
            QueryComponent = 4
        };

        // Declaring the copy operations suppresses the implicit move ones, so moving a group still
        // copies its tag, atoms and options.
        DovBaseSGroup(const DovBaseSGroup& other);
        DovBaseSGroup& operator=(const DovBaseSGroup& other);
        ~DovBaseSGroup() override;

        SGroupType sgroupType() const;
        const std::vector<int>& atoms() const;

    protected:
        DovBaseSGroup(SGroupType type, const std::vector<int>& atoms);

    private:
        // Assignment replaces the tag too. Assign through base references only between groups of
        // the same class, or the tag stops matching the object.
        SGroupType _sgroupType;
        std::vector<int> _atoms;
    };

    class DovMulSGroup : public DovBaseSGroup
    {
    public:
        DovMulSGroup(const std::vector<int>& atoms, int multiplier);
        int multiplier() const;

    private:
        // Kept as given, with no range check.
        int _multiplier;
    };

    class DovRUSGroup : public DovBaseSGroup
    {
    public:
        // Hides the inherited Error inside this class only; the option methods of the base still
        // throw DovObjWithProps::Error.
        VELMOR_DECLARE_ERROR(Error, "Dov RU SGroup: ");

        DovRUSGroup(const std::vector<int>& atoms, const std::string& text);
        const KeyTable& getStringPropStrToIdx() const override;
        const std::string& text() const;

    private:
        std::string _text;
    };

    class DovSASGroup : public DovBaseSGroup
    {
    public:
        DovSASGroup(const std::vector<int>& atoms, const std::string& text);
        const KeyTable& getBoolPropStrToIdx() const override;
        const std::string& text() const;

    private:
        std::string _text;
    };

    class DovDataSGroup : public DovBaseSGroup
    {
    public:
        DovDataSGroup(const std::vector<int>& atoms, const std::string& text, const std::string& secondText);
        const KeyTable& getBoolPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;
        const std::string& text() const;
        const std::string& secondText() const;
        bool hasBonds() const;
        // Throws std::bad_optional_access when unset.
        const std::vector<int>& bonds() const;
        void setBonds(std::vector<int> bonds);

    private:
        std::string _text;
        std::string _secondText;
        // Unset until setBonds is called, and copied along with the group.
        std::optional<std::vector<int>> _bonds;
    };

    class DovQueryComponentSGroup : public DovBaseSGroup
    {
    public:
        explicit DovQueryComponentSGroup(const std::vector<int>& atoms);
    };

    // Derives from DovObjWithProps directly: it stands for one atom of a superatom group and has
    // neither a type tag nor an atom list.
    class DovSASGroupAttPoint : public DovObjWithProps
    {
    public:
        explicit DovSASGroupAttPoint(int atom);
        const KeyTable& getIntPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;
        int atom() const;

    private:
        int _atom;
    };
}
