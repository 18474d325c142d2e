// MonomerTemplateLibrary: the monomer templates and group templates that the monomer-aware
// formats share. The sequence readers look monomers up by their aliases in the notations,
// the Molfile reader resolves template atoms against it, and template groups of molecules
// are turned into its templates. Elements are only ever added, and stay at one address.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/exception.h"
#include "biopolymer/monomer_group_template.h"
#include "biopolymer/monomer_template.h"

namespace velmor
{
    class Molecule;
    class MonomerTemplateGroupCache;
    class PropertiesMap;
    class TGroup;

    class MonomerTemplateLibrary
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MonomerTemplateLibrary: ");

        using Templates = std::map<std::string, MonomerTemplate>;
        using GroupTemplates = std::map<std::string, MonomerGroupTemplate>;

        MonomerTemplateLibrary();
        MonomerTemplateLibrary(const MonomerTemplateLibrary&) = delete;
        MonomerTemplateLibrary& operator=(const MonomerTemplateLibrary&) = delete;
        virtual ~MonomerTemplateLibrary();

        // An id already present throws "Monomer template '%s' already exists".
        MonomerTemplate& addMonomerTemplate(const std::string& id, const std::string& className,
                                            const IdtAlias& idtAlias, bool unresolved);
        // The template that stands for the group: the library's own when one of the same
        // class, alias and structure exists, else a new one under a free id.
        MonomerTemplate& addMonomerTemplate(TGroup& tgroup, const IdtAlias& idtAlias);
        // A group whose id is present is ignored.
        void addMonomerGroupTemplate(MonomerGroupTemplate&& groupTemplate);
        // A molecule that describes one template or one group template, its texts in the
        // properties (the data fields of an SD record).
        void addMonomersFromMolecule(Molecule& molecule, PropertiesMap& properties);

        const MonomerTemplate& getMonomerTemplateById(const std::string& id) const;
        MonomerGroupTemplate& getMonomerGroupTemplateById(const std::string& id);

        // The searches give the id of the first match in id order, or an empty text.
        const std::string& getMonomerTemplateIdByAlias(MonomerClass monomerClass, const std::string& alias) const;
        // Case-insensitive.
        const std::string& getMonomerTemplateIdByAliasHELM(MonomerClass monomerClass, const std::string& alias) const;
        const std::string& getMonomerTemplateIdByAliasAxoLabs(const std::string& alias) const;
        // Amino acids and CHEM only.
        const std::string& getMonomerTemplateIdByAliasBILN(const std::string& alias) const;
        // position receives the strand position of the name on a hit only.
        const std::string& getMonomerTemplateIdByIdtAlias(const std::string& name, IdtModification& position) const;
        const std::string& getMonomerTemplateIdByIdtAliasBase(const std::string& base) const;

        const std::string& getMGTidByIdtAlias(const std::string& name, IdtModification& position) const;
        const std::string& getMGTidByIdtAliasBase(const std::string& base) const;
        const std::string& getMGTidByAliasAxoLabs(const std::string& alias) const;
        // An empty base id asks for a group without a base.
        const std::string& getMGTidByComponents(std::string sugarId, std::string baseId, std::string phosphateId) const;
        // The IDT name at that position of the first group of those parts (the phosphate
        // is not asked for at the three-prime end).
        const std::string& getIdtAliasByModification(IdtModification position, std::string sugarId,
                                                     std::string baseId, std::string phosphateId) const;

        const Templates& monomerTemplates() const;
        const GroupTemplates& monomerGroupTemplates() const;

        // The template groups read of this library's templates for the molecules of the
        // documents that copy them. A document holds it weakly: it goes with the library.
        const std::shared_ptr<MonomerTemplateGroupCache>& templateGroupCache() const;

    private:
        bool _matchesComponents(const MonomerGroupTemplate& group, const std::string& sugarId,
                                const std::string& baseId, const std::string& phosphateId, bool checkPhosphate) const;
        std::string _freeId(const std::string& id);

        Templates _templates;
        GroupTemplates _groupTemplates;
        std::unordered_map<std::string, int> _idCounters;
        std::map<std::string, std::pair<std::reference_wrapper<const MonomerTemplate>, IdtModification>> _idtIndex;
        std::map<std::string, std::pair<std::reference_wrapper<const MonomerGroupTemplate>, IdtModification>>
            _groupIdtIndex;
        std::shared_ptr<MonomerTemplateGroupCache> _templateGroupCache;
    };
}
