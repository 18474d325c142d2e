// Test helpers shared by the formats tests: SMILES and Molfile reading and writing, a
// shuffled copy of a molecule, gzip compression of a text, a molecule's canonical SMILES,
// and the record list that the record stream readers (SdfLoader, RdfLoader) produce from a text.
// Header only: every tests/formats/*.cpp is its own program.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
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

    inline void loadSmiles(const std::string& smiles, velmor::Molecule& mol)
    {
        velmor::BufferScanner scanner(smiles.c_str());
        velmor::SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // A Molfile of mol without the date in its header, in the given writer mode.
    inline std::string molfileOf(velmor::Molecule& mol, int mode = velmor::MolfileSaver::MODE_AUTO)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::MolfileSaver saver(out);
        saver.omit_date = true;
        saver.format_mode = mode;
        saver.saveMolecule(mol);
        return text;
    }

    inline void loadMolfile(const std::string& text, velmor::Molecule& mol, bool skipBadStereocenters = false)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::MolfileLoader loader(scanner);
        loader.stereocenters_options.ignore_errors = skipBadStereocenters;
        loader.loadMolecule(mol);
    }

    // A copy of mol with its atoms stored in a random order.
    inline void shuffled(velmor::Molecule& mol, velmor::Molecule& out, std::mt19937& random)
    {
        velmor::Array<int> vertices;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            vertices.push(i);
        std::shuffle(vertices.ptr(), vertices.ptr() + vertices.size(), random);
        out.makeSubmolecule(mol, vertices, nullptr);
    }

    inline std::string base64(const std::string& bytes)
    {
        velmor::Array<char> out;
        velmor::Base64::encode(bytes.data(), static_cast<int>(bytes.size()), out);
        return std::string(out.ptr(), out.size());
    }

    // Line-packed form: every line is one length byte and its characters.
    inline std::string linePacked(const std::string& text)
    {
        std::string out;
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            out.push_back(static_cast<char>(end - at));
            out += text.substr(at, end - at);
            at = end + 1;
        }
        return out;
    }

    // The records of an SD file: the text before each "$$$$" line, line ends made plain.
    inline std::vector<std::string> sdRecordTexts(const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<std::string> records;
        std::string record;
        std::string line;
        while (std::getline(file, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "$$$$")
            {
                records.push_back(record);
                record.clear();
                continue;
            }
            record += line;
            record += '\n';
        }
        if (record.find("M  END") != std::string::npos)
            records.push_back(record);
        return records;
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
