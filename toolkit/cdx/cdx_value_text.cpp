#include "cdx/cdx_value_text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velmor
{
    namespace cdxtext
    {
        namespace
        {
            // A blank as isspace sees it; ASCII bytes are classed alike in every locale, so
            // only the others ask the C library.
            bool isBlank(char c)
            {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80)
                    return byte == ' ' || (byte >= '\t' && byte <= '\r');
                return std::isspace(byte) != 0;
            }

            bool isDigit(char c)
            {
                return c >= '0' && c <= '9';
            }

            // Most value texts are plain numbers: an optional "-", then digits, with at most
            // nine digits before and after one optional point for a float. Those are read
            // here without the C library's locale and blank handling; the result is the one
            // strtoll or strtof gives (from_chars rounds floats correctly, as strtof does),
            // and a text of any other form is left to them.
            bool plainInteger(const char* begin, const char* end, long long& value)
            {
                const bool negative = begin < end && *begin == '-';
                const char* p = negative ? begin + 1 : begin;
                if (p == end || end - p > 18)
                    return false;
                long long magnitude = 0;
                for (; p < end; p++)
                {
                    if (!isDigit(*p))
                        return false;
                    magnitude = magnitude * 10 + (*p - '0');
                }
                value = negative ? -magnitude : magnitude;
                return true;
            }

            bool plainFloat(const char* begin, const char* end, float& value)
            {
                const char* p = begin < end && *begin == '-' ? begin + 1 : begin;
                const char* digits = p;
                while (p < end && isDigit(*p))
                    p++;
                if (p == digits || p - digits > 9)
                    return false;
                if (p < end)
                {
                    if (*p != '.')
                        return false;
                    const char* fraction = ++p;
                    while (p < end && isDigit(*p))
                        p++;
                    if (p != end || p == fraction || p - fraction > 9)
                        return false;
                }
                const std::from_chars_result read = std::from_chars(begin, end, value);
                return read.ec == std::errc() && read.ptr == end;
            }

            long long toLongLong(const std::string& text, const char* invalid)
            {
                long long plain = 0;
                if (plainInteger(text.data(), text.data() + text.size(), plain))
                    return plain;
                const char* begin = text.c_str();
                char* end = nullptr;
                errno = 0;
                const long long value = std::strtoll(begin, &end, 10);
                if (end == begin)
                    throw std::invalid_argument(invalid);
                if (errno == ERANGE)
                    return value < 0 ? LLONG_MIN : LLONG_MAX;
                return value;
            }
        }

        int toInt(const std::string& text)
        {
            const long long value = toLongLong(text, "invalid stoi argument");
            if (value < INT_MIN || value > INT_MAX)
                throw std::out_of_range("stoi argument out of range");
            return static_cast<int>(value);
        }

        float toFloat(const std::string& text)
        {
            float plain = 0;
            if (plainFloat(text.data(), text.data() + text.size(), plain))
                return plain;
            const char* begin = text.c_str();
            char* end = nullptr;
            errno = 0;
            const float value = std::strtof(begin, &end);
            if (end == begin)
                throw std::invalid_argument("invalid stof argument");
            if (errno == ERANGE && std::fabs(value) > 1)
                throw std::out_of_range("stof argument out of range");
            return value;
        }

        CdxId toId(const std::string& text)
        {
            const long long value = toLongLong(text, "invalid stoi argument");
            if (value < INT_MIN || value > static_cast<long long>(UINT32_MAX))
                throw std::out_of_range("stoi argument out of range");
            return value;
        }

        std::vector<std::string> splitBlanks(const std::string& text)
        {
            std::vector<std::string> pieces;
            size_t i = 0;
            while (i < text.size())
            {
                while (i < text.size() && isBlank(text[i]))
                    i++;
                const size_t start = i;
                while (i < text.size() && !isBlank(text[i]))
                    i++;
                if (i > start)
                    pieces.push_back(text.substr(start, i - start));
            }
            return pieces;
        }

        size_t toFloats(const std::string& text, float* values, size_t max)
        {
            size_t pieces = 0;
            size_t i = 0;
            while (i < text.size())
            {
                while (i < text.size() && isBlank(text[i]))
                    i++;
                if (i == text.size())
                    break;
                const size_t start = i;
                while (i < text.size() && !isBlank(text[i]))
                    i++;
                if (pieces < max && !plainFloat(text.data() + start, text.data() + i, values[pieces]))
                {
                    const char* begin = text.c_str() + start;
                    char* end = nullptr;
                    errno = 0;
                    const float value = std::strtof(begin, &end);
                    // The number must start the piece; strtof would skip to the next one.
                    if (end == begin || end > text.c_str() + i)
                        throw std::invalid_argument("invalid stof argument");
                    if (errno == ERANGE && std::fabs(value) > 1)
                        throw std::out_of_range("stof argument out of range");
                    values[pieces] = value;
                }
                pieces++;
            }
            return pieces;
        }

        bool isYes(const std::string& text)
        {
            if (text.size() != 3)
                return false;
            const char* yes = "yes";
            for (size_t i = 0; i < 3; i++)
                if (std::tolower(static_cast<unsigned char>(text[i])) != yes[i])
                    return false;
            return true;
        }
    }
}
