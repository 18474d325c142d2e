// DovConnection: a link of the editor document's "connections" list between two monomer
// attachment points, or between a monomer and a molecule atom: a connection type name
// ("single" or "hydrogen"), two end points, and an optional small annotation. The document
// builds connections while reading JSON or sequences and writes them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

#include "molecule/dov_annotation.h"
#include "molecule/dov_connection_end_point.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovConnection : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Connection: ");

        enum TYPE : uint32_t
        {
            SINGLE = 0,
            HYDROGEN = 1
        };

        static constexpr const char* TYPE_NAME_SINGLE = "single";
        static constexpr const char* TYPE_NAME_HYDROGEN = "hydrogen";
        // The attachment point that a hydrogen connection uses on both of its monomers.
        static constexpr const char* HYDROGEN_ATTACHMENT_POINT = "pair";

        // Bool options.
        enum : int
        {
            SELECTED = 0
        };
        // String options.
        enum : int
        {
            LABEL = 0
        };

        // Any name is kept as given.
        DovConnection(const std::string& typeName, DovConnectionEndPoint ep1, DovConnectionEndPoint ep2);
        // Type "single".
        DovConnection(DovConnectionEndPoint ep1, DovConnectionEndPoint ep2);
        // A value other than SINGLE or HYDROGEN throws "Unknown connection type %d.".
        DovConnection(TYPE type, DovConnectionEndPoint ep1, DovConnectionEndPoint ep2);

        // Copies and moves take every field, the cached id and the annotation included.
        DovConnection(const DovConnection& other);
        DovConnection(DovConnection&& other) noexcept;
        DovConnection& operator=(const DovConnection& other);
        DovConnection& operator=(DovConnection&& other) noexcept;
        ~DovConnection() override;

        const KeyTable& getBoolPropStrToIdx() const override;
        const KeyTable& getStringPropStrToIdx() const override;

        std::string connectionType() const;
        // The type of the name (exact match); another name throws "Unknown connection type '%s'.".
        TYPE connType() const;
        const DovConnectionEndPoint& ep1() const;
        const DovConnectionEndPoint& ep2() const;

        // ep1's monomer and attachment point, then ep2's, joined ("m5R2m6R1"), built once
        // and cached. An end point without either option throws the options' error and
        // nothing is cached.
        std::string id();

        const std::optional<DovObjectAnnotation>& annotation() const;
        // Replaces the annotation by one read from a JSON object.
        void setAnnotation(const rapidjson::Value& value);
        void setAnnotation(const DovObjectAnnotation& annotation);
        // Replaces the annotation by one holding only the text.
        void setTextAnnotation(const std::string& text);

    private:
        std::string _connectionType;
        DovConnectionEndPoint _ep1;
        DovConnectionEndPoint _ep2;
        std::optional<std::string> _cachedId;
        std::optional<DovObjectAnnotation> _annotation;
    };
}
