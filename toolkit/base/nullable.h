// Nullable: an optional value with a name, so that reading it before it was set reports
// which variable was missing.
#pragma once

#include "base/array.h"

namespace velmor
{
    template <typename T> class Nullable
    {
    public:
        Nullable() : _value(), _present(false)
        {
            _name.readString("<Undefined>", true);
        }

        Nullable(const Nullable& other) : _value(other._value), _present(other._present)
        {
            _name.copy(other._name);
        }

        Nullable& operator=(const Nullable& other)
        {
            if (this != &other)
            {
                _value = other._value;
                _present = other._present;
                _name.copy(other._name);
            }
            return *this;
        }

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
                throw NullableError("\"%s\" variable was not set", _name.ptr());
            return _value;
        }

        void setName(const char* name)
        {
            _name.readString(name, true);
        }

    private:
        T _value;
        bool _present;
        Array<char> _name;
    };
}
