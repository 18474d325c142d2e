// What a test sees of the error an action raises, for comparing with the expected text:
// the message of a velmor::Exception, or the what() text of any std::exception. Both give
// the empty text when the action raises nothing. Header only, shared by the test programs.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>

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

    // What a reader under hostile input answers: "" when the action reads, the message of a
    // velmor::Exception, or the type and text of any other std::exception, marked as such so
    // that a table can tell a reader's error from a failure it let out.
    inline std::string outcomeOf(const std::function<void()>& action)
    {
        try
        {
            action();
            return "";
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        catch (const std::exception& e)
        {
            return std::string("NOT A TOOLKIT ERROR ") + typeid(e).name() + ": " + e.what();
        }
    }

    // unit written count times over.
    inline std::string repeated(const std::string& unit, int count)
    {
        std::string result;
        for (int i = 0; i < count; i++)
            result += unit;
        return result;
    }
}
