/*
 * Formats a float as fixed-notation text, through a stream when a digit count is given and through
 * snprintf otherwise, and passes it on raw so that the writer does not format it again.
 */
#include "document/json_number_output.h"

#include <cstdio>
#include <ios>
#include <sstream>
#include <string>

#include "base/json_writer.h"

namespace velmor
{
    void writeFixedFloat(JsonWriter& writer, float value, int digits)
    {
        std::string text;
        if (digits >= 0)
        {
            std::ostringstream stream;
            stream.setf(std::ios::fixed, std::ios::floatfield);
            stream.precision(digits);
            stream << value;
            text = stream.str();
        }
        else
        {
            // Large values need more than a small buffer: ask snprintf for the length.
            const double widened = value;
            const int length = std::snprintf(nullptr, 0, "%f", widened);
            text.resize(length > 0 ? static_cast<size_t>(length) : 0);
            // snprintf writes its terminator over the string's own, hence size() + 1.
            if (length > 0)
                std::snprintf(&text[0], text.size() + 1, "%f", widened);
        }
        writer.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
    }
}
