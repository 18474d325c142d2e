/*
 * Formats messages into a fixed inline buffer; constructor and appendMessage share _appendV, which
 * adds text behind what is already there.
 */
#include "base/exception.h"

#include <cstdio>
#include <cstring>

namespace velmor
{
    Exception::Exception(const char* format, ...)
    {
        // _appendV finds the end with strlen, so the buffer must hold a terminated string first.
        _message[0] = 0;
        va_list args;
        va_start(args, format);
        _appendV(format, args);
        va_end(args);
    }

    Exception::Exception(const Exception& other) noexcept : std::exception()
    {
        memcpy(_message, other._message, MESSAGE_SIZE);
    }

    Exception& Exception::operator=(const Exception& other) noexcept
    {
        if (this != &other)
            memcpy(_message, other._message, MESSAGE_SIZE);
        return *this;
    }

    Exception::~Exception() = default;

    void Exception::appendMessage(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        _appendV(format, args);
        va_end(args);
    }

    void Exception::_appendV(const char* format, va_list args) noexcept
    {
        size_t used = strlen(_message);
        if (used >= MESSAGE_SIZE - 1)
            return;
        // vsnprintf cuts the text to the room left and terminates it: with 1000 characters used,
        // 24 bytes remain, for 23 more characters and the terminator.
        vsnprintf(_message + used, MESSAGE_SIZE - used, format, args);
    }

    const char* Exception::message() const noexcept
    {
        return _message;
    }

    const char* Exception::what() const noexcept
    {
        return _message;
    }
}
