/*
 * Keeps a placed picture as raw bytes and deals with base64 only where text comes in or goes out.
 * The constructor decodes base64 input while the members are being set, and the free encodeBase64
 * encodes the stored bytes again on request. The calls in between, clone included, work on raw
 * bytes.
 */
#include "molecule/embedded_image_object.h"

#include <climits>

#include "base/array.h"
#include "base/base64.h"

namespace velmor
{
    namespace
    {
        std::string decodeBase64(const std::string& text)
        {
            // The codec counts in int; a longer text would be cut short silently.
            if (text.size() > static_cast<size_t>(INT_MAX))
                throw Base64::Error("decode(): input of %zu characters is too long", text.size());
            Array<char> bytes;
            Base64::decode(text.data(), static_cast<int>(text.size()), bytes);
            // The explicit length matters: PNG data contains zero bytes, and a string built from
            // the pointer alone would end at the first one.
            return std::string(bytes.ptr(), static_cast<size_t>(bytes.size()));
        }
    }

    EmbeddedImageObject::EmbeddedImageObject(const Rect2f& box, ImageFormat format, const std::string& data,
                                             bool isBase64)
        : MetaObject(CID), _box(box), _data(isBase64 ? decodeBase64(data) : data), _format(format)
    {
    }

    const Rect2f& EmbeddedImageObject::boundingBox() const
    {
        return _box;
    }

    EmbeddedImageObject::ImageFormat EmbeddedImageObject::imageFormat() const
    {
        return _format;
    }

    const std::string& EmbeddedImageObject::imageData() const
    {
        return _data;
    }

    std::unique_ptr<MetaObject> EmbeddedImageObject::clone() const
    {
        // _data is already decoded, so the copy passes false; with true the raw bytes would be
        // read as base64 text.
        return std::make_unique<EmbeddedImageObject>(_box, _format, _data, false);
    }

    void EmbeddedImageObject::getBoundingBox(Rect2f& out) const
    {
        out = _box;
    }

    void EmbeddedImageObject::offset(const Vec2f& d)
    {
        // One shift for both corners keeps the size: a box (0,0)-(2,1) moved by (3,1) becomes
        // (3,1)-(5,2).
        _box = Rect2f(_box.leftBottom() + d, _box.rightTop() + d);
    }

    std::string encodeBase64(const EmbeddedImageObject& image)
    {
        const std::string& bytes = image.imageData();
        // Base64::encode refuses inputs whose encoding would not fit an int.
        if (bytes.size() > static_cast<size_t>(INT_MAX))
            throw Base64::Error("encode(): input of %zu bytes is too long", bytes.size());
        Array<char> text;
        Base64::encode(bytes.data(), static_cast<int>(bytes.size()), text);
        return std::string(text.ptr(), static_cast<size_t>(text.size()));
    }
}
