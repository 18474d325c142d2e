// RdfLoader: cuts an RD file (plain or gzip-compressed) into records: the text of each
// record's Rxnfile or Molfile body plus its registry numbers and data fields as an ordered
// name/value map. Used by the reaction auto loader and by the cartridge's RD import.
#pragma once

#include <memory>
#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "base/properties_map.h"

namespace velmor
{
    class Scanner;

    class RdfLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "RDF loader: ");

        // Largest record body text; a data field value is held to the same bound.
        static constexpr int MAX_DATA_SIZE = 0x6400000;

        // Reads the first two bytes of scanner to detect gzip; the caller's scanner must
        // outlive the reader.
        explicit RdfLoader(Scanner& scanner);
        ~RdfLoader();

        RdfLoader(const RdfLoader&) = delete;
        RdfLoader& operator=(const RdfLoader&) = delete;

        bool isEOF();
        void readNext();

        // The current record's body lines, each followed by a line feed, no NUL terminator.
        Array<char> data;
        // "internal-regno", "external-regno" and the record's data fields, in order of
        // first appearance.
        PropertiesMap properties;

    private:
        bool _lineBegins(const char* prefix) const;
        bool _lineIsRecordHeader() const;
        // Stores the registry numbers of the line; true when it stored any. In first-word
        // mode a first word that is no registry keyword ends the scan with nothing taken.
        bool _scanRegistry(bool firstWordOnly);
        void _readFields();
        // The line text after its six-character keyword and the white space behind it.
        const char* _keywordRest() const;

        Scanner* _scanner;
        std::unique_ptr<Scanner> _own_scanner;
        // The last line read, NUL-terminated; valid while _has_lookahead holds.
        Array<char> _line;
        bool _has_lookahead = false;
    };
}
