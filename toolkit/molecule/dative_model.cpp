// DativeModel: free electrons and orbitals of atoms with dative bonds, the dative bonds
// they may carry and the implicit hydrogens left to them.

#include "molecule/dative_model.h"

#include "base/exception.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    bool inRange(int number, int from, int to)
    {
        return number >= from && number <= to;
    }

    // Elements 71 and 103 are counted here and not in the f-block, so the two ranges never
    // overlap.
    bool isDBlock(int number)
    {
        return inRange(number, 21, 30) || inRange(number, 39, 48) || inRange(number, 71, 80) ||
               inRange(number, 103, 112);
    }

    bool isFBlock(int number)
    {
        return inRange(number, 57, 70) || inRange(number, 89, 102);
    }

    bool isPBlock(int number)
    {
        return inRange(number, 5, 10) || inRange(number, 13, 18) || inRange(number, 31, 36) ||
               inRange(number, 49, 54) || inRange(number, 81, 86) || inRange(number, 113, 118);
    }

    // The first element number of the p-block row holding number, minus 3 (so that the
    // boron column comes out as 3).
    int pBlockOffset(int number)
    {
        // Subtracting the offset gives the valence electrons directly: N is 7 - 2 = 5, P is 15 -
        // 10 = 5 and As is 33 - 28 = 5. The number must already be known to be in the p-block.
        if (number <= 10)
            return 2;
        if (number <= 18)
            return 10;
        if (number <= 36)
            return 28;
        if (number <= 54)
            return 46;
        if (number <= 86)
            return 78;
        return 110;
    }

    int floorHalf(int value)
    {
        // Integer division truncates towards zero, so negatives need their own branch: -3 / 2
        // would give -1, while this gives -2. ceilHalf() builds on it, turning 3 into 2 and -3
        // into -1.
        return value >= 0 ? value / 2 : -((-value + 1) / 2);
    }

    int ceilHalf(int value)
    {
        return -floorHalf(-value);
    }
}

// Counts the electrons outside the closed core; a number outside 1 to 118 gives 0. For elements 71
// to 80 the filled f shell belongs to the core, so 72 gives 72 - 68 = 4.
int dative::valenceElectrons(int number)
{
    if (number < 1 || number > 118)
        return 0;
    if (number == 1)
        return 1;
    if (number == 2)
        return 2;
    if (inRange(number, 21, 30))
        return number - 18;
    if (inRange(number, 39, 48))
        return number - 36;
    if (inRange(number, 71, 80))
        return number - 68;
    if (inRange(number, 103, 112))
        return number - 100;
    if (inRange(number, 57, 70))
        return number - 54;
    if (inRange(number, 89, 102))
        return number - 86;
    if (isPBlock(number))
        return number - pBlockOffset(number);
    // s-block: alkali metals 1, alkaline earths 2
    switch (number)
    {
    case 3:
    case 11:
    case 19:
    case 37:
    case 55:
    case 87:
        return 1;
    default:
        return 2;
    }
}

// The counts follow the shells taken as available: 1 for s, 4 with p, 9 with d and 16 with f.
// Beryllium stays at 4, unlike the heavier alkaline earths.
int dative::valenceOrbitals(int number)
{
    if (number < 1 || number > 118)
        return 0;
    if (number == 1 || number == 2)
        return 1;
    if (isDBlock(number))
        return 9;
    if (isFBlock(number))
        return 16;
    if (isPBlock(number))
        return 4;
    switch (number)
    {
    case 3:
    case 4:
    case 11:
    case 19:
    case 37:
    case 55:
    case 87:
        return 4;
    default: // Mg, Ca, Sr, Ba, Ra
        return 9;
    }
}

DativeModel::DativeModel(Molecule& molecule) : _molecule(molecule)
{
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        if (molecule.getBondOrder(e) == Molecule::BOND_AROMATIC)
        {
            _hasAromaticBonds = true;
            break;
        }
    }
    // Without aromatic bonds no Kekulé form is needed, and _countBonds() can rely on the plain
    // bond orders.
    if (!_hasAromaticBonds)
        return;

    try
    {
        _valid = _fillKekuleConnectivity(molecule, _kekuleConnectivity);
    }
    catch (Exception&)
    {
        // A failure is kept as a state instead of leaving the constructor; compute() then returns
        // false for every atom.
        _valid = false;
    }
}

bool DativeModel::isValid() const
{
    return _valid;
}

int DativeModel::_countBonds(int atom)
{
    const Vertex& vertex = _molecule.getVertex(atom);
    int sum = 0;
    bool aromatic = false;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int order = _molecule.getBondOrder(vertex.neiEdge(i));
        if (order == Molecule::BOND_AROMATIC)
        {
            aromatic = true;
            continue;
        }
        // Dative bonds are tallied separately in compute(), so adding them here would count them
        // twice.
        if (order == Molecule::BOND_DATIVE || order == Molecule::BOND_HYDROGEN || order < 0)
            continue;
        sum += order;
    }
    // The stored value replaces the sum, so it has to cover the atom's non-aromatic bonds too.
    if (aromatic && atom < _kekuleConnectivity.size())
        return _kekuleConnectivity[atom];
    return sum;
}

// Returns -1 where no count can be given. It reads the exceeds flag and the net dative counts, so
// compute() must fill those in first.
int DativeModel::_implicitHydrogens(int number, const AtomResult& result)
{
    if (isDBlock(number) || isFBlock(number) || Element::group(number) == 8 || result.exceeds)
        return -1;
    const int x = result.freeElectrons - 2 * result.donorBonds;
    const int y = result.freeOrbitals - result.acceptorBonds - result.donorBonds;
    if (x < 0 || y < 0)
        return -1;
    // With enough orbitals each electron sits alone and can bind one hydrogen: carbon with 4 and 4
    // gets 4. Otherwise some must pair up, leaving 2 * y - x single ones: nitrogen with 5
    // electrons in 4 orbitals gets 3. Once all orbitals are full, none is left.
    if (x <= y)
        return x;
    if (x < 2 * y)
        return 2 * y - x;
    return 0;
}

bool DativeModel::compute(int atom, AtomResult& result)
{
    // Reset before the first early return, so a false result leaves zeros and an implicit hydrogen
    // count of -1.
    result = AtomResult{0, 0, 0, 0, 0, 0, false, -1};

    if (!_valid)
        return false;
    if (_molecule.isPseudoAtom(atom) || _molecule.isRSite(atom) || _molecule.isTemplateAtom(atom))
        return false;

    const int number = _molecule.getAtomNumber(atom);
    const int electrons = dative::valenceElectrons(number);
    const int orbitals = dative::valenceOrbitals(number);
    if (electrons == 0 && orbitals == 0)
        return false;

    const int charge = _molecule.getAtomCharge(atom);
    const int radicalElectrons = Element::radicalElectrons(_molecule.getStoredRadical(atom));
    const int bonds = _countBonds(atom);

    // Each bond order unit and each radical electron uses one electron and one orbital, while
    // charge changes only the electrons. N+ with four single bonds ends at 5 - 4 - 0 - 1 = 0
    // electrons and 4 - 4 = 0 orbitals.
    result.freeElectrons = electrons - bonds - radicalElectrons - charge;
    result.freeOrbitals = orbitals - bonds - radicalElectrons;

    int donors = 0, acceptors = 0;
    const Vertex& vertex = _molecule.getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int bond = vertex.neiEdge(i);
        if (_molecule.getBondOrder(bond) != Molecule::BOND_DATIVE)
            continue;
        // A dative bond runs from donor to acceptor, so the edge's direction matters and its ends
        // must not be swapped.
        if (_molecule.getEdge(bond).beg == atom)
            donors++;
        else
            acceptors++;
    }
    // Donated and accepted bonds cancel pairwise: two donated and one accepted leave a net of one
    // donated.
    const int paired = donors < acceptors ? donors : acceptors;
    result.donorBonds = donors - paired;
    result.acceptorBonds = acceptors - paired;

    // Nitrogen with three single bonds has 2 free electrons and 1 free orbital, hence one lone
    // pair to donate.
    const int lonePairs = floorHalf(result.freeElectrons);
    if (lonePairs > 0 && lonePairs <= result.freeOrbitals)
        result.maxDonorBonds = lonePairs;

    // Rounding up lets an unpaired electron occupy a whole orbital. Boron with three single bonds
    // has 0 electrons and 1 orbital, so it can accept one bond. A negative electron count could
    // push the result above the free orbitals, and the upper bound then keeps the maximum at 0.
    const int emptyOrbitals = result.freeOrbitals - ceilHalf(result.freeElectrons);
    if (emptyOrbitals > 0 && emptyOrbitals <= result.freeOrbitals)
        result.maxAcceptorBonds = emptyOrbitals;

    result.exceeds = result.donorBonds > result.maxDonorBonds || result.acceptorBonds > result.maxAcceptorBonds;
    result.implicitHydrogens = _implicitHydrogens(number, result);
    return true;
}
