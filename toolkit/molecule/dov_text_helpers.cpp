/*
 * Checks and converts texts and labels and classifies a point against a segment, keeping no state
 * between calls. Input that does not fit is mostly answered with false, -1, NONE or the unchanged
 * label. The exception is a label whose rest after the prefix is no number: std::stoi throws in
 * getIdAfterPrefix, and rLabelToApLabel lets that pass to its caller. For R1 to R26,
 * apLabelToRLabel undoes rLabelToApLabel.
 */
#include "molecule/dov_text_helpers.h"

#include <cmath>
#include <cstring>

namespace velmor
{
    bool isValidUtf8(const std::string& s)
    {
        // Continuation bytes still owed by the current character. E2 82 AC sets it to 2 and counts
        // it down to 0; a text ending after E2 82 leaves 1 and is rejected at the end.
        int pending = 0;
        for (const char ch : s)
        {
            // char may be signed; without the cast, bytes from 0x80 would be negative and pass as
            // ASCII.
            const unsigned char c = static_cast<unsigned char>(ch);
            if (pending > 0)
            {
                if ((c & 0xC0) != 0x80)
                    return false;
                pending--;
            }
            else if (c < 0x80)
                continue;
            else if ((c & 0xE0) == 0xC0)
                pending = 1;
            else if ((c & 0xF0) == 0xE0)
                pending = 2;
            else if ((c & 0xF8) == 0xF0)
                pending = 3;
            else
                return false;
        }
        return pending == 0;
    }

    std::string latin1ToUtf8(const std::string& s)
    {
        std::string out;
        out.reserve(s.size());
        for (const char ch : s)
        {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 0x80)
                out.push_back(ch);
            else
            {
                // The top two bits go into the lead byte and the low six into the second: E9 gives
                // C0 | 3 = C3 and 80 | 29 = A9.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    std::vector<std::string> splitString(const std::string& s, char delimiter)
    {
        std::vector<std::string> pieces;
        size_t start = 0;
        while (start < s.size())
        {
            const size_t end = s.find(delimiter, start);
            const size_t stop = end == std::string::npos ? s.size() : end;
            // Skips the empty stretch between neighbouring delimiters. For "a,,b" start runs 0, 2,
            // 3, 5 and the pieces are "a" and "b".
            if (stop > start)
                pieces.push_back(s.substr(start, stop - start));
            start = stop + 1;
        }
        return pieces;
    }

    bool isBase64(const std::string& s)
    {
        if (s.size() % 4 != 0)
            return false;
        const size_t n = s.size();
        for (size_t i = 0; i < n; i++)
        {
            const char c = s[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
                continue;
            if (c != '=')
                return false;
            if (i == n - 1)
                return true;
            // Here two padding places remain, so the last must be "=" too: "QQ==" passes. "Q==="
            // meets its first "=" one place earlier and fails.
            if (i == n - 2)
                return s[n - 1] == '=';
            return false;
        }
        return true;
    }

    std::string charArrayText(const Array<char>& chars)
    {
        if (chars.size() == 0)
            return "";
        // strnlen is bounded by the array size because a NUL may be missing.
        return std::string(chars.ptr(), strnlen(chars.ptr(), static_cast<size_t>(chars.size())));
    }

    std::string CIPToString(CIPDesc cip)
    {
        switch (cip)
        {
        case CIPDesc::R:
            return "R";
        case CIPDesc::S:
            return "S";
        case CIPDesc::r:
            return "r";
        case CIPDesc::s:
            return "s";
        case CIPDesc::E:
            return "E";
        case CIPDesc::Z:
            return "Z";
        default:
            return std::string();
        }
    }

    CIPDesc stringToCIP(const std::string& text)
    {
        if (text.size() != 1)
            return CIPDesc::NONE;
        switch (text[0])
        {
        case 'R':
            return CIPDesc::R;
        case 'S':
            return CIPDesc::S;
        case 'r':
            return CIPDesc::r;
        case 's':
            return CIPDesc::s;
        case 'E':
            return CIPDesc::E;
        case 'Z':
            return CIPDesc::Z;
        default:
            return CIPDesc::NONE;
        }
    }

    int getIdAfterPrefix(const std::string& label, const std::string& prefix)
    {
        // A label equal to the prefix is refused here, so std::stoi never gets an empty text.
        // "R12" gives 12, and "R1a" gives 1 because stoi stops at the first character that is no
        // digit.
        if (label.size() <= prefix.size() || label.compare(0, prefix.size(), prefix) != 0)
            return -1;
        return std::stoi(label.substr(prefix.size()));
    }

    std::string rLabelToApLabel(const std::string& label)
    {
        const int n = getIdAfterPrefix(label, "R");
        // Only R1..R26 have a letter form (A..Z) that turns back into the same R label;
        // beyond it the character code would leave the letters and, from R64 on, ASCII.
        if (n < 1 || n > 26)
            return label;
        // 'A' is 65, so R3 gives 67, 'C', and the label "Cx".
        std::string out(1, static_cast<char>(64 + n));
        out.push_back(n == 1 ? 'l' : (n == 2 ? 'r' : 'x'));
        return out;
    }

    std::string apLabelToRLabel(const std::string& label)
    {
        if (label.size() != 2 || label[0] < 'A' || label[0] > 'Z')
            return label;
        // These two have endings of their own and must be matched whole; the "x" rule below would
        // miss them.
        if (label == "Al")
            return "R1";
        if (label == "Br")
            return "R2";
        if (label[1] == 'x')
            return "R" + std::to_string(label[0] - 64);
        return label;
    }

    int segmentProjectionCode(Vec2f point, Vec2f a, Vec2f b)
    {
        // u points from b to a. With a = (0,0), b = (10,0) and point (3,5) the products are -30
        // and 70, so only bit 0 is set and the code is 1.
        const Vec2f u = a - b;
        int code = 0;
        if (std::signbit(Vec2f::dot(point - a, u)))
            code |= 1;
        if (std::signbit(Vec2f::dot(point - b, u)))
            code |= 2;
        return code;
    }
}
