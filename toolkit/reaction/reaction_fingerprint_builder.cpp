/*
 * Computes a reaction's fingerprint by running the molecule fingerprint builder over each reactant
 * and product and ORing the bytes into one zeroed buffer. parseFingerprintType turns a type name
 * into skip flags, process hands those flags to each molecule builder and fills the buffer, and
 * the getters read from it. Both the offsets and the total length come from the size helpers,
 * which depend on the parameters alone, so skipping a part does not shorten the result.
 */
#include "reaction/reaction_fingerprint_builder.h"

#include <strings.h>

#include "molecule/base_molecule.h"
#include "reaction/base_reaction.h"
#include "search/molecule_fingerprint_builder.h"

namespace velmor
{
    ReactionFingerprintBuilder::ReactionFingerprintBuilder(BaseReaction& reaction,
                                                           const MoleculeFingerprintParameters& parameters)
        : _reaction(reaction), _parameters(parameters)
    {
    }

    void ReactionFingerprintBuilder::parseFingerprintType(const char* type, bool isQuery)
    {
        // The skip flags below are only raised, never lowered: "sim" followed by "sub" on the same
        // builder would leave all three set.
        query = isQuery;
        if (type == nullptr || *type == 0 || strcasecmp(type, "sim") == 0)
        {
            skip_ext = true;
            skip_ord = true;
        }
        else if (strcasecmp(type, "sub") == 0)
            skip_sim = true;
        else if (strcasecmp(type, "full") == 0)
        {
            // For a plain reaction "full" raises no skip flag, so with the defaults each part is
            // built.
            if (isQuery)
                throw Error("%s", "there can not be 'full' fingerprint of a query reaction");
        }
        else
            throw Error("unknown molecule fingerprint type: %s", type);
    }

    int ReactionFingerprintBuilder::_subSize() const
    {
        return _parameters.extSize() + 8 * _parameters.ord_qwords;
    }

    int ReactionFingerprintBuilder::_simSize() const
    {
        return 8 * _parameters.sim_qwords;
    }

    void ReactionFingerprintBuilder::process()
    {
        const int sub = _subSize();
        const int sim = _simSize();
        _result.clear();
        // The zero fill is needed because process only ORs into the buffer. With sub = 67 and sim
        // = 64 it holds 262 bytes, and the four parts start at 0, 67, 134 and 198.
        _result.expandFill(2 * sub + 2 * sim, 0);

        // Side bit, then where its two parts go.
        const int sides[2][3] = {{BaseReaction::REACTANT, 0, 2 * sub}, {BaseReaction::PRODUCT, sub, 2 * sub + sim}};
        for (const auto& side : sides)
            for (int i = _reaction.sideBegin(side[0]); i < _reaction.sideEnd(); i = _reaction.sideNext(side[0], i))
            {
                // One molecule builder at a time: each holds a fragment enumeration's state.
                MoleculeFingerprintBuilder builder(_reaction.getBaseMolecule(i), _parameters);
                builder.query = query;
                builder.skip_ord = skip_ord;
                builder.skip_sim = skip_sim;
                builder.skip_ext = skip_ext;
                builder.skip_tau = true;
                builder.skip_any_atoms = true;
                builder.skip_any_bonds = true;
                builder.skip_any_atoms_bonds = true;
                builder.process();

                const unsigned char* bytes = builder.get();
                // ORing makes the result independent of the order of the molecules on a side, and
                // a repeated molecule adds nothing.
                for (int k = 0; k < sub; k++)
                    _result[side[1] + k] |= bytes[k];
                const unsigned char* simBytes = builder.getSim();
                for (int k = 0; k < sim; k++)
                    _result[side[2] + k] |= simBytes[k];
            }
    }

    const unsigned char* ReactionFingerprintBuilder::get() const
    {
        return _result.ptr();
    }

    const unsigned char* ReactionFingerprintBuilder::getSim() const
    {
        return _result.ptr() + 2 * _subSize();
    }

    int ReactionFingerprintBuilder::size() const
    {
        return _result.size();
    }
}
