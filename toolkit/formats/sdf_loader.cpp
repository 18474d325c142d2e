#include "formats/sdf_loader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/cancellation_poll.h"
#include "base/gzip_scanner.h"
#include "base/scanner.h"

using namespace velmor;

SdfLoader::SdfLoader(Scanner& scanner) : _scanner(&scanner)
{
    if (GZipScanner::startsWithMagic(scanner))
    {
        _own_scanner = std::make_unique<GZipScanner>(scanner);
        _scanner = _own_scanner.get();
    }
}

SdfLoader::~SdfLoader() = default;

bool SdfLoader::isEOF()
{
    if (!_pending.empty())
        return false;
    while (true)
    {
        if (_scanner->isEOF())
            return true;
        const int c = _scanner->lookNext();
        if (c < 0 || !std::isspace(c))
            return false;
        _preread.push(_scanner->readChar());
        // The white space is the start of the next record's text, which may not outgrow
        // the limit either: an endless run of blank lines must not be buffered whole.
        if (_preread.size() > MAX_DATA_SIZE)
            throw Error("data size exceeded the acceptable size %d bytes, Please check for correct file format",
                        MAX_DATA_SIZE);
    }
}

void SdfLoader::_readLine()
{
    if (_pending.empty())
    {
        try
        {
            _scanner->readLine(_line, true);
        }
        catch (const Scanner::Error&)
        {
            // An over-long line: the scanner stopped a character past its limit, in the
            // middle of the line.
            _cutShort = CUT_IN_LINE;
            throw;
        }
        return;
    }
    const std::string& text = _pending.front();
    _line.copy(text.data(), static_cast<int>(text.size()));
    _line.push(0);
    _pending.pop_front();
}

bool SdfLoader::_atEnd()
{
    return _pending.empty() && _scanner->isEOF();
}

bool SdfLoader::_isCountsLine(const char* line, size_t length)
{
    // Columns 1-3 and 4-6 hold the atom and bond counts, columns 35-39 the version.
    if (length < 39)
        return false;
    for (size_t field = 0; field < 6; field += 3)
    {
        size_t k = field;
        while (k < field + 3 && line[k] == ' ')
            k++;
        if (k == field + 3)
            return false;
        for (; k < field + 3; k++)
        {
            if (line[k] < '0' || line[k] > '9')
                return false;
        }
    }
    char version[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 5; i++)
        version[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[34 + i])));
    return std::strcmp(version, "V2000") == 0 || std::strcmp(version, "V3000") == 0;
}

bool SdfLoader::_lineIsCounts() const
{
    return _isCountsLine(_line.ptr(), static_cast<size_t>(_line.size() - 1));
}

bool SdfLoader::_startsMolfile()
{
    const std::string first(_line.ptr(), static_cast<size_t>(_line.size() - 1));
    std::string ahead[3];
    int read = 0;
    bool starts = false;
    while (read < 3 && !_atEnd())
    {
        _readLine();
        ahead[read].assign(_line.ptr(), static_cast<size_t>(_line.size() - 1));
        read++;
        if (read == 3)
            starts = _isCountsLine(ahead[2].data(), ahead[2].size());
        else if (_line[0] == '>' || _lineIsEnd())
            break;
    }
    for (int i = read - 1; i >= 0; i--)
        _pending.push_front(std::move(ahead[i]));
    if (starts)
        _pending.push_front(first);
    _line.copy(first.data(), static_cast<int>(first.size()));
    _line.push(0);
    return starts;
}

bool SdfLoader::_lineIsEnd() const
{
    return std::strncmp(_line.ptr(), "$$$$", 4) == 0;
}

bool SdfLoader::_lineIsBlank() const
{
    return _line[0] == 0;
}

void SdfLoader::_checkSize()
{
    if (data.size() > MAX_DATA_SIZE)
    {
        _cutShort = CUT_AT_LINE_END;
        throw Error("data size exceeded the acceptable size %d bytes, Please check for correct file format",
                    MAX_DATA_SIZE);
    }
}

// The line text (up to its terminator, embedded NULs included) and a line feed.
void SdfLoader::_appendLine()
{
    const int length = _line.size() - 1;
    const int start = data.size();
    data.resize(start + length + 1);
    std::memcpy(data.ptr() + start, _line.ptr(), static_cast<size_t>(length));
    data[start + length] = '\n';
    _checkSize();
}

bool SdfLoader::_itemName(std::string& name) const
{
    const char* open = std::strchr(_line.ptr(), '<');
    if (open == nullptr)
        return false;
    const char* close = std::strchr(open + 1, '>');
    if (close == nullptr || close == open + 1)
        return false;
    name.assign(open + 1, close);
    return true;
}

void SdfLoader::readNext()
{
    _cutShort = NOT_CUT;
    try
    {
        _readRecord();
    }
    catch (const Exception&)
    {
        // A record refused for its size leaves its rest behind, which must not come out as
        // records of its own: the next record starts after its "$$$$" line.
        if (_cutShort != NOT_CUT)
            _skipRecordRest(_cutShort == CUT_IN_LINE);
        throw;
    }
}

void SdfLoader::_skipRecordRest(bool inLine)
{
    while (!_pending.empty())
    {
        const bool closing = _pending.front().compare(0, 4, "$$$$") == 0;
        _pending.pop_front();
        if (closing)
            return;
    }
    // Line by line, so that no more than one line's limit is held; an over-long line
    // fails its read a limit's length at a time and is passed over in such pieces.
    CancellationPoll cancellation(1);
    while (!_scanner->isEOF())
    {
        if (cancellation.cancelled())
            throw Error("reading has been cancelled: %s", cancellation.message());
        try
        {
            _scanner->readLine(_line, true);
        }
        catch (const Scanner::Error&)
        {
            inLine = true;
            continue;
        }
        // The rest of a long line is no line of its own.
        if (!inLine && _lineIsEnd())
            return;
        inLine = false;
    }
}

void SdfLoader::_readRecord()
{
    data.clear();
    data.copy(_preread);
    _preread.clear();

    if (_atEnd())
        throw Error("end of stream");

    properties.clear();

    // A record whose "$$$$" line is missing ends where the next Molfile visibly begins
    // (its name line, three lines above a counts line) after the "M  END" line or where a
    // data header is expected. A counts line there without its header lines would be a
    // molecule lost, so it is an error. An RG-file has member tables after its "M  END",
    // which are its own.
    const char* const unclosed = "a Molfile counts line stands where a data item or \"$$$$\" was expected: a record "
                                 "is not closed";
    bool afterEnd = false;
    bool rgfile = false;
    bool firstLine = true;

    // Molfile block. A blank line is held back until a later line of the block shows that
    // it belongs to the block: the one blank line before the data items, the "$$$$" line
    // or the end is a separator, not Molfile text.
    bool pendingBlank = false;
    while (true)
    {
        if (_atEnd())
            return;
        _readLine();
        if (_line[0] == '>')
            break;
        if (_lineIsEnd())
            return;
        if (firstLine)
            rgfile = std::strncmp(_line.ptr(), "$MDL", 4) == 0;
        firstLine = false;
        if (afterEnd && !rgfile)
        {
            if (_startsMolfile())
                return;
            if (_lineIsCounts())
                throw Error("%s", unclosed);
        }
        if (pendingBlank)
        {
            data.push('\n');
            _checkSize();
            pendingBlank = false;
        }
        if (_lineIsBlank())
            pendingBlank = true;
        else
            _appendLine();
        if (std::strncmp(_line.ptr(), "M  END", 6) == 0)
            afterEnd = true;
    }

    // Data items; _line holds a header line.
    std::string name;
    while (true)
    {
        _appendLine();
        if (_itemName(name))
        {
            // A header with no value line at the end of the input fails in the scanner.
            _readLine();
            // A "$$$$" line closes the record wherever it stands among the items, so that
            // an item written without its closing blank line cannot swallow the next record.
            if (_lineIsEnd())
            {
                properties.insert(name.c_str(), "");
                return;
            }
            _appendLine();
            _value.assign(_line.ptr());
            if (!_lineIsBlank())
            {
                while (!_atEnd())
                {
                    _readLine();
                    if (_lineIsEnd())
                    {
                        properties.insert(name.c_str(), _value);
                        return;
                    }
                    _appendLine();
                    if (_lineIsBlank())
                        break;
                    _value.push_back('\n');
                    _value.append(_line.ptr());
                }
            }
            properties.insert(name.c_str(), _value);
        }
        if (_atEnd())
            return;
        _readLine();
        if (_lineIsEnd())
            return;
        if (_line[0] != '>')
        {
            if (_startsMolfile())
                return;
            if (_lineIsCounts())
                throw Error("%s", unclosed);
        }
    }
}
