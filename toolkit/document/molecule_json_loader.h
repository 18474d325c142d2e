// MoleculeJsonLoader: reads a structure editor JSON document ("dov") into one molecule or
// query molecule: every molecule node is merged into it, R-group nodes become its R-groups
// and haptic connections its haptic bonds. The molecule auto loader, the reaction reader
// and the editor document read molecules through this class.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

#include "base/array.h"
#include "base/exception.h"
#include "formats/loader_options.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/transformation.h"

namespace velmor
{
    class BaseMolecule;
    class MetaDataStorage;
    class Molecule;
    class QueryMolecule;
    class Scanner;
    class SGroup;
    class Superatom;

    class MoleculeJsonLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule json loader: ");

        // Editor documents nest a handful of levels; the cap keeps a hostile text from
        // building a tree whose copies and walks recurse without bound.
        static constexpr int MAX_NESTING_DEPTH = 256;
        // R-sites name R-groups 1 to 32 only.
        static constexpr int MAX_RGROUP_NUMBER = 32;
        // A multiple group is expanded into copies of its unit: past these bounds the
        // document is refused rather than grown.
        static constexpr int MAX_MULTIPLIER = 1000;
        static constexpr int MAX_EXPANDED_ATOMS = 100000;
        // The molecule's source-format code for editor JSON.
        static constexpr int SOURCE_FORMAT = 10;

        // One stereo label of an atom: the stereocentre type and enhanced-stereo group that
        // the label asks for, applied once the centres are built from the wedges.
        struct StereoLabel
        {
            int atom;
            int type;
            int group;
        };

        // Sorts the caller's document, moving the nodes out of it (the document keeps nulls
        // in their place); the document must outlive the loader.
        explicit MoleculeJsonLoader(rapidjson::Document& document);
        // nodes: an array of molecule node objects, read as the document's molecule nodes;
        // the array's document must outlive the loader.
        explicit MoleculeJsonLoader(rapidjson::Value& nodes);
        // Reads the rest of the scanner as one document. Text that is no editor document
        // is reported by loadMolecule ("Invalid JSON input").
        explicit MoleculeJsonLoader(Scanner& scanner);
        ~MoleculeJsonLoader();

        MoleculeJsonLoader(const MoleculeJsonLoader&) = delete;
        MoleculeJsonLoader& operator=(const MoleculeJsonLoader&) = delete;

        void setOptions(const LoaderOptions& options);
        LoaderOptions getOptions() const;
        bool isParsed() const;

        // Adds the document to mol (callers pass an empty one); mol's class decides whether
        // everything is read as a query. One call per loader.
        void loadMolecule(BaseMolecule& mol, bool allowArrows = false);

        // Parses text in place into document, with the nesting bound: the document's strings
        // point into text, which must outlive it. False when the text is no JSON.
        static bool parseJson(std::string& text, rapidjson::Document& document);

        // One "monomerTemplate" object into a new template group of mol (its structure read
        // as a molecule node into the group's fragment); returns the group's pool index.
        static int parseMonomerTemplate(const rapidjson::Value& value, BaseMolecule& mol,
                                        const StereocentersOptions& options);
        // One "ambiguousMonomerTemplate" object into a new ambiguous template group of mol;
        // its first option must name a template of the loaded document.
        void parseAmbiguousMonomerTemplate(const rapidjson::Value& value, BaseMolecule& mol);
        // A "transformation" object: "rotate", "shift" {"x", "y"} and "flip", each optional.
        static Transformation parseTransformation(const rapidjson::Value& value);
        // The "class" text, else "classHELM" ("PEPTIDE" as "AA"), else "CHEM".
        static std::string monomerTemplateClass(const rapidjson::Value& value);
        // The class as template groups write it ("AminoAcid" -> "AA", "Sugar" -> "SUGAR").
        static std::string monomerMolClass(const std::string& monomerClass);

        // Lets the molecule auto loader, which sits below this area, read editor JSON.
        static void installAutoLoaderReader();

        // Not 0: every absolute stereocentre built from the wedges becomes a centre of this
        // type in group 1 (stereo labels still apply afterwards).
        int absolute_stereo_override = 0;

    private:
        struct Nodes;

        void _parse(Scanner& scanner);
        void _parseDov(rapidjson::Document& document);
        void _loadNode(int index, rapidjson::Value& node, BaseMolecule& mol);
        void _loadRGroups(BaseMolecule& mol);
        void _loadConnections(BaseMolecule& mol, bool haptic);
        void _buildStereo(BaseMolecule& mol, Array<int>& sensibleDirections);
        void _loadMetaObjects(MetaDataStorage& storage);
        void _loadAnnotation(BaseMolecule& mol);
        void _loadTemplates(BaseMolecule& mol);
        void _loadMonomers(BaseMolecule& mol);
        void _loadMonomerShapes(BaseMolecule& mol);
        int _connectionEnd(const rapidjson::Value& endpoint, std::string& attachmentPoint);
        void _applyStereoLabels(BaseMolecule& mol);
        void _checkBondDirections(BaseMolecule& mol, const Array<int>& sensibleDirections);

        // Node content (the node being read is _pmol or _qmol).
        void _parseAtoms(const rapidjson::Value& atoms, BaseMolecule& mol, std::vector<StereoLabel>& labels);
        void _parseAtomQueryProperties(const rapidjson::Value& properties, int atom);
        void _parseAtomCounts(BaseMolecule& mol);
        int _addAtomToMoleculeQuery(const char* label, int number, int charge, int valence, int radical,
                                    int isotope);
        void _parseBonds(const rapidjson::Value& bonds, BaseMolecule& mol);
        void _validateMoleculeBond(int type);
        void _parseSGroups(const rapidjson::Value& sgroups, BaseMolecule& mol);
        void _readSGroupKeys(const rapidjson::Value& entry, SGroup& group, BaseMolecule& mol);
        void _handleSGroup(int index, BaseMolecule& mol);
        void _parseHighlight(const rapidjson::Value& highlight, BaseMolecule& mol);
        void _parseProperties(const rapidjson::Value& properties, BaseMolecule& mol);
        void _setStereoFlagPosition(const rapidjson::Value& position, int node, BaseMolecule& target);
        std::map<std::string, int> _parseAttachmentGroups(const rapidjson::Value& groups, BaseMolecule& target,
                                                          const Array<int>& mapping);
        void _loadHapticConnection(const rapidjson::Value& connection, BaseMolecule& target);
        HapticBond::Endpoint _resolveHapticEndpoint(const rapidjson::Value& endpoint);

        // Query-only features on a plain molecule: dropped with tolerate_query_features,
        // else an error with the message.
        bool _queryFeatureDropped(const char* message);

        LoaderOptions _options;
        bool _parsed = false;
        std::unique_ptr<Nodes> _nodes;

        Molecule* _pmol = nullptr;
        QueryMolecule* _qmol = nullptr;
        std::vector<StereoLabel> _enhancedStereo;
        int _componentCount = 0;
        // Atoms of the node being read whose ring-bond or substituent count is "as drawn":
        // the count is taken once the node's bonds are read.
        std::vector<int> _ringBondsAsDrawn;
        std::vector<int> _substituentsAsDrawn;
        std::vector<int> _hCounts;

        // Per molecule node of the current load: node atom -> target atom, and attachment
        // group id -> group index of the target.
        std::vector<Array<int>> _mappings;
        std::vector<std::map<std::string, int>> _attachmentGroupIds;
        // Monomer id -> its template atom (first wins).
        std::map<int, int> _monomerAtoms;
    };
}
