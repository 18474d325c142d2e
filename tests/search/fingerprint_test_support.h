// Helpers shared by the fingerprint tests: reading SMILES and SMARTS, building a
// fingerprint with chosen parameters and switches, and bit lists of a part.
// Header only: every tests/search/*.cpp is its own program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_bits.h"
#include "search/molecule_fingerprint_builder.h"
#include "search/query_molecule.h"

namespace fingerprint_test_support
{
    inline std::unique_ptr<velmor::Molecule> molecule(const std::string& smiles)
    {
        auto mol = std::make_unique<velmor::Molecule>();
        velmor::BufferScanner scanner(smiles.c_str());
        velmor::SmilesLoader(scanner).loadMolecule(*mol);
        return mol;
    }

    inline std::unique_ptr<velmor::QueryMolecule> smarts(const std::string& text)
    {
        auto query = std::make_unique<velmor::QueryMolecule>();
        velmor::BufferScanner scanner(text.c_str());
        velmor::SmilesLoader(scanner).loadSMARTS(*query);
        return query;
    }

    inline std::unique_ptr<velmor::QueryMolecule> querySmiles(const std::string& text)
    {
        auto query = std::make_unique<velmor::QueryMolecule>();
        velmor::BufferScanner scanner(text.c_str());
        velmor::SmilesLoader(scanner).loadQueryMolecule(*query);
        return query;
    }

    inline velmor::MoleculeFingerprintParameters parameters(bool ext, int ord, int any, int tau, int sim,
                                                            velmor::SimilarityType type = velmor::SimilarityType::SIM)
    {
        velmor::MoleculeFingerprintParameters p;
        p.ext = ext;
        p.similarity_type = type;
        p.ord_qwords = ord;
        p.any_qwords = any;
        p.tau_qwords = tau;
        p.sim_qwords = sim;
        return p;
    }

    // The set bits of a part, ascending.
    inline std::vector<int> bitsOf(const unsigned char* part, int bytes)
    {
        std::vector<int> bits;
        for (int k = 0; k < 8 * bytes; k++)
            if (part[k >> 3] & (1 << (k & 7)))
                bits.push_back(k);
        return bits;
    }

    // The bits that `count` states from each seed select in a part of `bytes` bytes.
    inline std::vector<int> expectedBits(const std::vector<std::pair<unsigned, int>>& seeds, int bytes)
    {
        std::vector<unsigned char> part(bytes, 0);
        for (const auto& seed : seeds)
            velmor::MoleculeFingerprintBits::setBits(seed.first, part.data(), bytes, seed.second);
        return bitsOf(part.data(), bytes);
    }

    inline std::string hex(const unsigned char* bytes, int size)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < size; i++)
        {
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        return text;
    }
}

namespace fingerprint_test_support
{
    // The sizes of the stored regression fingerprints: every part present, ext on.
    inline velmor::MoleculeFingerprintParameters regressionParameters(velmor::SimilarityType type)
    {
        return parameters(true, 4, 2, 2, 2, type);
    }

    // The hex bytes of one regression row: a molecule ("mol", SMILES) or a query ("query",
    // SMARTS), a fingerprint-type word and a similarity word; an error gives "!" and its text.
    inline std::string regressionHex(const std::string& kind, const std::string& text, const std::string& type,
                                     const std::string& similarity)
    {
        try
        {
            const velmor::MoleculeFingerprintParameters p =
                regressionParameters(velmor::MoleculeFingerprintBuilder::parseSimilarityType(similarity.c_str()));
            std::unique_ptr<velmor::BaseMolecule> mol;
            if (kind == "query")
                mol = smarts(text);
            else
                mol = molecule(text);
            velmor::MoleculeFingerprintBuilder builder(*mol, p);
            builder.parseFingerprintType(type.c_str(), kind == "query");
            builder.process();
            return hex(builder.get(), p.fingerprintSize());
        }
        catch (const velmor::Exception& e)
        {
            return std::string("!") + e.message();
        }
    }

    // Bit positions set in the query's bytes but not in the target's.
    inline std::vector<int> missingBits(const std::vector<unsigned char>& query, const std::vector<unsigned char>& target)
    {
        std::vector<int> missing;
        for (size_t i = 0; i < query.size(); i++)
            for (int b = 0; b < 8; b++)
                if ((query[i] & (1 << b)) && !(target[i] & (1 << b)))
                    missing.push_back(static_cast<int>(8 * i) + b);
        return missing;
    }

    // A connected piece of the molecule: a breadth-first walk from `start` over at most
    // `size` atoms, written as SMILES.
    inline std::string fragmentSmiles(velmor::Molecule& mol, int start, int size)
    {
        velmor::Array<int> atoms;
        std::vector<char> taken(mol.vertexEnd(), 0);
        atoms.push(start);
        taken[start] = 1;
        for (int i = 0; i < atoms.size() && atoms.size() < size; i++)
        {
            const velmor::Vertex& vertex = mol.getVertex(atoms[i]);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd() && atoms.size() < size; k = vertex.neiNext(k))
            {
                const int next = vertex.neiVertex(k);
                if (!taken[next])
                {
                    taken[next] = 1;
                    atoms.push(next);
                }
            }
        }
        velmor::Molecule piece;
        piece.makeSubmolecule(mol, atoms, nullptr, 0);
        std::string text;
        velmor::StringOutput out(text);
        velmor::SmilesSaver saver(out);
        saver.saveMolecule(piece);
        return text;
    }
}
