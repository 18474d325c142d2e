// The input-format helpers of MoleculeAutoLoader that the reaction detector shares: hint
// normalisation, the line-packed Molfile form, whole-input reading with gzip inflation,
// base64 input.
#include <cstdio>
#include <cstring>
#include <map>

#include "base/buffer_scanner.h"
#include "base/gzip_scanner.h"
#include "base/scanner.h"
#include "formats/molecule_auto_loader.h"

using namespace velmor;

std::string MoleculeAutoLoader::normalizeInputFormat(const std::string& hint)
{
    static const std::map<std::string, std::string> table = {
        {"chemical/x-mdl-molfile", "mol"},    {"chemical/x-mdl-rxnfile", "rxn"}, {"chemical/x-daylight-smiles", "smi"},
        {"chemical/x-daylight-smarts", "smarts"}, {"chemical/x-velmor-dov", "dov"}, {"chemical/x-cml", "cml"},
        {"chemical/x-cdxml", "cdxml"},        {"chemical/x-sdf", "sdf"},         {"chemical/x-unknown", "auto"},
        {"chemical/x-iupac", "auto"},         {"auto", "auto"},                  {"", "auto"}};
    const auto found = table.find(hint);
    return found == table.end() ? hint : found->second;
}

bool MoleculeAutoLoader::tryMDLCT(Scanner& scanner, Array<char>& out)
{
    const long long pos = scanner.tell();
    out.clear();
    bool done = false;
    Array<char> line;
    while (true)
    {
        if (scanner.isEOF())
            break;
        const int length = scanner.readByte();
        if (length > 90)
            break;
        line.clear();
        for (int i = 0; i < length; i++)
        {
            if (scanner.isEOF())
            {
                scanner.seek(pos, SEEK_SET);
                return false;
            }
            line.push(scanner.readChar());
        }
        line.push(0);
        // After an end line only the records that continue an Rxnfile or RG-file follow.
        if (done && std::strcmp(line.ptr(), "$END CTAB") != 0 && std::strcmp(line.ptr(), "$MOL") != 0)
            break;
        done = std::strcmp(line.ptr(), "M  END") == 0 || std::strcmp(line.ptr(), "$END MOL") == 0;
        for (int i = 0; line[i] != 0; i++)
            out.push(line[i]);
        out.push('\n');
    }
    scanner.seek(pos, SEEK_SET);
    return done;
}

void MoleculeAutoLoader::readAllDataToString(Scanner& scanner, Array<char>& out, int limit)
{
    const bool gzip = scanner.length() - scanner.tell() >= 2 && GZipScanner::startsWithMagic(scanner);
    if (gzip)
        _inflate(scanner, out, limit);
    else
        scanner.readAll(out);
    out.push(0);
}

void MoleculeAutoLoader::checkInputSize(Scanner& scanner, int max_size)
{
    if (max_size <= 0)
        return;
    const long long size = scanner.length() - scanner.tell();
    if (size > max_size)
        throw Error("input of %lld bytes is larger than the limit of %d bytes", size, max_size);
}

// A compressed input of a few kilobytes can inflate to gigabytes; the bound keeps such
// input from exhausting memory, and the caller's limit keeps it from growing past what
// the caller would accept uncompressed.
void MoleculeAutoLoader::_inflate(Scanner& source, Array<char>& out, int limit)
{
    if (limit <= 0 || limit > MAX_INFLATED_SIZE)
        limit = MAX_INFLATED_SIZE;
    GZipScanner gzip(source);
    out.clear();
    while (!gzip.isEOF())
    {
        if (out.size() >= limit)
            throw Error("gzip input inflates to more than %d bytes", limit);
        out.push(gzip.readChar());
    }
}

// RFC 4648 alphabet, length a multiple of four, "=" only in the last one or two places.
bool MoleculeAutoLoader::isBase64(const Array<char>& text)
{
    const int n = text.size();
    if (n == 0 || n % 4 != 0)
        return false;
    for (int i = 0; i < n; i++)
    {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            continue;
        if (c == '=' && (i == n - 1 || (i == n - 2 && text[n - 1] == '=')))
            continue;
        return false;
    }
    return true;
}

std::unique_ptr<Scanner> MoleculeAutoLoader::decodeBase64(Scanner& scanner, Array<char>& text)
{
    text.clear();
    const long long start = scanner.tell();
    if (scanner.length() - start < 8)
        return nullptr;
    char head[8];
    scanner.read(8, head);
    if (std::memcmp(head, "base64::", 8) != 0)
        scanner.seek(start, SEEK_SET);
    Array<char> rest;
    scanner.readAll(rest);
    for (int i = 0; i < rest.size(); i++)
        if (rest[i] != '\r' && rest[i] != '\n')
            text.push(rest[i]);
    scanner.seek(start, SEEK_SET);
    if (!isBase64(text))
        return nullptr;
    return std::make_unique<BufferScanner>(text, true);
}
