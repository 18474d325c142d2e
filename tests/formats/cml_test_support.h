// Test helpers of the CML tests: writing molecules and reactions as CML in memory, reading
// them back, the message of a failing read, and the golden files under tests/data/cml/.
// Header only: every tests/formats/*.cpp is its own program.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/cml_loader.h"
#include "formats/cml_reaction_loader.h"
#include "formats/cml_reaction_saver.h"
#include "formats/cml_saver.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

namespace cml_test_support
{
    inline std::string cmlOf(velmor::Molecule& mol, bool noHeader = false)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::CmlSaver saver(out);
        saver.no_header = noHeader;
        saver.saveMolecule(mol);
        return text;
    }

    inline std::string reactionCmlOf(velmor::Reaction& rxn, bool noHeader = false)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::ReactionCmlSaver saver(out);
        saver.no_header = noHeader;
        saver.saveReaction(rxn);
        return text;
    }

    inline void loadCml(const std::string& text, velmor::Molecule& mol)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::CmlLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    inline void loadCmlQuery(const std::string& text, velmor::QueryMolecule& mol)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::CmlLoader loader(scanner);
        loader.loadQueryMolecule(mol);
    }

    inline void loadReactionCml(const std::string& text, velmor::Reaction& rxn)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::ReactionCmlLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    // The message of the error that the call raises, or "no error".
    template <typename Call> std::string errorOf(Call call)
    {
        try
        {
            call();
        }
        catch (velmor::Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    // A molecule element inside a document with header, as the writer frames it.
    inline std::string document(const std::string& moleculeBody, const std::string& attributes = "")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cml>\n<molecule" + attributes + ">" + moleculeBody +
               "</molecule>\n</cml>\n";
    }

    inline std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    inline std::string goldenPath(const std::string& name)
    {
        return std::string(testData("")) + "/cml/" + name;
    }
}
