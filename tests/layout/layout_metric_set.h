// The nci-5k harness shared by the layout metric tests: the SMILES set, a tolerant reader,
// the drawn coordinates for the determinism check and the failure tally of one measure.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

namespace velmor
{
    namespace layout_metric_set
    {
        struct Record
        {
            std::string smiles;
            std::string id;
        };

        inline std::vector<Record> readSet(const char* name)
        {
            std::vector<Record> out;
            std::ifstream in(std::string(testData("")) + "/" + name);
            std::string line;
            while (std::getline(in, line))
            {
                const size_t tab = line.find_first_of(" \t");
                Record r;
                r.smiles = line.substr(0, tab);
                r.id = tab == std::string::npos ? "" : line.substr(tab + 1);
                out.push_back(r);
            }
            return out;
        }

        // Rows the SMILES reader rejects are skipped by the harness, not counted as failures.
        inline bool load(const std::string& smiles, Molecule& mol)
        {
            try
            {
                BufferScanner scanner(smiles.c_str());
                SmilesLoader loader(scanner);
                loader.loadMolecule(mol);
                return true;
            }
            catch (const Exception&)
            {
                return false;
            }
        }

        // Reads the record twice and lays both copies out the same way, for the determinism
        // check; false (nothing laid out) when the SMILES reader rejects it.
        inline bool layOutTwice(const std::string& smiles, bool smart, Molecule& first, Molecule& second)
        {
            if (!load(smiles, first) || !load(smiles, second))
                return false;
            for (Molecule* mol : {&first, &second})
            {
                MoleculeLayout layout(*mol, smart);
                layout.make();
            }
            return true;
        }

        inline std::vector<float> coordinates(Molecule& mol)
        {
            std::vector<float> out;
            for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            {
                out.push_back(mol.getAtomXyz(a).x);
                out.push_back(mol.getAtomXyz(a).y);
            }
            return out;
        }

        // Counts the molecules failing one measure and keeps the first few for the report.
        struct Metric
        {
            explicit Metric(const char* n) : name(n)
            {
            }

            const char* name;
            int failures = 0;
            std::vector<std::string> first;

            void fail(const std::string& id)
            {
                failures++;
                if (first.size() < 8)
                    first.push_back(id);
            }

            void printFirst() const
            {
                for (const std::string& id : first)
                    std::printf("    %s\n", id.c_str());
            }
        };
    }
}
