// BaseMolecule: the abstract molecule of the toolkit, a Graph whose vertices are atoms
// and whose edges are bonds, owning everything attached to a structure (coordinates,
// stereo stores, S-/R-/T-groups, template atoms, attachment points, haptic bonds,
// highlighting, CIP labels, annotations). Molecule and QueryMolecule derive from it and
// keep the element-level atom and bond data; every loader, saver and matcher takes one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/obj_pool.h"
#include "base/ptr_array.h"
#include "base/properties_map.h"
#include "base/ptr_reusable_pool.h"
#include "base/rect2f.h"
#include "base/red_black_tree.h"
#include "base/reusable.h"
#include "base/string_pool.h"
#include "base/vec2f.h"
#include "base/vec3f.h"
#include "graph/graph.h"
#include "molecule/affine_transformation.h"
#include "molecule/cip_desc.h"
#include "molecule/dov_annotation.h"
#include "molecule/meta_data_storage.h"
#include "molecule/molecule_allene_stereo.h"
#include "molecule/molecule_attachment_groups.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"
#include "molecule/transformation.h"

namespace velmor
{
    class DovMonomerShape;
    class Filter;
    class Molecule;
    class MonomerTemplateLibrary;
    class MultipleGroup;
    class QueryMolecule;
    class SGroup;
    class Superatom;
    class TGroup;
    struct AromaticityOptions;

    // How a template atom is drawn.
    enum class DisplayOption : int
    {
        Undefined = -1,
        Expanded = 0,
        Contracted = 1
    };

    class BaseMolecule : public Graph
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule: ");

        // Skip flags of the merge, clone and submolecule operations (0 copies everything).
        // Subclasses may read further bits in their _mergeWithSubmolecule.
        enum
        {
            OMIT_CIS_TRANS = 1,
            OMIT_STEREOCENTERS = 2,
            OMIT_XYZ = 4,
            OMIT_ATTACHMENT_POINTS = 16,
            OMIT_TGROUPS = 32,
            OMIT_TEMPLATE_ATTACHMENT_POINTS = 64,
            OMIT_RGROUPS = 128,
            OMIT_ATTACHMENT_GROUPS = 256,
            OMIT_HAPTIC_BONDS = 512
        };

        // Which atoms count with a label box in the label-aware bounding boxes; any other
        // value behaves as LABEL_MODE_TERMINAL.
        enum LABEL_MODE
        {
            LABEL_MODE_ISOLATED = 0, // only atoms without bonds
            LABEL_MODE_HETERO = 1,   // all but plain carbons with bonds (straight-line carbons count)
            LABEL_MODE_TERMINAL = 2, // as HETERO, plus terminal plain carbons
            LABEL_MODE_ALL = 3
        };

        // Haptic bond types.
        enum
        {
            HAPTIC_ATTACH_ALL = 1009,
            HAPTIC_ATTACH_ANY = 1010
        };

        // An attachment point of a template atom: the atom outside the template atom that
        // the point connects to, and the point's name ("Al", "Br", "Cx", ...; NUL counted).
        class TemplateAttPoint : public Reusable
        {
        public:
            void reuse() override;

            int templateAtom = 0;
            int destination = 0;
            Array<char> id;
        };

        // The data of one template atom (a monomer standing in for a whole fragment).
        class _TemplateOccurrence : public Reusable
        {
        public:
            // One entry of the occurrence's small record list (copied, never read here).
            struct OrderEntry
            {
                int first;
                int second;
            };

            _TemplateOccurrence();
            _TemplateOccurrence(const _TemplateOccurrence& other);
            // Copies every field (the transformation as a value).
            _TemplateOccurrence& operator=(const _TemplateOccurrence& other);

            void reuse() override;

            int nameIdx = -1;     // into templateNames
            int classIdx = -1;    // into templateClasses
            int seqId = -1;
            int templateIdx = -1; // TGroup index; -1: found by name and class
            Array<char> seqName;  // NUL-terminated, empty when unset
            DisplayOption displayOption = DisplayOption::Undefined;
            Array<OrderEntry> order;
            Transformation transform;
        };

        BaseMolecule();
        ~BaseMolecule() override;

        // ---------------------------------------------------------------- virtual interface
        void reuse() override;
        void clear() override;

        virtual Molecule& asMolecule();
        virtual QueryMolecule& asQueryMolecule();
        virtual bool isQueryMolecule();

        // A new empty molecule of the same concrete class.
        virtual std::unique_ptr<BaseMolecule> neu() const = 0;

        virtual int getAtomNumber(int atom) = 0;
        virtual int getAtomCharge(int atom) = 0;
        virtual int getAtomIsotope(int atom) = 0;
        virtual int getAtomRadical(int atom) = 0;
        virtual int getAtomAromaticity(int atom) = 0;
        virtual int getExplicitValence(int atom) = 0;
        virtual int getAtomValence(int atom) = 0;
        virtual int getAtomSubstCount(int atom) = 0;
        virtual int getAtomRingBondsCount(int atom) = 0;
        virtual int getAtomConnectivity(int atom) = 0;

        virtual void setExplicitValence(int atom, int valence);

        virtual int getAtomMaxH(int atom) = 0;
        virtual int getAtomMinH(int atom) = 0;
        virtual int getAtomTotalH(int atom) = 0;

        virtual bool isPseudoAtom(int atom) = 0;
        virtual const char* getPseudoAtom(int atom) = 0;

        virtual int addTemplateAtom(const char* name) = 0;
        virtual bool isTemplateAtom(int atom) const = 0;
        virtual int getTemplateAtomOccurrence(int atom) const = 0;

        virtual bool isRSite(int atom) = 0;
        // Bit k set: R-group k + 1 may sit on the R-site.
        virtual unsigned getRSiteBits(int atom) = 0;
        virtual void allowRGroupOnRSite(int atom, int rgroup) = 0;

        virtual bool isSaturatedAtom(int atom) = 0;

        virtual int getBondOrder(int bond) const = 0;
        virtual int getBondTopology(int bond) = 0;

        virtual bool atomNumberBelongs(int atom, const int* numbers, int count) = 0;
        virtual bool possibleAtomNumber(int atom, int number) = 0;
        virtual bool possibleAtomNumberAndCharge(int atom, int number, int charge) = 0;
        virtual bool possibleAtomNumberAndIsotope(int atom, int number, int isotope) = 0;
        virtual bool possibleAtomIsotope(int atom, int isotope) = 0;
        virtual bool possibleAtomCharge(int atom, int charge) = 0;

        virtual void getAtomDescription(int atom, Array<char>& description) = 0;
        virtual void getBondDescription(int bond, Array<char>& description) = 0;

        virtual bool possibleBondOrder(int bond, int order) = 0;
        virtual bool bondStereoCare(int bond) = 0;

        virtual bool aromatize(const AromaticityOptions& options) = 0;
        virtual bool dearomatize(const AromaticityOptions& options) = 0;

        virtual int addAtom(int label) = 0;
        virtual int addBond(int beg, int end, int order) = 0;
        virtual int addBond_Silent(int beg, int end, int order) = 0;

        // Puts a just-unfolded hydrogen into the atom's query component (queries only).
        virtual void registerUnfoldedHydrogenQueryComponent(int atom, int hydrogen);

        // With noThrow, 0 instead of an error for an impossible valence.
        virtual int getImplicitH(int atom, bool noThrow) = 0;
        virtual void setImplicitH(int atom, int count) = 0;

        // Bit 0 of flags: drop the atom's stereocentre and the parities of its cis-trans
        // bonds when they are no longer possible.
        virtual void invalidateAtom(int atom, int flags);

        // Constraint questions of query molecules, which keep a constraint tree per atom
        // and bond; a plain molecule has no trees, so its answers are false and -1.
        virtual bool hasAtomChargeConstraint(int atom);
        virtual bool hasAtomRadicalConstraint(int atom);
        virtual bool hasAtomIsotopeConstraint(int atom);
        // The implicit-hydrogen count the atom's tree makes sure, else -1.
        virtual int getSureImplicitH(int atom);

        // Whether the bond may be aromatic; on a plain molecule, whether it is (order 4).
        virtual bool possibleAromaticBond(int bond);
        // Whether the atom may be a nitrogen with charge 0.
        virtual bool possibleNitrogenV5(int atom);
        // Makes the bond one of exactly that order: Molecule::setBondOrder on a plain
        // molecule; on a query a new tree holding only that bond order.
        virtual void replaceBondOrder(int bond, int order, bool keepConnectivity);

        // ---------------------------------------------------------------- coordinates
        Vec3f& getAtomXyz(int atom);
        const Vec3f& getAtomXyz(int atom) const;
        // Neither changes haveXyz.
        void setAtomXyz(int atom, const Vec3f& position);
        void setAtomXyz(int atom, float x, float y, float z);
        void clearXyz();

        static bool hasCoord(BaseMolecule& molecule);
        static bool hasZCoord(BaseMolecule& molecule);

        // ---------------------------------------------------------------- small operations
        int getAtomRadical_NoThrow(int atom, int fallback);
        int getAtomValence_NoThrow(int atom, int fallback);
        int possibleAtomTotalH(int atom, int count);

        // -1 when the electrons cannot fill the bonds; lonePairs may be null.
        static int getVacantPiOrbitals(int group, int charge, int radical, int connectivity, int* lonePairs);

        // Creates molecules of model's dynamic type through model.neu(); model must
        // outlive the factory.
        static PtrReusablePool<BaseMolecule>::Factory poolFactoryLike(const BaseMolecule& model);

        void clearSGroups();
        bool hasBondsOutsideTheGraph(int atom) const;

        Array<int>& getAAMArray();
        Array<int>& getInversionArray();
        Array<int>& getExactChangeArray();
        Array<int>& getReactingCenterArray();
        const std::map<int, DovObjectAnnotation>& getBondAnnotations() const;
        MetaDataStorage& meta();
        RedBlackObjMap<int, PropertiesMap>& properties();
        const std::optional<DovAnnotation>& annotation() const;
        DovAnnotation& addAnnotation();

        // ---------------------------------------------------------------- edit revision, flags
        void updateEditRevision()
        {
            editRevision++;
        }
        int getEditRevision() const;

        int getChiralFlag() const;
        void setChiralFlag(int flag);

        // ---------------------------------------------------------------- CIP labels
        void clearCIP();
        // Labels the stereo elements with CIP descriptors; a second call on a labelled molecule
        // leaves the labels and clears the flag, as the calculator reports nothing new.
        void addCIP();
        // Both fail with "insert(): key already present" for an index that has a label.
        void setAtomCIP(int atom, CIPDesc desc);
        void setBondCIP(int bond, CIPDesc desc);
        CIPDesc getAtomCIP(int atom) const;
        CIPDesc getBondCIP(int bond) const;
        bool getShowAtomCIP(int atom) const;

        // ---------------------------------------------------------------- highlighting, selection
        bool isAtomHighlighted(int atom) const;
        bool isBondHighlighted(int bond) const;
        bool isAtomSelected(int atom) const;
        bool isBondSelected(int bond) const;

        void highlightAtom(int atom);
        void highlightBond(int bond);
        void selectAtom(int atom);
        void selectBond(int bond);
        void unhighlightAtom(int atom);
        void unhighlightBond(int bond);
        void unselectAtom(int atom);
        void unselectBond(int bond);
        void unselectAll();

        // Highlights the images of sub's atoms and of the bonds between them; with entire
        // false only those highlighted in sub. mapping is indexed by sub's atoms.
        void highlightSubmolecule(BaseMolecule& sub, const int* mapping, bool entire);

        // ---------------------------------------------------------------- stereo flags, wedges
        // The first position stored under an index stays.
        void setStereoFlagPosition(int index, const Vec3f& position);
        bool getStereoFlagPosition(int index, Vec3f& position) const;

        // Drawn wedge kind; 0 beyond the stored range.
        int getBondDirection(int bond) const;
        void setBondDirection(int bond, int direction);

        // ---------------------------------------------------------------- stereo delegation
        void buildOnSubmoleculeStereocenters(const BaseMolecule& sub, int* mapping);
        void buildOnSubmoleculeCisTrans(BaseMolecule& sub, int* mapping);
        void buildOnSubmoleculeAlleneStereo(BaseMolecule& sub, int* mapping);
        void removeAtomsStereocenters(const Array<int>& indices);
        void removeBondsStereocenters(const Array<int>& indices);
        void removeAtomsAlleneStereo(const Array<int>& indices);
        void removeBondsAlleneStereo(const Array<int>& indices);

        // ---------------------------------------------------------------- annotations (molecule_annotations.cpp)
        // The filter runs over atom (bond) indices; the revision is bumped once more at the end.
        void highlightAtoms(const Filter& filter);
        void highlightBonds(const Filter& filter);
        void selectAtoms(const Filter& filter);
        void selectBonds(const Filter& filter);
        void selectSubmolecule(BaseMolecule& sub, const int* mapping, bool entire);
        void unhighlightAll();
        int countHighlightedAtoms();
        int countHighlightedBonds();
        int countSelectedAtoms();
        int countSelectedBonds();
        bool hasHighlighting();
        bool hasSelection();
        void getAtomSelection(std::set<int>& atoms);

        void setShowAtomCIP(int atom, bool show);
        int countStereoFlags() const;
        // The direction of the bond a-b as seen from a: 0 unless a is its begin atom.
        int getBondDirection2(int a, int b) const;
        void clearBondDirections();
        bool isChiral();

        // ---------------------------------------------------------------- symbols, codes, geometry (molecule_codes.cpp)
        void getAtomSymbol(int atom, Array<char>& symbol);
        int atomCode(int atom);
        int bondCode(int bond);
        // Every attachment order listing the atom, once per position, orders ascending.
        void getAttachmentIndicesForAtom(int atom, Array<int>& orders) const;
        int countSGroups();
        void getAtomsCenterPoint(const Array<int>& atoms, Vec2f& point) const;
        void getAtomsCenterPoint(Vec2f& point) const;
        void getSGroupAtomsCenterPoint(SGroup& sgroup, Vec2f& point) const;
        void setAtomsCenterPoint(const Vec2f& point);
        void scale(const Vec2f& centre, float factor);
        float getBondsMeanLength() const;

        // ---------------------------------------------------------------- stereo forwarding (molecule_codes.cpp)
        void addStereocenters(int atom, int type, int group, const int pyramid[4]);
        void addStereocenters(int atom, int type, int group, bool inverse);
        void addStereocentersIgnoreBad(int atom, int type, int group, bool inverse);
        const int* getPyramidStereocenters(int atom) const;
        bool isPossibleStereocenter(int atom, bool* possibleImplicitH = nullptr, bool* possibleLonePair = nullptr);
        bool hasAtropoStereoBonds();
        bool registerBondAndSubstituentsCisTrans(int bond);
        void registerUnfoldedHydrogenCisTrans(int atom, int hydrogen);
        void restoreSubstituents(int bond);
        void getSubstituents_All(int bond, int* substituents);
        bool convertableToImplicitHydrogenCisTrans(int atom);
        void validateCisTrans();

        // ---------------------------------------------------------------- copying and merging
        // mapping (source atom -> new atom) may be null; edges null copies every bond
        // between copied atoms.
        void mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                  Array<int>* mapping, int skipFlags = 0);
        void mergeWithMolecule(BaseMolecule& source, Array<int>* mapping, int skipFlags = 0);
        void makeSubmolecule(BaseMolecule& source, const Array<int>& vertices, Array<int>* mapping, int skipFlags = 0);
        // vertices receives new -> old, mapping old -> new; either may be null.
        void makeSubmolecule(BaseMolecule& source, const Filter& filter, Array<int>* vertices, Array<int>* mapping,
                             int skipFlags = 0);
        void makeEdgeSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>& edges,
                                 Array<int>* mapping, int skipFlags = 0);
        // A compact copy: new atom k is source atom atomList[k].
        void clone(BaseMolecule& source, Array<int>* atomList, Array<int>* mapping, int skipFlags = 0);
        // A copy keeping every atom and bond index; this molecule must be empty.
        void clone_KeepIndices(BaseMolecule& source, int skipFlags = 0);

        void copyProperties(BaseMolecule& source, const Array<int>& mapping);
        void copyUsedRGroupsFrom(BaseMolecule& source);
        void mergeSGroupsWithSubmolecule(BaseMolecule& source, Array<int>& mapping, Array<int>& bondMapping);
        void mergeSGroupsWithSubmolecule(BaseMolecule& source, Array<int>& mapping);

        // Appends the atom sets whose members count as connected outside the bond graph
        // (S-groups, query components, haptic systems).
        void collectExternalNeighbors(Graph::VertexGroups& groups);

        // Joins two atoms; the surviving atom or -1.
        int mergeAtoms(int a, int b);

        // ---------------------------------------------------------------- removal and editing
        void removeAtoms(const Array<int>& atoms);
        void removeAtoms(const Filter& filter);
        void removeAtom(int atom);

        // Multiple groups: keep the first copy of the repeated unit, re-creating on it the
        // bonds that joined removed copies to the rest. atomMap gets, per group atom, the
        // first-copy atom standing for it; bondMap, per new bond, the bond it replaces.
        static void collapse(BaseMolecule& mol);
        static void collapse(BaseMolecule& mol, int group);
        static void collapse(BaseMolecule& mol, int group, std::map<int, int>& atomMap, std::map<int, int>& bondMap);
        void removeBonds(const Array<int>& bonds);
        void removeBond(int bond);
        void removeSGroup(int index);
        void removeSGroupWithBasis(int index);
        void removeUnusedRGroups();

        // The bond parent-from becomes a new bond parent-to (made by the subclass).
        void flipBond(int parent, int from, int to);
        // Moves a bond end keeping the bond index and a drawn wedge; -1 when parent and
        // from are not bonded.
        int flipBondWithDirection(int parent, int from, int to, int toNeighbour);

        // False unless both indices lie below the atom count.
        bool getMiddlePoint(int a, int b, Vec3f& out);

        // ---------------------------------------------------------------- template atoms
        const char* getTemplateAtom(int atom);
        const char* getTemplateAtomClass(int atom);
        const char* getTemplateAtomSeqName(int atom);
        int getTemplateAtomSeqid(int atom);
        int getTemplateAtomTemplateIndex(int atom);
        DisplayOption getTemplateAtomDisplayOption(int atom);
        const Transformation& getTemplateAtomTransform(int atom);

        void setTemplateAtomName(int atom, const char* name);
        void renameTemplateAtom(int atom, const char* name);
        void setTemplateAtomClass(int atom, const char* templateClass);
        void setTemplateAtomSeqName(int atom, const char* seqName);
        void setTemplateAtomSeqid(int atom, int seqId);
        void setTemplateAtomTemplateIndex(int atom, int templateIndex);
        void setTemplateAtomDisplayOption(int atom, DisplayOption option);
        void setTemplateAtomTransform(int atom, const Transformation& transform);

        bool hasTemplateAtomAnnotation(int atom) const;
        const DovObjectAnnotation& getTemplateAtomAnnotation(int atom) const;
        void setTemplateAtomAnnotation(int atom, const DovObjectAnnotation& annotation);
        void setBondAnnotation(int bond, const DovObjectAnnotation& annotation);

        bool isValidTemplateOccurrence(int i) const;
        bool isValidTemplateAttachmentPoint(int i) const;

        // ---------------------------------------------------------------- aliases
        const char* getAlias(int atom) const;
        bool isAlias(int atom) const;
        void setAlias(int atom, const char* alias);
        void removeAlias(int atom);

        // ---------------------------------------------------------------- template lookup
        int countTemplateAtoms();
        int getExpandedMonomerCount() const;
        void getTemplatesMap(MonomerTemplatesMap& map);
        static bool getUnresolvedTemplatesList(BaseMolecule& mol, std::string& text);

        // ---------------------------------------------------------------- monomer expansion (base_molecule_expand.cpp)
        // A copy of this molecule mirrored, turned and moved as the transformation says and
        // then moved by position; a z coordinate of the position is ignored.
        std::unique_ptr<BaseMolecule> applyTransformation(const Transformation& transform, Vec2f position);
        std::unique_ptr<BaseMolecule> applyTransformation(const Transformation& transform, Vec3f position);
        // A copy in which every expanded, resolvable monomer is replaced by its template's
        // atoms, bonded where its attachment points were.
        std::unique_ptr<BaseMolecule> expandedMonomersToAtoms();
        // Template atoms become superatom S-groups for the writers; keepPlainContracted
        // keeps contracted, untransformed monomers. True when any atom was converted.
        bool convertTemplateAtomsToSuperatoms(bool keepPlainContracted);
        // Converts every template atom and drops the template groups and attachment records.
        void transformTemplatesToSuperatoms();

        // ---------------------------------------------------------------- template expansion (base_molecule_scsr_expand.cpp)
        // Expands every template atom into its template's full structure; returns 0.
        int transformSCSRtoFullCTAB();
        // A HELM library monomer with R-site atoms becomes a base superatom and one
        // leaving-group superatom per R-site; returns 1. The third text is not read.
        int transformHELMtoSGroups(Array<char>& polymerType, Array<char>& monomerName, Array<char>& unused,
                                   Array<char>& naturalAnalog, StringPool& capNames);

        // ---------------------------------------------------------------- collapse (base_molecule_collapse_monomers.cpp)
        // Monomers drawn in full (superatoms with a monomer class) become template atoms:
        // fitted onto a matching template of the molecule or the library when there is one,
        // else onto a template group built from the superatom. lastId is the largest
        // template id in use; library may be null.
        void transformSuperatomsToTemplates(int lastId, MonomerTemplateLibrary* library);

        // ---------------------------------------------------------------- bounding boxes
        void getBoundingBox(Vec2f& min, Vec2f& max) const;
        void getBoundingBox(Rect2f& box) const;
        void getBoundingBox(Rect2f& box, const Vec2f& minSize) const;
        void getAtomBoundingBox(int atom, float fontSize, LABEL_MODE mode, Vec2f& min, Vec2f& max);
        void getBoundingBox(float fontSize, LABEL_MODE mode, Vec2f& min, Vec2f& max);
        void getBoundingBox(float fontSize, LABEL_MODE mode, Rect2f& box);
        // Counter-clockwise from the leftmost (lowest) point; the minSize box corners for
        // fewer than three atoms.
        std::vector<Vec2f> getConvexHull(const Vec2f& minSize) const;
        void offsetCoordinates(const Vec3f& offset);

        // ---------------------------------------------------------------- attachment points
        static constexpr int MAX_ATTACHMENT_ORDER = 31;
        void addAttachmentPoint(int order, int atom);
        int getAttachmentPoint(int order, int index) const;
        int attachmentPointCount() const;
        void removeAttachmentPoints();
        void removeAttachmentPointsFromAtom(int atom);

        // ---------------------------------------------------------------- R-sites
        void setRSiteAttachmentOrder(int atom, int neighbour, int order);
        int getRSiteAttachmentPointByOrder(int atom, int order) const;
        int countRSites();
        void getAllowedRGroups(int atom, Array<int>& out);
        int getSingleAllowedRGroup(int atom);

        // ---------------------------------------------------------------- haptic bonds
        int addHapticBond(HapticBond::Endpoint first, HapticBond::Endpoint second, int type);
        void removeHapticBond(int index);
        void removeAttachmentGroup(int index);
        void setAttachmentGroupAtoms(int index, const std::vector<int>& atoms);
        Vec3f attachmentGroupCentre(int index);

        // ---------------------------------------------------------------- template attachment points
        int getTemplateAtomAttachmentPointsCount(int atom);
        int getTemplateAtomAttachmentPoint(int atom, int k);
        void getTemplateAtomAttachmentPointId(int atom, int k, Array<char>& out);
        int getTemplateAtomAttachmentPointById(int atom, Array<char>& identifier);
        std::optional<std::pair<int, std::reference_wrapper<ObjPool<int>>>> getTemplateAtomAttachmentPointIdxs(
            int atom, int pointSlot);
        void setTemplateAtomAttachmentOrder(int atom, int destination, const char* identifier);
        void setTemplateAtomAttachmentDestination(int atom, int destination, Array<char>& identifier);
        bool updateTemplateAtomAttachmentDestination(int atom, int oldDestination, int newDestination);

        // ---------------------------------------------------------------- hydrogens, atom tests
        // markers (may be null) marks the added hydrogens with 1; maxPerAtom -1: no cap.
        void unfoldHydrogens(Array<int>* markers, int maxPerAtom = -1, bool implicitHNoThrow = false,
                             bool selectedOnly = false);
        bool convertableToImplicitHydrogen(int atom);
        bool isPiBonded(int atom) const;
        bool restoreAromaticHydrogens(bool uniqueOnly = true);
        std::string getAtomDescription(int atom);

        // ---------------------------------------------------------------- members
        int sourceFormat;
        PtrReusablePool<_TemplateOccurrence> templateOccurrences;
        StringPool templateClasses;
        StringPool templateNames;

        MoleculeStereocenters stereocenters;
        MoleculeCisTrans cisTrans;
        MoleculeAlleneStereo alleneStereo;

        bool haveXyz;
        bool haveCipLabels;

        PtrReusablePool<TemplateAttPoint> templateAttachmentPoints;
        // Per template atom: slot indices into templateAttachmentPoints.
        PtrArray<ObjPool<int>> templateAttachmentIndex;

        MoleculeSGroups sgroups;
        MoleculeTGroups tgroups;
        MoleculeAttachmentGroups attachmentGroups;
        MoleculeHapticBonds hapticBonds;

        // Options of the full-structure-to-template conversion (read elsewhere).
        bool scsrAddMatchedTemplates;
        bool scsrSkipChemAndLinkers;

        // ---------------------------------------------------------------- full structure to templates
        // Options of transformFullCTABtoSCSR, false after construction and clear(): stop after
        // the exact pass; expand back template atoms bonded to plain atoms; pass over "CHEM"
        // and "LINKER" templates and fragments of fewer than 6 atoms.
        bool scsr_exact_pass_only;
        bool scsr_revert_attached_monomers;
        bool scsr_skip_small_templates;

        // Replaces occurrences of the templates' fragments by template atoms (the exact pass),
        // then turns looser occurrences into superatoms carrying the template's data. Sorts
        // templates with TGroup::cmp. Needs TemplateMatchServices installed. Returns 0.
        int transformFullCTABtoSCSR(PtrArray<TGroup>& templates);
        // A new template group holding a copy of tgroup; its index.
        int addTemplate(TGroup& tgroup);
        bool isAtomBelongsSGroup(int atom);

        MoleculeRGroups rgroups;
        StringPool customCollections;
        Array<char> name;

        Array<int> aamArray;
        Array<int> inversionArray;
        Array<int> exactChangeArray;
        Array<int> reactingCenterArray;

        PtrArray<DovMonomerShape> monomerShapes;

        Array<int> highlightedAtoms;
        Array<int> highlightedBonds;
        Array<int> selectedAtoms;
        Array<int> selectedBonds;
        Array<int> bondDirections;

        std::map<int, DovObjectAnnotation> bondAnnotations;
        std::map<int, DovObjectAnnotation> templateAtomAnnotations;

        Array<Vec3f> xyz;

        RedBlackMap<int, Vec3f> stereoFlagPositions;
        RedBlackMap<int, CIPDesc> atomCipLabels;
        RedBlackMap<int, bool> showAtomCip;
        RedBlackMap<int, CIPDesc> bondCipLabels;

        // R-site atom -> neighbour of attachment j at position j (-1 = unset).
        PtrArray<Array<int>> rsiteAttachmentOrders;
        // Attachment order k (from 1) is element k - 1.
        PtrArray<Array<int>> attachmentPointOrders;

        int chiralFlag;
        int editRevision;

        MetaDataStorage metaData;
        std::optional<DovAnnotation> moleculeAnnotation;

        RedBlackObjMap<int, Array<char>> aliases;
        RedBlackObjMap<int, PropertiesMap> atomProperties;

    protected:
        int _addBaseAtom();
        int _addBaseBond(int beg, int end);

        // Hooks of the merge, flip and removal operations.
        virtual void _mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                           const Array<int>& mapping, int skipFlags) = 0;
        virtual void _postMergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices,
                                               const Array<int>* edges, const Array<int>& mapping, int skipFlags);
        virtual void _flipBond(int parent, int from, int to);
        virtual void _removeAtoms(const Array<int>& indices, const int* mapping);
        virtual void _removeBonds(const Array<int>& indices);

        // Override points of the query molecule for the parts that read query atoms:
        // whether the atom is a plain carbon (no label needed), the length of its label
        // symbol, and the component sets of collectExternalNeighbors.
        virtual bool _isPlainCarbon(int atom);
        virtual int _atomSymbolLength(int atom);
        virtual void _collectComponentNeighbors(Graph::VertexGroups& groups);

        void _mergeWithSubmolecule_Sub(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                       Array<int>& mapping, Array<int>& bondMapping, int skipFlags);

        // S-group upkeep on merge and removal.
        bool _mergeSGroupWithSubmolecule(SGroup& target, SGroup& source, BaseMolecule& sourceMolecule,
                                         Array<int>& mapping, Array<int>& bondMapping);
        void _removeAtomsFromSGroup(SGroup& group, Array<int>& mapping);
        void _removeAtomsFromSuperatom(Superatom& group, Array<int>& mapping);
        void _removeAtomsFromMultipleGroup(MultipleGroup& group, Array<int>& mapping);
        void _removeBondsFromSGroup(SGroup& group, Array<int>& bondMapping);
        void _removeBondsFromSuperatom(Superatom& group, Array<int>& bondMapping);
        void _checkSgroupHierarchy(int newParent, int oldId);
        int _transformTGroupToSGroup(int templateAtom, int groupIndex);

        // A monomer drawn in full (a superatom) becomes a new template group and one template
        // atom in its place; templateId counts the ids given. The new atom, or -1 when refused
        // (nothing changed then).
        int _transformSGroupToTGroup(int sgroup, int& templateId);
        // Whether atom is the nitrogen (carbon) of an amino-acid backbone N-C-C=O found
        // among the group's atoms.
        bool _isNTerminus(Superatom& group, int atom);
        bool _isCTerminus(Superatom& group, int atom);
        // "Al" for the backbone nitrogen, "Br" for its carbons, "Cx" for any other atom.
        const char* _pointIdFor(Superatom& group, int atom);
        // Attachment atom -> point id; a group without points gets them from its crossing bonds.
        void _collectSuparatomAttachmentPoints(Superatom& group, std::unordered_map<int, std::string>& points);
        // Sequence ids 1, 2, ... of the template atoms in chain order ("Al"/"Br" links, not "Cx").
        void _fillTemplateSeqIds();
        // A superatom over atoms carrying the template's name, class and natural analogue, with
        // attachment points where atoms are bonded to the rest; mapping: fragment atom ->
        // molecule atom. The new group's index.
        int _createSGroupFromFragment(Array<int>& atoms, const TGroup& tgroup, Array<int>& mapping);

        // Fragment attachment atom and leaving atom per neighbour of a monomer's template atom.
        using MonomerConnections = std::map<int, std::pair<int, int>>;
        static void _processMonomerAttachmentPoints(int templateAtom, BaseMolecule& target, BaseMolecule& fragment,
                                                    MonomerConnections& points, Array<int>& leavingAtoms);
        static void _connectMonomerToNeighbors(int templateAtom, BaseMolecule& target, BaseMolecule& fragment,
                                               const Array<int>& mapping, const MonomerConnections& points,
                                               const MonomerTemplatesMap& map);

        // The library road of transformSuperatomsToTemplates; templateKeys maps
        // "name/class/canonical string" to a template group index.
        bool _replaceExpandedMonomerWithTemplate(int sgroup, int& templateId, MonomerTemplateLibrary& library,
                                                 std::unordered_map<std::string, int>& templateKeys,
                                                 Array<int>& atomsToRemove);
        bool _restoreTemplateFromLibrary(TGroup& tgroup, MonomerTemplateLibrary& library, const std::string& canonical);
        // The least-squares affine map carrying each template atom onto its image in the
        // monomer (mapping: template atom -> monomer atom); false unless it fits exactly.
        static bool _findAffineTransform(BaseMolecule& templateMolecule, BaseMolecule& monomer, AffineMatrix& matrix,
                                         const Array<int>& mapping);
        void _connectTemplateAtom(Superatom& superatom, int templateAtom, Array<int>& atomsToRemove);

        void _flipSGroupBond(SGroup& group, int oldBond, int newBond);
        void _flipSuperatomBond(Superatom& group, int oldBond, int newBond);
        void _flipTemplateAtomAttachmentPoint(int templateAtom, int from, Array<char>& identifier, int to);

        void _checkHapticEndpoint(const HapticBond::Endpoint& endpoint);

        // While _mergeWithSubmolecule runs: the source bond -> new bond mapping of the
        // merge (-1 for bonds not copied), else null.
        const Array<int>* _mergeEdgeMapping() const
        {
            return _mergeBondMapping;
        }

        // Set by a template expansion around the merge of a fragment, else empty. standIns:
        // per source S-group slot, 1 where the copy is to be a stand-in: a group of the
        // same type with the source's identity and parents but no content, for a group
        // whose atoms the expansion removes at its end, which then removes the group as
        // it would the full copy. copies: filled with the slot of each source group's
        // copy, -1 for none.
        struct SGroupMergeRequest
        {
            const Array<char>* standIns = nullptr;
            Array<int>* copies = nullptr;
        };
        SGroupMergeRequest _sgroupMergeRequest;

    private:
        void _markMappedSubmolecule(BaseMolecule& sub, const int* mapping, bool entire, bool selection);
        const Array<int>* _mergeBondMapping = nullptr;

        _TemplateOccurrence& _occurrence(int atom);
        const _TemplateOccurrence& _occurrence(int atom) const;
        // Moves the end old of the bond pivot-old to new, keeping the bond index.
        void _moveBondEnd(int pivot, int old, int newEnd);
        // Children whose parent index is this group's take the group's own parent index.
        void _reparentSGroupChildren(int index);
        // A stereocentre whose pyramid has four neighbours.
        bool _hasFullPyramid(int atom);
        // Frees the identifiers of the template attachment points and the index sets of
        // their template atoms in the order they were made.
        void _releaseTemplateAttachments() noexcept;
    };
}
