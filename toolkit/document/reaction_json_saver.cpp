/*
 * Flattens a reaction into a single drawing and writes it as editor JSON. The work is done on a
 * clone, which is laid out, merged into the drawing and then emptied, so that the detector can
 * refill it when scheme output is on. The molecule saver writes into a memory buffer; that text is
 * parsed and checked before it is written to the output. The public option fields must be set
 * before saveReaction is called.
 */
#include "document/reaction_json_saver.h"

#include <memory>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "base/json_writer.h"
#include "base/output.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "layout/reaction_diagram_layout.h"
#include "molecule/meta_data_storage.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "search/query_molecule.h"

namespace velmor
{
    ReactionJsonSaver::ReactionJsonSaver(Output& output) : _output(output)
    {
    }

    ReactionJsonSaver::~ReactionJsonSaver() = default;

    void ReactionJsonSaver::saveReaction(BaseReaction& rxn)
    {
        std::unique_ptr<BaseMolecule> drawing;
        if (rxn.isQueryReaction())
            drawing = std::make_unique<QueryMolecule>();
        else
            drawing = std::make_unique<Molecule>();

        // A new object of the reaction's own kind, so that layout changes and the later clear do
        // not touch the caller's reaction.
        std::unique_ptr<BaseReaction> copy = rxn.neu();
        copy->clone(rxn, nullptr, nullptr, nullptr);
        {
            // The inner scope ends the layout object, which works on the clone, before the clone
            // is merged and cleared.
            ReactionDiagramLayout layout(*copy, false, unitsOptions);
            layout.checkAndRelayout();
        }
        for (int i = copy->begin(); i < copy->end(); i = copy->next(i))
            drawing->mergeWithMolecule(copy->getBaseMolecule(i), nullptr, 0);
        // Arrows, pluses and texts must be taken over before the clear below empties the clone.
        drawing->meta().clone(copy->meta());
        copy->clear();

        // Made even without scheme output, because the molecule saver's constructor needs it; in
        // that case nothing is classified or built here.
        ReactionMultistepDetector detector(*drawing, unitsOptions);
        if (schemeOutput)
        {
            switch (detector.classifyDrawing())
            {
            case ReactionMultistepDetector::SINGLE_STEP:
                detector.buildSingleStepReaction(*copy);
                break;
            case ReactionMultistepDetector::MULTI_STEP:
                detector.buildMultistepReaction(*copy);
                break;
            case ReactionMultistepDetector::PATHWAY: {
                // Multi-tailed arrows in a reaction that is no pathway are refused here.
                PathwayReaction& pathway = copy->asPathwayReaction();
                detector.buildPathwayReaction(pathway);
                pathway.copyRootSides();
                break;
            }
            default:
                break;
            }
            // Comes after the switch because it works on the reactions built there.
            detector.linkCatalystsAndConditions();
        }

        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(prettyOutput);
        writer->Reset(buffer);
        // The saver is given the output, but the drawing goes through the writer and so into the
        // buffer.
        MoleculeJsonSaver saver(_output, detector);
        saver.computeCip = computeCip;
        saver.schemeOutput = schemeOutput;
        saver.version = version;
        saver.fixedPrecision = fixedPrecision;
        saver.precision = precision;
        saver.saveMolecule(*drawing, *writer);

        // An own copy of the text, as the buffer is cleared and reused below.
        std::string text(buffer.GetString(), buffer.GetSize());
        rapidjson::Document document;
        bool complete = MoleculeJsonLoader::parseJson(text, document) && document.IsObject();
        if (complete)
        {
            const auto root = document.FindMember("root");
            complete = root != document.MemberEnd() && root->value.IsObject() && root->value.HasMember("nodes");
        }
        if (!complete)
            throw Error("reaction_json_saver: MoleculeJsonSaver::saveMolecule failed");

        buffer.Clear();
        // The writer has already finished one root value and must be reset before it can write a
        // second one.
        writer->Reset(buffer);
        document.Accept(*writer);
        _output.write(buffer.GetString(), static_cast<int>(buffer.GetSize()));
    }
}
