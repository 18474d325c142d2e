// MonomerTemplate: one kind of monomer of a biopolymer (amino acid, sugar, base, phosphate,
// linker, chemical modifier): its class, names and aliases in the sequence notations, its
// atoms and bonds and its attachment points. Monomer template libraries and editor
// documents own templates; Molfiles and molecules hold them as template groups (getTGroup).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include "base/vec3f.h"
#include <rapidjson/fwd.h>

#include "molecule/dov_atom_nodes.h"
#include "molecule/dov_base_monomer_template.h"
#include "molecule/dov_bond.h"

namespace velmor
{
    class Superatom;
    class TGroup;

    class MonomerTemplate : public DovBaseMonomerTemplate
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MonomerTemplate: ");

        static constexpr const char* ref_prefix = "monomerTemplate-";

        // String options; the library's alias searches read them by index.
        enum : int
        {
            CLASS_HELM = 0,
            FULL_NAME = 1,
            ALIAS = 2,
            NATURAL_ANALOG = 3,
            NATURAL_ANALOG_SHORT = 4,
            ALIAS_HELM = 5,
            ALIAS_AXOLABS = 6,
            ALIAS_BILN = 7
        };

        using Atoms = std::vector<std::shared_ptr<DovBaseAtomType>>;
        using Bonds = std::vector<DovBond>;

        // A value outside the enumeration throws std::out_of_range.
        static const std::string& MonomerClassToStr(MonomerClass monomerClass);
        // Case-insensitive; an unknown name gives Unknown.
        static MonomerClass StrToMonomerClass(const std::string& name);

        MonomerTemplate(const std::string& id, MonomerClass monomerClass, const IdtAlias& idtAlias, bool unresolved);
        MonomerTemplate(const std::string& id, const std::string& className, const IdtAlias& idtAlias,
                        bool unresolved);
        MonomerTemplate(MonomerTemplate&& other);
        MonomerTemplate(const MonomerTemplate&) = delete;
        MonomerTemplate& operator=(const MonomerTemplate&) = delete;
        ~MonomerTemplate() override;

        const KeyTable& getStringPropStrToIdx() const override;

        // Options, id, class, attachment points, IDT names, the unresolved flag, atoms (shared
        // with other) and bonds; not the ref, the modification types or the kind.
        void copy(const MonomerTemplate& other);

        const std::string& ref() const;
        void setRef(const std::string& ref);
        bool unresolved() const;
        const std::string& monomerClassStr() const;
        const Atoms& atoms() const;
        const Bonds& bonds() const;
        const std::vector<std::string>& modificationTypes() const;
        // index below the count.
        std::shared_ptr<DovBaseAtomType>& getAtom(std::size_t index);
        DovBond& getBond(std::size_t index);
        bool hasAttachmenPointWithId(const std::string& id) const;

        void addModificationType(const std::string& type);
        std::size_t AddAtom(const std::string& label, const Vec3f& location);
        // Throws "Invalid bond type %d" for a type outside 1 to 10, adding nothing.
        std::size_t AddBond(int bondType, int atom1, int atom2);
        // An existing point of that id is returned unchanged.
        DovAttachmentPoint& AddAttachmentPointId(const std::string& id, int attachmentAtom);
        // The id is the label, or "R" + (point count + 1) for an empty label.
        DovAttachmentPoint& AddAttachmentPoint(const std::string& label, int attachmentAtom);
        void addSuperatomAttachmentPoints(const Superatom& superatom);
        void parseAtoms(const rapidjson::Value& value);
        void parseBonds(const rapidjson::Value& value);

        // The template as the editor JSON reader builds a template group of it. With leaving
        // group labels, each leaving atom becomes an R-group label named after its point.
        std::unique_ptr<TGroup> getTGroup(bool withLeavingGroupLabels) const;

    private:
        std::string _ref;
        bool _unresolved;
        Atoms _atoms;
        Bonds _bonds;
        std::vector<std::string> _modificationTypes;
    };
}
