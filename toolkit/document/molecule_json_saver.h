// MoleculeJsonSaver: writes a molecule or query molecule as the structure editor's JSON
// document: the molecule is split into molecule nodes ("mol" + k) that "root" refers to,
// followed by its R-group nodes ("rg" + number), its haptic connections and its drawing
// objects. With a multi-step reaction detector attached (the reaction writer's use) it also
// writes the mixtures and the detected reactions of the drawing. The options are public
// fields, set between construction and saving; they keep their values from one save to the
// next.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "document/dov_version.h"
#include "molecule/monomer_naming.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/simple_text_object.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationPoll;
    class ReactionMultistepDetector;
    struct DetectedReaction;
    struct DrawingComponent;
    struct Mixture;
    struct ReactionComponent;
    class DovObjectAnnotation;
    class JsonWriter;
    class MetaDataStorage;
    class Output;
    class RGroup;
    class SGroup;
    class Superatom;
    class TGroup;
    struct Vec2f;
    struct Vec3f;

    class MoleculeJsonSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule json saver: ");

        explicit MoleculeJsonSaver(Output& output);
        // The detector is not owned and must outlive the writer.
        MoleculeJsonSaver(Output& output, ReactionMultistepDetector& detector);
        ~MoleculeJsonSaver();

        MoleculeJsonSaver(const MoleculeJsonSaver&) = delete;
        MoleculeJsonSaver& operator=(const MoleculeJsonSaver&) = delete;

        // The whole document to the output; nothing is written when saving fails.
        void saveMolecule(BaseMolecule& mol);
        // The whole document into a writer the caller made (and reads afterwards).
        void saveMolecule(BaseMolecule& mol, JsonWriter& writer);
        // Opens the document object and writes "dov_version" and "root"; mol is the working
        // copy that the node writers below are then called for.
        void saveRoot(BaseMolecule& mol, JsonWriter& writer);
        // {"$ref": "mol" + k}; records the atoms of saved molecule k.
        void saveMoleculeReference(int k, JsonWriter& writer);
        // "Monomer index: %d not found" for an atom that is no numbered template atom.
        int getMonomerNumber(int atom) const;

        // "major.minor.patch": pieces beyond the third are read and dropped, fields without a
        // piece keep their value; std::stoi's errors for pieces that are no numbers.
        static void parseFormatMode(const char* text, DOVVersion& version);
        static void saveFormatMode(DOVVersion& version, Array<char>& out);

        // One number: fixed digits when fixedPrecision is on, else the shortest double text.
        void writeFloat(JsonWriter& writer, float value);
        // {"x", "y", "z"}, each by writeFloat.
        void writePos(JsonWriter& writer, const Vec3f& pos);

        // ---------------------------------------------------------------- node content
        // "atoms", "bonds", "sgroups", "highlight", "properties" of one node, into an open object.
        void saveFragment(BaseMolecule& mol, JsonWriter& writer);
        void saveAtoms(BaseMolecule& mol, JsonWriter& writer);
        void saveBonds(BaseMolecule& mol, JsonWriter& writer);
        void saveSGroups(BaseMolecule& mol, JsonWriter& writer);
        void saveSGroup(SGroup& sgroup, JsonWriter& writer);
        // The attachment points of a monomer template's superatom, keyed by their ids.
        void saveSuperatomAttachmentPoints(Superatom& superatom, JsonWriter& writer);
        void saveHighlights(BaseMolecule& mol, JsonWriter& writer);
        void saveProperties(BaseMolecule& mol, JsonWriter& writer);
        void saveAttachmentPoint(BaseMolecule& mol, int atom, JsonWriter& writer);
        // "pyramid" of the atom's stereocentre; no writer path uses it.
        void saveStereoCenter(BaseMolecule& mol, int atom, JsonWriter& writer);
        static void saveAnnotation(JsonWriter& writer, const DovObjectAnnotation& annotation);

        // ---------------------------------------------------------------- monomer templates
        // The group as one "monomerTemplate" member ("monomerTemplate-" + its template id).
        void saveMonomerTemplate(TGroup& tgroup, JsonWriter& writer);
        // The ambiguous group as one "ambiguousMonomerTemplate" member.
        void saveAmbiguousMonomerTemplate(TGroup& tgroup, JsonWriter& writer);
        // "attachmentPoints" of the fragment's superatoms, which are then removed from it.
        void saveMonomerAttachmentPoints(TGroup& tgroup, JsonWriter& writer);

        // ---------------------------------------------------------------- R-groups, attachment groups, connections
        // The node "rg" + n, when the R-group holds anything worth writing.
        void saveRGroup(RGroup& rgroup, int n, JsonWriter& writer);
        void collectAttachmentGroups(BaseMolecule& mol);
        // (node number, position among the node's groups) of an attachment group.
        std::pair<int, int> attachmentGroupRef(int group) const;
        void saveAttachmentGroups(BaseMolecule& mol, int node, JsonWriter& writer);
        void saveHapticConnections(BaseMolecule& mol, JsonWriter& writer);
        void saveHapticEndpoint(const std::string& key, const HapticBond::Endpoint& endpoint, JsonWriter& writer);
        void saveAtomEndpoint(const std::string& key, int atom, JsonWriter& writer);
        void saveEndpoint(BaseMolecule& mol, const std::string& key, int atom, int otherAtom, JsonWriter& writer,
                          bool hydrogenBond);
        static bool hasHapticConnections(BaseMolecule& mol);

        // ---------------------------------------------------------------- drawing objects
        // One inline node per drawing object, into the open "nodes" array.
        void saveMetaData(JsonWriter& writer, const MetaDataStorage& storage);
        // Format 1: "data" with the block-and-range text, its position and corners.
        static void saveTextV1(JsonWriter& writer, const SimpleTextObject& text);
        // Format 2: box, alignment, indent, styles and paragraphs as JSON members.
        static void saveTextV2(JsonWriter& writer, const SimpleTextObject& text);
        static void saveParagraphs(JsonWriter& writer, const SimpleTextObject& text);
        static void saveParts(JsonWriter& writer, const SimpleTextObject::DOVTextParagraph& paragraph,
                              const FontStyleSet& base);
        static void saveFontStyles(JsonWriter& writer, const FontStyleSet& styles);
        static void saveAlignment(JsonWriter& writer, SimpleTextObject::TextAlignment alignment);

        // ---------------------------------------------------------------- reaction schemes
        // The members "reaction" + n of the attached detector's detected reactions.
        void saveDetectedReactions(JsonWriter& writer);
        // The content of one "reaction" + n object, into an open object: its groups of
        // several molecules and its steps. Names: "mol" + drawn component, "complexMol" +
        // mixture number, "group" + reaction component, "arrow" + step, "plus" + plus sign
        // and "text" + text position.
        static void saveDetectedReaction(JsonWriter& writer, const DetectedReaction& reaction,
                                         const std::vector<ReactionComponent>& components,
                                         const std::vector<DrawingComponent>& joined,
                                         const std::map<int, Mixture>& mixtures,
                                         const std::map<int, std::vector<int>>& stepConditions);

        // ---------------------------------------------------------------- options
        bool computeCip = false;
        bool schemeOutput = false;
        bool prettyOutput = false;
        bool fixedPrecision = false;
        // Read only with fixedPrecision; negative means the "%f" form.
        int precision = -1;
        DOVVersion version;

    private:
        struct _PairHash
        {
            size_t operator()(const std::pair<int, int>& p) const
            {
                return std::hash<long long>()((static_cast<long long>(p.first) << 32) ^ static_cast<unsigned>(p.second));
            }
        };

        void _saveAtom(BaseMolecule& mol, int atom, JsonWriter& writer);
        void _saveAtomLabel(BaseMolecule& mol, int atom, bool smarts, int code, JsonWriter& writer);
        void _saveQueryProperties(BaseMolecule& mol, int atom, bool smarts, int code, JsonWriter& writer);
        void _saveBond(BaseMolecule& mol, int bond, JsonWriter& writer);
        void _saveMonomerShapes(BaseMolecule& mol, JsonWriter& writer);
        // Template atoms and template groups: the "nodes" references, the "connections"
        // objects of the bonds that touch template atoms, the "templates" references, then
        // the monomer and template members.
        static bool _hasMonomers(BaseMolecule& mol);
        void _numberMonomers(BaseMolecule& mol, JsonWriter& writer);
        void _saveMonomerConnections(BaseMolecule& mol, JsonWriter& writer);
        void _saveTemplateRefs(BaseMolecule& mol, JsonWriter& writer);
        void _saveMonomers(BaseMolecule& mol, const MonomerTemplatesMap& templates, JsonWriter& writer);
        void _saveTemplates(BaseMolecule& mol, JsonWriter& writer);
        // {"x", "y", "z": 0} with x and y by writeFloat.
        void _writeMetaPoint(JsonWriter& writer, const Vec2f& point);
        static bool _checkAttPointOrder(BaseMolecule& mol, int rsite);

        Output& _output;
        ReactionMultistepDetector* _detector = nullptr;

        // Per save, filled by saveRoot.
        std::vector<std::unique_ptr<BaseMolecule>> _savedMolecules;
        std::vector<Array<int>> _savedMoleculeMappings;
        std::unordered_map<int, int> _atomToMoleculeNumber;
        std::map<int, int> _monomerNumbers;
        std::unordered_map<std::pair<int, int>, std::string, _PairHash> _templateAttachmentIds;
        std::vector<std::vector<int>> _savedAttachmentGroups;

        // Set by saveFragment for the node being written.
        bool _query = false;
        // Stops long writes when the thread's cancellation handler asks; made per save.
        std::unique_ptr<CancellationPoll> _poll;

        void _pollCancellation();
    };
}
