// DovAmbiguousMonomer: a monomer of the editor document that is an instance of an
// ambiguous template (one of several monomers, or a mixture of them).
#pragma once

#include <string>

#include "base/exception.h"
#include "molecule/dov_base_monomer.h"

namespace velmor
{
    class DovAmbiguousMonomer : public DovBaseMonomer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Ambiguous Monomer: ");

        static constexpr const char* ref_prefix = "ambiguousMonomer-";

        // Bool options.
        enum : int
        {
            SELECTED = 0
        };
        // String options.
        enum : int
        {
            ALIAS = 0
        };

        DovAmbiguousMonomer(const std::string& id, const std::string& alias, const std::string& templateId);
        DovAmbiguousMonomer(const DovAmbiguousMonomer& other);
        DovAmbiguousMonomer(DovAmbiguousMonomer&& other);
        DovAmbiguousMonomer& operator=(const DovAmbiguousMonomer& other);
        DovAmbiguousMonomer& operator=(DovAmbiguousMonomer&& other);
        ~DovAmbiguousMonomer() override;

        const KeyTable& getBoolPropStrToIdx() const override;
        const KeyTable& getIntPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;
    };
}
