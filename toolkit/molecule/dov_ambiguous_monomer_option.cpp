/*
 * Stores a template id together with two optional numbers that start out unset. The setters keep
 * whatever value they are given, with no range check, and neither touches the other's number, so
 * both can be present at once.
 */
#include "molecule/dov_ambiguous_monomer_option.h"

namespace velmor
{
    DovAmbiguousMonomerOption::DovAmbiguousMonomerOption(const std::string& templateId) : _templateId(templateId)
    {
    }

    DovAmbiguousMonomerOption::DovAmbiguousMonomerOption(const DovAmbiguousMonomerOption& other) = default;
    // The noexcept matters to containers: a growing std::vector moves its elements only when the
    // move cannot throw, and otherwise copies those that can be copied.
    DovAmbiguousMonomerOption::DovAmbiguousMonomerOption(DovAmbiguousMonomerOption&& other) noexcept = default;
    DovAmbiguousMonomerOption& DovAmbiguousMonomerOption::operator=(const DovAmbiguousMonomerOption& other) = default;
    DovAmbiguousMonomerOption& DovAmbiguousMonomerOption::operator=(DovAmbiguousMonomerOption&& other) noexcept = default;
    DovAmbiguousMonomerOption::~DovAmbiguousMonomerOption() = default;

    const std::string& DovAmbiguousMonomerOption::templateId() const
    {
        return _templateId;
    }

    // Test for a value before reading: a probability set to 0 is present, not unset.
    const std::optional<float>& DovAmbiguousMonomerOption::probability() const
    {
        return _probability;
    }

    const std::optional<float>& DovAmbiguousMonomerOption::ratio() const
    {
        return _ratio;
    }

    void DovAmbiguousMonomerOption::setProbability(float probability)
    {
        _probability = probability;
    }

    void DovAmbiguousMonomerOption::setRatio(float ratio)
    {
        _ratio = ratio;
    }
}
