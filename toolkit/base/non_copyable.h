// NonCopyable: empty base class of objects that must not be copied by value (graphs,
// molecules, trees); such objects offer explicit clone or copy operations instead.
#pragma once

namespace velmor
{
    class NonCopyable
    {
    public:
        NonCopyable(const NonCopyable&) = delete;
        NonCopyable& operator=(const NonCopyable&) = delete;

    protected:
        NonCopyable() = default;
        ~NonCopyable() = default;
    };
}
