// EmbeddedImageObject: a picture placed on a drawing, the PNG bytes or SVG text kept with
// its box. The editor JSON reader makes it from base64 text and the writer writes it back
// in base64 (encodeBase64); the CDX readers make it from embedded pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/rect2f.h"
#include "molecule/meta_object.h"

namespace velmor
{
    class EmbeddedImageObject : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0x0FCB6BAF;

        enum ImageFormat : int
        {
            PNG = 0,
            SVG = 1
        };

        // With isBase64 set, data is padded base64 text (RFC 4648) and the decoded bytes
        // are kept; invalid text throws Base64::Error and no object is made. Otherwise
        // data is kept as it is.
        EmbeddedImageObject(const Rect2f& box, ImageFormat format, const std::string& data, bool isBase64);

        const Rect2f& boundingBox() const;
        ImageFormat imageFormat() const;
        // The raw bytes of the PNG file or the SVG text.
        const std::string& imageData() const;

        std::unique_ptr<MetaObject> clone() const override;
        void getBoundingBox(Rect2f& out) const override;
        // Moves both corners; the box stays normalised.
        void offset(const Vec2f& d) override;

    private:
        Rect2f _box;
        std::string _data;
        ImageFormat _format;
    };

    // The base64 text (RFC 4648, "=" padding, no line breaks) of the image bytes.
    std::string encodeBase64(const EmbeddedImageObject& image);
}
