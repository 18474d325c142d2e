/*
 * Matches molecules that may differ by tautomerism, either as whole structures or as a
 * substructure. The option parser fixes which of the two applies, and that choice decides the
 * class of the query object, so options must be parsed before the query is loaded. Targets then
 * arrive from text or from stored records, and a fresh matcher is set up with the context's rules
 * for each search. The data used to screen candidates is made from the query on first request: a
 * fingerprint for substructure, a gross formula for exact matching.
 */
#include "pexal_tautomer.h"

#include "base/buffer_scanner.h"
#include "descriptors/gross_formula.h"
#include "formats/cmf_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule_search_support.h"
#include "output_layout.h"
#include "search/molecule_fingerprint_builder.h"
#include "search/molecule_tautomer_matcher.h"
#include "search/query_molecule.h"
#include "search/query_molecule_aromatizer.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    PexalTautomer::PexalTautomer(ZoltaContext& context) : _context(context)
    {
        // Starts as a terminated empty text, so getQueryGross has a string to return before a
        // formula has been made.
        _queryGross.push(0);
    }

    PexalTautomer::~PexalTautomer() = default;

    // Returns false unless the first word is TAU, which lets a caller try other matchers on the
    // same options. The rule settings and the search mode then stay as they were, but highlighting
    // is already off.
    bool PexalTautomer::_parse(const char* options, bool substructure)
    {
        _highlightingMode = false;
        if (options == nullptr)
            return false;
        const std::vector<std::string> words = optionWords(options);
        if (words.empty() || !sameWord(words[0], "TAU"))
            return false;
        TautomerMethod method = TautomerMethod::BASIC;
        MoleculeTautomerMatcher::parseConditions(options, _ruleMask, _hyd, _ringChain, method, _inner);
        _substructure = substructure;
        return true;
    }

    bool PexalTautomer::parseSub(const char* options)
    {
        return _parse(options, true);
    }

    bool PexalTautomer::parseExact(const char* options)
    {
        return _parse(options, false);
    }

    void PexalTautomer::loadQuery(const char* text)
    {
        BufferScanner scanner(text);
        if (_substructure)
        {
            auto query = std::make_unique<QueryMolecule>();
            loadQueryMolecule(_context, scanner, *query);
            _query = std::move(query);
        }
        else
        {
            auto query = std::make_unique<Molecule>();
            loadMolecule(_context, scanner, *query);
            _query = std::move(query);
        }
        // The fingerprint or formula of the previous query must not be served for this one.
        _queryDataReady = false;
    }

    void PexalTautomer::_saveBondOrders()
    {
        // Kept per target, so switching the mode on after a load does not bring in bond orders of
        // an earlier molecule.
        _bondOrdersSaved = _highlightingMode;
        if (_bondOrdersSaved)
            Molecule::saveBondOrders(_target, _savedBondOrders);
    }

    void PexalTautomer::loadTarget(Scanner& scanner)
    {
        loadMolecule(_context, scanner, _target);
        // Saved before aromatization overwrites the input orders of ring bonds.
        _saveBondOrders();
        _target.aromatize(AromaticityOptions());
    }

    // The matcher lives for one call, so option changes take effect at the next search without any
    // reset.
    bool PexalTautomer::_match(bool highlight)
    {
        if (_query == nullptr)
            throw Error("no query loaded");
        MoleculeTautomerMatcher matcher(_target, _substructure);
        matcher.setRulesList(&_context.tautomer_rules);
        // The method of the options is not kept: RSMARTS is the one the cartridge runs.
        matcher.setRules(_ruleMask, _hyd, _ringChain, TautomerMethod::RSMARTS, _inner);
        matcher.setQuery(*_query);
        matcher.highlight = highlight;
        return matcher.find();
    }

    bool PexalTautomer::matchLoadedTarget()
    {
        return _match(true);
    }

    bool PexalTautomer::matchBinary(const CompactRecord& record)
    {
        CmfLoader& loader = _records.open(_context.compressionDictionary(), record);
        loader.loadMolecule(_target);
        _saveBondOrders();
        // Stored targets are searched without highlighting, whereas matchLoadedTarget asks for it.
        return timedEmbedding([this] { return _match(false); });
    }

    // Fills only what the current mode needs: the fingerprint for substructure, the formula for
    // exact matching. Without a query it returns and leaves the ready flag unset, so a later call
    // tries again.
    void PexalTautomer::_prepareQueryData()
    {
        if (_queryDataReady || _query == nullptr)
            return;
        if (_substructure)
        {
            QueryMolecule copy;
            // Works on a clone because aromatization changes bonds, and _match still hands the
            // loaded query to the matcher.
            copy.clone(*_query, nullptr, nullptr);
            QueryMoleculeAromatizer::aromatizeBonds(copy, AromaticityOptions());
            MoleculeFingerprintBuilder builder(copy, _context.fp_parameters);
            builder.parseFingerprintType("sub-tau", true);
            builder.process();
            _queryFingerprint.copy(reinterpret_cast<const char*>(builder.get()),
                                   _context.fp_parameters.fingerprintSize());
        }
        else
        {
            Array<int> gross;
            MoleculeGrossFormula::collect(*_query, gross);
            // Tautomers differ only in where their hydrogens sit.
            gross[1] = 0;
            MoleculeGrossFormula::toString(gross, _queryGross, false);
        }
        _queryDataReady = true;
    }

    const Array<char>& PexalTautomer::getQueryFingerprint()
    {
        _prepareQueryData();
        return _queryFingerprint;
    }

    const char* PexalTautomer::getQueryGross()
    {
        // In substructure mode no formula is made, so the text keeps its earlier content, empty at
        // first.
        _prepareQueryData();
        return _queryGross.ptr();
    }

    // The loaded coordinates are written as they are: a target read without them is not
    // laid out here.
    void PexalTautomer::getHighlightedMolecule(Array<char>& buffer)
    {
        // Null in place of the saved orders when the mode is off or was off while the target was
        // loaded.
        writeHighlightedTarget(_target, _highlightingMode && _bondOrdersSaved ? &_savedBondOrders : nullptr,
                               &_context.ringDrawings(), buffer);
    }
}
