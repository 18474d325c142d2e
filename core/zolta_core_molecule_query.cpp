// ZoltaCore's molecule query accessors (what the index screens with), the highlighted
// target and the mass of a structure text.
#include <map>
#include <strings.h>

#include "base/buffer_scanner.h"
#include "descriptors/molecule_mass.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"
#include "molecule_search_type.h"
#include "pexal_context.h"
#include "template_expansion.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    // Lets a caller read back what the active molecule search holds: the query fingerprint and
    // hashes, similarity bounds and scores, and the highlighted target. Most answers come from one
    // matcher inside the PexalContext, picked by molecule_search_type, so a search has to be set
    // up first. Fingerprints, bound arrays and highlighted text are handed out as pointers into
    // the shared result buffer, so a caller must use or copy them before another call refills it.
    // The mass functions stand apart from the search: they load their own molecule from text and
    // need only a bound context.
    void ZoltaCore::pexalGetQueryFingerprint(const char*& bytes, int& length)
    {
        PexalContext& pexal = pexalContext();
        const Array<char>* fingerprint = nullptr;
        switch (molecule_search_type)
        {
        case NONE:
            throw ZoltaError("Undefined search type");
        case SUBSTRUCTURE:
            fingerprint = &pexal.substructure.getQueryFingerprint();
            break;
        case TAUTOMER:
            fingerprint = &pexal.tautomer.getQueryFingerprint();
            break;
        case SIMILARITY:
            fingerprint = &pexal.similarity.getQueryFingerprint();
            break;
        default:
            throw ZoltaError("Invalid search type");
        }
        // Copying into result gives the caller a pointer into this object's buffer and not into
        // the matcher's own array. The pointer is set by now, since the branches that do not set
        // it throw.
        result.copy(*fingerprint);
        bytes = result.ptr();
        length = result.size();
    }

    bool ZoltaCore::pexalNeedCoords()
    {
        // Only the substructure and exact matchers are asked, because their answer depends on the
        // query. NONE and GROSS have no case here and end in the default error.
        switch (molecule_search_type)
        {
        case SUBSTRUCTURE:
            return pexalContext().substructure.needCoords();
        case EXACT:
            return pexalContext().exact.needCoords();
        case TAUTOMER:
        case SIMILARITY:
            return false;
        default:
            throw ZoltaError("Invalid search type");
        }
    }

    bool ZoltaCore::pexalExactNeedComponentMatching()
    {
        return pexalContext().exact.needComponentMatching();
    }

    // An index of -1 asks how many hash entries there are; any other index asks for one entry. The
    // count output therefore has two meanings: the number of entries for -1, and that entry's own
    // count otherwise.
    int ZoltaCore::pexalGetHash(bool record, int index, int& count, int& hash)
    {
        if (record)
        {
            // The record helper fills an unsigned value, so it goes through a local and is cast to
            // the caller's int.
            unsigned int recordHash = 0;
            pexalGetRecordHash(index, count, recordHash);
            // With index -1 there is no single hash to report, and the caller's hash keeps its old
            // value.
            if (index != -1)
                hash = static_cast<int>(recordHash);
            return 1;
        }
        if (molecule_search_type != EXACT)
            throw ZoltaError("Hash is valid only for exact search type");
        const PexalHash& query = pexalContext().exact.getQueryHash();
        // This has to come before the range check, which would refuse -1 as a negative index.
        if (index == -1)
        {
            count = query.count;
            return 1;
        }
        // With 3 query entries, indexes 0 to 2 pass and 3 throws. With no entries, every index
        // except -1 throws.
        if (index < 0 || index >= query.count)
            throw ZoltaError("hash index %d out of range 0..%d", index, query.count - 1);
        count = query.elements[index].count;
        hash = query.elements[index].hash;
        return 1;
    }

    const char* ZoltaCore::pexalGrossGetConditions()
    {
        // Tested before the search type, so that an unbound session is reported as such and not as
        // a wrong type.
        if (bound_context == nullptr)
            throw ZoltaError("context not set");
        if (molecule_search_type != GROSS)
            throw ZoltaError("Search type must be 'GROSS'");
        return pexalContext().gross.getConditions();
    }

    const char* ZoltaCore::pexalTauGetQueryGross()
    {
        return pexalContext().tautomer.getQueryGross();
    }

    // Both bound lists share one block, all lower bounds first and all upper bounds after them.
    // For a count of 3, lower points at entries 0 to 2 and upper at entries 3 to 5. A count of 0
    // is accepted, even with a null list.
    void ZoltaCore::pexalSimilarityGetBitMinMaxBoundsArray(int count, const int* bitCounts, const int*& lower,
                                                           const int*& upper)
    {
        if (molecule_search_type != SIMILARITY)
            throw ZoltaError("Undefined search type");
        if (count < 0 || (count > 0 && bitCounts == nullptr))
            throw ZoltaError("invalid bit count list of %d entries", count);
        // Two ints per bit count; the size is checked before the buffer grows.
        if (count > (1 << 26))
            throw ZoltaError("invalid bit count list of %d entries", count);
        const PexalSimilarity& similarity = pexalContext().similarity;
        result.clear();
        // At the largest accepted count, 67108864, two 4-byte ints each come to 536870912 bytes,
        // which still fits the int that resize is given.
        result.resize(static_cast<int>(2 * count * sizeof(int)));
        int* bounds = reinterpret_cast<int*>(result.ptr());
        for (int i = 0; i < count; i++)
        {
            bounds[i] = similarity.getLowerBound(bitCounts[i]);
            bounds[count + i] = similarity.getUpperBound(bitCounts[i]);
        }
        lower = bounds;
        upper = bounds + count;
    }

    void ZoltaCore::pexalSimilarityGetScore(float& score)
    {
        if (molecule_search_type != SIMILARITY)
            throw ZoltaError("Undefined search type");
        score = pexalContext().similarity.getScore();
    }

    void ZoltaCore::pexalSimilarityScoreOf(int common, int targetBits, float& score)
    {
        if (molecule_search_type != SIMILARITY)
            throw ZoltaError("Undefined search type");
        // Works from the bit counts alone, so a caller can score a target without loading its
        // structure.
        score = pexalContext().similarity.scoreOf(static_cast<float>(common), targetBits);
    }

    void ZoltaCore::pexalSimilaritySetMinMaxBounds(float bottom, float top)
    {
        if (molecule_search_type != SIMILARITY)
            throw ZoltaError("Undefined search type");
        pexalContext().similarity.setBounds(bottom, top);
    }

    void ZoltaCore::pexalSetHighlightingMode(int mode)
    {
        if (bound_pexal == nullptr)
            throw ZoltaError("pexal_context not set");
        if (molecule_search_type == SUBSTRUCTURE)
            bound_pexal->substructure.setHighlightingMode(mode != 0);
        else if (molecule_search_type == TAUTOMER)
            bound_pexal->tautomer.setHighlightingMode(mode != 0);
        else
            throw ZoltaError("Unsupported search type in pexalSetHightlightingMode");
    }

    // The matcher that holds the target writes its highlighted form into result. Only the
    // substructure and tautomer searches offer this; other types throw.
    const char* ZoltaCore::pexalGetHighlightedMolecule()
    {
        if (bound_pexal == nullptr)
            throw ZoltaError("pexal_context not set");
        if (molecule_search_type == SUBSTRUCTURE)
            bound_pexal->substructure.getHighlightedMolecule(result);
        else if (molecule_search_type == TAUTOMER)
            bound_pexal->tautomer.getHighlightedMolecule(result);
        else
            throw ZoltaError("Unsupported search type in pexalGetHightlightedMolecule");
        // The caller gets a plain C string without a length, so the terminating zero has to be
        // added here.
        result.push(0);
        return result.ptr();
    }

    // Loads the text, expands template atoms and then computes the mass the specifier names. The
    // output is assigned only as the last step, so a failed load or an unknown specifier leaves
    // the caller's value unchanged. The structure is read before the specifier is looked at, so a
    // bad structure is reported first.
    void ZoltaCore::pexalMassD(const char* text, int length, const char* specifier, double& mass)
    {
        pexalCheckContext();
        if (length < 0)
            throw ZoltaError("negative data length %d", length);
        BufferScanner scanner(text, length);
        MoleculeAutoLoader loader(scanner);
        bound_context->setLoaderOptions(loader);
        // Stereo read from 3D coordinates cannot change a mass and can fail the load.
        loader.skip_3d_stereocenters = true;
        Molecule molecule;
        loader.loadMolecule(molecule);
        // Done before the calculator runs, so that all three kinds of mass are taken from the
        // expanded structure.
        expandTemplateAtoms(molecule);

        // An empty map means that no atomic weight is replaced. The calculator keeps only its
        // address, so the map must stay alive until the mass is computed.
        const std::map<int, double> noOverrides;
        MoleculeMass calculator;
        calculator.atomic_weight_overrides = &noOverrides;
        switch (massSpecifierKind(specifier))
        {
        case 0:
            mass = calculator.molecularWeight(molecule);
            break;
        case 1:
            mass = calculator.mostAbundantMass(molecule);
            break;
        default:
            mass = calculator.monoisotopicMass(molecule);
            break;
        }
    }

    // Maps the specifier, in any letter case, to 0, 1 or 2. Null and empty text both mean
    // molecular weight. The option check calls this too, just for the exception it throws on an
    // unknown word.
    int ZoltaCore::massSpecifierKind(const char* specifier)
    {
        if (specifier == nullptr || specifier[0] == 0 || strcasecmp(specifier, "molecular-weight") == 0)
            return 0;
        if (strcasecmp(specifier, "most-abundant-mass") == 0)
            return 1;
        if (strcasecmp(specifier, "monoisotopic-mass") == 0)
            return 2;
        throw ZoltaError("unknown mass specifier: %s", specifier);
    }

    void ZoltaCore::pexalMass(const char* text, int length, const char* specifier, float& mass)
    {
        // Computed in double and narrowed once at the end; if the computation throws, the caller's
        // float is not written.
        double value = 0;
        pexalMassD(text, length, specifier, value);
        mass = static_cast<float>(value);
    }
}
