/*
 * Turns value texts into numbers, trying a quick reading of the plain forms first and a fuller one
 * for the rest. toInt() and toId() differ only in the range and wording they give integerIn(),
 * while toFloat() and toFloats() share wholeFloat(), so a number in a list obeys the same rule as
 * a single one. The helpers report a misfit by returning false, and their callers turn that into a
 * BadValue with the text at fault. No state is kept between calls.
 */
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
                // isspace is undefined for negative values other than EOF, which a plain char
                // above 0x7F may be.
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
                // Eighteen digits stay below 10^18, well inside long long, so the sum below cannot
                // overflow. An empty text and a lone "-" are refused here too.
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
                // The sign is skipped only for checking the form; from_chars below starts at begin
                // and reads it itself.
                const char* p = begin < end && *begin == '-' ? begin + 1 : begin;
                const char* digits = p;
                while (p < end && isDigit(*p))
                    p++;
                // A text such as ".5" has no digits here and is left to strtof.
                if (p == digits || p - digits > 9)
                    return false;
                if (p < end)
                {
                    if (*p != '.')
                        return false;
                    const char* fraction = ++p;
                    while (p < end && isDigit(*p))
                        p++;
                    // "3." is turned away for its empty fraction and also goes to strtof.
                    if (p != end || p == fraction || p - fraction > 9)
                        return false;
                }
                const std::from_chars_result read = std::from_chars(begin, end, value);
                return read.ec == std::errc() && read.ptr == end;
            }

            // The text without the blanks around it.
            void trimmed(const std::string& text, const char*& begin, const char*& end)
            {
                // Both pointers lead into the text's own storage, so they hold only while the text
                // lives unchanged.
                begin = text.data();
                end = begin + text.size();
                while (begin < end && isBlank(*begin))
                    begin++;
                while (end > begin && isBlank(end[-1]))
                    end--;
            }

            // A whole decimal integer with an optional sign; false for any other text and
            // for magnitudes beyond 18 digits (out of every range asked here).
            bool wholeInteger(const std::string& text, long long& value, bool& tooLong)
            {
                const char* begin = nullptr;
                const char* end = nullptr;
                trimmed(text, begin, end);
                tooLong = false;
                if (plainInteger(begin, end, value))
                    return true;
                // Reached by texts the quick reading refuses, such as "+7" or a number padded with
                // many zeros.
                const char* p = begin < end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
                if (p == end)
                    return false;
                for (const char* q = p; q < end; q++)
                    if (!isDigit(*q))
                        return false;
                // Leading zeros go before the digits are counted, so 20 zeros followed by 42 still
                // read as 42. The last digit is always kept, which lets a text of zeros read as 0.
                while (p + 1 < end && *p == '0')
                    p++;
                if (end - p > 18)
                {
                    // Set only once all characters have proved to be digits, so it means a number
                    // too large, not a malformed one.
                    tooLong = true;
                    return false;
                }
                long long magnitude = 0;
                for (; p < end; p++)
                    magnitude = magnitude * 10 + (*p - '0');
                // Only p has moved, so begin still stands at the sign.
                value = *begin == '-' ? -magnitude : magnitude;
                return true;
            }

            long long integerIn(const std::string& text, long long low, long long high, const char* expected,
                                const char* range)
            {
                long long value = 0;
                bool tooLong = false;
                // The flag picks the message: "3x" is reported as not the expected kind, a
                // 20-digit number as out of range.
                if (!wholeInteger(text, value, tooLong))
                    throw BadValue(text, tooLong ? range : expected);
                if (value < low || value > high)
                    throw BadValue(text, range);
                return value;
            }

            // A whole number within the float range, in strtof's forms; false for any other
            // text.
            bool wholeFloat(const char* begin, const char* end, float& value)
            {
                while (begin < end && isBlank(*begin))
                    begin++;
                while (end > begin && isBlank(end[-1]))
                    end--;
                // Needed before strtof: for an empty piece it would stop at the start, which is
                // also the end, and pass as fully read.
                if (begin == end)
                    return false;
                if (plainFloat(begin, end, value))
                    return true;
                // strtof needs a terminated text; pieces are short, so a copy costs little.
                const std::string piece(begin, end);
                char* stop = nullptr;
                // strtof sets errno only on trouble, so an old ERANGE would otherwise refuse a
                // good number. Overflow and underflow may both give ERANGE; the size of the
                // result, huge or near zero, tells them apart below.
                errno = 0;
                value = std::strtof(piece.c_str(), &stop);
                if (stop != piece.c_str() + piece.size())
                    return false;
                // Too small a number reads as zero; too large a one is refused (strtof's
                // own "inf" and "nan" stand as written).
                return errno != ERANGE || std::fabs(value) <= 1;
            }
        }

        // The piece goes in as an argument of the format, so a "%" in it is not read as a
        // directive.
        BadValue::BadValue(const std::string& piece, const char* expected)
            : Exception("'%s' is not %s", quoted(piece).c_str(), expected)
        {
        }

        int toInt(const std::string& text)
        {
            // The cast loses nothing, as integerIn() has already held the value to the int range.
            return static_cast<int>(integerIn(text, INT_MIN, INT_MAX, "a whole number",
                                              "a whole number from -2147483648 to 2147483647"));
        }

        float toFloat(const std::string& text)
        {
            float value = 0;
            if (!wholeFloat(text.data(), text.data() + text.size(), value))
                throw BadValue(text, "a number");
            return value;
        }

        int toWholeNumber(const std::string& text)
        {
            long long integer = 0;
            bool tooLong = false;
            // Plain integers go on to toInt() for its range check and message. "3.000000" fails
            // here at the point, is read by strtod as 3.0, equals its floor and gives 3; "2.5" is
            // refused.
            if (wholeInteger(text, integer, tooLong))
                return toInt(text);
            double value = 0;
            const char* begin = nullptr;
            const char* end = nullptr;
            trimmed(text, begin, end);
            const std::string piece(begin, end);
            char* stop = nullptr;
            value = std::strtod(piece.c_str(), &stop);
            if (piece.empty() || stop != piece.c_str() + piece.size() || !std::isfinite(value) ||
                value != std::floor(value))
                throw BadValue(text, "a whole number");
            // A double holds each 32-bit integer exactly, so these limits are exact. They must
            // come before the cast, which is undefined for a value outside int.
            if (value < INT_MIN || value > INT_MAX)
                throw BadValue(text, "a whole number from -2147483648 to 2147483647");
            return static_cast<int>(value);
        }

        CdxId toId(const std::string& text)
        {
            // The range joins the signed and unsigned 32-bit ranges: -1 and 4294967295 both pass,
            // 4294967296 does not.
            return integerIn(text, INT_MIN, static_cast<long long>(UINT32_MAX), "an object id",
                             "an object id within 32 bits");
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
                // Blanks at the end of the text leave start at its end, and no empty piece is
                // added.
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
                // Without this, blanks at the end would count as one more piece.
                if (i == text.size())
                    break;
                const size_t start = i;
                while (i < text.size() && !isBlank(text[i]))
                    i++;
                // Pieces beyond max are counted but not read: "1 2 x" with max 2 returns 3 and
                // does not fail. With fewer pieces than max, the remaining values are left
                // untouched, so the caller must look at the returned count.
                if (pieces < max && !wholeFloat(text.data() + start, text.data() + i, values[pieces]))
                    throw BadValue(text.substr(start, i - start), "a number");
                pieces++;
            }
            return pieces;
        }

        bool rGroupNumber(const std::string& text, int& number)
        {
            // Eleven characters are "R" and ten digits, the length of INT_MAX; ten digits always
            // fit long long.
            if (text.size() < 2 || text.size() > 11 || text[0] != 'R')
                return false;
            long long value = 0;
            for (size_t i = 1; i < text.size(); i++)
            {
                if (!isDigit(text[i]))
                    return false;
                value = value * 10 + (text[i] - '0');
            }
            // "R2147483648" is refused here. The caller's number is written only on success.
            if (value > INT_MAX)
                return false;
            number = static_cast<int>(value);
            return true;
        }

        std::string quoted(const std::string& text)
        {
            static const char DIGITS[] = "0123456789abcdef";
            constexpr size_t MAX_SHOWN = 40;
            std::string out;
            for (size_t i = 0; i < text.size(); i++)
            {
                // Counts bytes of the text, not of the output: 40 escaped bytes give 160
                // characters. A text of exactly 40 bytes ends the loop first and gets no dots.
                if (i == MAX_SHOWN)
                {
                    out += "...";
                    break;
                }
                const auto byte = static_cast<unsigned char>(text[i]);
                // The backslash is escaped as well, so a written "\x" in the message always starts
                // an escaped byte.
                if (byte >= 0x20 && byte < 0x7F && byte != '\\')
                    out += static_cast<char>(byte);
                else
                {
                    out += "\\x";
                    out += DIGITS[byte >> 4];
                    out += DIGITS[byte & 0x0F];
                }
            }
            return out;
        }

        bool isYes(const std::string& text)
        {
            // Blanks are not trimmed, so "yes " is not a yes. The fixed length also keeps the loop
            // below inside the text.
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
