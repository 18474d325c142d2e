// Test helpers of the reaction format tests: reading and writing reaction SMILES and
// Rxnfiles in memory, and a short per-molecule summary of a reaction.
// Header only: every tests/formats/*.cpp is its own program.
#pragma once

#include <string>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/reaction_smiles_saver.h"
#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"

namespace reaction_test_support
{
    // Adds a copy of mol on the given side.
    inline void addCopyOnSide(velmor::BaseReaction& rxn, int side, velmor::BaseMolecule& mol)
    {
        switch (side)
        {
        case velmor::BaseReaction::REACTANT:
            rxn.addReactantCopy(mol, nullptr, nullptr);
            break;
        case velmor::BaseReaction::PRODUCT:
            rxn.addProductCopy(mol, nullptr, nullptr);
            break;
        case velmor::BaseReaction::CATALYST:
            rxn.addCatalystCopy(mol, nullptr, nullptr);
            break;
        case velmor::BaseReaction::INTERMEDIATE:
            rxn.addIntermediateCopy(mol, nullptr, nullptr);
            break;
        default:
            rxn.addUndefinedCopy(mol, nullptr, nullptr);
            break;
        }
    }

    inline void loadRsmiles(const std::string& text, velmor::Reaction& rxn)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::RSmilesLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    inline void loadRsmarts(const std::string& text, velmor::QueryReaction& rxn, bool smarts = true)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::RSmilesLoader loader(scanner);
        loader.smarts_mode = smarts;
        loader.loadQueryReaction(rxn);
    }

    inline std::string rsmilesOf(velmor::Reaction& rxn)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::RSmilesSaver saver(out);
        saver.saveReaction(rxn);
        return text;
    }

    inline std::string rsmilesOf(velmor::QueryReaction& rxn, bool smarts)
    {
        std::string text;
        velmor::StringOutput out(text);
        velmor::RSmilesSaver saver(out);
        saver.smarts_mode = smarts;
        saver.saveQueryReaction(rxn);
        return text;
    }

    // "side:canonical SMILES" of every molecule in index order, separated by spaces: a
    // comparison of two plain reactions that ignores atom order.
    inline std::string summary(velmor::Reaction& rxn)
    {
        std::string out;
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
        {
            std::string smiles;
            velmor::StringOutput so(smiles);
            velmor::CanonicalSmilesSaver saver(so);
            saver.saveMolecule(rxn.getMolecule(i));
            if (!out.empty())
                out += ' ';
            out += std::to_string(rxn.getSideType(i)) + ":" + smiles;
        }
        return out;
    }

    // The map numbers of molecule i, as "n,n,n".
    inline std::string aamOf(velmor::BaseReaction& rxn, int i)
    {
        std::string out;
        velmor::BaseMolecule& mol = rxn.getBaseMolecule(i);
        for (int a = mol.vertexBegin(); a < mol.vertexEnd(); a = mol.vertexNext(a))
        {
            if (!out.empty())
                out += ',';
            out += std::to_string(rxn.getAAM(i, a));
        }
        return out;
    }
}
