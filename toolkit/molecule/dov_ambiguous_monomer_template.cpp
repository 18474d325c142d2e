/*
 * Adds a subtype, an alias and a list of options to the base template, which receives the type
 * tag, the id and the name aliases. The values are stored as given: the subtype is not compared
 * with any known word, and an empty option list is accepted.
 */
#include "molecule/dov_ambiguous_monomer_template.h"

#include <utility>

namespace velmor
{
    // The alias set is taken by value so that it can be moved on to the base; the strings and the
    // options are copied, so later changes to the caller's list do not reach the template.
    DovAmbiguousMonomerTemplate::DovAmbiguousMonomerTemplate(const std::string& subtype, const std::string& id,
                                                             const std::string& alias, IdtAlias idtAlias,
                                                             const std::vector<DovAmbiguousMonomerOption>& options)
        : DovBaseMonomerTemplate(TemplateType::AmbiguousMonomer, id, MonomerClass::Unknown, std::move(idtAlias)),
          _subtype(subtype), _alias(alias), _options(options)
    {
    }

    DovAmbiguousMonomerTemplate::DovAmbiguousMonomerTemplate(const DovAmbiguousMonomerTemplate& other) = default;
    DovAmbiguousMonomerTemplate::DovAmbiguousMonomerTemplate(DovAmbiguousMonomerTemplate&& other) = default;
    DovAmbiguousMonomerTemplate&
    DovAmbiguousMonomerTemplate::operator=(const DovAmbiguousMonomerTemplate& other) = default;
    DovAmbiguousMonomerTemplate& DovAmbiguousMonomerTemplate::operator=(DovAmbiguousMonomerTemplate&& other) = default;
    DovAmbiguousMonomerTemplate::~DovAmbiguousMonomerTemplate() = default;

    const std::string& DovAmbiguousMonomerTemplate::subtype() const
    {
        return _subtype;
    }

    const std::string& DovAmbiguousMonomerTemplate::alias() const
    {
        return _alias;
    }

    // The reference is to the template's own list, so it must not be used after the template is
    // destroyed.
    const std::vector<DovAmbiguousMonomerOption>& DovAmbiguousMonomerTemplate::options() const
    {
        return _options;
    }
}
