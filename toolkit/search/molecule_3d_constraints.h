// Molecule3dConstraints: the geometric conditions a query puts on the target's coordinates
// (derived points, lines and planes, and the distance, angle, fit and exclusion-sphere
// checks on them). Owned by QueryMolecule, filled by the Molfile reader, evaluated by
// Molecule3dConstraintsChecker.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"

namespace velmor
{
    class QueryMolecule;

    class Molecule3dConstraints
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule 3d constraints: ");

        // Kind codes. A constraint refers to query atoms by atom index and to earlier
        // constraints of the same list by id (its position in the list).
        enum
        {
            POINT_BY_ATOM = 1,
            POINT_BY_DISTANCE = 2,
            POINT_BY_PERCENTAGE = 3,
            POINT_BY_NORMALE = 4,
            CENTROID = 5,
            NORMALE = 6,
            BEST_FIT_LINE = 7,
            BEST_FIT_PLANE = 8,
            PLANE_BY_POINT = 9,
            ANGLE_BY_POINTS = 10,
            ANGLE_BY_LINES = 11,
            ANGLE_BY_PLANES = 12,
            ANGLE_DIHEDRAL = 13,
            DISTANCE_BY_POINTS = 14,
            DISTANCE_BY_LINE = 15,
            DISTANCE_BY_PLANE = 16,
            EXCLUSION_SPHERE = 17
        };

        struct Base
        {
            explicit Base(int kind) : type(kind)
            {
            }
            virtual ~Base() = default;

            Base(const Base&) = delete;
            Base& operator=(const Base&) = delete;

            int type;
        };

        // Limits of the distance checks, in the coordinate unit.
        struct DistanceBase : Base
        {
            explicit DistanceBase(int kind) : Base(kind)
            {
            }
            float bottom = 0;
            float top = 0;
        };

        // Limits of the angle checks, in radians.
        struct AngleBase : Base
        {
            explicit AngleBase(int kind) : Base(kind)
            {
            }
            float bottom = 0;
            float top = 0;
        };

        struct PointByAtom : Base
        {
            PointByAtom() : Base(POINT_BY_ATOM)
            {
            }
            int atomIdx = -1;
        };

        // On the ray from begin towards end, at the distance from begin.
        struct PointByDistance : Base
        {
            PointByDistance() : Base(POINT_BY_DISTANCE)
            {
            }
            int begId = -1;
            int endId = -1;
            float distance = 0;
        };

        // Between begin (0) and end (1).
        struct PointByPercentage : Base
        {
            PointByPercentage() : Base(POINT_BY_PERCENTAGE)
            {
            }
            int begId = -1;
            int endId = -1;
            float percentage = 0;
        };

        // From the origin point along the direction of the line normId.
        struct PointByNormale : Base
        {
            PointByNormale() : Base(POINT_BY_NORMALE)
            {
            }
            int orgId = -1;
            int normId = -1;
            float distance = 0;
        };

        struct Centroid : Base
        {
            Centroid() : Base(CENTROID)
            {
            }
            Array<int> pointIds;
        };

        // The line through the point, perpendicular to the plane.
        struct Normale : Base
        {
            Normale() : Base(NORMALE)
            {
            }
            int pointId = -1;
            int planeId = -1;
        };

        // maxDeviation bounds the sum of the squared distances of the points from the fit.
        struct BestFitLine : Base
        {
            BestFitLine() : Base(BEST_FIT_LINE)
            {
            }
            float maxDeviation = 0;
            Array<int> pointIds;
        };

        struct BestFitPlane : Base
        {
            BestFitPlane() : Base(BEST_FIT_PLANE)
            {
            }
            float maxDeviation = 0;
            Array<int> pointIds;
        };

        // The plane containing the line and the point.
        struct PlaneByPoint : Base
        {
            PlaneByPoint() : Base(PLANE_BY_POINT)
            {
            }
            int pointId = -1;
            int lineId = -1;
        };

        // The angle at point2.
        struct AngleByPoints : AngleBase
        {
            AngleByPoints() : AngleBase(ANGLE_BY_POINTS)
            {
            }
            int point1 = -1;
            int point2 = -1;
            int point3 = -1;
        };

        struct AngleByLines : AngleBase
        {
            AngleByLines() : AngleBase(ANGLE_BY_LINES)
            {
            }
            int line1 = -1;
            int line2 = -1;
        };

        struct AngleByPlanes : AngleBase
        {
            AngleByPlanes() : AngleBase(ANGLE_BY_PLANES)
            {
            }
            int plane1 = -1;
            int plane2 = -1;
        };

        // The dihedral about point2-point3, in [0, pi] (the sense is not distinguished).
        struct AngleDihedral : AngleBase
        {
            AngleDihedral() : AngleBase(ANGLE_DIHEDRAL)
            {
            }
            int point1 = -1;
            int point2 = -1;
            int point3 = -1;
            int point4 = -1;
        };

        struct DistanceByPoints : DistanceBase
        {
            DistanceByPoints() : DistanceBase(DISTANCE_BY_POINTS)
            {
            }
            int begId = -1;
            int endId = -1;
        };

        struct DistanceByLine : DistanceBase
        {
            DistanceByLine() : DistanceBase(DISTANCE_BY_LINE)
            {
            }
            int pointId = -1;
            int lineId = -1;
        };

        struct DistanceByPlane : DistanceBase
        {
            DistanceByPlane() : DistanceBase(DISTANCE_BY_PLANE)
            {
            }
            int pointId = -1;
            int planeId = -1;
        };

        // No target atom other than the images of allowedAtoms (query atoms) lies inside;
        // with allowUnconnected, atoms without bonds may.
        struct ExclusionSphere : Base
        {
            ExclusionSphere() : Base(EXCLUSION_SPHERE)
            {
            }
            int centerId = -1;
            float radius = 0;
            bool allowUnconnected = false;
            Array<int> allowedAtoms;
        };

        explicit Molecule3dConstraints(QueryMolecule& mol);
        ~Molecule3dConstraints();

        Molecule3dConstraints(const Molecule3dConstraints&) = delete;
        Molecule3dConstraints& operator=(const Molecule3dConstraints&) = delete;

        // Appends a PointByAtom for every used atom of the owner, ascending.
        void init();

        Base& add(std::unique_ptr<Base> constraint);
        const Base& at(int id) const;
        int begin() const;
        int end() const;
        void clear();

        // True when some entry checks something (kinds 7, 8, 10-17).
        bool haveConstraints() const;

        // mapping: for every atom slot of the molecule the source constraints were written
        // for, the atom's new index, or negative when the atom is gone.
        void buildOnSubmolecule(const Molecule3dConstraints& other, const int* mapping);
        void removeAtoms(const int* mapping);

    protected:
        // One pass in id order: a constraint whose atom is gone, or that refers to a
        // dropped (or later) constraint, is dropped.
        static void _buildSub(PtrArray<Base>& target, const PtrArray<Base>& source, const int* mapping);

    private:
        static std::unique_ptr<Base> _copyMapped(const Base& source, const int* mapping, const Array<int>& newId);

        QueryMolecule& _mol;
        PtrArray<Base> _constraints;
    };
}
