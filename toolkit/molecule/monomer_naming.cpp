#include "molecule/monomer_naming.h"

#include <cctype>

#include "molecule/molecule_tgroups.h"

namespace velmor
{
    namespace
    {
        std::string textOf(const Array<char>& text)
        {
            if (text.size() == 0)
                return std::string();
            size_t length = 0;
            while (length < static_cast<size_t>(text.size()) && text[static_cast<int>(length)] != 0)
                length++;
            return std::string(text.ptr(), length);
        }
    }

    std::size_t MonomerTemplateKeyHash::operator()(const MonomerTemplateKey& key) const noexcept
    {
        const std::size_t first = std::hash<std::string>()(key.first);
        const std::size_t second = std::hash<std::string>()(key.second);
        return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }

    std::optional<std::reference_wrapper<TGroup>> findTemplateInMap(const std::string& name,
                                                                    const std::string& monomerClass,
                                                                    const MonomerTemplatesMap& map)
    {
        auto found = map.find(MonomerTemplateKey(name, monomerClass));
        if (found == map.end())
            return std::nullopt;
        return found->second;
    }

    std::string tgroupAlias(const TGroup& tgroup)
    {
        std::string alias = textOf(tgroup.alias);
        if (!alias.empty())
            return alias;
        std::string name = textOf(tgroup.template_name);
        if (!name.empty())
        {
            if (name.size() == 1)
                name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            return name;
        }
        return "#" + std::to_string(tgroup.template_id - 1);
    }
}
