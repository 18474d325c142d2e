// MoleculeCdxmlLoader: builds one molecule from a binary CDX or an XML CDXML drawing by
// walking the document's element tree, with the drawing's texts, arrows, shapes and
// pictures kept as meta objects. The molecule auto loader calls it for a whole document;
// the reaction loader calls it once per element of a reaction step.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/exception.h"
#include "base/rect2f.h"
#include "cdx/cdx_record_list.h"
#include "cdx/cdxml_loader_records.h"
#include "formats/loader_options.h"
#include "molecule/simple_text_object.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class BaseCDXElement;
    class BaseCDXProperty;
    class BaseMolecule;
    class CancellationPoll;
    class Molecule;
    class QueryMolecule;
    class Scanner;

    // Of the LoaderOptions members it takes those that copyStereocentersOptions copies.
    class MoleculeCdxmlLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CDXML loader: ");

        // Input-driven nesting (groups, fragments inside nodes) deeper than this fails.
        static constexpr int MAX_NESTING = 100;
        // A multiple group is expanded into at most this many copies of its unit.
        static constexpr int MAX_REPEAT_COUNT = 1000;
        // ... and into no more atoms than this in all.
        static constexpr int MAX_EXPANDED_ATOMS = 200000;
        // R-group numbers a molecule can hold.
        static constexpr int MAX_RGROUP = 32;
        static constexpr int MAX_ISOTOPE = 999;

        // The scanner is positioned where the document starts (for binary CDX behind the
        // 22-byte header); with rootOnly the root element is loaded as the only object.
        MoleculeCdxmlLoader(Scanner& scanner, bool binary, bool rootOnly = false);
        ~MoleculeCdxmlLoader();

        MoleculeCdxmlLoader(const MoleculeCdxmlLoader&) = delete;
        MoleculeCdxmlLoader& operator=(const MoleculeCdxmlLoader&) = delete;

        // The whole document into the molecule (cleared first). Without acceptArrows a
        // document with arrows and a reaction scheme is refused.
        void loadMolecule(BaseMolecule& mol, bool acceptArrows = false);
        // One element of a document read elsewhere, as if it were the page's only object.
        void loadMoleculeFromElement(BaseMolecule& mol, BaseCDXElement& element);
        // Object id of each node to the atom made from it, for the last build.
        std::unordered_map<CdxId, int> atomIdMap() const;
        // An S-group from one bracketedgroup element, over atoms of an already built molecule.
        void applyBracketedGroup(BaseMolecule& mol, BaseCDXElement& element,
                                 const std::unordered_map<CdxId, int>& atomIds);

        // Document level: the root's properties (bounding box, bond length, binary colour
        // table), the root's children (pages, CDXML colour and font tables).
        void applyDocumentProperties(BaseCDXProperty& first);
        void loadRootChildren(BaseCDXElement& root);
        void loadColorTable(BaseCDXElement& colortable);
        void loadFontTable(BaseCDXElement& fonttable);

        // Installs the CDX and CDXML readers of the molecule and reaction auto loaders.
        static void installAutoLoaderReaders();

        // Options, set between construction and loading (copyStereocentersOptions).
        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::valence_mode;

    private:
        // Walks an element sequence: single stops after the first element; holder is the
        // index of the node whose children these are (a node that holds a nested
        // fragment), NO_HOLDER elsewhere; schemeSeen, when given, is set if the sequence
        // itself holds a scheme element.
        static constexpr long NO_HOLDER = -1;
        void _dispatchElements(BaseCDXElement& first, bool single, long holder, bool* schemeSeen = nullptr);
        void _resetState(BaseMolecule& mol);
        void _applyDocumentProperty(const std::string& name, BaseCDXProperty& property);
        void _buildMolecule(BaseMolecule& mol);
        void _poll();

        // Nodes.
        void _onNode(BaseCDXElement& element);
        void _readNodeProperties(CdxNodeRecord& node, BaseCDXElement& element);
        void _readConnectionOrder(BaseCDXElement& fragment, long holder);
        void _loadAlternativeGroup(BaseCDXElement& element);
        void _createAtom(const CdxNodeRecord& node);
        void _createAttachmentGroups(BaseMolecule& mol);
        void _createAtomsAndBonds(BaseMolecule& mol, const std::vector<int>& atomNodes);
        void _joinBond(const CdxBondRecord& bond);
        // A bond between a connection point and an atom: the atom becomes the inner atom of
        // every connection through that point. Other bonds change nothing.
        void _markConnectionPoint(const CdxBondRecord& bond);
        // The nested atom of a fragment-like node that a bond from outside reaches: its
        // connection point's atom, else the nested atom nearest the outer end.
        int _innerAtom(CdxNodeRecord& node, const CdxBondRecord& bond, const Vec3f& outer, int fallbackNumber);
        bool _isFragmentLike(const CdxNodeRecord& node) const;
        CdxNodeRecord& _nodeById(CdxId id);

        // Bonds, stereo, brackets.
        void _readBondProperties(CdxBondRecord& bond, BaseCDXElement& element);
        void _readBracketProperties(CdxBracketRecord& bracket, BaseCDXElement& element);
        // Every bond names nodes of the drawing.
        void _checkBondEnds();
        // The bonds of each fragment-like node paired with its connection points.
        void _pairConnections();
        void _pairConnectionsOf(CdxNodeRecord& node, const std::vector<CdxId>& bonds);
        bool _tryHapticBond(BaseMolecule& mol, const CdxBondRecord& bond);
        void _createBond(const CdxBondRecord& bond, int beginAtom, int endAtom);
        void _createBracketGroup(BaseMolecule& mol, const CdxBracketRecord& bracket);
        void _completeBracketGroup(BaseMolecule& mol, int sgroupIndex, CdxId bracketId,
                                   const std::unordered_set<int>& atoms);
        void _expandMultipleGroup(BaseMolecule& mol, int sgroupIndex, CdxId bracketId, int crossing, int c1, int i1,
                                  int c2, int i2);
        void _buildStereo(BaseMolecule& mol);

        // Texts, graphics, arrows, pictures.
        void _onText(BaseCDXElement& element, int fragmentStart, bool insideNode);
        void _onGraphic(BaseCDXElement& element);
        void _onArrow(BaseCDXElement& element);
        void _onEmbeddedObject(BaseCDXElement& element);
        void _addMetaObjects(BaseMolecule& mol);

        // Document point to molecule point: shifted by the document box when there is one,
        // then 30 document units to one molecule unit, y and z flipped.
        Vec2f _convertPoint(float x, float y) const;
        Vec3f _convertPoint(float x, float y, float z) const;
        // "x y" or "x y z"; fewer than two numbers fail with message.
        Vec3f _readPoint3(const std::string& value, const char* message) const;
        // Four numbers as two converted corners; any other count fails.
        void _readBox(const std::string& value, Vec2f& first, Vec2f& second) const;

        Rect2f _document_box;
        int _bond_length = 0;
        // Records are large: growing the list moves none of them.
        CdxRecordList<CdxNodeRecord> _nodes;
        std::vector<CdxBondRecord> _bonds;
        std::vector<CdxBracketRecord> _brackets;
        std::vector<SimpleTextObject> _texts;
        std::map<int, std::string> _fonts;
        std::vector<uint32_t> _colors;
        Molecule* _molecule = nullptr;
        QueryMolecule* _query_molecule = nullptr;
        BaseMolecule* _target = nullptr;
        std::unordered_map<CdxId, int> _atom_by_id;
        std::unordered_map<CdxId, size_t> _node_by_id;
        std::unordered_map<CdxId, size_t> _bond_by_id;
        // The drawing's bond id of each bond made, by bond index (for messages).
        std::vector<CdxId> _bond_ids;
        std::vector<int> _fragment_nodes;
        // Connection point id to the connections (node index, entry) that use it.
        std::unordered_map<CdxId, std::vector<std::pair<size_t, size_t>>> _connections_by_point;
        std::vector<int> _attachment_nodes;
        std::unordered_map<CdxId, int> _group_by_node_id;
        std::vector<Vec2f> _pluses;
        std::unordered_map<CdxId, CdxArrowElementRecord> _arrow_elements;
        // Insertion order of _arrow_elements, so that the arrows come out in document order.
        std::vector<CdxId> _arrow_element_order;
        std::vector<CdxArrowRecord> _arrows;
        std::unordered_set<CdxId> _superseded_arrow_ids;
        std::vector<CdxPictureRecord> _pictures;
        std::vector<CdxGraphicRecord> _graphics;
        std::vector<CdxEnhancedStereoRecord> _enhanced_stereo;
        Scanner& _scanner;
        bool _is_binary;
        bool _root_only;
        bool _has_document_box = false;
        bool _has_scheme = false;
        int _depth = 0;
        std::unique_ptr<CancellationPoll> _cancellation;
    };
}
