// What a test sees of the error an action raises, for comparing with the expected text:
// the message of a velmor::Exception, or the what() text of any std::exception. Both give
// the empty text when the action raises nothing. Header only, shared by the test programs.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "base/exception.h"

namespace error_text
{
    // Exceptions of other classes pass through.
    inline std::string messageOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        return "";
    }

    inline std::string whatOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "";
    }
}
