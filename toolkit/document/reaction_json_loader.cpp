/*
 * Turns editor JSON into a reaction by reading the whole drawing as one molecule and letting the
 * multi-step detector sort its parts into reaction sides. The auto loader enters through a
 * function pointer; that path checks the document's shape, picks the target class, runs the loader
 * and converts foreign errors to the loader's own. The loader owns one plain and one query
 * molecule and reads into whichever fits the target. Options must be set before loading, since
 * they reach the inner molecule reader only when loading starts. A pathway result without steps is
 * rebuilt as a plain reaction.
 */
#include "document/reaction_json_loader.h"

#include <stdexcept>
#include <string>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "document/molecule_json_loader.h"
#include "formats/reaction_auto_loader.h"
#include "layout/drawing_units_options.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/pathway_reaction_builder.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // A pathway without steps holds its molecules on the base sides only, which its own
        // molecule iteration (and so BaseReaction::clone) does not walk: they are copied side
        // by side, with the special conditions that the single-step build set.
        std::unique_ptr<Reaction> plainReactionOf(PathwayReaction& pathway)
        {
            auto plain = std::make_unique<Reaction>();
            // Brings over what the general clone carries; the molecules follow in the loop below.
            plain->clone(pathway, nullptr, nullptr, nullptr);
            // The order of this list sets the order in which molecules are added to the plain
            // reaction: reactants first, catalysts last.
            for (int side : {BaseReaction::REACTANT, BaseReaction::PRODUCT, BaseReaction::INTERMEDIATE,
                             BaseReaction::UNDEFINED, BaseReaction::CATALYST})
                for (int i = pathway.sideBegin(side); i < pathway.sideEnd(); i = pathway.sideNext(side, i))
                {
                    BaseMolecule& mol = pathway.molecules().at(i);
                    switch (side)
                    {
                    case BaseReaction::REACTANT:
                        plain->addReactantCopy(mol, nullptr, nullptr);
                        break;
                    case BaseReaction::PRODUCT:
                        plain->addProductCopy(mol, nullptr, nullptr);
                        break;
                    case BaseReaction::INTERMEDIATE:
                        plain->addIntermediateCopy(mol, nullptr, nullptr);
                        break;
                    case BaseReaction::UNDEFINED:
                        plain->addUndefinedCopy(mol, nullptr, nullptr);
                        break;
                    // Only CATALYST gets here, as the other four sides in the list have their own
                    // cases.
                    default:
                        plain->addCatalystCopy(mol, nullptr, nullptr);
                        break;
                    }
                }
            for (int k = 0; k < pathway.specialConditionsCount(); k++)
            {
                // The meta index is passed on unchanged, so it keeps its meaning only while both
                // reactions hold their meta objects in the same order.
                const SpecialCondition& condition = pathway.specialCondition(k);
                plain->addSpecialCondition(condition.meta_idx, condition.bbox);
            }
            plain->sourceFormat = pathway.sourceFormat;
            return plain;
        }

        std::unique_ptr<BaseReaction> readReaction(std::string& text, bool query, bool pathway,
                                                   const LoaderOptions& options)
        {
            rapidjson::Document document;
            // Null means "not an editor document" and is no error; once the shape checks pass,
            // problems are reported by exceptions instead.
            if (!MoleculeJsonLoader::parseJson(text, document) || !document.IsObject())
                return nullptr;
            // The order of these tests matters: the iterator must be checked before it is read,
            // and HasMember may be called only on an object.
            const auto root = document.FindMember("root");
            if (root == document.MemberEnd() || !root->value.IsObject() || !root->value.HasMember("nodes"))
                return nullptr;

            // Declared before the loader, which keeps a reference to it, so it is destroyed after
            // the loader.
            DrawingUnitsOptions units;
            ReactionJsonLoader loader(document, units);
            loader.setOptions(options);
            // The pathway flag is tested first, so with both flags set the query flag has no
            // effect.
            if (pathway)
            {
                auto result = std::make_unique<PathwayReaction>();
                loader.loadReaction(*result);
                if (result->reactionsCount() > 0)
                    return result;
                // A multi-tailed arrow that joins no steps: the drawing is a plain reaction.
                return plainReactionOf(*result);
            }
            std::unique_ptr<BaseReaction> result;
            if (query)
                result = std::make_unique<QueryReaction>();
            else
                result = std::make_unique<Reaction>();
            loader.loadReaction(*result);
            return result;
        }

        // The auto loader's editor JSON step: null when the text is no editor document. The
        // molecule reader's errors stay its own; those of the other classes that the
        // drawing builds leave as this reader's.
        std::unique_ptr<BaseReaction> readReactionForAutoLoader(std::string& text, bool query, bool pathway,
                                                                const LoaderOptions& options)
        {
            // Handlers are tried from top to bottom, so the classes that pass through unchanged
            // must stand ahead of the general Exception handler, which would otherwise take those
            // derived from it.
            try
            {
                return readReaction(text, query, pathway, options);
            }
            catch (const MoleculeJsonLoader::Error&)
            {
                // A bare throw passes on the original object with its own type, so callers can
                // still catch it by class.
                throw;
            }
            catch (const ReactionMultistepDetector::Error&)
            {
                throw;
            }
            catch (const PathwayReaction::Error&)
            {
                throw;
            }
            catch (const PathwayReactionBuilder::Error&)
            {
                throw;
            }
            catch (const ReactionJsonLoader::Error&)
            {
                throw;
            }
            catch (const Exception& e)
            {
                // The message goes in as an argument, not as the format, so a percent sign in it
                // is printed as it stands.
                throw ReactionJsonLoader::Error("%s", e.message());
            }
            catch (const std::logic_error& e)
            {
                // Together with the next handler this covers the two standard error families;
                // others, such as std::bad_alloc, leave unchanged.
                throw ReactionJsonLoader::Error("%s", e.what());
            }
            catch (const std::runtime_error& e)
            {
                throw ReactionJsonLoader::Error("%s", e.what());
            }
        }
    }

    // Both target molecules are made up front, because the kind of reaction is not known until
    // loadReaction is called.
    ReactionJsonLoader::ReactionJsonLoader(rapidjson::Document& document, DrawingUnitsOptions& units)
        : _loader(std::make_unique<MoleculeJsonLoader>(document)), _units(units),
          _molecule(std::make_unique<Molecule>()), _queryMolecule(std::make_unique<QueryMolecule>())
    {
    }

    ReactionJsonLoader::~ReactionJsonLoader() = default;

    void ReactionJsonLoader::setOptions(const LoaderOptions& options)
    {
        // The flag is cleared on the loader's own copy; the caller's options stay as they were.
        _options = options;
        _options.skip_3d_stereocenters = false;
    }

    void ReactionJsonLoader::installAutoLoaderReader()
    {
        // Only a function pointer is handed over; a loader object is made later, for each document
        // that passes the shape checks.
        ReactionAutoLoader::setEditorJsonReader(&readReactionForAutoLoader);
    }

    // Reads the drawing first, then copies its meta objects to the reaction, and only then lets
    // the detector distribute the molecules. The loader is meant for one load, since the nodes are
    // moved out of its document.
    void ReactionJsonLoader::loadReaction(BaseReaction& rxn)
    {
        _loader->setOptions(_options);
        if (rxn.isQueryReaction())
            _drawing = _queryMolecule.get();
        else
            _drawing = _molecule.get();
        _loader->loadMolecule(*_drawing, true);

        rxn.sourceFormat = MoleculeJsonLoader::SOURCE_FORMAT;
        rxn.meta().clone(_drawing->meta());
        const MetaDataStorage& meta = rxn.meta();
        // Both arrow kinds count alike: one plain and two multi-tailed arrows give 3. Only a sum
        // of 0 is refused, so pluses or texts alone do not make a reaction.
        const int arrows = meta.getMetaCount(ReactionArrowObject::CID) + meta.getMetaCount(ReactionMultitailArrowObject::CID);
        if (arrows == 0)
            throw Error("No arrow in the reaction");

        ReactionMultistepDetector detector(*_drawing, _units);
        // The verdict depends on the drawing alone, not on the class of the target, so a plain
        // target can still meet the PATHWAY case.
        switch (detector.classifyDrawing())
        {
        case ReactionMultistepDetector::SINGLE_STEP:
            detector.buildSingleStepReaction(rxn);
            break;
        case ReactionMultistepDetector::MULTI_STEP:
            detector.buildMultistepReaction(rxn);
            break;
        case ReactionMultistepDetector::PATHWAY: {
            // Only a pathway can hold a pathway; any other target is refused here.
            PathwayReaction& pathway = rxn.asPathwayReaction();
            detector.buildPathwayReaction(pathway);
            // Must follow the build, which is what fills the pathway.
            pathway.copyRootSides();
            break;
        }
        // Any other verdict adds no molecules here and raises no error; the reaction keeps the
        // source format and meta objects set above.
        default:
            break;
        }
    }
}
