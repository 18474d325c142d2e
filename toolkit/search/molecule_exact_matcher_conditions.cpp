/*
 * Turns a text of condition words into the matcher's flag bits and RMS limit. The text is read
 * once from left to right: a word adds its bits and the same word after a minus sign takes them
 * away, so the order of words counts. For example "ALL -STE" gives 15 and then 15 & ~4 = 11, while
 * "-STE ALL" ends at 15.
 */
#include "search/molecule_exact_matcher.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace velmor
{
    namespace
    {
        struct ConditionWord
        {
            const char* word;
            int value;
        };

        // Order matters: the first word that hits ends the lookup.
        const ConditionWord conditionWords[] = {
            {"NONE", MoleculeExactMatcher::CONDITION_NONE},
            {"ELE", MoleculeExactMatcher::CONDITION_ELECTRONS},
            {"MAS", MoleculeExactMatcher::CONDITION_ISOTOPE},
            {"STE", MoleculeExactMatcher::CONDITION_STEREO},
            {"FRA", MoleculeExactMatcher::CONDITION_FRAGMENTS},
            {"ALL", MoleculeExactMatcher::CONDITION_ALL},
        };

        // Equal only if both strings end together, so ELEC does not hit ELE. The casts keep
        // toupper defined for characters that are negative as plain char.
        bool equalsIgnoringCase(const std::string& a, const char* b)
        {
            size_t i = 0;
            for (; i < a.size() && b[i] != 0; i++)
                if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
                    return false;
            return i == a.size() && b[i] == 0;
        }

        bool isBlank(char c)
        {
            return std::isspace(static_cast<unsigned char>(c)) != 0;
        }
    }

    void MoleculeExactMatcher::parseConditions(const char* text, int& flags, float& rmsThreshold)
    {
        if (text == nullptr)
            throw Error("zero pointer passed to parseConditions()");

        // Both outputs are reset before any word is read, so the caller's old values are gone even
        // when a later word throws.
        flags = 0;
        rmsThreshold = 0;

        while (isBlank(*text))
            text++;
        if (*text == 0)
        {
            flags = CONDITION_ALL;
            return;
        }

        while (true)
        {
            // Each pass starts on a character that is neither blank nor the end, so word[0] exists
            // for the tests below.
            std::string word;
            while (*text != 0 && !isBlank(*text))
                word.push_back(*text++);
            while (isBlank(*text))
                text++;
            if (word.empty())
                throw Error("internal error on token reading");

            bool hit = false;
            for (const ConditionWord& row : conditionWords)
            {
                if (equalsIgnoringCase(word, row.word))
                {
                    // NONE adds zero bits and clears nothing: "ELE NONE" stays 1.
                    flags |= row.value;
                    hit = true;
                }
                else if (word[0] == '-' && equalsIgnoringCase(word.substr(1), row.word))
                {
                    flags &= ~row.value;
                    hit = true;
                }
                if (hit)
                    break;
            }

            if (hit)
            {
                if (*text == 0)
                    return;
                continue;
            }

            // The cartridge's option texts put the RMS limit last: nothing after it is read.
            // Only a decimal number may follow: strtod alone would also take "inf" and "nan".
            char* end = nullptr;
            double value = 0;
            if (std::string("+-.0123456789").find(word[0]) != std::string::npos)
                value = std::strtod(word.c_str(), &end);
            if (end == nullptr || end == word.c_str())
                throw Error("parseConditions(): unknown token %s", word.c_str());
            // The limit adds its bit to those already read: "ALL 0.5" gives 15 | 16 = 31, and
            // "0.5" alone gives 16.
            rmsThreshold = static_cast<float>(value);
            flags |= CONDITION_3D;
            return;
        }
    }
}
