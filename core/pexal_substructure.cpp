/*
 * Finds a query structure inside target molecules, with the query and the current target held as
 * members and one matcher reused across targets. Options come first, since loading a query checks
 * it against the 3D mode and the matcher copies the settings when it is made; then the query, then
 * targets from text or from stored records. Highlighting is put off until someone asks for the
 * found target, so a pending flag ties the matcher's last embedding to the molecule now in
 * _target. Code that replaces the query, the matcher or the target has to settle or cancel that
 * flag first.
 */
#include "pexal_substructure.h"

#include "base/buffer_scanner.h"
#include "base/profiling_system.h"
#include "formats/cmf_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule_search_support.h"
#include "output_layout.h"
#include "search/molecule_fingerprint_builder.h"
#include "search/query_molecule_aromatizer.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    PexalSubstructure::PexalSubstructure(ZoltaContext& context) : _context(context)
    {
    }

    PexalSubstructure::~PexalSubstructure() = default;

    // The settings are reset first, so nothing carries over from an earlier call, and null options
    // mean plain matching. Highlighting is switched off as well, so setHighlightingMode has to be
    // called afterwards. For example, "AFF 0.5" sets mode 1 with tolerance 0.5. A false return can
    // leave the settings partly filled.
    bool PexalSubstructure::parse(const char* options)
    {
        // The matcher takes the options when it is made.
        _dropMatcher();
        _mode3d = 0;
        _tolerance3d = 0;
        _resonance = false;
        _highlightingMode = false;
        if (options == nullptr)
            return true;

        BufferScanner scanner(options);
        Array<char> word;
        scanner.skipSpace();
        while (!scanner.isEOF())
        {
            scanner.readWord(word, nullptr);
            const std::string text(word.ptr());
            if (sameWord(text, "AFF") || sameWord(text, "CONF"))
            {
                // Only one 3D word is accepted, because both would write the same mode and
                // tolerance.
                if (_mode3d != 0)
                    return false;
                _mode3d = sameWord(text, "AFF") ? 1 : 2;
                scanner.skipSpace();
                _tolerance3d = scanner.readFloat();
            }
            else if (sameWord(text, "RES"))
                _resonance = true;
            else
                return false;
            scanner.skipSpace();
        }
        return true;
    }

    // Reads the mode that parse stored, so the options must be known before a query is loaded.
    void PexalSubstructure::_check3dQuery(QueryMolecule& query)
    {
        if (_mode3d != 0 && !BaseMolecule::hasCoord(query))
            throw Error("cannot do 3D match without XYZ in the query");
    }

    void PexalSubstructure::_setOrderedQuery(QueryMolecule& loaded, const Array<int>& order)
    {
        // The matcher refers to the query about to be replaced.
        _dropMatcher();
        _query.makeSubmolecule(loaded, order, nullptr);
        // Counted on the reordered copy, since counters made for the loaded molecule would follow
        // its old atom numbering.
        _queryCounters.calculate(_query);
    }

    // Throws away what was derived from the previous query: its fingerprint, its stereo flags and
    // the matcher set up with it.
    void PexalSubstructure::_queryChanged()
    {
        _queryFingerprintReady = false;
        _queryStereoKnown = false;
        _dropMatcher();
    }

    void PexalSubstructure::_dropMatcher()
    {
        // The last target keeps its highlighting for the output as if it had been made
        // during the search.
        _highlightFound();
        _matcher.reset();
    }

    // The flag is cleared in either case, so a second call does nothing and the embedding is
    // highlighted at most once.
    void PexalSubstructure::_highlightFound()
    {
        if (_highlightPending && _matcher != nullptr)
            _matcher->highlightFoundEmbedding();
        _highlightPending = false;
    }

    // Drops the cis-trans parity of bonds that end in an R-site. It calls itself for the fragments
    // of each R-group, so bonds inside nested fragments are treated alike; R-groups are numbered
    // from 1.
    void PexalSubstructure::_clearRSiteCisTrans(BaseMolecule& molecule)
    {
        for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
        {
            const Edge& edge = molecule.getEdge(e);
            if (molecule.isRSite(edge.beg) || molecule.isRSite(edge.end))
                molecule.cisTrans.setParity(e, 0);
        }
        MoleculeRGroups& rgroups = molecule.rgroups;
        for (int n = 1; n <= rgroups.getRGroupCount(); n++)
        {
            PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
            for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
                _clearRSiteCisTrans(fragments.at(f));
        }
    }

    void PexalSubstructure::loadQuery(const char* text)
    {
        BufferScanner scanner(text);
        QueryMolecule loaded;
        loadQueryMolecule(_context, scanner, loaded);
        _check3dQuery(loaded);
        _clearRSiteCisTrans(loaded);
        QueryMoleculeAromatizer::aromatizeBonds(loaded, AromaticityOptions());

        MoleculeAtomNeighbourhoodCounters counters;
        counters.calculate(loaded);
        // The counters of the loaded query decide the order in which its atoms are laid out in the
        // prepared copy.
        Array<int> order;
        counters.makeTranspositionForSubstructure(loaded, order);
        _setOrderedQuery(loaded, order);
        _queryChanged();
    }

    // Unlike loadQuery, this neither aromatizes the query nor clears cis-trans parities, and it
    // takes its atom order from the matcher's own makeTransposition. Resonance matching is turned
    // off at the end, even if the options asked for it.
    void PexalSubstructure::loadSMARTS(const char* text)
    {
        BufferScanner scanner(text);
        _context.checkStructureSize(scanner.length());
        SmilesLoader loader(scanner);
        _context.setSmilesLoaderOptions(loader);
        QueryMolecule loaded;
        loader.loadSMARTS(loaded);
        _check3dQuery(loaded);

        Array<int> order;
        MoleculeSubstructureMatcher::makeTransposition(loaded, order);
        _setOrderedQuery(loaded, order);
        _query.optimize();
        _queryChanged();
        _resonance = false;
    }

    void PexalSubstructure::loadTarget(Scanner& scanner)
    {
        // The pending embedding belongs to the molecule about to be overwritten; highlighted
        // later, it would mark atoms of the new target.
        _highlightPending = false;
        loadMolecule(_context, scanner, _target);
        // Must come before aromatization, which replaces the single and double bonds of aromatic
        // rings.
        _saveBondOrders();
        _target.aromatize(AromaticityOptions());
        _targetCounters.calculate(_target);
        Molecule::checkForConsistency(_target);
    }

    void PexalSubstructure::_saveBondOrders()
    {
        // Remembers the mode as it was when this target was read. If highlighting is switched on
        // later, the output then does not pick up bond orders saved from an earlier target.
        _bondOrdersSaved = _highlightingMode;
        if (_bondOrdersSaved)
            Molecule::saveBondOrders(_target, _savedBondOrders);
    }

    // One matcher serves every target of a query: it is set up with the query on the first
    // target and told of each later one, which the target member holds in turn.
    bool PexalSubstructure::_match()
    {
        // The cache is per target atom.
        _fragmentCache.clear();
        if (_matcher == nullptr)
        {
            // The matcher is bound to the _target member itself. Later targets are loaded into
            // that same object, so the matcher stays usable and only has to be told of the change.
            _matcher = std::make_unique<MoleculeSubstructureMatcher>(_target);
            _matcher->match3d = _mode3d;
            _matcher->rmsThreshold = _tolerance3d;
            _matcher->highlight = true;
            // Most candidates are never shown: getHighlightedMolecule highlights the one asked for.
            _matcher->deferHighlight = true;
            _matcher->usePiSystemsMatcher = _resonance;
            _matcher->setNeiCounters(&_queryCounters, &_targetCounters);
            _matcher->fragmentMatchCache = &_fragmentCache;
            _matcher->setQuery(_query);
        }
        else
            _matcher->targetChanged();
        MoleculeSubstructureMatcher& matcher = *_matcher;
        const bool found = timedEmbedding([&matcher] { return matcher.find(); });
        // After a miss the flag is false, and the target is written without highlighting.
        _highlightPending = found;
        return found;
    }

    bool PexalSubstructure::matchLoadedTarget()
    {
        return _match();
    }

    bool PexalSubstructure::matchBinary(const CompactRecord& record, Scanner* xyz)
    {
        _highlightPending = false;
        // Worked out once per query and kept until _queryChanged, as a search may run through many
        // records.
        if (!_queryStereoKnown)
        {
            _queryHasStereocenters = _query.stereocenters.size() > 0;
            _queryHasCisTrans = _query.cisTrans.exists();
            _queryStereoKnown = true;
        }
        {
            VELMOR_PROFILING_TIMER(cmfTimer, "match.cmf");
            CmfLoader& loader = _records.open(_context.compressionDictionary(), record);
            // Stereo data is read from the record only when the query has some to compare.
            loader.no_cis_trans = !_queryHasCisTrans;
            loader.no_stereocenters = !_queryHasStereocenters;
            loader.loadMolecule(_target);
            // Coordinates go through the loader that has just read the molecule, so this has to
            // follow loadMolecule.
            if (xyz != nullptr)
                loader.loadXyz(*xyz);
        }
        {
            VELMOR_PROFILING_TIMER(initTimer, "match.init_target");
            // The target is not aromatized on this path, so the bond orders saved are those of the
            // stored form.
            _saveBondOrders();
            _targetCounters.calculate(_target);
        }
        return _match();
    }

    void PexalSubstructure::loadBinaryTargetXyz(Scanner& xyz)
    {
        // A reader exists only after matchBinary has opened a record, and it is needed to assign
        // the coordinates to the atoms.
        if (_records.last() == nullptr)
            throw Error("no stored target was matched before its coordinates");
        _records.last()->loadXyz(xyz);
    }

    // Built on the first request after a query is loaded and kept for later ones; the resonance
    // option selects the fingerprint type.
    const Array<char>& PexalSubstructure::getQueryFingerprint()
    {
        if (!_queryFingerprintReady)
        {
            MoleculeFingerprintBuilder builder(_query, _context.fp_parameters);
            builder.parseFingerprintType(_resonance ? "sub-res" : "sub", true);
            builder.process();
            _queryFingerprint.copy(reinterpret_cast<const char*>(builder.get()),
                                   _context.fp_parameters.fingerprintSize());
            _queryFingerprintReady = true;
        }
        return _queryFingerprint;
    }

    // The loaded coordinates are written as they are: a target read without them is not
    // laid out here.
    void PexalSubstructure::getHighlightedMolecule(Array<char>& buffer)
    {
        // The held-back highlighting has to be applied before the target is written.
        _highlightFound();
        // Saved bond orders are passed only if the mode is on now and was on when the target was
        // read.
        writeHighlightedTarget(_target, _highlightingMode && _bondOrdersSaved ? &_savedBondOrders : nullptr,
                               &_context.ringDrawings(), buffer);
    }

    bool PexalSubstructure::needCoords()
    {
        return MoleculeSubstructureMatcher::needCoords(_mode3d, _query);
    }
}
