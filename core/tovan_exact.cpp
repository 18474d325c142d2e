/*
 * Compares a query reaction with targets under a set of condition flags and computes the hash that
 * narrows the candidates. setParameters has to come before loadQuery, which consults the flags to
 * decide whether ring parities are cleared; each match then reads them again. Queries and text
 * targets go through the same loading steps, while matchBinary fills the target straight from a
 * compact record. The target object is reused from match to match, whereas the query is replaced
 * as a whole.
 */
#include "tovan_exact.h"

#include <strings.h>

#include <cctype>

#include "base/buffer_scanner.h"
#include "base/cancellation_poll.h"
#include "formats/crf_loader.h"
#include "formats/reaction_auto_loader.h"
#include "graph/subgraph_hash.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/reaction_automapper.h"
#include "reaction/reaction_exact_matcher.h"
#include "pexal_index.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        struct FlagWord
        {
            const char* word;
            int bits;
        };

        // NONE and ALL are missing here because setParameters handles them before it looks a word
        // up. The same table serves the negative form, searched with the text behind the minus.
        const FlagWord FLAG_WORDS[] = {
            {"ELE", ReactionExactMatcher::CONDITION_ELE}, {"MAS", ReactionExactMatcher::CONDITION_MAS},
            {"STE", ReactionExactMatcher::CONDITION_STE}, {"AAM", ReactionExactMatcher::CONDITION_AAM},
            {"RCT", ReactionExactMatcher::CONDITION_RCT},
        };

        const FlagWord* findFlag(const char* word)
        {
            for (const FlagWord& flag : FLAG_WORDS)
                if (strcasecmp(word, flag.word) == 0)
                    return &flag;
            return nullptr;
        }

        bool isBlank(const char* text)
        {
            for (; *text != 0; text++)
                if (!isspace(static_cast<unsigned char>(*text)))
                    return false;
            return true;
        }

        // A step that throws may leave reaction partly changed, so a caller that wants to keep its
        // old one passes a fresh object, as loadQuery does.
        void loadChecked(ZoltaContext& context, const char* text, int length, Reaction& reaction)
        {
            BufferScanner scanner(text, length);
            ReactionAutoLoader loader(scanner);
            context.setReactionLoaderOptions(loader);
            loader.loadReaction(reaction);
            Reaction::checkForConsistency(reaction);
            // Prepared index records get their reacting centres from the mapping; queries and
            // text targets get them the same way, so that RCT compares alike on every path.
            ReactionAutomapper automapper(reaction);
            automapper.checkMapping(true, false, true);
            reaction.aromatize(AromaticityOptions());
        }
    }

    TovanExact::TovanExact(ZoltaContext& context)
        : _context(context), _query(std::make_unique<Reaction>()), _target(std::make_unique<Reaction>())
    {
    }

    TovanExact::~TovanExact() = default;

    void TovanExact::setParameters(const char* options)
    {
        if (options == nullptr)
            options = "";
        // Blank text is not the same as NONE: it sets every condition, while NONE sets none.
        if (isBlank(options))
        {
            _flags = ReactionExactMatcher::CONDITION_ALL;
            return;
        }

        // Words are applied from left to right to an empty set. "ELE MAS" ends with those two
        // conditions, "ALL -MAS" sets all of them and then clears one, and "-MAS" alone clears a
        // bit that was not set and ends with 0.
        int flags = 0;
        bool none = false;
        bool all = false;
        int otherWords = 0;
        BufferScanner scanner(options);
        Array<char> word;
        while (true)
        {
            scanner.skipSpace();
            if (scanner.isEOF())
                break;
            scanner.readWord(word, nullptr);
            const char* text = word.ptr();
            // NONE is not counted among the other words, so a repeated NONE is accepted.
            if (strcasecmp(text, "NONE") == 0)
            {
                if (all)
                    throw Error("%s", "NONE conflicts with ALL");
                none = true;
                continue;
            }
            otherWords++;
            if (strcasecmp(text, "ALL") == 0)
            {
                if (none)
                    throw Error("%s", "ALL conflicts with NONE");
                all = true;
                flags = ReactionExactMatcher::CONDITION_ALL;
            }
            else if (const FlagWord* flag = findFlag(text))
            {
                if (all)
                    throw Error("%s", "only negative flags are allowed together with ALL");
                flags |= flag->bits;
            }
            else if (text[0] == '-' && findFlag(text + 1) != nullptr)
                flags &= ~findFlag(text + 1)->bits;
            else
                throw Error("unknown token %s", text);
        }
        // Catches what the checks in the loop do not look for, in either order: both "ELE NONE"
        // and "NONE -ELE" get here with otherWords at 1 and fail.
        if (none && otherWords > 0)
            throw Error("%s", "no flags are allowed together with NONE");
        // Assigned only after the whole text has been accepted, so options that throw leave the
        // earlier flags in force.
        _flags = none ? 0 : flags;
    }

    void TovanExact::loadQuery(const char* text, int length)
    {
        // Read aside: a query that fails leaves the previous one whole.
        auto query = std::make_unique<Reaction>();
        loadChecked(_context, text, length, *query);
        // Decided once, at load time, and on the query alone. If a later setParameters switches
        // STE on, the parities of a query already loaded are not cleared until it is loaded again.
        if (_flags & ReactionExactMatcher::CONDITION_STE)
        {
            // Ring bonds are compared without their cis-trans parity.
            for (int i = query->begin(); i < query->end(); i = query->next(i))
            {
                Molecule& molecule = query->getMolecule(i);
                for (int bond = molecule.edgeBegin(); bond < molecule.edgeEnd(); bond = molecule.edgeNext(bond))
                    if (molecule.getBondTopology(bond) == TOPOLOGY_RING)
                        molecule.cisTrans.setParity(bond, 0);
            }
        }
        // Computed before the query is handed over: if the hash is cancelled and throws, the old
        // query and the old hash still belong together.
        _queryHash = calculateHash(*query);
        _query = std::move(query);
    }

    void TovanExact::loadTarget(const char* text, int length)
    {
        // Read straight into the reused object, unlike the query, so matchLoadedTarget should
        // follow only a load that ran through.
        loadChecked(_context, text, length, *_target);
    }

    bool TovanExact::matchLoadedTarget()
    {
        // A new matcher for each call picks up the current flags and carries nothing over from the
        // last search.
        ReactionExactMatcher matcher(*_query, *_target);
        matcher.flags = _flags;
        return matcher.find();
    }

    bool TovanExact::matchBinary(const char* crf, int length)
    {
        BufferScanner scanner(crf, length);
        CrfLoader loader(_context.compressionDictionary(), scanner);
        // No consistency check, mapping check or aromatization is called on this path, so whoever
        // writes a record must have prepared the reaction beforehand.
        loader.loadReaction(*_target);
        return matchLoadedTarget();
    }

    int TovanExact::calculateHash(Reaction& reaction)
    {
        // Unsigned, because its overflow wraps by definition while a signed one is undefined:
        // 4000000000 + 500000000 gives 205032704. A sum does not depend on the order of the
        // molecules, nor does it tell reactants from products, so equal hashes only make a
        // candidate and the matcher has to decide.
        unsigned int hash = 0;
        // Asked once per molecule: the subgraph hash of a small one never polls.
        CancellationPoll cancellation;
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
        {
            if (cancellation.cancelled())
                throw Error("hash calculation has been cancelled: %s", cancellation.message());
            Molecule& molecule = reaction.getMolecule(i);
            Array<int> heavyAtoms;
            // Atomic number 1 is hydrogen. A molecule made of nothing else leaves an empty list,
            // and its empty submolecule is still hashed and added.
            for (int atom = molecule.vertexBegin(); atom < molecule.vertexEnd(); atom = molecule.vertexNext(atom))
                if (molecule.getAtomNumber(atom) != 1)
                    heavyAtoms.push(atom);
            Molecule heavy;
            heavy.makeSubmolecule(molecule, heavyAtoms, nullptr);
            SubgraphHash subgraphHash(heavy);
            // A pass for every atom, bounded as a molecule's hash is (PexalIndex).
            if (subgraphHash.max_iterations > PexalIndex::MAX_HASH_PASSES)
                subgraphHash.max_iterations = PexalIndex::MAX_HASH_PASSES;
            hash += subgraphHash.getHash();
        }
        // Sums above the int range come out negative, 4000000000 as -294967296, so a negative hash
        // is an ordinary value and no error sign.
        return static_cast<int>(hash);
    }
}
