// IdtAlias: the names under which a monomer is written in IDT notation: a base name and one
// name for each strand position (five-prime end, internal, three-prime end). Monomer
// templates, group templates and the IDT reader share it.
#pragma once

#include <cstdint>
#include <string>

#include "base/exception.h"

namespace velmor
{
    enum class IdtModification : int32_t
    {
        FIVE_PRIME_END = 0,
        INTERNAL = 1,
        THREE_PRIME_END = 2
    };

    class IdtAlias
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "IDT alias: ");

        IdtAlias();
        // The three names are derived from the base ("/5" + base + "/", "/i" ..., "/3" ...);
        // an empty base leaves them empty. The names do not count as given.
        explicit IdtAlias(const std::string& base);
        // The names as given, which count as given even when empty.
        IdtAlias(const std::string& base, const std::string& fivePrimeEnd, const std::string& internal,
                 const std::string& threePrimeEnd);
        IdtAlias(const IdtAlias& other);
        IdtAlias(IdtAlias&& other) noexcept;
        IdtAlias& operator=(const IdtAlias& other);
        IdtAlias& operator=(IdtAlias&& other) noexcept;
        ~IdtAlias();

        const std::string& getBase() const;
        // These throw when the name is empty.
        const std::string& getFivePrimeEnd() const;
        const std::string& getInternal() const;
        const std::string& getThreePrimeEnd() const;
        const std::string& getModification(IdtModification modification) const;

        bool hasFivePrimeEnd() const;
        bool hasInternal() const;
        bool hasThreePrimeEnd() const;
        // False for a value outside the enumeration.
        bool hasModification(IdtModification modification) const;
        // Whether the names were given rather than derived from the base.
        bool hasModifications() const;

        void setBase(const std::string& base);
        // A value outside the enumeration changes no name but still marks the names given.
        void setModification(IdtModification modification, const std::string& name);
        void setModifications(const std::string& fivePrimeEnd, const std::string& internal,
                              const std::string& threePrimeEnd);

        static std::string IdtModificationToString(IdtModification modification);
        // The name without a leading '3', '5' or 'i' when it has at least two characters.
        static std::string getBaseForMod(const std::string& name);

    private:
        std::string _base;
        std::string _fivePrimeEnd;
        std::string _internal;
        std::string _threePrimeEnd;
        bool _hasModifications = false;
    };
}
