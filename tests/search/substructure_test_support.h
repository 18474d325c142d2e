// Helpers of the substructure matcher tests: reading queries and targets, running one search
// the way the cartridge does, and a snapshot of a target to prove it unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/graph_embeddings_storage.h"
#include "search/molecule_neighbourhood_counters.h"
#include "search/molecule_substructure_matcher.h"
#include "search/query_molecule.h"

namespace substructure_test
{
    using namespace velmor;

    // SMARTS keeps its own aromaticity; SMILES queries and targets are aromatized as the
    // cartridge does before it searches.
    inline std::unique_ptr<QueryMolecule> loadQuery(const std::string& text, bool smarts)
    {
        auto query = std::make_unique<QueryMolecule>();
        BufferScanner scanner(text.c_str());
        SmilesLoader loader(scanner);
        if (smarts)
            loader.loadSMARTS(*query);
        else
        {
            loader.loadQueryMolecule(*query);
            query->aromatize(AromaticityOptions());
        }
        return query;
    }

    inline std::unique_ptr<Molecule> loadTarget(const std::string& text)
    {
        auto target = std::make_unique<Molecule>();
        BufferScanner scanner(text.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(*target);
        target->aromatize(AromaticityOptions());
        return target;
    }

    struct Answer
    {
        bool found;
        int unique;
    };

    // Whether the query occurs, and how many embeddings with distinct target atom sets.
    inline Answer search(QueryMolecule& query, Molecule& target)
    {
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        Answer answer{false, 0};
        {
            MoleculeSubstructureMatcher matcher(target);
            matcher.fragmentMatchCache = &cache;
            matcher.setQuery(query);
            answer.found = matcher.find();
        }
        MoleculeSubstructureMatcher all(target);
        all.fragmentMatchCache = &cache;
        all.findAllEmbeddings = true;
        all.findUniqueEmbeddings = true;
        all.setQuery(query);
        all.find();
        answer.unique = all.getEmbeddingsStorage()->count();
        return answer;
    }

    struct Snapshot
    {
        std::vector<int> atoms;     // element, then implicit H, per used atom
        std::vector<int> bonds;     // ends and order per used bond
        int vertexCount = 0;
        int edgeCount = 0;

        bool operator==(const Snapshot& other) const
        {
            return atoms == other.atoms && bonds == other.bonds && vertexCount == other.vertexCount &&
                   edgeCount == other.edgeCount;
        }
    };

    inline Snapshot snapshot(Molecule& mol)
    {
        Snapshot s;
        s.vertexCount = mol.vertexCount();
        s.edgeCount = mol.edgeCount();
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            s.atoms.push_back(v);
            s.atoms.push_back(mol.getAtomNumber(v));
            s.atoms.push_back(mol.getImplicitH_NoThrow(v, -1));
        }
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            s.bonds.push_back(mol.getEdge(e).beg);
            s.bonds.push_back(mol.getEdge(e).end);
            s.bonds.push_back(mol.getBondOrder(e));
        }
        return s;
    }
}
