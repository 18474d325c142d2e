/*
 * Keeps the state of one monomer and guards the links made from its attachment points. Links live
 * in two maps keyed by attachment point name, one for monomers and one for molecule atoms, and the
 * connect methods keep a point from being in both. Attachment points have to be set before
 * connecting, because a point that is not in the map is refused. The ref should be set early as
 * well, since error messages quote it beside the alias. Hydrogen connections sit in a separate set
 * and take no part in these checks.
 */
#include "molecule/dov_base_monomer.h"

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

namespace velmor
{
    // Three strings in a row are easy to swap: the order is id, alias, template id. The ref,
    // position, attachment points and links start empty.
    DovBaseMonomer::DovBaseMonomer(MonomerType monomerType, const std::string& id, const std::string& alias,
                                   const std::string& templateId)
        : _monomerType(monomerType), _id(id), _templateId(templateId), _alias(alias)
    {
    }

    DovBaseMonomer::DovBaseMonomer(const DovBaseMonomer& other) = default;
    DovBaseMonomer::DovBaseMonomer(DovBaseMonomer&& other) = default;
    DovBaseMonomer& DovBaseMonomer::operator=(const DovBaseMonomer& other) = default;
    DovBaseMonomer& DovBaseMonomer::operator=(DovBaseMonomer&& other) = default;
    DovBaseMonomer::~DovBaseMonomer() = default;

    const DovObjWithProps::KeyTable& DovBaseMonomer::getIntPropStrToIdx() const
    {
        static const KeyTable table = {{"seqid", SEQID}};
        return table;
    }

    DovBaseMonomer::MonomerType DovBaseMonomer::monomerType() const
    {
        return _monomerType;
    }

    const std::string& DovBaseMonomer::id() const
    {
        return _id;
    }

    const std::string& DovBaseMonomer::alias() const
    {
        return _alias;
    }

    const std::string& DovBaseMonomer::templateId() const
    {
        return _templateId;
    }

    const std::string& DovBaseMonomer::ref() const
    {
        return _ref;
    }

    const std::optional<Vec2f>& DovBaseMonomer::position() const
    {
        return _position;
    }

    const DovBaseMonomer::AttachmentPoints& DovBaseMonomer::attachmentPoints() const
    {
        return _attachmentPoints;
    }

    const DovBaseMonomer::Connections& DovBaseMonomer::connections() const
    {
        return _connections;
    }

    const DovBaseMonomer::MoleculeConnections& DovBaseMonomer::connectionsToMolecules() const
    {
        return _connectionsToMolecules;
    }

    const std::set<std::string>& DovBaseMonomer::hydrogenConnections() const
    {
        return _hydrogenConnections;
    }

    const std::optional<DovObjectAnnotation>& DovBaseMonomer::annotation() const
    {
        return _annotation;
    }

    void DovBaseMonomer::setRef(const std::string& ref)
    {
        _ref = ref;
    }

    void DovBaseMonomer::setPosition(const Vec2f& position)
    {
        _position = position;
    }

    void DovBaseMonomer::setPosition(const Vec3f& position)
    {
        _position = Vec2f(position.x, position.y);
    }

    // Replaces the whole map. The connect methods look points up here, so call this before making
    // links.
    void DovBaseMonomer::setAttachmentPoints(const AttachmentPoints& points)
    {
        _attachmentPoints = points;
    }

    void DovBaseMonomer::addHydrogenConnection(const std::string& ref)
    {
        // The set drops a repeated ref. No attachment point is named, so one monomer can have
        // several hydrogen partners without using up a point.
        _hydrogenConnections.insert(ref);
    }

    void DovBaseMonomer::setAnnotation(const rapidjson::Value& value)
    {
        // Parsing fills a fresh object, so options of the old annotation do not linger, and if
        // parsing throws, the old annotation is still in place.
        DovObjectAnnotation annotation;
        annotation.parseOptsFromDov(value);
        _annotation = annotation;
    }

    void DovBaseMonomer::setAnnotation(const DovObjectAnnotation& annotation)
    {
        _annotation = annotation;
    }

    void DovBaseMonomer::setTextAnnotation(const std::string& text)
    {
        DovObjectAnnotation annotation;
        annotation.setStringProp(DovObjectAnnotation::TEXT, text);
        _annotation = annotation;
    }

    bool DovBaseMonomer::selected() const
    {
        // The lookup gives a found flag and an index. The flag is tested first, so the index is
        // not used when the class has no such option.
        const std::pair<bool, int> index = getBoolPropIdx("selected");
        return index.first && isBoolPropTrue(index.second);
    }

    void DovBaseMonomer::_checkKnownPoint(const std::string& attachmentPoint) const
    {
        if (_attachmentPoints.count(attachmentPoint) == 0)
            throw Error("Unknown attachment point '%s' in monomer '%s(%s)'", attachmentPoint.c_str(), _alias.c_str(),
                        _ref.c_str());
    }

    void DovBaseMonomer::_checkNoMoleculeLink(const std::string& attachmentPoint) const
    {
        auto linked = _connectionsToMolecules.find(attachmentPoint);
        if (linked != _connectionsToMolecules.end())
            throw Error("Monomer '%s(%s)' attachment point '%s' already connected to molecule '%s' atom '%d'",
                        _alias.c_str(), _ref.c_str(), attachmentPoint.c_str(), linked->second.first.c_str(),
                        linked->second.second);
    }

    // Callers must already know that the point is in _connections; otherwise at() would throw
    // std::out_of_range instead of this error.
    void DovBaseMonomer::_throwMonomerLink(const std::string& attachmentPoint) const
    {
        const auto& stored = _connections.at(attachmentPoint);
        throw Error("Monomer '%s(%s)' attachment point '%s' already connected to monomer'%s' attachment point '%s'",
                    _alias.c_str(), _ref.c_str(), attachmentPoint.c_str(), stored.first.c_str(),
                    stored.second.c_str());
    }

    void DovBaseMonomer::connectAttachmentPointTo(const std::string& attachmentPoint, const std::string& otherRef,
                                                  const std::string& otherAttachmentPoint)
    {
        _checkKnownPoint(attachmentPoint);
        // One search serves both needs: the iterator is either the existing entry or the place to
        // insert. With points "R1" and "R3" linked, asking for "R2" yields the "R3" entry, so
        // known is false and the new entry goes just before it.
        auto linked = _connections.lower_bound(attachmentPoint);
        const bool known = linked != _connections.end() && linked->first == attachmentPoint;
        // A differing ref or a differing point on the other side is a conflict. If "R2" is linked
        // to "R1" of "m6", a request for "R3" of "m6" throws.
        if (known && (linked->second.first != otherRef || linked->second.second != otherAttachmentPoint))
            _throwMonomerLink(attachmentPoint);
        if (!_connectionsToMolecules.empty())
            _checkNoMoleculeLink(attachmentPoint);
        // Same target again: nothing to store, so a caller may safely repeat the request.
        if (known)
            return;
        // The map has not changed since the search, so the hint is still valid. Every check that
        // can refuse the link comes before this line, which is why a refused request leaves the
        // monomer as it was.
        _connections.emplace_hint(linked, attachmentPoint, std::make_pair(otherRef, otherAttachmentPoint));
    }

    void DovBaseMonomer::connectAttachmentPointToMolecule(const std::string& attachmentPoint,
                                                          const std::string& moleculeRef, int atomIndex)
    {
        _checkKnownPoint(attachmentPoint);
        // Both maps are checked before the insert, since emplace would silently keep an old entry.
        // A molecule link already stored for the point makes this throw, even one to the same
        // atom.
        if (_connections.count(attachmentPoint) != 0)
            _throwMonomerLink(attachmentPoint);
        _checkNoMoleculeLink(attachmentPoint);
        _connectionsToMolecules.emplace(attachmentPoint, std::make_pair(moleculeRef, atomIndex));
    }

    void DovBaseMonomer::disconnectAttachmentPoint(const std::string& attachmentPoint)
    {
        // A point is in at most one of the maps, so the first successful erase ends the work. This
        // drops the link on this monomer alone; the partner has to be asked separately. Hydrogen
        // connections are not touched.
        if (_connections.erase(attachmentPoint) != 0)
            return;
        if (_connectionsToMolecules.erase(attachmentPoint) != 0)
            return;
        // Reached for a point without a link and also for a name the monomer does not have.
        throw Error("Attachment point '%s' is not connected", attachmentPoint.c_str());
    }
}
