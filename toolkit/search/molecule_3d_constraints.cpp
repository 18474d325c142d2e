// The list of 3D constraints of a query and its rebuilding for submolecules and after
// atom removal.
#include "search/molecule_3d_constraints.h"

#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using C = Molecule3dConstraints;

    // -1 for an id that was dropped, is not written yet (a reference to a later entry) or
    // names no entry at all.
    int mapId(const Array<int>& newId, int id)
    {
        if (id < 0 || id >= newId.size())
            return -1;
        return newId[id];
    }

    // False when one of the ids is gone; the copy is then discarded by the caller.
    bool mapIds(const Array<int>& from, Array<int>& to, const Array<int>& newId)
    {
        // An empty list succeeds and stays empty; on failure the ids translated so far remain in
        // to.
        for (int k = 0; k < from.size(); k++)
        {
            const int id = mapId(newId, from[k]);
            if (id < 0)
                return false;
            to.push(id);
        }
        return true;
    }

    // A copy of s with its two id fields translated; null when either is gone.
    template <typename T> std::unique_ptr<T> mappedPair(const T& s, int T::*first, int T::*second,
                                                        const Array<int>& newId)
    {
        // Only the two ids are carried over. Distances, limits and other fields keep their
        // defaults until the caller copies them, after checking for null.
        auto copy = std::make_unique<T>();
        T& c = *copy;
        c.*first = mapId(newId, s.*first);
        c.*second = mapId(newId, s.*second);
        if (c.*first < 0 || c.*second < 0)
            return nullptr;
        return copy;
    }

    // Callers name the base class as T explicitly, so that both arguments bind to the part that
    // holds the limits.
    template <typename T> void copyLimits(const T& s, T& d)
    {
        d.bottom = s.bottom;
        d.top = s.top;
    }
}

Molecule3dConstraints::Molecule3dConstraints(QueryMolecule& mol) : _mol(mol)
{
}

Molecule3dConstraints::~Molecule3dConstraints() = default;

// Appends without clearing, so a second call adds a second set of points. Ids equal atom indices
// only if the list was empty and the vertices are numbered without gaps.
void Molecule3dConstraints::init()
{
    for (int i = _mol.vertexBegin(); i != _mol.vertexEnd(); i = _mol.vertexNext(i))
    {
        auto point = std::make_unique<PointByAtom>();
        point->atomIdx = i;
        _constraints.add(std::move(point));
    }
}

// The list takes ownership. The new entry's id is its index, end() - 1 after the call, and this is
// the number other constraints use to refer to it. It should follow the entries it refers to, or a
// rebuild drops it.
Molecule3dConstraints::Base& Molecule3dConstraints::add(std::unique_ptr<Base> constraint)
{
    return *_constraints.add(std::move(constraint));
}

const Molecule3dConstraints::Base& Molecule3dConstraints::at(int id) const
{
    return _constraints.at(id);
}

int Molecule3dConstraints::begin() const
{
    return 0;
}

// Ids are dense, from 0 up to but not including this value; a rebuild renumbers them, so ids must
// not be kept across one.
int Molecule3dConstraints::end() const
{
    return _constraints.size();
}

// References obtained from add() or at() end here, as they do on a rebuild.
void Molecule3dConstraints::clear()
{
    _constraints.clear();
}

bool Molecule3dConstraints::haveConstraints() const
{
    for (int i = 0; i < _constraints.size(); i++)
    {
        const int type = _constraints[i].type;
        // Entries that only define helper geometry, such as atom points and centroids, do not
        // count. The range test depends on the order of the type enumeration: a type inserted
        // between its two ends counts as a constraint.
        if (type == BEST_FIT_LINE || type == BEST_FIT_PLANE || (type >= ANGLE_BY_POINTS && type <= EXCLUSION_SPHERE))
            return true;
    }
    return false;
}

void Molecule3dConstraints::buildOnSubmolecule(const Molecule3dConstraints& other, const int* mapping)
{
    // Built aside so that a molecule merged into itself still reads its own list.
    PtrArray<Base> rebuilt;
    // The old list is cleared only after this succeeds, so an unknown type, which throws, leaves
    // it unchanged.
    _buildSub(rebuilt, other._constraints, mapping);
    _constraints.clear();
    // Moves ownership entry by entry in the same order, so the ids assigned during the rebuild
    // remain valid.
    for (int i = 0; i < rebuilt.size(); i++)
        _constraints.add(rebuilt.release(i));
}

// The mapping leads from old to new atom indices and is negative for removed atoms. Constraints
// that depend on a removed atom go with it.
void Molecule3dConstraints::removeAtoms(const int* mapping)
{
    buildOnSubmolecule(*this, mapping);
}

// One forward pass copies what survives and records each entry's new index, so a loss spreads to
// all dependents. Take atom points 0 and 1 and a distance 2 between them: if the atom of point 0
// is gone, newId becomes {-1, 0, -1} and only point 1 is left.
void Molecule3dConstraints::_buildSub(PtrArray<Base>& target, const PtrArray<Base>& source, const int* mapping)
{
    target.clear();
    Array<int> newId;
    newId.expandFill(source.size(), -1);

    for (int i = 0; i < source.size(); i++)
    {
        std::unique_ptr<Base> copy = _copyMapped(source[i], mapping, newId);
        if (copy == nullptr)
            continue;
        target.add(std::move(copy));
        // Set only after the copy, so an entry can refer to earlier entries but not to itself or
        // to later ones.
        newId[i] = target.size() - 1;
    }
}

// Two kinds of number are translated here: atom indices go through mapping, references to other
// constraints through newId. Mixing them up would still give plausible indices. Null means the
// entry is dropped.
std::unique_ptr<Molecule3dConstraints::Base> Molecule3dConstraints::_copyMapped(const Base& source,
                                                                                const int* mapping,
                                                                                const Array<int>& newId)
{
    switch (source.type)
    {
    case POINT_BY_ATOM: {
        const auto& s = static_cast<const PointByAtom&>(source);
        // The sign is tested first because a negative atom index would read outside the mapping.
        if (s.atomIdx < 0 || mapping[s.atomIdx] < 0)
            return nullptr;
        auto copy = std::make_unique<PointByAtom>();
        copy->atomIdx = mapping[s.atomIdx];
        return copy;
    }
    case POINT_BY_DISTANCE: {
        const auto& s = static_cast<const PointByDistance&>(source);
        auto copy = mappedPair(s, &PointByDistance::begId, &PointByDistance::endId, newId);
        // A null copy means that one end is gone, so the remaining field is copied only when both
        // survived.
        if (copy != nullptr)
            copy->distance = s.distance;
        return copy;
    }
    case POINT_BY_PERCENTAGE: {
        const auto& s = static_cast<const PointByPercentage&>(source);
        auto copy = mappedPair(s, &PointByPercentage::begId, &PointByPercentage::endId, newId);
        if (copy != nullptr)
            copy->percentage = s.percentage;
        return copy;
    }
    case POINT_BY_NORMALE: {
        const auto& s = static_cast<const PointByNormale&>(source);
        auto copy = mappedPair(s, &PointByNormale::orgId, &PointByNormale::normId, newId);
        if (copy != nullptr)
            copy->distance = s.distance;
        return copy;
    }
    case CENTROID: {
        const auto& s = static_cast<const Centroid&>(source);
        auto copy = std::make_unique<Centroid>();
        // One lost point drops the whole centroid; averaging the remaining points would silently
        // move it.
        if (!mapIds(s.pointIds, copy->pointIds, newId))
            return nullptr;
        return copy;
    }
    case NORMALE:
        return mappedPair(static_cast<const Normale&>(source), &Normale::pointId, &Normale::planeId, newId);
    case BEST_FIT_LINE: {
        const auto& s = static_cast<const BestFitLine&>(source);
        auto copy = std::make_unique<BestFitLine>();
        copy->maxDeviation = s.maxDeviation;
        // As with the centroid, the line is not refitted to fewer points but dropped, since its
        // deviation limit was set for the full set.
        if (!mapIds(s.pointIds, copy->pointIds, newId))
            return nullptr;
        return copy;
    }
    case BEST_FIT_PLANE: {
        const auto& s = static_cast<const BestFitPlane&>(source);
        auto copy = std::make_unique<BestFitPlane>();
        copy->maxDeviation = s.maxDeviation;
        if (!mapIds(s.pointIds, copy->pointIds, newId))
            return nullptr;
        return copy;
    }
    case PLANE_BY_POINT:
        // Apart from its type, this entry is carried over as just its two references, so no
        // further copying follows.
        return mappedPair(static_cast<const PlaneByPoint&>(source), &PlaneByPoint::pointId, &PlaneByPoint::lineId, newId);
    case ANGLE_BY_POINTS: {
        const auto& s = static_cast<const AngleByPoints&>(source);
        auto copy = std::make_unique<AngleByPoints>();
        copyLimits<AngleBase>(s, *copy);
        copy->point1 = mapId(newId, s.point1);
        copy->point2 = mapId(newId, s.point2);
        copy->point3 = mapId(newId, s.point3);
        // All three points are needed to define the angle. The copy may hold -1 up to here, but
        // such a copy is destroyed and never reaches the list.
        if (copy->point1 < 0 || copy->point2 < 0 || copy->point3 < 0)
            return nullptr;
        return copy;
    }
    case ANGLE_BY_LINES: {
        const auto& s = static_cast<const AngleByLines&>(source);
        // The lines are constraints themselves, so losing one point of a fitted line also removes
        // the angles measured against it.
        auto copy = mappedPair(s, &AngleByLines::line1, &AngleByLines::line2, newId);
        if (copy != nullptr)
            copyLimits<AngleBase>(s, *copy);
        return copy;
    }
    case ANGLE_BY_PLANES: {
        const auto& s = static_cast<const AngleByPlanes&>(source);
        auto copy = mappedPair(s, &AngleByPlanes::plane1, &AngleByPlanes::plane2, newId);
        if (copy != nullptr)
            copyLimits<AngleBase>(s, *copy);
        return copy;
    }
    case ANGLE_DIHEDRAL: {
        const auto& s = static_cast<const AngleDihedral&>(source);
        auto copy = std::make_unique<AngleDihedral>();
        copyLimits<AngleBase>(s, *copy);
        copy->point1 = mapId(newId, s.point1);
        copy->point2 = mapId(newId, s.point2);
        copy->point3 = mapId(newId, s.point3);
        copy->point4 = mapId(newId, s.point4);
        // A dihedral needs all four points, so losing any one of them drops it.
        if (copy->point1 < 0 || copy->point2 < 0 || copy->point3 < 0 || copy->point4 < 0)
            return nullptr;
        return copy;
    }
    case DISTANCE_BY_POINTS: {
        const auto& s = static_cast<const DistanceByPoints&>(source);
        auto copy = mappedPair(s, &DistanceByPoints::begId, &DistanceByPoints::endId, newId);
        if (copy != nullptr)
            copyLimits<DistanceBase>(s, *copy);
        return copy;
    }
    case DISTANCE_BY_LINE: {
        const auto& s = static_cast<const DistanceByLine&>(source);
        auto copy = mappedPair(s, &DistanceByLine::pointId, &DistanceByLine::lineId, newId);
        if (copy != nullptr)
            copyLimits<DistanceBase>(s, *copy);
        return copy;
    }
    case DISTANCE_BY_PLANE: {
        const auto& s = static_cast<const DistanceByPlane&>(source);
        auto copy = mappedPair(s, &DistanceByPlane::pointId, &DistanceByPlane::planeId, newId);
        if (copy != nullptr)
            copyLimits<DistanceBase>(s, *copy);
        return copy;
    }
    case EXCLUSION_SPHERE: {
        const auto& s = static_cast<const ExclusionSphere&>(source);
        auto copy = std::make_unique<ExclusionSphere>();
        // The centre is a constraint id and goes through newId, while the allowed atoms below are
        // atom indices and go through mapping.
        copy->centerId = mapId(newId, s.centerId);
        if (copy->centerId < 0)
            return nullptr;
        copy->radius = s.radius;
        copy->allowUnconnected = s.allowUnconnected;
        for (int k = 0; k < s.allowedAtoms.size(); k++)
        {
            // A lost allowed atom is only left out of the list, unlike a lost centre, which drops
            // the sphere. Allowed atoms {2, 5} with 5 removed and 2 mapped to 1 become {1}.
            const int atom = s.allowedAtoms[k] < 0 ? -1 : mapping[s.allowedAtoms[k]];
            if (atom >= 0)
                copy->allowedAtoms.push(atom);
        }
        return copy;
    }
    default:
        // A new constraint type needs its own case above, or every rebuild of a list containing it
        // ends here.
        throw Error("build on submolecule: unknown feature %d", source.type);
    }
}
