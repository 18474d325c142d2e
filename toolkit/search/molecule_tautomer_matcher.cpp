/*
 * Sets up a tautomer search and turns its outcome into a mapping and highlighting. The target is
 * prepared once on construction, and a query must be set before find() is called. Each search that
 * gets past the atom count builds a fresh context from the stored options and runs a root matcher
 * on it. The context outlives the search, because the mapping is read from it afterwards.
 */
#include "search/molecule_tautomer_matcher.h"

#include "graph/graph_decomposer.h"
#include "molecule/molecule.h"
#include "search/molecule_tautomer_level_matcher.h"
#include "search/molecule_tautomer_search_context.h"
#include "search/query_molecule.h"
#include "search/tautomer_super_structure.h"

namespace velmor
{
    // The super-structure has to exist before the decomposer is built, because _searchTarget()
    // returns the plain target until then.
    MoleculeTautomerMatcher::MoleculeTautomerMatcher(Molecule& target, bool substructure)
        : highlight(false), _substructure(substructure), _hyd(false), _ringChain(false), _inner(false),
          _method(TautomerMethod::BASIC), _ruleMask(0), _rules(nullptr), _target(target)
    {
        if (_substructure)
            _superStructure = std::make_unique<TautomerSuperStructure>(_target);
        _targetDecomposer = std::make_unique<GraphDecomposer>(_searchTarget());
        _targetDecomposer->decompose();
    }

    MoleculeTautomerMatcher::~MoleculeTautomerMatcher()
    {
        // The context refers to the query copy and both decomposers.
        _context.reset();
    }

    BaseMolecule& MoleculeTautomerMatcher::_searchTarget()
    {
        if (_superStructure != nullptr)
            return *_superStructure;
        return _target;
    }

    // The old context and decomposer go first, since both refer to the query that is about to be
    // replaced. The query is cloned into the type that the mode needs, as substructure matching
    // reads it as a QueryMolecule.
    void MoleculeTautomerMatcher::setQuery(BaseMolecule& query)
    {
        _context.reset();
        _queryDecomposer.reset();
        if (_substructure)
            _query = std::make_unique<QueryMolecule>();
        else
            _query = std::make_unique<Molecule>();
        _query->clone(query, nullptr, nullptr);
        _queryDecomposer = std::make_unique<GraphDecomposer>(*_query);
        _queryDecomposer->decompose();
    }

    void MoleculeTautomerMatcher::setRules(int ruleMask, bool hyd, bool ringChain, TautomerMethod method, bool inner)
    {
        _ruleMask = ruleMask;
        _hyd = hyd;
        _ringChain = ringChain;
        _method = method;
        _inner = inner;
    }

    // Only the pointer is kept, so the list must stay alive as long as searches use it. A null
    // pointer makes find() use the empty list.
    void MoleculeTautomerMatcher::setRulesList(const PtrArray<TautomerRule>* rules)
    {
        _rules = rules;
    }

    // Null until a search has built a context, and again after setQuery(). The pointer leads into
    // the context, so it must not be kept across a later find() or setQuery().
    const int* MoleculeTautomerMatcher::getQueryMapping() const
    {
        if (_context == nullptr)
            return nullptr;
        return _context->core1.ptr();
    }

    bool MoleculeTautomerMatcher::find()
    {
        if (_query == nullptr)
            throw Error("%s", "query not set");

        // Tautomers differ in the places of hydrogens and bonds, not in their other atoms. Counts
        // of 6 and 7 therefore rule out an exact match without a search.
        if (!_substructure && countNonHydrogens(*_query) != countNonHydrogens(_target))
            return false;

        BaseMolecule& searchTarget = _searchTarget();
        const PtrArray<TautomerRule>& rules = _rules != nullptr ? *_rules : _noRules;

        _context.reset();
        _context = std::make_unique<TautomerSearchContext>(*_query, searchTarget, *_queryDecomposer,
                                                           *_targetDecomposer, rules, aromaticityOptions);
        _context->hyd = _hyd;
        _context->ringChain = _ringChain;
        _context->ruleMask = _ruleMask;
        _context->method = _method;
        _context->inner = _inner;
        _context->substructure = _substructure;
        // The check is installed only if a rule is selected and the list has entries, because
        // _checkRules() would otherwise refuse every pair of chain ends.
        if (_ruleMask != 0 && rules.size() != 0)
            _context->ruleCheck = _checkRules;

        TautomerMatcher root(*_context);
        if (!root.search())
            return false;

        if (highlight)
        {
            // Old marks are cleared first, so the highlighting shows this match alone.
            _target.unhighlightAll();
            if (_substructure)
                _superStructure->unhighlightAll();
            TautomerMatcher::highlightMatch(*_query, searchTarget, _context->chainNumbers,
                                            _substructure ? &_context->core2 : nullptr);
            // Only what the search marked on the super-structure: asking for the whole
            // submolecule would mark every atom of the target.
            if (_substructure)
                _target.highlightSubmolecule(*_superStructure, _superStructure->getInvMapping().ptr(), false);
        }
        return true;
    }
}
