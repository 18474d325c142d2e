// The document's molecule built directly. Every step does what the editor JSON road does
// to the same document: the writer's checks and its number text, and the reader's
// templates, template atoms, stereo build and connections, in the reader's order.
#include "biopolymer/dov_document_molecule.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "biopolymer/dov_document.h"
#include "biopolymer/dov_document_json_saver.h"
#include "biopolymer/dov_written_names.h"
#include "biopolymer/monomer_template_group_cache.h"
#include "biopolymer/sequence_builtin_library.h"
#include "document/molecule_json_loader.h"
#include "formats/loader_options.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"

namespace velmor
{
    namespace
    {
        // The float the JSON reader gets back from the writer's "%f" text of value, or
        // false where it refuses the number (not finite, or beyond the float range once
        // read). Values on a grid of 1/64 below 2^20 print exactly and read back unchanged,
        // zeros with their sign.
        bool writtenAndRead(float value, float& read)
        {
            if (!std::isfinite(value))
                return false;
            const float scaled = value * 64;
            if (std::fabs(value) < 1048576.0f && scaled == std::floor(scaled))
            {
                read = value;
                return true;
            }
            char text[64];
            std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
            rapidjson::Document number;
            number.Parse(text);
            if (number.HasParseError() || !number.IsNumber())
                return false;
            const double d = number.GetDouble();
            if (!(d >= -FLT_MAX && d <= FLT_MAX))
                return false;
            read = static_cast<float>(d);
            return true;
        }

        bool hasNul(const std::string& text)
        {
            return text.find('\0') != std::string::npos;
        }

        void setText(Array<char>& out, const std::string& text)
        {
            out.readString(text.c_str(), true);
        }

        // The class the reader gives the template atoms of a plain template.
        std::string atomClass(const MonomerTemplate& monomerTemplate)
        {
            std::string className;
            if (!writtenTemplateClass(monomerTemplate, className))
            {
                if (monomerTemplate.hasStringProp(MonomerTemplate::CLASS_HELM))
                {
                    const std::string& helm = monomerTemplate.getStringProp(MonomerTemplate::CLASS_HELM);
                    className = helm == "PEPTIDE" ? "AA" : helm;
                }
                else
                    className = "CHEM";
            }
            return MoleculeJsonLoader::monomerMolClass(className);
        }

        // The writer refuses a template whose typed points would come back under other names.
        bool pointsReadBackByName(const MonomerTemplate& monomerTemplate)
        {
            std::string id;
            std::string name;
            return pointsReadBack(monomerTemplate, id, name);
        }

        // A monomer id that both of the reader's conversions (strtol for references, the
        // checked stoi for the node) read as the same number, which no other id gives.
        bool canonicalNumber(const std::string& id, int& number)
        {
            if (id.empty() || id.size() > 11)
                return false;
            char* end = nullptr;
            const long long value = std::strtoll(id.c_str(), &end, 10);
            if (end != id.c_str() + id.size() || value < INT_MIN || value > INT_MAX)
                return false;
            number = static_cast<int>(value);
            return std::to_string(number) == id;
        }

        // Whether an annotation's text, all of it the writer writes, reads back whole.
        bool textReadsBack(const std::optional<DovObjectAnnotation>& annotation)
        {
            return !annotation || !annotation->hasStringProp(DovObjectAnnotation::TEXT) ||
                   !hasNul(annotation->getStringProp(DovObjectAnnotation::TEXT));
        }

        // An annotation as written and read: its text is all the writer writes.
        DovObjectAnnotation readBack(const DovObjectAnnotation& annotation)
        {
            DovObjectAnnotation read;
            if (annotation.hasStringProp(DovObjectAnnotation::TEXT))
                read.setStringProp(DovObjectAnnotation::TEXT, annotation.getStringProp(DovObjectAnnotation::TEXT));
            return read;
        }

        void pollCancellation(CancellationPoll& poll)
        {
            if (poll.cancelled())
                throw MoleculeJsonLoader::Error("loading has been cancelled: %s", poll.message());
        }

        // The template as the writer writes it: one object holding it under its ref.
        std::string writtenTemplate(const MonomerTemplate& monomerTemplate)
        {
            rapidjson::StringBuffer buffer;
            std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
            writer->Reset(buffer);
            writer->StartObject();
            DovDocumentJsonSaver::saveMonomerTemplate(*writer, monomerTemplate, false);
            writer->EndObject();
            return std::string(buffer.GetString(), buffer.GetSize());
        }

        // The template group the reader makes of the template's written text.
        std::unique_ptr<TGroup> readTemplateGroup(const MonomerTemplate& monomerTemplate, const std::string& text,
                                                  const StereocentersOptions& options)
        {
            rapidjson::Document json;
            json.Parse(text.data(), text.size());
            const std::string& ref = monomerTemplate.ref();
            auto found = json.FindMember(rapidjson::StringRef(ref.data(), ref.size()));
            if (json.HasParseError() || found == json.MemberEnd())
                throw MonomerTemplate::Error("template %s could not be written as JSON",
                                             monomerTemplate.id().c_str());
            Molecule molecule;
            const int index = MoleculeJsonLoader::parseMonomerTemplate(found->value, molecule, options);
            auto group = std::make_unique<TGroup>();
            group->copy(molecule.tgroups.getTGroup(index));
            return group;
        }

        // Template groups of copies of the built-in templates: those templates never
        // change, and a copy writes as its template does, so each is read once per process
        // for each set of stereo options. The groups are copied under the lock: a copy
        // reads the group's fragment, whose molecule may fill caches as it is read.
        class BuiltinTemplateGroups
        {
        public:
            static BuiltinTemplateGroups& instance()
            {
                static BuiltinTemplateGroups groups;
                return groups;
            }

            // Copies the group of monomerTemplate, a copy of source, into target; false
            // when source is no built-in template.
            bool copyGroup(const MonomerTemplate* source, const MonomerTemplate& monomerTemplate,
                           const StereocentersOptions& options, TGroup& target)
            {
                if (_builtin.count(source) == 0)
                    return false;
                const Key key(source, options.bidirectional_mode, options.detect_haworth_projection);
                std::lock_guard<std::mutex> lock(_mutex);
                auto found = _groups.find(key);
                if (found == _groups.end())
                    found =
                        _groups.emplace(key, readTemplateGroup(monomerTemplate, writtenTemplate(monomerTemplate), options))
                            .first;
                target.copy(*found->second);
                return true;
            }

        private:
            using Key = std::tuple<const MonomerTemplate*, bool, bool>;

            BuiltinTemplateGroups()
            {
                for (const auto& entry : builtinTemplateLibrary().monomerTemplates())
                    _builtin.insert(&entry.second);
            }

            std::unordered_set<const MonomerTemplate*> _builtin;
            std::mutex _mutex;
            std::map<Key, std::unique_ptr<TGroup>> _groups;
        };

        class Builder
        {
        public:
            Builder(const DovDocument& document, const LoaderOptions& options, Molecule& mol)
                : _document(document), _options(options), _mol(mol)
            {
                _options.stereocenters_options.ignore_errors = true;
                _options.tolerate_query_features = true;
            }

            bool build()
            {
                if (!_fitsTheDirectRoad())
                    return false;
                _mol.clear();
                _mol.setValenceMode(_options.valence_mode);
                _mol.setIgnoreBadValenceFlag(_options.ignore_bad_valence);
                _addTemplates();
                _addMonomers();
                _buildStereo();
                _addConnections();
                return true;
            }

        private:
            // A monomer's numbers as the reader gets them from the writer's text.
            struct MonomerText
            {
                std::optional<Vec2f> position;
                bool transformed = false;
                Transformation transformation;
            };

            // A connection as the reader takes it: the template atoms (the monomers' places
            // in the document, the order the atoms are made in), the attachment point
            // names, the bond order, and whether an earlier connection made the bond.
            struct Link
            {
                int ends[2];
                std::string points[2];
                int order;
                bool again;
            };

            // Whether the document has only parts the direct road builds, with the names,
            // numbers and texts that the writer takes and the reader gives back unchanged,
            // and none of what the writer or reader refuses. Also reads what the build
            // needs of those parts.
            bool _fitsTheDirectRoad()
            {
                const DovDocument& d = _document;
                if (d.jsonMolecules().Size() != 0 || d.rgroups().Size() != 0 || d.metaObjects().Size() != 0 ||
                    !d.monomerShapes().empty() || d.annotation())
                    return false;
                CancellationPoll poll(64);
                return _namesAreDistinct(poll) && _readMonomers(poll) && _readTemplates() && _readConnections(poll);
            }

            // Also lists the monomers in the document's order and numbers them by name (the
            // atom each becomes).
            bool _namesAreDistinct(CancellationPoll& poll)
            {
                const DovDocument& d = _document;
                _monomers.reserve(d.monomersIds().size());
                _atoms.reserve(d.monomersIds().size());
                for (const std::string& id : d.monomersIds())
                {
                    pollCancellation(poll);
                    const DovBaseMonomer* monomer = d.monomers().at(id).get();
                    if (!_atoms.emplace(monomer->ref(), static_cast<int>(_monomers.size())).second)
                        return false;
                    _monomers.push_back(monomer);
                }
                std::unordered_set<std::string> names = {"root"};
                auto isNew = [&](const std::string& name) {
                    return _atoms.count(name) == 0 && names.insert(name).second;
                };
                if (_atoms.count("root") != 0)
                    return false;
                for (const std::string& id : d.templatesIds())
                {
                    const MonomerTemplate& monomerTemplate = d.templates().at(id);
                    if (!isNew(monomerTemplate.ref()) || !pointsReadBackByName(monomerTemplate) || hasNul(id) ||
                        monomerTemplate.id() != id)
                        return false;
                }
                for (const std::string& id : d.ambiguousTemplatesIds())
                    if (!isNew(DovAmbiguousMonomerTemplate::ref_prefix + id) || hasNul(id) ||
                        d.ambiguousTemplates().at(id).id() != id)
                        return false;
                return true;
            }

            bool _readMonomers(CancellationPoll& poll)
            {
                _texts.reserve(_monomers.size());
                for (const DovBaseMonomer* listed : _monomers)
                {
                    pollCancellation(poll);
                    const DovBaseMonomer& monomer = *listed;
                    int number = 0;
                    if (!canonicalNumber(monomer.id(), number) || hasNul(monomer.alias()) ||
                        hasNul(monomer.templateId()) || hasNul(monomer.ref()) || !textReadsBack(monomer.annotation()))
                        return false;
                    MonomerText text;
                    if (monomer.position())
                    {
                        Vec2f point;
                        if (!writtenAndRead(monomer.position()->x, point.x) ||
                            !writtenAndRead(monomer.position()->y, point.y))
                            return false;
                        text.position = point;
                    }
                    if (monomer.monomerType() == DovBaseMonomer::MonomerType::Monomer &&
                        !_transformationText(static_cast<const DovMonomer&>(monomer).getTransformation(), text))
                        return false;
                    _texts.push_back(text);
                }
                return true;
            }

            // The writer leaves out a transformation without any change; the reader then
            // sets none.
            static bool _transformationText(const Transformation& transformation, MonomerText& text)
            {
                const float rotate = transformation.rotate();
                const Vec2f& shift = transformation.shift();
                if (rotate == 0 && shift.x == 0 && shift.y == 0 && transformation.flip() == 0)
                    return true;
                float readRotate = 0;
                Vec2f readShift(0, 0);
                if (rotate != 0 && !writtenAndRead(rotate, readRotate))
                    return false;
                if ((shift.x != 0 || shift.y != 0) &&
                    (!writtenAndRead(shift.x, readShift.x) || !writtenAndRead(shift.y, readShift.y)))
                    return false;
                text.transformed = true;
                text.transformation =
                    Transformation(readRotate, readShift, transformation.flip() != 0 ? transformation.getFlip() : "");
                return true;
            }

            // The templates in the reader's order, plain ones first; the first option of an
            // ambiguous template must name a plain one.
            bool _readTemplates()
            {
                const DovDocument& d = _document;
                const int plain = static_cast<int>(d.templatesIds().size());
                int index = 0;
                for (const std::string& id : d.templatesIds())
                {
                    _templateIndex.emplace(id, index++);
                    _atomClasses.push_back(atomClass(d.templates().at(id)));
                }
                for (const std::string& id : d.ambiguousTemplatesIds())
                {
                    const DovAmbiguousMonomerTemplate& ambiguous = d.ambiguousTemplates().at(id);
                    for (const DovAmbiguousMonomerOption& option : ambiguous.options())
                    {
                        float read = 0;
                        if ((option.ratio() && !writtenAndRead(*option.ratio(), read)) ||
                            (option.probability() && !writtenAndRead(*option.probability(), read)) ||
                            hasNul(option.templateId()))
                            return false;
                    }
                    if (!ambiguous.options().empty())
                    {
                        auto found = _templateIndex.find(ambiguous.options().front().templateId());
                        if (found == _templateIndex.end() || found->second >= plain)
                            return false;
                    }
                    _templateIndex.emplace(id, index++);
                    _atomClasses.push_back("CHEM");
                }
                return true;
            }

            bool _readConnections(CancellationPoll& poll)
            {
                // (atom, atom) of each bond made -> its order
                std::unordered_map<long long, int> bonds;
                _links.reserve(_document.connections().size());
                for (const DovConnection& connection : _document.connections())
                {
                    pollCancellation(poll);
                    const std::string kind = connection.connectionType();
                    if (kind == "haptic" || !textReadsBack(connection.annotation()))
                        return false;
                    Link link;
                    link.order = kind == "single" ? 1 : kind == "hydrogen" ? 10 : 8;
                    if (!_linkEnd(connection.ep1(), link.ends[0], link.points[0]) ||
                        !_linkEnd(connection.ep2(), link.ends[1], link.points[1]) || link.ends[0] == link.ends[1])
                        return false;
                    const int low = std::min(link.ends[0], link.ends[1]);
                    const int high = std::max(link.ends[0], link.ends[1]);
                    const long long pair = static_cast<long long>(low) * (1LL << 32) + high;
                    auto existing = bonds.find(pair);
                    link.again = existing != bonds.end();
                    // Two monomers joined twice: the one bond stands for both, when both
                    // are single and name their points.
                    if (link.again && (link.points[0].empty() || link.points[1].empty() || link.order != 1 ||
                                       existing->second != 1))
                        return false;
                    if (!link.again)
                        bonds.emplace(pair, link.order);
                    _links.push_back(std::move(link));
                }
                return true;
            }

            bool _linkEnd(const DovConnectionEndPoint& end, int& atom, std::string& point)
            {
                if (!end.hasStringProp(DovConnectionEndPoint::MONOMER_ID))
                    return false;
                auto found = _atoms.find(end.getStringProp(DovConnectionEndPoint::MONOMER_ID));
                if (found == _atoms.end())
                    return false;
                atom = found->second;
                point.clear();
                if (!end.hasStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID))
                    return true;
                const std::string& name = end.getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID);
                // A document names a handful of points: each is turned into its label once.
                for (const auto& known : _pointLabels)
                    if (known.first == name)
                    {
                        point = known.second;
                        return true;
                    }
                if (hasNul(name))
                    return false;
                try
                {
                    point = rLabelToApLabel(name);
                }
                catch (const std::logic_error&)
                {
                    return false;
                }
                if (_pointLabels.size() < 8)
                    _pointLabels.emplace_back(name, point);
                return true;
            }

            void _addTemplates()
            {
                const DovDocument& d = _document;
                const StereocentersOptions& stereo = _options.stereocenters_options;
                CancellationPoll poll(16);
                for (const std::string& id : d.templatesIds())
                {
                    pollCancellation(poll);
                    const MonomerTemplate& monomerTemplate = d.templates().at(id);
                    const int added = _mol.tgroups.addTGroup();
                    TGroup& group = _mol.tgroups.getTGroup(added);
                    const MonomerTemplate* source = d.templateSource(id);
                    if (!BuiltinTemplateGroups::instance().copyGroup(source, monomerTemplate, stereo, group))
                        _addTemplateGroup(monomerTemplate, source, d.templateGroupCache(id), group);
                    group.template_id = added + 1;
                }
                for (const std::string& id : d.ambiguousTemplatesIds())
                {
                    pollCancellation(poll);
                    _addAmbiguousTemplate(d.ambiguousTemplates().at(id));
                }
            }

            // A template copied from a library is read once for the library while it writes
            // the same text: the text is all the reader sees of the template.
            void _addTemplateGroup(const MonomerTemplate& monomerTemplate, const MonomerTemplate* source,
                                   const std::shared_ptr<MonomerTemplateGroupCache>& cache, TGroup& group)
            {
                const StereocentersOptions& stereo = _options.stereocenters_options;
                std::string text = writtenTemplate(monomerTemplate);
                if (cache && cache->copyGroup(source, stereo, text, group))
                    return;
                std::unique_ptr<TGroup> read = readTemplateGroup(monomerTemplate, text, stereo);
                group.copy(*read);
                if (cache)
                    cache->keep(source, stereo, std::move(text), std::move(read));
            }

            void _addAmbiguousTemplate(const DovAmbiguousMonomerTemplate& ambiguous)
            {
                const bool mixture = ambiguous.subtype() == "mixture";
                const int index = _mol.tgroups.addTGroup();
                TGroup& group = _mol.tgroups.getTGroup(index);
                group.template_id = index + 1;
                group.ambiguous = true;
                group.mixture = mixture;
                setText(group.text_id, ambiguous.id());
                setText(group.idt_alias_base, std::string());
                setText(group.alias, ambiguous.alias());
                for (const DovAmbiguousMonomerOption& option : ambiguous.options())
                {
                    const std::optional<float>& value = mixture ? option.ratio() : option.probability();
                    float read = -1;
                    if (value)
                        writtenAndRead(*value, read);
                    setText(group.option_ids.add(), option.templateId());
                    group.option_ratios.push(read);
                }
                if (ambiguous.options().empty())
                    return;
                const std::string& first = ambiguous.options().front().templateId();
                std::string monomerClass;
                if (!writtenTemplateClass(_document.templates().at(first), monomerClass))
                    monomerClass.clear();
                setText(group.template_class, monomerClass);
            }

            void _addMonomers()
            {
                CancellationPoll poll(16);
                size_t k = 0;
                for (const DovBaseMonomer* listed : _monomers)
                {
                    pollCancellation(poll);
                    const DovBaseMonomer& monomer = *listed;
                    const MonomerText& text = _texts[k++];
                    const bool plain = monomer.monomerType() == DovBaseMonomer::MonomerType::Monomer;
                    // An ambiguous monomer writes its alias option before its alias: the
                    // reader takes the first.
                    const std::string& alias = !plain && monomer.hasStringProp(DovAmbiguousMonomer::ALIAS)
                                                   ? monomer.getStringProp(DovAmbiguousMonomer::ALIAS)
                                                   : monomer.alias();

                    const int atom = _mol.addTemplateAtom(alias.c_str());
                    if (monomer.hasIntProp(DovBaseMonomer::SEQID))
                        _mol.setTemplateAtomSeqid(atom, monomer.getIntProp(DovBaseMonomer::SEQID));
                    if (monomer.annotation())
                        _mol.setTemplateAtomAnnotation(atom, readBack(*monomer.annotation()));
                    if (text.position)
                        _mol.setAtomXyz(atom, text.position->x, text.position->y, 0);
                    const int selected = plain ? static_cast<int>(DovMonomer::SELECTED)
                                               : static_cast<int>(DovAmbiguousMonomer::SELECTED);
                    if (monomer.isBoolPropTrue(selected))
                        _mol.selectAtom(atom);
                    if (plain && monomer.hasBoolProp(DovMonomer::EXPANDED))
                        _mol.setTemplateAtomDisplayOption(atom, monomer.getBoolProp(DovMonomer::EXPANDED)
                                                                    ? DisplayOption::Expanded
                                                                    : DisplayOption::Contracted);
                    if (text.transformed)
                        _mol.setTemplateAtomTransform(atom, text.transformation);
                    auto found = _templateIndex.find(monomer.templateId());
                    if (found != _templateIndex.end())
                    {
                        _mol.setTemplateAtomClass(atom, _atomClasses[static_cast<size_t>(found->second)].c_str());
                        _mol.setTemplateAtomTemplateIndex(atom, found->second);
                    }
                }
            }

            // The reader's stereo build over the template atoms, before any connection.
            void _buildStereo()
            {
                Array<int> ignoreCisTrans;
                ignoreCisTrans.expandFill(_mol.edgeEnd(), 0);
                Array<int> sensibleDirections;
                sensibleDirections.expandFill(_mol.edgeEnd(), 0);
                const StereocentersOptions& stereo = _options.stereocenters_options;
                _mol.stereocenters.buildFromBonds(_mol, stereo, sensibleDirections.ptr());
                _mol.alleneStereo.buildFromBonds(_mol, stereo.ignore_errors, sensibleDirections.ptr());
                if (_mol.getChiralFlag() == 0)
                {
                    Array<int> absAtoms;
                    _mol.stereocenters.getAbsAtoms(absAtoms);
                    for (int k = 0; k < absAtoms.size(); k++)
                        _mol.stereocenters.setType(absAtoms[k], MoleculeStereocenters::ATOM_AND, 1);
                }
                _mol.cisTrans.build(_mol, ignoreCisTrans.ptr());
                _mol.haveXyz = true;
                if (_mol.stereocenters.size() == 0)
                    _mol.stereocenters.buildFrom3dCoordinates(_mol, stereo);
            }

            void _addConnections()
            {
                CancellationPoll poll(64);
                size_t k = 0;
                for (const DovConnection& connection : _document.connections())
                {
                    pollCancellation(poll);
                    const Link& link = _links[k++];
                    if (!link.points[0].empty())
                        _mol.setTemplateAtomAttachmentOrder(link.ends[0], link.ends[1], link.points[0].c_str());
                    if (!link.points[1].empty())
                        _mol.setTemplateAtomAttachmentOrder(link.ends[1], link.ends[0], link.points[1].c_str());
                    if (link.again)
                        continue;
                    const int bond = _mol.addBond_Silent(link.ends[0], link.ends[1], link.order);
                    if (connection.annotation())
                        _mol.setBondAnnotation(bond, readBack(*connection.annotation()));
                }
            }

            const DovDocument& _document;
            LoaderOptions _options;
            Molecule& _mol;
            std::vector<MonomerText> _texts;
            std::vector<Link> _links;
            // Template id -> its index among the templates read, the first of an id.
            std::unordered_map<std::string, int> _templateIndex;
            std::vector<std::string> _atomClasses;
            // The monomers in the document's order, and reference -> template atom.
            std::vector<const DovBaseMonomer*> _monomers;
            std::unordered_map<std::string, int> _atoms;
            // Attachment point name -> the label the reader gives it, for the first few names.
            std::vector<std::pair<std::string, std::string>> _pointLabels;
        };
    }

    bool DovDocumentMolecule::build(const DovDocument& document, const LoaderOptions& options, Molecule& mol)
    {
        return Builder(document, options, mol).build();
    }
}
