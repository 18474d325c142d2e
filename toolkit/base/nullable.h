// Nullable: an optional value with a name, so that reading it before it was set reports
// which variable was missing.
#pragma once

#include "base/array.h"

namespace velmor
{
    template <typename T> class Nullable
    {
    public:
        Nullable() : _value(), _present(false), _name("<Undefined>")
        {
        }

        Nullable(const Nullable& other) = default;
        Nullable& operator=(const Nullable& other) = default;

        void set(const T& value)
        {
            _value = value;
            _present = true;
        }

        bool hasValue() const noexcept
        {
            return _present;
        }

        const T& get() const
        {
            if (!_present)
                throw NullableError("\"%s\" variable was not set", _name);
            return _value;
        }

        // The name is kept, not copied: a literal or a text that outlives the value. Values
        // are made by the thousand (every S-group has several), so they own no text.
        void setName(const char* name)
        {
            _name = name;
        }

    private:
        T _value;
        bool _present;
        const char* _name;
    };
}
