/*
 * Holds the data that monomer templates have in common and answers whether a template goes by a
 * given IDT name. The constructor fixes the template kind, while class, attachment points and IDT
 * names can be replaced later. There are two ways to take over another template: assignment copies
 * everything, the kind included, while copy() leaves the kind alone.
 */
#include "molecule/dov_base_monomer_template.h"

#include <utility>

namespace velmor
{
    // The alias is taken by value and moved into place. Attachment points start empty and need
    // setAttachmentPoints.
    DovBaseMonomerTemplate::DovBaseMonomerTemplate(TemplateType templateType, const std::string& id,
                                                   MonomerClass monomerClass, IdtAlias idtAlias)
        : _id(id), _monomerClass(monomerClass), _templateType(templateType), _idtAlias(std::move(idtAlias))
    {
    }

    DovBaseMonomerTemplate::DovBaseMonomerTemplate(const DovBaseMonomerTemplate& other) = default;
    DovBaseMonomerTemplate::DovBaseMonomerTemplate(DovBaseMonomerTemplate&& other) = default;
    DovBaseMonomerTemplate& DovBaseMonomerTemplate::operator=(const DovBaseMonomerTemplate& other) = default;
    DovBaseMonomerTemplate& DovBaseMonomerTemplate::operator=(DovBaseMonomerTemplate&& other) = default;
    DovBaseMonomerTemplate::~DovBaseMonomerTemplate() = default;

    const std::string& DovBaseMonomerTemplate::id() const
    {
        return _id;
    }

    MonomerClass DovBaseMonomerTemplate::monomerClass() const
    {
        return _monomerClass;
    }

    void DovBaseMonomerTemplate::setMonomerClass(MonomerClass monomerClass)
    {
        _monomerClass = monomerClass;
    }

    const DovBaseMonomerTemplate::AttachmentPoints& DovBaseMonomerTemplate::attachmentPoints() const
    {
        return _attachmentPoints;
    }

    void DovBaseMonomerTemplate::setAttachmentPoints(const AttachmentPoints& points)
    {
        _attachmentPoints = points;
    }

    DovBaseMonomerTemplate::TemplateType DovBaseMonomerTemplate::templateType() const
    {
        return _templateType;
    }

    const IdtAlias& DovBaseMonomerTemplate::idtAlias() const
    {
        return _idtAlias;
    }

    void DovBaseMonomerTemplate::setIdtAlias(const IdtAlias& idtAlias)
    {
        _idtAlias = idtAlias;
    }

    void DovBaseMonomerTemplate::copy(const DovBaseMonomerTemplate& other)
    {
        // Copying a template onto itself has nothing to do.
        if (&other == this)
            return;
        // The qualifier is needed: this method hides the base one, and an unqualified call would
        // call itself without end. _templateType is left out of the assignments below on purpose
        // of the contract that the kind stays.
        DovObjWithProps::copy(other);
        _id = other._id;
        _monomerClass = other._monomerClass;
        _attachmentPoints = other._attachmentPoints;
        _idtAlias = other._idtAlias;
    }

    bool DovBaseMonomerTemplate::hasIdtAlias(const std::string& name, IdtModification modification) const
    {
        // Presence is tested first, so a template without a name for this position answers false
        // and getModification is not asked for it.
        if (!_idtAlias.hasModification(modification))
            return false;
        return _idtAlias.getModification(modification) == name;
    }

    bool DovBaseMonomerTemplate::hasIdtAliasBase(const std::string& name) const
    {
        // Plain exact comparison with no presence test, unlike hasIdtAlias.
        return _idtAlias.getBase() == name;
    }
}
