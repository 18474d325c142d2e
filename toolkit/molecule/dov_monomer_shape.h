// DovMonomerShape: a monomer-shape node of the editor document, a drawn outline (an
// antibody, a double helix, ...) grouping monomers. Molecules keep them in order and copy
// them as values; the document reader and writer create and write them.
#pragma once

#include <string>
#include <vector>

#include "base/exception.h"
#include "base/vec2f.h"
#include "molecule/dov_obj_with_props.h"

namespace velmor
{
    class DovMonomerShape : public DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Monomer Shape: ");

        // Its names: "generic", "antibody", "double helix", "globular protein".
        enum shape_type : int
        {
            generic = 0,
            antibody = 1,
            double_helix = 2,
            globular_protein = 3
        };

        // A shape's reference in the document is this prefix followed by its id.
        static constexpr char ref_prefix[] = "monomerShape-";

        // shapeName is mapped by strToShapeType; an unknown name throws.
        DovMonomerShape(const std::string& id, bool collapsed, const std::string& shapeName, Vec2f position,
                        const std::vector<std::string>& monomers);
        DovMonomerShape(const DovMonomerShape& other);
        DovMonomerShape& operator=(const DovMonomerShape& other);
        DovMonomerShape(DovMonomerShape&& other) noexcept;
        DovMonomerShape& operator=(DovMonomerShape&& other) noexcept;
        ~DovMonomerShape() override;

        const std::string& id() const;
        bool collapsed() const;
        shape_type shape() const;
        const Vec2f& position() const;
        // The ids of the monomers inside the shape, stored unchanged.
        const std::vector<std::string>& monomers() const;

        // Exact, case-sensitive; another name throws "Unknown shape type %s".
        static shape_type strToShapeType(const std::string& name);
        // A value outside 0..3 throws "Unknown shape type %d".
        static const std::string& shapeTypeToStr(shape_type type);

    private:
        std::string _id;
        bool _collapsed;
        shape_type _shape;
        Vec2f _position;
        std::vector<std::string> _monomers;
    };
}
