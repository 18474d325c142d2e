// MonomerCollapseServices: what the collapse of expanded monomers into template atoms
// needs from the libraries above the molecule model: the layered canonical string of a
// structure, the exact matcher, and the monomer library's templates. The biopolymer
// library installs them once per process (MonomerCollapseProvider::install); until then
// the collapse skips the library road and builds templates from the superatoms alone.
#pragma once

#include <string>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class MonomerTemplateLibrary;
    class TGroup;

    class MonomerCollapseServices
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "monomer collapse services: ");

        // The canonical text of the molecule read as a plain molecule; a query throws
        // "casting to molecule is invalid".
        using CanonicalString = std::string (*)(BaseMolecule& molecule);
        // Whether query and target are the same structure under elements, charges,
        // valences, radicals and bond orders; targetMapping gets target atom -> query atom.
        using ExactMatch = bool (*)(BaseMolecule& query, BaseMolecule& target, Array<int>& targetMapping);
        // Whether the library holds at least one monomer template.
        using HasTemplates = bool (*)(const MonomerTemplateLibrary& library);
        // The library's template of that class named name (else alias, when not empty):
        // out becomes a copy of its template group and id its library id; false when the
        // class is no monomer class or nothing is found.
        using LibraryTemplate = bool (*)(const MonomerTemplateLibrary& library, const std::string& monomerClass,
                                         const std::string& name, const std::string& alias, TGroup& out,
                                         std::string& id);

        static void install(CanonicalString canonical, ExactMatch exact, HasTemplates hasTemplates,
                            LibraryTemplate libraryTemplate);
        static bool installed();

        // Each fails with "not installed" before install().
        static std::string canonicalString(BaseMolecule& molecule);
        static bool exactMatch(BaseMolecule& query, BaseMolecule& target, Array<int>& targetMapping);
        static bool hasTemplates(const MonomerTemplateLibrary& library);
        static bool libraryTemplate(const MonomerTemplateLibrary& library, const std::string& monomerClass,
                                    const std::string& name, const std::string& alias, TGroup& out, std::string& id);
    };
}
