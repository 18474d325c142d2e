// Molecule: construction, atom and bond records, editing, merge and removal hooks,
// descriptions and the automorphism comparator.

#include "molecule/molecule.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/bit_array.h"
#include "molecule/dative_model.h"
#include "molecule/element.h"

using namespace velmor;

namespace
{
    // Grows a per-atom cache so that index is inside it; new entries are unknown (-1).
    void coverWithUnknown(Array<int>& cache, int index)
    {
        // With size 3 and index 5 the cache grows to 6 entries and entries 3 to 5 become -1; with
        // size 3 and index 3 one push is enough. An index already inside is left alone, so a known
        // value is not lost here.
        if (cache.size() == index)
            cache.push(-1);
        else if (cache.size() < index)
            cache.expandFill(index + 1, -1);
    }

    // Sets a cache entry to -1 when the index lies inside the array.
    void forget(Array<int>& cache, int index)
    {
        // An index beyond the end already counts as unknown, so the cache is not grown just to
        // hold a -1.
        if (index < cache.size())
            cache[index] = -1;
    }

    std::unique_ptr<BaseMolecule> createMolecule(const void*)
    {
        // The argument is ignored; it is there to fit the function type that poolFactory hands
        // out.
        return std::make_unique<Molecule>();
    }
}

Molecule::Molecule()
{
}

Molecule::~Molecule()
{
}

// ---------------------------------------------------------------- whole molecule

void Molecule::clear()
{
    // The base part goes first, then the arrays indexed by atom or bond. An entry left behind
    // could be read as the value of a new atom or bond that gets the same index.
    BaseMolecule::clear();
    _pseudoAtomValues.clear();
    _atoms.clear();
    _bondOrders.clear();
    _connectivity.clear();
    _aromaticity.clear();
    _implicitH.clear();
    _totalH.clear();
    _valence.clear();
    _radicals.clear();
    _aromatized = false;
    // -1 stands for no revision at all, so nothing settled for the old content can be taken as
    // current for the emptied molecule. The dative revision below is reset in the same way.
    _hydrogensSettledRevision = -1;
    _ignoreBadValence = false;
    _valenceMode = ValenceMode::DEFAULT;
    _dative.reset();
    _dativeRevision = -1;
    _dativeBuilding = false;
    updateEditRevision();
}

std::unique_ptr<BaseMolecule> Molecule::neu() const
{
    // Gives an empty molecule of the same class; no atoms, flags or valence mode are carried over.
    return std::make_unique<Molecule>();
}

Molecule& Molecule::asMolecule()
{
    return *this;
}

PtrReusablePool<BaseMolecule>::Factory Molecule::poolFactory()
{
    // Ties the type index of Molecule to createMolecule, so code that knows only BaseMolecule can
    // still make this concrete class.
    return PtrReusablePool<BaseMolecule>::Factory{std::type_index(typeid(Molecule)), createMolecule, nullptr};
}

void Molecule::saveBondOrders(Molecule& molecule, Array<int>& orders)
{
    // The snapshot is the whole array indexed by bond. loadBondOrders can put it back only while
    // the bonds keep their indices; adding or removing bonds in between could leave orders missing
    // or on the wrong bonds.
    orders.copy(molecule._bondOrders);
}

void Molecule::loadBondOrders(Molecule& molecule, const Array<int>& orders)
{
    molecule._bondOrders.copy(orders);
    molecule.updateEditRevision();
}

void Molecule::checkForConsistency(Molecule& molecule)
{
    molecule.restoreAromaticHydrogens(true);
    for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
    {
        // These atoms have no valence rule to check, and asking for their implicit hydrogens would
        // throw even when nothing is wrong with the molecule.
        if (molecule.isPseudoAtom(i) || molecule.isRSite(i) || molecule.isTemplateAtom(i))
            continue;
        // The results are not used: the two calls matter because they throw for an atom whose
        // valence cannot be worked out, unlike their _NoThrow counterparts. The first such atom
        // ends the check with its exception.
        molecule.getAtomValence(i);
        molecule.getImplicitH(i);
    }
}

int Molecule::totalHydrogensCount()
{
    int total = 0;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        // A hydrogen present as an atom counts itself, and implicit hydrogens are added on top. A
        // lone neutral carbon gives 4, and a carbon with four hydrogen atoms bonded to it also
        // gives 4.
        if (_atom(i).number == 1)
            total++;
        total += getImplicitH(i);
    }
    return total;
}

bool Molecule::isPossibleFischerProjection(const char*)
{
    // A Fischer projection is a flat drawing, so a molecule without coordinates or with depth is
    // ruled out at once.
    if (!hasCoord(*this) || hasZCoord(*this))
        return false;

    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        // One marked bond anywhere rules out the whole molecule, because a Fischer cross shows its
        // stereochemistry by horizontal and vertical lines alone, without wedges.
        if (getBondDirection(e) > 0)
            return false;
    }

    // The tolerance is in radians, about 0.00006 degrees, so only a cross drawn with practically
    // exact right angles passes.
    const double tolerance = static_cast<double>(1e-6f);
    const double halfPi = M_PI / 2;

    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        const Vertex& vertex = getVertex(i);
        // Degree 4 also guarantees that the directions array below is filled completely and not
        // overrun.
        if (_atom(i).number != 6 || vertex.degree() != 4)
            continue;

        Vec3f directions[4];
        int k = 0;
        const Vec3f& centre = getAtomXyz(i);
        for (int n = vertex.neiBegin(); n != vertex.neiEnd(); n = vertex.neiNext(n))
        {
            const Vec3f& neighbour = getAtomXyz(vertex.neiVertex(n));
            Vec3f d(neighbour.x - centre.x, neighbour.y - centre.y, neighbour.z - centre.z);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (length > 0)
                d = Vec3f(d.x / length, d.y / length, d.z / length);
            directions[k++] = d;
        }

        int counted = 0;
        for (int a = 0; a < 4; a++)
        {
            // Pairs follow the stored neighbour order, which need not go round the atom, so 180
            // degrees counts as well as 90. Neighbours stored as up, down, right, left give 180,
            // 90, 180 and 90; stored as up, right, down, left they give 90 four times. Both orders
            // reach a count of 4.
            const Vec3f& u = directions[a];
            const Vec3f& v = directions[(a + 1) % 4];
            double dot = static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y +
                         static_cast<double>(u.z) * v.z;
            // Rounding can push the product of two unit vectors slightly past 1, such as
            // 1.0000001. acos would then return NaN, which fails both comparisons, and a proper
            // cross would be missed.
            if (dot > 1)
                dot = 1;
            if (dot < -1)
                dot = -1;
            const double angle = std::acos(dot);
            if (std::fabs(angle - halfPi) < tolerance || std::fabs(angle - M_PI) < tolerance)
                counted++;
        }
        if (counted == 4)
            return true;
    }
    return false;
}

// Returns 0 when the two atoms are interchangeable and a nonzero value otherwise. The checks go
// from the kind of atom through highlighting and attachment points to label or element, isotope,
// charge and radical, and the first difference decides. Bonds are not compared here.
int Molecule::matchAtomsCmp(Graph& g1, Graph& g2, int atom1, int atom2, void*)
{
    // The casts hold only for graphs that really are molecules; asMolecule then gives access to
    // the concrete class.
    Molecule& m1 = static_cast<BaseMolecule&>(g1).asMolecule();
    Molecule& m2 = static_cast<BaseMolecule&>(g2).asMolecule();

    const bool pseudo1 = m1.isPseudoAtom(atom1), pseudo2 = m2.isPseudoAtom(atom2);
    if (pseudo1 && !pseudo2)
        return 1;
    if (pseudo2 && !pseudo1)
        return -1;

    const bool template1 = m1.isTemplateAtom(atom1), template2 = m2.isTemplateAtom(atom2);
    if (template1 && !template2)
        return 1;
    if (template2 && !template1)
        return -1;

    const bool rsite1 = m1.isRSite(atom1), rsite2 = m2.isRSite(atom2);
    if (rsite1 && !rsite2)
        return 1;
    if (rsite2 && !rsite1)
        return -1;

    const bool highlighted1 = m1.isAtomHighlighted(atom1), highlighted2 = m2.isAtomHighlighted(atom2);
    if (highlighted1 && !highlighted2)
        return 1;
    if (highlighted2 && !highlighted1)
        return -1;

    Array<int> indices1, indices2;
    m1.getAttachmentIndicesForAtom(atom1, indices1);
    m2.getAttachmentIndicesForAtom(atom2, indices2);
    // Comparing lengths first lets the loop below use one bound for both lists. An atom with one
    // attachment index against an atom with two gives 1 - 2 = -1.
    if (indices1.size() != indices2.size())
        return indices1.size() - indices2.size();
    for (int k = 0; k < indices1.size(); k++)
    {
        if (indices1[k] != indices2[k])
            return indices1[k] - indices2[k];
    }

    // Becomes true once R-group bits, a pseudo-atom label or a template name have matched. Such
    // atoms have no element from which a radical could be derived, so the radical comparison at
    // the end is skipped for them.
    bool groupMatch = false;

    if (rsite1 && rsite2)
    {
        const unsigned bits1 = m1.getRSiteBits(atom1), bits2 = m2.getRSiteBits(atom2);
        if (bits1 != bits2)
            return static_cast<int>(bits2 - bits1);
        groupMatch = true;
    }

    if (pseudo1 && pseudo2)
    {
        const int cmp = std::strcmp(m1.getPseudoAtom(atom1), m2.getPseudoAtom(atom2));
        if (cmp != 0)
            return cmp;
        groupMatch = true;
    }
    else if (template1 && template2)
    {
        const int cmp = std::strcmp(m1.getTemplateAtom(atom1), m2.getTemplateAtom(atom2));
        if (cmp != 0)
            return cmp;
        groupMatch = true;
    }
    else
    {
        // Ordinary atoms get here, and so do two R-sites, whose atom numbers are equal by this
        // point.
        const int number1 = m1.getAtomNumber(atom1), number2 = m2.getAtomNumber(atom2);
        if (number1 > number2)
            return 1;
        if (number1 < number2)
            return -1;
    }

    const int isotope1 = m1.getAtomIsotope(atom1), isotope2 = m2.getAtomIsotope(atom2);
    if (isotope1 > isotope2)
        return 1;
    if (isotope1 < isotope2)
        return -1;

    const int charge1 = m1.getAtomCharge(atom1), charge2 = m2.getAtomCharge(atom2);
    if (charge1 > charge2)
        return 1;
    if (charge1 < charge2)
        return -1;

    if (groupMatch)
        return 0;

    const int radical1 = m1.getAtomRadical(atom1), radical2 = m2.getAtomRadical(atom2);
    if (radical1 > radical2)
        return 1;
    if (radical1 < radical2)
        return -1;
    return 0;
}

// ---------------------------------------------------------------- atom records

void Molecule::_writeNewAtom(int atom, int number)
{
    // The next index is a plain push, an index further on grows the array, and an index already
    // inside reuses its record. The reserve leaves spare room so that later atoms do not
    // reallocate each time; for atom 9 it asks for 22 records.
    if (_atoms.size() == atom)
        _atoms.push();
    else if (_atoms.size() < atom)
    {
        _atoms.reserve(2 * (atom + 1) + 2);
        _atoms.resize(atom + 1);
    }
    _Atom& record = _atoms[atom];
    // Zeroing removes what an earlier atom at this index or the growth of the array may have left
    // in the charge, isotope, flags and label index. It requires _Atom to remain a plain struct
    // that owns no memory.
    std::memset(&record, 0, sizeof(record));
    record.number = number;
}

// Called for an atom that is new, reset or about to have its bonds changed. With keep, hydrogens
// and valence are held at their present values; without it they are forgotten, together with their
// explicit marks.
void Molecule::_validateVertexConnectivity(int atom, bool keep)
{
    if (keep)
    {
        _keepVertexConnectivity(atom, _keptValuesStand(atom));
        return;
    }
    forget(_connectivity, atom);
    if (atom < _implicitH.size())
    {
        // Value and mark go together: a mark left set over -1 would make _invalidateVertexCache
        // protect an unknown value.
        _implicitH[atom] = -1;
        _atom(atom).explicitImplH = false;
    }
    forget(_totalH, atom);
    if (atom < _valence.size())
    {
        _valence[atom] = -1;
        _atom(atom).explicitValence = false;
    }
    // Zero and negative entries become unknown, while a positive radical survives the change of
    // bonds.
    if (atom < _radicals.size() && _radicals[atom] <= 0)
        _radicals[atom] = -1;
    updateEditRevision();
}

// valuesStand means the stored hydrogens and valence can remain, so only the connectivity is set
// back to unknown. noDativeBond skips the dative test when finding the valence, so the caller must
// already know that the molecule has no dative bond.
void Molecule::_keepVertexConnectivity(int atom, bool valuesStand, bool noDativeBond)
{
    // Rewriting the aromatic bonds of a ring one at a time meets each atom once per bond:
    // while an aromatic bond remains and the counts are known from the first meeting (no
    // dative bond to re-judge them), the values below come out as stored.
    if (valuesStand)
    {
        _connectivity[atom] = -1;
        updateEditRevision();
        return;
    }
    coverWithUnknown(_connectivity, atom);
    const int connectivity = calcAtomConnectivity_noImplH(atom);
    _connectivity[atom] = connectivity;
    // Pseudo-atoms, R-sites and template atoms have no hydrogen rule: asking would throw
    // halfway through the bond change.
    const bool hasRule = !isPseudoAtom(atom) && !isRSite(atom) && !isTemplateAtom(atom);
    // The count is stored as an ordinary cache entry and explicitImplH is not touched. Unless the
    // atom was already marked, a later _invalidateVertexCache can still drop it.
    const int hydrogens = hasRule ? getImplicitH_NoThrow(atom, -1) : -1;
    coverWithUnknown(_implicitH, atom);
    _implicitH[atom] = hydrogens;
    int valence = -1;
    if (!noDativeBond || !hasRule)
        valence = getAtomValence_NoThrow(atom, -1);
    else
    {
        // getAtomValence without the dative test, which finds nothing, and with the
        // connectivity just found (the bonds have not changed since).
        valence = atom < _valence.size() ? _valence[atom] : -1;
        // A valence already known, whether explicit or cached, is used as it stands; only an
        // unknown one is computed.
        if (valence < 0)
        {
            try
            {
                valence = _computeAtomValence(atom, connectivity);
            }
            catch (const Exception&)
            {
                // A valence that cannot be worked out is recorded as unknown. Letting the
                // exception out would stop the caller with one end of the bond handled and the
                // other not.
                valence = -1;
            }
        }
    }
    coverWithUnknown(_valence, atom);
    _valence[atom] = valence;
    updateEditRevision();
}

bool Molecule::_valuesKnown(int atom)
{
    // The connectivity entry only has to exist and may itself be -1, because
    // _keepVertexConnectivity writes it without growing the array when the values stand. Hydrogens
    // and valence must really be known.
    if (atom >= _connectivity.size() || atom >= _implicitH.size() || _implicitH[atom] < 0 ||
        atom >= _valence.size() || _valence[atom] < 0)
        return false;
    const int number = _atom(atom).number;
    return number != ELEM_PSEUDO && number != ELEM_RSITE && number != ELEM_TEMPLATE;
}

bool Molecule::_keptValuesStand(int atom)
{
    if (!_valuesKnown(atom))
        return false;
    // The scan cannot stop at the first aromatic bond, since a dative bond may still follow and
    // would overrule it. An atom with neither kind gives false and is judged afresh.
    bool aromatic = false;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int order = getBondOrder(vertex.neiEdge(i));
        if (order == BOND_DATIVE)
            return false;
        if (order == BOND_AROMATIC)
            aromatic = true;
    }
    return aromatic;
}

void Molecule::_invalidateVertexCache(int atom)
{
    // Values marked explicit survive here, whereas _validateVertexConnectivity drops the marks as
    // well. The total has no such mark, so it is forgotten in every case.
    if (!_atom(atom).explicitValence)
        forget(_valence, atom);
    if (!_atom(atom).explicitImplH)
        forget(_implicitH, atom);
    forget(_totalH, atom);
}

// ---------------------------------------------------------------- atoms

int Molecule::addAtom(int number)
{
    const int atom = _addBaseAtom();
    _writeNewAtom(atom, number);
    // A new atom may take an index that the caches already cover, so the derived entries there are
    // made unknown before they can be read for the new atom.
    _validateVertexConnectivity(atom, false);
    updateEditRevision();
    return atom;
}

int Molecule::resetAtom(int atom, int number)
{
    updateEditRevision();
    _Atom& record = _atom(atom);
    // The atom keeps its index and its bonds, but the record loses its charge, isotope, R-group
    // bits and its links to a label or template data.
    std::memset(&record, 0, sizeof(record));
    record.number = number;
    _validateVertexConnectivity(atom, false);
    return atom;
}

int Molecule::addTemplateAtom(const char* name)
{
    const int atom = addAtom(ELEM_TEMPLATE);
    setTemplateAtom(atom, name);
    return atom;
}

void Molecule::setPseudoAtom(int atom, const char* label)
{
    _Atom& record = _atom(atom);
    record.number = ELEM_PSEUDO;
    record.pseudoAtomValue = _pseudoAtomValues.add(label);
    updateEditRevision();
}

void Molecule::setTemplateAtom(int atom, const char* name)
{
    _Atom& record = _atom(atom);
    record.number = ELEM_TEMPLATE;
    // Each call adds a new occurrence, and the atom points to it by index. The occurrence starts
    // with seqId -1 and an undefined display option, so such details have to be set after this
    // call, as _copyTemplateAtom does.
    const int index = templateOccurrences.add();
    _TemplateOccurrence& occurrence = templateOccurrences.at(index);
    occurrence.nameIdx = templateNames.add(name);
    occurrence.seqId = -1;
    occurrence.displayOption = DisplayOption::Undefined;
    record.templateOccurrence = index;
    updateEditRevision();
}

void Molecule::setRSiteBits(int atom, int bits)
{
    _Atom& record = _atom(atom);
    if (record.number != ELEM_RSITE)
        throw Error("setRSiteBits(): atom #%d is not an r-site", atom);
    // Replaces the whole set of allowed R-groups, while allowRGroupOnRSite adds one to it.
    record.rgroupBits = static_cast<unsigned>(bits);
    updateEditRevision();
}

void Molecule::allowRGroupOnRSite(int atom, int rgroup)
{
    _Atom& record = _atom(atom);
    if (record.number != ELEM_RSITE)
        throw Error("allowRGroupOnRSite(): atom #%d is not an r-site", atom);
    // The range matches the 32 bits of the mask: R-group 1 is bit 0, R-group 3 is 1u << 2 = 4 and
    // R-group 32 is bit 31. The unsigned 1u keeps that last shift well defined.
    if (rgroup < 1 || rgroup > 32)
        throw Error("allowRGroupOnRSite(): rgroup number %d is invalid", rgroup);
    record.rgroupBits |= 1u << (rgroup - 1);
    updateEditRevision();
}

const char* Molecule::getPseudoAtom(int atom)
{
    const _Atom& record = _atom(atom);
    // The label index means something only in a pseudo-atom's record. For another atom it could be
    // zero or left over, and would name an unrelated label.
    if (record.number != ELEM_PSEUDO)
        throw Error("getPseudoAtom(): atom #%d is not a pseudoatom", atom);
    const char* label = _pseudoAtomValues.at(record.pseudoAtomValue);
    if (label == nullptr)
        throw Error("pseudoatom string is zero");
    return label;
}

unsigned Molecule::getRSiteBits(int atom)
{
    const _Atom& record = _atom(atom);
    if (record.number != ELEM_RSITE)
        throw Error("getRSiteBits(): atom #%d is not an r-site", atom);
    return record.rgroupBits;
}

int Molecule::getTemplateAtomOccurrence(int atom) const
{
    const _Atom& record = _atom(atom);
    if (record.number != ELEM_TEMPLATE)
        throw Error("getTemplateAtomOccurrence(): atom #%d is not a template atom", atom);
    return record.templateOccurrence;
}

bool Molecule::atomNumberBelongs(int atom, const int* numbers, int count)
{
    const int number = _atom(atom).number;
    for (int i = 0; i < count; i++)
    {
        if (numbers[i] == number)
            return true;
    }
    return false;
}

// Atoms of this class have one definite value for each property, so "possible" comes down to
// equality here and in the four tests that follow.
bool Molecule::possibleAtomNumber(int atom, int number)
{
    return _atom(atom).number == number;
}

bool Molecule::possibleAtomNumberAndCharge(int atom, int number, int charge)
{
    return _atom(atom).number == number && _atom(atom).charge == charge;
}

bool Molecule::possibleAtomNumberAndIsotope(int atom, int number, int isotope)
{
    return _atom(atom).number == number && _atom(atom).isotope == isotope;
}

bool Molecule::possibleAtomIsotope(int atom, int isotope)
{
    return _atom(atom).isotope == isotope;
}

bool Molecule::possibleAtomCharge(int atom, int charge)
{
    return _atom(atom).charge == charge;
}

void Molecule::getAtomDescription(int atom, Array<char>& description)
{
    description.clear();
    const _Atom& record = _atom(atom);

    char number[32];
    // The text is built as isotope, symbol and charge: isotope 13 of carbon with charge 2 gives
    // 13C+2. Isotope 0 means none was stated and prints nothing.
    if (record.isotope != 0)
    {
        std::snprintf(number, sizeof(number), "%d", record.isotope);
        description.appendString(number, false);
    }

    if (isPseudoAtom(atom))
        description.appendString(getPseudoAtom(atom), false);
    else if (isTemplateAtom(atom))
        description.appendString(getTemplateAtom(atom), false);
    else
        description.appendString(Element::toString(record.number), false);

    // A charge of 1 or -1 is written as a bare sign, larger ones with their number, and 0 not at
    // all. For -2 the format supplies the minus sign and the value is negated to 2. The pieces are
    // appended without a terminating zero, which the last push adds.
    if (record.charge == -1)
        description.appendString("-", false);
    else if (record.charge == 1)
        description.appendString("+", false);
    else if (record.charge > 1)
    {
        std::snprintf(number, sizeof(number), "+%d", record.charge);
        description.appendString(number, false);
    }
    else if (record.charge < -1)
    {
        std::snprintf(number, sizeof(number), "-%d", -record.charge);
        description.appendString(number, false);
    }
    description.push(0);
}

int Molecule::getAtomSubstCount(int atom)
{
    const Vertex& vertex = getVertex(atom);
    int count = 0;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        // Every neighbour other than hydrogen counts once, whatever the bond order, and that
        // includes pseudo-atoms and R-sites.
        if (_atom(vertex.neiVertex(i)).number != 1)
            count++;
    }
    return count;
}

int Molecule::getAtomRingBondsCount(int atom)
{
    const Vertex& vertex = getVertex(atom);
    int count = 0;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        if (getEdgeTopology(vertex.neiEdge(i)) == 1)
            count++;
    }
    return count;
}

bool Molecule::isSaturatedAtom(int atom)
{
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        // Only the bond orders decide. An aromatic or dative bond makes the atom unsaturated,
        // missing hydrogens play no part, and an atom without bonds counts as saturated.
        if (getBondOrder(vertex.neiEdge(i)) != 1)
            return false;
    }
    return true;
}

int Molecule::_calcAtomAromaticity(int atom)
{
    // The codes are 1 for aromatic and 2 for not aromatic, with -1 in the cache for unknown;
    // settleAtomAromaticity writes the same ones. A single aromatic bond is enough for 1, so the
    // loop stops there.
    int value = 2;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        if (getBondOrder(vertex.neiEdge(i)) == BOND_AROMATIC)
        {
            value = 1;
            break;
        }
    }
    coverWithUnknown(_aromaticity, atom);
    _aromaticity[atom] = value;
    return value;
}

int Molecule::getAtomMaxH(int atom)
{
    // The hydrogen count of an atom in this class is one definite number, so the largest and the
    // smallest possible count are the same.
    return getAtomTotalH(atom);
}

int Molecule::getAtomMinH(int atom)
{
    return getAtomTotalH(atom);
}

void Molecule::setAtomCharge(int atom, int charge)
{
    _atom(atom).charge = charge;
    // The charge changes how many bonds an atom can form, so hydrogens and radical have to be
    // found again. Nitrogen with three single bonds, for instance, has no implicit hydrogen when
    // neutral and one with charge +1.
    forget(_implicitH, atom);
    forget(_totalH, atom);
    forget(_radicals, atom);
    updateEditRevision();
}

void Molecule::setAtomCharge_Silent(int atom, int charge)
{
    // Hydrogens, total and radical stay as cached; a caller that needs them to follow the new
    // charge must use setAtomCharge.
    _atom(atom).charge = charge;
    updateEditRevision();
}

void Molecule::setAtomIsotope(int atom, int isotope)
{
    _atom(atom).isotope = isotope;
    updateEditRevision();
}

void Molecule::setAtomRadical(int atom, int radical)
{
    coverWithUnknown(_radicals, atom);
    _radicals[atom] = radical;
    // An atom being built has nothing cached yet.
    if (atom < _valence.size() || atom < _implicitH.size() || atom < _totalH.size())
        _invalidateVertexCache(atom);
    updateEditRevision();
}

void Molecule::setExplicitValence(int atom, int valence)
{
    coverWithUnknown(_valence, atom);
    _valence[atom] = valence;
    // The mark must be set before _invalidateVertexCache, which would otherwise forget the valence
    // just written. That call then drops the implicit hydrogens, unless they are explicit too,
    // because they depend on the valence.
    _atom(atom).explicitValence = true;
    _invalidateVertexCache(atom);
    updateEditRevision();
}

void Molecule::setValence(int atom, int valence)
{
    // Fills the cache without marking the value as explicit, so a later invalidation may drop it
    // again.
    coverWithUnknown(_valence, atom);
    _valence[atom] = valence;
    updateEditRevision();
}

void Molecule::resetExplicitValence(int atom)
{
    forget(_valence, atom);
    _atom(atom).explicitValence = false;
    _invalidateVertexCache(atom);
    updateEditRevision();
}

void Molecule::setImplicitH(int atom, int count)
{
    coverWithUnknown(_implicitH, atom);
    _implicitH[atom] = count;
    // As in setExplicitValence, the mark protects the new count from the invalidation that
    // follows. A valence that was not set explicitly is dropped there, since it depends on the
    // hydrogens.
    _atom(atom).explicitImplH = true;
    _invalidateVertexCache(atom);
    updateEditRevision();
}

void Molecule::setIgnoreBadValenceFlag(bool flag)
{
    // A changed flag can alter the outcome for atoms with a bad valence, so hydrogens settled
    // earlier no longer count as settled. Setting the same value again leaves that state alone.
    if (flag != _ignoreBadValence)
        _hydrogensSettledRevision = -1;
    _ignoreBadValence = flag;
}

bool Molecule::getIgnoreBadValenceFlag() const
{
    return _ignoreBadValence;
}

void Molecule::setValenceMode(ValenceMode mode)
{
    if (mode == _valenceMode)
        return;
    _valenceMode = mode;
    _hydrogensSettledRevision = -1;
    // An empty array means unknown for every atom, so hydrogens and connectivity found under the
    // old mode cannot be read as if they belonged to the new one.
    _implicitH.clear();
    _totalH.clear();
    _connectivity.clear();
}

ValenceMode Molecule::getValenceMode() const
{
    return _valenceMode;
}

void Molecule::invalidateHCounters()
{
    _hydrogensSettledRevision = -1;
    // The same reset as in setValenceMode, but without a change of mode. It can follow the silent
    // setters, which leave these caches as they were.
    _implicitH.clear();
    _totalH.clear();
    _connectivity.clear();
}

void Molecule::invalidateAtom(int atom, int flags)
{
    BaseMolecule::invalidateAtom(atom, flags);
}

// ---------------------------------------------------------------- bonds

void Molecule::_storeBondOrder(int bond, int order)
{
    // The next index is a plain push. An index further on grows the array with room to spare: bond
    // 10 in an array of 4 reserves 24 entries and makes the size 11. An index already inside is
    // overwritten.
    if (_bondOrders.size() == bond)
    {
        _bondOrders.push(order);
        return;
    }
    if (_bondOrders.size() < bond)
    {
        _bondOrders.reserve(2 * bond + 4);
        _bondOrders.resize(bond + 1);
    }
    _bondOrders[bond] = order;
}

int Molecule::_addBondImpl(int beg, int end, int order, bool resetEnds)
{
    updateEditRevision();
    const int bond = _addBaseBond(beg, end);
    _storeBondOrder(bond, order);
    // A new bond can change which atoms touch an aromatic bond, so the per-atom cache and the
    // aromatized flag are dropped whatever the order is.
    _aromaticity.clear();
    _aromatized = false;
    if (resetEnds)
    {
        // Both ends have gained a bond. addBond_Silent leaves this step out, and the cached
        // hydrogens and valence of the ends then still describe them as they were without the
        // bond.
        _validateVertexConnectivity(beg, false);
        _validateVertexConnectivity(end, false);
    }
    return bond;
}

int Molecule::addBond(int beg, int end, int order)
{
    return _addBondImpl(beg, end, order, true);
}

int Molecule::addBond_Silent(int beg, int end, int order)
{
    return _addBondImpl(beg, end, order, false);
}

void Molecule::setBondOrder(int bond, int order, bool keepConnectivity)
{
    const Edge& edge = getEdge(bond);
    const int oldOrder = _bondOrders.at(bond);

    // Hydrogens can be kept only when a bond moves between its aromatic and its localized form.
    // Turning an ordinary single bond into a double one takes a hydrogen from each end, so those
    // ends need a new count.
    if (keepConnectivity && oldOrder != BOND_AROMATIC && order != BOND_AROMATIC)
        throw Error("setBondOrder(): keep_connectivity must be used only with aromatic bonds");

    // Both ends are judged before the order is written, so with keepConnectivity their hydrogens
    // come from the old state. Each carbon of benzene thus keeps its 1 hydrogen while its two
    // aromatic bonds become a single and a double one.
    _validateVertexConnectivity(edge.beg, keepConnectivity);
    _validateVertexConnectivity(edge.end, keepConnectivity);
    _writeBondOrder(bond, oldOrder, order);
}

void Molecule::_writeBondOrder(int bond, int oldOrder, int order)
{
    // A change between two other orders cannot alter which atoms touch an aromatic bond, so the
    // cache is kept in that case.
    if (oldOrder == BOND_AROMATIC || order == BOND_AROMATIC)
        _aromaticity.clear();

    _bondOrders[bond] = order;
    // Cis-trans parity belongs to a double bond; on a bond of another order it would describe a
    // configuration that no longer exists.
    if (order != 2)
        cisTrans.setParity(bond, 0);

    _aromatized = false;
    updateEditRevision();
}

bool Molecule::hasDativeBond() const
{
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        if (getBondOrder(e) == BOND_DATIVE)
            return true;
    return false;
}

void Molecule::setKekuleBondOrders(const int* bonds, const unsigned char* bits, int count)
{
    // The search for a dative bond may walk every bond, so it is made once for the whole batch. A
    // caller that already knows the answer can use the overload below directly.
    setKekuleBondOrders(bonds, bits, count, hasDativeBond());
}

void Molecule::setKekuleBondOrders(const int* bonds, const unsigned char* bits, int count, bool dative)
{
    // Every written bond is aromatic while its ends are judged, so without a dative bond
    // anywhere an end whose hydrogens and valence are known keeps them, as
    // _validateVertexConnectivity would find after walking its bonds.
    for (int k = 0; k < count; k++)
    {
        const int bond = bonds[k];
        // Bit k belongs to position k in bonds, not to the bond with index k. For bonds 7, 4 and 9
        // with bits 0 and 2 set, 7 and 9 become double and 4 becomes single.
        const int order = bitGetBit(bits, k) ? 2 : 1;
        // The short route needs a bond that is aromatic both in the stored array and through
        // getBondOrder. Anything else takes setBondOrder with its full checks, which throws when
        // the stored order is not aromatic.
        if (dative || _bondOrders.at(bond) != BOND_AROMATIC || getBondOrder(bond) != BOND_AROMATIC)
        {
            setBondOrder(bond, order, true);
            continue;
        }
        const Edge& edge = getEdge(bond);
        // As in setBondOrder, both ends are handled while the bond is still aromatic; writing the
        // order first would have them judged in the changed state.
        _keepVertexConnectivity(edge.beg, _valuesKnown(edge.beg), true);
        _keepVertexConnectivity(edge.end, _valuesKnown(edge.end), true);
        _writeBondOrder(bond, BOND_AROMATIC, order);
    }
}

void Molecule::settleAtomAromaticity()
{
    // Only an empty cache is filled. Entries that _calcAtomAromaticity has already placed are left
    // as they are.
    if (_aromaticity.size() != 0)
        return;
    const int atomEnd = vertexEnd();
    _aromaticity.resize(atomEnd);
    for (int v = 0; v < atomEnd; v++)
        _aromaticity[v] = -1;
    // Indices without an atom stay at -1. Existing atoms start as 2, not aromatic, and the pass
    // over the bonds turns the ends of each aromatic bond to 1, which avoids walking the
    // neighbours of every atom.
    for (int v = vertexBegin(); v != atomEnd; v = vertexNext(v))
        _aromaticity[v] = 2;
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        if (getBondOrder(e) != BOND_AROMATIC)
            continue;
        const Edge& edge = getEdge(e);
        _aromaticity[edge.beg] = 1;
        _aromaticity[edge.end] = 1;
    }
}

void Molecule::setBondOrder_Silent(int bond, int order)
{
    // Only the order changes: the cached values of both ends, the aromaticity cache and the
    // cis-trans parity stay as they were.
    _bondOrders.at(bond) = order;
    updateEditRevision();
}

int Molecule::getBondTopology(int bond)
{
    return getEdgeTopology(bond);
}

bool Molecule::bondStereoCare(int bond)
{
    // The existence test comes first so that a parity is asked for only when there is cis-trans
    // data.
    return cisTrans.exists() && cisTrans.getParity(bond) != 0;
}

void Molecule::getBondDescription(int bond, Array<char>& description)
{
    description.clear();
    switch (getBondOrder(bond))
    {
    case 1:
        description.readString("single", true);
        break;
    case 2:
        description.readString("double", true);
        break;
    case 3:
        description.readString("triple", true);
        break;
    case 4:
        description.readString("aromatic", true);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- merge, flip and removal hooks

bool Molecule::_isIdentityCopy(const Molecule& other, const Array<int>& vertices, const Array<int>* edges,
                               const Array<int>& mapping) const
{
    // Every source atom, without holes, lands on its own index, and every bond comes along
    // on its own index: records and caches then copy as blocks.
    const Array<int>* edgeMapping = _mergeEdgeMapping();
    const int atoms = other.vertexEnd();
    const int bonds = other.edgeEnd();
    // Counts equal to the end indices show that the source has no holes, and the size tests keep
    // the block copies from reading past an array. Merging a molecule with itself is excluded,
    // because source and target would be the same memory. A null edges means no explicit list of
    // bonds was given.
    if (edges != nullptr || edgeMapping == nullptr || &other == this || other.vertexCount() != atoms ||
        other.edgeCount() != bonds || vertices.size() != atoms || mapping.size() < atoms ||
        edgeMapping->size() < bonds || other._atoms.size() < atoms || other._bondOrders.size() < bonds)
        return false;
    for (int i = 0; i < atoms; i++)
    {
        if (vertices[i] != i || mapping[i] != i)
            return false;
    }
    for (int e = 0; e < bonds; e++)
    {
        if ((*edgeMapping)[e] != e)
            return false;
    }
    return true;
}

void Molecule::_copyIdentity(Molecule& other)
{
    const int atoms = other.vertexEnd();
    if (_atoms.size() < atoms)
        _atoms.resize(atoms);
    if (atoms > 0)
        std::memcpy(_atoms.ptr(), other._atoms.ptr(), sizeof(_Atom) * static_cast<size_t>(atoms));

    // The block copy brought along indices into the source's labels and template data, which mean
    // nothing in this molecule. Labels and template details are therefore entered here again and
    // the indices replaced.
    for (int d = 0; d < atoms; d++)
    {
        const int number = _atoms[d].number;
        if (number == ELEM_PSEUDO)
        {
            _atoms[d].pseudoAtomValue = _pseudoAtomValues.add(other.getPseudoAtom(d));
            updateEditRevision();
        }
        else if (number == ELEM_TEMPLATE)
            _copyTemplateAtom(other, d, d);
    }

    // All bonds are kept, so every cached value stays valid for its atom.
    Array<int>* caches[] = {&_connectivity, &_valence, &_implicitH, &_radicals};
    const Array<int>* sourceCaches[] = {&other._connectivity, &other._valence, &other._implicitH, &other._radicals};
    for (int c = 0; c < 4; c++)
    {
        Array<int>& cache = *caches[c];
        // A cache may cover fewer atoms than the molecule has. With 8 atoms and 5 cached entries
        // only 5 are copied, which keeps the copy inside the source array.
        const int covered = sourceCaches[c]->size() < atoms ? sourceCaches[c]->size() : atoms;
        const int oldSize = cache.size();
        if (covered > oldSize)
            cache.resize(covered);
        if (covered > 0)
            std::memcpy(cache.ptr(), sourceCaches[c]->ptr(), sizeof(int) * static_cast<size_t>(covered));
    }

    const int bonds = other.edgeEnd();
    if (_bondOrders.size() < bonds)
        _bondOrders.resize(bonds);
    if (bonds > 0)
        std::memcpy(_bondOrders.ptr(), other._bondOrders.ptr(), sizeof(int) * static_cast<size_t>(bonds));

    // Aromaticity is not among the copied caches, so the old entries are dropped and found again
    // from the new bond orders.
    _aromaticity.clear();
}

void Molecule::_copyTemplateAtom(Molecule& other, int v, int d)
{
    // This has to come first, because it creates the occurrence that the setters below fill in.
    setTemplateAtom(d, other.getTemplateAtom(v));
    // The class is optional: null means the source atom has none, and nothing is set. The
    // annotation is likewise passed on only if present.
    const char* templateClass = other.getTemplateAtomClass(v);
    if (templateClass != nullptr)
        setTemplateAtomClass(d, templateClass);
    setTemplateAtomSeqid(d, other.getTemplateAtomSeqid(v));
    setTemplateAtomTemplateIndex(d, other.getTemplateAtomTemplateIndex(v));
    setTemplateAtomDisplayOption(d, other.getTemplateAtomDisplayOption(v));
    setTemplateAtomTransform(d, other.getTemplateAtomTransform(v));
    if (other.hasTemplateAtomAnnotation(v))
        setTemplateAtomAnnotation(d, other.getTemplateAtomAnnotation(v));
}

// Fills in what is stored per atom and per bond once the atoms and bonds themselves exist, since
// it reads their degrees and indices. mapping gives the new index of each source atom, or -1 for
// one that was not taken along.
void Molecule::_mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                     const Array<int>& mapping, int)
{
    Molecule& other = source.asMolecule();
    _hydrogensSettledRevision = -1;
    _ignoreBadValence = other._ignoreBadValence;
    // Hydrogen counts depend on the valence mode, so the mode has to come along with the caches
    // copied below. Whatever mode and bad-valence flag this molecule had are replaced.
    _valenceMode = other._valenceMode;

    if (_isIdentityCopy(other, vertices, edges, mapping))
    {
        _copyIdentity(other);
        return;
    }

    // Every array grows once to its final size; records between old and new ends that no
    // copied atom fills stay as growth leaves them, as with one growth per atom.
    int atomEnd = _atoms.size();
    for (int i = 0; i < vertices.size(); i++)
    {
        const int d = mapping[vertices[i]];
        // Source atoms 0 and 1 landing on 3 and 4 in a molecule with 3 records give an end of 5.
        if (d >= atomEnd)
            atomEnd = d + 1;
    }
    if (atomEnd > _atoms.size())
        _atoms.resize(atomEnd);

    Array<int>* caches[] = {&_connectivity, &_valence, &_implicitH, &_radicals};
    const Array<int>* sourceCaches[] = {&other._connectivity, &other._valence, &other._implicitH, &other._radicals};
    for (int c = 0; c < 4; c++)
    {
        // A cache covers the image of every source atom that the source cache covers.
        const int sourceSize = sourceCaches[c]->size();
        int cacheEnd = caches[c]->size();
        for (int i = 0; i < vertices.size(); i++)
        {
            const int v = vertices[i];
            if (v < sourceSize && mapping[v] >= cacheEnd)
                cacheEnd = mapping[v] + 1;
        }
        Array<int>& cache = *caches[c];
        const int oldSize = cache.size();
        if (cacheEnd > oldSize)
        {
            cache.resize(cacheEnd);
            // New entries have to start as unknown, because the copy loop below skips atoms that
            // lost a bond and atoms the source cache does not cover.
            for (int k = oldSize; k < cacheEnd; k++)
                cache[k] = -1;
        }
    }

    for (int i = 0; i < vertices.size(); i++)
    {
        const int v = vertices[i];
        const int d = mapping[v];

        // The reference stays valid even when a molecule is merged with itself, because _atoms
        // already has its final size before this loop.
        const _Atom& record = other._atoms.at(v);
        _atoms[d] = record;

        if (record.number == ELEM_PSEUDO)
        {
            _atoms[d].pseudoAtomValue = _pseudoAtomValues.add(other.getPseudoAtom(v));
            updateEditRevision();
        }
        else if (record.number == ELEM_TEMPLATE)
            _copyTemplateAtom(other, v, d);

        // A value derived from bonds is only valid when the copy keeps all of them.
        if (getVertex(d).degree() != other.getVertex(v).degree())
            continue;
        // Taking only the two carbons of the chain C-C-O leaves the second one with degree 1
        // instead of 2. Its 2 cached hydrogens would be wrong in the copy, so such an atom does
        // not reach this loop.
        for (int c = 0; c < 4; c++)
        {
            if (v < sourceCaches[c]->size())
                (*caches[c])[d] = (*sourceCaches[c])[v];
        }
    }

    const Array<int>* edgeMapping = _mergeEdgeMapping();
    if (edges != nullptr)
    {
        for (int i = 0; i < edges->size(); i++)
        {
            const Edge& edge = other.getEdge((*edges)[i]);
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            // A bond listed by the caller must have both ends in the mapping, so a missing end is
            // an error. The branches without a list pass over such bonds instead.
            if (beg == -1 || end == -1)
                throw Error("_mergeWithSubmolecule: internal");
            // With an edge mapping the new index is read directly; without one the bond has to be
            // looked up by its two ends.
            const int bond = edgeMapping != nullptr ? edgeMapping->at((*edges)[i]) : findEdgeIndex(beg, end);
            _storeBondOrder(bond, other._bondOrders.at((*edges)[i]));
        }
    }
    else if (edgeMapping != nullptr)
    {
        // The images were made from exactly these source bonds: both ends mapped.
        // Bonds beyond the mapping were added by this merge itself (a molecule merged
        // with itself): their ends are new atoms, outside the atom mapping.
        const int mapped = edgeMapping->size();
        int bondEnd = _bondOrders.size();
        for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
        {
            const int bond = e < mapped ? (*edgeMapping)[e] : -1;
            if (bond >= bondEnd)
                bondEnd = bond + 1;
        }
        if (bondEnd > _bondOrders.size())
            _bondOrders.resize(bondEnd);
        for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
        {
            const int bond = e < mapped ? (*edgeMapping)[e] : -1;
            if (bond >= 0)
                _bondOrders[bond] = other._bondOrders.at(e);
        }
    }
    else
    {
        for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
        {
            const Edge& edge = other.getEdge(e);
            // The mapping may be shorter than the source's atom range, so the ends are checked
            // before they are used as indices.
            if (edge.beg >= mapping.size() || edge.end >= mapping.size())
                continue;
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            if (beg == -1 || end == -1)
                continue;
            const int bond = findEdgeIndex(beg, end);
            if (bond < 0)
                continue;
            _storeBondOrder(bond, other._bondOrders.at(e));
        }
    }

    _aromaticity.clear();
}

void Molecule::_flipBond(int parent, int from, int to)
{
    // The old bond must still exist at this point, because the order for the new bond is read from
    // it. This hook only adds the bond from parent to its new neighbour and does not remove the
    // old one.
    const int oldBond = findEdgeIndex(parent, from);
    addBond(parent, to, getBondOrder(oldBond));
    updateEditRevision();
}

// Has to run while the atoms are still in the graph, because it walks their bonds. Each bond that
// a remaining neighbour loses is turned into implicit hydrogens, so that the neighbour keeps its
// valence.
void Molecule::_removeAtoms(const Array<int>& indices, const int* mapping)
{
    for (int i = 0; i < indices.size(); i++)
    {
        const int atom = indices[i];
        const Vertex& vertex = getVertex(atom);
        for (int n = vertex.neiBegin(); n != vertex.neiEnd(); n = vertex.neiNext(n))
        {
            const int neighbour = vertex.neiVertex(n);
            // A negative mapping marks an atom that is itself being removed, so its counts need no
            // correction.
            if (mapping[neighbour] < 0)
                continue;
            const int order = getBondOrder(vertex.neiEdge(n));

            // An unknown count is found now, while the bond is still there. Counted after the
            // removal, it would already include the freed places, and adding the order below would
            // count them twice.
            if (!isRSite(neighbour) && !isPseudoAtom(neighbour) && !isTemplateAtom(neighbour) &&
                (neighbour >= _implicitH.size() || _implicitH[neighbour] < 0))
            {
                const int hydrogens = getImplicitH_NoThrow(neighbour, -1);
                coverWithUnknown(_implicitH, neighbour);
                _implicitH[neighbour] = hydrogens;
            }

            if (neighbour < _implicitH.size() && _implicitH[neighbour] >= 0)
            {
                // Removing the oxygen of formaldehyde raises the carbon's hydrogens from 2 to 4.
                // When both oxygens of O=C=O go, the count runs 0, 2, 4, because the second bond
                // finds the first result cached. Other orders, such as aromatic, give no whole
                // number to add, so the count becomes unknown.
                if (order == 1 || order == 2 || order == 3)
                    _implicitH[neighbour] += order;
                else
                    _implicitH[neighbour] = -1;
            }

            if (neighbour < _connectivity.size() && _connectivity[neighbour] >= 0)
            {
                // The connectivity moves the other way: the lost order is subtracted, so the
                // carbon of formaldehyde drops from 2 to 0 if its value was cached. An unknown
                // entry is not computed here.
                if (order == 1 || order == 2 || order == 3)
                    _connectivity[neighbour] -= order;
                else
                    _connectivity[neighbour] = -1;
            }

            // The total is not adjusted step by step like the two values above but forgotten, so
            // it cannot disagree with them.
            forget(_totalH, neighbour);
        }
        _validateVertexConnectivity(atom, false);
    }
    updateEditRevision();
}
