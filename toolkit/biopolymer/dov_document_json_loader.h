// DovDocumentJsonLoader: reads editor JSON into the editor document model: a whole
// document (templates, monomers, ambiguous monomers, monomer shapes, connections, the
// annotation, and molecules, R-groups and drawing objects kept as raw JSON), and the
// template objects alone, into a document or a monomer template library.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

namespace velmor
{
    class DovConnection;
    class DovConnectionEndPoint;
    class DovDocument;
    class IdtAlias;
    class MonomerGroupTemplate;
    class MonomerTemplate;
    class MonomerTemplateLibrary;

    class DovDocumentJsonLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "DovDocument json loader: ");

        // (id, class name, IDT names, unresolved) -> the template to fill.
        using CreateTemplate =
            std::function<MonomerTemplate&(const std::string&, const std::string&, const IdtAlias&, bool)>;
        // (connection type, end point 1, end point 2) -> the stored connection.
        using AddConnection = std::function<DovConnection&(const std::string&, const DovConnectionEndPoint&,
                                                           const DovConnectionEndPoint&)>;
        // An end point's "templateId" -> the id it stands for.
        using TemplateIdOf = std::function<std::string(const std::string&)>;
        // (id, name, class, IDT names, member template ids) -> the group, members added.
        using CreateGroup = std::function<MonomerGroupTemplate&(const std::string&, const std::string&,
                                                                const std::string&, const IdtAlias&,
                                                                const std::vector<std::string>&)>;

        // Reads a whole document; the library is not consulted. The first error ends the
        // reading, and the document then holds what was read before it. A monomer or an
        // ambiguous option naming a template the document lacks fails with the out-of-range
        // error "invalid map<K, T> key"; a container's or a standard conversion's failure is
        // this class's error, with its text.
        void parseJson(const std::string& text, DovDocument& document,
                       std::optional<std::reference_wrapper<MonomerTemplateLibrary>> library = std::nullopt);

        // A document of templates: the "monomerTemplate" objects of "root"."templates", then
        // the "monomerGroupTemplate" ones, into the library. Each takes as its reference the
        // first reference name (in name order) that lists its id under its kind's prefix.
        // A container's or a standard conversion's failure is this class's error.
        static void loadMonomerLibrary(const std::string& text, MonomerTemplateLibrary& library);

        // A "connections" array; without templateIdOf a leading "monomerTemplate-" is removed
        // from end point "templateId" values.
        static void parseConnections(const rapidjson::Value& connections, const AddConnection& addConnection,
                                     const TemplateIdOf& templateIdOf);

        static MonomerTemplate& parseMonomerTemplate(const rapidjson::Value& value, const CreateTemplate& create);
        static MonomerTemplate& parseMonomerTemplate(const rapidjson::Value& value, MonomerTemplateLibrary& library);
        static MonomerTemplate& parseMonomerTemplate(const rapidjson::Value& value, DovDocument& document);
        static void parseVariantMonomerTemplate(const rapidjson::Value& value, DovDocument& document);
        static MonomerGroupTemplate& parseMonomerGroupTemplate(const rapidjson::Value& value,
                                                               const CreateGroup& create,
                                                               const TemplateIdOf& templateIdOf);
        // The group is made once its member templates are all found in the library.
        static MonomerGroupTemplate& parseMonomerGroupTemplate(const rapidjson::Value& value,
                                                               MonomerTemplateLibrary& library,
                                                               const TemplateIdOf& templateIdOf = nullptr);
        // The "idtAliases" object; owner names the template in the error for a missing base.
        static IdtAlias parseIdtAlias(const rapidjson::Value& value, const char* ownerFormat, const std::string& owner);

    protected:
        // parseJson's reading, with a missing template still unconverted.
        void readDocument(const std::string& text, DovDocument& document);
        // The text parsed into json, refused with the parser's message and offset, or when
        // nested too deeply.
        static void parseText(const std::string& text, rapidjson::Document& json);
        static void parseDovMonomer(const std::string& ref, const rapidjson::Value& value, DovDocument& document);
        static void parseDovVariantMonomer(const std::string& ref, const rapidjson::Value& value,
                                           DovDocument& document);
        static void parseDovMonomerShape(const std::string& ref, const rapidjson::Value& value,
                                         DovDocument& document);
        static void parseDovMolecule(const std::string& ref, const rapidjson::Value& value, DovDocument& document);
    };
}
