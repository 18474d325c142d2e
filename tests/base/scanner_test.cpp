// The readers of Scanner, run over every kind of source (file, memory, base64, gzip) so
// that each source serves them the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/scanner.h"
#include "scanner_sources.h"

using namespace velmor;
using namespace velmor::testing_sources;

namespace
{
    // What a case observed, as "value|value|...", a failure appended as "!message".
    class Log
    {
    public:
        // Takes whatever has no overload of its own. An int is logged as a number but a char as a
        // character, which is why the cases cast lookNext() to char when they want the letter.
        template <typename T> Log& operator<<(const T& value)
        {
            std::ostringstream text;
            text << value;
            _add(text.str());
            return *this;
        }

        // A zero byte is logged as a backslash and a 0, so expected texts show whether a reader
        // appended a terminator.
        Log& operator<<(const Array<char>& bytes)
        {
            std::string text;
            for (int i = 0; i < bytes.size(); i++)
                text += bytes[i] == 0 ? std::string("\\0") : std::string(1, bytes[i]);
            _add(text);
            return *this;
        }

        // A non-template overload wins over the template on an exact match; without it a bool
        // would be logged as 1 or 0.
        Log& operator<<(bool value)
        {
            _add(value ? "true" : "false");
            return *this;
        }

        // Bypasses _add, so no "|" stands before the "!": after two values the text reads
        // "12|12!message".
        void fail(const char* message)
        {
            _text += "!";
            _text += message;
        }

        const std::string& text() const
        {
            return _text;
        }

    private:
        void _add(const std::string& value)
        {
            // Counts values instead of testing _text for emptiness, so an empty first value still
            // gets its separator: "" and then "b" give "|b".
            if (_count++ > 0)
                _text += "|";
            _text += value;
        }

        std::string _text;
        int _count = 0;
    };

    // One scripted run over one input. The script logs what it sees and may end by throwing, in
    // which case the message becomes the last part of the log.
    struct Case
    {
        const char* name;
        std::string input;
        std::function<void(Scanner&, Log&)> run;
        // Placeholders for what differs between sources: <CHAR_END> (readChar at the end),
        // <READ_END> (read), <BYTE_END> (readByte), <SKIP_END> (skip), <C3> (lookNext of 0xC3).
        std::string expected;
        bool needsSeek = false; // gzip input reads strictly forward
    };

    // Turns the placeholders of an expected text into the messages of the given kind of source, so
    // one text per case is enough for all four.
    std::string endMessages(Kind kind, std::string text)
    {
        struct Placeholder
        {
            const char* key;
            const char* file;
            const char* memory;
            const char* gzip;
        };
        const Placeholder placeholders[] = {
            {"<CHAR_END>", "scanner: readChar() passes after end of file", "scanner: BufferScanner::read() error",
             "GZip scanner: end of compressed data"},
            {"<READ_END>", "scanner: FileScanner::read() error", "scanner: BufferScanner::read() error",
             "GZip scanner: end of compressed data"},
            {"<BYTE_END>", "scanner: FileScanner::read() error", "scanner: readByte(): end of buffer",
             "GZip scanner: end of compressed data"},
            {"<SKIP_END>", "scanner: skip() passes after end of file", "scanner: skip() passes after end of buffer",
             "GZip scanner: end of compressed data"},
            {"<C3>", "195", "195", "195"},
        };
        for (const Placeholder& p : placeholders)
        {
            // Base64 shares the memory column, since its source is a BufferScanner as well.
            const char* value = kind == Kind::File ? p.file : (kind == Kind::GZip ? p.gzip : p.memory);
            // Searches from the start again after each replacement. This ends because no
            // replacement text contains its own key.
            for (size_t at; (at = text.find(p.key)) != std::string::npos;)
                text.replace(at, std::strlen(p.key), value);
        }
        return text;
    }

    // Has no normal exit: it runs until readLine throws. Cases using it therefore expect the
    // end-of-stream failure after the last line, and nothing logged after the call would be
    // reached.
    void readLines(Scanner& s, Log& log)
    {
        std::string line;
        while (true)
        {
            s.readLine(line);
            log << line;
        }
    }

    // Consumes everything up to the end. At the end it gives an empty string, not a failure.
    std::string rest(Scanner& s)
    {
        Array<char> all;
        s.readAll(all);
        return std::string(all.ptr(), all.size());
    }

    // Uses the stream's default format of six significant digits, so -125.0 reads "-125", infinity
    // "inf" and negative zero "-0".
    std::string floatText(float v)
    {
        std::ostringstream text;
        text << v;
        return text.str();
    }

    // Lines of varied length with CR LF, so that terminators fall on the file cache's and
    // the gzip buffer's block boundaries somewhere.
    std::string manyLines(int count, std::string* joined)
    {
        std::string bytes;
        for (int i = 0; i < count; i++)
        {
            std::string line(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
            bytes += line + "\r\n";
            if (joined != nullptr)
                *joined += (i > 0 ? "|" : "") + line;
        }
        return bytes;
    }

    // Builds the whole table anew on each call. Many scripts chain several reads in one <<
    // expression and count on them running from left to right, an order the language guarantees
    // since C++17.
    std::vector<Case> cases()
    {
        std::vector<Case> c;
        const std::string endOfStream = "!scanner: appendLine(): end of stream";
        const std::string tooLong = "!scanner: Line length is too long. Probably the file format is not correct.";

        // CR LF counts as one end, a lone CR or LF as one each, so "\n\n" yields an empty line.
        // The last line needs no terminator; only the call after it fails.
        c.push_back({"LinesEndAtLfCrAndCrLf", "a\r\nb\rc\n\nd", readLines, "a|b|c||d" + endOfStream});
        // After "a" ends at LF, the CR ends a second, empty line. The next case reads the same
        // input with skipLine, which takes LF CR as a single end.
        c.push_back({"LfCrIsTwoLineEndsForReadLine", "a\n\rb", readLines, "a||b" + endOfStream});
        c.push_back({"LfCrIsOneTerminatorForSkipLine", "a\n\rb",
                     [](Scanner& s, Log& log) {
                         log << s.skipLine();
                         readLines(s, log);
                     },
                     "true|b" + endOfStream});
        // skipLine consumes the text even when it finds no terminator, and calling it again at the
        // end returns false instead of throwing.
        c.push_back({"SkipLineWithoutTerminatorIsFalse", "ab",
                     [](Scanner& s, Log& log) { log << s.skipLine() << s.isEOF() << s.skipLine(); },
                     "false|true|false"});
        // The flag asks for a closing zero, which counts in size(): an empty line has size 1.
        // appendLine first drops the zero left by the previous call, so the text grows from "" to
        // "xy" to "xyz" with no zero inside.
        c.push_back({"EmptyLineWithZeroThenAppendContinuesText", "\nxy\nz",
                     [](Scanner& s, Log& log) {
                         Array<char> buf;
                         s.readLine(buf, true);
                         log << buf.size() << buf;
                         s.appendLine(buf, true);
                         log << buf.size() << buf;
                         s.appendLine(buf, false);
                         log << buf;
                     },
                     "1|\\0|3|xy\\0|xyz"});
        // The terminator does not count towards the limit. Reading "y" next shows that the long
        // line's end was consumed as well.
        c.push_back({"LineOfMaximumLengthIsAccepted", std::string(Scanner::MAX_LINE_LENGTH, 'x') + "\ny",
                     [](Scanner& s, Log& log) {
                         Array<char> buf;
                         s.readLine(buf, false);
                         log << buf.size();
                         s.readLine(buf, false);
                         log << buf;
                     },
                     "1048576|y"});
        // One character over the limit throws from readLine, so the size is never logged and the
        // message stands alone.
        c.push_back({"LineBeyondMaximumLengthFails", std::string(Scanner::MAX_LINE_LENGTH + 1, 'x'),
                     [](Scanner& s, Log& log) {
                         Array<char> buf;
                         s.readLine(buf, false);
                         log << buf.size();
                     },
                     tooLong});
        // The std::string overload must keep the same limit as the Array one.
        c.push_back({"StdStringLineBeyondMaximumLengthFails", std::string(Scanner::MAX_LINE_LENGTH + 1, 'x'),
                     [](Scanner& s, Log& log) {
                         std::string line;
                         s.readLine(line);
                         log << line.size();
                     },
                     tooLong});
        {
            std::string joined;
            // Fills joined as a side effect, so it has to run before the case below uses joined as
            // its expected text.
            const std::string input = manyLines(12000, &joined);
            c.push_back({"ManyLinesAcrossBufferBoundaries", input, readLines, joined + endOfStream});
        }
        // The three lines are "abc" in quotes, a single quote character, and x in two pairs of
        // quotes. A lone quote is not a pair and stays; of two pairs only the outer one goes.
        c.push_back({"QuotedLineLosesOnePairOfQuotes", "\"abc\"\n\"\n\"\"x\"\"",
                     [](Scanner& s, Log& log) {
                         Array<char> buf;
                         s.readQuotedLine(buf, true);
                         log << buf;
                         s.readQuotedLine(buf, false);
                         log << buf;
                         s.readQuotedLine(buf, false);
                         log << buf;
                     },
                     "abc\\0|\"|\"x\""});

        // The blank (32) stays unread, so a second readWord at the same place gives an empty word,
        // just the closing zero. Callers must skip the blank themselves. At the end of the stream
        // readWord throws.
        c.push_back({"WordEndsAtBlankWithoutConsumingIt", "ab cd",
                     [](Scanner& s, Log& log) {
                         Array<char> word;
                         s.readWord(word, nullptr);
                         log << word << s.lookNext();
                         s.readWord(word, nullptr);
                         log << word;
                         s.skipSpace();
                         s.readWord(word, nullptr);
                         log << word;
                         s.readWord(word, nullptr);
                     },
                     "ab\\0|32|\\0|cd\\0!scanner: readWord(): end of stream"});
        // The length 6 is given because the literal holds a zero byte, where a plain C string
        // would end. That zero stops the word just as the delimiter does, and is left unread.
        c.push_back({"WordEndsAtDelimiterOrNul", std::string("ab,c\0d", 6),
                     [](Scanner& s, Log& log) {
                         std::string word;
                         s.readWord(word, ",");
                         log << word;
                         // Steps over the comma that readWord left in place; without this the
                         // second word would be empty.
                         s.skip(1);
                         s.readWord(word, ",");
                         log << word << s.lookNext();
                     },
                     "ab|c|0"});
        // skipUntil stops in front of the character it looks for. If there is none it fails with
        // the source's own skip message.
        c.push_back({"SkipSpaceAndSkipUntil", " \t\r\n x;y",
                     [](Scanner& s, Log& log) {
                         s.skipSpace();
                         log << static_cast<char>(s.lookNext());
                         s.skipUntil(";");
                         log << static_cast<char>(s.lookNext());
                         s.skipUntil("#");
                     },
                     "x|;!<SKIP_END>"});
        // The end of the input counts as an end of line too, and lookNext() gives -1 there.
        c.push_back({"IsEolAtLineEndAndEnd", "a\r",
                     [](Scanner& s, Log& log) {
                         log << s.isEOL();
                         s.readChar();
                         log << s.isEOL();
                         s.readChar();
                         log << s.isEOL() << s.lookNext();
                     },
                     "false|true|true|-1"});
        // Both readers must give 195; a byte taken as a signed char would come out negative.
        c.push_back({"HighByteSeenByLookNext", "\xC3\xA9",
                     [](Scanner& s, Log& log) { log << s.lookNext() << static_cast<int>(s.readByte()); }, "<C3>|195"});
        // As a signed char 0xFF equals -1, the value lookNext() uses for the end. It must come
        // back as 255, so that only the real end gives -1.
        c.push_back({"ByteFFIsNotTheEnd", "\xFF\xFF",
                     [](Scanner& s, Log& log) {
                         log << s.lookNext() << s.isEOF();
                         // Goes through unsigned char first, since readChar's value could be
                         // negative where char is signed.
                         log << static_cast<int>(static_cast<unsigned char>(s.readChar())) << s.lookNext();
                         s.readChar();
                         log << s.lookNext() << s.isEOF();
                     },
                     "255|false|255|255|-1|true"});
        // The literal is split because a hex escape takes in every hex digit that follows, and "b"
        // is one.
        c.push_back({"WordGoesOnOverByteFF", "a\xFF" "b c",
                     [](Scanner& s, Log& log) {
                         Array<char> word;
                         s.readWord(word, nullptr);
                         // Leaves out the closing zero, so 3 stands for a, 0xFF and b.
                         log << word.size() - 1;
                     },
                     "3"});
        c.push_back({"SkipUntilStopsAtByteFF", "ab\xFF" "c",
                     [](Scanner& s, Log& log) {
                         s.skipUntil("\xFF");
                         log << s.lookNext() << s.tell();
                     },
                     "255|2"});
        // The counterpart of the case above: looking for 0xFF must not mistake the end of the
        // input for a match, so the skip throws and tell() is not reached.
        c.push_back({"SkipUntilByteFFFailsAtTheEnd", "ab",
                     [](Scanner& s, Log& log) {
                         s.skipUntil("\xFF");
                         log << s.tell();
                     },
                     "!<SKIP_END>"});

        // Each call may pass over one character in front of the number: the blank, then the x. The
        // third call passes one of two blanks, meets the other and has no digits, so nothing
        // follows "parsing " in the message.
        c.push_back({"ReadIntSkipsExactlyOneCharacter", " 12x12  12",
                     [](Scanner& s, Log& log) {
                         log << s.readInt();
                         log << s.readInt();
                         log << s.readInt();
                     },
                     "12|12!scanner: readInt(): error parsing "});
        // A sign is part of the number and is not skipped as the one leading character. A sign
        // without digits fails, and the message shows the text gathered.
        c.push_back({"ReadIntTakesSignAndStopsBeforeNonDigit", "-45x7+",
                     [](Scanner& s, Log& log) {
                         log << s.readInt() << static_cast<char>(s.lookNext());
                         log << s.readInt();
                         s.readInt();
                     },
                     "-45|x|7!scanner: readInt(): error parsing +"});
        // With no character to read, the failure is the source's own and not a parsing error.
        c.push_back({"ReadIntAtTheEnd", "", [](Scanner& s, Log& log) { log << s.readInt(); }, "!<CHAR_END>"});
        // Values beyond the range are clamped to the nearest int limit. The first number ends at
        // the minus, which the second call then takes as its sign.
        c.push_back({"ReadIntSaturatesOutOfRange", "99999999999-99999999999",
                     [](Scanner& s, Log& log) { log << s.readInt() << s.readInt(); }, "2147483647|-2147483648"});
        // Unlike readInt, it passes both leading blanks and eats the comma, so 8 is next. A number
        // that runs up to the end is accepted, and a further call reports a parsing error instead
        // of the source's end message.
        c.push_back({"ReadInt1ConsumesTheCharacterAfterTheNumber", "  -7,8",
                     [](Scanner& s, Log& log) {
                         log << s.readInt1() << static_cast<char>(s.lookNext());
                         log << s.readInt1();
                         s.readInt1();
                     },
                     "-7|8|8!scanner: readInt(): error parsing "});
        c.push_back({"ReadInt1FailsOnMisplacedSign", "+-5",
                     [](Scanner& s, Log& log) { log << s.readInt1(); }, "!scanner: readInt(): error parsing +-5"});
        // With no digits tryReadUnsigned returns -1 and stays at position 3, while readUnsigned
        // throws at the same place. Giving the character back needs a source that can seek.
        c.push_back({"TryReadUnsignedGivesBackTheNonDigit", "123x",
                     [](Scanner& s, Log& log) {
                         log << s.tryReadUnsigned() << static_cast<char>(s.lookNext());
                         log << s.tryReadUnsigned() << s.tell();
                         s.readUnsigned();
                     },
                     "123|x|-1|3!scanner: readUnsigned(): no digits", true});
        c.push_back({"UnsignedAtTheEnd", "42",
                     [](Scanner& s, Log& log) { log << s.readUnsigned() << s.tryReadUnsigned(); }, "42|-1", true});
        // 2147483648 is one more than the largest int. It fails with the same message as missing
        // digits, instead of being clamped as in readInt.
        c.push_back({"UnsignedOf2Pow31Fails", "2147483648",
                     [](Scanner& s, Log& log) { log << s.readUnsigned(); }, "!scanner: readUnsigned(): no digits",
                     true});
        // The widths 3, 2 and 3 cut the input into " 42", "-7" and " 5 ". The fields touch each
        // other, so the width alone separates the numbers.
        c.push_back({"IntFixAcceptsBlanksAroundTheNumber", " 42-7 5 ",
                     [](Scanner& s, Log& log) { log << s.readIntFix(3) << s.readIntFix(2) << s.readIntFix(3); },
                     "42|-7|5"});
        c.push_back({"IntFixRejectsGarbageInTheField", "4 2",
                     [](Scanner& s, Log& log) { log << s.readIntFix(3); },
                     "!scanner: readIntFix(3): invalid number representation: \"4 2\""});
        c.push_back({"IntFixRejectsBlankField", "   ",
                     [](Scanner& s, Log& log) { log << s.readIntFix(3); },
                     "!scanner: readIntFix(3): invalid number representation: \"   \""});
        c.push_back({"IntFixRejectsWidthAbove18", "1",
                     [](Scanner& s, Log& log) { log << s.readIntFix(19); }, "!scanner: readIntFix(): digits = 19"});
        // The field is cut short by the end, so the block read fails before the text is looked at
        // as a number.
        c.push_back({"IntFixAtTheEnd", "42",
                     [](Scanner& s, Log& log) { log << s.readIntFix(3); }, "!<READ_END>"});

        // The digits before the point and the exponent are both optional, and a leading plus is
        // allowed.
        c.push_back({"FloatWithExponent", "-1.25e2 .5 +3",
                     [](Scanner& s, Log& log) {
                         log << floatText(s.readFloat());
                         s.skipSpace();
                         log << floatText(s.readFloat());
                         s.skipSpace();
                         log << floatText(s.readFloat());
                     },
                     "-125|0.5|3"});
        // A sign is accepted at the start or right after the exponent mark. Here it follows a
        // digit, and the reader throws instead of stopping at 1.
        c.push_back({"FloatRejectsSignAfterDigit", "1-2", [](Scanner& s, Log& log) { log << s.readFloat(); },
                     "!scanner: readFloat(): error parsing"});
        c.push_back({"FloatRejectsSignThenBlank", "+ 5", [](Scanner& s, Log& log) { log << s.readFloat(); },
                     "!scanner: readFloat(): error parsing"});
        c.push_back({"FloatRejectsLonePoint", ".", [](Scanner& s, Log& log) { log << s.readFloat(); },
                     "!scanner: readFloat(): error parsing"});
        c.push_back({"FloatRejectsSecondPoint", "1.2.3", [](Scanner& s, Log& log) { log << s.readFloat(); },
                     "!scanner: readFloat(): error parsing"});
        // The exponents lie far outside the range of float, and work proportional to their size
        // would take very long. Overflow gives infinity, underflow gives zero with the sign kept,
        // and a zero mantissa stays 0 instead of turning into NaN.
        c.push_back({"HugeExponentsEndQuickly", "1e999999999 1e-999999999 0e2147483647 -2e-2147483648",
                     [](Scanner& s, Log& log) {
                         for (int i = 0; i < 4; i++)
                         {
                             s.skipSpace();
                             log << floatText(s.readFloat());
                         }
                     },
                     "inf|0|0|-0"});
        // After the failure on x the position is 0 again, so the script has to skip x itself. The
        // second call then ends at 4, the end of the input.
        c.push_back({"TryReadFloatRestoresPositionOnFailure", "x1.5",
                     [](Scanner& s, Log& log) {
                         float v = 0;
                         log << s.tryReadFloat(v) << s.tell();
                         s.skip(1);
                         log << s.tryReadFloat(v) << floatText(v) << s.tell();
                     },
                     "false|0|true|1.5|4", true});
        // Four blanks and six characters fill the width of 10, so x must still be unread. The next
        // case puts the blanks behind the number.
        c.push_back({"FloatFixRightAligned", "    1.5000x",
                     [](Scanner& s, Log& log) { log << floatText(s.readFloatFix(10)) << static_cast<char>(s.lookNext()); },
                     "1.5|x"});
        c.push_back({"FloatFixLeftAligned", "1.5000    x",
                     [](Scanner& s, Log& log) { log << floatText(s.readFloatFix(10)) << static_cast<char>(s.lookNext()); },
                     "1.5|x"});
        // Once the number has ended, the rest of the field may hold only blanks.
        c.push_back({"FloatFixRejectsGarbage", "1.5000abcd",
                     [](Scanner& s, Log& log) { log << s.readFloatFix(10); },
                     "!scanner: readFloatFix(): garbage after the number"});
        c.push_back({"FloatFixRejectsBlankField", "          ",
                     [](Scanner& s, Log& log) { log << s.readFloatFix(10); }, "!scanner: readFloatFix(): error parsing"});
        // The number itself is complete, but the padding runs out after 5 of 10 characters. The
        // failure is the one of readChar, whereas a short readIntFix field gives the one of read.
        c.push_back({"FloatFixFieldCutShortByTheEnd", "1.5  ",
                     [](Scanner& s, Log& log) { log << s.readFloatFix(10); }, "!<CHAR_END>"});

        // 01 02 03 04 is 0x04030201 = 67305985, FE FF is 65534, and 00 00 80 3F is the float 1. In
        // a packed short a set high bit announces a second byte: 81 02 gives 1 * 256 + 2 = 258,
        // while 05 stands alone. That uses up all 13 bytes, so the dword fails.
        c.push_back({"BinaryValuesAreLittleEndian",
                     std::string("\x01\x02\x03\x04\xFE\xFF\x00\x00\x80\x3F\x81\x02\x05", 13),
                     [](Scanner& s, Log& log) {
                         log << s.readBinaryInt() << s.readBinaryWord() << s.readBinaryFloat() << s.readPackedShort()
                             << s.readPackedShort();
                         s.readBinaryDword();
                     },
                     "67305985|65534|1|258|5!<READ_END>"});
        c.push_back({"NegativeBinaryInt", std::string("\xFF\xFF\xFF\xFF", 4),
                     [](Scanner& s, Log& log) { log << s.readBinaryInt(); }, "-1"});

        // readCharsFlexible returns the count it got, 2 of 4, instead of throwing. The script
        // catches the next two failures itself to go on, so they are logged as values with "|";
        // only the last one leaves it and gets the "!".
        c.push_back({"ByteOperationsAtTheEnd", "ab",
                     [](Scanner& s, Log& log) {
                         char buf[4];
                         log << s.readCharsFlexible(4, buf) << s.isEOF() << s.lookNext();
                         try
                         {
                             s.readChar();
                         }
                         catch (const Exception& e)
                         {
                             log << e.message();
                         }
                         try
                         {
                             s.readByte();
                         }
                         catch (const Exception& e)
                         {
                             log << e.message();
                         }
                         s.readCharsFix(1, buf);
                     },
                     "2|true|-1|<CHAR_END>|<BYTE_END>!<READ_END>"});
        // skip(1) passes c, so the position is 3 and the rest is "def". After that even a read of
        // one byte fails.
        c.push_back({"ReadIntoArrayAndSkip", "abcdef",
                     [](Scanner& s, Log& log) {
                         Array<char> out;
                         s.read(2, out);
                         log << out;
                         s.skip(1);
                         log << s.tell() << rest(s);
                         s.read(1, out);
                     },
                     "ab|3|def!<READ_END>"});
        c.push_back({"ReadAllFromTheMiddleAndAtTheEnd", "abcdef",
                     [](Scanner& s, Log& log) {
                         s.skip(2);
                         log << rest(s) << rest(s).size();
                     },
                     "cdef|0"});
        c.push_back({"ReadAllIntoStdString", "abc",
                     [](Scanner& s, Log& log) {
                         std::string all;
                         s.readChar();
                         s.readAll(all);
                         log << all;
                     },
                     "bc", true});

        // A prefix longer than the input is simply no match, and so is a null pointer. Each call
        // starts from 0 again because the one before put the position back.
        c.push_back({"StartsWithRestoresPosition", "hello",
                     [](Scanner& s, Log& log) {
                         log << s.startsWith("he") << s.startsWith("hex") << s.startsWith("hello!")
                             << s.startsWith(nullptr) << s.tell();
                     },
                     "true|false|false|false|0", true});
        // Looks from the current position onwards and then returns to it. Past the first line only
        // "def" is left, so the answer changes.
        c.push_back({"SingleLineTest", "abc\ndef",
                     [](Scanner& s, Log& log) {
                         log << Scanner::isSingleLine(s) << s.tell();
                         s.skipLine();
                         log << Scanner::isSingleLine(s);
                     },
                     "false|0|true", true});
        // EF BB BF is the UTF-8 byte order mark. The literal is split since "A" would otherwise be
        // read as part of the hex escape.
        c.push_back({"BomIsSkipped", "\xEF\xBB\xBF" "A",
                     [](Scanner& s, Log& log) {
                         s.skipBom();
                         log << s.tell() << static_cast<char>(s.lookNext());
                     },
                     "3|A", true});
        c.push_back({"NoBomLeavesPosition", "ABC",
                     [](Scanner& s, Log& log) {
                         s.skipBom();
                         log << s.tell();
                     },
                     "0", true});
        // Returns the index of the word found and stops at its first character. "abd" matches "ab"
        // and fails at c, yet "bc" begins inside that partial match and must not be missed: index
        // 1, position 2.
        c.push_back({"FindWordStopsBeforeTheFirstWordFound", "xabcd",
                     [](Scanner& s, Log& log) {
                         ReusableObjArray<Array<char>> words;
                         words.push().copy("abd", 3);
                         words.push().copy("bc", 2);
                         log << s.findWord(words) << s.tell() << rest(s);
                     },
                     "1|2|bcd", true});
        // A failed search returns to where it began, 1, and not to the start of the input. A
        // successful one stops in front of "cd", at 3.
        c.push_back({"FindWordNotFoundRestoresPosition", "xabcd",
                     [](Scanner& s, Log& log) {
                         s.skip(1);
                         log << s.findWord("abd") << s.tell() << s.findWord("cd") << s.tell();
                     },
                     "false|1|true|3", true});
        // The attempt at position 1 fails on its third letter, and the match begins at 2, inside
        // the letters already compared. A search that went on behind the failed attempt would miss
        // it.
        c.push_back({"FindWordIgnoreCase", "xaaab",
                     [](Scanner& s, Log& log) { log << s.findWordIgnoreCase("AAB") << rest(s); }, "true|aab", true});
        c.push_back({"FindWordIgnoreCaseWithMixedCaseWord", "xaaAb",
                     [](Scanner& s, Log& log) { log << s.findWordIgnoreCase("aAb") << s.tell(); }, "true|2", true});
        // The message comes from the index check of the array holding the word, not from the
        // scanner.
        c.push_back({"FindEmptyWordIsAContainerError", "abc",
                     [](Scanner& s, Log& log) { log << s.findWord(""); }, "!array: invalid index 0 (size=0)", true});
        return c;
    }

    // Carries no state of its own; it only binds the kind of source as the test parameter.
    class ScannerReaders : public ::testing::TestWithParam<Kind>
    {
    };

    // Runs the whole table in one test per kind. The EXPECT macros do not stop the loop, so one
    // failing case does not hide the others.
    TEST_P(ScannerReaders, BehaveAlikeOnEverySource)
    {
        const Kind kind = GetParam();
        for (const Case& c : cases())
        {
            if (c.needsSeek && kind == Kind::GZip)
                continue;
            SCOPED_TRACE(c.name);
            // A new source for each case, so every script starts at position 0 whatever the one
            // before consumed. It is built outside the try block, so an exception while setting it
            // up is not logged as a result of the case.
            Source source(kind, c.input);
            Log log;
            try
            {
                c.run(source.scanner(), log);
            }
            catch (const Exception& e)
            {
                // Keeps the values logged before the failure, so the comparison also shows how far
                // the script got.
                log.fail(e.message());
            }
            const std::string expected = endMessages(kind, c.expected);
            // EXPECT_EQ prints both texts when they differ. For the many-lines case that would be
            // tens of thousands of characters, so long texts only report that they differ.
            if (log.text().size() > 300 || expected.size() > 300)
                EXPECT_TRUE(log.text() == expected) << "long result differs";
            else
                EXPECT_EQ(log.text(), expected);
        }
    }

    // The last argument names each instance after its kind. GoogleTest requires these names to be
    // unique and made of plain letters, digits or underscores, which the texts of kindName
    // satisfy.
    INSTANTIATE_TEST_SUITE_P(AllSources, ScannerReaders,
                             ::testing::Values(Kind::File, Kind::Memory, Kind::Base64, Kind::GZip),
                             [](const ::testing::TestParamInfo<Kind>& info) { return std::string(kindName(info.param)); });
}
