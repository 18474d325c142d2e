// Test helpers shared by the Molfile writer tests: the text MolfileSaver writes for a
// molecule or query (date omitted), the message a failed write raises, reading a text back
// into either kind, and the lines of a text. Header only: every tests/formats/*.cpp is its
// own program.
#pragma once

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "molecule/base_molecule.h"
#include "search/query_molecule.h"

namespace molfile_text_support
{
    inline std::string save(velmor::BaseMolecule& mol, int mode = velmor::MolfileSaver::MODE_AUTO)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::MolfileSaver saver(out);
        saver.omit_date = true;
        saver.format_mode = mode;
        saver.saveBaseMolecule(mol);
        return text;
    }

    // The message of the error that writing mol raises, or "no error".
    inline std::string saveError(velmor::BaseMolecule& mol, int mode)
    {
        try
        {
            save(mol, mode);
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    // Reads text as a query when mol is one, else as a molecule.
    inline void load(const std::string& text, velmor::BaseMolecule& mol)
    {
        velmor::BufferScanner scanner(text.c_str(), static_cast<int>(text.size()));
        velmor::MolfileLoader loader(scanner);
        if (mol.isQueryMolecule())
            loader.loadQueryMolecule(mol.asQueryMolecule());
        else
            loader.loadMolecule(mol.asMolecule());
    }

    // The lines of a text that ends with a line end, without their ends.
    inline std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size())
        {
            const size_t end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // Lines of text that start with prefix.
    inline std::vector<std::string> linesWith(const std::string& text, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines(text))
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }
}
