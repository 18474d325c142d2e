// ReactionFingerprintBuilder: the fingerprint of a reaction or query reaction, the molecule
// fingerprints of its reactants and of its products ORed side by side. The cartridge indexes
// reactions with it, screens reaction queries and answers the reaction fingerprint function.
//
// Layout (E = 3 with the extra part, else 0; O and S the ordinary and similarity sizes in
// bytes): reactants' extra + ordinary parts at 0, products' at E + O, reactants' similarity
// part at 2(E + O), products' at 2(E + O) + S. The index stores these bytes: keep it so.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "search/molecule_fingerprint_parameters.h"

namespace velmor
{
    class BaseReaction;

    class ReactionFingerprintBuilder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "fingerprint builder: ");

        // Both must stay alive and unchanged until process() returns.
        ReactionFingerprintBuilder(BaseReaction& reaction, const MoleculeFingerprintParameters& parameters);

        ReactionFingerprintBuilder(const ReactionFingerprintBuilder&) = delete;
        ReactionFingerprintBuilder& operator=(const ReactionFingerprintBuilder&) = delete;

        // "sim" (also null or empty), "sub" or "full", case ignored; a query has no "full".
        void parseFingerprintType(const char* type, bool query);

        void process();

        // Valid after process(), while the builder lives.
        const unsigned char* get() const;
        // From the reactants' similarity part on.
        const unsigned char* getSim() const;
        int size() const;

        bool query = false;
        bool skip_ord = false;
        bool skip_sim = false;
        bool skip_ext = false;

    private:
        int _subSize() const;
        int _simSize() const;

        BaseReaction& _reaction;
        const MoleculeFingerprintParameters& _parameters;
        Array<unsigned char> _result;
    };
}
