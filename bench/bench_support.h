// Loading of the shared drug-like SMILES set, as text or as parsed molecules, for the
// benches that time work on it. Header only: every bench/*.cpp is its own program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace bench_support
    {
        // Path of a file of the shared data folder beside the checkout; the benchmarks read the
        // larger sets from there. Ends the program with a clear message when the file is absent.
        inline std::string sharedData(const char* name)
        {
            std::string path = std::string(ZOLTA_SHARED_DATA) + "/" + name;
            if (!std::ifstream(path).good())
            {
                std::fprintf(stderr, "benchmark data %s is missing: this benchmark reads ../shared/data/%s\n",
                             path.c_str(), name);
                std::exit(2);
            }
            return path;
        }

        // A data line's first field: the text before its first blank or tab.
        inline std::string firstField(const char* line)
        {
            std::string field(line);
            const size_t blank = field.find_first_of(" \t");
            if (blank != std::string::npos)
                field.resize(blank);
            return field;
        }

        // The SMILES of a query file's line: its first field, with the doubled backslashes
        // of bond directions that the query files write made single again.
        inline std::string querySmiles(const char* line)
        {
            std::string text = firstField(line);
            for (size_t at = text.find("\\\\"); at != std::string::npos; at = text.find("\\\\", at + 1))
                text.erase(at, 1);
            return text;
        }

        // The first field of each line of the shared drug-like set, at most limit lines.
        inline std::vector<std::string> drugLikeSmiles(size_t limit = static_cast<size_t>(-1))
        {
            std::vector<std::string> lines;
            FileScanner file("%s", sharedData("znp.50k.smi.gz").c_str());
            GZipScanner scanner(file);
            Array<char> line;
            while (!scanner.isEOF() && lines.size() < limit)
            {
                scanner.readLine(line, true);
                lines.push_back(firstField(line.ptr()));
            }
            return lines;
        }

        // Reads the first field of each line of the shared set as SMILES. The prepare step
        // runs on each loaded molecule; a record whose load or prepare step throws is skipped.
        template <typename Prepare>
        std::vector<std::unique_ptr<Molecule>> loadDrugLikeSet(Prepare prepare)
        {
            std::vector<std::unique_ptr<Molecule>> set;
            for (const std::string& smiles : drugLikeSmiles())
            {
                auto mol = std::make_unique<Molecule>();
                try
                {
                    BufferScanner input(smiles.c_str());
                    SmilesLoader loader(input);
                    loader.loadMolecule(*mol);
                    prepare(*mol);
                }
                catch (const Exception&)
                {
                    continue;
                }
                set.push_back(std::move(mol));
            }
            return set;
        }
    }
}
