// The option words of a tautomer search and the rule test installed for its chain ends.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "molecule/base_molecule.h"
#include "search/molecule_tautomer_matcher.h"
#include "search/molecule_tautomer_search_context.h"

namespace velmor
{
    namespace
    {
        bool equalsNoCase(const std::string& word, const char* text)
        {
            const size_t n = std::strlen(text);
            if (word.size() != n)
                return false;
            for (size_t i = 0; i < n; i++)
                if (std::toupper(static_cast<unsigned char>(word[i])) != std::toupper(static_cast<unsigned char>(text[i])))
                    return false;
            return true;
        }

        // The length is tested first, so a word shorter than the prefix fails at once. Whatever
        // follows the prefix is ignored here.
        bool startsWithNoCase(const std::string& word, const char* prefix)
        {
            const size_t n = std::strlen(prefix);
            return word.size() >= n && equalsNoCase(word.substr(0, n), prefix);
        }

        // The cast matters because std::isspace is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes. The two comparisons above cast for the same reason.
        bool isSpace(char c)
        {
            return std::isspace(static_cast<unsigned char>(c)) != 0;
        }
    }

    // Splits the text at whitespace and applies the words from left to right, ignoring case. Rule
    // bits and flags add up, while a later method word replaces an earlier one. For example, "TAU
    // R1 R3 HYD" gives rules 5 (bits 0 and 2) and hyd true, with the method left at BASIC. An
    // unknown word throws, and the outputs then keep what the earlier words set.
    void MoleculeTautomerMatcher::parseConditions(const char* text, int& rules, bool& hyd, bool& ringChain,
                                                  TautomerMethod& method, bool& inner)
    {
        if (text == nullptr)
            throw Error("%s", "zero pointer passed to parseConditions()");

        // The defaults are written before the text is looked at, so empty or blank text returns
        // with valid outputs.
        rules = 0;
        hyd = false;
        ringChain = false;
        method = TautomerMethod::BASIC;
        inner = false;

        const char* p = text;
        while (*p != 0 && isSpace(*p))
            p++;
        if (*p == 0)
            return;

        while (true)
        {
            const char* start = p;
            while (*p != 0 && !isSpace(*p))
                p++;
            const std::string word(start, p);
            // Each pass starts on a character that is not a space, because the spaces were skipped
            // beforehand and the loop ends at the terminator. An empty word would therefore mean
            // that this skipping no longer works.
            if (word.empty())
                throw Error("%s", "internal error on token reading");

            if (equalsNoCase(word, "TAU"))
            {
            }
            else if (startsWithNoCase(word, "INCHI"))
                method = TautomerMethod::INCHI;
            else if (startsWithNoCase(word, "RSMARTS"))
                method = TautomerMethod::RSMARTS;
            else if (equalsNoCase(word, "HYD"))
                hyd = true;
            else if (equalsNoCase(word, "INNER"))
                inner = true;
            else if (equalsNoCase(word, "R-C"))
                ringChain = true;
            else if (equalsNoCase(word, "R*"))
                rules = 0xffffff;
            else if ((word[0] == 'R' || word[0] == 'r') && word.size() > 1 &&
                     std::isdigit(static_cast<unsigned char>(word[1])) != 0)
            {
                // Leading digits as atoi reads them, so an overlong number cannot overflow.
                long number = 0;
                // "R12" gives 1 and then 12. "R99999" stops at 9999, which the range test below
                // rejects.
                for (size_t i = 1; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])) != 0; i++)
                {
                    number = number * 10 + (word[i] - '0');
                    if (number > 1000)
                        break;
                }
                if (number < 1 || number > 32)
                    throw Error("parseConditions(): unknown token %s", word.c_str());
                // Rule numbers start at 1 and bits at 0, so R1 sets value 1 and R3 sets value 4.
                // The shift is done on an unsigned value because R32 reaches the top bit.
                rules |= static_cast<int>(1u << (number - 1));
            }
            else
                throw Error("parseConditions(): unknown token %s", word.c_str());

            while (*p != 0 && isSpace(*p))
                p++;
            if (*p == 0)
                break;
        }
    }

    // Explicit hydrogens are left out, so the count does not depend on whether a molecule spells
    // them out.
    int MoleculeTautomerMatcher::countNonHydrogens(BaseMolecule& molecule)
    {
        int count = 0;
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
            if (molecule.getAtomNumber(v) != 1)
                count++;
        return count;
    }

    // Accepts the two chain ends if at least one enabled rule holds in the query and also in the
    // target. Each check is also told whether the matching atoms of the other molecule are
    // aromatic or absent. With no enabled rule the result is false.
    bool MoleculeTautomerMatcher::_checkRules(TautomerSearchContext& context, int startQ, int startT, int endQ,
                                              int endT)
    {
        // The test for -1 comes first, so aromaticity is not requested for an atom that does not
        // exist.
        auto aromaticOrAbsent = [](BaseMolecule& molecule, int atom) {
            return atom == -1 || molecule.getAtomAromaticity(atom) == 1;
        };
        const PtrArray<TautomerRule>& rules = context.rules;
        for (int i = 0; i < rules.size(); i++)
        {
            // The remainder keeps the shift below 32. The rule at index 2 is governed by bit 2,
            // the one that "R3" sets.
            if ((context.ruleMask & static_cast<int>(1u << (i % 32))) == 0)
                continue;
            const TautomerRule* rule = rules.getPtr(i);
            if (rule == nullptr)
                continue;
            if (rule->check(context.query, startQ, endQ, aromaticOrAbsent(context.target, startT),
                            aromaticOrAbsent(context.target, endT)) &&
                rule->check(context.target, startT, endT, aromaticOrAbsent(context.query, startQ),
                            aromaticOrAbsent(context.query, endQ)))
                return true;
        }
        return false;
    }
}
