// DovBaseMonomerTemplate: what plain and ambiguous monomer templates of the editor document
// share: the id, the monomer class, the attachment points by id, the template kind and the
// IDT names. Monomers of a document refer to a template by its id.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/exception.h"
#include "molecule/dov_attachment_point.h"
#include "molecule/dov_obj_with_props.h"
#include "molecule/idt_alias.h"
#include "molecule/monomer_class.h"

namespace velmor
{
    class DovBaseMonomerTemplate : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Base Monomer Template: ");

        enum class TemplateType : int32_t
        {
            Monomer = 0,
            AmbiguousMonomer = 1
        };

        using AttachmentPoints = std::map<std::string, DovAttachmentPoint>;

        DovBaseMonomerTemplate(TemplateType templateType, const std::string& id, MonomerClass monomerClass,
                               IdtAlias idtAlias);
        DovBaseMonomerTemplate(const DovBaseMonomerTemplate& other);
        DovBaseMonomerTemplate(DovBaseMonomerTemplate&& other);
        DovBaseMonomerTemplate& operator=(const DovBaseMonomerTemplate& other);
        DovBaseMonomerTemplate& operator=(DovBaseMonomerTemplate&& other);
        ~DovBaseMonomerTemplate() override;

        const std::string& id() const;
        MonomerClass monomerClass() const;
        void setMonomerClass(MonomerClass monomerClass);
        const AttachmentPoints& attachmentPoints() const;
        void setAttachmentPoints(const AttachmentPoints& points);
        TemplateType templateType() const;
        const IdtAlias& idtAlias() const;
        void setIdtAlias(const IdtAlias& idtAlias);

        // Options, id, class, attachment points and IDT names; the kind stays.
        void copy(const DovBaseMonomerTemplate& other);

        // Whether the IDT name of that position is present and equals name.
        bool hasIdtAlias(const std::string& name, IdtModification modification) const;
        bool hasIdtAliasBase(const std::string& name) const;

    protected:
        std::string _id;
        MonomerClass _monomerClass;
        AttachmentPoints _attachmentPoints;
        TemplateType _templateType;
        IdtAlias _idtAlias;
    };
}
