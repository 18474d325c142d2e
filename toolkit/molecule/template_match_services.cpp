/*
 * Forwards template matching calls through two function pointers shared by the whole process.
 * install() sets both and must run first, since they start as null. A later install() replaces
 * them for all callers.
 */
#include "molecule/template_match_services.h"

using namespace velmor;

TemplateMatchServices::ExactOccurrences TemplateMatchServices::_occurrences = nullptr;
TemplateMatchServices::InchiString TemplateMatchServices::_inchi = nullptr;

void TemplateMatchServices::install(ExactOccurrences occurrences, InchiString inchi)
{
    _occurrences = occurrences;
    _inchi = inchi;
}

bool TemplateMatchServices::installed()
{
    return _occurrences != nullptr && _inchi != nullptr;
}

void TemplateMatchServices::exactOccurrences(BaseMolecule& query, BaseMolecule& target, int conditionFlags,
                                             const Array<int>& ignoredQueryAtoms,
                                             const Array<int>& ignoredTargetAtoms,
                                             const std::function<bool(const int*)>& visit)
{
    // Tests just the pointer this call needs, whereas installed() requires both; inchi() does
    // likewise with its own.
    if (_occurrences == nullptr)
        throw Error("not installed");
    _occurrences(query, target, conditionFlags, ignoredQueryAtoms, ignoredTargetAtoms, visit);
}

std::string TemplateMatchServices::inchi(BaseMolecule& molecule, const char* options)
{
    if (_inchi == nullptr)
        throw Error("not installed");
    return _inchi(molecule, options);
}
