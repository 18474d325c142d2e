// Helpers of the editor JSON writer tests: small molecules from SMILES or SMARTS with
// coordinates of their own (so that no layout runs), the written text, and a check that
// the text is one JSON document.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "document/molecule_json_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace json_saver_test_support
{
    using namespace velmor;

    // Atom i at (i, 0, 0): drawn, so the writer keeps the coordinates.
    inline void placeInLine(BaseMolecule& mol)
    {
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            mol.setAtomXyz(i, static_cast<float>(i), 0.f, 0.f);
    }

    inline std::unique_ptr<Molecule> fromSmiles(const std::string& smiles, bool place = true)
    {
        auto mol = std::make_unique<Molecule>();
        BufferScanner scanner(smiles.c_str(), static_cast<int>(smiles.size()));
        SmilesLoader loader(scanner);
        loader.loadMolecule(*mol);
        if (place)
            placeInLine(*mol);
        return mol;
    }

    inline std::unique_ptr<QueryMolecule> fromSmarts(const std::string& smarts, bool place = true)
    {
        auto mol = std::make_unique<QueryMolecule>();
        BufferScanner scanner(smarts.c_str(), static_cast<int>(smarts.size()));
        SmilesLoader loader(scanner);
        loader.loadSMARTS(*mol);
        if (place)
            placeInLine(*mol);
        return mol;
    }

    inline std::string save(BaseMolecule& mol, const std::function<void(MoleculeJsonSaver&)>& configure = nullptr)
    {
        Array<char> buffer;
        ArrayOutput output(buffer);
        MoleculeJsonSaver saver(output);
        if (configure)
            configure(saver);
        saver.saveMolecule(mol);
        return std::string(buffer.ptr(), static_cast<size_t>(buffer.size()));
    }

    inline void expectValidJson(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        EXPECT_FALSE(document.HasParseError()) << text;
        EXPECT_TRUE(document.IsObject()) << text;
    }

    inline rapidjson::Document parse(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        return document;
    }
}
