/*
 * Matches one kept reaction query against a series of targets. A query from plain text or SMARTS
 * goes through _prepareQuery(), which leaves a transposed query and its neighbour counters; a
 * target from text or compact bytes is loaded into one reused reaction with counters of its own.
 * matchLoadedTarget() joins the two sides, so a query and a target must be loaded before it.
 * Whatever changes a molecule's bonds has to run before its counters are calculated.
 */
#include "tovan_substructure.h"

#include <cctype>

#include "base/buffer_scanner.h"
#include "formats/crf_loader.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction/reaction_atom_neighbourhood_counters.h"
#include "reaction/reaction_automapper.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "reaction/reaction_substructure_matcher.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    TovanSubstructure::TovanSubstructure(ZoltaContext& context)
        : _context(context), _query(std::make_unique<QueryReaction>()), _target(std::make_unique<Reaction>()),
          _queryCounters(std::make_unique<ReactionAtomNeighbourhoodCounters>()),
          _targetCounters(std::make_unique<ReactionAtomNeighbourhoodCounters>())
    {
    }

    TovanSubstructure::~TovanSubstructure() = default;

    bool TovanSubstructure::parse(const char* options)
    {
        // Reset even when the text is then refused, so highlighting has to be switched on after
        // parse() and before a target is loaded.
        highlighting = false;
        // No option word is known: anything but blanks is refused, as the molecule
        // substructure search refuses a word it does not know.
        if (options == nullptr)
            return true;
        for (const char* p = options; *p != 0; p++)
            if (!std::isspace(static_cast<unsigned char>(*p)))
                return false;
        return true;
    }

    void TovanSubstructure::loadQuery(const char* text, int length)
    {
        BufferScanner scanner(text, length);
        ReactionAutoLoader loader(scanner);
        _context.setReactionLoaderOptions(loader);
        QueryReaction source;
        loader.loadQueryReaction(source);
        _prepareQuery(source, true);
        // Set only after the query is in place. If loading throws, the flag still describes the
        // previous query, which is still the one kept.
        _smarts = false;
    }

    void TovanSubstructure::loadSMARTS(const char* text, int length)
    {
        _context.checkStructureSize(length);
        BufferScanner scanner(text, length);
        RSmilesLoader loader(scanner);
        // Has to be set before loading, as it governs how the text is read.
        loader.smarts_mode = true;
        QueryReaction source;
        loader.loadQueryReaction(source);
        // SMARTS states its own aromaticity.
        _prepareQuery(source, false);
        _smarts = true;
    }

    // Built aside and swapped in, so a query that fails half-way leaves the previous one whole.
    void TovanSubstructure::_prepareQuery(QueryReaction& source, bool aromatize)
    {
        // source is a local of the caller and is gone after loading, so the kept query is a
        // separate object.
        auto query = std::make_unique<QueryReaction>();
        query->makeTransposedForSubstructure(source);
        ReactionAutomapper automapper(*query);
        automapper.checkMapping(true, false, true);
        if (aromatize)
            query->aromatize(AromaticityOptions());
        auto counters = std::make_unique<ReactionAtomNeighbourhoodCounters>();
        // Counted after aromatization, as on the target side, so that both sets of counters
        // describe the same kind of bonds.
        counters->calculate(*query);
        // Nothing is replaced until all the steps above have succeeded. Query and counters change
        // together, and the fingerprint of the old query is marked stale.
        _query = std::move(query);
        _queryCounters = std::move(counters);
        _fingerprintReady = false;
    }

    void TovanSubstructure::loadTarget(const char* text, int length)
    {
        BufferScanner scanner(text, length);
        ReactionAutoLoader loader(scanner);
        _context.setReactionLoaderOptions(loader);
        loader.loadReaction(*_target);
        // Taken before aromatize() changes the bonds: a ring drawn with alternating single and
        // double bonds can then be handed back as drawn.
        _saveBondOrders();
        ReactionAutomapper automapper(*_target);
        automapper.checkMapping(true, false, true);
        _target->aromatize(AromaticityOptions());
        _targetCounters->calculate(*_target);
    }

    bool TovanSubstructure::matchLoadedTarget()
    {
        ReactionSubstructureMatcher matcher(*_target);
        // The match is marked whatever highlighting says; that flag decides only whether the bond
        // orders are kept.
        matcher.highlight_match = true;
        matcher.setNeiCounters(_queryCounters.get(), _targetCounters.get());
        matcher.setQuery(*_query);
        // Follows the way the current query was loaded: on after loadSMARTS(), off after
        // loadQuery().
        matcher.smarts_aam_check = _smarts;
        return matcher.find();
    }

    bool TovanSubstructure::matchBinary(const char* crf, int length)
    {
        BufferScanner scanner(crf, length);
        // Needs the dictionary the record was saved with; TovanIndex::prepare() takes it from its
        // context in the same way.
        CrfLoader loader(_context.compressionDictionary(), scanner);
        loader.loadReaction(*_target);
        // The orders kept here are those of the stored form, which is already aromatic, not those
        // of the text it was prepared from.
        _saveBondOrders();
        // The stored form was checked and aromatized when the record was prepared.
        _targetCounters->calculate(*_target);
        return matchLoadedTarget();
    }

    // Built at the first request after a query change. The reference is to a member, so its
    // content changes when a later query's fingerprint is built.
    const Array<char>& TovanSubstructure::getQueryFingerprint()
    {
        if (!_fingerprintReady)
        {
            ReactionFingerprintBuilder builder(*_query, _context.fp_parameters);
            builder.parseFingerprintType("sub", true);
            builder.process();
            _queryFingerprint.copy(reinterpret_cast<const char*>(builder.get()), builder.size());
            // Set last, so a build that throws is tried again at the next call.
            _fingerprintReady = true;
        }
        return _queryFingerprint;
    }

    // Call this after matching. The restored orders replace the aromatic ones that the target
    // counters were calculated from.
    Reaction& TovanSubstructure::getHighlightedTarget()
    {
        if (_bondOrdersSaved)
        {
            Reaction::loadBondOrders(*_target, _targetBondOrders);
            // The orders are put back once per loaded target; further calls return the reaction as
            // it stands.
            _bondOrdersSaved = false;
        }
        return *_target;
    }

    void TovanSubstructure::_saveBondOrders()
    {
        // Records the mode at load time. With highlighting off the flag becomes false, so orders
        // left from an earlier target are not applied to this one.
        _bondOrdersSaved = highlighting;
        if (highlighting)
            Reaction::saveBondOrders(*_target, _targetBondOrders);
    }
}
