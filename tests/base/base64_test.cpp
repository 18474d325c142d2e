// Base64: the test vectors of RFC 4648 section 10, binary round trips and bad input.
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

using namespace velmor;

namespace
{
    // Both helpers pass sizes explicitly in each direction, so zero bytes inside the data survive.
    std::string encode(const std::string& bytes)
    {
        Array<char> out;
        Base64::encode(bytes.data(), static_cast<int>(bytes.size()), out);
        return std::string(out.ptr(), out.size());
    }

    // A Base64::Error thrown by the decoder passes through to the caller; BadInputIsRefused relies
    // on that.
    std::string decode(const std::string& text)
    {
        Array<char> out;
        Base64::decode(text.data(), static_cast<int>(text.size()), out);
        return std::string(out.ptr(), out.size());
    }

    TEST(Base64, Rfc4648Vectors)
    {
        // Lengths 0 to 6 meet each remainder modulo 3: one leftover byte ends in two padding
        // characters, two leftover bytes in one. For "f", 0x66 splits into 011001 = 25 (Z) and 10,
        // filled up to 100000 = 32 (g).
        const struct
        {
            const char* bytes;
            const char* text;
        } cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                     {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
        for (const auto& c : cases)
        {
            EXPECT_EQ(encode(c.bytes), c.text);
            EXPECT_EQ(decode(c.text), c.bytes);
        }
    }

    TEST(Base64, EveryByteValueRoundTrips)
    {
        std::string bytes;
        for (int i = 0; i < 256; i++)
            bytes += static_cast<char>(i);
        // These lengths leave 2, 0 and 1 bytes after the last full group of three, so each padding
        // form meets binary data.
        for (size_t length : {254u, 255u, 256u})
        {
            const std::string part = bytes.substr(0, length);
            EXPECT_TRUE(decode(encode(part)) == part);
        }
        // The bits split into 111110, 111111 and 1111 plus two zeros, that is 62, 63 and 60, which
        // reaches both alphabet characters that are neither letter nor digit.
        EXPECT_EQ(encode("\xFB\xFF"), "+/8=");
    }

    TEST(Base64, NulEndsTheText)
    {
        // The explicit 12 keeps the zero byte inside the string. Decoding must stop there and use
        // just the first four characters.
        EXPECT_EQ(decode(std::string("Zm9v\0garbage", 12)), "foo");
    }

    TEST(Base64, BadInputIsRefused)
    {
        // Positions count from zero. A bad character takes precedence over a bad length: both
        // texts with line breaks have 9 characters, yet the character is reported.
        const struct
        {
            std::string text;
            const char* message;
        } cases[] = {
            {"Zg=", "base64: decode(): length 3 is not a multiple of 4"},
            {"Zm9vY", "base64: decode(): length 5 is not a multiple of 4"},
            {"Zm9v\nZm9v", "base64: decode(): invalid character 0x0a at position 4"},
            {"Zm9v\r\nZm9", "base64: decode(): invalid character 0x0d at position 4"},
            {"Zm 9", "base64: decode(): invalid character 0x20 at position 2"},
            {"Zm-_", "base64: decode(): invalid character 0x2d at position 2"},
            {"Zm9\xC3", "base64: decode(): invalid character 0xc3 at position 3"},
            {"Z===", "base64: decode(): misplaced padding at position 1"},
            {"====", "base64: decode(): misplaced padding at position 0"},
            {"Zm=v", "base64: decode(): misplaced padding at position 2"},
            {"Zg==Zm9v", "base64: decode(): misplaced padding at position 2"},
            {"Zm8=Zm9v", "base64: decode(): misplaced padding at position 3"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.text);
            try
            {
                decode(c.text);
                ADD_FAILURE() << "accepted";
            }
            catch (const Base64::Error& e)
            {
                EXPECT_STREQ(e.message(), c.message);
            }
        }
    }
}
