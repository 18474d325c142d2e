// ZoltaCore's check of a conversion's option text before any structure is read: the same
// parsers the conversions run, over nothing, so that the words and messages cannot drift.
#include <cctype>
#include <string>

#include "descriptors/inchi_wrapper.h"
#include "descriptors/standardize_options.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "search/molecule_fingerprint_builder.h"
#include "tovan_aam.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Tests an option text by giving it to the parser that its kind of conversion uses.
        // Acceptance is a normal return and refusal is an exception; nothing that is parsed or
        // computed on the way is kept. Standardize options are the exception to the parser rule:
        // they are split into words here and compared with the known list.
        bool sameWordIgnoringCase(const std::string& word, const char* known)
        {
            size_t i = 0;
            for (; i < word.size() && known[i] != 0; i++)
                if (std::tolower(static_cast<unsigned char>(word[i])) !=
                    std::tolower(static_cast<unsigned char>(known[i])))
                    return false;
            // Both words must end together. For "abc" against "ab" the loop stops at 2 while the
            // word has 3 characters, so the result is false.
            return i == word.size() && known[i] == 0;
        }

        // Every white-space separated word must be one of the standardization's words,
        // which parseFromString would otherwise pass over in silence.
        void checkStandardizeWords(const char* text)
        {
            const char* p = text;
            while (*p != 0)
            {
                while (*p != 0 && std::isspace(static_cast<unsigned char>(*p)))
                    p++;
                const char* start = p;
                while (*p != 0 && !std::isspace(static_cast<unsigned char>(*p)))
                    p++;
                // Happens when the text is empty or ends in white space. Without this stop, an
                // empty word would be looked up and refused as unknown.
                if (p == start)
                    break;
                const std::string word(start, p);
                bool known = false;
                // Stops at the first hit, and the whole word has to agree, so a mere prefix of an
                // option is refused.
                for (int i = 0; i < StandardizeOptions::OPTION_COUNT && !known; i++)
                    known = sameWordIgnoringCase(word, StandardizeOptions::optionWord(i));
                if (!known)
                    throw ZoltaError("unknown standardize option: %s", word.c_str());
            }
        }
    }

    void ZoltaCore::checkOptionText(OptionText kind, const char* text)
    {
        switch (kind)
        {
        case OptionText::MOLECULE_FINGERPRINT: {
            // The builder needs a molecule to be constructed, but only its parser is used, so an
            // empty one will do.
            Molecule empty;
            MoleculeFingerprintBuilder builder(empty, context().fp_parameters);
            builder.parseFingerprintType(text, false);
            break;
        }
        case OptionText::REACTION_FINGERPRINT: {
            Reaction empty;
            ReactionFingerprintBuilder builder(empty, context().fp_parameters);
            builder.parseFingerprintType(text, false);
            break;
        }
        case OptionText::MASS_SPECIFIER:
            // The returned kind is dropped; the exception on an unknown word is the check.
            massSpecifierKind(text);
            break;
        case OptionText::AAM_MODE:
            TovanAAM::parseMode(text);
            break;
        case OptionText::STANDARDIZE:
            // Null counts as empty text, which holds no words and so passes.
            checkStandardizeWords(text != nullptr ? text : "");
            break;
        case OptionText::INCHI: {
            // Only the library knows its options: it is asked about methane.
            Molecule methane;
            // Atomic number 6 is carbon; its hydrogens are left implicit.
            methane.addAtom(6);
            InchiWrapper wrapper;
            wrapper.setOptions(text != nullptr ? text : "");
            Array<char> inchi;
            // The conversion is really run, and its output dropped, because the options are judged
            // only when the library is called.
            wrapper.saveMoleculeIntoInchi(methane, inchi, nullptr);
            break;
        }
        }
    }
}
