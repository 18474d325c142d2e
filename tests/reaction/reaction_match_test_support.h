// Helpers of the reaction matcher and fingerprint tests: reading reactions and query
// reactions from reaction SMILES and SMARTS the way the cartridge prepares them, and
// setting the per-atom and per-bond reaction marks that reaction SMILES cannot carry.
// Header only: every tests/reaction/*.cpp is its own program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/reaction_smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"

namespace reaction_match_test
{
    using namespace velmor;

    inline std::unique_ptr<Reaction> target(const std::string& text)
    {
        auto rxn = std::make_unique<Reaction>();
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        RSmilesLoader loader(scanner);
        loader.loadReaction(*rxn);
        rxn->aromatize(AromaticityOptions());
        return rxn;
    }

    // SMARTS keeps its own aromaticity; a SMILES query is aromatized like a target.
    inline std::unique_ptr<QueryReaction> query(const std::string& text, bool smarts)
    {
        auto rxn = std::make_unique<QueryReaction>();
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        RSmilesLoader loader(scanner);
        loader.smarts_mode = smarts;
        loader.loadQueryReaction(*rxn);
        if (!smarts)
            rxn->aromatize(AromaticityOptions());
        return rxn;
    }

    // The index of the ordinal-th molecule (from 0) of a side.
    inline int moleculeOf(BaseReaction& rxn, int side, int ordinal)
    {
        for (int i = rxn.sideBegin(side); i < rxn.sideEnd(); i = rxn.sideNext(side, i))
            if (ordinal-- == 0)
                return i;
        return -1;
    }

    // One reaction mark: on the query or the target, a molecule named by side and ordinal,
    // and an atom or bond index in reading order.
    struct Mark
    {
        enum Kind
        {
            CENTRE,      // bond reacting-centre flag
            INVERSION,   // atom inversion flag
            EXACT,       // atom exact-change flag
            IGNORABLE    // query atom's ignorable-mapping flag
        };
        bool onQuery;
        int side;
        int ordinal;
        Kind kind;
        int index;
        int value;
    };

    inline void applyMark(BaseReaction& rxn, const Mark& mark)
    {
        const int molecule = moleculeOf(rxn, mark.side, mark.ordinal);
        switch (mark.kind)
        {
        case Mark::CENTRE:
            rxn.getReactingCenterArray(molecule)[mark.index] = mark.value;
            break;
        case Mark::INVERSION:
            rxn.getInversionArray(molecule)[mark.index] = mark.value;
            break;
        case Mark::EXACT:
            rxn.getExactChangeArray(molecule)[mark.index] = mark.value;
            break;
        case Mark::IGNORABLE:
            rxn.asQueryReaction().getIgnorableAAMArray(molecule)[mark.index] = mark.value;
            break;
        }
    }

    inline void applyMarks(BaseReaction& rxn, const std::vector<Mark>& marks, bool onQuery)
    {
        for (const Mark& mark : marks)
            if (mark.onQuery == onQuery)
                applyMark(rxn, mark);
    }
}
