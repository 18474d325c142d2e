/*
 * Decides whether a target equals a query molecule under conditions parsed from an options text.
 * The conditions have to be parsed first, because loading the query already reads the stereo flag
 * and matching later reads the same set. Queries and text targets are aromatized as they load,
 * while a binary record is matched as decoded. The query's component hash list is computed at load
 * time, ready for narrowing the candidates.
 */
#include "pexal_exact.h"

#include <cctype>
#include <string>

#include "base/buffer_scanner.h"
#include "formats/cmf_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule_search_support.h"
#include "pexal_index.h"
#include "search/molecule_exact_matcher.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    PexalExact::PexalExact(ZoltaContext& context) : _context(context)
    {
    }

    PexalExact::~PexalExact() = default;

    bool PexalExact::parse(const char* options)
    {
        if (options == nullptr)
        {
            MoleculeExactMatcher::parseConditions("", _conditions, _tolerance);
            return true;
        }
        std::string upper(options);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The search is in upper case and anywhere in the text, so "tau" is refused as well.
        // Returning here leaves the conditions and tolerance of the previous call in place.
        if (upper.find("TAU") != std::string::npos)
            return false;
        MoleculeExactMatcher::parseConditions(options, _conditions, _tolerance);
        return true;
    }

    void PexalExact::loadQuery(const char* text)
    {
        BufferScanner scanner(text);
        loadMolecule(_context, scanner, _query);
        Molecule::checkForConsistency(_query);
        _query.aromatize(AromaticityOptions());
        // Ring bonds have no meaningful cis-trans parity to compare.
        if ((_conditions & MoleculeExactMatcher::CONDITION_STEREO) != 0)
            for (int e = _query.edgeBegin(); e != _query.edgeEnd(); e = _query.edgeNext(e))
                if (_query.getBondTopology(e) == TOPOLOGY_RING)
                    _query.cisTrans.setParity(e, 0);
        calculateHash(_query, _queryHash);
    }

    void PexalExact::loadTarget(Scanner& scanner)
    {
        loadMolecule(_context, scanner, _target);
        Molecule::checkForConsistency(_target);
        _target.aromatize(AromaticityOptions());
    }

    bool PexalExact::_match()
    {
        MoleculeExactMatcher matcher(_query, _target);
        matcher.conditionFlags = _conditions;
        matcher.rmsLimit = _tolerance;
        return matcher.find();
    }

    bool PexalExact::matchLoadedTarget()
    {
        return _match();
    }

    bool PexalExact::matchBinary(const CompactRecord& record, Scanner* xyz)
    {
        CmfLoader& loader = _records.open(_context.compressionDictionary(), record);
        loader.loadMolecule(_target);
        // The coordinates are read by the loader that has just decoded the molecule, so this has
        // to follow loadMolecule.
        if (xyz != nullptr)
            loader.loadXyz(*xyz);
        return _match();
    }

    bool PexalExact::needComponentMatching() const
    {
        return (_conditions & MoleculeExactMatcher::CONDITION_FRAGMENTS) == 0;
    }

    bool PexalExact::needCoords() const
    {
        return (_conditions & MoleculeExactMatcher::CONDITION_3D) != 0;
    }

    void PexalExact::calculateHash(Molecule& molecule, PexalHash& hash)
    {
        // One computation for queries and prepared records, so that their lists agree.
        Array<PexalIndex::HashEntry> entries;
        PexalIndex::calculateHash(molecule, entries);
        // Entries are overwritten in place and the array never shrinks: after a list of 3, a list
        // of 1 leaves three elements but a count of 1.
        hash.count = 0;
        for (int i = 0; i < entries.size(); i++)
        {
            if (hash.elements.size() <= hash.count)
                hash.elements.push(PexalHashElement{0, 0});
            // The cast turns large unsigned hashes negative, 0xFFFFFFFF into -1 for example; equal
            // hashes stay equal, but their order is not kept.
            hash.elements[hash.count] = PexalHashElement{entries[i].count, static_cast<int>(entries[i].hash)};
            hash.count++;
        }
    }
}
