// The document level of DovDocumentJsonLoader: the text, "root" with its templates, nodes,
// connections and annotation, and the monomer, ambiguous monomer, monomer shape and
// molecule nodes.
#include "biopolymer/dov_document_json_loader.h"

#include <cfloat>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/reader_failures.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "biopolymer/dov_document.h"
#include "molecule/dov_ambiguous_monomer_option.h"
#include "document/molecule_json_loader.h"

namespace velmor
{
    namespace
    {
        // A node or an option names a template the document lacks. It leaves the reader as
        // the model's own out-of-range error, past the conversion of other failures.
        struct MissingTemplate
        {
        };

        using Error = DovDocumentJsonLoader::Error;
        using Value = rapidjson::Value;

        // Counts the nesting while the text is checked, so that a deeply nested text is
        // refused before anything recursive walks it.
        class NestingCheck : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NestingCheck>
        {
        public:
            bool StartObject()
            {
                // Past the limit the comma expression sets the flag and yields false, which makes
                // the reader stop at once. A depth equal to the limit still passes; one level more
                // is refused.
                return ++_depth <= MoleculeJsonLoader::MAX_NESTING_DEPTH || (_tooDeep = true, false);
            }
            bool EndObject(rapidjson::SizeType)
            {
                // Closing a level lowers the count, so it measures current nesting and not the
                // number of containers: "[[],[]]" peaks at 2, although it opens three arrays.
                _depth--;
                return true;
            }
            bool StartArray()
            {
                // Arrays and objects share one counter, so {"a":[{}]} reaches depth 3.
                return StartObject();
            }
            bool EndArray(rapidjson::SizeType count)
            {
                return EndObject(count);
            }
            // Lets parseText tell a stop caused by depth from a syntax error, since the reader
            // reports both as a failed parse.
            bool tooDeep() const
            {
                return _tooDeep;
            }

        private:
            int _depth = 0;
            bool _tooDeep = false;
        };

        // Gives null for an absent member, which lets callers treat optional members with a plain
        // if. The value must be an object.
        const Value* find(const Value& object, const char* key)
        {
            auto found = object.FindMember(key);
            return found == object.MemberEnd() ? nullptr : &found->value;
        }

        // The key is used for the error text alone; the caller has already looked the value up.
        std::string stringOf(const Value& value, const char* key)
        {
            if (!value.IsString())
                throw Error("\"%s\" is not a string", key);
            return std::string(value.GetString(), value.GetStringLength());
        }

        // Unlike stringOf, this does the lookup itself and treats an absent member and a wrong
        // kind alike, naming the node in the error.
        std::string required(const Value& node, const char* key, const std::string& ref)
        {
            const Value* value = find(node, key);
            if (value == nullptr || !value->IsString())
                throw Error("node '%s' needs a string \"%s\"", ref.c_str(), key);
            return std::string(value->GetString(), value->GetStringLength());
        }

        float numberOf(const Value& value, const char* key)
        {
            if (!value.IsNumber())
                throw Error("\"%s\" is not a number", key);
            const double number = value.GetDouble();
            // The range is tested before the cast because converting a double beyond float's range
            // is undefined. 1e39 is refused, while 1e-50 passes and becomes 0. Writing the test as
            // a negation also refuses NaN, for which both comparisons are false.
            if (!(number >= -FLT_MAX && number <= FLT_MAX))
                throw Error("\"%s\" is out of range", key);
            return static_cast<float>(number);
        }

        Vec2f pointOf(const Value& value, const char* key)
        {
            if (!value.IsObject())
                throw Error("\"%s\" is not an object", key);
            // A coordinate that is absent stays 0, so {"x": 2} gives (2, 0) and an empty object
            // gives the origin.
            Vec2f point(0, 0);
            if (const Value* x = find(value, "x"))
                point.x = numberOf(*x, "x");
            if (const Value* y = find(value, "y"))
                point.y = numberOf(*y, "y");
            return point;
        }

        // Returns its argument so that the check can be wrapped around a value in place. The text
        // goes into the message as it stands, so callers add quotes themselves where they want
        // them; arrayOf adds its own.
        const Value& objectOf(const Value& value, const char* what)
        {
            if (!value.IsObject())
                throw Error("%s is not an object", what);
            return value;
        }

        const Value& arrayOf(const Value& value, const char* key)
        {
            if (!value.IsArray())
                throw Error("\"%s\" is not an array", key);
            return value;
        }

        // The top-level member that a "$ref" names.
        const Value& referenced(const Value& document, const Value& element, std::string& name)
        {
            // The operator[] lookup needs the member to exist, so callers test for "$ref" before
            // calling. The name is handed back through the reference parameter for later messages
            // and for the stored node.
            name = stringOf(element["$ref"], "$ref");
            // "root" is a member of the same top-level object as the nodes, so the lookup below
            // would find it; it is refused first.
            if (name == "root")
                throw Error("reference '%s' names the document's root", name.c_str());
            const Value* node = find(document, name.c_str());
            if (node == nullptr)
                throw Error("reference '%s' names no member of the document", name.c_str());
            if (!node->IsObject())
                throw Error("reference '%s' names no object", name.c_str());
            return *node;
        }

        // A missing type is an error here, unlike in the library loader, where such an object is
        // skipped.
        std::string typeOf(const Value& node, const std::string& name)
        {
            const Value* type = find(node, "type");
            if (type == nullptr || !type->IsString())
                throw Error("object '%s' has no string \"type\"", name.c_str());
            return std::string(type->GetString(), type->GetStringLength());
        }

        // Cancellation leaves as an ordinary Error, so it ends the reading the same way as bad
        // input does.
        void pollCancellation(CancellationPoll& poll)
        {
            if (poll.cancelled())
                throw Error("reading the document has been cancelled: %s", poll.message());
        }

        // The R-group number of a reference name: the text after its first two characters,
        // as the molecule reader takes it.
        int rgroupNumber(const std::string& name)
        {
            // For "rg12" the text from the third character on is "12", giving 12. A name of two
            // characters or fewer gives 0 and is refused below. Parsing stops at the first
            // character that is no digit, so "rg3x" gives 3.
            const long long number = name.size() > 2 ? std::strtoll(name.c_str() + 2, nullptr, 10) : 0;
            // On overflow strtoll returns the largest long long, which the upper bound rejects, so
            // the narrowing to int below sees a small positive value.
            if (number < 1 || number > MoleculeJsonLoader::MAX_RGROUP_NUMBER)
                throw Error("invalid R-group number in '%s'", name.c_str());
            return static_cast<int>(number);
        }
    }

    // Goes over the text twice. The first pass builds nothing and checks syntax and depth; the
    // second builds the document tree once the text has passed.
    void DovDocumentJsonLoader::parseText(const std::string& text, rapidjson::Document& json)
    {
        {
            // In-situ parsing overwrites its buffer, so it works on a copy and the caller's text
            // stays intact. For an empty text the stream starts at the terminating null and the
            // reader reports an empty document.
            std::string copy = text;
            rapidjson::InsituStringStream stream(&copy[0]);
            NestingCheck check;
            rapidjson::Reader reader;
            const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseInsituFlag>(stream, check);
            // Has to come before the general error test: a refusal by the handler also makes the
            // result an error, and would otherwise be reported with the reader's generic
            // termination message.
            if (check.tooDeep())
                throw Error("JSON nesting too deep");
            if (result.IsError())
                throw Error("Parse error at offset %zu: %s", result.Offset(),
                            rapidjson::GetParseError_En(result.Code()));
        }
        // A fresh copy is needed because the first one was altered by the in-situ pass.
        std::string copy = text;
        // This parser returns just a bool, so a failure at this stage is reported with a fixed
        // offset of 0 and the "document empty" text.
        if (!MoleculeJsonLoader::parseJson(copy, json))
            throw Error("Parse error at offset %zu: %s", static_cast<size_t>(0),
                        rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentEmpty));
    }

    // The conversion to std::out_of_range happens out here, beyond the wrapper in readDocument.
    // Thrown inside that wrapper, the standard exception would become this class's Error.
    void DovDocumentJsonLoader::parseJson(const std::string& text, DovDocument& document,
                                          std::optional<std::reference_wrapper<MonomerTemplateLibrary>>)
    {
        try
        {
            readDocument(text, document);
        }
        catch (const MissingTemplate&)
        {
            throw std::out_of_range("invalid map<K, T> key");
        }
    }

    // Reads the sections in a fixed order: templates, nodes, connections, annotation. Monomer
    // nodes look their template up in the document, so the templates have to be there first,
    // wherever "root" places them.
    void DovDocumentJsonLoader::readDocument(const std::string& text, DovDocument& document)
    {
        withContainerFailuresAs<Error>([&] {
            rapidjson::Document json;
            parseText(text, json);
            if (!json.IsObject())
                throw Error("the document is not an object");
            const Value* rootValue = find(json, "root");
            // A document without "root" is accepted and leaves the model as it was; a "root" that
            // is not an object is an error.
            if (rootValue == nullptr)
                return;
            const Value& root = objectOf(*rootValue, "\"root\"");
            CancellationPoll poll(16);

            if (const Value* templates = find(root, "templates"))
            {
                for (const Value& element : arrayOf(*templates, "templates").GetArray())
                {
                    pollCancellation(poll);
                    // A template entry that is an object without "$ref" is passed over, whereas in
                    // "nodes" such an entry is either stored or refused.
                    if (!objectOf(element, "a template reference").HasMember("$ref"))
                        continue;
                    std::string name;
                    const Value& object = referenced(json, element, name);
                    // Two types are read here. A "monomerGroupTemplate" is let through without
                    // being read, and any other type ends the reading.
                    const std::string type = typeOf(object, name);
                    if (type == "monomerTemplate")
                        parseMonomerTemplate(object, document);
                    else if (type == "ambiguousMonomerTemplate")
                        parseVariantMonomerTemplate(object, document);
                    else if (type != "monomerGroupTemplate")
                        throw Error("Unknows template type: %s", type.c_str());
                }
                // Every option must name a template of the document before the options are
                // looked up.
                for (const auto& entry : document.ambiguousTemplates())
                    for (const DovAmbiguousMonomerOption& option : entry.second.options())
                        if (document.templates().count(option.templateId()) == 0)
                            throw MissingTemplate();
                // Called after the whole list is read, so an ambiguous template may be listed
                // before the templates its options name.
                document.processAmbiguousMonomerTemplates();
            }

            if (const Value* nodes = find(root, "nodes"))
            {
                for (const Value& element : arrayOf(*nodes, "nodes").GetArray())
                {
                    pollCancellation(poll);
                    objectOf(element, "a node");
                    // An entry without "$ref" carries its data in place. With a "type" it is
                    // stored as a meta object; without one it is an error.
                    if (!element.HasMember("$ref"))
                    {
                        if (!element.HasMember("type"))
                            throw Error("Unsupported node for molecule");
                        document.addMetaObject(element);
                        continue;
                    }
                    std::string name;
                    const Value& node = referenced(json, element, name);
                    // The type picks the reader. Molecules and R-groups are handed over as JSON,
                    // and the R-group's number comes from its reference name, not from its body,
                    // so "rg2" is stored as number 2.
                    const std::string type = typeOf(node, name);
                    if (type == "molecule")
                        document.addMolecule(node, name);
                    else if (type == "rgroup")
                        document.addRGroup(node, rgroupNumber(name));
                    else if (type == "monomer")
                        parseDovMonomer(name, node, document);
                    else if (type == "ambiguousMonomer")
                        parseDovVariantMonomer(name, node, document);
                    else if (type == "monomerShape")
                        parseDovMonomerShape(name, node, document);
                    else
                        throw Error("Unknows node type: %s", type.c_str());
                }
            }

            // The null mapper makes parseConnections fall back to stripping the template prefix
            // from end point ids.
            if (const Value* connections = find(root, "connections"))
                parseConnections(*connections,
                                 [&document](const std::string& type, const DovConnectionEndPoint& ep1,
                                             const DovConnectionEndPoint& ep2) -> DovConnection& {
                                     // The lambda spells out its reference return type because a
                                     // deduced one would return a copy, and the properties set
                                     // afterwards would miss the stored connection.
                                     return document.addConnection(type, ep1, ep2);
                                 },
                                 nullptr);

            if (const Value* annotationValue = find(root, "annotation"))
            {
                const Value& object = objectOf(*annotationValue, "\"annotation\"");
                std::optional<DovAnnotation>& annotation = document.addAnnotation();
                // The annotation takes its options from the whole object; "extended" is then
                // passed separately as a JSON value and may be absent.
                annotation->parseOptsFromDov(object);
                if (const Value* extended = find(object, "extended"))
                    annotation->setExtended(*extended);
            }
        });
    }

    // Storage is left to the callback, so the same reading serves a document or another owner.
    // Both end points are completed before the callback is called.
    void DovDocumentJsonLoader::parseConnections(const rapidjson::Value& connections,
                                                 const AddConnection& addConnection, const TemplateIdOf& templateIdOf)
    {
        const std::string prefix = MonomerTemplate::ref_prefix;
        CancellationPoll poll(64);
        for (const Value& element : arrayOf(connections, "connections").GetArray())
        {
            pollCancellation(poll);
            objectOf(element, "a connection");
            const Value* typeValue = find(element, "connectionType");
            if (typeValue == nullptr)
                throw Error("Connection without '%s' is not supported in a monomer document", "connectionType");
            const std::string type = stringOf(*typeValue, "connectionType");
            // Just the single and hydrogen type names are accepted. The check comes before the
            // callback, so a connection of another type is not added.
            if (type != DovConnection::TYPE_NAME_SINGLE && type != DovConnection::TYPE_NAME_HYDROGEN)
                throw Error("Unknown connection type: %s", type.c_str());
            DovConnectionEndPoint ends[2];
            const char* keys[2] = {"endpoint1", "endpoint2"};
            for (int k = 0; k < 2; k++)
            {
                const Value* end = find(element, keys[k]);
                // An absent end point is no error: its default-constructed entry goes to the
                // callback as it is.
                if (end == nullptr)
                    continue;
                ends[k].parseOptsFromDov(objectOf(*end, "a connection end point"));
                if (!ends[k].hasStringProp(DovConnectionEndPoint::TEMPLATE_ID))
                    continue;
                const std::string id = ends[k].getStringProp(DovConnectionEndPoint::TEMPLATE_ID);
                // A given mapper decides alone, and the prefix is not stripped as well. Without
                // one, "monomerTemplate-Ala" becomes "Ala" and a plain "Ala" is left unchanged.
                if (templateIdOf)
                    ends[k].setStringProp(DovConnectionEndPoint::TEMPLATE_ID, templateIdOf(id));
                else if (id.compare(0, prefix.size(), prefix) == 0)
                    ends[k].setStringProp(DovConnectionEndPoint::TEMPLATE_ID, id.substr(prefix.size()));
            }
            // The connection is stored first and then filled through the returned reference, so
            // the callback must return the stored object. A failure in the annotation leaves the
            // connection already added.
            DovConnection& connection = addConnection(type, ends[0], ends[1]);
            connection.parseOptsFromDov(element);
            if (const Value* annotation = find(element, "annotation"))
                connection.setAnnotation(objectOf(*annotation, "a connection annotation"));
        }
    }

    // The three required strings and the template are checked before the monomer is added, so a
    // failure there adds nothing. A later one, such as a bad position, leaves the monomer in the
    // document.
    void DovDocumentJsonLoader::parseDovMonomer(const std::string& ref, const rapidjson::Value& value,
                                                DovDocument& document)
    {
        const std::string templateId = required(value, "templateId", ref);
        const std::string alias = required(value, "alias", ref);
        const std::string id = required(value, "id", ref);
        // Tested before the monomer is added and before at() is used below, so an unknown template
        // is reported as MissingTemplate and not as a converted container failure.
        if (document.templates().count(templateId) == 0)
            throw MissingTemplate();
        DovBaseMonomer& monomer = *document.addMonomer(id, alias, templateId, ref);
        monomer.parseOptsFromDov(value);
        if (const Value* position = find(value, "position"))
            monomer.setPosition(pointOf(*position, "position"));
        // The reference is of the base type, while the transformation is set through DovMonomer,
        // hence the cast. It is unchecked and relies on addMonomer returning an object of that
        // class.
        if (const Value* transformation = find(value, "transformation"))
            static_cast<DovMonomer&>(monomer).setTransformation(
                MoleculeJsonLoader::parseTransformation(*transformation));
        // Attachment points come from the template, not from the node. The count test above has
        // shown that at() will find the entry.
        monomer.setAttachmentPoints(document.templates().at(templateId).attachmentPoints());
        if (const Value* annotation = find(value, "annotation"))
            monomer.setAnnotation(objectOf(*annotation, "a monomer annotation"));
    }

    // Follows the same steps as parseDovMonomer, but looks the template up among the ambiguous
    // ones and reads no "transformation". An id that exists just as a plain template counts as
    // missing here.
    void DovDocumentJsonLoader::parseDovVariantMonomer(const std::string& ref, const rapidjson::Value& value,
                                                       DovDocument& document)
    {
        const std::string templateId = required(value, "templateId", ref);
        const std::string alias = required(value, "alias", ref);
        const std::string id = required(value, "id", ref);
        if (document.ambiguousTemplates().count(templateId) == 0)
            throw MissingTemplate();
        DovBaseMonomer& monomer = *document.addAmbiguousMonomer(id, alias, templateId, ref);
        monomer.parseOptsFromDov(value);
        if (const Value* position = find(value, "position"))
            monomer.setPosition(pointOf(*position, "position"));
        // Taken from the ambiguous template, which must therefore have its attachment points in
        // place before the nodes are read.
        monomer.setAttachmentPoints(document.ambiguousTemplates().at(templateId).attachmentPoints());
        if (const Value* annotation = find(value, "annotation"))
            monomer.setAnnotation(objectOf(*annotation, "a monomer annotation"));
    }

    // Gathers all values first and makes a single add call at the end, so a shape with a bad
    // member is not added in part.
    void DovDocumentJsonLoader::parseDovMonomerShape(const std::string& ref, const rapidjson::Value& value,
                                                     DovDocument& document)
    {
        // The origin is used when the shape has no "position".
        Vec2f position(0, 0);
        if (const Value* point = find(value, "position"))
            position = pointOf(*point, "position");
        std::vector<std::string> monomers;
        // An absent list gives a shape without monomers. The entries must be strings and are
        // passed on in the order given, without being looked up here.
        if (const Value* list = find(value, "monomers"))
        {
            CancellationPoll poll;
            for (const Value& monomer : arrayOf(*list, "monomers").GetArray())
            {
                pollCancellation(poll);
                monomers.push_back(stringOf(monomer, "monomers"));
            }
        }
        const std::string shape = required(value, "shape", ref);
        const Value* collapsed = find(value, "collapsed");
        const std::string id = required(value, "id", ref);
        // Just a JSON true collapses the shape; an absent member, false, the number 1 or the
        // string "true" all leave it expanded.
        document.addMonomerShape(id, collapsed != nullptr && collapsed->IsTrue(), shape, position, monomers);
    }

    // The molecule is added under its reference name before its content is read, so a failure on
    // the atoms or bonds leaves it in the document.
    void DovDocumentJsonLoader::parseDovMolecule(const std::string& ref, const rapidjson::Value& value,
                                                 DovDocument& document)
    {
        DovMolecule& molecule = document.addMolecule(ref);
        const Value* atoms = find(value, "atoms");
        // Atoms are mandatory and read first; bonds are optional, so a molecule of unconnected
        // atoms may omit the member.
        if (atoms == nullptr)
            throw Error("Expected atoms block not found");
        molecule.parseDovAtoms(*atoms);
        if (const Value* bonds = find(value, "bonds"))
            molecule.parseDovBonds(*bonds);
    }
}
