/*
 * Turns picture data held as hexadecimal text into PNG images. The steps can be chained: the text
 * becomes bytes, a zlib stream is inflated, the bitmaps are cut out of the metafile's records, and
 * each bitmap is converted to packed RGB rows that libpng encodes. The steps share no state. Bad
 * hexadecimal and failed inflation throw, while a bitmap that cannot be converted returns false
 * and leaves the caller's output string as it was.
 */
#include "cdx/cdx_picture_decoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "cdx/cdx_value_text.h"
#include "cdx/molecule_cdxml_loader.h"

using namespace velmor;

namespace
{
    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Little-endian, put together byte by byte so that neither the host's byte order nor alignment
    // matters: 28 00 00 00 gives 40. There is no bounds check; the caller must know that four
    // bytes exist at this position.
    uint32_t readU32(const std::string& data, size_t at)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + at;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }

    int32_t readI32(const std::string& data, size_t at)
    {
        return static_cast<int32_t>(readU32(data, at));
    }

    uint16_t readU16(const std::string& data, size_t at)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + at;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }

    // libpng's write callback, with the output string as its io pointer. A C++ exception must not
    // pass through libpng's C frames, so it is caught and reported by png_error. That call leaves
    // by longjmp, so it is made after the catch block has ended and the exception has been
    // released.
    void appendPngData(png_structp png, png_bytep data, png_size_t length)
    {
        auto* out = static_cast<std::string*>(png_get_io_ptr(png));
        bool appended = true;
        try
        {
            out->append(reinterpret_cast<const char*>(data), length);
        }
        catch (...)
        {
            appended = false;
        }
        if (!appended)
            png_error(png, "out of memory");
    }

    // Everything in this frame is plain data: libpng leaves it by longjmp on an error, and
    // no destructor may be skipped on the way.
    bool writePng(png_bytepp rows, int width, int height, std::string* out)
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png == nullptr)
            return false;
        png_infop info = png_create_info_struct(png);
        if (info == nullptr)
        {
            png_destroy_write_struct(&png, nullptr);
            return false;
        }
        // Any libpng error after this point returns here with a nonzero result. Both pointers were
        // set before setjmp and are not changed in between, so they are still valid to destroy.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // libpng keeps the row pointers without copying the pixels, so the rows must outlive
        // png_write_png.
        png_set_rows(png, info, rows);
        png_set_write_fn(png, out, appendPngData, nullptr);
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_destroy_write_struct(&png, &info);
        return true;
    }
}

// Each pair of digits gives one byte. A first digit without a usable second one stands for its own
// value, so "1F4" gives 0x1F and 0x04.
std::string CdxPictureDecoder::hexToBytes(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const int high = hexValue(text[i]);
        if (high < 0)
            throw cdxtext::BadValue(text.substr(i, 2), "hexadecimal");
        const int low = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        bytes.push_back(static_cast<char>(low < 0 ? high : high * 16 + low));
    }
    return bytes;
}

std::string CdxPictureDecoder::inflate(const std::string& data)
{
    z_stream stream;
    // Zeroed allocator fields make zlib use its default allocation functions.
    std::memset(&stream, 0, sizeof(stream));
    if (inflateInit(&stream) != Z_OK)
        throw MoleculeCdxmlLoader::Error("inflateInit failed while decompressing.");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());

    std::string out;
    char chunk[1024];
    int status = Z_OK;
    bool tooLarge = false;
    while (status == Z_OK)
    {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        status = ::inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const size_t produced = sizeof(chunk) - stream.avail_out;
        // Tested before appending, so the output never grows beyond the limit, however far a small
        // input would expand.
        if (out.size() + produced > MAX_INFLATED_SIZE)
        {
            tooLarge = true;
            break;
        }
        out.append(chunk, produced);
        // Input used up without the stream's end: inflate would only repeat Z_BUF_ERROR.
        if (status == Z_OK && stream.avail_in == 0 && produced == 0)
        {
            status = Z_BUF_ERROR;
            break;
        }
    }
    // Copied while the stream is still open. Both errors below are thrown only after inflateEnd
    // has released zlib's state.
    const std::string message = stream.msg != nullptr ? stream.msg : "";
    inflateEnd(&stream);
    if (tooLarge)
        throw MoleculeCdxmlLoader::Error("compressed metafile inflates to more than %zu bytes", MAX_INFLATED_SIZE);
    if (status != Z_STREAM_END)
        throw MoleculeCdxmlLoader::Error("Exception during zlib decompression: %s", message.c_str());
    return out;
}

std::vector<std::string> CdxPictureDecoder::metafileBitmaps(const std::string& emf)
{
    constexpr uint32_t STRETCH_DIB_BITS = 81;
    constexpr uint32_t SET_DIB_BITS_TO_DEVICE = 80;
    // The end of the sixteenth 32-bit word, the last one read below; a shorter record is passed
    // over.
    constexpr uint64_t BITS_SIZE_END = 16 * 4;

    std::vector<std::string> bitmaps;
    uint64_t at = 0;
    const uint64_t size = emf.size();
    while (size - at >= 8)
    {
        const uint32_t type = readU32(emf, static_cast<size_t>(at));
        const uint64_t length = readU32(emf, static_cast<size_t>(at + 4));
        // A length below 8 could not cover the record's own type and length and, if 0, would loop
        // forever. The upper bound keeps at within size, so size - at cannot wrap.
        if (length < 8 || length > size - at)
            break;
        if ((type == STRETCH_DIB_BITS || type == SET_DIB_BITS_TO_DEVICE) && length >= BITS_SIZE_END)
        {
            const uint64_t offset = readU32(emf, static_cast<size_t>(at + 12 * 4));
            const uint64_t headerSize = readU32(emf, static_cast<size_t>(at + 13 * 4));
            const uint64_t bitsSize = readU32(emf, static_cast<size_t>(at + 15 * 4));
            // Sums are 64-bit, so 32-bit fields cannot overflow them. A record at 100 with offset
            // 80, a header of 40 and 1200 bytes of pixels gives bytes 180 up to 1420, header
            // first, the layout bitmapToPng reads.
            const uint64_t begin = at + offset;
            const uint64_t total = headerSize + bitsSize;
            if (begin <= size && total <= size - begin)
                bitmaps.push_back(emf.substr(static_cast<size_t>(begin), static_cast<size_t>(total)));
        }
        at += length;
    }
    return bitmaps;
}

bool CdxPictureDecoder::bitmapToPng(const std::string& dib, std::string& png)
{
    constexpr uint64_t INFO_HEADER_SIZE = 40;
    if (dib.size() < INFO_HEADER_SIZE)
        return false;
    const uint64_t headerSize = readU32(dib, 0);
    const int32_t width = readI32(dib, 4);
    const int32_t rawHeight = readI32(dib, 8);
    const int bitCount = readU16(dib, 14);
    if (headerSize < INFO_HEADER_SIZE || headerSize > dib.size())
        return false;
    if (bitCount != 16 && bitCount != 24)
        return false;
    // A negative height is a bitmap stored top row first.
    const bool topDown = rawHeight < 0;
    // Widened before negating, because the lowest int32_t has no positive counterpart.
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
        static_cast<long long>(width) * height > MAX_PIXELS)
        return false;
    const uint64_t bytesPerPixel = static_cast<uint64_t>(bitCount / 8);
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, rounded
    // up to 16.
    const uint64_t stride = (static_cast<uint64_t>(width) * bytesPerPixel + 3) & ~static_cast<uint64_t>(3);
    if (stride * static_cast<uint64_t>(height) > dib.size() - headerSize)
        return false;

    const auto* pixels = reinterpret_cast<const unsigned char*>(dib.data()) + headerSize;
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int64_t row = 0; row < height; row++)
    {
        const unsigned char* source = pixels + row * stride;
        // Bottom-up bitmaps are flipped: with height 3, stored row 0 goes to output row 2.
        const int64_t target = topDown ? row : height - 1 - row;
        unsigned char* out = rgb.data() + target * width * 3;
        for (int32_t x = 0; x < width; x++)
        {
            if (bitCount == 24)
            {
                const unsigned char* p = source + x * 3;
                // Stored as blue, green, red; PNG wants red first.
                out[x * 3] = p[2];
                out[x * 3 + 1] = p[1];
                out[x * 3 + 2] = p[0];
            }
            else
            {
                // Five bits per channel, red highest, moved to the top of each byte: 0x7C00 gives
                // red 248 and no green or blue.
                const unsigned v = static_cast<unsigned>(source[x * 2] | (source[x * 2 + 1] << 8));
                out[x * 3] = static_cast<unsigned char>((v >> 7) & 0xF8);
                out[x * 3 + 1] = static_cast<unsigned char>((v >> 2) & 0xF8);
                out[x * 3 + 2] = static_cast<unsigned char>((v << 3) & 0xF8);
            }
        }
    }
    return encodePng(rgb.data(), width, static_cast<int>(height), png);
}

// Expects rows of exactly width * 3 bytes with no padding, top row first.
bool CdxPictureDecoder::encodePng(const unsigned char* rgb, int width, int height, std::string& png)
{
    if (width <= 0 || height <= 0)
        return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int row = 0; row < height; row++)
        rows[static_cast<size_t>(row)] = const_cast<png_bytep>(rgb + static_cast<size_t>(row) * width * 3);
    // Collects into a local string, so a write that fails halfway leaves nothing in png.
    std::string out;
    if (!writePng(rows.data(), width, height, &out))
        return false;
    png = std::move(out);
    return true;
}
