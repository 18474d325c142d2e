// The drawing objects of a document (inline nodes of "root"."nodes") and its annotation.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/cancellation_poll.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_annotation.h"
#include "molecule/embedded_image_object.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"

using namespace velmor;
using namespace velmor::json_access;

namespace
{
    // Maps the arrow names of the format to the kind numbers that ReactionArrowObject takes. The
    // map is built at the first call and shared afterwards. A name that is not listed is no error:
    // readArrow falls back to the open-angle arrow.
    const std::map<std::string, int>& arrowKinds()
    {
        static const std::map<std::string, int> kinds = {
            {"open-angle", 2},
            {"filled-triangle", 3},
            {"filled-bow", 4},
            {"dashed-open-angle", 5},
            {"failed", 6},
            {"both-ends-filled-triangle", 7},
            {"equilibrium-filled-half-bow", 8},
            {"equilibrium-filled-triangle", 9},
            {"equilibrium-open-angle", 10},
            {"unbalanced-equilibrium-filled-half-bow", 11},
            {"unbalanced-equilibrium-large-filled-half-bow", 12},
            {"unbalanced-equilibrium-open-half-angle", 13},
            {"unbalanced-equilibrium-filled-half-triangle", 14},
            {"elliptical-arc-arrow-filled-bow", 15},
            {"elliptical-arc-arrow-filled-triangle", 16},
            {"elliptical-arc-arrow-open-angle", 17},
            {"elliptical-arc-arrow-open-half-angle", 18},
            {"retrosynthetic", 19},
        };
        return kinds;
    }

    // A point object {"x", "y", "z"}: missing coordinates are 0, "z" is not read.
    Vec2f point(const Value& v, const char* what)
    {
        const Value& p = requireObject(v, what);
        return Vec2f(getFloat(p, "x", 0.f), getFloat(p, "y", 0.f));
    }

    // The member when it is an array, else null: the incomplete multi-tailed arrows are
    // skipped, whatever is missing.
    const Value* arrayMember(const Value& object, const char* key)
    {
        // Also gives null when the parent itself is no object, so the lookups can be chained
        // without a test at each level.
        const Value* v = object.IsObject() ? find(object, key) : nullptr;
        return v != nullptr && v->IsArray() ? v : nullptr;
    }

    // The counterpart of arrayMember for nested objects: a missing member, one of another type and
    // a parent that is no object all give null.
    const Value* objectMember(const Value& object, const char* key)
    {
        const Value* v = object.IsObject() ? find(object, key) : nullptr;
        return v != nullptr && v->IsObject() ? v : nullptr;
    }

    // Format-2 texts are written for every major version from 2 on, so they are read for
    // all of those.
    bool readsFormat2Texts(const std::string& version)
    {
        // Compares the major version as a number, so "10.0" counts as later than "2.0". "2.0.0" is
        // accepted, "1.5" is too old, a bare "2" fails for want of the dot, and a text that does
        // not start with a number leaves end at its beginning.
        const char* text = version.c_str();
        char* end = nullptr;
        const long major = std::strtol(text, &end, 10);
        return end != text && *end == '.' && major >= 2;
    }

    // A "mode" marks a shape; without one the data is taken as a text. A text lacking "content" or
    // "position" gives null, which the caller skips, while an unknown mode is an error.
    std::unique_ptr<MetaObject> readShapeOrText(const Value& data)
    {
        if (const Value* mode = find(data, "mode"))
        {
            const std::string name = asString(*mode, "mode");
            int code;
            if (name == "ellipse")
                code = SimpleGraphicsObject::ELLIPSE;
            else if (name == "rectangle")
                code = SimpleGraphicsObject::RECTANGLE;
            else if (name == "line")
                code = SimpleGraphicsObject::LINE;
            else
                throw MoleculeJsonLoader::Error("Unknown simple object mode:%s", name.c_str());
            // A shape without "pos" keeps both points at the origin. If "pos" is there, it must
            // hold exactly two points.
            Vec2f first(0, 0);
            Vec2f second(0, 0);
            if (const Value* pos = find(data, "pos"))
            {
                if (!pos->IsArray() || pos->Size() != 2)
                    throw MoleculeJsonLoader::Error("Bad pos array size %d. Most be equal to 2.",
                                                    pos->IsArray() ? static_cast<int>(pos->Size()) : 0);
                first = point((*pos)[0], "a point");
                second = point((*pos)[1], "a point");
            }
            return std::make_unique<SimpleGraphicsObject>(code, first, second);
        }
        const Value* content = find(data, "content");
        const Value* position = find(data, "position");
        if (content == nullptr || position == nullptr)
            return nullptr;
        const std::string text = asString(*content, "content");
        const Vec2f at = point(*position, "'position'");
        // Without corners the box shrinks to the single point "position". A non-empty "pos"
        // replaces both ends, and "position" then has no influence on the box.
        Vec2f a = at;
        Vec2f b = at;
        if (const Value* pos = find(data, "pos"))
        {
            const Value& corners = asArray(*pos, "pos");
            if (!corners.Empty())
            {
                // The writer lists the four corners; the first and the third are opposite.
                if (corners.Size() < 3)
                    throw MoleculeJsonLoader::Error("'pos' of a text must hold its four corners");
                a = point(corners[0], "a point");
                b = point(corners[2], "a point");
            }
        }
        // Sorts the coordinates, so the corners may be listed from any starting point. Corners (5,
        // 1) and (2, 4) give the box from (2, 1) to (5, 4).
        const Rect2f box(Vec2f(std::min(a.x, b.x), std::min(a.y, b.y)), Vec2f(std::max(a.x, b.x), std::max(a.y, b.y)));
        return std::make_unique<SimpleTextObject>(box, text);
    }

    // "data" and its "pos" are required here, unlike in the multi-tailed arrow. The first two
    // points are the ends of the arrow, and further ones are not read.
    std::unique_ptr<MetaObject> readArrow(const Value& node)
    {
        const Value& data = asObject(member(node, "data"), "data");
        const Value& pos = asArray(member(data, "pos"), "pos");
        if (pos.Size() < 2)
            throw MoleculeJsonLoader::Error("'pos' of an arrow must hold two points");
        // Used both when "mode" is missing and when its name is not in the table, so an arrow of
        // an unfamiliar kind is still loaded.
        int kind = ReactionArrowObject::OPEN_ANGLE;
        if (const Value* mode = find(data, "mode"))
        {
            auto it = arrowKinds().find(asString(*mode, "mode"));
            if (it != arrowKinds().end())
                kind = it->second;
        }
        return std::make_unique<ReactionArrowObject>(kind, point(pos[0], "a point"), point(pos[1], "a point"),
                                                     getFloat(data, "height", 0.f));
    }

    std::unique_ptr<MetaObject> readPlus(const Value& node)
    {
        const Value& location = asArray(member(node, "location"), "location");
        // Two numbers are enough, since the plus lies in the plane; a third one is not read.
        if (location.Size() < 2)
            throw MoleculeJsonLoader::Error("'location' of a plus must hold two numbers");
        return std::make_unique<ReactionPlusObject>(
            Vec2f(asFloat(location[0], "location"), asFloat(location[1], "location")));
    }

    std::unique_ptr<MetaObject> readImage(const Value& node)
    {
        // Without a "boundingBox" the image gets an empty box at the origin.
        float x = 0, y = 0, width = 0, height = 0;
        if (const Value* box = find(node, "boundingBox"))
        {
            const Value& b = asObject(*box, "boundingBox");
            x = getFloat(b, "x", 0.f);
            y = getFloat(b, "y", 0.f);
            width = getFloat(b, "width", 0.f);
            height = getFloat(b, "height", 0.f);
        }
        // The format and the data are required, and the format must be one of the two names below.
        const std::string format = asString(member(node, "format"), "format");
        EmbeddedImageObject::ImageFormat code;
        if (format == "image/png")
            code = EmbeddedImageObject::PNG;
        else if (format == "image/svg+xml")
            code = EmbeddedImageObject::SVG;
        else
            throw Exception("Unsupported image format: %s", format.c_str());
        // The given y is the upper edge, and the box extends downwards from it. With x 1, y 5,
        // width 3 and height 2 it runs from (1, 3) to (4, 5). Taking the minimum and maximum keeps
        // the corners in order for negative sizes too.
        const Rect2f box(Vec2f(std::min(x, x + width), std::min(y, y - height)),
                         Vec2f(std::max(x, x + width), std::max(y, y - height)));
        return std::make_unique<EmbeddedImageObject>(box, code, asString(member(node, "data"), "data"), true);
    }

    // Collects the parts of the arrow and returns null as soon as one is missing or has the wrong
    // type, so an incomplete arrow does not stop the load. That leniency covers the structure: the
    // points themselves go through point, which requires objects.
    std::unique_ptr<MetaObject> readMultitailArrow(const Value& node)
    {
        const Value* data = objectMember(node, "data");
        if (data == nullptr)
            return nullptr;
        const Value* head = objectMember(*data, "head");
        const Value* spine = objectMember(*data, "spine");
        const Value* tails = objectMember(*data, "tails");
        if (head == nullptr || spine == nullptr || tails == nullptr || !has(*head, "position"))
            return nullptr;
        const Value* spinePos = arrayMember(*spine, "pos");
        const Value* tailsPos = arrayMember(*tails, "pos");
        // The spine needs exactly its two ends. The number of tails is not checked, so an empty
        // array passes.
        if (spinePos == nullptr || spinePos->Size() != 2 || tailsPos == nullptr)
            return nullptr;
        Array<Vec2f> tailPoints;
        for (rapidjson::SizeType k = 0; k < tailsPos->Size(); k++)
            tailPoints.push(point((*tailsPos)[k], "a point"));
        return std::make_unique<ReactionMultitailArrowObject>(point(member(*head, "position"), "a point"),
                                                              tailPoints, point((*spinePos)[0], "a point"),
                                                              point((*spinePos)[1], "a point"));
    }
}

// Turns the collected drawing nodes into objects, one reader per type, and adds them to the
// storage in document order. Types that have no reader and readers that return null leave object
// empty, and such a node is passed over without an error.
void MoleculeJsonLoader::_loadMetaObjects(MetaDataStorage& storage)
{
    CancellationPoll poll(64);
    for (const rapidjson::Value& node : _nodes->meta)
    {
        if (poll.cancelled())
            throw Error("loading has been cancelled: %s", poll.message());
        const std::string type = asString(member(node, "type"), "type");
        std::unique_ptr<MetaObject> object;
        // The standard number conversions report bad input with std::invalid_argument and
        // std::out_of_range, both derived from std::logic_error. They are turned into the loader's
        // own error here, with the node's type in the message.
        try
        {
            // The presence of "data" separates the two forms of text. This test must come before
            // the plain "text" branch, which is meant for the form without "data". A
            // "simpleObject" without "data" matches no branch and is skipped.
            if ((type == "simpleObject" || type == "text") && has(node, "data"))
                object = readShapeOrText(asObject(member(node, "data"), "data"));
            else if (type == "text")
            {
                // For an older or unreadable version the text is left out and the load goes on.
                if (readsFormat2Texts(_nodes->versionText))
                    object = std::make_unique<SimpleTextObject>(node);
            }
            else if (type == "arrow")
                object = readArrow(node);
            else if (type == "plus")
                object = readPlus(node);
            else if (type == "image")
                object = readImage(node);
            else if (type == "multi-tailed-arrow")
                object = readMultitailArrow(node);
        }
        catch (const std::logic_error& e)
        {
            // The text's style numbers are read by the standard conversions.
            throw Error("a '%s' node holds a number that does not read (%s)", type.c_str(), e.what());
        }
        // The storage takes over the object, which is why it is moved.
        if (object)
            storage.addMetaObject(std::move(object), false);
    }
}

// Reads the first collected annotation; further ones are ignored. Without any, the molecule gets
// no annotation object at all, since addAnnotation is called after the test.
void MoleculeJsonLoader::_loadAnnotation(BaseMolecule& mol)
{
    if (_nodes->annotations.empty())
        return;
    const rapidjson::Value& options = requireObject(_nodes->annotations.front(), "'annotation'");
    DovAnnotation& annotation = mol.addAnnotation();
    annotation.parseOptsFromDov(options);
    // The "extended" part is passed on as raw JSON, whatever its type.
    if (const Value* extended = find(options, "extended"))
        annotation.setExtended(*extended);
}
