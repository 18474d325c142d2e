// ZoltaCore's molecule searches: setup of the active matcher and the dispatch of targets.
#include <memory>
#include <strings.h>

#include "base/buffer_scanner.h"
#include "compact_record.h"
#include "pexal_index.h"
#include "molecule_search_type.h"
#include "pexal_context.h"
#include "match_timeout_scope.h"
#include "read_errors.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        // Prepares one matcher for a query and then runs targets against it. pexalSetupMatch
        // chooses the matcher from the type word and the options, loads the query and records the
        // choice in molecule_search_type, which the later calls switch on. Targets arrive as text
        // or in compact form; both routes check their arguments, start the timeout scope and run
        // the match inside matchOrWarn. Setup must come first, since matching without a recorded
        // type throws.
        bool isType(const char* type, const char* word)
        {
            return strcasecmp(type, word) == 0;
        }

        void requireTautomerRules(ZoltaContext& context)
        {
            // Adding rules is not enough: the flag is raised by tautomerRulesReady and dropped by
            // clearTautomerRules.
            if (!context.tautomer_rules_ready)
                throw ZoltaError("tautomer rules not set");
        }

        void requireSearchType(int type)
        {
            // Callers run this outside matchOrWarn, so a missing setup surfaces as an error and
            // not as the -1 of an unreadable target.
            if (type == NONE)
                throw ZoltaError("Undefined search type");
        }

        // A target that cannot be read gives -1 and the warning, not an error.
        template <typename Match> int matchOrWarn(Array<char>& warning, Match match)
        {
            int result = -1;
            const bool read = catchReadErrors(StructureKind::MOLECULE, [&] { result = match(); }, warning);
            // The caller sees three outcomes: 1 for a match, 0 for none, and -1 with the warning
            // filled when reading failed.
            return read ? result : -1;
        }

        template <typename Matcher> int matchText(Matcher& matcher, Scanner& scanner)
        {
            // matchLoadedTarget takes no argument and works on what loadTarget left in the
            // matcher, so the order is fixed.
            matcher.loadTarget(scanner);
            return matcher.matchLoadedTarget() ? 1 : 0;
        }

        void checkData(const char* data, int length)
        {
            // A null pointer is fine with length 0, which is how absent coordinates are passed. A
            // negative length is refused even with a valid pointer.
            if (length < 0 || (data == nullptr && length > 0))
                throw ZoltaError("invalid data of length %d", length);
        }
    }

    // Returns 1 or throws. The type word picks a branch, and the matchers' own option parsers
    // decide within it. For SUB and EXACT, options that the plain matcher refuses are offered to
    // the tautomer matcher, so the recorded type can be TAUTOMER although the caller never named
    // it.
    int ZoltaCore::pexalSetupMatch(const char* type, const char* query, const char* options)
    {
        pexalCheckContext();
        PexalContext& pexal = *bound_pexal;
        // A null type becomes an empty word, which matches no branch and ends in the error at the
        // bottom.
        if (type == nullptr)
            type = "";
        if (query == nullptr)
            query = "";

        // Records the type and returns 1, so a branch can finish in one statement once its query
        // is loaded.
        const auto chosen = [&](int kind) {
            molecule_search_type = kind;
            return 1;
        };
        // Shared by SUB and EXACT. The rules are checked before the query is loaded, and the
        // parser that ran just before has already told the matcher which kind of comparison to
        // make.
        const auto tautomerQuery = [&] {
            requireTautomerRules(*bound_context);
            pexal.tautomer.loadQuery(query);
            return chosen(TAUTOMER);
        };

        if (isType(type, "SUB"))
        {
            if (pexal.substructure.parse(options))
            {
                pexal.substructure.loadQuery(query);
                return chosen(SUBSTRUCTURE);
            }
            if (pexal.tautomer.parseSub(options))
                return tautomerQuery();
        }
        else if (isType(type, "SMARTS"))
        {
            // SMARTS has no tautomer fallback, so refused options go straight to the final error.
            if (pexal.substructure.parse(options))
            {
                pexal.substructure.loadSMARTS(query);
                return chosen(SUBSTRUCTURE);
            }
        }
        else if (isType(type, "EXACT"))
        {
            if (pexal.exact.parse(options))
            {
                pexal.exact.loadQuery(query);
                return chosen(EXACT);
            }
            if (pexal.tautomer.parseExact(options))
                return tautomerQuery();
        }
        else if (isType(type, "SIM"))
        {
            pexal.similarity.loadQuery(query);
            pexal.similarity.setMetrics(options);
            return chosen(SIMILARITY);
        }
        else if (isType(type, "GROSS"))
        {
            // The options text plays no part in a gross formula search.
            pexal.gross.parseQuery(query);
            return chosen(GROSS);
        }

        // Reached for an unknown type word and also when no parser accepted the options. Resetting
        // the type makes later match calls throw instead of running against an earlier query.
        molecule_search_type = NONE;
        throw ZoltaError("Unknown search type '%s' or options string '%s'", type, options != nullptr ? options : "");
    }

    int ZoltaCore::pexalMatchTarget(const char* text, int length)
    {
        requireSearchType(molecule_search_type);
        checkData(text, length);
        // After checkData, a null text can only have length 0, so an empty string stands in for
        // it.
        if (text == nullptr)
            text = "";
        // The scope lasts until the function returns, so it covers loading the target as well as
        // matching it.
        MatchTimeoutScope cancellation(getTimeout());
        PexalContext& pexal = pexalContext();

        return matchOrWarn(warning, [&] {
            BufferScanner scanner(text, length);
            switch (molecule_search_type)
            {
            case SUBSTRUCTURE:
                return matchText(pexal.substructure, scanner);
            case TAUTOMER:
                return matchText(pexal.tautomer, scanner);
            case EXACT:
                return matchText(pexal.exact, scanner);
            case SIMILARITY:
                // The score, not a yes or no, is what a text target is asked for.
                pexal.similarity.calc(scanner);
                // Says only that the target was read and scored; the value itself is fetched with
                // pexalSimilarityGetScore.
                return 1;
            case GROSS:
                return pexal.gross.checkGross(text) ? 1 : 0;
            default:
                throw ZoltaError("Invalid search type");
            }
        });
    }

    int ZoltaCore::pexalMatchTargetBinary(const char* cmf, int cmfLength, const char* xyz, int xyzLength)
    {
        return _pexalMatchCompactForm(cmf, cmfLength, xyz, xyzLength, true);
    }

    int ZoltaCore::pexalMatchPreparedTarget(bool withXyz)
    {
        // The prepared record must exist before this call. Its form is the plain, uncompressed
        // one, hence the false passed on below, where pexalMatchTargetBinary passes true.
        if (current_molecule_record == nullptr)
            throw ZoltaError("no prepared molecule record");
        const Array<char>& cmf = current_molecule_record->getPlainCmf();
        const Array<char>& xyz = current_molecule_record->getXyz();
        return _pexalMatchCompactForm(cmf.ptr(), cmf.size(), withXyz ? xyz.ptr() : nullptr, withXyz ? xyz.size() : 0,
                                      false);
    }

    int ZoltaCore::_pexalMatchCompactForm(const char* cmf, int cmfLength, const char* xyz, int xyzLength,
                                          bool compressed)
    {
        requireSearchType(molecule_search_type);
        checkData(cmf, cmfLength);
        checkData(xyz, xyzLength);
        MatchTimeoutScope cancellation(getTimeout());
        PexalContext& pexal = pexalContext();

        return matchOrWarn(warning, [&] {
            const CompactRecord record{cmf, cmfLength, compressed};
            // Stays null when there are no coordinates, which is how the matcher learns of their
            // absence. Only the substructure and exact matchers are given it, the same two that
            // pexalNeedCoords asks.
            std::unique_ptr<BufferScanner> xyzScanner;
            if (xyzLength != 0)
                xyzScanner = std::make_unique<BufferScanner>(xyz, xyzLength);
            switch (molecule_search_type)
            {
            case SUBSTRUCTURE:
                return pexal.substructure.matchBinary(record, xyzScanner.get()) ? 1 : 0;
            case TAUTOMER:
                return pexal.tautomer.matchBinary(record) ? 1 : 0;
            case EXACT:
                return pexal.exact.matchBinary(record, xyzScanner.get()) ? 1 : 0;
            case SIMILARITY:
                // Unlike the text route, a compact target gets a real yes or no here.
                return pexal.similarity.matchBinary(record) ? 1 : 0;
            default:
                throw ZoltaError("Invalid search type");
            }
        });
    }

    void ZoltaCore::pexalLoadTargetBinaryXyz(const char* xyz, int length)
    {
        requireSearchType(molecule_search_type);
        if (molecule_search_type != SUBSTRUCTURE)
            throw ZoltaError("Invalid search type");
        // There is no matchOrWarn around this load, so unreadable coordinates throw instead of
        // giving -1.
        checkData(xyz, length);
        BufferScanner scanner(xyz, length);
        pexalContext().substructure.loadBinaryTargetXyz(scanner);
    }
}
