/*
 * Hands the molecule model two callbacks, an exact substructure search and an InChI writer,
 * through TemplateMatchServices. Both are plain functions that keep no state between calls.
 */
#include "descriptors/template_match_provider.h"

#include "descriptors/inchi_wrapper.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/template_match_services.h"
#include "search/molecule_exact_substructure_matcher.h"

using namespace velmor;

namespace
{
    void exactOccurrences(BaseMolecule& query, BaseMolecule& target, int conditionFlags,
                          const Array<int>& ignoredQueryAtoms, const Array<int>& ignoredTargetAtoms,
                          const std::function<bool(const int*)>& visit)
    {
        MoleculeExactSubstructureMatcher matcher(query, target);
        matcher.conditionFlags = conditionFlags;
        for (int i = 0; i < ignoredQueryAtoms.size(); i++)
            matcher.ignoreQueryAtom(ignoredQueryAtoms[i]);
        for (int i = 0; i < ignoredTargetAtoms.size(); i++)
            matcher.ignoreTargetAtom(ignoredTargetAtoms[i]);
        if (!matcher.find())
            return;
        // find() already holds the first match, so the visitor runs before findNext(); a visitor
        // that returns true ends the enumeration early.
        do
        {
            if (visit(matcher.getQueryMapping()))
                return;
        } while (matcher.findNext());
    }

    std::string inchiString(BaseMolecule& molecule, const char* options)
    {
        InchiWrapper wrapper;
        wrapper.setOptions(options);
        Array<char> inchi;
        wrapper.saveMoleculeIntoInchi(molecule.asMolecule(), inchi);
        // An empty array holds no terminated text to read, so it becomes an empty string without
        // going through ptr().
        return inchi.size() > 0 ? std::string(inchi.ptr()) : std::string();
    }
}

void TemplateMatchProvider::install()
{
    TemplateMatchServices::install(&exactOccurrences, &inchiString);
}
