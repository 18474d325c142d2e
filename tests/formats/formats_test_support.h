// Test helpers shared by the formats tests: gzip compression of a text, a molecule's
// canonical SMILES, and the record list that the record stream readers (SdfLoader, RdfLoader) produce from a text.
// Header only: every tests/formats/*.cpp is its own program.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "molecule/molecule.h"

namespace formats_test_support
{
    // The canonical SMILES of mol, written by a fresh saver.
    inline std::string canonicalSmiles(velmor::Molecule& mol)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::CanonicalSmilesSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    // A gzip stream (RFC 1952) of text.
    inline std::string gzipText(const std::string& text)
    {
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string out(deflateBound(&zs, text.size()) + 32, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        zs.avail_in = static_cast<uInt>(text.size());
        zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }

    using Items = std::vector<std::pair<std::string, std::string>>;

    // One record of a record stream: its text and its named data in the order read.
    struct Record
    {
        std::string data;
        Items items;
    };

    inline bool operator==(const Record& a, const Record& b)
    {
        return a.data == b.data && a.items == b.items;
    }

    // Every record of input, read by a Loader with isEOF, readNext, data and properties.
    template <typename Loader>
    std::vector<Record> readRecords(const std::string& input)
    {
        velmor::BufferScanner scanner(input.data(), static_cast<int>(input.size()));
        Loader loader(scanner);
        std::vector<Record> records;
        while (!loader.isEOF())
        {
            loader.readNext();
            Record record;
            record.data.assign(loader.data.ptr(), loader.data.size());
            for (int i = 0; i < loader.properties.size(); i++)
                record.items.emplace_back(loader.properties.key(i), loader.properties.value(i));
            records.push_back(record);
        }
        return records;
    }

    // The message of the error that reading all of input raises, or "no error".
    template <typename Loader>
    std::string recordsErrorOf(const std::string& input)
    {
        try
        {
            readRecords<Loader>(input);
        }
        catch (velmor::Exception& e)
        {
            return e.message();
        }
        return "no error";
    }
}
