/*
 * Turns one reaction text into its index record: hash, fingerprint and compact bytes. prepare()
 * first has _load() read and normalize the reaction, then derives all the parts from that one
 * object, so they agree on atom mapping and aromaticity. The parts stay in members for the
 * getters, and the compact bytes also go to the caller's output. context must be set beforehand,
 * since the loader options, fingerprint parameters and dictionary come from it.
 */
#include "tovan_index.h"


#include "base/array_output.h"
#include "base/output.h"
#include "base/scanner.h"
#include "formats/crf_saver.h"
#include "formats/reaction_auto_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "tovan_exact.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    TovanIndex::TovanIndex()
    {
        _hashHex.readString("", true);
    }

    // Defined here because the header only declares Reaction, and unique_ptr needs the complete
    // type to delete it.
    TovanIndex::~TovanIndex() = default;

    void TovanIndex::releaseStructure()
    {
        _reaction.reset();
    }

    // The hash and its hex text keep their values until the next prepare() or copyRecord().
    void TovanIndex::clear()
    {
        _fingerprint.clear();
        _crf.clear();
    }

    void TovanIndex::copyRecord(const TovanIndex& other)
    {
        _fingerprint.copy(other._fingerprint);
        _crf.copy(other._crf);
        _hash = other._hash;
        _hashHex.copy(other._hashHex);
    }

    void TovanIndex::prepare(Scanner& input, Output& output, std::mutex* lock)
    {
        _load(input);

        // The exact search compares this with its query hash: one computation serves both.
        _hash = skip_exact_hash ? 0 : TovanExact::calculateHash(*_reaction);
        ArrayOutput hex(_hashHex);
        // At least two digits, more when needed: 10 gives "0A", 0x1234 gives "1234". The cast
        // makes a negative hash print as its unsigned bit pattern.
        hex.printf("%02X", static_cast<unsigned>(_hash));
        hex.writeChar(0);

        // When skipped, _fingerprint keeps what it held, so a reused object needs clear() first.
        if (!skip_calculate_fp)
        {
            ReactionFingerprintBuilder builder(*_reaction, context->fp_parameters);
            builder.process();
            _fingerprint.copy(reinterpret_cast<const char*>(builder.get()), builder.size());
        }

        {
            // The mutex covers only the saver, which works with the context's dictionary; loading,
            // hashing and fingerprinting run outside it. With a null lock, guard owns nothing.
            std::unique_lock<std::mutex> guard;
            if (lock != nullptr)
                guard = std::unique_lock<std::mutex>(*lock);
            ArrayOutput out(_crf);
            CrfSaver saver(context->compressionDictionary(), out);
            saver.saveReaction(*_reaction);
        }
        output.writeArray(_crf);
    }

    void TovanIndex::_load(Scanner& input)
    {
        // Made at first use: the records kept for parallel preparation never load one.
        if (!_reaction)
            _reaction = std::make_unique<Reaction>();
        Reaction& rxn = *_reaction;
        rxn.clear();
        ReactionAutoLoader loader(input);
        context->setReactionLoaderOptions(loader);
        loader.loadReaction(rxn);

        for (int i = rxn.begin(); i != rxn.end(); i = rxn.next(i))
            rxn.getMolecule(i).clearSGroups();
        Reaction::checkForConsistency(rxn);

        ReactionAutomapper automapper(rxn);
        automapper.checkMapping(true, false, true);

        // Must come before the record parts are derived: matchBinary() in the substructure matcher
        // takes stored reactions as already aromatic and does not repeat this step.
        AromaticityOptions options;
        rxn.aromatize(options);
    }
}
