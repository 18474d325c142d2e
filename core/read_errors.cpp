/*
 * Runs a caller's read or check and sorts what it throws into errors that mean a bad structure and
 * everything else. The common list of handlers sits innermost and the molecule or reaction list
 * wraps it, so an exception the inner try does not take travels out to the outer one.
 * catchReadErrors picks the wrapper by kind and lets unlisted exceptions go on to its caller;
 * checkStructure puts a last net round it, so that those end as a message too. The functions share
 * no state but the caller's message array, which is written when something is caught.
 */
#include "read_errors.h"

#include "base/scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_loader.h"
#include "cdx/cdx_element.h"
#include "cdx/cdx_property.h"
#include "cdx/cdxml_element.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/cdxml_property.h"
#include "cdx/cdxml_reader.h"
#include "cdx/molecule_cdxml_loader.h"
#include "cdx/reaction_cdxml_loader.h"
#include "document/molecule_json_loader.h"
#include "document/reaction_json_loader.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_loader.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "formats/rxnfile_loader.h"
#include "formats/smiles_loader.h"
#include "graph/embedding_enumerator.h"
#include "graph/graph.h"
#include "graph/skew_symmetric_network.h"
#include "molecule/base_molecule.h"
#include "molecule/dearomatizations_groups.h"
#include "molecule/element.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction/reaction.h"
#include "reaction/schemes/pathway_reaction.h"
#include "reaction/schemes/pathway_reaction_builder.h"
#include "reaction/schemes/reaction_multistep_detector.h"
#include "search/molecule_pi_systems_matcher.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        void copyMessage(const Exception& e, Array<char>& message)
        {
            // The text has to be copied because the exception object ends with its handler. The
            // true asks for the closing zero, so that the array can be read as a C string.
            message.readString(e.message(), true);
        }

        // The errors of the readers and the checks that molecules and reactions share:
        // the Molfile, SMILES, editor JSON and CDX/CDXML readers, the molecule model, and
        // the searches and time limits a read runs into.
        bool catchCommonReadErrors(const std::function<void()>& op, Array<char>& message)
        {
            // A class added to this list counts as a bad structure for molecules and reactions
            // alike; one that concerns a single kind belongs in that kind's list below.
            try
            {
                // Nothing is rolled back when op throws, so an object it was filling may be left
                // half done. On success message is not touched and still holds whatever it held
                // before.
                op();
                return true;
            }
            catch (const Scanner::Error& e) { copyMessage(e, message); }
            catch (const MolfileLoader::Error& e) { copyMessage(e, message); }
            catch (const Element::Error& e) { copyMessage(e, message); }
            catch (const Graph::Error& e) { copyMessage(e, message); }
            catch (const MoleculeStereocenters::Error& e) { copyMessage(e, message); }
            catch (const MoleculeCisTrans::Error& e) { copyMessage(e, message); }
            catch (const SmilesLoader::Error& e) { copyMessage(e, message); }
            catch (const BaseMolecule::Error& e) { copyMessage(e, message); }
            catch (const MoleculeJsonLoader::Error& e) { copyMessage(e, message); }
            catch (const MoleculeCdxmlLoader::Error& e) { copyMessage(e, message); }
            catch (const CDXElement::Error& e) { copyMessage(e, message); }
            catch (const CDXProperty::Error& e) { copyMessage(e, message); }
            catch (const CDXMLReader::Error& e) { copyMessage(e, message); }
            catch (const CDXMLElement::Error& e) { copyMessage(e, message); }
            catch (const CDXMLProperty::Error& e) { copyMessage(e, message); }
            catch (const cdxwalk::CancelledError& e) { copyMessage(e, message); }
            catch (const EmbeddingEnumerator::TimeoutException& e) { copyMessage(e, message); }
            catch (const DearomatizationsGroups::Error& e) { copyMessage(e, message); }
            catch (const MoleculePiSystemsMatcher::Error& e) { copyMessage(e, message); }
            catch (const SkewSymmetricNetwork::Error& e) { copyMessage(e, message); }
            // Reached only through a handler, since the try block returns on success; an exception
            // without a handler here leaves the function before this line.
            return false;
        }

        // Every handler copies the message alike, so which of the nested handlers takes an
        // error (where its class derives from another caught one) does not matter.
        bool catchMoleculeReadErrors(const std::function<void()>& op, Array<char>& message)
        {
            try
            {
                // A false from the inner call is passed on as it is, its message already copied.
                // The handlers below see only what the common list let through.
                return catchCommonReadErrors(op, message);
            }
            catch (const MoleculeAutoLoader::Error& e) { copyMessage(e, message); }
            // Sequences: the reader, and the document and templates it builds.
            catch (const SequenceLoader::Error& e) { copyMessage(e, message); }
            catch (const DovDocument::Error& e) { copyMessage(e, message); }
            catch (const DovBaseMonomer::Error& e) { copyMessage(e, message); }
            catch (const MonomerTemplateLibrary::Error& e) { copyMessage(e, message); }
            catch (const MonomerTemplate::Error& e) { copyMessage(e, message); }
            catch (const MonomerGroupTemplate::Error& e) { copyMessage(e, message); }
            return false;
        }

        // An error listed only for molecules is not taken here unless its class derives from a
        // listed one; it leaves as an unlisted exception, just as a reaction-only error does on
        // the molecule path.
        bool catchReactionReadErrors(const std::function<void()>& op, Array<char>& message)
        {
            try
            {
                return catchCommonReadErrors(op, message);
            }
            catch (const RxnfileLoader::Error& e) { copyMessage(e, message); }
            catch (const RSmilesLoader::Error& e) { copyMessage(e, message); }
            catch (const Reaction::Error& e) { copyMessage(e, message); }
            catch (const ReactionAutoLoader::Error& e) { copyMessage(e, message); }
            // Editor JSON reactions: the drawing's reader, the detector and the pathways
            // that it and the RD-file reader build.
            catch (const ReactionJsonLoader::Error& e) { copyMessage(e, message); }
            catch (const ReactionMultistepDetector::Error& e) { copyMessage(e, message); }
            catch (const PathwayReaction::Error& e) { copyMessage(e, message); }
            catch (const PathwayReactionBuilder::Error& e) { copyMessage(e, message); }
            catch (const ReactionCdxmlLoader::Error& e) { copyMessage(e, message); }
            return false;
        }
    }

    bool catchReadErrors(StructureKind kind, const std::function<void()>& op, Array<char>& message)
    {
        // Every value other than MOLECULE falls to the reaction list, so a further kind would need
        // a branch of its own here.
        if (kind == StructureKind::MOLECULE)
            return catchMoleculeReadErrors(op, message);
        return catchReactionReadErrors(op, message);
    }

    bool checkStructure(StructureKind kind, const std::function<void()>& op, Array<char>& message)
    {
        try
        {
            // The result is turned round: catchReadErrors says true when op ran through, while
            // here true means there is a message to show. If op throws an Element::Error, the call
            // gives false, this returns true, and the message stays without a suffix because the
            // handlers below are not entered.
            return !catchReadErrors(kind, op, message);
        }
        catch (const Exception& e)
        {
            // The closing zero is left to the second call; written here, it would end the C string
            // before the suffix. An error text "x" comes out as "x INTERNAL ERROR".
            message.readString(e.message(), false);
            message.appendString(" INTERNAL ERROR", true);
        }
        catch (...)
        {
            // An exception not derived from the toolkit's Exception, such as std::bad_alloc, has
            // no message() to copy, so a fixed text is used.
            message.readString("INTERNAL UNKNOWN ERROR", true);
        }
        return true;
    }
}
