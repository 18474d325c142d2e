/*
 * Translates between the spellings of monomer classes and aliases, and derives from them the
 * labels, ids and lookup keys of templates. The class predicates are the base: they decide which
 * alias table applies, and the expanding, shortening and normalising functions build on that
 * choice. The template functions read a TGroup's texts and fall back from the most specific text
 * to a number or an expanded name. Shared state is limited to constant tables built on first use.
 */
#include "molecule/monomer_naming.h"

#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "molecule/dov_text_helpers.h"
#include "molecule/molecule_tgroups.h"

namespace velmor
{
    namespace
    {
        using NameSet = std::unordered_set<std::string>;
        using NameMap = std::unordered_map<std::string, std::string>;

        // Kept apart from the nucleic table because the same letter means different things: "A" is
        // "Ala" here and "Ade" there, "R" is "Arg" here and "Rib" there.
        const NameMap& aminoAcidLongNames()
        {
            static const NameMap table = {{"A", "Ala"}, {"R", "Arg"}, {"N", "Asn"}, {"D", "Asp"}, {"C", "Cys"},
                                          {"Q", "Gln"}, {"E", "Glu"}, {"G", "Gly"}, {"H", "His"}, {"I", "Ile"},
                                          {"L", "Leu"}, {"K", "Lys"}, {"M", "Met"}, {"F", "Phe"}, {"P", "Pro"},
                                          {"S", "Ser"}, {"T", "Thr"}, {"W", "Trp"}, {"Y", "Tyr"}, {"V", "Val"},
                                          {"U", "Sec"}, {"O", "Pyl"}};
            return table;
        }

        // One table serves bases, sugars and phosphate, so its keys must be distinct across all
        // three. Case counts: "R" is "Rib", while "m" and "p" exist in lower case only.
        const NameMap& nucleicLongNames()
        {
            static const NameMap table = {{"A", "Ade"},  {"C", "Cyt"},   {"G", "Gua"},  {"U", "Ura"}, {"T", "Thy"},
                                          {"R", "Rib"},  {"dR", "dRib"}, {"m", "mRib"}, {"p", "Pi"}};
            return table;
        }

        // emplace keeps the first entry for a repeated key, so a long name used twice would lose
        // one of its short forms. The long names within each table must therefore stay unique for
        // shortening to undo expanding.
        NameMap inverted(const NameMap& table)
        {
            NameMap result;
            for (const auto& entry : table)
                result.emplace(entry.second, entry.first);
            return result;
        }

        const NameMap& aminoAcidShortNames()
        {
            static const NameMap table = inverted(aminoAcidLongNames());
            return table;
        }

        const NameMap& nucleicShortNames()
        {
            static const NameMap table = inverted(nucleicLongNames());
            return table;
        }

        // An alias that is not in the table comes back unchanged, so callers cannot tell a miss
        // from the result alone.
        std::string lookedUp(const NameMap& table, const std::string& alias)
        {
            auto found = table.find(alias);
            return found == table.end() ? alias : found->second;
        }

        bool startsWith(const std::string& text, const char* prefix)
        {
            // compare stops at the end of a shorter text and then reports a difference, so "MO"
            // does not start with "MOD" and no length check is needed.
            return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
        }

        char upper(char c)
        {
            // The cast to unsigned char is required: toupper is undefined for negative values
            // other than EOF, which a plain char above 127 can produce.
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }

        char lower(char c)
        {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }

        // First character upper-cased, the others lower-cased.
        std::string capitalised(const std::string& text)
        {
            std::string result = text;
            for (size_t i = 0; i < result.size(); i++)
                result[i] = i == 0 ? upper(result[i]) : lower(result[i]);
            return result;
        }
    }

    std::size_t MonomerTemplateKeyHash::operator()(const MonomerTemplateKey& key) const noexcept
    {
        const std::size_t first = std::hash<std::string>()(key.first);
        const std::size_t second = std::hash<std::string>()(key.second);
        // The shifts of the first hash make the combination depend on order, so a name and class
        // that are swapped generally hash differently.
        return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }

    bool isAminoAcidClass(const std::string& monomerClass)
    {
        // Lists both the raw spellings and those normalizeMonomerClass returns, "AminoAcid" and
        // "D-AminoAcid", so the test holds before and after normalising. Matching is exact, so
        // "aa" fails.
        static const NameSet set = {"AA", "dAA", "AminoAcid", "D-AminoAcid", "MODAA", "MODdAA", "XLINKAA", "XLINKdAA"};
        return set.count(monomerClass) != 0;
    }

    bool isDnaClass(const std::string& monomerClass)
    {
        static const NameSet set = {"DNA", "MODDNA", "XLINKDNA"};
        return set.count(monomerClass) != 0;
    }

    bool isRnaClass(const std::string& monomerClass)
    {
        static const NameSet set = {"RNA", "MODRNA", "XLINKRNA"};
        return set.count(monomerClass) != 0;
    }

    // The union of the DNA and RNA sets above; a class added to either of them must be added here
    // and in isNucleicClass too.
    bool isNucleotideClass(const std::string& monomerClass)
    {
        static const NameSet set = {"DNA", "RNA", "MODDNA", "MODRNA", "XLINKDNA", "XLINKRNA"};
        return set.count(monomerClass) != 0;
    }

    bool isNucleicClass(const std::string& monomerClass)
    {
        // Adds the nucleotide parts to the nucleotide classes. They are matched in upper case
        // only, so "Sugar", as normalizeMonomerClass spells it, is not found; test the class
        // before normalising it.
        static const NameSet set = {"DNA",      "RNA",   "MODDNA", "MODRNA",   "XLINKDNA",
                                    "XLINKRNA", "SUGAR", "BASE",   "PHOSPHATE"};
        return set.count(monomerClass) != 0;
    }

    bool isChemClass(const std::string& monomerClass)
    {
        static const NameSet set = {"CHEM", "MOD", "XLINK", "LINKER"};
        return set.count(monomerClass) != 0;
    }

    bool isLinkerClassName(const std::string& monomerClass)
    {
        static const char linker[] = "linker";
        // The size without the terminator is 6. Checking it first keeps the index into linker in
        // range below and rejects longer names such as "LINKERS".
        if (monomerClass.size() != sizeof(linker) - 1)
            return false;
        for (size_t i = 0; i < monomerClass.size(); i++)
            if (std::tolower(static_cast<unsigned char>(monomerClass[i])) != linker[i])
                return false;
        return true;
    }

    bool isBackboneClass(const std::string& monomerClass)
    {
        // "BASE" is left out, although isNucleicClass accepts it, and of the isChemClass names
        // only "CHEM" counts.
        return isAminoAcidClass(monomerClass) || monomerClass == "SUGAR" || monomerClass == "PHOSPHATE" ||
               monomerClass == "CHEM" || isNucleotideClass(monomerClass);
    }

    // The class picks the table: "A" becomes "Ala" for "AA", "Ade" for "RNA", and stays "A" for
    // "CHEM". No long name is also a key of its table, so expanding twice gives the same result as
    // once.
    std::string expandMonomerAlias(const std::string& monomerClass, const std::string& alias)
    {
        if (isAminoAcidClass(monomerClass))
            return lookedUp(aminoAcidLongNames(), alias);
        if (isNucleicClass(monomerClass))
            return lookedUp(nucleicLongNames(), alias);
        return alias;
    }

    std::string shortenMonomerAlias(const std::string& monomerClass, const std::string& alias)
    {
        if (isAminoAcidClass(monomerClass))
            return lookedUp(aminoAcidShortNames(), alias);
        if (isNucleicClass(monomerClass))
            return lookedUp(nucleicShortNames(), alias);
        return alias;
    }

    bool hasThreeLetterForm(const std::string& monomerClass, const std::string& alias)
    {
        if (!isAminoAcidClass(monomerClass))
            return false;
        // Every amino acid entry goes from one letter to three, so a changed length means the
        // alias was found: "A" gives 3 against 1. "Ala" itself is no key and gives false.
        return expandMonomerAlias(monomerClass, alias).size() != alias.size();
    }

    std::string normalizeMonomerClass(const std::string& monomerClass)
    {
        // The exact names and prefixes have to be handled before the general rule, which would
        // turn "AA" into "Aa" and "MODAA" into "Modaa". What remains is capitalised, as in
        // "PHOSPHATE" to "Phosphate".
        if (monomerClass == "AA")
            return "AminoAcid";
        if (monomerClass == "dAA")
            return "D-AminoAcid";
        if (monomerClass == "RNA" || monomerClass == "DNA")
            return monomerClass;
        if (startsWith(monomerClass, "MOD") || startsWith(monomerClass, "XLINK"))
            return monomerClass;
        return capitalised(monomerClass);
    }

    std::string monomerClassToPolymerType(const std::string& monomerClass)
    {
        if (isAminoAcidClass(monomerClass))
            return "PEPTIDE";
        // DNA classes and single sugars, bases and phosphates all report "RNA"; a class known to
        // neither test falls through to "CHEM".
        if (isNucleicClass(monomerClass))
            return "RNA";
        return "CHEM";
    }

    // Single letters are expanded through the tables, while two or three letters of uniform case
    // are capitalised: for "AA", "A" and "ALA" both end as "Ala". Longer aliases keep their
    // spelling.
    std::string normalizeMonomerAlias(const std::string& monomerClass, const std::string& alias)
    {
        std::string result = alias;
        if (alias.size() == 1)
            result = expandMonomerAlias(monomerClass, alias);
        else if (alias.size() <= 3 && !alias.empty())
        {
            // Mixed case is taken as deliberate and kept, as in "dR". A digit is neither upper nor
            // lower case, so "A1" clears both flags and is kept too.
            bool allLower = true;
            bool allUpper = true;
            for (char c : alias)
            {
                const unsigned char u = static_cast<unsigned char>(c);
                allLower = allLower && std::islower(u);
                allUpper = allUpper && std::isupper(u);
            }
            if (allLower || allUpper)
                result = capitalised(alias);
        }
        // The length is that of the result so far: for "dAA", "A" becomes "Ala" and then "dAla".
        // Passing "dAla" in again leaves it alone, since it has four characters.
        if ((monomerClass == "dAA" || monomerClass == "DNA") && result.size() <= 3)
            result = "d" + result;
        return result;
    }

    std::string normalizeMonomerName(const std::string& name)
    {
        const std::vector<std::string> pieces = splitString(name, '/');
        if (pieces.size() < 2)
            return name;
        // The first piece is the class and the second the alias, so "dAA/ALA" gives "dAla". The
        // class itself is dropped from the result, and further pieces are ignored.
        return normalizeMonomerAlias(pieces[0], pieces[1]);
    }

    std::string adjustAliasForClass(const std::string& monomerClass, const std::string& alias)
    {
        // Unlike normalizeMonomerAlias, this neither checks the length nor treats DNA specially,
        // so it must be applied once only: a second call would add another "d".
        return monomerClass == "dAA" ? "d" + alias : alias;
    }

    std::string tgroupAlias(const TGroup& tgroup)
    {
        const std::string alias = charArrayText(tgroup.alias);
        if (!alias.empty())
            return adjustAliasForClass(charArrayText(tgroup.template_class), alias);
        std::string name = charArrayText(tgroup.template_name);
        if (!name.empty())
        {
            // Only a one-letter name is upper-cased; in longer ones such as "dR" the case carries
            // meaning.
            if (name.size() == 1)
                name[0] = upper(name[0]);
            return name;
        }
        // The number is one below template_id: 3 gives "#2" here, while monomerTemplateId gives
        // "#3" for the same template, so the two texts are not interchangeable.
        return "#" + std::to_string(tgroup.template_id - 1);
    }

    std::string monomerTemplateId(const TGroup& tgroup)
    {
        const std::string id = charArrayText(tgroup.text_id);
        if (!id.empty())
            return id;
        const std::string name = charArrayText(tgroup.template_name);
        // The number keeps templates of equal name and class apart: name "A" of class "AA" with
        // template_id 3 gives "Ala_3". A text_id, when present, is used as it stands.
        if (!name.empty())
            return expandMonomerAlias(charArrayText(tgroup.template_class), name) + "_" + std::to_string(tgroup.template_id);
        return "#" + std::to_string(tgroup.template_id);
    }

    std::string tgroupLibraryId(const TGroup& tgroup)
    {
        const std::string id = charArrayText(tgroup.text_id);
        if (!id.empty())
            return id;
        // No number is appended, in contrast to monomerTemplateId, so every template with this
        // class and name gets the same id, such as "Ala".
        return expandMonomerAlias(charArrayText(tgroup.template_class), charArrayText(tgroup.template_name));
    }

    std::optional<std::reference_wrapper<TGroup>> findTemplateInMap(const std::string& name,
                                                                    const std::string& monomerClass,
                                                                    const MonomerTemplatesMap& map)
    {
        // The name is tried as given and then in its long form, so "A" of class "AA" also finds a
        // template stored under "Ala". The class must match exactly both times. The result refers
        // to the template itself, not to a copy, so it must not outlive it.
        auto found = map.find(MonomerTemplateKey(name, monomerClass));
        if (found == map.end())
            found = map.find(MonomerTemplateKey(expandMonomerAlias(monomerClass, name), monomerClass));
        if (found == map.end())
            return std::nullopt;
        return found->second;
    }

    // order counts from zero, so order 2 accepts "R3" and "Cx". The first two orders take just
    // their two fixed labels and never reach the general rules.
    bool matchesAttachmentPointOrder(int order, const std::string& label)
    {
        if (order == 0)
            return label == "Al" || label == "R1";
        if (order == 1)
            return label == "Br" || label == "R2";
        if (label.empty())
            return false;
        // The length test keeps a lone "R" out, which would otherwise pass as all digits because
        // the loop has nothing to check.
        if (label.size() > 1 && label[0] == 'R')
        {
            bool digits = true;
            for (size_t i = 1; i < label.size(); i++)
                digits = digits && std::isdigit(static_cast<unsigned char>(label[i]));
            if (digits)
            {
                // Compared digit by digit so that a long run of digits cannot overflow.
                size_t first = 1;
                // Skips leading zeros but always leaves one digit: "R03" is compared as "3" and
                // "R00" as "0".
                while (first + 1 < label.size() && label[first] == '0')
                    first++;
                // Widened before adding one, so the largest int order does not overflow.
                return label.substr(first) == std::to_string(static_cast<long long>(order) + 1);
            }
        }
        // The letter gives the order, so "Cx" fits 2, as 'C' is 'A' + 2. "Rx" also arrives here,
        // since its tail is not all digits, and fits order 17.
        return label.size() >= 2 && label[1] == 'x' && static_cast<long long>(label[0]) == 'A' + static_cast<long long>(order);
    }
}
