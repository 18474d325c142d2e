// DovDocument: one macromolecule document of the structure editor in memory: monomers and
// ambiguous monomers on the canvas, the templates they refer to, the connections between
// monomers and molecules, monomer shapes, and the parts kept as raw JSON (small molecules,
// R-groups, drawing objects). The sequence readers build documents and walk them. The
// inherited library part is not used by the document's own operations.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include "base/vec2f.h"
#include <rapidjson/fwd.h>

#include "biopolymer/monomer_template.h"
#include "biopolymer/monomer_template_library.h"
#include "formats/loader_options.h"
#include "molecule/dov_ambiguous_monomer.h"
#include "molecule/dov_ambiguous_monomer_template.h"
#include "molecule/dov_annotation.h"
#include "molecule/dov_connection.h"
#include "molecule/dov_molecule.h"
#include "molecule/dov_monomer.h"
#include "molecule/dov_monomer_shape.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;

    class DovDocument : public MonomerTemplateLibrary
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Document: ");

        using Monomers = std::map<std::string, std::unique_ptr<DovBaseMonomer>>;
        using Templates = std::map<std::string, MonomerTemplate>;
        using AmbiguousTemplates = std::map<std::string, DovAmbiguousMonomerTemplate>;

        DovDocument();
        // The molecule or reaction as the editor JSON writers give it, read back as a
        // document.
        explicit DovDocument(BaseMolecule& molecule);
        explicit DovDocument(BaseReaction& reaction);
        ~DovDocument() override;

        // The document as one molecule (monomers as template atoms), read with the
        // options: the molecule the editor JSON writer and reader make of the document. It
        // follows every edit, made through the document or through a reference it handed
        // out: each call builds it anew, into the same object, directly from the document;
        // a document holding parts that only that JSON road builds (raw molecules, R-groups,
        // drawing objects, shapes, an annotation) keeps its molecule until it changes.
        BaseMolecule& getBaseMolecule();

        // Drops the molecule of getBaseMolecule.
        void setOptions(const LoaderOptions& options);
        const LoaderOptions& getOptions() const;

        // ---------------------------------------------------------------- monomers
        // The id of the two-argument forms is the number of monomers so far ("0", "1", ...).
        std::unique_ptr<DovBaseMonomer>& addMonomer(const std::string& id, const std::string& alias,
                                                    const std::string& templateId);
        std::unique_ptr<DovBaseMonomer>& addMonomer(const std::string& alias, const std::string& templateId);
        std::unique_ptr<DovBaseMonomer>& addMonomer(const std::string& id, const std::string& alias,
                                                    const std::string& templateId, const std::string& ref);
        std::unique_ptr<DovBaseMonomer>& addAmbiguousMonomer(const std::string& id, const std::string& alias,
                                                             const std::string& templateId);
        std::unique_ptr<DovBaseMonomer>& addAmbiguousMonomer(const std::string& alias, const std::string& templateId);
        std::unique_ptr<DovBaseMonomer>& addAmbiguousMonomer(const std::string& id, const std::string& alias,
                                                             const std::string& templateId, const std::string& ref);

        const std::unique_ptr<DovBaseMonomer>& getMonomerById(const std::string& id) const;
        const std::string& monomerIdByRef(const std::string& ref) const;
        MonomerClass getMonomerClass(const std::string& id) const;
        MonomerClass getMonomerClass(const DovBaseMonomer& monomer) const;
        // Records the link on the monomer of ref only.
        void connectMonomerTo(const std::string& ref, const std::string& attachmentPoint, const std::string& otherRef,
                              const std::string& otherAttachmentPoint);

        // ---------------------------------------------------------------- templates
        MonomerTemplate& addMonomerTemplate(const std::string& id, const std::string& className,
                                            const IdtAlias& idtAlias, bool unresolved);
        void addMonomerTemplate(const MonomerTemplate& monomerTemplate);
        // A template of a library, with the library's template groups for the molecule.
        void addMonomerTemplate(const MonomerTemplate& monomerTemplate,
                                const std::shared_ptr<MonomerTemplateGroupCache>& groups);
        DovAmbiguousMonomerTemplate& addAmbiguousMonomerTemplate(const std::string& subtype, const std::string& id,
                                                                 const std::string& alias, const IdtAlias& idtAlias,
                                                                 const std::vector<DovAmbiguousMonomerOption>& options);
        const DovBaseMonomerTemplate& getMonomerTemplate(const std::string& id) const;
        // The template a plain template was copied from by addMonomerTemplate, or null. Only
        // compared, never read: the source may be gone.
        const MonomerTemplate* templateSource(const std::string& id) const;
        // The template groups of the library the template was copied from, while that
        // library lives; else null.
        std::shared_ptr<MonomerTemplateGroupCache> templateGroupCache(const std::string& id) const;
        bool hasAmbiguousMonomerTemplate(const std::string& id) const;
        bool hasAmbiguousMonomerTemplateWithId(const std::string& id) const;
        // The class and attachment points of each ambiguous template from its options: the
        // class when all option templates share it (else Unknown), and the points common to
        // all options that are not weighted zero.
        void processAmbiguousMonomerTemplates();

        // ---------------------------------------------------------------- connections
        // Monomers by ref; "pair" on both sides makes a hydrogen connection, which links no
        // attachment points.
        DovConnection& addConnection(const std::string& monomerRef1, const std::string& attachmentPoint1,
                                     const std::string& monomerRef2, const std::string& attachmentPoint2);
        DovConnection& addConnection(const std::string& connectionType, const DovConnectionEndPoint& ep1,
                                     const DovConnectionEndPoint& ep2);
        DovConnection& addConnection(const DovConnectionEndPoint& ep1, const DovConnectionEndPoint& ep2);
        // Connections that are never taken as chain links.
        DovConnection& addExplicitConnection(const std::string& connectionType, const DovConnectionEndPoint& ep1,
                                             const DovConnectionEndPoint& ep2);
        DovConnection& addExplicitConnection(const DovConnectionEndPoint& ep1, const DovConnectionEndPoint& ep2);
        DovConnection& addNonSequenceConnection(const std::string& connectionType, const DovConnectionEndPoint& ep1,
                                                const DovConnectionEndPoint& ep2);
        DovConnection& addNonSequenceConnection(const DovConnectionEndPoint& ep1, const DovConnectionEndPoint& ep2);

        // ---------------------------------------------------------------- molecules, raw JSON, shapes
        DovMolecule& addMolecule(const std::string& ref);
        // A deep copy of the value; the first molecule of a ref keeps the ref's index.
        void addMolecule(const rapidjson::Value& value, const std::string& ref);
        int moleculeIdxByRef(const std::string& ref) const;
        // A deep copy of the R-group object under its R-group number (the number atoms refer
        // to it by); the one-argument form takes the number after the highest so far.
        void addRGroup(const rapidjson::Value& value, int number);
        void addRGroup(const rapidjson::Value& value);
        void addMetaObject(const rapidjson::Value& value);
        void addMonomerShape(const std::string& id, bool collapsed, const std::string& shapeName, Vec2f position,
                             const std::vector<std::string>& monomers);
        std::optional<DovAnnotation>& addAnnotation();
        void setFastaProps(std::vector<std::string> props);
        const std::vector<std::string>& fastaProps() const;

        // ---------------------------------------------------------------- reading
        const std::map<std::string, DovMolecule>& molecules() const;
        const std::vector<std::string>& moleculesRefs() const;
        const Monomers& monomers() const;
        const std::vector<std::string>& monomersIds() const;
        const Templates& templates() const;
        const std::vector<std::string>& templatesIds() const;
        const AmbiguousTemplates& ambiguousTemplates() const;
        const std::vector<std::string>& ambiguousTemplatesIds() const;
        const std::vector<DovConnection>& connections() const;
        const std::vector<DovConnection>& nonSequenceConnections() const;
        const rapidjson::Value& metaObjects() const;
        const rapidjson::Value& rgroups() const;
        // The number of each R-group of rgroups(), in the same order.
        const std::vector<int>& rgroupNumbers() const;
        const rapidjson::Value& jsonMolecules() const;
        rapidjson::Document& jsonDocument();
        const std::vector<DovMonomerShape>& monomerShapes() const;
        const std::optional<DovAnnotation>& annotation() const;
        bool isExplicitConnection(std::size_t index) const;

        // ---------------------------------------------------------------- sequences
        // Appends one deque of monomer ids per chain (R1 end first, each chain monomer
        // followed by its R3 partner), links the chain connections on the monomers, and
        // refills nonSequenceConnections with the other connections. extended also takes
        // backbone links between CHEM, sugar, phosphate and nucleotide monomers.
        void parseSimplePolymers(std::vector<std::deque<std::string>>& sequences, bool extended);

    protected:
        using EndpointIndex =
            std::map<std::pair<std::string, std::string>, std::reference_wrapper<const DovConnection>>;
        // One direction of the chain through startId: backward places ids at the front.
        void collect_sequence_side(const std::string& startId, bool backward, std::set<std::string>& unvisited,
                                   std::set<std::string>& visited, std::deque<std::string>& sequence,
                                   const EndpointIndex& endpointIndex, bool extended);

    private:
        template <typename Node>
        std::unique_ptr<DovBaseMonomer>& _addMonomer(const std::string& id, const std::string& alias,
                                                     const std::string& templateId,
                                                     const DovBaseMonomer::AttachmentPoints& points);
        void _rename(const std::string& id, const std::string& ref);
        // The id of the monomer of ref; an unknown ref fails as a map's at() does.
        const std::string& _idOfRef(const std::string& ref) const;

        struct Json;

        std::map<std::string, DovMolecule> _molecules;
        std::vector<std::string> _moleculesRefs;
        Monomers _monomers;
        std::vector<std::string> _monomersIds;
        // Looked up by ref for every link; never walked in order.
        std::unordered_map<std::string, std::string> _refToMonomerId;
        Templates _templates;
        std::vector<std::string> _templatesIds;
        std::unordered_map<std::string, const MonomerTemplate*> _templateSources;
        std::unordered_map<std::string, std::weak_ptr<MonomerTemplateGroupCache>> _templateGroupCaches;
        AmbiguousTemplates _ambiguousTemplates;
        std::vector<std::string> _ambiguousTemplatesIds;
        std::vector<DovConnection> _connections;
        std::vector<DovConnection> _nonSequenceConnections;
        std::set<std::size_t> _explicitConnectionIndexes;
        std::unordered_map<std::string, DovBaseMonomerTemplate::TemplateType> _templateTypes;
        std::unordered_map<std::string, int> _moleculeIndexByRef;
        std::unique_ptr<Json> _json;
        std::vector<std::string> _fastaProps;
        std::vector<DovMonomerShape> _monomerShapes;
        std::optional<DovAnnotation> _annotation;
        std::vector<int> _rgroupNumbers;
        LoaderOptions _options;
        std::unique_ptr<BaseMolecule> _cachedMolecule;
        // The document text the cached molecule was read from.
        std::string _cachedText;
    };
}
