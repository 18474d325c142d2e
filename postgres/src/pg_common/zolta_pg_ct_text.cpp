/*
 * Tells by line structure alone whether a text is a Molfile or an Rxnfile; the atoms, bonds and
 * numbers in it are not interpreted. Both checks split the text with linesOf and refuse it when a
 * line is the record separator. The Molfile check then judges the fourth line and looks for the
 * closing line below it. No state is kept between calls.
 */
#include "zolta_pg_ct_text.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace zolta
{
    namespace
    {
        // The lines of the text without their line ends (a CR before the LF included).
        std::vector<std::string> linesOf(const char* text, int length)
        {
            std::vector<std::string> lines;
            int start = 0;
            // Runs one step past the last byte, so that a last line without a line feed is closed
            // too.
            for (int i = 0; i <= length; i++)
            {
                if (i < length && text[i] != '\n')
                    continue;
                int end = i;
                // For an empty line, text[end - 1] would belong to the line before or lie ahead of
                // the text.
                if (end > start && text[end - 1] == '\r')
                    end--;
                // What follows the final line feed counts only if not empty: "a\nb\n" gives two
                // lines, "a\n\nb" three.
                if (i < length || end > start)
                    lines.emplace_back(text + start, static_cast<size_t>(end - start));
                start = i + 1;
            }
            return lines;
        }

        std::string trimmedEnd(const std::string& line)
        {
            const size_t end = line.find_last_not_of(" \t");
            return end == std::string::npos ? std::string() : line.substr(0, end + 1);
        }

        bool endsWith(const std::string& text, const char* suffix)
        {
            const size_t length = std::strlen(suffix);
            return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
        }

        // The atom and bond counts: two right-aligned numbers of three columns each.
        bool startsWithCounts(const std::string& line)
        {
            if (line.size() < 6)
                return false;
            for (int field = 0; field < 2; field++)
            {
                bool digits = false;
                // Blanks may only precede the digits: "  3" and "120" pass, "3  " and "1 2" fail.
                for (int i = field * 3; i < field * 3 + 3; i++)
                {
                    const unsigned char c = static_cast<unsigned char>(line[i]);
                    if (std::isdigit(c))
                        digits = true;
                    else if (c != ' ' || digits)
                        return false;
                }
                if (!digits)
                    return false;
            }
            return true;
        }

        bool holdsRecordEnd(const std::vector<std::string>& lines)
        {
            for (const std::string& line : lines)
                if (trimmedEnd(line) == "$$$$")
                    return true;
            return false;
        }
    }

    bool zoltaPgIsMolfile(const char* text, int length)
    {
        if (text == nullptr || length <= 0)
            return false;
        const std::vector<std::string> lines = linesOf(text, length);
        // Five lines are the least that hold a fourth line and an end line after it; this also
        // makes lines[3] valid.
        if (lines.size() < 5 || holdsRecordEnd(lines))
            return false;
        const std::string counts = trimmedEnd(lines[3]);
        // The version field may be blank in an old V2000 file.
        if (!endsWith(counts, "V2000") && !endsWith(counts, "V3000") && !startsWithCounts(counts))
            return false;
        for (size_t i = 4; i < lines.size(); i++)
            if (trimmedEnd(lines[i]) == "M  END")
                return true;
        return false;
    }

    bool zoltaPgIsRxnfile(const char* text, int length)
    {
        // The length test comes first, so that strncmp stays within the text.
        if (text == nullptr || length < 4 || std::strncmp(text, "$RXN", 4) != 0)
            return false;
        return !holdsRecordEnd(linesOf(text, length));
    }
}
