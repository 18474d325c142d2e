// Molecule3dConstraintsChecker: evaluates a query's 3D constraints on one embedding (the
// target coordinates of the mapped query atoms), and marks the query atoms the checks
// depend on. The substructure matcher builds one per search.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/line3f.h"
#include "base/plane3f.h"
#include "base/red_black_tree.h"
#include "base/vec3f.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule3dConstraints;

    class Molecule3dConstraintsChecker
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule 3d constraints checker: ");

        explicit Molecule3dConstraintsChecker(const Molecule3dConstraints& constraints);

        Molecule3dConstraintsChecker(const Molecule3dConstraintsChecker&) = delete;
        Molecule3dConstraintsChecker& operator=(const Molecule3dConstraintsChecker&) = delete;

        // True when every checking constraint holds; mapping is query atom -> target atom.
        // Degenerate geometry raises an error rather than failing the embedding.
        bool check(BaseMolecule& target, const int* mapping);

        // Writes value into array (indexed by query atom) for every atom that a constraint
        // of kinds 10-17 depends on. Ids visited by an earlier call on this checker are not
        // walked again.
        void markUsedAtoms(int* array, int value);

    protected:
        // Computes the point, line or plane of constraint id once per check; the values it
        // refers to are computed first.
        void _cache(int id);
        float _getAngle(int id);
        float _getDistance(int id);
        void _mark(int id);

    private:
        bool _isCached(int id) const;
        // The ids whose values constraint id is computed from.
        void _references(int id, Array<int>& out) const;
        // Computes id from already cached references.
        void _compute(int id);
        void _collectPoints(const Array<int>& ids, Array<Vec3f>& out);

        const Vec3f& _point(int id);
        const Line3f& _line(int id);
        const Plane3f& _plane(int id);

        bool _checkExclusionSphere(int id);

        const Molecule3dConstraints& _constraints;

        RedBlackMap<int, Vec3f> _points;
        RedBlackMap<int, Line3f> _lines;
        RedBlackMap<int, Plane3f> _planes;

        BaseMolecule* _target = nullptr;
        const int* _mapping = nullptr;

        Array<int> _stack;
        Array<char> _onStack;
        Array<int> _refs;

        int* _markArray = nullptr;
        int _markValue = 0;
        RedBlackSet<int> _visited;
    };
}
