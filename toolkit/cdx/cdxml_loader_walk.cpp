#include "cdx/cdxml_loader_walk.h"

#include <string_view>

namespace velmor
{
    namespace cdxwalk
    {
        namespace
        {
            // The objects whose CDXML names say little to a reader of a message.
            const char* kindOf(std::string_view name)
            {
                static const std::pair<std::string_view, const char*> KINDS[] = {
                    {"n", "node"},
                    {"b", "bond"},
                    {"t", "text"},
                    {"s", "text run"},
                    {"CDXML", "document"},
                    {"bracketedgroup", "bracketed group"},
                    {"bracketattachment", "bracket attachment"},
                    {"crossingbond", "crossing bond"},
                    {"altgroup", "alternative group"},
                    {"embeddedobject", "embedded object"},
                };
                for (const auto& kind : KINDS)
                    if (kind.first == name)
                        return kind.second;
                return nullptr;
            }

            bool isNumber(const std::string& text)
            {
                if (text.empty() || text.size() > 10)
                    return false;
                for (char c : text)
                    if (c < '0' || c > '9')
                        return false;
                return true;
            }
        }

        std::string describe(BaseCDXElement& element)
        {
            if (!element.isValid())
                return "object";
            const std::string name = element.name();
            const char* kind = kindOf(name);
            std::string text = kind != nullptr ? kind : name.empty() ? "object" : cdxtext::quoted(name);
            // The id is read as text: in CDXML it is whatever the attribute holds, so only a
            // plain number is shown (a bad one is named by its own message).
            std::string id;
            try
            {
                std::unique_ptr<BaseCDXProperty> property = element.findProperty("id");
                if (property->isValid())
                    id = property->value();
            }
            catch (const Exception&)
            {
            }
            if (isNumber(id))
                text += " " + id;
            return text;
        }
    }
}
