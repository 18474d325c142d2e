/*
 * Gives BaseMolecule the behaviour shared by every concrete molecule class: its lifetime,
 * emptying, fallback bodies for the virtual hooks, and plain access to per-atom and per-bond data.
 * That data lives in arrays and maps indexed like the vertices and edges of the underlying Graph.
 * _addBaseAtom and _addBaseBond extend the graph first and then the arrays that must have an entry
 * for the new index. Highlighting, selection and wedge arrays grow only when something is written,
 * so their readers take an index beyond the end as unset. Structural, coordinate, highlighting and
 * selection edits made here raise editRevision, while writes through the references handed out do
 * not.
 */
#include "molecule/base_molecule.h"

#include <cmath>
#include <utility>

#include "molecule/dov_monomer_shape.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Grows a per-atom or per-bond array to cover index, new entries 0 (capacity 2i + 4).
    void coverIndexWithZeros(Array<int>& array, int index)
    {
        const int size = array.size();
        if (size == index)
            array.push(0);
        else if (size < index)
        {
            // For size 3 and index 10 this reserves 24 places, resizes to 11 and zeroes entries 3
            // to 10. The spare room lets the following indices be added without a new allocation
            // each time.
            array.reserve(2 * index + 4);
            array.resize(index + 1);
            for (int i = size; i <= index; i++)
                array[i] = 0;
        }
    }

    // Entry index becomes 0, the array covering it: a new last entry is simply appended.
    inline void zeroAt(Array<int>& array, int index)
    {
        if (array.size() == index)
            array.push(0);
        else
        {
            // With an index below the size the call changes nothing, and the assignment after it
            // overwrites whatever value an earlier holder of that index left behind.
            coverIndexWithZeros(array, index);
            array[index] = 0;
        }
    }

    bool flagSet(const Array<int>& flags, int index)
    {
        // Only the value 1 counts as set. The range test is needed because the flag arrays reach
        // no further than the highest index written so far.
        return index >= 0 && index < flags.size() && flags[index] == 1;
    }
}

// ---------------------------------------------------------------- nested records

void BaseMolecule::TemplateAttPoint::reuse()
{
    // Zero is also a valid atom index, so a recycled point must get both of its atoms before
    // anything reads them.
    templateAtom = 0;
    destination = 0;
    id.clear();
}

BaseMolecule::_TemplateOccurrence::_TemplateOccurrence()
{
}

// The default member initializers have run before the body starts, so the assignment works on
// fully built arrays, and the list of copied fields is kept in operator= alone.
BaseMolecule::_TemplateOccurrence::_TemplateOccurrence(const _TemplateOccurrence& other) : Reusable(other)
{
    *this = other;
}

BaseMolecule::_TemplateOccurrence& BaseMolecule::_TemplateOccurrence::operator=(const _TemplateOccurrence& other)
{
    // Assigning an occurrence to itself stops here, so that no array is copied onto its own
    // storage.
    if (this == &other)
        return *this;
    nameIdx = other.nameIdx;
    classIdx = other.classIdx;
    seqId = other.seqId;
    templateIdx = other.templateIdx;
    seqName.copy(other.seqName);
    displayOption = other.displayOption;
    order.copy(other.order);
    transform = other.transform;
    return *this;
}

void BaseMolecule::_TemplateOccurrence::reuse()
{
    // These are the same values as the member initializers in the class, so a recycled occurrence
    // looks like a new one. A new field has to be added here and in operator= as well.
    nameIdx = -1;
    classIdx = -1;
    seqId = -1;
    templateIdx = -1;
    displayOption = DisplayOption::Undefined;
    seqName.clear();
    order.clear();
    transform = Transformation();
}

// ---------------------------------------------------------------- construction

BaseMolecule::BaseMolecule()
    : sourceFormat(0), haveXyz(false), haveCipLabels(false), scsrAddMatchedTemplates(false),
      scsrSkipChemAndLinkers(false), scsr_exact_pass_only(false), scsr_revert_attached_monomers(false),
      scsr_skip_small_templates(false), chiralFlag(-1), editRevision(0)
{
    // The object itself counts against the call's memory like the arrays it holds: a
    // structure made of many small molecules (the fragments of a recursive SMARTS, the
    // components of a reaction) is otherwise mostly invisible to the bound.
    ArrayMemory::grow(0, sizeof(BaseMolecule));
}

BaseMolecule::~BaseMolecule()
{
    // Has to run in the destructor body: the members are still alive here and are destroyed only
    // after the body ends.
    _releaseTemplateAttachments();
    // Gives back exactly what the constructor counted. Both use sizeof(BaseMolecule), not the size
    // of the derived object, so the two amounts cancel out.
    ArrayMemory::release(sizeof(BaseMolecule));
}

void BaseMolecule::_releaseTemplateAttachments() noexcept
{
    // A sequence of a million residues has millions of attachment points, each with an
    // identifier block, and as many index sets of two blocks each. Member by member they
    // would be freed in strides across the heap, every block between live ones of the
    // other kind, which the allocator cannot merge and later sorts out at great cost (it
    // was most of the time of destroying such a molecule); point by point they go in the
    // order they were made, a point's set with its atom's first point, so that each block
    // joins the free space just before it.
    for (int i = templateAttachmentPoints.begin(); i != templateAttachmentPoints.end();
         i = templateAttachmentPoints.next(i))
    {
        TemplateAttPoint& point = templateAttachmentPoints.at(i);
        {
            // The identifier moves into a local whose scope ends at the closing brace, so its
            // block is freed before the index set below and not at the end of the loop pass.
            Array<char> freed(std::move(point.id));
        }
        const int atom = point.templateAtom;
        // Several points can name the same atom: the first one frees the atom's index set, and the
        // later ones find a null pointer and skip it. The range test covers points whose atom has
        // no entry in the index.
        if (atom >= 0 && atom < templateAttachmentIndex.size() && templateAttachmentIndex.getPtr(atom) != nullptr)
            templateAttachmentIndex.reset(atom);
    }
}

void BaseMolecule::reuse()
{
    // The call is virtual, so a subclass that overrides clear() has its own atom and bond data
    // emptied when a pool recycles the molecule.
    clear();
}

void BaseMolecule::clear()
{
    haveXyz = false;
    chiralFlag = -1;
    name.clear();

    stereocenters.clear();
    cisTrans.clear();
    alleneStereo.clear();
    rgroups.clear();

    xyz.clear();
    rsiteAttachmentOrders.clear();
    attachmentPointOrders.clear();

    sgroups.clear();
    tgroups.clear();
    attachmentGroups.clear();
    hapticBonds.clear();

    templateAttachmentPoints.reuse();
    templateAttachmentIndex.clear();
    templateOccurrences.reuse();
    templateNames.clear();
    templateClasses.clear();

    Graph::clear();

    highlightedAtoms.clear();
    highlightedBonds.clear();
    bondDirections.clear();
    customCollections.clear();
    aamArray.clear();
    inversionArray.clear();
    exactChangeArray.clear();
    reactingCenterArray.clear();
    scsrAddMatchedTemplates = false;
    scsrSkipChemAndLinkers = false;
    scsr_exact_pass_only = false;
    scsr_revert_attached_monomers = false;
    scsr_skip_small_templates = false;

    // The counter moves on instead of returning to 0, so a revision number remembered from before
    // the clear does not match the emptied molecule.
    updateEditRevision();

    metaData.clear();
    clearCIP();

    aliases.clear();
    atomProperties.clear();

    monomerShapes.clear();
    templateAtomAnnotations.clear();
    bondAnnotations.clear();
    moleculeAnnotation.reset();

    sourceFormat = 0;
}

// ---------------------------------------------------------------- default virtual bodies

Molecule& BaseMolecule::asMolecule()
{
    throw Error("casting to molecule is invalid");
}

QueryMolecule& BaseMolecule::asQueryMolecule()
{
    throw Error("casting to query molecule is invalid");
}

bool BaseMolecule::isQueryMolecule()
{
    return false;
}

void BaseMolecule::setExplicitValence(int, int)
{
}

void BaseMolecule::registerUnfoldedHydrogenQueryComponent(int, int)
{
}

void BaseMolecule::invalidateAtom(int atom, int flags)
{
    // Without bit 0 the call does nothing. With it, stereo marks are only taken away, never added,
    // and only at this atom and its own bonds; stereocentres on neighbouring atoms are not
    // examined.
    if ((flags & 1) == 0)
        return;
    if (stereocenters.exists(atom) && !stereocenters.isPossibleStereocenter(*this, atom))
        stereocenters.remove(atom);

    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int bond = vertex.neiEdge(i);
        // Parity 0 means that the bond carries no cis-trans mark, so the geometric test runs only
        // for bonds that have something to lose.
        if (cisTrans.getParity(bond) != 0 && !MoleculeCisTrans::isGeomStereoBond(*this, bond, nullptr, false))
            cisTrans.setParity(bond, 0);
    }
}

bool BaseMolecule::hasAtomChargeConstraint(int)
{
    return false;
}

bool BaseMolecule::hasAtomRadicalConstraint(int)
{
    return false;
}

bool BaseMolecule::hasAtomIsotopeConstraint(int)
{
    return false;
}

int BaseMolecule::getSureImplicitH(int)
{
    return -1;
}

bool BaseMolecule::possibleAromaticBond(int bond)
{
    return getBondOrder(bond) == 4;
}

bool BaseMolecule::possibleNitrogenV5(int atom)
{
    return getAtomNumber(atom) == 7 && getAtomCharge(atom) == 0;
}

void BaseMolecule::replaceBondOrder(int bond, int order, bool keepConnectivity)
{
    // The base asMolecule() throws, so this body works only for a subclass that overrides
    // asMolecule(); any other has to override replaceBondOrder itself.
    asMolecule().setBondOrder(bond, order, keepConnectivity);
}

void BaseMolecule::_postMergeWithSubmolecule(BaseMolecule&, const Array<int>&, const Array<int>*, const Array<int>&,
                                             int)
{
}

void BaseMolecule::_flipBond(int, int, int)
{
}

void BaseMolecule::_removeAtoms(const Array<int>&, const int*)
{
}

void BaseMolecule::_removeBonds(const Array<int>&)
{
}

void BaseMolecule::_collectComponentNeighbors(Graph::VertexGroups&)
{
}

// ---------------------------------------------------------------- base atoms and bonds

int BaseMolecule::_addBaseAtom()
{
    const int i = addVertex();

    if (xyz.size() < i + 1)
        xyz.resize(i + 1);
    // Set explicitly in both cases: a grown array makes no promise about the new entry, and an
    // index below the old size may still hold the position of an earlier atom.
    xyz[i] = Vec3f(0, 0, 0);

    zeroAt(aamArray, i);
    zeroAt(inversionArray, i);
    zeroAt(exactChangeArray, i);

    updateEditRevision();
    return i;
}

int BaseMolecule::_addBaseBond(int beg, int end)
{
    const int e = addEdge(beg, end);
    zeroAt(reactingCenterArray, e);
    // invalidateAtom asks cisTrans for the parity of every bond at an atom, so the store is told
    // of each bond as soon as its index exists.
    cisTrans.registerBond(e);
    updateEditRevision();
    return e;
}

// ---------------------------------------------------------------- coordinates

Vec3f& BaseMolecule::getAtomXyz(int atom)
{
    // A write through this reference does not raise editRevision; setAtomXyz does.
    return xyz[atom];
}

const Vec3f& BaseMolecule::getAtomXyz(int atom) const
{
    return xyz[atom];
}

void BaseMolecule::setAtomXyz(int atom, const Vec3f& position)
{
    xyz[atom] = position;
    updateEditRevision();
}

void BaseMolecule::setAtomXyz(int atom, float x, float y, float z)
{
    xyz[atom].set(x, y, z);
    updateEditRevision();
}

void BaseMolecule::clearXyz()
{
    // Each atom goes through setAtomXyz, so the revision rises once per atom: by 3 for three
    // atoms, and not at all for an empty molecule.
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        setAtomXyz(i, 0, 0, 0);
    haveXyz = false;
}

bool BaseMolecule::hasCoord(BaseMolecule& molecule)
{
    // Judges by the positions themselves and does not look at haveXyz. A lone atom at the origin,
    // or one at (0.0005, 0, 0), counts as having no coordinates, and so does an empty molecule.
    for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
    {
        const Vec3f& p = molecule.getAtomXyz(i);
        if (std::fabs(static_cast<double>(p.x)) > 0.001 || std::fabs(static_cast<double>(p.y)) > 0.001 ||
            std::fabs(static_cast<double>(p.z)) > 0.001)
            return true;
    }
    return false;
}

bool BaseMolecule::hasZCoord(BaseMolecule& molecule)
{
    for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
        if (std::fabs(static_cast<double>(molecule.getAtomXyz(i).z)) > 0.001)
            return true;
    return false;
}

// ---------------------------------------------------------------- small operations

int BaseMolecule::getAtomRadical_NoThrow(int atom, int fallback)
{
    try
    {
        // Only the toolkit's Exception and types derived from it turn into the fallback; anything
        // else thrown passes on to the caller.
        return getAtomRadical(atom);
    }
    catch (const Exception&)
    {
        return fallback;
    }
}

int BaseMolecule::getAtomValence_NoThrow(int atom, int fallback)
{
    try
    {
        return getAtomValence(atom);
    }
    catch (const Exception&)
    {
        return fallback;
    }
}

int BaseMolecule::possibleAtomTotalH(int atom, int count)
{
    if (count < getAtomMinH(atom))
        return 0;
    const int maxH = getAtomMaxH(atom);
    // A maximum of -1 means no upper limit. With a minimum of 1 and a maximum of 3, a count of 0
    // gives 0, 3 gives 1 and 4 gives 0.
    return (maxH == -1 || maxH >= count) ? 1 : 0;
}

int BaseMolecule::getVacantPiOrbitals(int group, int charge, int radical, int connectivity, int* lonePairs)
{
    if (connectivity < 0)
        throw Error("invalid connectivity given: %d", connectivity);

    // Group 1 has a single s orbital to fill, group 2 is given two, and the other groups have the
    // four of one s and three p orbitals.
    const int orbitals = group == 1 ? 1 : (group == 2 ? 2 : 4);
    // Electrons left after the sigma bonds, the charge and the radical electrons are taken off. A
    // positive charge lowers the number and a negative one raises it.
    const int electrons = group - connectivity - charge - radical;
    if (electrons < 0)
        return -1;
    // Bonds, lone pairs, radical electrons and an odd leftover electron each occupy one orbital.
    // Carbon (group 4) with three bonds has 1 electron left: 4 - 1 - 3 - 0 - 0 = 0 vacant. Boron
    // (group 3) with three bonds has none left: 4 - 0 - 3 - 0 - 0 = 1. Neutral nitrogen with four
    // bonds comes to -1 and is refused.
    const int vacant = orbitals - (electrons % 2) - connectivity - (electrons / 2) - radical;
    if (vacant < 0)
        return -1;
    // Written only on success; after a -1 the caller's variable still holds its old value.
    if (lonePairs != nullptr)
        *lonePairs = electrons / 2;
    return vacant;
}

namespace
{
    std::unique_ptr<BaseMolecule> createLike(const void* context)
    {
        // The context must have been stored as a BaseMolecule pointer, as poolFactoryLike does. A
        // cast back from void makes no adjustment, so a pointer of a derived type could come out
        // wrong.
        return static_cast<const BaseMolecule*>(context)->neu();
    }
}

PtrReusablePool<BaseMolecule>::Factory BaseMolecule::poolFactoryLike(const BaseMolecule& model)
{
    return PtrReusablePool<BaseMolecule>::Factory{model.reuseTypeId(), createLike, &model};
}

void BaseMolecule::clearSGroups()
{
    sgroups.clear();
}

bool BaseMolecule::hasBondsOutsideTheGraph(int atom) const
{
    return hapticBonds.referencesAtom(atom);
}

Array<int>& BaseMolecule::getAAMArray()
{
    // The caller gets the array itself, not a copy: it can change entries without raising
    // editRevision, and it must keep one entry per atom index.
    return aamArray;
}

Array<int>& BaseMolecule::getInversionArray()
{
    return inversionArray;
}

Array<int>& BaseMolecule::getExactChangeArray()
{
    return exactChangeArray;
}

Array<int>& BaseMolecule::getReactingCenterArray()
{
    return reactingCenterArray;
}

const std::map<int, DovObjectAnnotation>& BaseMolecule::getBondAnnotations() const
{
    return bondAnnotations;
}

MetaDataStorage& BaseMolecule::meta()
{
    return metaData;
}

RedBlackObjMap<int, PropertiesMap>& BaseMolecule::properties()
{
    return atomProperties;
}

const std::optional<DovAnnotation>& BaseMolecule::annotation() const
{
    return moleculeAnnotation;
}

DovAnnotation& BaseMolecule::addAnnotation()
{
    // An annotation already present is destroyed and replaced by a new default one, so whatever
    // was read from it by reference earlier is no longer valid.
    moleculeAnnotation.emplace();
    return *moleculeAnnotation;
}

// ---------------------------------------------------------------- revision, flags

int BaseMolecule::getEditRevision() const
{
    return editRevision;
}

int BaseMolecule::getChiralFlag() const
{
    return chiralFlag;
}

void BaseMolecule::setChiralFlag(int flag)
{
    chiralFlag = flag;
}

// ---------------------------------------------------------------- CIP labels

void BaseMolecule::clearCIP()
{
    atomCipLabels.clear();
    showAtomCip.clear();
    bondCipLabels.clear();
    haveCipLabels = false;
}

void BaseMolecule::setAtomCIP(int atom, CIPDesc desc)
{
    // This insert comes first, so for an atom that already has a label it fails before the show
    // flag and haveCipLabels are touched. To label an atom anew, call clearCIP() first.
    atomCipLabels.insert(atom, desc);
    showAtomCip.insert(atom, true);
    haveCipLabels = true;
}

void BaseMolecule::setBondCIP(int bond, CIPDesc desc)
{
    bondCipLabels.insert(bond, desc);
    haveCipLabels = true;
}

CIPDesc BaseMolecule::getAtomCIP(int atom) const
{
    const CIPDesc* desc = atomCipLabels.findValue(atom);
    return desc != nullptr ? *desc : CIPDesc::NONE;
}

CIPDesc BaseMolecule::getBondCIP(int bond) const
{
    const CIPDesc* desc = bondCipLabels.findValue(bond);
    return desc != nullptr ? *desc : CIPDesc::NONE;
}

bool BaseMolecule::getShowAtomCIP(int atom) const
{
    const bool* shown = showAtomCip.findValue(atom);
    // An atom without an entry reads as not shown, while setAtomCIP stores true, so a freshly
    // labelled atom is shown until the flag is changed.
    return shown != nullptr && *shown;
}

// ---------------------------------------------------------------- highlighting, selection

bool BaseMolecule::isAtomHighlighted(int atom) const
{
    return flagSet(highlightedAtoms, atom);
}

bool BaseMolecule::isBondHighlighted(int bond) const
{
    return flagSet(highlightedBonds, bond);
}

bool BaseMolecule::isAtomSelected(int atom) const
{
    return flagSet(selectedAtoms, atom);
}

bool BaseMolecule::isBondSelected(int bond) const
{
    return flagSet(selectedBonds, bond);
}

void BaseMolecule::highlightAtom(int atom)
{
    // Makes the index valid before the write: atom 5 needs at least six entries, and those added
    // on the way are 0, meaning not highlighted.
    highlightedAtoms.expandFill(atom + 1, 0);
    highlightedAtoms[atom] = 1;
    updateEditRevision();
}

void BaseMolecule::highlightBond(int bond)
{
    highlightedBonds.expandFill(bond + 1, 0);
    highlightedBonds[bond] = 1;
    updateEditRevision();
}

void BaseMolecule::selectAtom(int atom)
{
    selectedAtoms.expandFill(atom + 1, 0);
    selectedAtoms[atom] = 1;
    updateEditRevision();
}

void BaseMolecule::selectBond(int bond)
{
    selectedBonds.expandFill(bond + 1, 0);
    selectedBonds[bond] = 1;
    updateEditRevision();
}

void BaseMolecule::unhighlightAtom(int atom)
{
    // An index outside the array is already unhighlighted, so nothing happens and the revision
    // stays. Inside the array the revision rises even if the flag was 0.
    if (atom >= 0 && atom < highlightedAtoms.size())
    {
        highlightedAtoms[atom] = 0;
        updateEditRevision();
    }
}

void BaseMolecule::unhighlightBond(int bond)
{
    if (bond >= 0 && bond < highlightedBonds.size())
    {
        highlightedBonds[bond] = 0;
        updateEditRevision();
    }
}

void BaseMolecule::unselectAtom(int atom)
{
    if (atom >= 0 && atom < selectedAtoms.size())
    {
        selectedAtoms[atom] = 0;
        updateEditRevision();
    }
}

void BaseMolecule::unselectBond(int bond)
{
    if (bond >= 0 && bond < selectedBonds.size())
    {
        selectedBonds[bond] = 0;
        updateEditRevision();
    }
}

void BaseMolecule::unselectAll()
{
    // Emptying the arrays is enough, since flagSet reads a missing entry as not selected;
    // selectAtom and selectBond grow them again when needed.
    selectedAtoms.clear();
    selectedBonds.clear();
    updateEditRevision();
}

void BaseMolecule::highlightSubmolecule(BaseMolecule& sub, const int* mapping, bool entire)
{
    // The last argument picks highlighting (false) over selection in the helper that serves both.
    _markMappedSubmolecule(sub, mapping, entire, false);
}

// ---------------------------------------------------------------- stereo flags, wedges

void BaseMolecule::setStereoFlagPosition(int index, const Vec3f& position)
{
    // Without this test a second call for the same index would reach insert, which does not accept
    // a key that is already present.
    if (stereoFlagPositions.find(index))
        return;
    stereoFlagPositions.insert(index, position);
}

bool BaseMolecule::getStereoFlagPosition(int index, Vec3f& position) const
{
    const Vec3f* stored = stereoFlagPositions.findValue(index);
    // When nothing is stored, position is left as the caller passed it, so the return value has to
    // be checked before it is used.
    if (stored == nullptr)
        return false;
    position = *stored;
    return true;
}

int BaseMolecule::getBondDirection(int bond) const
{
    if (bond < 0 || bond >= bondDirections.size())
        return 0;
    return bondDirections[bond];
}

void BaseMolecule::setBondDirection(int bond, int direction)
{
    // Bonds up to this one that had no entry get 0, the value getBondDirection also returns beyond
    // the end. The edit revision is not raised by a wedge change.
    bondDirections.expandFill(bond + 1, 0);
    bondDirections[bond] = direction;
}

// ---------------------------------------------------------------- stereo delegation

void BaseMolecule::buildOnSubmoleculeStereocenters(const BaseMolecule& sub, int* mapping)
{
    // The stereo stores work on the molecule passed with each call, so this wrapper and the ones
    // below hand over *this; callers cannot pair a store with another molecule by mistake.
    stereocenters.buildOnSubmolecule(*this, sub, mapping);
}

void BaseMolecule::buildOnSubmoleculeCisTrans(BaseMolecule& sub, int* mapping)
{
    cisTrans.buildOnSubmolecule(*this, sub, mapping);
}

void BaseMolecule::buildOnSubmoleculeAlleneStereo(BaseMolecule& sub, int* mapping)
{
    alleneStereo.buildOnSubmolecule(*this, sub, mapping);
}

void BaseMolecule::removeAtomsStereocenters(const Array<int>& indices)
{
    stereocenters.removeAtoms(*this, indices);
}

void BaseMolecule::removeBondsStereocenters(const Array<int>& indices)
{
    stereocenters.removeBonds(*this, indices);
}

void BaseMolecule::removeAtomsAlleneStereo(const Array<int>& indices)
{
    alleneStereo.removeAtoms(*this, indices);
}

void BaseMolecule::removeBondsAlleneStereo(const Array<int>& indices)
{
    alleneStereo.removeBonds(*this, indices);
}
