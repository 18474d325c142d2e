/*
 * Keeps a base string and one string per strand position, and answers queries about them by
 * position. An empty string stands for a missing name: the presence checks test for it and the
 * matching getters throw on it. A separate flag records whether the names came from the caller
 * instead of the base; apart from assignment, no method turns it off again. Calls that take an
 * IdtModification are passed on to the member for that position.
 */
#include "molecule/idt_alias.h"

#include <utility>

namespace velmor
{
    IdtAlias::IdtAlias() = default;

    IdtAlias::IdtAlias(const std::string& base) : _base(base)
    {
        // Without this test an empty base would give "/5/", "/i/" and "/3/", which are not empty
        // and so would count as present. A base of "Sp" gives "/5Sp/", "/iSp/" and "/3Sp/".
        if (!base.empty())
        {
            _fivePrimeEnd = "/5" + base + "/";
            _internal = "/i" + base + "/";
            _threePrimeEnd = "/3" + base + "/";
        }
    }

    // Names are stored verbatim, with no slashes added. An empty one is accepted here and throws
    // only when its getter is called.
    IdtAlias::IdtAlias(const std::string& base, const std::string& fivePrimeEnd, const std::string& internal,
                       const std::string& threePrimeEnd)
        : _base(base), _fivePrimeEnd(fivePrimeEnd), _internal(internal), _threePrimeEnd(threePrimeEnd),
          _hasModifications(true)
    {
    }

    IdtAlias::IdtAlias(const IdtAlias& other) = default;
    IdtAlias::IdtAlias(IdtAlias&& other) noexcept = default;
    IdtAlias& IdtAlias::operator=(const IdtAlias& other) = default;
    IdtAlias& IdtAlias::operator=(IdtAlias&& other) noexcept = default;
    IdtAlias::~IdtAlias() = default;

    const std::string& IdtAlias::getBase() const
    {
        return _base;
    }

    // The result refers to the member itself, so it changes with later setter calls and must not
    // outlive the alias.
    const std::string& IdtAlias::getFivePrimeEnd() const
    {
        if (_fivePrimeEnd.empty())
            throw Error("IDT alias %s has no five-prime end modification.", _base.c_str());
        return _fivePrimeEnd;
    }

    const std::string& IdtAlias::getInternal() const
    {
        if (_internal.empty())
            throw Error("IDT alias %s has no internal modification.", _base.c_str());
        return _internal;
    }

    const std::string& IdtAlias::getThreePrimeEnd() const
    {
        if (_threePrimeEnd.empty())
            throw Error("IDT alias %s has no three-prime end modification.", _base.c_str());
        return _threePrimeEnd;
    }

    const std::string& IdtAlias::getModification(IdtModification modification) const
    {
        switch (modification)
        {
        case IdtModification::FIVE_PRIME_END:
            return getFivePrimeEnd();
        case IdtModification::INTERNAL:
            return getInternal();
        case IdtModification::THREE_PRIME_END:
            return getThreePrimeEnd();
        }
        // Each enumerator returns above, so only a value cast from outside the enumeration gets
        // here.
        throw Error("Unknown IDT modification: %s.", std::to_string(static_cast<int>(modification)).c_str());
    }

    bool IdtAlias::hasFivePrimeEnd() const
    {
        return !_fivePrimeEnd.empty();
    }

    bool IdtAlias::hasInternal() const
    {
        return !_internal.empty();
    }

    bool IdtAlias::hasThreePrimeEnd() const
    {
        return !_threePrimeEnd.empty();
    }

    bool IdtAlias::hasModification(IdtModification modification) const
    {
        switch (modification)
        {
        case IdtModification::FIVE_PRIME_END:
            return hasFivePrimeEnd();
        case IdtModification::INTERNAL:
            return hasInternal();
        case IdtModification::THREE_PRIME_END:
            return hasThreePrimeEnd();
        }
        return false;
    }

    // This can be true with all three names empty and false with all three derived, so it does not
    // replace the per-position checks.
    bool IdtAlias::hasModifications() const
    {
        return _hasModifications;
    }

    // The position names are not derived again: an alias built from "A" still returns "/iA/" as
    // its internal name after the base is set to "B".
    void IdtAlias::setBase(const std::string& base)
    {
        _base = base;
    }

    // An empty name makes that position count as missing, yet the alias still counts as having
    // given names.
    void IdtAlias::setModification(IdtModification modification, const std::string& name)
    {
        switch (modification)
        {
        case IdtModification::FIVE_PRIME_END:
            _fivePrimeEnd = name;
            break;
        case IdtModification::INTERNAL:
            _internal = name;
            break;
        case IdtModification::THREE_PRIME_END:
            _threePrimeEnd = name;
            break;
        }
        _hasModifications = true;
    }

    void IdtAlias::setModifications(const std::string& fivePrimeEnd, const std::string& internal,
                                    const std::string& threePrimeEnd)
    {
        _fivePrimeEnd = fivePrimeEnd;
        _internal = internal;
        _threePrimeEnd = threePrimeEnd;
        _hasModifications = true;
    }

    std::string IdtAlias::IdtModificationToString(IdtModification modification)
    {
        switch (modification)
        {
        case IdtModification::FIVE_PRIME_END:
            return "five-prime end";
        case IdtModification::INTERNAL:
            return "internal";
        case IdtModification::THREE_PRIME_END:
            return "three-prime end";
        }
        return "unknown modification";
    }

    std::string IdtAlias::getBaseForMod(const std::string& name)
    {
        // Only one character is dropped, and the size test keeps a lone "5" from becoming empty.
        // "5Sp" gives "Sp", while "/5Sp/" starts with a slash and comes back unchanged.
        if (name.size() >= 2 && (name[0] == '3' || name[0] == '5' || name[0] == 'i'))
            return name.substr(1);
        return name;
    }
}
