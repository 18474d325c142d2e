#include "formats/rdf_loader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/gzip_scanner.h"
#include "base/scanner.h"

using namespace velmor;

RdfLoader::RdfLoader(Scanner& scanner) : _scanner(&scanner)
{
    if (GZipScanner::startsWithMagic(scanner))
    {
        _own_scanner = std::make_unique<GZipScanner>(scanner);
        _scanner = _own_scanner.get();
    }
}

RdfLoader::~RdfLoader() = default;

bool RdfLoader::isEOF()
{
    return _scanner->isEOF();
}

bool RdfLoader::_lineBegins(const char* prefix) const
{
    return std::strncmp(_line.ptr(), prefix, std::strlen(prefix)) == 0;
}

bool RdfLoader::_lineIsRecordHeader() const
{
    return _lineBegins("$MFMT") || _lineBegins("$RFMT");
}

const char* RdfLoader::_keywordRest() const
{
    const char* p = _line.ptr() + 6;
    while (*p != 0 && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    return p;
}

namespace
{
    bool _isBlank(char c)
    {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    }

    // The word at p after white space; p moves behind it. Empty at the end of the line.
    std::string _nextWord(const char*& p)
    {
        while (*p != 0 && _isBlank(*p))
            p++;
        const char* begin = p;
        while (*p != 0 && !_isBlank(*p))
            p++;
        return std::string(begin, p);
    }
}

bool RdfLoader::_scanRegistry(bool firstWordOnly)
{
    const char* p = _line.ptr();
    bool stored = false;
    bool first = true;
    while (true)
    {
        const std::string word = _nextWord(p);
        if (word.empty())
            break;
        const char* key = nullptr;
        if (word == "$MIREG" || word == "$RIREG")
            key = "internal-regno";
        else if (word == "$MEREG" || word == "$REREG")
            key = "external-regno";
        if (key != nullptr)
        {
            const std::string value = _nextWord(p);
            if (value.empty())
                throw Scanner::Error("readWord(): end of stream");
            properties.insert(key, value);
            stored = true;
        }
        else if (firstWordOnly && first)
        {
            return false;
        }
        first = false;
    }
    return stored;
}

void RdfLoader::readNext()
{
    data.clear();
    properties.clear();

    if (_scanner->isEOF())
        throw Error("end of stream");

    // The file header lines stand before a record header; after it they are body text (a
    // molecule may well be named "$RDFILE 1").
    bool headerSeen = false;
    while (true)
    {
        if (!_has_lookahead)
        {
            if (_scanner->isEOF())
                return;
            _scanner->readLine(_line, true);
        }
        _has_lookahead = false;

        if (!headerSeen && (_lineBegins("$RDFILE") || _lineBegins("$DATM")))
            continue;
        if (_lineIsRecordHeader())
        {
            if (data.size() > 0)
            {
                _has_lookahead = true;
                return;
            }
            // A header with no body before the next one joins that next record.
            _scanRegistry(false);
            headerSeen = true;
            continue;
        }
        if (_lineBegins("$DTYPE"))
        {
            _readFields();
            return;
        }
        if (_scanRegistry(true))
            continue;
        const int length = _line.size() - 1;
        const int start = data.size();
        data.resize(start + length + 1);
        std::memcpy(data.ptr() + start, _line.ptr(), static_cast<size_t>(length));
        data[start + length] = '\n';
        if (data.size() > MAX_DATA_SIZE)
            throw Error("data size exceeded the acceptable size %d bytes, Please check for correct file format",
                        MAX_DATA_SIZE);
    }
}

// From a "$DTYPE" line (in _line) up to the next record header, which stays in the
// look-ahead, or the end of the input.
void RdfLoader::_readFields()
{
    std::string field;
    bool haveField = false;
    while (true)
    {
        if (_lineBegins("$DTYPE"))
        {
            field.assign(_keywordRest());
            haveField = !field.empty();
            if (haveField)
                properties.insert(field.c_str(), static_cast<const char*>(nullptr));
        }
        else if (_lineBegins("$DATUM"))
        {
            if (haveField)
                properties.insert(field.c_str(), _keywordRest());
        }
        else if (haveField)
        {
            Array<char>& value = properties.valueBuf(field.c_str());
            if (value.size() > 1)
            {
                // Continuation lines of a value (an embedded Molfile, for one) are held
                // to the record bound so that a malformed file cannot grow one without end.
                const int lineLength = _line.size() - 1;
                if (value.size() + lineLength + 1 > MAX_DATA_SIZE)
                    throw Error("data size exceeded the acceptable size %d bytes, Please check for correct file format",
                                MAX_DATA_SIZE);
                const int at = value.size() - 1; // over the terminator
                value.resize(at + 1 + lineLength + 1);
                value[at] = '\n';
                std::memcpy(value.ptr() + at + 1, _line.ptr(), static_cast<size_t>(lineLength));
                value[at + 1 + lineLength] = 0;
            }
        }

        if (_scanner->isEOF())
            return;
        _scanner->readLine(_line, true);
        if (_lineIsRecordHeader())
        {
            _has_lookahead = true;
            return;
        }
    }
}
