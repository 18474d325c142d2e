/*
 * Supplies the four functions through which the collapse of expanded monomers reaches the InChI
 * writer, the exact matcher and the monomer library. They are plain functions without shared
 * mutable state, and install hands over their addresses. Template lookup goes from class name to
 * monomer class, then to a template id, and ends with a copy of the template group.
 */
#include "biopolymer/monomer_collapse_provider.h"

#include <map>
#include <string>

#include "base/string_output.h"
#include "biopolymer/monomer_template_library.h"
#include "descriptors/molecule_inchi.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_collapse_services.h"
#include "search/molecule_exact_matcher.h"

namespace velmor
{
    namespace
    {
        std::string canonicalString(BaseMolecule& molecule)
        {
            // The layers are computed on a copy: building them normalises the stereo.
            Molecule copy;
            copy.clone(molecule.asMolecule(), nullptr, nullptr);
            std::string text;
            StringOutput output(text);
            MoleculeInChI inchi(output);
            inchi.outputInChI(copy);
            return text;
        }

        // On success targetMapping is indexed by target vertex; without a match it is left as it
        // was.
        bool exactMatch(BaseMolecule& query, BaseMolecule& target, Array<int>& targetMapping)
        {
            MoleculeExactMatcher matcher(query, target);
            // The assignment replaces the whole flag set, so electrons are the only condition flag
            // left on.
            matcher.conditionFlags = MoleculeExactMatcher::CONDITION_ELECTRONS;
            if (!matcher.find())
                return false;
            const int* mapping = matcher.getTargetMapping();
            targetMapping.clear();
            // Removed vertices still get an entry, which keeps positions equal to vertex indexes:
            // with vertices 0 and 2 present and 1 removed, entry 1 is -1.
            for (int i = 0; i < target.vertexEnd(); i++)
                targetMapping.push(target.hasVertex(i) ? mapping[i] : -1);
            return true;
        }

        bool hasTemplates(const MonomerTemplateLibrary& library)
        {
            return !library.monomerTemplates().empty();
        }

        // The class names that template groups carry, as the library classes them; exact.
        bool monomerClassOf(const std::string& name, MonomerClass& out)
        {
            // The lookup is case sensitive, and PEPTIDE and AA both lead to the amino acid class.
            static const std::map<std::string, MonomerClass> classes = {
                {"CHEM", MonomerClass::CHEM},       {"DNA", MonomerClass::DNA},
                {"RNA", MonomerClass::RNA},         {"PEPTIDE", MonomerClass::AminoAcid},
                {"SUGAR", MonomerClass::Sugar},     {"BASE", MonomerClass::Base},
                {"PHOSPHATE", MonomerClass::Phosphate}, {"AA", MonomerClass::AminoAcid}};
            auto found = classes.find(name);
            if (found == classes.end())
                return false;
            out = found->second;
            return true;
        }

        // The name is tried first and the alias only if the name finds nothing. On failure out is
        // untouched, while id is emptied if the class was known and unchanged if it was not.
        bool libraryTemplate(const MonomerTemplateLibrary& library, const std::string& className,
                             const std::string& name, const std::string& alias, TGroup& out, std::string& id)
        {
            MonomerClass monomerClass;
            if (!monomerClassOf(className, monomerClass))
                return false;
            id = library.getMonomerTemplateIdByAlias(monomerClass, name);
            if (id.empty() && !alias.empty())
                id = library.getMonomerTemplateIdByAlias(monomerClass, alias);
            if (id.empty())
                return false;
            std::unique_ptr<TGroup> group = library.getMonomerTemplateById(id).getTGroup(false);
            // The caller gets its own copy, because the group made here is destroyed on return.
            out.copy(*group);
            return true;
        }
    }

    void MonomerCollapseProvider::install()
    {
        MonomerCollapseServices::install(&canonicalString, &exactMatch, &hasTemplates, &libraryTemplate);
    }
}
