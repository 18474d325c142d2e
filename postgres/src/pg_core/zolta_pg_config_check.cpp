/*
 * Tells whether an index scan may run under the configuration of now, by comparing it with the
 * configuration the index keeps. The constructor reduces both to the same options with normalized
 * values, and the tautomer rules to a line of text; require then compares these strings without
 * going back to the configurations. One table of options drives the reduction and the comparison
 * alike, so a row added there takes part in both. The first difference that matters to the search
 * ends the check with an exception, options before rules.
 */
#include "zolta_pg_config_check.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "pg_common/zolta_pg_error.h"

namespace zolta
{
    namespace
    {
        // Selects how coreValue brings a raw value into comparable form. For the three numeric
        // kinds, text that is not a whole integer is compared as it stands, trimmed.
        enum class Kind
        {
            // 0 or 1, as the core keeps a switch whatever number sets it.
            SWITCH,
            // 0 or less lifts the limit.
            SIZE_LIMIT,
            // Unlike a size limit, a number is not clamped: -5 and 0 stay different here.
            NUMBER,
            // A similarity fingerprint's name; the empty word is the default.
            FINGERPRINT_TYPE
        };

        // One row of the table below: an option, the searches it matters to and the way its values
        // are compared.
        struct Compared
        {
            // Must be in lower case with underscores, because the configured names are looked up
            // in the form canonicalName gives them.
            const char* name;
            // READING, which applies to any search, or the one Use bit that brings the option into
            // the comparison.
            int use;
            Kind kind;
            // What the core takes when the configuration does not name the option.
            const char* unnamed;
        };

        // The options that change what a search returns. The others only screen (the
        // fingerprint sizes but the similarity one, the screening values), shape output
        // (CT_FORMAT_MODE, ct_format_save_date), serve builds (nthreads) or decide what an
        // error is (reject_invalid_structures, which the match functions never consult); a
        // match's time-out depends on the machine's load as much as on timeout.
        const Compared COMPARED[] = {
            {"treat_x_as_pseudoatom", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"ignore_closing_bond_direction_mismatch", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"ignore_stereocenter_errors", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"stereochemistry_bidirectional_mode", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"stereochemistry_detect_haworth_projection", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"ignore_cistrans_errors", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"allow_non_unique_dearomatization", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"zero_unknown_aromatic_hydrogens", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"ignore_bad_valence", ZoltaPgConfigCheck::READING, Kind::SWITCH, "(not set)"},
            {"max_structure_size", ZoltaPgConfigCheck::READING, Kind::SIZE_LIMIT, "16777216"},
            {"fp_sim_size", ZoltaPgConfigCheck::SIMILARITY, Kind::NUMBER, "(not set)"},
            {"similarity_type", ZoltaPgConfigCheck::SIMILARITY, Kind::FINGERPRINT_TYPE, "sim"},
        };

        // Brings the spellings of an option to one key: "FP-Sim-Size" becomes "fp_sim_size". The
        // cast to unsigned char is needed because tolower is undefined for negative values other
        // than EOF.
        std::string canonicalName(const std::string& name)
        {
            std::string canonical;
            for (char c : name)
                canonical.push_back(c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            return canonical;
        }

        // The text up to its first zero byte, without surrounding blanks.
        std::string trimmed(const std::string& value)
        {
            const std::string text(value.c_str());
            const size_t first = text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos)
                return std::string();
            // A non-blank character exists here, so the second search succeeds too. For " 10 " the
            // first is at 1 and the last at 2, which gives a length of 2.
            return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        }

        // Accepts text that is a decimal integer to its end; "12abc", empty text and a number too
        // large for long give false, and value must then not be used.
        bool readInteger(const std::string& text, long& value)
        {
            if (text.empty())
                return false;
            char* end = nullptr;
            // strtol reports an overflow through errno and leaves it alone on success, so an older
            // error has to be cleared first.
            errno = 0;
            value = std::strtol(text.c_str(), &end, 10);
            return errno == 0 && end != nullptr && *end == 0;
        }

        // The value as the core takes it, so that two spellings of one setting compare equal.
        std::string coreValue(Kind kind, const std::string& raw)
        {
            const std::string text = trimmed(raw);
            long number = 0;
            switch (kind)
            {
            case Kind::SWITCH:
                // "1" and "5" both become "1", and "00" becomes "0"; a word such as "yes" stays a
                // word and so differs from "1".
                return readInteger(text, number) ? (number != 0 ? "1" : "0") : text;
            case Kind::SIZE_LIMIT:
                if (!readInteger(text, number))
                    return text;
                // "-5" and "0" both lift the limit and so compare equal, as "0".
                return number > 0 ? std::to_string(number) : "0";
            case Kind::NUMBER:
                // Printing the number again drops leading zeros and a plus sign: "0512" equals
                // "512".
                return readInteger(text, number) ? std::to_string(number) : text;
            case Kind::FINGERPRINT_TYPE:
            {
                std::string word;
                for (char c : text)
                    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
                // The empty word gives the same text as the table's unnamed value, so leaving the
                // option out and setting it to nothing count as one setting.
                return word.empty() ? "sim" : word;
            }
            }
            return text;
        }

    }

    ZoltaPgConfigCheck::ZoltaPgConfigCheck(const char* indexName, const ZoltaPgConfig::TableValues& stored,
                                           const ZoltaPgConfig::TableValues& current,
                                           const std::set<std::string>& relationOptions)
        : _indexName(indexName)
    {
        // Stored under canonical names, since require looks them up by the table's names.
        for (const std::string& option : relationOptions)
            _relationOptions.insert(canonicalName(option));
        Spellings storedSpellings;
        _stored = _normalized(stored, storedSpellings);
        _current = _normalized(current, _spellings);
        // emplace keeps an entry that is there already: the spelling in the current configuration
        // wins, and the stored one serves for options that the current configuration does not
        // name.
        for (const auto& spelling : storedSpellings)
            _spellings.emplace(spelling.first, spelling.second);
        _storedRules = _rulesText(stored);
        _currentRules = _rulesText(current);
    }

    // The configuration applies its parameters in ascending byte order of their names, so
    // of two spellings of one option the one that sorts last is the one in force.
    ZoltaPgConfigCheck::Settings ZoltaPgConfigCheck::_normalized(const ZoltaPgConfig::TableValues& values,
                                                                 Spellings& spellings)
    {
        Spellings raw;
        for (const auto& parameter : values.parameters)
        {
            const std::string name = canonicalName(parameter.first);
            // A later spelling overwrites an earlier one. In byte order '-' comes before '_', so
            // of "fp-sim-size" and "fp_sim_size" the value of the second is kept.
            raw[name] = parameter.second;
            spellings[name] = parameter.first;
        }
        // Gets an entry for each row of the table, named or not, which is why require can use at()
        // on both sides without a check.
        Settings result;
        for (const Compared& option : COMPARED)
        {
            auto found = raw.find(option.name);
            Setting& setting = result[option.name];
            if (found == raw.end())
            {
                // "(not set)" equals no number, so an option without a known default differs as
                // soon as one side gives it a number. With max_structure_size, leaving it out
                // equals writing 16777216.
                setting.value = option.unnamed;
                setting.shown = option.unnamed;
                continue;
            }
            setting.value = coreValue(option.kind, found->second);
            setting.shown = trimmed(found->second);
            if (setting.shown.empty())
                setting.shown = "''";
        }
        return result;
    }

    // Joins the rules in their stored order as "number: begin to end", separated by semicolons.
    // The text serves as the comparison key and as the wording of the message, where an empty set
    // reads "none".
    std::string ZoltaPgConfigCheck::_rulesText(const ZoltaPgConfig::TableValues& values)
    {
        std::string text;
        for (const auto& rule : values.tauRules)
        {
            if (!text.empty())
                text += "; ";
            text += std::to_string(rule.first) + ": " + trimmed(rule.second.begin) + " to " + trimmed(rule.second.end);
        }
        return text.empty() ? "none" : text;
    }

    void ZoltaPgConfigCheck::require(int uses) const
    {
        const std::string remedyBuilt =
            "The index keeps the options it was built with; through it this search would not "
            "return the rows that a sequential scan returns with the options of now.";
        for (const Compared& option : COMPARED)
        {
            // READING is 0 and can not be tested as a bit, so it is matched by itself. With uses =
            // TAUTOMER_RULES the reading options are compared and the two similarity options are
            // skipped.
            if (option.use != READING && (uses & option.use) == 0)
                continue;
            const Setting& builtSetting = _stored.at(option.name);
            const Setting& nowSetting = _current.at(option.name);
            if (builtSetting.value == nowSetting.value)
                continue;
            const std::string& built = builtSetting.shown;
            const std::string& now = nowSetting.shown;
            // The message names the option as the configuration spells it, so that the user finds
            // the row; the ALTER INDEX part of the hint takes the canonical name instead.
            auto spelling = _spellings.find(option.name);
            const char* name = spelling != _spellings.end() ? spelling->second.c_str() : option.name;
            // A rebuild keeps a relation option: the index's option has to change first.
            const std::string rebuild = _relationOptions.count(option.name) > 0
                                            ? std::string("Change the index's option (ALTER INDEX ") + _indexName +
                                                  " SET (" + option.name + " = " + now + "), then REINDEX INDEX " +
                                                  _indexName + ")"
                                            : "Rebuild the index (REINDEX INDEX " + _indexName + ")";
            const std::string hint = rebuild + " to search with " + name + " = " + now + ", or set " + name +
                                     " back to " + built + " in zolta.zolta_config.";
            throw ZoltaPgDetailedError(Error("index %s was built with %s = %s, but the configuration now says %s",
                                             _indexName.c_str(), name, built.c_str(), now.c_str()),
                                       remedyBuilt.c_str(), hint.c_str());
        }
        if ((uses & TAUTOMER_RULES) != 0 && _storedRules != _currentRules)
        {
            const std::string detail = "Built with the rules " + _storedRules + "; now " + _currentRules + ".";
            const std::string hint = "Rebuild the index (REINDEX INDEX " + _indexName +
                                     ") to search with the rules of now, or put the rules back into "
                                     "zolta.zolta_tau_config.";
            throw ZoltaPgDetailedError(
                Error("index %s was built with other tautomer rules than zolta.zolta_tau_config now holds",
                      _indexName.c_str()),
                detail.c_str(), hint.c_str());
        }
    }
}
