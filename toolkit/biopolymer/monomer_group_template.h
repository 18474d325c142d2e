// MonomerGroupTemplate: a multi-part monomer (an IDT or AxoLabs nucleotide: sugar, base and
// phosphate joined in a fixed way): the library templates that form it, the connections
// between their attachment points, and its names. It refers to templates that its library
// owns and never owns them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "molecule/dov_connection.h"
#include "molecule/idt_alias.h"
#include "molecule/monomer_class.h"

namespace velmor
{
    class MonomerTemplate;
    class MonomerTemplateLibrary;

    class MonomerGroupTemplate
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "MonomerGroupTemplate: ");

        static constexpr const char* ref_prefix = "monomerGroupTemplate-";

        using Templates = std::map<std::string, std::reference_wrapper<const MonomerTemplate>>;

        MonomerGroupTemplate(const std::string& id, const std::string& name, const std::string& groupClass);
        // The IDT names are derived from the base.
        MonomerGroupTemplate(const std::string& id, const std::string& name, const std::string& groupClass,
                             const std::string& idtBase);
        MonomerGroupTemplate(const std::string& id, const std::string& name, const std::string& groupClass,
                             const IdtAlias& idtAlias);
        MonomerGroupTemplate(MonomerGroupTemplate&& other);
        MonomerGroupTemplate(const MonomerGroupTemplate&) = delete;
        MonomerGroupTemplate& operator=(const MonomerGroupTemplate&) = delete;
        ~MonomerGroupTemplate();

        const std::string& id() const;
        const std::string& name() const;
        const std::string& groupClass() const;
        const std::string& ref() const;
        const std::optional<std::string>& aliasAxoLabs() const;
        const IdtAlias& idtAlias() const;
        const Templates& monomerTemplates() const;
        const std::vector<std::string>& templateIds() const;
        const std::vector<DovConnection>& connections() const;

        void setRef(const std::string& ref);
        void setAliasAxoLabs(const std::string& alias);

        // The library's template of that id (its error when there is none); a member added
        // twice stays once.
        void addTemplate(MonomerTemplateLibrary& library, const std::string& templateId);
        DovConnection& addConnection(const std::string& connectionType, DovConnectionEndPoint endPoint1,
                                     DovConnectionEndPoint endPoint2);

        bool hasTemplate(MonomerClass monomerClass) const;
        bool hasTemplateClass(MonomerClass monomerClass) const;
        // The first member of that class (in id order) decides.
        bool hasTemplate(MonomerClass monomerClass, std::string templateId) const;
        const MonomerTemplate& getTemplateByClass(MonomerClass monomerClass) const;

        bool hasIdtAlias(const std::string& name, IdtModification modification) const;
        bool hasIdtAliasBase(const std::string& base) const;

        // Whether the connections join all member templates into one piece; a connection
        // naming a template outside the group makes it invalid.
        bool isValid() const;

    private:
        const MonomerTemplate* _firstOfClass(MonomerClass monomerClass) const;

        std::string _id;
        std::string _name;
        std::string _class;
        std::string _ref;
        std::optional<std::string> _aliasAxoLabs;
        IdtAlias _idtAlias;
        Templates _templates;
        std::vector<std::string> _templateIds;
        std::vector<DovConnection> _connections;
    };
}
