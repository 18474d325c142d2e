// CdxPictureDecoder: the picture formats inside CDX drawings for the molecule loader's
// embedded-object handler: hexadecimal and zlib-compressed values, the bitmaps of a Windows
// enhanced metafile, and device-independent bitmaps converted to PNG. zlib and libpng stay
// behind this header.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmor
{
    class CdxPictureDecoder
    {
    public:
        // A compressed metafile inflating past this many bytes is refused.
        static constexpr size_t MAX_INFLATED_SIZE = 0x4000000;
        // Bitmaps larger than this are dropped rather than converted.
        static constexpr long long MAX_PIXELS = 0x4000000;
        static constexpr int MAX_SIDE = 32768;

        // Two hexadecimal digits per byte; a step that starts with another character throws
        // cdxtext::BadValue (the loader names the object and the property).
        static std::string hexToBytes(const std::string& text);
        // A whole zlib stream; fails with MoleculeCdxmlLoader::Error.
        static std::string inflate(const std::string& data);
        // The device-independent bitmaps of the stretch-DIB-bits and set-DIB-bits-to-device
        // records, each header and bits as one byte string; damaged records are skipped.
        static std::vector<std::string> metafileBitmaps(const std::string& emf);
        // A 16- or 24-bit bitmap as a PNG file; false (and nothing written) for a bitmap
        // that is damaged, too large or of another bit count.
        static bool bitmapToPng(const std::string& dib, std::string& png);
        // Rows of width * 3 bytes (red, green, blue), top row first, as a PNG file.
        static bool encodePng(const unsigned char* rgb, int width, int height, std::string& png);
    };
}
