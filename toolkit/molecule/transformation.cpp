/*
 * Stores a rotation, scale, shift and flip code, and translates between flip codes and their
 * names. One table serves both directions: the constructor finds a code by name, and getFlip()
 * scans for the name of a code. The setters store values as given, and nothing here moves
 * coordinates.
 */
#include "molecule/transformation.h"

#include <cmath>
#include <map>

namespace velmor
{
    namespace
    {
        // Built once, on first use (thread-safe static initialisation), read-only afterwards.
        const std::map<std::string, int>& flipNames()
        {
            static const std::map<std::string, int> names = {
                {"", Transformation::FLIP_NONE},
                {"horizontal", Transformation::FLIP_HORIZONTAL},
                {"vertical", Transformation::FLIP_VERTICAL},
            };
            return names;
        }
    }

    Transformation::Transformation() : _rotate(0), _scale(1), _shift(0, 0), _flip(FLIP_NONE)
    {
    }

    Transformation::Transformation(float rotate, Vec2f shift, const std::string& flip)
        : _rotate(rotate), _scale(1), _shift(shift), _flip(FLIP_NONE)
    {
        const auto& names = flipNames();
        auto it = names.find(flip);
        if (it == names.end())
            throw Error("Invalid flip value: %s", flip.c_str());
        _flip = it->second;
    }

    float Transformation::rotate() const
    {
        return _rotate;
    }

    const Vec2f& Transformation::shift() const
    {
        return _shift;
    }

    int Transformation::flip() const
    {
        return _flip;
    }

    float Transformation::scale() const
    {
        return _scale;
    }

    void Transformation::setRotate(float rotate)
    {
        _rotate = rotate;
    }

    void Transformation::setShift(const Vec2f& shift)
    {
        _shift = shift;
    }

    void Transformation::setFlip(int flip)
    {
        _flip = flip;
    }

    void Transformation::setScale(float scale)
    {
        _scale = scale;
    }

    std::string Transformation::getFlip() const
    {
        // A code that setFlip() stored but the table lacks, such as 7, matches no entry and falls
        // through to the final return.
        for (const auto& entry : flipNames())
        {
            if (entry.second == _flip)
                return entry.first;
        }
        return std::string();
    }

    bool Transformation::isIdentity() const
    {
        // The scale is left out, so a pure scaling counts as identity. The angle is not reduced by
        // full turns: a rotation of 6.28 is not identity. An unknown flip code is not identity
        // either.
        return std::fabs(static_cast<double>(_rotate)) <= TOLERANCE &&
               std::fabs(static_cast<double>(_shift.x)) <= TOLERANCE &&
               std::fabs(static_cast<double>(_shift.y)) <= TOLERANCE && _flip == FLIP_NONE;
    }
}
