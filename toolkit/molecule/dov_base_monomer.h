// DovBaseMonomer: what plain and ambiguous monomers of the editor document share: ids, the
// canvas position, the attachment points copied from the template, and the links recorded
// per attachment point to other monomers and to molecule atoms. The document records each
// monomer-to-monomer link on both sides by asking each monomer once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include "base/vec2f.h"
#include "base/vec3f.h"
#include <rapidjson/fwd.h>

#include "molecule/dov_annotation.h"
#include "molecule/dov_attachment_point.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovBaseMonomer : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Base Monomer: ");

        enum class MonomerType : int32_t
        {
            Monomer = 0,
            AmbiguousMonomer = 1
        };

        // Int options.
        enum : int
        {
            SEQID = 0
        };

        using AttachmentPoints = std::map<std::string, DovAttachmentPoint>;
        // attachment point -> (other monomer's ref, its attachment point)
        using Connections = std::map<std::string, std::pair<std::string, std::string>>;
        // attachment point -> (molecule ref, atom index)
        using MoleculeConnections = std::map<std::string, std::pair<std::string, int>>;

        DovBaseMonomer(MonomerType monomerType, const std::string& id, const std::string& alias,
                       const std::string& templateId);
        DovBaseMonomer(const DovBaseMonomer& other);
        DovBaseMonomer(DovBaseMonomer&& other);
        DovBaseMonomer& operator=(const DovBaseMonomer& other);
        DovBaseMonomer& operator=(DovBaseMonomer&& other);
        ~DovBaseMonomer() override;

        const KeyTable& getIntPropStrToIdx() const override;

        MonomerType monomerType() const;
        const std::string& id() const;
        const std::string& alias() const;
        const std::string& templateId() const;
        const std::string& ref() const;
        const std::optional<Vec2f>& position() const;
        const AttachmentPoints& attachmentPoints() const;
        const Connections& connections() const;
        const MoleculeConnections& connectionsToMolecules() const;
        const std::set<std::string>& hydrogenConnections() const;
        const std::optional<DovObjectAnnotation>& annotation() const;

        void setRef(const std::string& ref);
        void setPosition(const Vec2f& position);
        // z is dropped.
        void setPosition(const Vec3f& position);
        void setAttachmentPoints(const AttachmentPoints& points);
        void addHydrogenConnection(const std::string& ref);
        // Replaces the annotation by one whose options are read from a JSON object.
        void setAnnotation(const rapidjson::Value& value);
        void setAnnotation(const DovObjectAnnotation& annotation);
        // Replaces the annotation by one holding only the text.
        void setTextAnnotation(const std::string& text);

        // The bool option "selected" when the class has one; never throws.
        bool selected() const;

        // Connecting a point twice to the same target changes nothing; any other second
        // link of a point throws, and the monomer is then unchanged.
        void connectAttachmentPointTo(const std::string& attachmentPoint, const std::string& otherRef,
                                      const std::string& otherAttachmentPoint);
        void connectAttachmentPointToMolecule(const std::string& attachmentPoint, const std::string& moleculeRef,
                                              int atomIndex);
        void disconnectAttachmentPoint(const std::string& attachmentPoint);

    private:
        void _checkKnownPoint(const std::string& attachmentPoint) const;
        void _checkNoMoleculeLink(const std::string& attachmentPoint) const;
        [[noreturn]] void _throwMonomerLink(const std::string& attachmentPoint) const;

        MonomerType _monomerType;
        std::string _id;
        std::string _templateId;
        std::string _alias;
        std::optional<Vec2f> _position;
        AttachmentPoints _attachmentPoints;
        Connections _connections;
        MoleculeConnections _connectionsToMolecules;
        std::string _ref;
        std::set<std::string> _hydrogenConnections;
        std::optional<DovObjectAnnotation> _annotation;
    };
}
