// ValenceModel: decides from element, charge, radical and connectivity which valence an
// atom has and how many implicit hydrogens it carries, or that the combination is
// impossible. Implicit-hydrogen counting, valence queries and the loaders' valence checks
// all end here, through Element::calcValence.
#pragma once

#include "molecule/valence_mode.h"

namespace velmor
{
    // The two rule sets share the element rules and differ only in the main-group metals
    // they hand back unchanged (interceptMainGroupMetal). Models are immutable and
    // stateless, so one object of each serves every thread.
    class ValenceModel
    {
    public:
        virtual ~ValenceModel();

        ValenceModel(const ValenceModel&) = delete;
        ValenceModel& operator=(const ValenceModel&) = delete;

        // True when the element, at that charge, takes its drawn connectivity as valence
        // without further rules.
        virtual bool interceptMainGroupMetal(int element, int charge) const = 0;

        // radical is the radical code (0 none, 1 singlet, 2 doublet, 3 triplet);
        // connectivity the sum of the orders of the drawn bonds, hydrogen atoms included.
        // On an impossible combination sets *failed and either throws Element::Error
        // (toThrow) or returns false with valence = connectivity and hydrogens = 0. An
        // element number outside 0..118 throws std::out_of_range before any rule runs.
        bool calcValence(int element, int charge, int radical, int connectivity, int& valence, int& hydrogens,
                         bool toThrow, bool* failed = nullptr) const;

        // BIOVIA_2017 gives the 2017 rules, every other value the default rules.
        static const ValenceModel& instance(ValenceMode mode);

    protected:
        ValenceModel() = default;

    private:
        // The per-element rule table; writes valence and hydrogens, returns success.
        static bool _applyElementRules(int element, int charge, int radicalElectrons, int connectivity, int& valence,
                                       int& hydrogens);
        static bool _applyNobleGasRules(int element, int charge, int radicalElectrons, int connectivity,
                                        int& valence, int& hydrogens);
    };
}
