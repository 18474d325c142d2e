// The reaction search operations of ZoltaCore: setup, target dispatch, query fingerprint
// and hash, highlighting, and the atom-to-atom mapping.
#include <strings.h>

#include <cstring>
#include <memory>

#include "base/array_output.h"
#include "formats/rxnfile_saver.h"
#include "match_timeout_scope.h"
#include "output_layout.h"
#include "read_errors.h"
#include "reaction/reaction.h"
#include "text_result.h"
#include "tovan_context.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // A search runs in two phases. Setup loads the query into the substructure or exact
        // matcher of the bound TovanContext and records the search type in the core; matching,
        // query fingerprint, query hash and highlighting then read that type to choose the matcher
        // or to refuse the call. Setup must therefore succeed first. The atom-to-atom mapping and
        // the hash of a prepared record stand apart from this and do not look at the type.
        enum
        {
            SEARCH_NONE = 0,
            SEARCH_SUBSTRUCTURE = 1,
            SEARCH_EXACT = 3
        };

        // Null counts as length 0, since strlen must not be given a null pointer.
        int lengthOf(const char* text)
        {
            return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
        }
    }

    void ZoltaCore::tovanCheckContext()
    {
        if (bound_context == nullptr || bound_tovan == nullptr)
            throw ZoltaError("context not set");
        // hasValue() tells an option that was never set from one set to false: the session must
        // have stated both options, whatever their values, before this check lets an operation go
        // on.
        if (!bound_context->treat_x_as_pseudoatom.hasValue())
            throw ZoltaError("treat_x_as_pseudoatom option not set");
        if (!bound_context->ignore_closing_bond_direction_mismatch.hasValue())
            throw ZoltaError("ignore_closing_bond_direction_mismatch option not set");
    }

    int ZoltaCore::tovanSetupMatch(const char* type, const char* query, const char* options)
    {
        tovanCheckContext();
        TovanContext& tovan = *bound_tovan;
        const char* word = type == nullptr ? "" : type;
        // parse() runs only for the two substructure words. When it returns false, the word cannot
        // equal REXACT either, so control reaches the last branch: RSUB with a refused option
        // string ends in the same error as an unknown word.
        if ((strcasecmp(word, "RSUB") == 0 || strcasecmp(word, "RSMARTS") == 0) && tovan.substructure.parse(options))
        {
            if (strcasecmp(word, "RSUB") == 0)
                tovan.substructure.loadQuery(query, lengthOf(query));
            else
                tovan.substructure.loadSMARTS(query, lengthOf(query));
            // Recorded only once the query has loaded; if loading throws, the type from the
            // earlier setup stays.
            reaction_search_type = SEARCH_SUBSTRUCTURE;
        }
        else if (strcasecmp(word, "REXACT") == 0)
        {
            // setParameters may have changed the flags by the time loadQuery fails. Putting the
            // old ones back keeps a failed setup from altering how the exact matcher compares.
            const int previousFlags = tovan.exact.getFlags();
            try
            {
                tovan.exact.setParameters(options);
                tovan.exact.loadQuery(query, lengthOf(query));
            }
            catch (...)
            {
                tovan.exact.setFlags(previousFlags);
                throw;
            }
            reaction_search_type = SEARCH_EXACT;
        }
        else
        {
            // A failed choice of type also cancels the search set up before, so later matches stop
            // with an error instead of running against the old query.
            reaction_search_type = SEARCH_NONE;
            throw ZoltaError("Unknown search type '%s' or options string '%s'", word,
                             options == nullptr ? "" : options);
        }
        return 1;
    }

    namespace
    {
        // Type checks first, then the time-out guard around the match; a target that cannot
        // be read or matched becomes the warning and -1.
        template <typename Match> int matchReaction(ZoltaCore& core, Match&& match)
        {
            if (core.reactionSearchType() == SEARCH_NONE)
                throw ZoltaError("Undefined search type");
            MatchTimeoutScope guard(core.getTimeout());
            TovanContext& tovan = core.tovanContext();
            // Written inside the guarded call and read only when that call reports success. An
            // unreadable target thus returns -1 and is not mistaken for a plain 0, while failures
            // that catchReadErrors does not list pass through as exceptions.
            bool found = false;
            if (core.reactionSearchType() == SEARCH_SUBSTRUCTURE)
            {
                if (!catchReadErrors(
                        StructureKind::REACTION, [&] { found = match(tovan.substructure); }, core.warningText()))
                    return -1;
            }
            else if (core.reactionSearchType() == SEARCH_EXACT)
            {
                if (!catchReadErrors(StructureKind::REACTION, [&] { found = match(tovan.exact); }, core.warningText()))
                    return -1;
            }
            else
                throw ZoltaError("Invalid search type");
            return found ? 1 : 0;
        }
    }

    int ZoltaCore::tovanMatchTarget(const char* text, int length)
    {
        // Loading and matching share one lambda, so both run under the time-out and a read error
        // in either becomes -1. The auto parameter lets the same body serve both matcher classes.
        return matchReaction(*this, [&](auto& matcher) {
            matcher.loadTarget(text, length);
            return matcher.matchLoadedTarget();
        });
    }

    int ZoltaCore::tovanMatchTargetBinary(const char* crf, int length)
    {
        return matchReaction(*this, [&](auto& matcher) { return matcher.matchBinary(crf, length); });
    }

    void ZoltaCore::tovanGetQueryFingerprint(const char*& bytes, int& length)
    {
        if (reaction_search_type == SEARCH_NONE)
            throw ZoltaError("Undefined search type");
        if (reaction_search_type != SEARCH_SUBSTRUCTURE)
            throw ZoltaError("Invalid search type");
        const Array<char>& fingerprint = tovanContext().substructure.getQueryFingerprint();
        // Only the screening part: the index keeps no similarity bits of reactions.
        const MoleculeFingerprintParameters& parameters = context().fp_parameters;
        // With ord_qwords 25 and ext set this gives 16 * 25 + 6 = 406 characters, and 400 without
        // ext. The copy below takes the smaller of this and the fingerprint's size, so a
        // fingerprint of 300 is copied whole and never read past its end.
        const int screening = 16 * parameters.ord_qwords + (parameters.ext ? 6 : 0);
        result.copy(fingerprint.ptr(), screening < fingerprint.size() ? screening : fingerprint.size());
        bytes = result.ptr();
        length = result.size();
    }

    void ZoltaCore::tovanGetHash(bool record, int& hash)
    {
        if (record)
        {
            // The record's hash needs no search set up, so this branch comes before the type
            // check.
            tovanGetRecordHash(hash);
            return;
        }
        if (reaction_search_type != SEARCH_EXACT)
            throw ZoltaError("Hash is valid only for exact search type");
        hash = tovanContext().exact.getQueryHash();
    }

    void ZoltaCore::tovanSetHighlightingMode(int mode)
    {
        if (reaction_search_type != SEARCH_SUBSTRUCTURE)
            throw ZoltaError("Invalid search type");
        tovanContext().substructure.highlighting = mode != 0;
    }

    const char* ZoltaCore::tovanGetHighlightedReaction()
    {
        if (reaction_search_type != SEARCH_SUBSTRUCTURE)
            throw ZoltaError("Invalid search type");
        // This is a reference to the matcher's own reaction, so the layout below is written into
        // that object and not into a copy.
        Reaction& target = tovanContext().substructure.getHighlightedTarget();
        layOutIfUndrawn(target, &context().ringDrawings());
        return writeTextResult(result, [&](Output& output) {
            RxnfileSaver saver(output);
            context().setRxnfileSaverOptions(saver);
            saver.saveReaction(target);
        });
    }

    const char* ZoltaCore::tovanAAM(const char* text, int length, const char* mode)
    {
        tovanCheckContext();
        TovanAAM& mapping = bound_tovan->mapping;
        // The reaction is loaded before the mode is parsed, so an unreadable text is reported
        // ahead of a bad mode. Both calls work on the mapping object in the bound context, which
        // getResult then reads.
        mapping.loadReaction(text, length);
        mapping.parse(mode);
        mapping.getResult(result);
        return result.ptr();
    }
}
