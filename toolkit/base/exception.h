// Exception: the one exception type of the toolkit and the cartridge. It carries a
// bounded formatted message inline (no heap), so building or copying one cannot fail.
// Every failing class declares its own error class with VELMOR_ERROR_CLASS, which only
// adds a fixed message prefix naming the component.
#pragma once

#include <cstdarg>
#include <exception>

#define VELMOR_PRINTF(fmt_index, args_index) __attribute__((format(printf, fmt_index, args_index)))

namespace velmor
{
    class Exception : public std::exception
    {
    public:
        static constexpr int MESSAGE_SIZE = 1024;

        explicit Exception(const char* format, ...) VELMOR_PRINTF(2, 3);
        Exception(const Exception& other) noexcept;
        Exception& operator=(const Exception& other) noexcept;
        ~Exception() override;

        // Appends formatted text behind the current message, keeping it within 1023 characters.
        void appendMessage(const char* format, ...) VELMOR_PRINTF(2, 3);

        const char* message() const noexcept;
        const char* what() const noexcept override;

    protected:
        // Formats behind the text already in the buffer (used by the derived error classes).
        void _appendV(const char* format, va_list args) noexcept;

        char _message[MESSAGE_SIZE];
    };
}

// Declares an error class `Name` derived from `Parent` whose messages start with `prefix`.
// Usable at namespace level (ArrayError) and nested in a class (Scanner::Error). When the
// parent is itself a prefixed error class, both prefixes appear, the parent's first.
#define VELMOR_ERROR_CLASS(Name, Parent, prefix)                                                                      \
    class Name : public Parent                                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const char* format, ...) VELMOR_PRINTF(2, 3) : Parent(prefix)                                    \
        {                                                                                                              \
            va_list args;                                                                                              \
            va_start(args, format);                                                                                    \
            _appendV(format, args);                                                                                    \
            va_end(args);                                                                                              \
        }                                                                                                              \
    }

// The common case: an error class derived directly from Exception.
#define VELMOR_DECLARE_ERROR(Name, prefix) VELMOR_ERROR_CLASS(Name, ::velmor::Exception, prefix)
