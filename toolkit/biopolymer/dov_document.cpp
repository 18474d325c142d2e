/*
 * Stores a document of monomers, their templates, connections, molecules and raw JSON fragments,
 * and turns it into one molecule on request. Monomers and templates live in maps by id, with
 * separate lists that keep the order of addition. A template has to be added before the monomers
 * that name it, and monomers before the connections that use their attachment points; such
 * connections name monomers by ref, which is first resolved to an id. JSON fragments are copied
 * into one allocator owned by the document. The finished molecule is cached, but each request
 * rebuilds or checks it, because callers can edit the content through references.
 */
#include "biopolymer/dov_document.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "base/rapidjson_config.h"
#include "base/string_output.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/dov_document_json_saver.h"
#include "biopolymer/dov_document_molecule.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "document/reaction_json_saver.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"

namespace velmor
{
    namespace
    {
        // The template (or template kind) stored under id; an id the document does not hold
        // fails with the model's out-of-range message.
        template <typename Map>
        auto& templateAt(Map& map, const std::string& id)
        {
            auto found = map.find(id);
            if (found == map.end())
                throw std::out_of_range("invalid map<K, T> key");
            return found->second;
        }
    }

    // The RapidJSON side of the document, kept out of the class definition. The three arrays hold
    // values allocated from the pool, so they are usable only as long as this object lives.
    struct DovDocument::Json
    {
        Json() : document(&allocator, 1024), metaObjects(rapidjson::kArrayType), rgroups(rapidjson::kArrayType),
                 molecules(rapidjson::kArrayType)
        {
        }

        // Has to stay the first member: document receives its address during construction, and
        // reverse destruction order keeps the pool alive until the document and the arrays are
        // gone.
        rapidjson::MemoryPoolAllocator<> allocator;
        rapidjson::Document document;
        rapidjson::Value metaObjects;
        rapidjson::Value rgroups;
        rapidjson::Value molecules;

        void append(rapidjson::Value& array, const rapidjson::Value& value)
        {
            // PushBack takes its argument by move and the caller's value is const, possibly owned
            // by another document's allocator. Copying into this document's allocator first
            // settles both.
            rapidjson::Value copy(value, document.GetAllocator());
            array.PushBack(copy, document.GetAllocator());
        }
    };

    DovDocument::DovDocument() : _json(std::make_unique<Json>())
    {
    }

    // Converts by way of text: the molecule is saved as JSON and the document loader reads that
    // back into this object. The delegated constructor has to run first, because it creates the
    // JSON storage that additions during loading may use.
    DovDocument::DovDocument(BaseMolecule& molecule) : DovDocument()
    {
        std::string text;
        StringOutput output(text);
        MoleculeJsonSaver saver(output);
        saver.saveMolecule(molecule);
        DovDocumentJsonLoader().parseJson(text, *this);
    }

    DovDocument::DovDocument(BaseReaction& reaction) : DovDocument()
    {
        std::string text;
        StringOutput output(text);
        ReactionJsonSaver saver(output);
        saver.saveReaction(reaction);
        DovDocumentJsonLoader().parseJson(text, *this);
    }

    // Defaulted here, after Json is defined, because destroying a std::unique_ptr to it needs the
    // complete type.
    DovDocument::~DovDocument() = default;

    // Tries the direct build first and falls back to writing the document as JSON and loading
    // that. The result belongs to the document. A later call may refill the same object or replace
    // it, so a reference from an earlier call should not be kept across edits.
    BaseMolecule& DovDocument::getBaseMolecule()
    {
        // A molecule of the direct road (no text kept) is built again into the same object.
        std::unique_ptr<BaseMolecule> fresh;
        // An empty cached text beside a cached molecule marks a result of the direct build. A
        // molecule loaded from text is not reused as a target; the direct build then fills a fresh
        // one, which replaces it only on success.
        const bool reuse = _cachedMolecule && _cachedText.empty();
        if (!reuse)
            fresh = std::make_unique<Molecule>();
        if (DovDocumentMolecule::build(*this, _options, reuse ? _cachedMolecule->asMolecule() : fresh->asMolecule()))
        {
            if (!reuse)
                _cachedMolecule = std::move(fresh);
            // Clearing the text records that the cached molecule came from the direct build, which
            // is what the reuse test reads on the next call.
            _cachedText.clear();
            return *_cachedMolecule;
        }

        // Monomers, templates and connections are reached through references that the
        // document hands out, so an edit is told by the text the document writes.
        std::string text;
        StringOutput output(text);
        DovDocumentJsonSaver(output).saveDovDocument(*this);
        if (_cachedMolecule && text == _cachedText)
            return *_cachedMolecule;
        // The old molecule goes before the new one is loaded, so if parsing or loading throws, no
        // outdated molecule stays in the cache and the next call starts afresh.
        _cachedMolecule.reset();

        rapidjson::Document json;
        // The parser gets its own copy, so text stays exactly as written and can be stored for the
        // comparison on the next call.
        std::string parsed = text;
        if (!MoleculeJsonLoader::parseJson(parsed, json))
            throw Error("the document does not read back as JSON");
        MoleculeJsonLoader loader(json);
        // The two tolerant settings are switched on in a copy, so they apply to this load only and
        // getOptions still returns what the caller set.
        LoaderOptions options = _options;
        options.stereocenters_options.ignore_errors = true;
        options.tolerate_query_features = true;
        loader.setOptions(options);
        auto molecule = std::make_unique<Molecule>();
        loader.loadMolecule(*molecule, false);
        _cachedMolecule = std::move(molecule);
        _cachedText = std::move(text);
        return *_cachedMolecule;
    }

    void DovDocument::setOptions(const LoaderOptions& options)
    {
        _options = options;
        // The cached molecule was made under the old options, and comparing document text would
        // not reveal a change of options. Dropping it forces a rebuild, and ends the life of any
        // molecule handed out before.
        _cachedMolecule.reset();
        _cachedText.clear();
    }

    const LoaderOptions& DovDocument::getOptions() const
    {
        return _options;
    }

    // Shared last step of adding both kinds of monomer. Callers have to check that id is free: for
    // a taken id emplace_hint would return the existing entry, and the id would be listed twice.
    // The returned reference is the map's own slot, so callers can modify or replace the monomer
    // through it.
    template <typename Node>
    std::unique_ptr<DovBaseMonomer>& DovDocument::_addMonomer(const std::string& id, const std::string& alias,
                                                              const std::string& templateId,
                                                              const DovBaseMonomer::AttachmentPoints& points)
    {
        auto place = _monomers.lower_bound(id);
        auto inserted = _monomers.emplace_hint(place, id, std::make_unique<Node>(id, alias, templateId));
        std::unique_ptr<DovBaseMonomer>& monomer = inserted->second;
        monomer->setAttachmentPoints(points);
        // The new monomer starts with the ref it made for itself. emplace does not overwrite, so a
        // ref already in the table stays with its first monomer.
        _refToMonomerId.emplace(monomer->ref(), id);
        _monomersIds.push_back(id);
        return monomer;
    }

    std::unique_ptr<DovBaseMonomer>& DovDocument::addMonomer(const std::string& id, const std::string& alias,
                                                             const std::string& templateId)
    {
        if (_monomers.count(id) != 0)
            throw Error("Monomer with id='%s' already exists", id.c_str());
        // The template is looked up first, so that a monomer of an unknown template is not
        // left behind half-made.
        const MonomerTemplate& monomerTemplate = templateAt(_templates, templateId);
        return _addMonomer<DovMonomer>(id, alias, templateId, monomerTemplate.attachmentPoints());
    }

    std::unique_ptr<DovBaseMonomer>& DovDocument::addMonomer(const std::string& alias, const std::string& templateId)
    {
        // The id is the current number of monomers, so the first gets "0" and the second "1".
        // Where explicit ids are mixed in, that number may be taken, and the call then throws the
        // duplicate error.
        return addMonomer(std::to_string(_monomers.size()), alias, templateId);
    }

    std::unique_ptr<DovBaseMonomer>& DovDocument::addMonomer(const std::string& id, const std::string& alias,
                                                             const std::string& templateId, const std::string& ref)
    {
        // The monomer is first registered under its generated ref and then moved to the given one,
        // so all checks for id and template stay in the shorter overload.
        addMonomer(id, alias, templateId);
        _rename(id, ref);
        return _monomers.at(id);
    }

    std::unique_ptr<DovBaseMonomer>& DovDocument::addAmbiguousMonomer(const std::string& id, const std::string& alias,
                                                                      const std::string& templateId)
    {
        if (_monomers.count(id) != 0)
            throw Error("Ambiguous monomer '%s' already exists.", id.c_str());
        // The monomer receives the attachment points that the template holds at this moment.
        // processAmbiguousMonomerTemplates works them out from the options, so it belongs before
        // this call.
        const DovAmbiguousMonomerTemplate& ambiguous = templateAt(_ambiguousTemplates, templateId);
        return _addMonomer<DovAmbiguousMonomer>(id, alias, templateId, ambiguous.attachmentPoints());
    }

    std::unique_ptr<DovBaseMonomer>& DovDocument::addAmbiguousMonomer(const std::string& alias,
                                                                      const std::string& templateId)
    {
        return addAmbiguousMonomer(std::to_string(_monomers.size()), alias, templateId);
    }

    std::unique_ptr<DovBaseMonomer>& DovDocument::addAmbiguousMonomer(const std::string& id, const std::string& alias,
                                                                      const std::string& templateId,
                                                                      const std::string& ref)
    {
        addAmbiguousMonomer(id, alias, templateId);
        _rename(id, ref);
        return _monomers.at(id);
    }

    // Moves a monomer from its present ref to a new one, keeping the table from ref to id in step
    // with the monomer itself.
    void DovDocument::_rename(const std::string& id, const std::string& ref)
    {
        DovBaseMonomer& monomer = *_monomers.at(id);
        auto generated = _refToMonomerId.find(monomer.ref());
        // The entry is removed only if it leads to this monomer. Another monomer may have claimed
        // the same ref earlier, and erasing its entry would make it unreachable by ref.
        if (generated != _refToMonomerId.end() && generated->second == id)
            _refToMonomerId.erase(generated);
        monomer.setRef(ref);
        _refToMonomerId.emplace(ref, id);
    }

    // Same lookup as monomerIdByRef, but an unknown ref raises std::out_of_range instead of Error.
    // connectMonomerTo uses this one, so the exception type differs between the two routes.
    const std::string& DovDocument::_idOfRef(const std::string& ref) const
    {
        auto found = _refToMonomerId.find(ref);
        if (found == _refToMonomerId.end())
            throw std::out_of_range("map::at");
        return found->second;
    }

    const std::unique_ptr<DovBaseMonomer>& DovDocument::getMonomerById(const std::string& id) const
    {
        auto found = _monomers.find(id);
        if (found == _monomers.end())
            throw Error("Monomer with id '%s' not found.", id.c_str());
        return found->second;
    }

    const std::string& DovDocument::monomerIdByRef(const std::string& ref) const
    {
        auto found = _refToMonomerId.find(ref);
        if (found == _refToMonomerId.end())
            throw Error("Monomer with ref %s not found", ref.c_str());
        return found->second;
    }

    MonomerClass DovDocument::getMonomerClass(const std::string& id) const
    {
        return getMonomerClass(*_monomers.at(id));
    }

    MonomerClass DovDocument::getMonomerClass(const DovBaseMonomer& monomer) const
    {
        // The monomer's type decides which map its template id is looked up in, since ordinary and
        // ambiguous templates are stored apart. A template id not found there raises
        // std::out_of_range.
        switch (monomer.monomerType())
        {
        case DovBaseMonomer::MonomerType::Monomer:
            return templateAt(_templates, monomer.templateId()).monomerClass();
        case DovBaseMonomer::MonomerType::AmbiguousMonomer:
            return templateAt(_ambiguousTemplates, monomer.templateId()).monomerClass();
        }
        throw Error("Unknonwn monomer type");
    }

    void DovDocument::connectMonomerTo(const std::string& ref, const std::string& attachmentPoint,
                                       const std::string& otherRef, const std::string& otherAttachmentPoint)
    {
        // Informs only the monomer behind ref. A full link needs a second call with the two ends
        // swapped, as addConnection does.
        getMonomerById(_idOfRef(ref))->connectAttachmentPointTo(attachmentPoint, otherRef, otherAttachmentPoint);
    }

    MonomerTemplate& DovDocument::addMonomerTemplate(const std::string& id, const std::string& className,
                                                     const IdtAlias& idtAlias, bool unresolved)
    {
        if (_templates.count(id) != 0)
            throw Error("Template with id '%s' already added", id.c_str());
        // Piecewise construction builds the key and the template directly inside the map, so no
        // temporary template is copied or moved.
        auto inserted = _templates.emplace(std::piecewise_construct, std::forward_as_tuple(id),
                                           std::forward_as_tuple(id, className, idtAlias, unresolved));
        _templateTypes.emplace(id, DovBaseMonomerTemplate::TemplateType::Monomer);
        _templatesIds.push_back(id);
        return inserted.first->second;
    }

    // Stores a copy of a template made elsewhere: an entry is built from its id, class, alias and
    // unresolved flag, and copy() then takes over from the source.
    void DovDocument::addMonomerTemplate(const MonomerTemplate& monomerTemplate)
    {
        const std::string& id = monomerTemplate.id();
        if (_templates.count(id) != 0)
            throw Error("Template with id '%s' already added", id.c_str());
        auto inserted = _templates.emplace(
            std::piecewise_construct, std::forward_as_tuple(id),
            std::forward_as_tuple(id, monomerTemplate.monomerClass(), monomerTemplate.idtAlias(),
                                  monomerTemplate.unresolved()));
        inserted.first->second.copy(monomerTemplate);
        _templateTypes.emplace(id, DovBaseMonomerTemplate::TemplateType::Monomer);
        _templatesIds.push_back(id);
        // Only the address of the original is kept. The caller has to keep that template alive for
        // as long as templateSource may be used to reach it.
        _templateSources.emplace(id, &monomerTemplate);
    }

    // Adds the template as above and also remembers a group cache for it. The template goes first,
    // so a duplicate id throws before any cache is recorded.
    void DovDocument::addMonomerTemplate(const MonomerTemplate& monomerTemplate,
                                         const std::shared_ptr<MonomerTemplateGroupCache>& groups)
    {
        addMonomerTemplate(monomerTemplate);
        _templateGroupCaches.emplace(monomerTemplate.id(), groups);
    }

    std::shared_ptr<MonomerTemplateGroupCache> DovDocument::templateGroupCache(const std::string& id) const
    {
        auto found = _templateGroupCaches.find(id);
        // The cache is held weakly, so the document does not keep it alive. The result is null
        // both when none was given and when its last owner has released it.
        return found == _templateGroupCaches.end() ? nullptr : found->second.lock();
    }

    const MonomerTemplate* DovDocument::templateSource(const std::string& id) const
    {
        auto found = _templateSources.find(id);
        // Null for a template built in place from its id and class name, because only the copying
        // overload records a source.
        return found == _templateSources.end() ? nullptr : found->second;
    }

    DovAmbiguousMonomerTemplate&
    DovDocument::addAmbiguousMonomerTemplate(const std::string& subtype, const std::string& id,
                                             const std::string& alias, const IdtAlias& idtAlias,
                                             const std::vector<DovAmbiguousMonomerOption>& options)
    {
        if (_ambiguousTemplates.count(id) != 0)
            throw Error("Ambiguous monomer template '%s' already exists.", id.c_str());
        _ambiguousTemplatesIds.push_back(id);
        auto inserted = _ambiguousTemplates.emplace(id, DovAmbiguousMonomerTemplate(subtype, id, alias, idtAlias, options));
        _templateTypes.emplace(id, DovBaseMonomerTemplate::TemplateType::AmbiguousMonomer);
        return inserted.first->second;
    }

    const DovBaseMonomerTemplate& DovDocument::getMonomerTemplate(const std::string& id) const
    {
        // The type recorded when the template was added tells which map to search, so callers need
        // not know the kind. An id that was never added fails in this first lookup.
        switch (templateAt(_templateTypes, id))
        {
        case DovBaseMonomerTemplate::TemplateType::Monomer:
            return templateAt(_templates, id);
        case DovBaseMonomerTemplate::TemplateType::AmbiguousMonomer:
            return templateAt(_ambiguousTemplates, id);
        }
        throw Error("Unknonwn monomer template type");
    }

    bool DovDocument::hasAmbiguousMonomerTemplate(const std::string& id) const
    {
        return _ambiguousTemplates.count(id) != 0;
    }

    bool DovDocument::hasAmbiguousMonomerTemplateWithId(const std::string& id) const
    {
        return hasAmbiguousMonomerTemplate(id);
    }

    // Derives class and attachment points of each ambiguous template from its options. All
    // templates named by options have to be added before this runs, or the lookup throws.
    // Templates without options are left as they are. Results are computed afresh, so it can be
    // run again after more templates are added.
    void DovDocument::processAmbiguousMonomerTemplates()
    {
        for (auto& entry : _ambiguousTemplates)
        {
            DovAmbiguousMonomerTemplate& ambiguous = entry.second;
            const std::vector<DovAmbiguousMonomerOption>& options = ambiguous.options();
            if (options.empty())
                continue;
            // The flags gather over the whole option list, so one option with a ratio and another
            // with a probability is refused just like a single option that has both.
            bool ratio = false;
            bool probability = false;
            for (const DovAmbiguousMonomerOption& option : options)
            {
                ratio = ratio || option.ratio().has_value();
                probability = probability || option.probability().has_value();
            }
            if (ratio && probability)
                throw Error("Ambiguous monomer template '%s' has options with both ratio and probability set.",
                            entry.first.c_str());

            // Starts from the first option's class, and one differing option turns it to Unknown.
            // It then stays Unknown, since a later option either equals that or sets it again.
            // Options of zero weight count here, though not for the attachment points below.
            MonomerClass monomerClass = templateAt(_templates, options.front().templateId()).monomerClass();
            for (const DovAmbiguousMonomerOption& option : options)
                if (templateAt(_templates, option.templateId()).monomerClass() != monomerClass)
                    monomerClass = MonomerClass::Unknown;
            ambiguous.setMonomerClass(monomerClass);

            // Intersects the attachment points of the options by key. With keys a, b, c in the
            // first, a, b in the second and only a in a third of ratio 0, the result is a, b,
            // because the third is skipped. The values come from the first counted option. If all
            // weights are zero the set stays empty.
            DovBaseMonomerTemplate::AttachmentPoints common;
            bool started = false;
            for (const DovAmbiguousMonomerOption& option : options)
            {
                // A NaN weight is not zero: such an option still counts.
                if ((option.ratio() && *option.ratio() == 0) || (option.probability() && *option.probability() == 0))
                    continue;
                const auto& points = templateAt(_templates, option.templateId()).attachmentPoints();
                if (!started)
                {
                    common = points;
                    started = true;
                }
                // erase returns the iterator after the removed entry, so the loop advances in
                // exactly one of the two ways. For the first counted option the set is compared
                // with itself and nothing goes.
                for (auto it = common.begin(); it != common.end();)
                    it = points.count(it->first) == 0 ? common.erase(it) : std::next(it);
                // Later options can only remove points, so an empty set is final.
                if (common.empty())
                    break;
            }
            ambiguous.setAttachmentPoints(common);
        }
    }

    // Links two monomers given by ref. Two hydrogen attachment points make a hydrogen connection,
    // one alone is an error, and any other pair also connects the monomers' own attachment points.
    DovConnection& DovDocument::addConnection(const std::string& monomerRef1, const std::string& attachmentPoint1,
                                              const std::string& monomerRef2, const std::string& attachmentPoint2)
    {
        const std::string pair = DovConnection::HYDROGEN_ATTACHMENT_POINT;
        DovConnectionEndPoint ep1;
        DovConnectionEndPoint ep2;
        ep1.setStringProp(DovConnectionEndPoint::MONOMER_ID, monomerRef1);
        ep2.setStringProp(DovConnectionEndPoint::MONOMER_ID, monomerRef2);
        const bool first = attachmentPoint1 == pair;
        const bool second = attachmentPoint2 == pair;
        if (first && second)
        {
            // A hydrogen connection occupies no attachment point, so neither monomer is informed
            // and the refs are not looked up here.
            _connections.emplace_back(DovConnection::HYDROGEN, std::move(ep1), std::move(ep2));
            return _connections.back();
        }
        if (first || second)
            throw Error("Wrong hydrogen connection - both attachment point should be '%s' but got '%s' and '%s'.",
                        pair.c_str(), attachmentPoint1.c_str(), attachmentPoint2.c_str());
        // Both monomers are informed before the connection is stored, so an unknown ref throws
        // without adding an entry to the connection list.
        connectMonomerTo(monomerRef1, attachmentPoint1, monomerRef2, attachmentPoint2);
        connectMonomerTo(monomerRef2, attachmentPoint2, monomerRef1, attachmentPoint1);
        ep1.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, attachmentPoint1);
        ep2.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, attachmentPoint2);
        _connections.emplace_back(std::move(ep1), std::move(ep2));
        return _connections.back();
    }

    // Stores the end points as given, without touching the monomers they name. The reference
    // points into a vector, so adding another connection may invalidate it.
    DovConnection& DovDocument::addConnection(const std::string& connectionType, const DovConnectionEndPoint& ep1,
                                              const DovConnectionEndPoint& ep2)
    {
        _connections.emplace_back(connectionType, ep1, ep2);
        return _connections.back();
    }

    DovConnection& DovDocument::addConnection(const DovConnectionEndPoint& ep1, const DovConnectionEndPoint& ep2)
    {
        return addConnection(DovConnection::TYPE_NAME_SINGLE, ep1, ep2);
    }

    DovConnection& DovDocument::addExplicitConnection(const std::string& connectionType,
                                                      const DovConnectionEndPoint& ep1,
                                                      const DovConnectionEndPoint& ep2)
    {
        DovConnection& connection = addConnection(connectionType, ep1, ep2);
        // The new connection is the last element, so its index is the size minus one. An index
        // stays right when the vector grows and moves its elements, where a pointer would not.
        _explicitConnectionIndexes.insert(_connections.size() - 1);
        return connection;
    }

    DovConnection& DovDocument::addExplicitConnection(const DovConnectionEndPoint& ep1,
                                                      const DovConnectionEndPoint& ep2)
    {
        return addExplicitConnection(DovConnection::TYPE_NAME_SINGLE, ep1, ep2);
    }

    DovConnection& DovDocument::addNonSequenceConnection(const std::string& connectionType,
                                                         const DovConnectionEndPoint& ep1,
                                                         const DovConnectionEndPoint& ep2)
    {
        // These connections go into the common list with their index marked as explicit, so
        // isExplicitConnection reports them.
        return addExplicitConnection(connectionType, ep1, ep2);
    }

    DovConnection& DovDocument::addNonSequenceConnection(const DovConnectionEndPoint& ep1,
                                                         const DovConnectionEndPoint& ep2)
    {
        return addExplicitConnection(ep1, ep2);
    }

    DovMolecule& DovDocument::addMolecule(const std::string& ref)
    {
        _moleculesRefs.push_back(ref);
        // The entry starts empty for the caller to fill. Being a std::map element, it keeps its
        // address as more molecules are added.
        auto inserted = _molecules.emplace(ref, DovMolecule());
        if (!inserted.second)
            throw Error("Molecule with ref='%s' already exists", ref.c_str());
        return inserted.first->second;
    }

    void DovDocument::addMolecule(const rapidjson::Value& value, const std::string& ref)
    {
        _moleculesRefs.push_back(ref);
        // The array size before the append is the position the new value will get: 0 for the
        // first, 1 for the second. Hence the index is recorded before append. A ref that already
        // has an index keeps it.
        _moleculeIndexByRef.emplace(ref, static_cast<int>(_json->molecules.Size()));
        _json->append(_json->molecules, value);
    }

    int DovDocument::moleculeIdxByRef(const std::string& ref) const
    {
        // Only molecules added as JSON have an index here; a ref known only from the other
        // addMolecule overload is listed in moleculesRefs but throws.
        auto found = _moleculeIndexByRef.find(ref);
        if (found == _moleculeIndexByRef.end())
            throw Error("Molecule with ref %s not found", ref.c_str());
        return found->second;
    }

    void DovDocument::addRGroup(const rapidjson::Value& value, int number)
    {
        // The check runs before anything is stored, so a refused number leaves the array and the
        // number list at equal length, with matching positions.
        for (int existing : _rgroupNumbers)
            if (existing == number)
                throw Error("R-group %d already exists", number);
        _json->append(_json->rgroups, value);
        _rgroupNumbers.push_back(number);
    }

    void DovDocument::addRGroup(const rapidjson::Value& value)
    {
        // Takes one more than the highest number in use and does not fill gaps: 1 and 4 give 5,
        // and an empty list gives 1.
        int number = 0;
        for (int existing : _rgroupNumbers)
            number = std::max(number, existing);
        addRGroup(value, number + 1);
    }

    const std::vector<int>& DovDocument::rgroupNumbers() const
    {
        return _rgroupNumbers;
    }

    void DovDocument::addMetaObject(const rapidjson::Value& value)
    {
        _json->append(_json->metaObjects, value);
    }

    void DovDocument::addMonomerShape(const std::string& id, bool collapsed, const std::string& shapeName,
                                      Vec2f position, const std::vector<std::string>& monomers)
    {
        _monomerShapes.emplace_back(id, collapsed, shapeName, position, monomers);
    }

    std::optional<DovAnnotation>& DovDocument::addAnnotation()
    {
        // emplace discards an earlier annotation and starts an empty one, so a second call does
        // not add to the first.
        _annotation.emplace();
        return _annotation;
    }

    void DovDocument::setFastaProps(std::vector<std::string> props)
    {
        _fastaProps = std::move(props);
    }

    const std::vector<std::string>& DovDocument::fastaProps() const
    {
        return _fastaProps;
    }

    const std::map<std::string, DovMolecule>& DovDocument::molecules() const
    {
        return _molecules;
    }

    const std::vector<std::string>& DovDocument::moleculesRefs() const
    {
        return _moleculesRefs;
    }

    const DovDocument::Monomers& DovDocument::monomers() const
    {
        return _monomers;
    }

    const std::vector<std::string>& DovDocument::monomersIds() const
    {
        // Ids in the order of addition, whereas iterating monomers() follows the order of the
        // map's keys.
        return _monomersIds;
    }

    const DovDocument::Templates& DovDocument::templates() const
    {
        return _templates;
    }

    const std::vector<std::string>& DovDocument::templatesIds() const
    {
        return _templatesIds;
    }

    const DovDocument::AmbiguousTemplates& DovDocument::ambiguousTemplates() const
    {
        return _ambiguousTemplates;
    }

    const std::vector<std::string>& DovDocument::ambiguousTemplatesIds() const
    {
        return _ambiguousTemplatesIds;
    }

    const std::vector<DovConnection>& DovDocument::connections() const
    {
        return _connections;
    }

    const std::vector<DovConnection>& DovDocument::nonSequenceConnections() const
    {
        return _nonSequenceConnections;
    }

    const rapidjson::Value& DovDocument::metaObjects() const
    {
        return _json->metaObjects;
    }

    const rapidjson::Value& DovDocument::rgroups() const
    {
        return _json->rgroups;
    }

    const rapidjson::Value& DovDocument::jsonMolecules() const
    {
        return _json->molecules;
    }

    rapidjson::Document& DovDocument::jsonDocument()
    {
        // Gives write access, including the allocator that also holds the stored fragments. Values
        // built with that allocator remain usable only while this document exists.
        return _json->document;
    }

    const std::vector<DovMonomerShape>& DovDocument::monomerShapes() const
    {
        return _monomerShapes;
    }

    const std::optional<DovAnnotation>& DovDocument::annotation() const
    {
        return _annotation;
    }

    bool DovDocument::isExplicitConnection(std::size_t index) const
    {
        // index is a position in connections(), the same numbering addExplicitConnection records.
        return _explicitConnectionIndexes.count(index) != 0;
    }
}
