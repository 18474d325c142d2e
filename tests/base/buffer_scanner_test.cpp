// BufferScanner: bounds, unlimited buffers, seeking from the end, base64 input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/base64.h"
#include "base/buffer_scanner.h"

using namespace velmor;

namespace
{
    // One row of the table: a scenario reduced to a single string, so results, positions and
    // errors are compared in the same way.
    struct Case
    {
        const char* name;
        // Returns what it observed; a thrown Exception's text is the observation instead.
        std::function<std::string()> run;
        std::string expected;
    };

    // The leading "!" separates an error message from a returned string. Catching Exception covers
    // the errors of both the scanner and the base64 decoder.
    std::string observe(const std::function<std::string()>& run)
    {
        try
        {
            return run();
        }
        catch (const Exception& e)
        {
            return std::string("!") + e.message();
        }
    }

    // Seven bytes with the terminating zero, of which the scanner counts six when it finds the
    // length itself. At namespace scope the lambdas can use it without a capture.
    const char abc[] = "abcdef";

    TEST(BufferScanner, Behaviour)
    {
        // Each lambda builds its own scanner, so no position carries over between rows. Where an
        // exception is expected, the return after the throwing call is not reached.
        const Case cases[] = {
            {"UnlimitedBufferHasNoEnd",
             [] {
                 // Size -1 means the length is unknown. Reading and length() still work, but
                 // isEOF() has nothing to compare the position with and throws.
                 BufferScanner s(abc, -1);
                 std::string seen(1, s.readChar());
                 seen += std::to_string(s.length());
                 s.isEOF();
                 return seen;
             },
             "!scanner: isEOF() called to unlimited buffer"},
            {"UnlimitedBufferCannotSeekFromEnd",
             [] {
                 BufferScanner s(abc, -1);
                 // The end is needed to compute the target, so even an offset of 0 is refused.
                 s.seek(0, SEEK_END);
                 return std::string();
             },
             "!scanner: can not seek from end: buffer is unlimited"},
            {"UnlimitedBufferReadsWithoutBoundsChecks",
             [] {
                 BufferScanner s(abc, -1);
                 char buf[3];
                 // Three characters are read and "d" is skipped, which leaves position 4 at "e".
                 // lookNext() does not advance, so tell() still gives 4.
                 s.read(3, buf);
                 s.skip(1);
                 return std::string(buf, 3) + static_cast<char>(s.lookNext()) + std::to_string(s.tell());
             },
             "abce4"},
            {"SeekToEndGivesLength",
             [] {
                 BufferScanner s(abc);
                 // The position equal to the length is valid; it is the end, not an error.
                 s.seek(0, SEEK_END);
                 return std::to_string(s.tell()) + (s.isEOF() ? " eof" : "");
             },
             "6 eof"},
            {"SeekFromEndCountsBack",
             [] {
                 BufferScanner s(abc);
                 // The offset is subtracted from the length: 6 - 2 = 4, the position of "e". This
                 // is the opposite sign to fseek(), where a positive offset goes past the end.
                 s.seek(2, SEEK_END);
                 return std::string(1, s.readChar());
             },
             "e"},
            {"SeekRelative",
             [] {
                 BufferScanner s(abc);
                 s.skip(4);
                 // Relative seeks accept negative offsets, unlike skip(): 4 - 3 = 1, the position
                 // of "b".
                 s.seek(-3, SEEK_CUR);
                 return std::string(1, s.readChar());
             },
             "b"},
            {"SeekOutsideFailsAndKeepsPosition",
             [] {
                 BufferScanner s(abc);
                 s.skip(2);
                 std::string seen;
                 // 7 is the first position past the end, since 6 itself is allowed. The message
                 // for 1 << 40 shows 2147483648, so a huge offset is reported as a limited value,
                 // not wrapped into a valid one.
                 for (long long pos : {7LL, -1LL, 1LL << 40})
                 {
                     try
                     {
                         s.seek(pos, SEEK_SET);
                     }
                     catch (const Scanner::Error& e)
                     {
                         seen += std::string(e.message()) + ";";
                     }
                 }
                 // Still 2 from the skip() above: a refused seek() does not move the scanner.
                 return seen + std::to_string(s.tell());
             },
             "scanner: size = 6, offset = 7 after seek();scanner: size = 6, offset = -1 after seek();"
             "scanner: size = 6, offset = 2147483648 after seek();2"},
            {"SkipPastEndLeavesScannerAtItsEnd",
             [] {
                 BufferScanner s(abc);
                 try
                 {
                     // Unlike a refused seek(), a skip() that is too long moves the scanner to its
                     // end before the error arrives. Code that catches the error sees isEOF() as
                     // true and lookNext() as -1.
                     s.skip(7);
                 }
                 catch (const Scanner::Error& e)
                 {
                     return std::string(e.message()) + (s.isEOF() ? " eof " : " ") + std::to_string(s.lookNext());
                 }
                 return std::string("no error");
             },
             "scanner: skip() passes after end of buffer eof -1"},
            {"NegativeSkipIsRefused",
             [] {
                 BufferScanner s(abc);
                 s.skip(-1);
                 return std::string();
             },
             "!scanner: skip(): negative count -1"},
            {"ByteFFIsNotTheEnd",
             [] {
                 // lookNext() must return the byte as unsigned: a sign-extended 0xFF would be -1,
                 // which is its mark for the end. The second argument false means plain text, not
                 // base64.
                 BufferScanner s("\xFF\x41", false);
                 const int next = s.lookNext();
                 return std::to_string(next) + " " + std::to_string(s.readByte());
             },
             "255 255"},
            {"ReadPastEnd",
             [] {
                 BufferScanner s(abc);
                 char buf[8];
                 // buf has room for 8 bytes, so the limit being tested is the 6 characters of the
                 // scanner.
                 s.read(7, buf);
                 return std::string();
             },
             "!scanner: BufferScanner::read() error"},
            {"ReadByteAtEnd",
             [] {
                 // Empty text is accepted by the constructor; the error comes with the first read.
                 BufferScanner s("", false);
                 s.readByte();
                 return std::string();
             },
             "!scanner: readByte(): end of buffer"},
            {"CurptrFollowsTheOffset",
             [] {
                 BufferScanner s(abc);
                 s.skip(3);
                 // The pointer leads into text that ends with a zero byte, which is what allows
                 // building a string from it without a length.
                 return std::string(s.curptr());
             },
             "def"},
            {"NullTextIsRefused",
             [] {
                 // The cast selects the overload for text, which a bare nullptr would leave open.
                 BufferScanner s(static_cast<const char*>(nullptr), false);
                 return std::string();
             },
             "!scanner: null input"},
            {"SizeBelowMinusOneIsRefused",
             [] {
                 // -1 is the one negative size with a meaning; anything below it is an error.
                 BufferScanner s(abc, -2);
                 return std::string();
             },
             "!scanner: incorrect parameters in BufferScanner constructor"},
            {"NullDataWithSizeIsRefused",
             [] {
                 BufferScanner s(static_cast<const unsigned char*>(nullptr), 3);
                 return std::string();
             },
             "!scanner: incorrect parameters in BufferScanner constructor"},
            {"NullDataWithSizeZeroIsEmpty",
             [] {
                 // A null pointer is accepted when the size is 0, since there is nothing to read.
                 BufferScanner s(static_cast<const char*>(nullptr), 0);
                 return std::to_string(s.length()) + (s.isEOF() ? " eof" : "");
             },
             "0 eof"},
            {"EmptyArrayIsEmpty",
             [] {
                 Array<char> empty;
                 BufferScanner s(empty);
                 return std::to_string(s.length());
             },
             "0"},
            {"Base64IsDecodedFirst",
             [] {
                 // length() counts decoded bytes: four characters give three. Q, U, J and D are
                 // 16, 20, 9 and 3, whose 24 bits regroup to 0x41, 0x42 and 0x43.
                 BufferScanner s("QUJD", true);
                 std::string seen = std::to_string(s.length()) + " ";
                 while (!s.isEOF())
                     seen += s.readChar();
                 return seen;
             },
             "3 ABC"},
            {"Base64EndsAtNul",
             [] {
                 // The size 9 includes the zero byte and the second group, yet decoding ends at
                 // the zero byte, so 3 bytes result and not 6.
                 BufferScanner s("QUJD\0QUJD", 9, true);
                 return std::to_string(s.length());
             },
             "3"},
            {"Base64WithLineBreakFails",
             [] {
                 // Line breaks are not skipped, so wrapped base64 text has to be joined before it
                 // gets here.
                 BufferScanner s("QUJD\nQUJD", true);
                 return std::string();
             },
             "!base64: decode(): invalid character 0x0a at position 4"},
            {"Base64NeedsAKnownSize",
             [] {
                 // Decoding happens in the constructor and needs an end, so the unlimited size is
                 // refused together with base64.
                 BufferScanner s("QUJD", -1, true);
                 return std::string();
             },
             "!scanner: incorrect parameters in BufferScanner constructor"},
            {"ReadAllOfUnlimitedBufferIsRefused",
             [] {
                 BufferScanner s(abc, -1);
                 Array<char> all;
                 s.readAll(all);
                 return std::string();
             },
             "!scanner: readAll(): the length of the input is unknown"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(observe(c.run), c.expected);
        }
    }

    TEST(BufferScanner, Base64DecodingErrorIsTheCodecsError)
    {
        // The table compares just the message text. This checks the type: the decoder's error
        // leaves the constructor as it is, not turned into a Scanner::Error.
        EXPECT_THROW(BufferScanner("QUJ", true), Base64::Error);
    }
}
