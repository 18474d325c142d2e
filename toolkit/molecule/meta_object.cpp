/*
 * Stores the geometry of the drawing objects and answers the three virtual calls each concrete
 * class must support: clone, getBoundingBox and offset. Every constructor hands its class's CID to
 * MetaObject, which is how code holding only a base pointer can tell the classes apart. Copying is
 * deleted in the base, so clone passes the stored values through the public constructor again.
 * offset has to shift all stored points together, or the shape would be distorted and its box
 * would no longer fit. Only the multi-tailed arrow checks its input, and its other methods rely on
 * that check.
 */
#include "molecule/meta_object.h"

#include <algorithm>

#include "base/exception.h"

namespace velmor
{
    MetaObject::MetaObject(uint32_t classId) : _classId(classId)
    {
    }

    // Virtual in the header, so deleting a clone through unique_ptr<MetaObject> also runs the
    // concrete class's destructor, which the tails array needs.
    MetaObject::~MetaObject() = default;

    uint32_t MetaObject::classId() const
    {
        return _classId;
    }

    ReactionArrowObject::ReactionArrowObject(int type, Vec2f begin, Vec2f end, float height)
        : MetaObject(CID), _arrowType(type), _height(height), _begin(begin), _end(end)
    {
    }

    int ReactionArrowObject::arrowType() const
    {
        return _arrowType;
    }

    float ReactionArrowObject::height() const
    {
        return _height;
    }

    const Vec2f& ReactionArrowObject::beginPoint() const
    {
        return _begin;
    }

    const Vec2f& ReactionArrowObject::endPoint() const
    {
        return _end;
    }

    std::unique_ptr<MetaObject> ReactionArrowObject::clone() const
    {
        return std::make_unique<ReactionArrowObject>(_arrowType, _begin, _end, _height);
    }

    void ReactionArrowObject::getBoundingBox(Rect2f& out) const
    {
        out = Rect2f(_begin, _end);
    }

    void ReactionArrowObject::offset(const Vec2f& d)
    {
        _begin += d;
        _end += d;
    }

    ReactionPlusObject::ReactionPlusObject(Vec2f position) : MetaObject(CID), _position(position)
    {
    }

    const Vec2f& ReactionPlusObject::position() const
    {
        return _position;
    }

    std::unique_ptr<MetaObject> ReactionPlusObject::clone() const
    {
        return std::make_unique<ReactionPlusObject>(_position);
    }

    void ReactionPlusObject::getBoundingBox(Rect2f& out) const
    {
        out = Rect2f(_position, _position);
    }

    void ReactionPlusObject::offset(const Vec2f& d)
    {
        _position += d;
    }

    ReactionMultitailArrowObject::ReactionMultitailArrowObject(Vec2f head, const Array<Vec2f>& tails, Vec2f spineBegin,
                                                               Vec2f spineEnd)
        : MetaObject(CID), _head(head), _spineBegin(spineBegin), _spineEnd(spineEnd)
    {
        // Two tails are the least that need a spine. The check also lets getBoundingBox read
        // _tails[0] without testing for an empty array.
        if (tails.size() < 2)
            throw Exception("ReactionMultitailArrowObject: invalid arguments");
        _tails.copy(tails);
    }

    ReactionMultitailArrowObject::ReactionMultitailArrowObject(const std::vector<Vec2f>& points) : MetaObject(CID)
    {
        // Five is one head, two tails and two spine points. From the points H, A, B, E, S the
        // tails end up as A and B, the spine end as E and the spine begin as S.
        if (points.size() < 5)
            throw Exception("ReactionMultitailArrowObject: invalid arguments");
        _head = points.front();
        // Everything after the head goes to the tails; the last two are then taken off as
        // the spine begin (last point) and the spine end (the one before it).
        for (size_t i = 1; i < points.size(); i++)
            _tails.push(points[i]);
        _spineBegin = _tails.pop();
        _spineEnd = _tails.pop();
    }

    const Vec2f& ReactionMultitailArrowObject::head() const
    {
        return _head;
    }

    const Array<Vec2f>& ReactionMultitailArrowObject::tails() const
    {
        return _tails;
    }

    const Vec2f& ReactionMultitailArrowObject::spineBegin() const
    {
        return _spineBegin;
    }

    const Vec2f& ReactionMultitailArrowObject::spineEnd() const
    {
        return _spineEnd;
    }

    std::unique_ptr<MetaObject> ReactionMultitailArrowObject::clone() const
    {
        // The tails are copied by the constructor, so moving the clone does not move this arrow.
        return std::make_unique<ReactionMultitailArrowObject>(_head, _tails, _spineBegin, _spineEnd);
    }

    void ReactionMultitailArrowObject::getBoundingBox(Rect2f& out) const
    {
        // With tails at x 3, 1 and 2, the head at x 8 and a spine from y 5 to y 0, the corners are
        // (1, 5) and (8, 0).
        float leftmostTail = _tails[0].x;
        for (int i = 1; i < _tails.size(); i++)
            leftmostTail = std::min(leftmostTail, _tails[i].x);
        out = Rect2f(Vec2f(leftmostTail, _spineBegin.y), Vec2f(_head.x, _spineEnd.y));
    }

    void ReactionMultitailArrowObject::offset(const Vec2f& d)
    {
        // The tails are stored apart from the head and spine, so they need their own loop to stay
        // attached when the arrow moves.
        _head += d;
        _spineBegin += d;
        _spineEnd += d;
        for (int i = 0; i < _tails.size(); i++)
            _tails[i] += d;
    }

    SimpleGraphicsObject::SimpleGraphicsObject(int mode, Vec2f first, Vec2f second)
        : MetaObject(CID), _mode(mode), _points{first, second}
    {
    }

    int SimpleGraphicsObject::mode() const
    {
        return _mode;
    }

    const Vec2f& SimpleGraphicsObject::firstPoint() const
    {
        return _points[0];
    }

    const Vec2f& SimpleGraphicsObject::secondPoint() const
    {
        return _points[1];
    }

    std::unique_ptr<MetaObject> SimpleGraphicsObject::clone() const
    {
        return std::make_unique<SimpleGraphicsObject>(_mode, _points[0], _points[1]);
    }

    void SimpleGraphicsObject::getBoundingBox(Rect2f& out) const
    {
        out = Rect2f(_points[0], _points[1]);
    }

    void SimpleGraphicsObject::offset(const Vec2f& d)
    {
        _points[0] += d;
        _points[1] += d;
    }
}
