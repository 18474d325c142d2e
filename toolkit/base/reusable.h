// Reusable: interface of objects that can be reset to their freshly constructed state
// while keeping the memory they reserved, so that pools recycle them instead of
// deleting them (PtrReusablePool, graphs, molecules, S-groups).
#pragma once

#include <typeindex>
#include <typeinfo>

namespace velmor
{
    class Reusable
    {
    public:
        // Returns the object to the state of a newly constructed one, keeping reserved memory.
        virtual void reuse() = 0;

        // The dynamic type of the object; typed pools keep one free list per such type.
        virtual std::type_index reuseTypeId() const
        {
            return std::type_index(typeid(*this));
        }

        virtual ~Reusable() = default;

    protected:
        Reusable() = default;
        Reusable(const Reusable&) = default;
        Reusable& operator=(const Reusable&) = default;
    };
}
