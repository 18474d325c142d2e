// DovAmbiguousMonomerTemplate: a template of the editor document that stands for one of
// several templates ("alternatives") or a mix of them ("mixture"), each an option.
#pragma once

#include <string>
#include <vector>

#include "molecule/dov_ambiguous_monomer_option.h"
#include "molecule/dov_base_monomer_template.h"

namespace velmor
{
    class DovAmbiguousMonomerTemplate : public DovBaseMonomerTemplate
    {
    public:
        static constexpr const char* ref_prefix = "ambiguousMonomerTemplate-";

        // The class is Unknown until the document derives one from the options.
        DovAmbiguousMonomerTemplate(const std::string& subtype, const std::string& id, const std::string& alias,
                                    IdtAlias idtAlias, const std::vector<DovAmbiguousMonomerOption>& options);
        DovAmbiguousMonomerTemplate(const DovAmbiguousMonomerTemplate& other);
        DovAmbiguousMonomerTemplate(DovAmbiguousMonomerTemplate&& other);
        DovAmbiguousMonomerTemplate& operator=(const DovAmbiguousMonomerTemplate& other);
        DovAmbiguousMonomerTemplate& operator=(DovAmbiguousMonomerTemplate&& other);
        ~DovAmbiguousMonomerTemplate() override;

        const std::string& subtype() const;
        const std::string& alias() const;
        const std::vector<DovAmbiguousMonomerOption>& options() const;

    private:
        std::string _subtype;
        std::string _alias;
        std::vector<DovAmbiguousMonomerOption> _options;
    };
}
