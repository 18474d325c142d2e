/*
 * Holds a typed link between two end points and derives its id from them. The type is stored as a
 * name, and the enum is translated on the way in by nameOfType and on the way out by connType. A
 * name given as text is not checked when stored, so an unknown one shows up as an error when
 * connType() is called. The id is put together from the end points' options on first use and then
 * kept.
 */
#include "molecule/dov_connection.h"

#include <utility>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

namespace velmor
{
    namespace
    {
        // Counterpart of connType(): a new enum value needs a name here and a comparison there.
        const char* nameOfType(DovConnection::TYPE type)
        {
            switch (type)
            {
            case DovConnection::SINGLE:
                return DovConnection::TYPE_NAME_SINGLE;
            case DovConnection::HYDROGEN:
                return DovConnection::TYPE_NAME_HYDROGEN;
            }
            // Reached by a value cast from a number outside the enum, such as 2.
            throw DovConnection::Error("Unknown connection type %d.", static_cast<int>(type));
        }
    }

    // The other two constructors delegate here. The end points are taken by value and moved on, so
    // a caller can hand over temporaries without a copy.
    DovConnection::DovConnection(const std::string& typeName, DovConnectionEndPoint ep1, DovConnectionEndPoint ep2)
        : _connectionType(typeName), _ep1(std::move(ep1)), _ep2(std::move(ep2))
    {
    }

    DovConnection::DovConnection(DovConnectionEndPoint ep1, DovConnectionEndPoint ep2)
        : DovConnection(std::string(TYPE_NAME_SINGLE), std::move(ep1), std::move(ep2))
    {
    }

    // An unknown type throws while the name is being looked up, before any member is built.
    DovConnection::DovConnection(TYPE type, DovConnectionEndPoint ep1, DovConnectionEndPoint ep2)
        : DovConnection(std::string(nameOfType(type)), std::move(ep1), std::move(ep2))
    {
    }

    DovConnection::DovConnection(const DovConnection& other) = default;

    DovConnection::DovConnection(DovConnection&& other) noexcept = default;

    DovConnection& DovConnection::operator=(const DovConnection& other) = default;

    DovConnection& DovConnection::operator=(DovConnection&& other) noexcept = default;

    DovConnection::~DovConnection() = default;

    const DovObjWithProps::KeyTable& DovConnection::getBoolPropStrToIdx() const
    {
        static const KeyTable table = {{"selected", SELECTED}};
        return table;
    }

    const DovObjWithProps::KeyTable& DovConnection::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"label", LABEL}};
        return table;
    }

    std::string DovConnection::connectionType() const
    {
        return _connectionType;
    }

    DovConnection::TYPE DovConnection::connType() const
    {
        // Compares the text exactly, case included: "hydrogen" gives HYDROGEN, while "Hydrogen"
        // falls through to the error.
        if (_connectionType == TYPE_NAME_SINGLE)
            return SINGLE;
        if (_connectionType == TYPE_NAME_HYDROGEN)
            return HYDROGEN;
        throw Error("Unknown connection type '%s'.", _connectionType.c_str());
    }

    const DovConnectionEndPoint& DovConnection::ep1() const
    {
        return _ep1;
    }

    const DovConnectionEndPoint& DovConnection::ep2() const
    {
        return _ep2;
    }

    // Not const, because the first call fills the cache. The end points are exposed as const
    // references and have no setters, so the cached text keeps matching them.
    std::string DovConnection::id()
    {
        if (_cachedId)
            return *_cachedId;
        // Fetched in this order, so that a missing option names the same index as before.
        const std::string& attachment2 = _ep2.getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID);
        const std::string& monomer2 = _ep2.getStringProp(DovConnectionEndPoint::MONOMER_ID);
        const std::string& attachment1 = _ep1.getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID);
        const std::string& monomer1 = _ep1.getStringProp(DovConnectionEndPoint::MONOMER_ID);
        // Joined without separators and dependent on direction: a link from "m1" "R2" to "m2" "R1"
        // gives "m1R2m2R1", and the same link with its ends swapped gives "m2R1m1R2". Assigned
        // only after all four options were read, so a failed read leaves the cache empty.
        _cachedId = monomer1 + attachment1 + monomer2 + attachment2;
        return *_cachedId;
    }

    const std::optional<DovObjectAnnotation>& DovConnection::annotation() const
    {
        return _annotation;
    }

    void DovConnection::setAnnotation(const rapidjson::Value& value)
    {
        // Read into a new object and stored last, so a throw while parsing keeps the previous
        // annotation.
        DovObjectAnnotation annotation;
        annotation.parseOptsFromDov(value);
        _annotation = std::move(annotation);
    }

    void DovConnection::setAnnotation(const DovObjectAnnotation& annotation)
    {
        _annotation = annotation;
    }

    void DovConnection::setTextAnnotation(const std::string& text)
    {
        // Starting from a new annotation drops any options that the old one had besides the text.
        DovObjectAnnotation annotation;
        annotation.setStringProp(DovObjectAnnotation::TEXT, text);
        _annotation = std::move(annotation);
    }
}
