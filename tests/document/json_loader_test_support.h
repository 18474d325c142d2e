// Helpers of the editor JSON reader tests: documents around one molecule node, loading into
// plain and query molecules, canonical SMILES and SMARTS of the result. Header only: every
// tests/document/*.cpp is its own program.
#pragma once

#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "document/molecule_json_loader.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/loader_options.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace json_loader_test
{
    // A document whose only node "mol0" holds content (the members after "type").
    inline std::string oneNode(const std::string& content)
    {
        // The content is pasted straight after the comma that follows "type", so it has to begin
        // with a member and must not be blank or end in a comma. With "atoms":[] the result is
        // {"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule","atoms":[]}}; the last two
        // braces close the node and the document.
        return R"({"root":{"nodes":[{"$ref":"mol0"}]},"mol0":{"type":"molecule",)" + content + "}}";
    }

    // Settings for one load. The query flag is read by loadError to pick the kind of molecule;
    // load ignores it, because there the type of the molecule passed in already decides. The other
    // fields are handed to the reader.
    struct Options
    {
        bool query = false;
        bool tolerateQueryFeatures = false;
        bool ignoreStereoErrors = false;
        int absoluteStereoOverride = 0;
        bool allowArrows = false;
    };

    inline void load(const std::string& json, velmor::BaseMolecule& mol, const Options& o = Options())
    {
        velmor::BufferScanner scanner(json.data(), static_cast<int>(json.size()));
        velmor::MoleculeJsonLoader loader(scanner);
        velmor::LoaderOptions options;
        options.tolerate_query_features = o.tolerateQueryFeatures;
        options.stereocenters_options.ignore_errors = o.ignoreStereoErrors;
        loader.setOptions(options);
        loader.absolute_stereo_override = o.absoluteStereoOverride;
        loader.loadMolecule(mol, o.allowArrows);
    }

    // The reader's message, or "" when the document loads.
    inline std::string loadError(const std::string& json, Options o = Options())
    {
        try
        {
            // The static type of the local molecule selects plain or query reading. It is a fresh
            // object, so nothing carries over from an earlier load.
            if (o.query)
            {
                velmor::QueryMolecule mol;
                load(json, mol, o);
            }
            else
            {
                velmor::Molecule mol;
                load(json, mol, o);
            }
            return "";
        }
        catch (velmor::Exception& e)
        {
            // Exceptions of other types are not caught here and reach the calling test.
            return e.message();
        }
    }

    inline std::string canonicalSmiles(velmor::Molecule& mol)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::CanonicalSmilesSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    // Sends an expected SMILES through the same saver as the loaded molecule, so a test may write
    // it with any atom order.
    inline std::string canonicalOfSmiles(const std::string& smiles)
    {
        velmor::Molecule mol;
        velmor::BufferScanner scanner(smiles.c_str());
        velmor::SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
        return canonicalSmiles(mol);
    }

    inline std::string smarts(velmor::QueryMolecule& mol)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::SmilesSaver saver(out);
        // Must be set before saving, since it switches the saver from SMILES to SMARTS text.
        saver.smarts_mode = true;
        saver.saveQueryMolecule(mol);
        return text;
    }
}
