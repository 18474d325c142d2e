// The document level of DovDocumentJsonSaver: whole documents and libraries, monomer,
// ambiguous monomer and monomer shape nodes, connections and annotations.
#include "biopolymer/dov_document_json_saver.h"

#include <set>
#include <string>

#include "base/cancellation_poll.h"
#include "base/json_writer.h"
#include "base/output.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "biopolymer/dov_document.h"
#include "biopolymer/dov_written_names.h"
#include "biopolymer/monomer_template_library.h"

namespace velmor
{
    namespace
    {
        // Turns a cancellation into an exception, which unwinds through the open objects and
        // arrays. The partial text is dropped if the call came through writeOut; a caller with its
        // own writer must discard it.
        void pollCancellation(CancellationPoll& poll)
        {
            if (poll.cancelled())
                throw DovDocumentJsonSaver::Error("writing has been cancelled: %s", poll.message());
        }

        // Writes an object such as {"$ref":"mol0"}. The name must equal the key under which the
        // object itself is written later, or the reference leads nowhere.
        void writeRef(JsonWriter& writer, const std::string& ref)
        {
            writer.StartObject();
            writer.Key("$ref");
            writer.String(ref);
            writer.EndObject();
        }

        // Both coordinates go through writeFloat, so a point with an infinite or NaN coordinate
        // ends the save with an error.
        void writePoint(JsonWriter& writer, const Vec2f& point)
        {
            writer.StartObject();
            writer.Key("x");
            DovDocumentJsonSaver::writeFloat(writer, point.x);
            writer.Key("y");
            DovDocumentJsonSaver::writeFloat(writer, point.y);
            writer.EndObject();
        }

        // The name comes from the R-group's own number, not its place in the array: number 3 gives
        // "rg3" even if it is stored first. Name check, reference and member key all use this
        // function and therefore agree.
        std::string rgroupName(int number)
        {
            return "rg" + std::to_string(number);
        }

        // Any change at all is written, however small.
        void saveTransformation(JsonWriter& writer, const Transformation& transformation)
        {
            const float rotate = transformation.rotate();
            const Vec2f& shift = transformation.shift();
            // An object with no rotation, shift or flip gets no "transformation" member, and
            // inside the member each unchanged part is left out too.
            if (rotate == 0 && shift.x == 0 && shift.y == 0 && transformation.flip() == 0)
                return;
            writer.Key("transformation");
            writer.StartObject();
            if (rotate != 0)
            {
                writer.Key("rotate");
                DovDocumentJsonSaver::writeFloat(writer, rotate);
            }
            // One nonzero coordinate is enough to write both: a shift of (0, 2.5) gives x 0.000000
            // and y 2.500000.
            if (shift.x != 0 || shift.y != 0)
            {
                writer.Key("shift");
                writePoint(writer, shift);
            }
            if (transformation.flip() != 0)
            {
                writer.Key("flip");
                writer.String(transformation.getFlip());
            }
            writer.EndObject();
        }

        // The reader names a template's attachment points by their "type", else their
        // "label", in the order written (id order); a point with neither is written with its
        // id as label. A template whose typed points would come back under other names is
        // refused rather than written with its points, and the connections that name them,
        // mixed up.
        void checkPointNames(const MonomerTemplate& monomerTemplate)
        {
            // pointsReadBack fills these when it fails: the id of the point concerned and the name
            // it would get on reading. They serve the error message.
            std::string id;
            std::string name;
            if (!pointsReadBack(monomerTemplate, id, name))
                throw DovDocumentJsonSaver::Error("attachment point %s of template %s would be read back as '%s'",
                                                  id.c_str(), monomerTemplate.id().c_str(), name.c_str());
        }

        // Runs a save function against a writer bound to a local buffer, then passes the finished
        // text on. If the function throws, the output has not been touched, since writeString is
        // the last step.
        template <typename Write>
        void writeOut(Output& output, bool pretty, const Write& write)
        {
            // The text grows from a small buffer and is handed over once complete.
            rapidjson::StringBuffer buffer(nullptr, 256);
            std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(pretty);
            // The writer has no target until it is bound to the buffer, so this must come before
            // the save function runs.
            writer->Reset(buffer);
            write(*writer);
            // Flushing comes before the text is taken, so that whatever the writer still holds is
            // in the buffer.
            writer->Flush();
            output.writeString(buffer.GetString());
        }
    }

    // Keeps a reference, not a copy, so the output must outlive the saver.
    DovDocumentJsonSaver::DovDocumentJsonSaver(Output& output) : _output(output)
    {
    }

    // The lambda calls the static overload that takes a writer. The pretty flag is read at this
    // moment, so it can be set at any time between construction and saving.
    void DovDocumentJsonSaver::saveDovDocument(const DovDocument& document)
    {
        writeOut(_output, pretty, [&document](JsonWriter& writer) { saveDovDocument(writer, document); });
    }

    void DovDocumentJsonSaver::saveMonomerLibrary(const MonomerTemplateLibrary& library)
    {
        writeOut(_output, pretty, [&library](JsonWriter& writer) { saveMonomerLibrary(writer, library); });
    }

    // Works in two passes. Names and attachment points are checked first, so a document refused
    // for those reasons leaves the writer untouched. Then comes "root" with its references,
    // annotation, connections and template list, followed by one member per referenced object. The
    // names in the checks, the references and the member keys are built separately and must stay
    // in step.
    void DovDocumentJsonSaver::saveDovDocument(JsonWriter& writer, const DovDocument& document)
    {
        const rapidjson::Value& molecules = document.jsonMolecules();
        const rapidjson::Value& rgroups = document.rgroups();
        // Runs parallel to the R-group array: entry i is the number of R-group i. The at() calls
        // below throw if the list is shorter.
        const std::vector<int>& rgroupNumbers = document.rgroupNumbers();
        CancellationPoll poll(64);

        // Members of one object must have distinct names: a monomer whose ref is also the
        // name of a molecule, template or shape would be lost when the text is read.
        std::set<std::string> names = {"root"};
        // insert reports false for a name already in the set. With one raw molecule, "mol0" is
        // taken, so a monomer whose ref is "mol0" is refused; "root" is reserved from the start.
        auto claim = [&names](const std::string& name) {
            if (!names.insert(name).second)
                throw Error("two objects of the document are both named '%s'", name.c_str());
        };
        for (rapidjson::SizeType i = 0; i < molecules.Size(); i++)
            claim("mol" + std::to_string(i));
        for (rapidjson::SizeType i = 0; i < rgroups.Size(); i++)
            claim(rgroupName(rgroupNumbers.at(i)));
        for (const std::string& id : document.monomersIds())
            claim(document.monomers().at(id)->ref());
        for (const std::string& id : document.templatesIds())
            claim(document.templates().at(id).ref());
        for (const std::string& id : document.ambiguousTemplatesIds())
            claim(DovAmbiguousMonomerTemplate::ref_prefix + id);
        for (const DovMonomerShape& shape : document.monomerShapes())
            claim(DovMonomerShape::ref_prefix + shape.id());
        // Ambiguous templates are not checked here because they are written without attachment
        // points.
        for (const std::string& id : document.templatesIds())
            checkPointNames(document.templates().at(id));

        writer.StartObject();
        writer.Key("root");
        writer.StartObject();
        writer.Key("nodes");
        writer.StartArray();
        // Nodes are listed as molecules, R-groups, monomers and shapes, in the order in which
        // their members follow. Templates are not nodes and have a list of their own further down.
        for (rapidjson::SizeType i = 0; i < molecules.Size(); i++)
            writeRef(writer, "mol" + std::to_string(i));
        for (rapidjson::SizeType i = 0; i < rgroups.Size(); i++)
            writeRef(writer, rgroupName(rgroupNumbers.at(i)));
        for (const std::string& id : document.monomersIds())
            writeRef(writer, document.monomers().at(id)->ref());
        for (const DovMonomerShape& shape : document.monomerShapes())
            writeRef(writer, DovMonomerShape::ref_prefix + shape.id());
        // These objects are already JSON values and are replayed into the writer in place. They
        // have no key or reference, which is why they take no part in the name check.
        for (const rapidjson::Value& object : document.metaObjects().GetArray())
        {
            pollCancellation(poll);
            object.Accept(writer);
        }
        writer.EndArray();

        if (const std::optional<DovAnnotation>& annotation = document.annotation())
        {
            writer.Key("annotation");
            writer.StartObject();
            annotation->saveOptsToDov(writer);
            // The extended part is a JSON document of its own, copied under its key; a null
            // pointer means there is none.
            if (const rapidjson::Document* extended = annotation->extended())
            {
                writer.Key("extended");
                extended->Accept(writer);
            }
            writer.EndObject();
        }

        // The writer names raw molecule i "mol" + i; a molecule end point follows its
        // molecule to that name.
        saveConnections(writer, document.connections(), [&document](DovConnectionEndPoint& end) {
            // End points that do not refer to a molecule pass through unchanged.
            if (!end.hasStringProp(DovConnectionEndPoint::MOLECULE_ID))
                return;
            const std::string& ref = end.getStringProp(DovConnectionEndPoint::MOLECULE_ID);
            int index = -1;
            // A ref that matches no raw molecule makes the lookup throw. That is not an error for
            // the save: the end point keeps the text it had.
            try
            {
                index = document.moleculeIdxByRef(ref);
            }
            catch (DovDocument::Error&)
            {
                return;
            }
            // The index is the molecule's place in the array, the same number used for its node
            // and key, so a ref that resolves to 2 becomes "mol2".
            end.setStringProp(DovConnectionEndPoint::MOLECULE_ID, "mol" + std::to_string(index));
        });

        // The key is left out when the document has neither kind of template, so no empty list
        // appears.
        if (!document.templatesIds().empty() || !document.ambiguousTemplatesIds().empty())
        {
            writer.Key("templates");
            writer.StartArray();
            for (const std::string& id : document.templatesIds())
                writeRef(writer, document.templates().at(id).ref());
            for (const std::string& id : document.ambiguousTemplatesIds())
                writeRef(writer, DovAmbiguousMonomerTemplate::ref_prefix + id);
            writer.EndArray();
        }
        writer.EndObject();

        // From here on the referenced objects themselves are written beside "root", with a
        // cancellation check before each one so that a large document can be stopped between
        // objects.
        for (rapidjson::SizeType i = 0; i < molecules.Size(); i++)
        {
            pollCancellation(poll);
            writer.Key("mol" + std::to_string(i));
            molecules[i].Accept(writer);
        }
        for (rapidjson::SizeType i = 0; i < rgroups.Size(); i++)
        {
            pollCancellation(poll);
            writer.Key(rgroupName(rgroupNumbers.at(i)));
            rgroups[i].Accept(writer);
        }
        for (const std::string& id : document.monomersIds())
        {
            pollCancellation(poll);
            const DovBaseMonomer& monomer = *document.monomers().at(id);
            // The type tag decides the cast, so it must agree with the real class. An unknown type
            // is found only here, after much of the text has been written, and the writer's
            // content is then unusable.
            switch (monomer.monomerType())
            {
            case DovBaseMonomer::MonomerType::Monomer:
                saveMonomer(writer, static_cast<const DovMonomer&>(monomer));
                break;
            case DovBaseMonomer::MonomerType::AmbiguousMonomer:
                saveVariantMonomer(writer, static_cast<const DovAmbiguousMonomer&>(monomer));
                break;
            default:
                throw Error("Unknown monomer type");
            }
        }
        for (const std::string& id : document.templatesIds())
        {
            pollCancellation(poll);
            // Passing false keeps IDT names out of resolved templates in a document; the library
            // save passes true and includes them.
            saveMonomerTemplate(writer, document.templates().at(id), false);
        }
        for (const std::string& id : document.ambiguousTemplatesIds())
        {
            pollCancellation(poll);
            saveVariantMonomerTemplate(writer, document.ambiguousTemplates().at(id));
        }
        for (const DovMonomerShape& shape : document.monomerShapes())
        {
            pollCancellation(poll);
            saveMonomerShape(writer, shape);
        }
        writer.EndObject();
    }

    // Writes a document without content: "nodes" is an empty array and "templates" lists monomer
    // templates, then groups. As with a document, the name and attachment point checks finish
    // before the first write. Unlike there, "templates" is present even when the library is empty.
    void DovDocumentJsonSaver::saveMonomerLibrary(JsonWriter& writer, const MonomerTemplateLibrary& library)
    {
        std::set<std::string> names = {"root"};
        auto claim = [&names](const std::string& name) {
            if (!names.insert(name).second)
                throw Error("two objects of the library are both named '%s'", name.c_str());
        };
        // Monomer templates and groups share one set of names because both become members of the
        // same top-level object; a group with the ref of a template is refused.
        for (const auto& entry : library.monomerTemplates())
        {
            claim(entry.second.ref());
            checkPointNames(entry.second);
        }
        for (const auto& entry : library.monomerGroupTemplates())
            claim(entry.second.ref());

        writer.StartObject();
        writer.Key("root");
        writer.StartObject();
        writer.Key("nodes");
        writer.StartArray();
        writer.EndArray();
        writer.Key("templates");
        writer.StartArray();
        for (const auto& entry : library.monomerTemplates())
            writeRef(writer, entry.second.ref());
        for (const auto& entry : library.monomerGroupTemplates())
            writeRef(writer, entry.second.ref());
        writer.EndArray();
        writer.EndObject();
        CancellationPoll poll(64);
        for (const auto& entry : library.monomerTemplates())
        {
            pollCancellation(poll);
            saveMonomerTemplate(writer, entry.second, true);
        }
        // Groups come after the monomer templates, the objects that their own "templates"
        // references name.
        for (const auto& entry : library.monomerGroupTemplates())
        {
            pollCancellation(poll);
            saveMonomerTemplateGroup(writer, entry.second);
        }
        writer.EndObject();
    }

    // The key is the monomer's ref, as in the node list, while "id" is written separately. The
    // template id goes out as the monomer stores it, without being turned into a ref here.
    // Position, transformation and annotation appear only when there is something to write.
    void DovDocumentJsonSaver::saveMonomer(JsonWriter& writer, const DovMonomer& monomer)
    {
        writer.Key(monomer.ref());
        writer.StartObject();
        writer.Key("type");
        writer.String("monomer");
        writer.Key("id");
        writer.String(monomer.id());
        monomer.saveOptsToDov(writer);
        if (monomer.position())
        {
            writer.Key("position");
            writePoint(writer, *monomer.position());
        }
        writer.Key("alias");
        writer.String(monomer.alias());
        writer.Key("templateId");
        writer.String(monomer.templateId());
        saveTransformation(writer, monomer.getTransformation());
        saveAnnotation(writer, monomer.annotation());
        writer.EndObject();
    }

    // Has the same outline as a plain monomer, but writes no transformation, and the options come
    // after the position instead of before it.
    void DovDocumentJsonSaver::saveVariantMonomer(JsonWriter& writer, const DovAmbiguousMonomer& monomer)
    {
        writer.Key(monomer.ref());
        writer.StartObject();
        writer.Key("type");
        writer.String("ambiguousMonomer");
        writer.Key("id");
        writer.String(monomer.id());
        if (monomer.position())
        {
            writer.Key("position");
            writePoint(writer, *monomer.position());
        }
        monomer.saveOptsToDov(writer);
        writer.Key("alias");
        writer.String(monomer.alias());
        writer.Key("templateId");
        writer.String(monomer.templateId());
        saveAnnotation(writer, monomer.annotation());
        writer.EndObject();
    }

    // The prefix belongs to the member name only; "id" has the bare id. Position is not optional
    // for a shape, and the monomer entries are written as stored, in their order.
    void DovDocumentJsonSaver::saveMonomerShape(JsonWriter& writer, const DovMonomerShape& shape)
    {
        writer.Key(DovMonomerShape::ref_prefix + shape.id());
        writer.StartObject();
        writer.Key("type");
        writer.String("monomerShape");
        writer.Key("id");
        writer.String(shape.id());
        writer.Key("collapsed");
        writer.Bool(shape.collapsed());
        writer.Key("shape");
        writer.String(DovMonomerShape::shapeTypeToStr(shape.shape()));
        writer.Key("position");
        writePoint(writer, shape.position());
        writer.Key("monomers");
        writer.StartArray();
        for (const std::string& monomer : shape.monomers())
            writer.String(monomer);
        writer.EndArray();
        writer.EndObject();
    }

    // An absent annotation writes nothing, not even a null, so callers can pass the optional on
    // without testing it.
    void DovDocumentJsonSaver::saveAnnotation(JsonWriter& writer, const std::optional<DovObjectAnnotation>& annotation)
    {
        if (!annotation)
            return;
        writer.Key("annotation");
        writer.StartObject();
        annotation->saveOptsToDov(writer);
        writer.EndObject();
    }

    // Serves both documents and template groups, which differ in how end points are renamed; that
    // part is left to the rewrite function. An empty function is accepted and leaves the end
    // points as they are.
    void DovDocumentJsonSaver::saveConnections(JsonWriter& writer, const std::vector<DovConnection>& connections,
                                               const std::function<void(DovConnectionEndPoint&)>& rewrite)
    {
        if (connections.empty())
            return;
        writer.Key("connections");
        writer.StartArray();
        CancellationPoll poll(256);
        for (const DovConnection& connection : connections)
        {
            pollCancellation(poll);
            writer.StartObject();
            writer.Key("connectionType");
            writer.String(connection.connectionType());
            connection.saveOptsToDov(writer);
            // Pointers and keys run in parallel, so one loop treats both ends alike and ep1 is
            // paired with "endpoint1".
            const DovConnectionEndPoint* ends[2] = {&connection.ep1(), &connection.ep2()};
            const char* keys[2] = {"endpoint1", "endpoint2"};
            for (int k = 0; k < 2; k++)
            {
                // Rewriting a copy keeps the references in the model intact; the connection is
                // const and can be saved again with the same result.
                DovConnectionEndPoint end = *ends[k];
                if (rewrite)
                    rewrite(end);
                writer.Key(keys[k]);
                writer.StartObject();
                end.saveOptsToDov(writer);
                writer.EndObject();
            }
            saveAnnotation(writer, connection.annotation());
            writer.EndObject();
        }
        writer.EndArray();
    }
}
