// Helpers of the editor JSON reaction tests: fixtures from tests/data/dov, loading them into
// a reaction of a chosen class, writing reactions, and the sides of a reaction as text.
// Header only: every tests/document/*.cpp is its own program.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/array.h"
#include "base/array_output.h"
#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "document/molecule_json_loader.h"
#include "document/reaction_json_loader.h"
#include "document/reaction_json_saver.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_saver.h"
#include "base/string_output.h"
#include "layout/drawing_units_options.h"
#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_reaction.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

namespace reaction_json_test
{
    using namespace velmor;

    // Picks the class that make creates, and with it what a load can hold: an atom list needs
    // QUERY, and a pathway drawing needs PATHWAY.
    enum class Target
    {
        PLAIN,
        QUERY,
        PATHWAY
    };

    // A file that cannot be opened gives an empty string, not an error, so a wrong name shows up
    // only when the text is used. Binary mode keeps the bytes as they are on disk.
    inline std::string fixture(const std::string& name)
    {
        std::ifstream in(std::string(testData("")) + "/dov/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    inline std::unique_ptr<BaseReaction> make(Target target)
    {
        switch (target)
        {
        case Target::QUERY:
            return std::make_unique<QueryReaction>();
        case Target::PATHWAY:
            return std::make_unique<PathwayReaction>();
        default:
            return std::make_unique<Reaction>();
        }
    }

    // Reads the text into rxn through ReactionJsonLoader.
    inline void load(std::string text, BaseReaction& rxn)
    {
        rapidjson::Document document;
        // ASSERT_TRUE returns from the function on failure, which is why load is void. The caller
        // is not stopped: it goes on with rxn as it was passed in, and loadError would then return
        // an empty message.
        ASSERT_TRUE(MoleculeJsonLoader::parseJson(text, document));
        DrawingUnitsOptions units;
        ReactionJsonLoader loader(document, units);
        loader.setOptions(LoaderOptions());
        loader.loadReaction(rxn);
    }

    // The loader's message, or "" when the text loads.
    inline std::string loadError(const std::string& text, Target target)
    {
        try
        {
            // Each call loads into a fresh reaction, so whatever was read before a throw is
            // dropped with it.
            std::unique_ptr<BaseReaction> rxn = make(target);
            load(text, *rxn);
            return "";
        }
        catch (Exception& e)
        {
            return e.message();
        }
    }

    inline std::string save(BaseReaction& rxn, bool schemeOutput)
    {
        Array<char> buffer;
        ArrayOutput output(buffer);
        ReactionJsonSaver saver(output);
        saver.schemeOutput = schemeOutput;
        saver.saveReaction(rxn);
        // The length is passed along, so the text does not depend on a closing zero in the buffer.
        return std::string(buffer.ptr(), static_cast<size_t>(buffer.size()));
    }

    // Canonical SMILES, or SMARTS for a query molecule.
    inline std::string textOf(BaseMolecule& mol)
    {
        std::string text;
        StringOutput out(text);
        // The molecule's own class decides the saver, so one helper serves plain, query and
        // pathway reactions. Query atoms such as [#8,#7] have no plain SMILES form, hence
        // smarts_mode.
        if (mol.isQueryMolecule())
        {
            SmilesSaver saver(out);
            saver.smarts_mode = true;
            saver.saveQueryMolecule(mol.asQueryMolecule());
        }
        else
        {
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(mol.asMolecule());
        }
        return text;
    }

    // The base sides: "r:" reactants, "p:" products, "i:" intermediates, "c:" catalysts,
    // "u:" undefined, in that order.
    inline std::string sides(BaseReaction& rxn)
    {
        std::string out;
        const std::pair<int, const char*> tags[] = {{BaseReaction::REACTANT, "r:"},
                                                    {BaseReaction::PRODUCT, "p:"},
                                                    {BaseReaction::INTERMEDIATE, "i:"},
                                                    {BaseReaction::CATALYST, "c:"},
                                                    {BaseReaction::UNDEFINED, "u:"}};
        // Walks the sides in the order of tags, and within a side in the order sideNext gives. A
        // molecule that occurs twice is listed twice, and a reaction without molecules gives an
        // empty string. Reactants CCO and CN with product CCOCN read "r:CCO r:CN p:CCOCN".
        for (const auto& [side, tag] : tags)
            for (int i = rxn.sideBegin(side); i < rxn.sideEnd(); i = rxn.sideNext(side, i))
                out += (out.empty() ? "" : " ") + std::string(tag) + textOf(rxn.molecules().at(i));
        return out;
    }

    inline rapidjson::Document parse(const std::string& text)
    {
        rapidjson::Document document;
        // A syntax error is not reported here: the document then stays null, and IsObject on it is
        // false.
        document.Parse(text.c_str(), text.size());
        return document;
    }
}
