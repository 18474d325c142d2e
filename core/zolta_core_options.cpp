// The option and tautomer-rule operations of ZoltaCore.
#include <strings.h>

#include <string>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/lzw_dict.h"
#include "formats/molfile_saver.h"
#include "search/molecule_fingerprint_builder.h"
#include "tautomer_rule_parser.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Names are compared without regard to case, in exactly the spellings listed; some
        // options have only one.
        bool isNamed(const char* name, const char* spelling, const char* otherSpelling = nullptr)
        {
            // Case is ignored, but hyphens and underscores are not: "Ignore-Bad-Valence" is found,
            // while "ignore-bad_valence" fits neither spelling. The second spelling is tested for
            // null first, since strcasecmp needs a real string.
            return strcasecmp(name, spelling) == 0 || (otherSpelling != nullptr && strcasecmp(name, otherSpelling) == 0);
        }

        // Ties both spellings of an on/off option to the field that stores it. The pointer to
        // member names a field without naming an object, so one constant table serves any context.
        struct FlagOption
        {
            const char* hyphens;
            const char* underscores;
            Nullable<bool> ZoltaContext::*member;
        };

        // Both setConfigInt and getConfigInt look names up here, so a new row makes an option
        // settable and readable at once.
        const FlagOption FLAG_OPTIONS[] = {
            {"treat-x-as-pseudoatom", "treat_x_as_pseudoatom", &ZoltaContext::treat_x_as_pseudoatom},
            {"ignore-closing-bond-direction-mismatch", "ignore_closing_bond_direction_mismatch",
             &ZoltaContext::ignore_closing_bond_direction_mismatch},
            {"ignore-stereocenter-errors", "ignore_stereocenter_errors", &ZoltaContext::ignore_stereocenter_errors},
            {"stereochemistry-bidirectional-mode", "stereochemistry_bidirectional_mode",
             &ZoltaContext::stereochemistry_bidirectional_mode},
            {"stereochemistry-detect-haworth-projection", "stereochemistry_detect_haworth_projection",
             &ZoltaContext::stereochemistry_detect_haworth_projection},
            {"ignore-cistrans-errors", "ignore_cistrans_errors", &ZoltaContext::ignore_cistrans_errors},
            {"allow-non-unique-dearomatization", "allow_non_unique_dearomatization",
             &ZoltaContext::allow_non_unique_dearomatization},
            {"zero-unknown-aromatic-hydrogens", "zero_unknown_aromatic_hydrogens",
             &ZoltaContext::zero_unknown_aromatic_hydrogens},
            {"reject-invalid-structures", "reject_invalid_structures", &ZoltaContext::reject_invalid_structures},
            {"ignore-bad-valence", "ignore_bad_valence", &ZoltaContext::ignore_bad_valence},
            {"ct-format-save-date", "ct_format_save_date", &ZoltaContext::ct_format_save_date},
        };

        // Returns the address of the field inside the given context, so the caller can read or
        // change it in place. Null means that the name is not a flag, and callers then go on to
        // the numeric options.
        Nullable<bool>* findFlag(ZoltaContext& context, const char* name)
        {
            for (const FlagOption& option : FLAG_OPTIONS)
                if (isNamed(name, option.hyphens, option.underscores))
                    return &(context.*option.member);
            return nullptr;
        }

        // Any fingerprint size or screening value means the configuration describes a
        // fingerprint with its extra part; nothing switches that off again.
        void markFingerprintSet(ZoltaContext& context)
        {
            // The extra part also counts in the sizes reported: getConfigInt adds 6 bytes to the
            // reaction fingerprint size once this is true.
            context.fp_parameters.ext = true;
            context.fp_parameters_set = true;
        }

        // The word ends at its NUL or at the given length, whichever comes first, so a
        // caller's unterminated block is never read past its end.
        std::string wordOf(const char* data, int length)
        {
            std::string word;
            // The length is tested before the character is read, so a length of 0 touches no data.
            // The bytes "abc", NUL, "def" with length 7 give "abc"; with length 2 they give "ab".
            for (int i = 0; i < length && data[i] != 0; i++)
                word.push_back(data[i]);
            return word;
        }
    }

    // Flags are tried first, and any nonzero value turns one on. The remaining names are compared
    // one by one, and an unknown name throws before anything is changed.
    void ZoltaCore::setConfigInt(const char* name, int value)
    {
        ZoltaContext& options = context();
        if (Nullable<bool>* flag = findFlag(options, name))
            flag->set(value != 0);
        else if (isNamed(name, "nthreads"))
            options.nthreads = value;
        else if (isNamed(name, "timeout"))
            options.timeout = value;
        else if (isNamed(name, "max_structure_size") || isNamed(name, "max-structure-size"))
            options.max_structure_size = value;
        else if (isNamed(name, "max_call_memory") || isNamed(name, "max-call-memory"))
            options.max_call_memory = value;
        else if (isNamed(name, "FP_ORD_SIZE"))
        {
            // Fingerprint sizes are stored as counts of 8-byte words, not as bytes or bits.
            options.fp_parameters.ord_qwords = value;
            markFingerprintSet(options);
        }
        else if (isNamed(name, "FP_ANY_SIZE"))
        {
            options.fp_parameters.any_qwords = value;
            markFingerprintSet(options);
        }
        else if (isNamed(name, "FP_TAU_SIZE"))
        {
            options.fp_parameters.tau_qwords = value;
            markFingerprintSet(options);
        }
        else if (isNamed(name, "FP_SIM_SIZE"))
        {
            options.fp_parameters.sim_qwords = value;
            markFingerprintSet(options);
        }
        else if (isNamed(name, "SUB_SCREENING_MAX_BITS"))
        {
            // The two screening limits live in ZoltaCore itself, not in the context, yet setting
            // one still marks the context's fingerprint configuration as set.
            sub_screening_max_bits = value;
            markFingerprintSet(options);
        }
        else if (isNamed(name, "SIM_SCREENING_PASS_MARK"))
        {
            sim_screening_pass_mark = value;
            markFingerprintSet(options);
        }
        else
            throw ZoltaError("Unknown parameter name: '%s'", name);
    }

    // The counterpart of setConfigInt, but not its mirror: the four FP_ sizes cannot be read back
    // by name. Instead, the two size-in-bytes names report values derived from them, and these
    // cannot be set.
    void ZoltaCore::getConfigInt(const char* name, int& value)
    {
        ZoltaContext& options = context();
        if (Nullable<bool>* flag = findFlag(options, name))
            value = flag->get() ? 1 : 0;
        else if (isNamed(name, "nthreads"))
            value = options.nthreads;
        else if (isNamed(name, "timeout"))
            value = options.timeout;
        else if (isNamed(name, "max_structure_size") || isNamed(name, "max-structure-size"))
            value = options.max_structure_size;
        else if (isNamed(name, "max_call_memory") || isNamed(name, "max-call-memory"))
            value = options.max_call_memory;
        else if (isNamed(name, "SUB_SCREENING_MAX_BITS"))
            value = sub_screening_max_bits;
        else if (isNamed(name, "SIM_SCREENING_PASS_MARK"))
            value = sim_screening_pass_mark;
        else if (isNamed(name, "fp-size-bytes", "fp_size_bytes"))
            value = options.fp_parameters.fingerprintSize();
        else if (isNamed(name, "reaction-fp-size-bytes", "reaction_fp_size_bytes"))
            value = 16 * options.fp_parameters.ord_qwords + (options.fp_parameters.ext ? 6 : 0);
        else
            throw ZoltaError("unknown parameter name: %s", name);
    }

    void ZoltaCore::setConfigBin(const char* name, const char* data, int length)
    {
        ZoltaContext& options = context();
        // A negative length is treated as empty input and not as an error of its own.
        if (length < 0)
            length = 0;
        if (isNamed(name, "cmf-dict", "cmf_dict"))
        {
            BufferScanner scanner(data, length);
            // Loaded into a new object and handed over only once the load has succeeded, so a
            // dictionary that fails to load leaves the current one in use.
            auto dictionary = std::make_unique<LzwDict>();
            dictionary->load(scanner);
            options.replaceCompressionDictionary(std::move(dictionary));
        }
        else if (isNamed(name, "SIMILARITY_TYPE", "SIMILARITY-TYPE"))
        {
            // The parser takes a C string, while the caller's block may lack a terminator, so it
            // gets a terminated copy.
            const std::string word = wordOf(data, length);
            options.fp_parameters.similarity_type = MoleculeFingerprintBuilder::parseSimilarityType(word.c_str());
        }
        else if (isNamed(name, "CT_FORMAT_MODE", "CT-FORMAT-MODE"))
        {
            const std::string word = wordOf(data, length);
            // If the parser throws, the assignment does not happen and the earlier mode stays.
            options.ct_format_mode = MolfileSaver::parseFormatMode(word.c_str());
        }
        else
            throw ZoltaError("unknown parameter name: %s", name);
    }

    // The output points into the shared result buffer, so it must be used or copied before another
    // call refills that buffer. An unknown name throws before the buffer or the outputs are
    // touched.
    void ZoltaCore::getConfigBin(const char* name, const char*& data, int& length)
    {
        ZoltaContext& options = context();
        if (isNamed(name, "cmf-dict", "cmf_dict"))
        {
            // Other calls use the same buffer, so it is emptied before the dictionary is written.
            result.clear();
            ArrayOutput output(result);
            options.compressionDictionary().save(output);
        }
        else if (isNamed(name, "CT_FORMAT_MODE", "CT-FORMAT-MODE"))
        {
            result.clear();
            MolfileSaver::saveFormatMode(options.ct_format_mode, result);
        }
        else
            throw ZoltaError("unknown parameter name: %s", name);
        data = result.ptr();
        length = result.size();
    }

    // Rule numbers run from 1 to 31 and are stored one lower, so rule 5 sits in slot 4. Adding a
    // rule does not make the set ready for use; tautomerRulesReady does that.
    int ZoltaCore::addTautomerRule(int n, const char* beginText, const char* endText)
    {
        ZoltaContext& options = context();
        if (n < 1 || n >= 32)
            throw ZoltaError("tautomer rule index %d is out of range", n);

        // Both sides are parsed into a separate object before the list is touched. A side that
        // fails to parse therefore leaves the list, and any earlier rule with this number, as it
        // was.
        auto rule = std::make_unique<TautomerRule>();
        parseTautomerRuleSide(beginText, rule->list1, rule->aromaticity1);
        parseTautomerRuleSide(endText, rule->list2, rule->aromaticity2);

        // Rules may arrive in any order. Adding rule 5 to an empty list grows it to 5 slots, and
        // this call fills only the last one.
        if (options.tautomer_rules.size() < n)
            options.tautomer_rules.expand(n);
        // Empties the slot first, so that adding a number again replaces the earlier rule. The
        // list then takes over ownership of the new one.
        options.tautomer_rules.reset(n - 1);
        options.tautomer_rules.set(n - 1, std::move(rule));
        return 0;
    }

    int ZoltaCore::tautomerRulesReady()
    {
        // To be called after the last rule is added: until then, pexalSetupMatch refuses queries
        // that need the tautomer matcher.
        context().tautomer_rules_ready = true;
        return 0;
    }

    void ZoltaCore::clearTautomerRules()
    {
        ZoltaContext& options = context();
        // The list and the flag are cleared together, so that no tautomer query can be set up
        // against an empty list until the rules are declared ready again.
        options.tautomer_rules.clear();
        options.tautomer_rules_ready = false;
    }
}
