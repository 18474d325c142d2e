// FragmentPlacement: where a template's fragment is drawn for one template atom: mirrored
// about the centre of its box, turned and shifted by the atom's transformation, and moved
// to the atom's position. Placing a copy of the fragment and placing each atom as it is
// merged give the same coordinates and wedges.
#pragma once

#include "base/transform3f.h"
#include "base/vec2f.h"
#include "base/vec3f.h"

namespace velmor
{
    class BaseMolecule;
    class Transformation;

    class FragmentPlacement
    {
    public:
        FragmentPlacement(const BaseMolecule& fragment, const Transformation& transform, Vec2f position);

        Vec3f place(Vec3f point) const;
        // The wedge kind of a bond of the fragment as drawn: a mirror image swaps the
        // senses.
        int direction(int direction) const;
        // Whether direction changes any wedge kind.
        bool mirrors() const;

    private:
        int _flip;
        Vec2f _centre;
        Transform3f _matrix;
    };
}
