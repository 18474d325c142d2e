// Monomer naming helpers: the (name, class) lookup map of a molecule's template groups
// and the display alias of a template group. Template atoms are resolved through them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace velmor
{
    class TGroup;

    // (template name or alias, monomer class)
    using MonomerTemplateKey = std::pair<std::string, std::string>;

    struct MonomerTemplateKeyHash
    {
        std::size_t operator()(const MonomerTemplateKey& key) const noexcept;
    };

    using MonomerTemplatesMap = std::unordered_map<MonomerTemplateKey, std::reference_wrapper<TGroup>, MonomerTemplateKeyHash>;

    // The group stored under (name, monomerClass), or nothing.
    std::optional<std::reference_wrapper<TGroup>> findTemplateInMap(const std::string& name,
                                                                    const std::string& monomerClass,
                                                                    const MonomerTemplatesMap& map);

    // The group's alias, else its name (a one-letter name upper-cased), else "#" and the
    // group's index (id - 1).
    std::string tgroupAlias(const TGroup& tgroup);
}
