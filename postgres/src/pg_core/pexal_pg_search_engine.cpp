/*
 * Answers index scans over molecules. prepareQuery reads the scan keys, sets the query up in the
 * core and, by search type, either takes a query fingerprint or opens a cursor on the shadow
 * tables. nextMatch then yields candidate heap rows, and matchTarget runs the core's match where
 * being a candidate does not settle the question. Similarity works through one section at a time
 * and buffers its finished rows, which nextKnownMatch can hand out without further reading. These
 * methods share the search type, and a negative one stands for a query without results.
 */
#include "pexal_pg_search_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_cursor.h"
#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_mass_operand.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_strategy.h"
#include "zolta_pg_config_check.h"
#include "zolta_pg_index.h"

namespace zolta
{
    namespace
    {
        // The exact search joins this many component hashes at most; the full match of each
        // row checks the others.
        constexpr int MAX_JOINED_HASHES = 5;

        std::string quoted(const char* text)
        {
            velmor::Array<char> literal;
            ZoltaPgCommon::quoteLiteral(text, literal);
            return literal.ptr();
        }

        // A LIKE pattern that matches text itself, followed by suffix.
        std::string likePattern(const std::string& text, const char* suffix)
        {
            std::string pattern;
            for (char c : text)
            {
                // The two LIKE wildcards and the backslash, LIKE's default escape character, are
                // escaped. The suffix is added as it is, so its % stays a wildcard: a_b with the
                // suffix " H%" gives a\_b H%.
                if (c == '%' || c == '_' || c == '\\')
                    pattern.push_back('\\');
                pattern.push_back(c);
            }
            return pattern + suffix;
        }

        // The core's conditions compare columns with bare operators ("cnt_c >= 6 AND ...",
        // "gross = 'C6 H6'"): each becomes the built-in one, whatever search_path holds.
        std::string qualifiedOperators(const std::string& conditions)
        {
            // Compared with whole words, so >= is not taken for > followed by =. An operator
            // written without spaces around it is no word of its own and stays as it is.
            static const char* const operators[] = {"=", "<", ">", "<=", ">=", "<>", "!="};
            std::string result;
            size_t i = 0;
            while (i < conditions.size())
            {
                if (conditions[i] == '\'')
                {
                    // A literal, its quotes doubled inside.
                    size_t end = i + 1;
                    // A doubled quote is stepped over as a pair and a lone one ends the literal.
                    // The text inside is copied untouched, so an = within a literal is not
                    // rewritten. If no closing quote comes, end stops at the size and append
                    // copies what is left.
                    while (end < conditions.size() &&
                           (conditions[end] != '\'' || (end + 1 < conditions.size() && conditions[end + 1] == '\'')))
                        end += conditions[end] == '\'' ? 2 : 1;
                    result.append(conditions, i, end + 1 - i);
                    i = end + 1;
                    continue;
                }
                size_t end = i;
                while (end < conditions.size() && conditions[end] != ' ' && conditions[end] != '\'')
                    end++;
                // Only a space can leave the word empty here, since quotes are handled above.
                // Copying it moves i forward, without which the loop would not end.
                if (end == i)
                {
                    result.push_back(conditions[i++]);
                    continue;
                }
                const std::string word = conditions.substr(i, end - i);
                bool isOperator = false;
                for (const char* op : operators)
                    isOperator = isOperator || word == op;
                // "cnt_c >= 6" becomes "cnt_c OPERATOR(pg_catalog.>=) 6": the column and the
                // number pass through unchanged.
                result += isOperator ? "OPERATOR(pg_catalog." + word + ")" : word;
                i = end;
            }
            return result;
        }

        std::string searchName(int type)
        {
            velmor::Array<char> name;
            ZoltaPgCommon::getSearchTypeString(type, name, true);
            return name.size() > 0 ? name.ptr() : "";
        }

        const char* coreName(int strategy)
        {
            return zoltaPgCoreSearchName(strategy, true);
        }
    }

    // The table names are built from the member _indexName, which must stay declared before them
    // in the class, as members are initialized in declaration order. An index named mol starts
    // with mol_shadow and mol_shadow_hash; prepareQuery replaces these by names looked up from the
    // table OIDs.
    PexalPgSearchEngine::PexalPgSearchEngine(const char* indexName)
        : _indexName(indexName), _shadowTable(_indexName + "_shadow"), _hashTable(_indexName + "_shadow_hash")
    {
    }

    // Has to run before nextMatch and matchTarget, which branch on the search type set here. The
    // single mass comparisons are folded into MASS_SEARCH, so the later switches need one case for
    // them, and _prepareMassSearch reads the direction of each key itself.
    void PexalPgSearchEngine::prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan)
    {
        _searchType = _startQuery(index, scan);
        if (ZoltaPgMoleculeStrategy::isMass(_searchType))
            _searchType = ZoltaPgMoleculeStrategy::MASS_SEARCH;
        // Whether coordinates are needed depends on the query, so the answer kept for the previous
        // one is dropped.
        _needCoords = -1;
        // A negative type leaves nothing set up: nextMatch takes its default branch and returns no
        // row.
        if (_searchType < 0)
            return;

        unsigned int shadow = 0;
        unsigned int hash = 0;
        _shadowTableOids(index, shadow, hash);
        _shadowOid = shadow;
        switch (_searchType)
        {
        case ZoltaPgMoleculeStrategy::SUB:
        case ZoltaPgMoleculeStrategy::SMARTS:
            _prepareSubSearch(scan);
            break;
        case ZoltaPgMoleculeStrategy::EXACT:
            // Only the searches that build SQL need table names. They are renewed from the OIDs
            // before the prepare call, which puts them straight into its statement.
            _shadowTable = _qualifiedName(shadow);
            _hashTable = _qualifiedName(hash);
            _prepareExactSearch(scan);
            break;
        case ZoltaPgMoleculeStrategy::GROSS:
            _shadowTable = _qualifiedName(shadow);
            _prepareGrossSearch(scan);
            break;
        case ZoltaPgMoleculeStrategy::SIM:
            _prepareSimSearch(scan);
            break;
        case ZoltaPgMoleculeStrategy::MASS_SEARCH:
            _shadowTable = _qualifiedName(shadow);
            _prepareMassSearch(scan);
            break;
        default:
            throw Error("unsupported search type %d", _searchType);
        }
    }

    // Exact, gross and mass candidates come from the cursor opened by prepareQuery, substructure
    // and SMARTS ones from the fingerprint screen, similar rows from the section buffer. The
    // default branch also serves the negative type of a query without results.
    bool PexalPgSearchEngine::nextMatch(ZoltaPgItemPointer& heapTid)
    {
        switch (_searchType)
        {
        case ZoltaPgMoleculeStrategy::EXACT:
        case ZoltaPgMoleculeStrategy::GROSS:
        case ZoltaPgMoleculeStrategy::MASS_SEARCH:
            return _nextFromCursor(heapTid);
        case ZoltaPgMoleculeStrategy::SUB:
        case ZoltaPgMoleculeStrategy::SMARTS:
            return _nextScreened(heapTid);
        case ZoltaPgMoleculeStrategy::SIM:
            return _nextSimilar(heapTid);
        default:
            return false;
        }
    }

    // Gives only rows that _nextSimilar has already buffered, touching neither a section nor the
    // core. False means that the buffer is used up, not that the search is over: nextMatch has to
    // be called to go on to the next section.
    bool PexalPgSearchEngine::nextKnownMatch(ZoltaPgItemPointer& heapTid) noexcept
    {
        if (_searchType != ZoltaPgMoleculeStrategy::SIM || _nextSimilarRow >= _similarRows.size())
            return false;
        heapTid = _similarRows.ptr()[_nextSimilarRow++];
        return true;
    }

    void PexalPgSearchEngine::_setUpCoreMatch(int strategy, const char* query, const char* options)
    {
        // The temporary name lives until the end of this statement, so its pointer is valid
        // throughout the call.
        _core.pexalSetupMatch(searchName(strategy).c_str(), query, options);
    }

    void PexalPgSearchEngine::_coreQueryFingerprint(const char*& bytes, int& length)
    {
        _core.pexalGetQueryFingerprint(bytes, length);
    }

    // Apart from similarity, the answer is read from the core's present set-up, so it is right
    // only once _setUpCoreMatch has run for this query. The same strategy may or may not use the
    // tautomer rules.
    int PexalPgSearchEngine::_matchUses() const
    {
        if (_searchType == ZoltaPgMoleculeStrategy::SIM)
            return ZoltaPgConfigCheck::SIMILARITY;
        return zoltaTautomerSearchSetUp(_core) ? ZoltaPgConfigCheck::TAUTOMER_RULES : ZoltaPgConfigCheck::READING;
    }

    void PexalPgSearchEngine::_raise(const char* message) const
    {
        // The message goes through "%s" so that a percent sign in it is not read as a format.
        throw Error("%s", message);
    }

    void PexalPgSearchEngine::_prepareSubSearch(IndexScanDescData* scan)
    {
        _prepareScreenedSearch(scan, "'matchSub' or 'matchSmarts' functions",
                               "molecule search engine: can not set sub search context",
                               "molecule search engine: can not get sub query fingerprint");
    }

    void PexalPgSearchEngine::_prepareExactSearch(IndexScanDescData* scan)
    {
        // The core must be set up first, because both statement builders read the query back from
        // it, one as component hashes, the other as a gross formula. The rows they select are only
        // candidates, which _matchBinary checks.
        KeyRecord record;
        _setUpKeyMatch(scan, "'matchExact' ", "molecule search engine: can not set exact search context", false,
                       record);
        // The core, which reads the options without regard to case, says whether the
        // search became a tautomer one.
        _openCursor((zoltaTautomerSearchSetUp(_core) ? _tautomerQuery() : _hashQuery()).c_str(), _shadowOid);
    }

    // Joins the hash table once per component hash, up to the limit. For hash 17 with count 2 and
    // hash 42 with count 1, the statement asks for t0.ex_hash = 17, t0.f_count = 2, t1.ex_hash =
    // 42, t1.f_count = 1, all on one b_id, and sh.fragments = 3. When components are matched one
    // by one, the counts become >= and the fragment total is left out.
    std::string PexalPgSearchEngine::_hashQuery()
    {
        const char* hashLabel = "molecule search engine: error while getting hash";
        int components = 0;
        int unused = 0;
        // Index -1 asks for the number of component hashes; indexes from 0 give the count and the
        // value of each.
        labelledCall(hashLabel, [&] { _core.pexalGetHash(false, -1, components, unused); });
        const bool oneByOne = labelledCall("molecule search engine: error while getting need matching",
                                           [&] { return _core.pexalExactNeedComponentMatching(); });
        const int joined = components < MAX_JOINED_HASHES ? components : MAX_JOINED_HASHES;
        long long total = 0;
        std::string from = _shadowTable + " sh";
        std::string condition;
        // Holds only fixed text and numbers. Table names, whose length varies, are appended as
        // strings, so the buffer cannot cut them short.
        char part[256];
        for (int i = 0; i < components; i++)
        {
            int count = 0;
            int hash = 0;
            labelledCall(hashLabel, [&] { _core.pexalGetHash(false, i, count, hash); });
            // Summed before the limit is applied, because the fragment total has to cover the
            // unjoined components too: seven components of count 1 give five joins and a total of
            // 7.
            total += count;
            if (i >= joined)
                continue;
            from += ", " + _hashTable + " t" + std::to_string(i);
            if (i == 0)
                std::snprintf(part, sizeof(part), "sh.b_id OPERATOR(pg_catalog.=) t0.b_id");
            else
                std::snprintf(part, sizeof(part), " AND t%d.b_id OPERATOR(pg_catalog.=) t%d.b_id", i, i - 1);
            // Each joined table is tied to the one before it and the first to sh, so all
            // conditions speak of the same structure.
            condition += part;
            std::snprintf(part, sizeof(part), " AND t%d.ex_hash OPERATOR(pg_catalog.=) %d AND t%d.f_count %s %d", i,
                          hash, i, oneByOne ? "OPERATOR(pg_catalog.>=)" : "OPERATOR(pg_catalog.=)", count);
            condition += part;
        }
        if (!oneByOne)
        {
            std::snprintf(part, sizeof(part), "%ssh.fragments OPERATOR(pg_catalog.=) %lld",
                          condition.empty() ? "" : " AND ", total);
            condition += part;
        }
        std::string sql = "SELECT sh.b_id FROM " + from;
        // Without components and with one-by-one matching there is no condition at all, and each
        // shadow row becomes a candidate.
        if (!condition.empty())
            sql += " WHERE " + condition;
        return sql;
    }

    // Selects rows whose gross formula equals the query's or continues it with a hydrogen part. A
    // query gross of "C6 O" finds both "C6 O" and "C6 O H6", but not "C6 O2", since the pattern
    // requires " H" right after the text.
    std::string PexalPgSearchEngine::_tautomerQuery()
    {
        std::string gross;
        labelledCall("molecule search engine: error while constructing gross string", [&] {
            // The text is copied into a string at once, and a null result becomes an empty one,
            // because std::string cannot be built from null.
            const char* text = _core.pexalTauGetQueryGross();
            gross = text != nullptr ? text : "";
        });
        return "SELECT b_id FROM " + _shadowTable + " WHERE gross OPERATOR(pg_catalog.=) " + quoted(gross.c_str()) +
               " OR gross OPERATOR(pg_catalog.~~) " + quoted(likePattern(gross, " H%").c_str());
    }

    void PexalPgSearchEngine::_prepareGrossSearch(IndexScanDescData* scan)
    {
        KeyRecord record;
        _readQueries(scan, "'matchGross' ", record);
        // The two texts of the key go to the core as one query, separated by a space; the error
        // detail is given them separately.
        const std::string query = record.texts[0] + " " + record.texts[1];
        withDetail([&] { return zoltaPgFormulaDetail(record.texts[0], record.texts[1]); },
                   [&] {
                       labelledCall("molecule search engine: can not set gross search context",
                                    [&] { _core.pexalSetupMatch(coreName(ZoltaPgMoleculeStrategy::GROSS), query.c_str(), nullptr); });
                   },
                   ZOLTA_PG_FORMULA_HINT);
        _requireSameResults(ZoltaPgConfigCheck::READING);
        std::string conditions;
        labelledCall("molecule search engine: can not get gross conditions", [&] {
            const char* text = _core.pexalGrossGetConditions();
            conditions = text != nullptr ? text : "";
        });
        // _matchGross reads the formula by position as column 2, so the order of these columns
        // matters.
        std::string sql = "SELECT b_id, gross FROM " + _shadowTable;
        // When the core gives no conditions, the whole shadow table is read and _matchGross alone
        // decides.
        if (!conditions.empty())
            sql += " WHERE " + qualifiedOperators(conditions);
        _openCursor(sql.c_str(), _shadowOid);
    }

    // Turns the mass keys into one range condition that settles the search in SQL: matchTarget
    // accepts its rows without asking the core. Both bounds are strict, so a mass equal to a bound
    // is left out.
    void PexalPgSearchEngine::_prepareMassSearch(IndexScanDescData* scan)
    {
        _requireSameResults(ZoltaPgConfigCheck::READING);
        bool hasLower = false;
        bool hasUpper = false;
        float lower = 0;
        float upper = 0;
        for (int key = 0; key < _keyCount(scan); key++)
        {
            // The first key does not speak for the others, so each is checked; a mass key combined
            // with another kind of search is refused.
            const int strategy = _keyStrategy(scan, key);
            if (!ZoltaPgMoleculeStrategy::isMass(strategy))
                throw Error("unsupported search mass and other types");
            // Read as the row-by-row comparison reads it, so that both compare one float.
            const float value = zoltaPgReadMass(DatumGetCString(_keyArgument(scan, key)));
            if (strategy == ZoltaPgMoleculeStrategy::MASS_LESS)
            {
                upper = value;
                hasUpper = true;
            }
            else
            {
                lower = value;
                hasLower = true;
            }
        }
        // The stored mass is a real; the bound is written so that it reads back as the
        // same float and the comparison is the float comparison of the match functions.
        char part[128];
        std::string condition;
        if (hasLower)
        {
            // Nine significant digits are enough to bring back any float exactly: 180.156 is held
            // as 180.156005859375, written as 180.156006, and reads back as the same float. Fewer
            // digits could move the bound to a neighbouring float.
            std::snprintf(part, sizeof(part), "mass OPERATOR(pg_catalog.>) '%.9g'::pg_catalog.float4",
                          static_cast<double>(lower));
            condition += part;
        }
        if (hasUpper)
        {
            std::snprintf(part, sizeof(part), "%smass OPERATOR(pg_catalog.<) '%.9g'::pg_catalog.float4",
                          hasLower ? " AND " : "", static_cast<double>(upper));
            condition += part;
        }
        _openCursor(("SELECT b_id FROM " + _shadowTable + " WHERE " + condition).c_str(), _shadowOid);
    }

    void PexalPgSearchEngine::_prepareSimSearch(IndexScanDescData* scan)
    {
        // The bounds depend on the query and the buffered rows belong to the last one. Left in
        // place, _nextSimilar would reuse the old bounds and nextKnownMatch would hand out rows of
        // the earlier search.
        _boundCounts.clear();
        _lowerBounds.clear();
        _upperBounds.clear();
        _similarRows.clear();
        _nextSimilarRow = 0;
        KeyRecord record;
        _setUpKeyMatch(scan, "'matchSim' ", "molecule search engine: can not set sim search context", true, record, 4);
        const float lower = record.numbers[0];
        const float upper = record.numbers[1];
        // The rows are those the operator keeps row by row: lower <= score <= upper, both
        // inclusive, so that an empty range or a NaN bound keeps none. Every score lies in
        // [0, 1]; the core's bit-count formulas see the bounds cut to that range (they are
        // undefined beyond it), and each count's range is then made exact by the score.
        _similarLower = lower;
        _similarUpper = upper;
        // Written as a negation because a comparison with NaN is false: lower > upper would miss a
        // NaN bound.
        _similarNone = !(lower <= upper);
        // For bounds 0.8 and 1.5 the core gets 0.8 and 1, while _similarUpper stays 1.5 for the
        // comparison of scores.
        const float screenLower = std::min(std::max(lower, 0.0f), 1.0f);
        const float screenUpper = std::min(std::max(upper, 0.0f), 1.0f);
        if (!_similarNone)
            labelledCall("molecule search engine: can not get similarity min max bounds",
                         [&] { _core.pexalSimilaritySetMinMaxBounds(screenLower, screenUpper); });
        _takeQueryFingerprint("molecule search engine: can not get query fingerprint");
    }

    bool PexalPgSearchEngine::_nextSimilar(ZoltaPgItemPointer& heapTid)
    {
        // A similar structure needs no match of its record: the rows of a section are read
        // together once its counts are known.
        if (_nextSimilarRow < _similarRows.size())
        {
            heapTid = _similarRows[_nextSimilarRow++];
            return true;
        }
        // A negative section means that the scan has not begun. Later calls go on from the section
        // where the last one stopped.
        if (_currentSection < 0)
            _currentSection = _firstSection;
        const int queryBits = _queryBitCount();
        // A query without similarity bits is similar to nothing.
        if (queryBits == 0 || _similarNone)
            return false;
        while (_currentSection < _endSection)
        {
            // Checked once per section, so a cancel request is noticed even during a long run of
            // sections without a similar row.
            _checkInterrupts();
            // Rows are found by the section, so no single structure is current; matchTarget
            // accepts similar rows without looking at one.
            _currentStructure = -1;
            _index->getSectionStructures(_currentSection, _candidates);
            if (_candidates.hasBits())
            {
                const int largest = _index->readBitCounts(_currentSection, _bitCounts);
                const int structures = _bitCounts.size();
                // The bounds depend on a structure's bit count alone and not on the section:
                // they are asked for once per count, and again only for a section with larger
                // counts than any before.
                if (largest >= _boundCounts.size())
                {
                    // If the first section's largest count is 40, the arrays cover 0 to 40. A
                    // section with 35 reuses them; one with 52 has them rebuilt for 0 to 52. A bit
                    // count therefore serves directly as an index into the bounds.
                    _boundCounts.clear();
                    for (int t = 0; t <= largest; t++)
                        _boundCounts.push(t);
                    labelledCall("molecule search engine: error while getting similarity bounds array", [&] {
                        const int* lower = nullptr;
                        const int* upper = nullptr;
                        _core.pexalSimilarityGetBitMinMaxBoundsArray(_boundCounts.size(), _boundCounts.ptr(), lower,
                                                                     upper);
                        // Copied because _exactBounds corrects the bounds in place and later
                        // sections use them again.
                        _lowerBounds.copy(lower, _boundCounts.size());
                        _upperBounds.copy(upper, _boundCounts.size());
                        for (int t = 0; t <= largest; t++)
                            _exactBounds(t, queryBits);
                    });
                }
                // The fewest common bits that any structure may have and still be similar: a
                // structure shares at most its own bit count t with the query, so a t whose
                // lower bound exceeds t (or the query's bits, or its upper bound) admits none.
                int least = queryBits + 1;
                // With 50 query bits, if t = 30 allows 24 to 30 common bits and no other t allows
                // fewer, least becomes 24. If no t allows anything it stays at 51, more than the
                // query can share with any structure.
                for (int t = 0; t <= largest; t++)
                {
                    const int low = _lowerBounds[t] > 0 ? _lowerBounds[t] : 0;
                    if (low <= t && low <= queryBits && low <= _upperBounds[t] && low < least)
                        least = low;
                }
                // Every candidate's count of common bits, then those within its bounds; a
                // structure without a stored bit count cannot be bounded: it is no candidate.
                // Now and then the candidates that can no longer reach the least count go.
                _commonBits.reset(_candidates, queryBits);
                int group[ZoltaPgCommonBitCounter::GROUP];
                // Stops early once no candidate is left. With 50 query bits and a least of 24, a
                // structure with 13 common bits after 40 counted can reach only 23, so it can be
                // dropped before the last ten are read.
                for (int k = 0; k < queryBits && _commonBits.liveWords() > 0;)
                {
                    int count = 0;
                    // The inner loop advances k, so the last group may be smaller than the others;
                    // count passes its real size on.
                    for (; count < ZoltaPgCommonBitCounter::GROUP && k < queryBits; count++, k++)
                        group[count] = _queryBit(k);
                    _index->countFingerprints(_currentSection, group, count, _commonBits);
                    _commonBits.prune(least);
                }
                // Pruning compares with the least count of the whole section, so each survivor is
                // still held to the range for its own bit count. _candidates now holds only
                // similar structures.
                _commonBits.selectWithin(_bitCounts.ptr(), structures, _lowerBounds.ptr(), _upperBounds.ptr(),
                                         _boundCounts.size(), _candidates);
                _index->readHeapTids(_currentSection, _candidates, _similarRows);
                _nextSimilarRow = 0;
            }
            // Advanced before a row is returned: the buffer holds all the section's rows, and once
            // it is drained the next call must begin at the following section.
            _currentSection++;
            // A section without candidates leaves the old buffer as it was, already used up, so
            // the loop simply goes on.
            if (_nextSimilarRow < _similarRows.size())
            {
                heapTid = _similarRows[_nextSimilarRow++];
                return true;
            }
        }
        return false;
    }

    void PexalPgSearchEngine::_exactBounds(int targetBits, int queryBits)
    {
        // The formulas' bounds are rounded with some slack and may admit a count or two
        // whose score lies just outside; the score decides, as it does row by row. A
        // structure shares at most min(t, q) bits with the query; scores grow with the
        // common bits, so the counts within the bounds are one range.
        const int most = std::min(targetBits, queryBits);
        const auto within = [&](int common) {
            float score = 0;
            _core.pexalSimilarityScoreOf(common, targetBits, score);
            return _similarLower <= score && score <= _similarUpper;
        };
        // Starting at most + 1 is allowed, so that an empty range can be expressed. The first loop
        // widens downwards over counts the formula left out, the second moves up past counts whose
        // score is outside.
        int low = std::min(std::max(_lowerBounds[targetBits], 0), most + 1);
        while (low > 0 && within(low - 1))
            low--;
        while (low <= most && !within(low))
            low++;
        int high = std::min(std::max(_upperBounds[targetBits], low - 1), most);
        while (high < most && within(high + 1))
            high++;
        while (high >= low && !within(high))
            high--;
        // When no count fits, low ends at most + 1 and high at most. The range is then empty, and
        // the search for the least count skips it because low exceeds high.
        _lowerBounds[targetBits] = low;
        _upperBounds[targetBits] = high;
    }

    // Similar and mass rows were fully decided when they were selected. The others are still
    // candidates, and an unset search type is an error here, whereas nextMatch just returns no row
    // for it.
    bool PexalPgSearchEngine::matchTarget(int section, int structure)
    {
        switch (_searchType)
        {
        case ZoltaPgMoleculeStrategy::SIM:
        case ZoltaPgMoleculeStrategy::MASS_SEARCH:
            return true;
        case ZoltaPgMoleculeStrategy::SUB:
        case ZoltaPgMoleculeStrategy::EXACT:
        case ZoltaPgMoleculeStrategy::SMARTS:
            return _matchBinary(section, structure);
        case ZoltaPgMoleculeStrategy::GROSS:
            // Takes neither section nor structure: it judges the row on which the cursor stands,
            // so it must be called before the cursor moves on.
            return _matchGross();
        default:
            throw Error("internal error: undefined search type");
        }
    }

    bool PexalPgSearchEngine::_matchBinary(int section, int structure)
    {
        _ensureDictionary();
        _index->readCmfItem(section, structure, _cmf);
        // Asked once per query and kept as 0 or 1, so that the core is not called again for each
        // candidate.
        if (_needCoords < 0)
            _needCoords = labelledCall("molecule search engine: error while getting coordinates flag",
                                       [&] { return _core.pexalNeedCoords(); })
                              ? 1
                              : 0;
        // Coordinates are read only if the query needs them. Otherwise the buffer is cleared, so
        // the core gets null and length 0 instead of an earlier structure's coordinates.
        if (_needCoords > 0)
            _index->readXyzItem(section, structure, _xyz);
        else
            _xyz.clear();
        return _matchStored(section, structure, "molecule search engine: error while matching binary target", [&] {
                   return _core.pexalMatchTargetBinary(_cmf.ptr(), _cmf.size(), _xyz.size() > 0 ? _xyz.ptr() : nullptr,
                                                       _xyz.size());
               }) > 0;
    }

    bool PexalPgSearchEngine::_matchGross()
    {
        const char* label = "molecule search engine: error while matching gross target";
        const char* gross = _currentCursor()->getString(2);
        const int rc = labelledCall(label, [&] {
            return _core.pexalMatchTarget(gross, static_cast<int>(std::strlen(gross)));
        });
        // A positive result is a match and zero is none. A negative one is reported as a warning
        // and the row left out, so one bad row does not end the scan.
        if (rc >= 0)
            return rc > 0;
        zoltaPgReport(WARNING, "%s: %s", label, _core.warningText());
        return false;
    }
}
