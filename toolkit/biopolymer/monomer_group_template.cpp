/*
 * Keeps the member templates of a group, the connections between them and the group's names, and
 * answers lookups by class or IDT name. Members are held twice: a map sorted by id, which decides
 * lookups by class, and a list in order of addition, whose positions serve as graph nodes in
 * isValid. Templates are added through the library and kept as references, so the library must
 * outlive the group and keep them in place. Connections are stored unchecked, which is why isValid
 * is meaningful only once templates and connections have all been added.
 */
#include "biopolymer/monomer_group_template.h"

#include <unordered_map>
#include <utility>

#include "base/cancellation_poll.h"
#include "biopolymer/monomer_template.h"
#include "biopolymer/monomer_template_library.h"

namespace velmor
{
    MonomerGroupTemplate::MonomerGroupTemplate(const std::string& id, const std::string& name,
                                               const std::string& groupClass)
        : MonomerGroupTemplate(id, name, groupClass, IdtAlias())
    {
    }

    MonomerGroupTemplate::MonomerGroupTemplate(const std::string& id, const std::string& name,
                                               const std::string& groupClass, const std::string& idtBase)
        : MonomerGroupTemplate(id, name, groupClass, IdtAlias(idtBase))
    {
    }

    // The other two public constructors that take names end here. The reference starts as the
    // prefix followed by the id, and setRef can replace it later without touching the id.
    MonomerGroupTemplate::MonomerGroupTemplate(const std::string& id, const std::string& name,
                                               const std::string& groupClass, const IdtAlias& idtAlias)
        : _id(id), _name(name), _class(groupClass), _ref(ref_prefix + id), _idtAlias(idtAlias)
    {
    }

    MonomerGroupTemplate::MonomerGroupTemplate(MonomerGroupTemplate&& other) = default;
    MonomerGroupTemplate::~MonomerGroupTemplate() = default;

    const std::string& MonomerGroupTemplate::id() const
    {
        return _id;
    }

    const std::string& MonomerGroupTemplate::name() const
    {
        return _name;
    }

    const std::string& MonomerGroupTemplate::groupClass() const
    {
        return _class;
    }

    const std::string& MonomerGroupTemplate::ref() const
    {
        return _ref;
    }

    // Empty until setAliasAxoLabs is called, which differs from an alias set to an empty string.
    const std::optional<std::string>& MonomerGroupTemplate::aliasAxoLabs() const
    {
        return _aliasAxoLabs;
    }

    const IdtAlias& MonomerGroupTemplate::idtAlias() const
    {
        return _idtAlias;
    }

    const MonomerGroupTemplate::Templates& MonomerGroupTemplate::monomerTemplates() const
    {
        return _templates;
    }

    const std::vector<std::string>& MonomerGroupTemplate::templateIds() const
    {
        return _templateIds;
    }

    const std::vector<DovConnection>& MonomerGroupTemplate::connections() const
    {
        return _connections;
    }

    void MonomerGroupTemplate::setRef(const std::string& ref)
    {
        _ref = ref;
    }

    void MonomerGroupTemplate::setAliasAxoLabs(const std::string& alias)
    {
        _aliasAxoLabs = alias;
    }

    void MonomerGroupTemplate::addTemplate(MonomerTemplateLibrary& library, const std::string& templateId)
    {
        // The lookup comes before the duplicate test and before any change, so an id unknown to
        // the library throws and leaves the group as it was.
        const MonomerTemplate& found = library.getMonomerTemplateById(templateId);
        // Skipping duplicates keeps the map and the list at the same members. A repeated id in the
        // list would give isValid a position that no connection can reach.
        if (_templates.count(templateId) != 0)
            return;
        _templates.emplace(templateId, std::cref(found));
        _templateIds.push_back(templateId);
    }

    // The returned reference is good only until the next call, since growing the vector may move
    // its elements. The end points are not compared with the members here.
    DovConnection& MonomerGroupTemplate::addConnection(const std::string& connectionType,
                                                       DovConnectionEndPoint endPoint1,
                                                       DovConnectionEndPoint endPoint2)
    {
        _connections.emplace_back(connectionType, std::move(endPoint1), std::move(endPoint2));
        return _connections.back();
    }

    // The map is sorted by id as text, so the order of addition does not matter: of two sugars
    // with ids S2 and S10, S10 is the first. Null means that the group has no member of the class.
    const MonomerTemplate* MonomerGroupTemplate::_firstOfClass(MonomerClass monomerClass) const
    {
        for (const auto& entry : _templates)
            if (entry.second.get().monomerClass() == monomerClass)
                return &entry.second.get();
        return nullptr;
    }

    bool MonomerGroupTemplate::hasTemplate(MonomerClass monomerClass) const
    {
        return _firstOfClass(monomerClass) != nullptr;
    }

    bool MonomerGroupTemplate::hasTemplateClass(MonomerClass monomerClass) const
    {
        return hasTemplate(monomerClass);
    }

    // A second member of the same class is not considered: with sugars S10 and S2 in the group,
    // asking for S2 gives false.
    bool MonomerGroupTemplate::hasTemplate(MonomerClass monomerClass, std::string templateId) const
    {
        const MonomerTemplate* first = _firstOfClass(monomerClass);
        return first != nullptr && first->id() == templateId;
    }

    // Throws when the class has no member, so callers that are unsure ask hasTemplate first.
    const MonomerTemplate& MonomerGroupTemplate::getTemplateByClass(MonomerClass monomerClass) const
    {
        const MonomerTemplate* first = _firstOfClass(monomerClass);
        if (first == nullptr)
            throw Error("Monomer template with class %s not found in monomer temmplate group %s.",
                        MonomerTemplate::MonomerClassToStr(monomerClass).c_str(), _id.c_str());
        return *first;
    }

    bool MonomerGroupTemplate::hasIdtAlias(const std::string& name, IdtModification modification) const
    {
        // The modification is asked for only when the alias has it; a missing one counts as no
        // match, even for an empty name.
        if (!_idtAlias.hasModification(modification))
            return false;
        return _idtAlias.getModification(modification) == name;
    }

    bool MonomerGroupTemplate::hasIdtAliasBase(const std::string& base) const
    {
        return _idtAlias.getBase() == base;
    }

    // Treats templates as nodes and connections as undirected edges, then counts the nodes
    // reachable from the first template. A group without connections is accepted at once, however
    // many templates it has.
    bool MonomerGroupTemplate::isValid() const
    {
        if (_connections.empty())
            return true;
        // Turns ids into dense positions, so that the neighbour lists and visited marks can be
        // plain vectors.
        std::unordered_map<std::string, size_t> positions;
        for (size_t i = 0; i < _templateIds.size(); i++)
            positions.emplace(_templateIds[i], i);

        // An end point may give either the bare template id or its prefixed reference. The id is
        // tried as written first, so a member whose own id begins with the prefix is still found.
        // Without a match position is not set, and the caller must not use it.
        auto resolve = [&positions](const DovConnectionEndPoint& endPoint, size_t& position) {
            if (!endPoint.hasStringProp(DovConnectionEndPoint::TEMPLATE_ID))
                return false;
            const std::string& id = endPoint.getStringProp(DovConnectionEndPoint::TEMPLATE_ID);
            auto found = positions.find(id);
            const std::string prefix = MonomerTemplate::ref_prefix;
            if (found == positions.end() && id.compare(0, prefix.size(), prefix) == 0)
                found = positions.find(id.substr(prefix.size()));
            if (found == positions.end())
                return false;
            position = found->second;
            return true;
        };

        std::vector<std::vector<size_t>> neighbours(_templateIds.size());
        CancellationPoll poll;
        for (const DovConnection& connection : _connections)
        {
            if (poll.cancelled())
                throw Error("checking group %s has been cancelled: %s", _id.c_str(), poll.message());
            size_t first = 0;
            size_t second = 0;
            if (!resolve(connection.ep1(), first) || !resolve(connection.ep2(), second))
                return false;
            // A connection from a template to itself joins nothing new, but its end points have
            // been checked by now, so one naming an outsider still fails.
            if (first == second)
                continue;
            neighbours[first].push_back(second);
            neighbours[second].push_back(first);
        }
        if (_templateIds.empty())
            return true;

        // An explicit stack replaces recursion, so a long chain of templates does not deepen the
        // call stack.
        std::vector<bool> visited(_templateIds.size(), false);
        std::vector<size_t> stack = {0};
        visited[0] = true;
        size_t reached = 1;
        while (!stack.empty())
        {
            const size_t current = stack.back();
            stack.pop_back();
            for (size_t next : neighbours[current])
                if (!visited[next])
                {
                    // Marking a node when it is pushed, not when it is popped, counts it once even
                    // if several connections lead to it.
                    visited[next] = true;
                    reached++;
                    stack.push_back(next);
                }
        }
        // With three templates and a single connection between the first two, reached is 2 and the
        // group is invalid; a connection from either of them to the third makes it 3.
        return reached == _templateIds.size();
    }
}
