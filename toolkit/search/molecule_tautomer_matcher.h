// MoleculeTautomerMatcher: whether a query matches a target molecule when hydrogens may
// move along tautomeric chains (and, with R-C, rings may open or close), in exact or in
// substructure mode. The cartridge's tautomer search drives it; the search itself runs in
// TautomerSearchContext, TautomerMatcher and the chain searchers.
#pragma once

#include <memory>

#include "base/exception.h"
#include "base/ptr_array.h"
#include "molecule/aromaticity_options.h"
#include "search/molecule_tautomer_rule.h"

namespace velmor
{
    class BaseMolecule;
    class GraphDecomposer;
    class Molecule;
    class TautomerSearchContext;
    class TautomerSuperStructure;

    class MoleculeTautomerMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule tautomer matcher: ");

        MoleculeTautomerMatcher(Molecule& target, bool substructure);
        ~MoleculeTautomerMatcher();

        MoleculeTautomerMatcher(const MoleculeTautomerMatcher&) = delete;
        MoleculeTautomerMatcher& operator=(const MoleculeTautomerMatcher&) = delete;

        bool highlight;
        AromaticityOptions aromaticityOptions;

        // Substructure mode needs a QueryMolecule, exact mode a Molecule.
        void setQuery(BaseMolecule& query);
        void setRules(int ruleMask, bool hyd, bool ringChain, TautomerMethod method, bool inner);
        // Not owned; it must outlive every find.
        void setRulesList(const PtrArray<TautomerRule>* rules);

        bool find();

        // Query atoms of the private copy: -1 unmapped, -3 an ignored hydrogen.
        const int* getQueryMapping() const;

        static void parseConditions(const char* text, int& rules, bool& hyd, bool& ringChain, TautomerMethod& method,
                                    bool& inner);
        static int countNonHydrogens(BaseMolecule& molecule);

    protected:
        static bool _checkRules(TautomerSearchContext& context, int startQ, int startT, int endQ, int endT);

    private:
        BaseMolecule& _searchTarget();

        bool _substructure;
        bool _hyd;
        bool _ringChain;
        bool _inner;
        TautomerMethod _method;
        int _ruleMask;
        const PtrArray<TautomerRule>* _rules;
        std::unique_ptr<TautomerSearchContext> _context;
        std::unique_ptr<BaseMolecule> _query;
        Molecule& _target;
        std::unique_ptr<TautomerSuperStructure> _superStructure;
        std::unique_ptr<GraphDecomposer> _queryDecomposer;
        std::unique_ptr<GraphDecomposer> _targetDecomposer;
        // Stands in for a rule list that was never set.
        PtrArray<TautomerRule> _noRules;
    };
}
