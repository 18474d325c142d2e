/*
 * Keeps templates and group templates in two maps by id, and beside them two indexes from IDT
 * names to an element and a strand position. Adding an element stores it first and then indexes
 * its names, because the indexes refer to the stored element; std::map never moves its elements,
 * so those references hold. IDT names are looked up in the indexes, while the other searches walk
 * a map in id order. A search that finds nothing returns a shared empty text, whereas a lookup by
 * id throws.
 */
#include "biopolymer/monomer_template_library.h"

#include <cctype>

#include "biopolymer/monomer_template_group_cache.h"

namespace velmor
{
    namespace
    {
        // The searches return references, so a miss needs a string that outlives the call; callers
        // test the result with empty().
        const std::string& emptyText()
        {
            static const std::string empty;
            return empty;
        }

        // The order decides ties: when an element has the same name at the five-prime end and
        // inside, the five-prime entry is indexed first and stays.
        const IdtModification positions[] = {IdtModification::FIVE_PRIME_END, IdtModification::INTERNAL,
                                             IdtModification::THREE_PRIME_END};

        // element must already be in its map, since the index keeps a reference to it. emplace
        // does not overwrite, so a name shared by two elements stays with the one added first,
        // whatever their ids.
        template <typename Element, typename Index> void indexIdtNames(const Element& element, Index& index)
        {
            const IdtAlias& alias = element.idtAlias();
            for (IdtModification position : positions)
                if (alias.hasModification(position))
                    index.emplace(alias.getModification(position), std::make_pair(std::cref(element), position));
        }

        bool sameIgnoringCase(const std::string& a, const std::string& b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); i++)
                if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                    return false;
            return true;
        }

        // Testing for the option first means that a template without it does not match, even when
        // value is empty.
        bool optionIs(const MonomerTemplate& t, int option, const std::string& value)
        {
            return t.hasStringProp(option) && t.getStringProp(option) == value;
        }
    }

    MonomerTemplateLibrary::MonomerTemplateLibrary()
        : _templateGroupCache(std::make_shared<MonomerTemplateGroupCache>())
    {
    }

    MonomerTemplateLibrary::~MonomerTemplateLibrary() = default;

    MonomerTemplate& MonomerTemplateLibrary::addMonomerTemplate(const std::string& id, const std::string& className,
                                                                const IdtAlias& idtAlias, bool unresolved)
    {
        // Checked before anything is built, so a refused id leaves both the map and the index as
        // they were.
        if (_templates.count(id) != 0)
            throw Error("Monomer template '%s' already exists", id.c_str());
        // Builds the template directly inside the map node, as it cannot be copied. The alias
        // searches read options at every call, so options set later through the returned reference
        // are found; the IDT names are indexed at this point.
        auto inserted = _templates.emplace(std::piecewise_construct, std::forward_as_tuple(id),
                                           std::forward_as_tuple(id, className, idtAlias, unresolved));
        MonomerTemplate& added = inserted.first->second;
        indexIdtNames(added, _idtIndex);
        return added;
    }

    void MonomerTemplateLibrary::addMonomerGroupTemplate(MonomerGroupTemplate&& groupTemplate)
    {
        if (_groupTemplates.count(groupTemplate.id()) != 0)
            return;
        // The id is copied out first because the next line moves the group away.
        const std::string id = groupTemplate.id();
        auto inserted = _groupTemplates.emplace(id, std::move(groupTemplate));
        indexIdtNames(inserted.first->second, _groupIdtIndex);
    }

    // An unknown id is an error here, unlike in the alias searches, so callers need no check of
    // the result.
    const MonomerTemplate& MonomerTemplateLibrary::getMonomerTemplateById(const std::string& id) const
    {
        auto found = _templates.find(id);
        if (found == _templates.end())
            throw Error("Monomer template with id %s not found.", id.c_str());
        return found->second;
    }

    MonomerGroupTemplate& MonomerTemplateLibrary::getMonomerGroupTemplateById(const std::string& id)
    {
        auto found = _groupTemplates.find(id);
        if (found == _groupTemplates.end())
            throw Error("Monomert group template with id %s not found.", id.c_str());
        return found->second;
    }

    const std::string& MonomerTemplateLibrary::getMonomerTemplateIdByAlias(MonomerClass monomerClass,
                                                                            const std::string& alias) const
    {
        // The class is part of the match because one alias can serve several classes: "A" may name
        // an amino acid and a base. The returned reference is the map's key and lives as long as
        // the element.
        for (const auto& entry : _templates)
            if (entry.second.monomerClass() == monomerClass && optionIs(entry.second, MonomerTemplate::ALIAS, alias))
                return entry.first;
        return emptyText();
    }

    const std::string& MonomerTemplateLibrary::getMonomerTemplateIdByAliasHELM(MonomerClass monomerClass,
                                                                                const std::string& alias) const
    {
        for (const auto& entry : _templates)
        {
            const MonomerTemplate& t = entry.second;
            if (t.monomerClass() == monomerClass && t.hasStringProp(MonomerTemplate::ALIAS_HELM) &&
                sameIgnoringCase(t.getStringProp(MonomerTemplate::ALIAS_HELM), alias))
                return entry.first;
        }
        return emptyText();
    }

    const std::string& MonomerTemplateLibrary::getMonomerTemplateIdByAliasAxoLabs(const std::string& alias) const
    {
        // The class is not asked for here, so among templates of different classes with the same
        // alias the smallest id wins.
        for (const auto& entry : _templates)
            if (optionIs(entry.second, MonomerTemplate::ALIAS_AXOLABS, alias))
                return entry.first;
        return emptyText();
    }

    const std::string& MonomerTemplateLibrary::getMonomerTemplateIdByAliasBILN(const std::string& alias) const
    {
        for (const auto& entry : _templates)
        {
            const MonomerClass c = entry.second.monomerClass();
            if ((c == MonomerClass::AminoAcid || c == MonomerClass::CHEM) &&
                optionIs(entry.second, MonomerTemplate::ALIAS_BILN, alias))
                return entry.first;
        }
        return emptyText();
    }

    // One index lookup gives both answers: a name indexed for the three-prime end returns its
    // template's id and sets position to THREE_PRIME_END.
    const std::string& MonomerTemplateLibrary::getMonomerTemplateIdByIdtAlias(const std::string& name,
                                                                               IdtModification& position) const
    {
        auto found = _idtIndex.find(name);
        if (found == _idtIndex.end())
            return emptyText();
        position = found->second.second;
        return found->second.first.get().id();
    }

    const std::string& MonomerTemplateLibrary::getMonomerTemplateIdByIdtAliasBase(const std::string& base) const
    {
        // The index holds the names by position and not the base name, hence the walk over the
        // templates.
        for (const auto& entry : _templates)
            if (entry.second.idtAlias().getBase() == base)
                return entry.first;
        return emptyText();
    }

    // Works as getMonomerTemplateIdByIdtAlias does, but on the separate group index, so the same
    // name can stand for a template and a group without conflict.
    const std::string& MonomerTemplateLibrary::getMGTidByIdtAlias(const std::string& name,
                                                                  IdtModification& position) const
    {
        auto found = _groupIdtIndex.find(name);
        if (found == _groupIdtIndex.end())
            return emptyText();
        position = found->second.second;
        return found->second.first.get().id();
    }

    const std::string& MonomerTemplateLibrary::getMGTidByIdtAliasBase(const std::string& base) const
    {
        for (const auto& entry : _groupTemplates)
            if (entry.second.hasIdtAliasBase(base))
                return entry.first;
        return emptyText();
    }

    const std::string& MonomerTemplateLibrary::getMGTidByAliasAxoLabs(const std::string& alias) const
    {
        for (const auto& entry : _groupTemplates)
            if (entry.second.aliasAxoLabs() && *entry.second.aliasAxoLabs() == alias)
                return entry.first;
        return emptyText();
    }

    // Shared by the two searches by parts. The sugar must match, the phosphate when asked for, and
    // the base last.
    bool MonomerTemplateLibrary::_matchesComponents(const MonomerGroupTemplate& group, const std::string& sugarId,
                                                    const std::string& baseId, const std::string& phosphateId,
                                                    bool checkPhosphate) const
    {
        if (!group.hasTemplate(MonomerClass::Sugar, sugarId))
            return false;
        if (checkPhosphate && !group.hasTemplate(MonomerClass::Phosphate, phosphateId))
            return false;
        // An empty base id is a condition, not a wildcard: sugar "R" and phosphate "P" with no
        // base match a group of R and P, but not one that also has a base "A".
        if (baseId.empty())
            return !group.hasTemplate(MonomerClass::Base);
        return group.hasTemplate(MonomerClass::Base, baseId);
    }

    const std::string& MonomerTemplateLibrary::getMGTidByComponents(std::string sugarId, std::string baseId,
                                                                    std::string phosphateId) const
    {
        for (const auto& entry : _groupTemplates)
            if (_matchesComponents(entry.second, sugarId, baseId, phosphateId, true))
                return entry.first;
        return emptyText();
    }

    const std::string& MonomerTemplateLibrary::getIdtAliasByModification(IdtModification position,
                                                                         std::string sugarId, std::string baseId,
                                                                         std::string phosphateId) const
    {
        // At the three-prime end phosphateId is ignored, so a group with the right sugar and base
        // matches whatever its phosphate is.
        const bool checkPhosphate = position != IdtModification::THREE_PRIME_END;
        for (const auto& entry : _groupTemplates)
        {
            const IdtAlias& alias = entry.second.idtAlias();
            // A group with the right parts but no name at this position does not end the search; a
            // later group with the same parts can still supply one.
            if (alias.hasModification(position) &&
                _matchesComponents(entry.second, sugarId, baseId, phosphateId, checkPhosphate))
                return alias.getModification(position);
        }
        return emptyText();
    }

    // Gives the live map, not a copy, so templates added later show up in it; iteration runs in id
    // order.
    const MonomerTemplateLibrary::Templates& MonomerTemplateLibrary::monomerTemplates() const
    {
        return _templates;
    }

    const MonomerTemplateLibrary::GroupTemplates& MonomerTemplateLibrary::monomerGroupTemplates() const
    {
        return _groupTemplates;
    }

    // The cache is keyed by the addresses of this library's templates, so a holder should not keep
    // it alive beyond the library.
    const std::shared_ptr<MonomerTemplateGroupCache>& MonomerTemplateLibrary::templateGroupCache() const
    {
        return _templateGroupCache;
    }
}
