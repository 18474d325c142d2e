/*
 * Stores a monomer shape's fields and converts its kind between document text and enum.
 * Construction goes through the name table, so an unknown name throws before any object exists.
 * The two tables mirror each other: a new kind needs its enum value and a row in both. Moves hand
 * over the id and the monomer list and copy the small fields.
 */
#include "molecule/dov_monomer_shape.h"

#include <map>
#include <utility>

namespace velmor
{
    namespace
    {
        // Both tables are built once, on first use (thread-safe static initialisation).
        const std::map<std::string, DovMonomerShape::shape_type>& shapeTypesByName()
        {
            static const std::map<std::string, DovMonomerShape::shape_type> table = {
                {"generic", DovMonomerShape::generic},
                {"antibody", DovMonomerShape::antibody},
                {"double helix", DovMonomerShape::double_helix},
                {"globular protein", DovMonomerShape::globular_protein},
            };
            return table;
        }

        // Keyed by int, so that a number cast to shape_type from outside the listed values can
        // still be looked up and refused.
        const std::map<int, std::string>& shapeNamesByType()
        {
            static const std::map<int, std::string> table = {
                {DovMonomerShape::generic, "generic"},
                {DovMonomerShape::antibody, "antibody"},
                {DovMonomerShape::double_helix, "double helix"},
                {DovMonomerShape::globular_protein, "globular protein"},
            };
            return table;
        }
    }

    DovMonomerShape::DovMonomerShape(const std::string& id, bool collapsed, const std::string& shapeName,
                                     Vec2f position, const std::vector<std::string>& monomers)
        : _id(id), _collapsed(collapsed), _shape(strToShapeType(shapeName)), _position(position), _monomers(monomers)
    {
    }

    DovMonomerShape::DovMonomerShape(const DovMonomerShape& other) = default;

    DovMonomerShape& DovMonomerShape::operator=(const DovMonomerShape& other) = default;

    // The options are copied even on a move; only the shape's own fields are moved.
    DovMonomerShape::DovMonomerShape(DovMonomerShape&& other) noexcept
        : DovObjWithProps(std::move(other)), _id(std::move(other._id)), _collapsed(other._collapsed), _shape(other._shape),
          _position(other._position), _monomers(std::move(other._monomers))
    {
    }

    DovMonomerShape& DovMonomerShape::operator=(DovMonomerShape&& other) noexcept
    {
        // Without this test a shape moved onto itself could lose its id and monomer list, as a
        // moved-from string or vector has unspecified contents.
        if (&other != this)
        {
            // Only the base part of other is handed over here, so its own fields are still intact
            // for the lines below.
            DovObjWithProps::operator=(std::move(other));
            _id = std::move(other._id);
            _collapsed = other._collapsed;
            _shape = other._shape;
            _position = other._position;
            _monomers = std::move(other._monomers);
        }
        return *this;
    }

    DovMonomerShape::~DovMonomerShape() = default;

    const std::string& DovMonomerShape::id() const
    {
        return _id;
    }

    bool DovMonomerShape::collapsed() const
    {
        return _collapsed;
    }

    DovMonomerShape::shape_type DovMonomerShape::shape() const
    {
        return _shape;
    }

    const Vec2f& DovMonomerShape::position() const
    {
        return _position;
    }

    const std::vector<std::string>& DovMonomerShape::monomers() const
    {
        return _monomers;
    }

    DovMonomerShape::shape_type DovMonomerShape::strToShapeType(const std::string& name)
    {
        const auto& table = shapeTypesByName();
        // "double helix" with a space gives double_helix, which is 2; "double_helix" throws.
        auto it = table.find(name);
        if (it == table.end())
            throw Error("Unknown shape type %s", name.c_str());
        return it->second;
    }

    // The reference points into the static table and so outlives any shape. The value 2 gives
    // "double helix", while 7 throws with that number in the message.
    const std::string& DovMonomerShape::shapeTypeToStr(shape_type type)
    {
        const auto& table = shapeNamesByType();
        auto it = table.find(static_cast<int>(type));
        if (it == table.end())
            throw Error("Unknown shape type %d", static_cast<int>(type));
        return it->second;
    }
}
