// TemplateMatchServices: what the full-structure-to-template conversion of BaseMolecule needs
// from the libraries above the molecule model: the exact occurrences of a template fragment in
// a molecule, and the InChI strings that confirm them. The descriptors library installs both
// once per process (TemplateMatchProvider::install); until then the conversion is refused.
#pragma once

#include <functional>
#include <string>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;

    class TemplateMatchServices
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "template match services: ");

        // visit gets each occurrence's query mapping (query atom -> target atom, negative when
        // not mapped); returning true ends the search.
        using ExactOccurrences = void (*)(BaseMolecule& query, BaseMolecule& target, int conditionFlags,
                                          const Array<int>& ignoredQueryAtoms, const Array<int>& ignoredTargetAtoms,
                                          const std::function<bool(const int*)>& visit);
        using InchiString = std::string (*)(BaseMolecule& molecule, const char* options);

        static void install(ExactOccurrences occurrences, InchiString inchi);
        static bool installed();

        // Both fail with "not installed" before install().
        static void exactOccurrences(BaseMolecule& query, BaseMolecule& target, int conditionFlags,
                                     const Array<int>& ignoredQueryAtoms, const Array<int>& ignoredTargetAtoms,
                                     const std::function<bool(const int*)>& visit);
        static std::string inchi(BaseMolecule& molecule, const char* options);

    private:
        static ExactOccurrences _occurrences;
        static InchiString _inchi;
    };
}
