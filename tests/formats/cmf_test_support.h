// Test helpers of the compact-format tests: CMF and CRF records in memory (plain or through
// a shared LZW dictionary), byte strings for golden comparisons, and the sets of molecules
// that the round trips run over. Header only: every tests/formats/*.cpp is its own program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "formats/cmf_loader.h"
#include "formats/cmf_saver.h"
#include "formats/lzw_dict.h"
#include "molecule/molecule.h"

namespace cmf_test_support
{
    using Bytes = std::vector<int>;

    inline Bytes bytesOf(const velmor::Array<char>& data)
    {
        Bytes out;
        for (int i = 0; i < data.size(); i++)
            out.push_back(static_cast<unsigned char>(data[i]));
        return out;
    }

    inline std::string text(const Bytes& bytes)
    {
        std::string out;
        for (int b : bytes)
            out += (out.empty() ? "" : " ") + std::to_string(b);
        return out;
    }

    inline velmor::Array<char> arrayOf(const Bytes& bytes)
    {
        velmor::Array<char> out;
        for (int b : bytes)
            out.push(static_cast<char>(b));
        return out;
    }

    // The plain CMF stream of mol.
    inline Bytes cmfOf(velmor::Molecule& mol)
    {
        velmor::Array<char> data;
        velmor::ArrayOutput out(data);
        velmor::CmfSaver saver(out);
        saver.saveMolecule(mol);
        return bytesOf(data);
    }

    inline void loadCmf(const Bytes& bytes, velmor::Molecule& mol, int version = 2)
    {
        velmor::Array<char> data = arrayOf(bytes);
        velmor::BufferScanner scanner(data);
        velmor::CmfLoader loader(scanner);
        loader.format_version = version;
        loader.loadMolecule(mol);
    }

    // The message of the exception that fn throws, or "" when it throws none.
    template <typename Fn> std::string errorOf(Fn fn)
    {
        try
        {
            fn();
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // The first field of every line of a (gzipped) SMILES file.
    inline std::vector<std::string> readSmilesSet(const char* path)
    {
        std::vector<std::string> out;
        velmor::FileScanner file("%s", path);
        velmor::GZipScanner scanner(file);
        velmor::Array<char> line;
        while (!scanner.isEOF())
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            const size_t cut = smiles.find_first_of(" \t");
            if (cut != std::string::npos)
                smiles.resize(cut);
            if (!smiles.empty())
                out.push_back(smiles);
        }
        return out;
    }
}
