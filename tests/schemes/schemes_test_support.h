// Test helpers of the reaction scheme tests: reactions from reaction SMILES, canonical
// SMILES of molecules, and small pathways built by hand.
// Header only: every tests/schemes/*.cpp is its own program.
#pragma once

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_reaction.h"

namespace schemes_test_support
{
    inline void loadRsmiles(const std::string& text, velmor::Reaction& rxn)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::RSmilesLoader loader(scanner);
        loader.loadReaction(rxn);
    }

    inline void loadSmiles(const std::string& text, velmor::Molecule& mol)
    {
        velmor::BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        velmor::SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    inline std::string canonical(velmor::BaseMolecule& mol)
    {
        std::string smiles;
        velmor::StringOutput out(smiles);
        velmor::CanonicalSmilesSaver saver(out);
        saver.saveMolecule(mol.asMolecule());
        return smiles;
    }

    // "side:canonical SMILES" of every molecule that the reaction's molecule iteration
    // walks, separated by spaces.
    inline std::string summary(velmor::BaseReaction& rxn)
    {
        std::string out;
        for (int i = rxn.begin(); i < rxn.end(); i = rxn.next(i))
        {
            if (!out.empty())
                out += ' ';
            out += std::to_string(rxn.getSideType(i)) + ":" + canonical(rxn.getBaseMolecule(i));
        }
        return out;
    }

    // The base pool's reactants, then its products, as "r:SMILES" and "p:SMILES".
    inline std::string baseSides(velmor::BaseReaction& rxn)
    {
        std::string out;
        auto add = [&out](const char* tag, velmor::BaseMolecule& mol) {
            if (!out.empty())
                out += ' ';
            out += std::string(tag) + ":" + canonical(mol);
        };
        for (int i = rxn.reactantBegin(); i < rxn.reactantEnd(); i = rxn.reactantNext(i))
            add("r", rxn.molecules().at(i));
        for (int i = rxn.productBegin(); i < rxn.productEnd(); i = rxn.productNext(i))
            add("p", rxn.molecules().at(i));
        return out;
    }

    // Canonical SMILES of the pathway molecules listed.
    inline std::string moleculesOf(velmor::PathwayReaction& pathway, const velmor::Array<int>& indexes)
    {
        std::string out;
        for (int k = 0; k < indexes.size(); k++)
        {
            if (!out.empty())
                out += '.';
            out += canonical(pathway.getMolecule(indexes[k]));
        }
        return out;
    }

    // A pathway of one step per entry: reactant and product SMILES (dot-separated) and
    // the step's properties; no links.
    struct StepOutline
    {
        std::vector<std::string> reactants;
        std::vector<std::string> products;
        std::vector<std::pair<std::string, std::string>> properties;
    };

    inline void addStep(velmor::PathwayReaction& pathway, const StepOutline& outline)
    {
        pathway.addReactionNode();
        velmor::PathwayReaction::SimpleReaction& step = pathway.addReaction().second;
        for (const std::string& smiles : outline.reactants)
        {
            velmor::Molecule mol;
            loadSmiles(smiles, mol);
            step.reactantIndexes.push(pathway.addMolecule(mol));
        }
        for (const std::string& smiles : outline.products)
        {
            velmor::Molecule mol;
            loadSmiles(smiles, mol);
            step.productIndexes.push(pathway.addMolecule(mol));
        }
        for (const auto& [key, value] : outline.properties)
            step.properties.insert(key.c_str(), value);
    }

    // Links step producer to step consumer through the consumer's reactant position.
    inline void link(velmor::PathwayReaction& pathway, int producer, int consumer, int position)
    {
        pathway.getReactionNode(producer).successorReactionIdxs.push(consumer);
        pathway.getReactionNode(consumer).precursorReactionIdxs.push(producer);
        pathway.getReactionNode(consumer).reactantPrecursors.insert(position, producer);
    }
}
