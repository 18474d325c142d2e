#include "formats/sdf_loader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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
    while (true)
    {
        if (_scanner->isEOF())
            return true;
        const int c = _scanner->lookNext();
        if (c < 0 || !std::isspace(static_cast<unsigned char>(c)))
            return false;
        _preread.push(_scanner->readChar());
    }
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
        throw Error("data size exceeded the acceptable size %d bytes, Please check for correct file format",
                    MAX_DATA_SIZE);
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
    data.clear();
    data.copy(_preread);
    _preread.clear();

    if (_scanner->isEOF())
        throw Error("end of stream");

    properties.clear();

    // Molfile block. A blank line is held back until a later line of the block shows that
    // it belongs to the block: the one blank line before the data items, the "$$$$" line
    // or the end is a separator, not Molfile text.
    bool pendingBlank = false;
    while (true)
    {
        if (_scanner->isEOF())
            return;
        _scanner->readLine(_line, true);
        if (_line[0] == '>')
            break;
        if (_lineIsEnd())
            return;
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
    }

    // Data items; _line holds a header line.
    std::string name;
    while (true)
    {
        _appendLine();
        if (_itemName(name))
        {
            // A header with no value line at the end of the input fails in the scanner.
            _scanner->readLine(_line, true);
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
                while (!_scanner->isEOF())
                {
                    _scanner->readLine(_line, true);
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
        if (_scanner->isEOF())
            return;
        _scanner->readLine(_line, true);
        if (_lineIsEnd())
            return;
    }
}
