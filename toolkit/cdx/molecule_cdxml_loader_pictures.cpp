// Embedded pictures: a PNG image, or the bitmaps of a plain or compressed Windows
// enhanced metafile converted to PNG. A damaged bitmap drops that picture, not the drawing.
#include <algorithm>

#include "base/buffer_scanner.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_picture_decoder.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/molecule_cdxml_loader.h"

using namespace velmor;

// Collects the picture data first and stores it afterwards, so the box applies wherever
// BoundingBox stands among the properties. PNG data wins over metafile bitmaps when both are
// given.
void MoleculeCdxmlLoader::_onEmbeddedObject(BaseCDXElement& element)
{
    Vec2f first, second;
    std::string png;
    std::vector<std::string> bitmaps;
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "BoundingBox")
            _readBox(property.value(), first, second);
        else if (name == "PNG")
            png += CdxPictureDecoder::hexToBytes(property.value());
        else if (name == "EnhancedMetafile")
            bitmaps = CdxPictureDecoder::metafileBitmaps(CdxPictureDecoder::hexToBytes(property.value()));
        else if (name == "CompressedEnhancedMetafile")
        {
            // Line breaks only wrap the encoded text, so they are cut before decoding. The steps
            // then run in a fixed order: decode, inflate, split into bitmaps.
            std::string text = property.value();
            text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
                       text.end());
            BufferScanner decoder(text.c_str(), true);
            std::string compressed;
            decoder.readAll(compressed);
            bitmaps = CdxPictureDecoder::metafileBitmaps(CdxPictureDecoder::inflate(compressed));
        }
    });

    const Rect2f box(first, second);
    if (!png.empty())
    {
        // Several PNG properties would have been joined into this one image.
        _pictures.push_back({box, png});
        return;
    }
    // One metafile may hold several bitmaps; each becomes its own picture, and they share the same
    // box.
    for (const std::string& bitmap : bitmaps)
    {
        _poll();
        std::string converted;
        // A bitmap that does not convert is skipped, and the loop goes on with the next one.
        if (CdxPictureDecoder::bitmapToPng(bitmap, converted))
            _pictures.push_back({box, std::move(converted)});
    }
}
