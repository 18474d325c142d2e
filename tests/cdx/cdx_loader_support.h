// Helpers of the CDX loader tests: a drawing loaded from CDXML text or from binary CDX
// bytes into a molecule or reaction, written back as canonical or reaction SMILES, and the
// text of whatever a load throws.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "cdx/cdx_value_text.h"
#include "base/string_output.h"
#include "cdx/molecule_cdxml_loader.h"
#include "cdx/reaction_cdxml_loader.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/reaction_smiles_saver.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "../base/test_data.h"

namespace cdx_test
{
    // The CDX and CDXML readers in the auto loaders' slots, once per test program.
    inline void installAutoLoaderReaders()
    {
        static const bool installed = [] {
            velmor::MoleculeCdxmlLoader::installAutoLoaderReaders();
            return true;
        }();
        (void)installed;
    }

    inline void loadMolecule(const std::string& bytes, bool binary, velmor::BaseMolecule& mol, bool arrows = false)
    {
        velmor::BufferScanner scanner(bytes.data(), static_cast<int>(bytes.size()));
        velmor::MoleculeCdxmlLoader loader(scanner, binary);
        loader.loadMolecule(mol, arrows);
    }

    inline std::string cansmiles(velmor::Molecule& mol)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::CanonicalSmilesSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    inline std::string cansmilesOf(const std::string& bytes, bool binary)
    {
        velmor::Molecule mol;
        loadMolecule(bytes, binary, mol);
        return cansmiles(mol);
    }

    inline void loadReaction(const std::string& bytes, bool binary, velmor::Reaction& reaction)
    {
        velmor::BufferScanner scanner(bytes.data(), static_cast<int>(bytes.size()));
        velmor::ReactionCdxmlLoader loader(scanner, binary);
        loader.loadReaction(reaction);
    }

    inline std::string rsmiles(velmor::Reaction& reaction)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::RSmilesSaver saver(out);
        saver.saveReaction(reaction);
        return text;
    }

    // The message of what the operation throws, or "" when it succeeds.
    inline std::string failureOf(const std::function<void()>& operation)
    {
        try
        {
            operation();
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        return "";
    }

    // A refusal is a toolkit error with its class's message; a standard library error, a
    // value error that no loader named, or a message of a container asked for what is not
    // there is a failure of the reader to check its input. "" for a clean load or refusal.
    inline std::string refusalFault(const std::function<void()>& load)
    {
        try
        {
            load();
        }
        catch (const velmor::cdxtext::BadValue& e)
        {
            return std::string("value error without its object: ") + e.message();
        }
        catch (const velmor::Exception& e)
        {
            // The system's words before any quoted input (which may spell anything).
            const std::string message = e.message();
            const std::string own = message.substr(0, message.find_first_of("'\"="));
            for (const char* internal : {"internal error", "invalid index", "invalid unordered_map", "invalid sto",
                                         "argument out of range", "ptr reusable pool", "Unknown exception"})
                if (own.find(internal) != std::string::npos)
                    return "internal error text: " + message;
        }
        catch (const std::exception& e)
        {
            return std::string("standard library error: ") + e.what();
        }
        return "";
    }

    inline std::string readDataFile(const std::string& name)
    {
        std::ifstream in(std::string(testData("")) + "/cdx/" + name, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    // A CDXML document around the given page content.
    inline std::string cdxmlPage(const std::string& content, const std::string& rootAttributes = "")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<CDXML" + rootAttributes + "><page id=\"1\">" + content +
               "</page></CDXML>";
    }
}
