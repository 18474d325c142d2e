/*
 * Composes a flip, a centre and a matrix once, then applies them to points and wedge kinds of the
 * fragment. The flip is kept apart from the matrix, so place and direction both read it, and
 * coordinates and wedges stay consistent with each other.
 */
#include "molecule/fragment_placement.h"

#include "molecule/base_molecule.h"
#include "molecule/transformation.h"

namespace velmor
{
    FragmentPlacement::FragmentPlacement(const BaseMolecule& fragment, const Transformation& transform,
                                         Vec2f position)
        : _flip(Transformation::FLIP_NONE), _centre(0, 0)
    {
        // An identity transformation leaves the centre out of the matrix, so the fragment is then
        // only moved by position.
        if (!transform.isIdentity())
        {
            // The plain box skips the holes that a copy keeping indices may have.
            Vec2f min(0, 0);
            Vec2f max(0, 0);
            fragment.getBoundingBox(min, max);
            _centre = Vec2f((min.x + max.x) / 2, (min.y + max.y) / 2);
            _flip = transform.flip();
            if (transform.rotate() != 0)
                _matrix.rotationZ(transform.rotate());
            _matrix.translateLocalInv(Vec3f(_centre.x, _centre.y, 0));
            const Vec2f& shift = transform.shift();
            if (shift.x != 0 || shift.y != 0)
                _matrix.translate(Vec3f(shift.x, shift.y, 0));
        }
        _matrix.translate(Vec3f(position.x, position.y, 0));
    }

    Vec3f FragmentPlacement::place(Vec3f point) const
    {
        // The mirror must come before the matrix because _centre is in the fragment's own
        // coordinates. With _centre.x = 3, a point at x = 5 goes to 2 * 3 - 5 = 1.
        if (_flip == Transformation::FLIP_HORIZONTAL)
            point.x = 2 * _centre.x - point.x;
        else if (_flip == Transformation::FLIP_VERTICAL)
            point.y = 2 * _centre.y - point.y;
        point.transformPoint(_matrix);
        return point;
    }

    bool FragmentPlacement::mirrors() const
    {
        return _flip != Transformation::FLIP_NONE;
    }

    int FragmentPlacement::direction(int direction) const
    {
        if (!mirrors())
            return direction;
        // Wedge kinds swap their sense in a mirror image: up with down, and the two kinds
        // of the second pair with each other.
        switch (direction)
        {
        case 1:
            return 2;
        case 2:
            return 1;
        case 4:
            return 5;
        case 5:
            return 4;
        default:
            return direction;
        }
    }
}
