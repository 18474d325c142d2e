// DovAmbiguousMonomerOption: one choice of an ambiguous monomer template: the id of a
// template it may stand for, with an optional ratio (mixtures) and probability
// (alternatives).
#pragma once

#include <optional>
#include <string>

#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovAmbiguousMonomerOption : public DovObjWithProps
    {
    public:
        explicit DovAmbiguousMonomerOption(const std::string& templateId);
        DovAmbiguousMonomerOption(const DovAmbiguousMonomerOption& other);
        DovAmbiguousMonomerOption(DovAmbiguousMonomerOption&& other) noexcept;
        DovAmbiguousMonomerOption& operator=(const DovAmbiguousMonomerOption& other);
        DovAmbiguousMonomerOption& operator=(DovAmbiguousMonomerOption&& other) noexcept;
        ~DovAmbiguousMonomerOption() override;

        const std::string& templateId() const;
        const std::optional<float>& probability() const;
        const std::optional<float>& ratio() const;
        void setProbability(float probability);
        void setRatio(float ratio);

    private:
        std::string _templateId;
        std::optional<float> _probability;
        std::optional<float> _ratio;
    };
}
