// Molecule: connectivity, implicit hydrogens, valence and radicals derived from element,
// charge, bonds and explicitly set values, with the per-atom caches they fill.

#include "molecule/molecule.h"

#include "molecule/element.h"
#include "molecule/valence_model.h"

using namespace velmor;

namespace
{
    // Grows the cache until the index is valid, with -1 in the new slots so that they read as
    // unknown. Filling atoms in order takes the cheap push; a jump, say index 5 with size 3, fills
    // slots 3 to 5 at once.
    void coverWithUnknown(Array<int>& cache, int index)
    {
        if (cache.size() == index)
            cache.push(-1);
        else if (cache.size() < index)
            cache.expandFill(index + 1, -1);
    }

    // Since -1 means unknown, storing it amounts to forgetting the value: known answers the same
    // for it as for a slot that was never written.
    void store(Array<int>& cache, int index, int value)
    {
        coverWithUnknown(cache, index);
        cache[index] = value;
    }

    // The cache entry, -1 when unknown or beyond the array.
    int known(const Array<int>& cache, int index)
    {
        return index < cache.size() ? cache[index] : -1;
    }

    // Dative and hydrogen bonds never count; -1 marks an order that is not set.
    bool countsInConnectivity(int order)
    {
        return order != -1 && order != Molecule::BOND_DATIVE && order != Molecule::BOND_HYDROGEN;
    }
}

// Counts how often the atom occurs among the positions of all attachment points. Orders start at
// 1, each list ends at the first -1, and an atom listed twice counts twice.
int Molecule::_countAttachmentPositions(int atom) const
{
    int count = 0;
    const int orders = attachmentPointCount();
    for (int k = 1; k <= orders; k++)
    {
        int position;
        for (int j = 0; (position = getAttachmentPoint(k, j)) != -1; j++)
        {
            if (position == atom)
                count++;
        }
    }
    return count;
}

// Sums the bond orders and adds one for each attachment position, as if a single bond were drawn
// there. A double bond, a single bond, a dative bond and one attachment position give 2 + 1 + 0 +
// 1 = 4. One aromatic bond makes the whole answer -1, because its order is not settled.
int Molecule::calcAtomConnectivity_noImplH(int atom)
{
    const Vertex& vertex = getVertex(atom);
    int connectivity = 0;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int order = getBondOrder(vertex.neiEdge(i));
        if (order == BOND_AROMATIC)
            return -1;
        if (countsInConnectivity(order))
            connectivity += order;
    }
    return connectivity + _countAttachmentPositions(atom);
}

int Molecule::_storeAtomConnectivity_noImplH(int atom)
{
    const int connectivity = calcAtomConnectivity_noImplH(atom);
    store(_connectivity, atom, connectivity);
    return connectivity;
}

// Counts each aromatic bond as one, which gives the lowest sum any Kekule structure could have.
// Two aromatic bonds and a single bond give 3. Hydrogens are added only when their count was set
// explicitly: a nitrogen with two aromatic bonds and one such hydrogen also gives 3.
void Molecule::calcAromaticAtomConnectivity(int atom, int& aromaticBonds, int& minConnectivity)
{
    aromaticBonds = 0;
    int others = 0;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int order = getBondOrder(vertex.neiEdge(i));
        if (order == BOND_AROMATIC)
            aromaticBonds++;
        else if (order != BOND_DATIVE && order != BOND_HYDROGEN)
            others += order;
    }
    minConnectivity = aromaticBonds + others;
    if (!_atom(atom).explicitImplH)
        return;
    // A stored count is the answer whatever the connectivity: the bonds are not walked again
    // to ask for it (the atoms without a hydrogen rule still raise their error there).
    const int stored = known(_implicitH, atom);
    if (stored >= 0 && !isPseudoAtom(atom) && !isRSite(atom) && !isTemplateAtom(atom))
        minConnectivity += stored;
    else
        minConnectivity += _getImplicitHForConnectivity(atom, getAtomConnectivity_noImplH(atom), true);
}

namespace
{
    // The hydrogens of an aromatic atom by the aromatic rules (element, charge, bonds plus
    // attachment points d, unpaired electrons e); -1 when the rules do not settle them.
    int aromaticRuleHydrogens(int number, int charge, int d, int e)
    {
        // A neutral carbon with two neighbours gets 1 hydrogen, or 0 if it carries one unpaired
        // electron; with three neighbours and no unpaired electron it gets 0. Other combinations
        // stay open.
        if (number == 6 && charge == 0)
        {
            if (d == 3 && e == 0)
                return 0;
            if (d == 2 && e <= 1)
                return 1 - e;
            return -1;
        }
        if (number == 8 && charge == 0)
            return 0;
        // Only a nitrogen with three connections is settled. With two it may or may not carry a
        // hydrogen, which depends on the Kekule structure, so the answer is -1.
        if (number == 7 && (charge == 0 || charge == 1) && d == 3)
            return 0;
        if (number == 16 && charge == 0 && d == 3)
            return 0;
        return -1;
    }
}

// Attachment positions count as neighbours for the rules, though the error text reports the drawn
// degree alone. When the rules leave the atom open, _ignoreBadValence decides between 0 and an
// Element::Error.
int Molecule::_aromaticImplicitH(int atom, int radical)
{
    const _Atom& record = _atom(atom);
    const int degree = getVertex(atom).degree();
    const int d = degree + _countAttachmentPositions(atom);
    const int e = Element::radicalElectrons(radical);

    const int hydrogens = aromaticRuleHydrogens(record.number, record.charge, d, e);
    if (hydrogens >= 0)
        return hydrogens;
    if (_ignoreBadValence)
        return 0;
    throw Element::Error("cannot calculate implicit hydrogens on aromatic %s, charge %d, degree %d, %d radical electrons",
                         Element::toString(record.number), record.charge, degree, e);
}

// Tries the sources in a fixed order: cached count, dative rule, aromatic rules, explicit valence,
// five-valent nitrogen, stored radical, and last a search over radicals. The first that applies
// decides. With useCache false the cached count is not consulted and this method stores nothing,
// so a caller can ask about a connectivity the atom does not have.
int Molecule::_getImplicitHForConnectivity(int atom, int connectivity, bool useCache)
{
    if (isPseudoAtom(atom))
        throw Error("getImplicitH() does not work on pseudo-atoms");
    if (isRSite(atom))
        throw Error("getImplicitH() does not work on R-sites");
    if (isTemplateAtom(atom))
        throw Error("getImplicitH() does not work on template atoms");

    if (useCache && known(_implicitH, atom) >= 0)
        return _implicitH[atom];

    int hydrogens;
    // Connectivity leaves dative bonds out, so the rules below would not see them; this has to
    // come first.
    if (_getDativeImplicitH(atom, hydrogens))
    {
        if (useCache)
            store(_implicitH, atom, hydrogens);
        return hydrogens;
    }

    const _Atom& record = _atom(atom);
    const int storedRadical = known(_radicals, atom);
    const ValenceModel& model = ValenceModel::instance(_valenceMode);

    if (connectivity < 0)
    {
        // A negative connectivity means an aromatic bond was met, so the atom itself must be
        // marked aromatic for the aromatic rules to apply.
        if (getAtomAromaticity(atom) != 1)
            throw Error("internal: unsure connectivity on an aliphatic atom");
        hydrogens = _aromaticImplicitH(atom, storedRadical >= 0 ? storedRadical : 0);
    }
    else if (record.explicitValence)
    {
        const int valence = known(_valence, atom);
        // The hydrogens are what the stored valence leaves over: valence 4 with 3 taken up by the
        // bonds gives 1. A negative rest means more bonds than the valence allows.
        hydrogens = valence - Element::calcValenceMinusHyd(record.number, 0, 0, connectivity);
        if (hydrogens < 0)
        {
            if (!_ignoreBadValence)
                throw Element::Error("explicit valence %d specified on %s, but %d bonds are drawn", valence,
                                     Element::toString(record.number), connectivity);
            hydrogens = 0;
        }
    }
    else if (isNitrogenV5ForConnectivity(atom, getAtomConnectivity_noImplH(atom)))
        hydrogens = 0;
    else if (storedRadical >= 0)
    {
        int valence;
        if (!model.calcValence(record.number, record.charge, storedRadical, connectivity, valence, hydrogens,
                               !_ignoreBadValence))
            hydrogens = 0;
    }
    else
    {
        // The radical is unknown, so 0, 1 and 2 are tried in turn and the first one the model
        // accepts wins. That radical is cached along with the hydrogens, because the count holds
        // only for it.
        bool found = false;
        for (int radical = 0; radical <= 2 && !found; radical++)
        {
            int valence;
            if (model.calcValence(record.number, record.charge, radical, connectivity, valence, hydrogens, false))
            {
                found = true;
                if (useCache)
                    store(_radicals, atom, radical);
            }
        }
        if (!found)
            throw Element::Error("can not calculate valence on %s, charge %d, connectivity %d",
                                 Element::toString(record.number), record.charge, connectivity);
    }

    // A negative count must not reach the cache, where it would read as unknown.
    if (hydrogens < 0)
        throw Error("_getImplicitHForConnectivity(): internal");
    if (useCache)
        store(_implicitH, atom, hydrogens);
    return hydrogens;
}

// Answers from the cache, then from a shortcut for open aromatic atoms, and only then by the full
// calculation, which caches its result. The fallback itself is not stored, so a later call can
// still find the real count.
int Molecule::_getImplicitH_NoThrow(int atom, int fallback)
{
    // A known count is the answer for every atom that has a hydrogen rule (the others
    // fail below whatever is cached); bond edits that keep the connectivity ask for it
    // at both ends of every bond.
    const bool hasRule = !isPseudoAtom(atom) && !isRSite(atom) && !isTemplateAtom(atom);
    if (hasRule && known(_implicitH, atom) >= 0)
        return _implicitH[atom];
    const int connectivity = getAtomConnectivity_noImplH(atom);
    // An aromatic atom that the aromatic rules leave open (a pyridine-like nitrogen before
    // its hydrogens are restored) is asked about by every Kekule search; answering without
    // building and catching the error keeps that cheap. The test mirrors the path that
    // would throw; a dative bond takes the ordinary path.
    if (connectivity < 0 && hasRule && !_ignoreBadValence && !_atomHasDativeBond(atom) &&
        getAtomAromaticity(atom) == 1)
    {
        const _Atom& record = _atom(atom);
        const int storedRadical = known(_radicals, atom);
        const int d = getVertex(atom).degree() + _countAttachmentPositions(atom);
        const int e = Element::radicalElectrons(storedRadical >= 0 ? storedRadical : 0);
        if (aromaticRuleHydrogens(record.number, record.charge, d, e) < 0)
            return fallback;
    }
    // Only Element::Error, the sign of a valence that cannot be worked out, becomes the fallback.
    // An atom kind without a hydrogen rule is a caller's mistake and raises a different error.
    try
    {
        return _getImplicitHForConnectivity(atom, connectivity, true);
    }
    catch (Element::Error&)
    {
        return fallback;
    }
}

// With noThrow set, a count that cannot be worked out comes back as 0 and looks the same as a real
// 0; use getImplicitH_NoThrow with -1 to tell them apart.
int Molecule::getImplicitH(int atom, bool noThrow)
{
    return noThrow ? getImplicitH_NoThrow(atom, 0) : getImplicitH(atom);
}

// Asks what the count would be at a given connectivity, without reading or changing the cached
// one; -1 means the valence rules found no answer.
int Molecule::calcImplicitHForConnectivity(int atom, int connectivity)
{
    try
    {
        return _getImplicitHForConnectivity(atom, connectivity, false);
    }
    catch (Element::Error&)
    {
        return -1;
    }
}

int Molecule::getAtomConnectivity(int atom)
{
    const int connectivity = getAtomConnectivity_noImplH(atom);
    // Returns before the hydrogens are asked for, so an atom with an aromatic bond gives -1 here
    // and not an error.
    if (connectivity < 0)
        return -1;
    return connectivity + getImplicitH(atom);
}

// The fallback replaces a raised Element::Error only. An atom with an aromatic bond still gives
// -1, so callers must be ready for both values.
int Molecule::getAtomConnectivity_NoThrow(int atom, int fallback)
{
    try
    {
        return getAtomConnectivity(atom);
    }
    catch (Element::Error&)
    {
        return fallback;
    }
}

// Adds the hydrogens drawn as neighbouring atoms to the implicit ones: 2 implicit and one drawn
// make 3. The sum is cached, and a failure in getImplicitH leaves the cache untouched.
int Molecule::getAtomTotalH(int atom)
{
    const int cached = known(_totalH, atom);
    if (cached >= 0)
        return cached;

    int total = getImplicitH(atom);
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        if (_atom(vertex.neiVertex(i)).number == 1)
            total++;
    }
    store(_totalH, atom, total);
    return total;
}

int Molecule::getAtomValence(int atom)
{
    if (isPseudoAtom(atom))
        throw Error("getAtomValence() does not work on pseudo-atoms");
    if (isTemplateAtom(atom))
        throw Error("getAtomValence() does not work on template atoms");
    if (isRSite(atom))
        throw Error("getAtomValence() does not work on R-sites");

    // Placed before the cache lookup so that a valence stored earlier does not skip the dative
    // check.
    if (!_ignoreBadValence)
        _checkDativeValence(atom);

    const int cached = known(_valence, atom);
    if (cached >= 0)
        return cached;

    // Asked once: for an atom with an aromatic bond the cache cannot hold it, so every
    // question walks the bonds again.
    return _computeAtomValence(atom, getAtomConnectivity_noImplH(atom));
}

// Finds the valence and fills in what it learns on the way. What happens depends on which of
// hydrogens and radical are known: a missing one is derived from the model, and two known ones are
// tested against it. A result the model cannot reproduce is kept as an explicit valence.
int Molecule::_computeAtomValence(int atom, int connectivity)
{
    // A nitrogen drawn with five bond orders, as in a nitro group with two double bonds and one
    // single bond, is recorded with valence 4.
    if (isNitrogenV5ForConnectivity(atom, connectivity))
    {
        store(_valence, atom, 4);
        return 4;
    }

    const _Atom& record = _atom(atom);
    const int number = record.number;
    const int charge = record.charge;

    if (connectivity < 0)
    {
        int aromaticBonds, minConnectivity;
        // Without settled bond orders only the lower bound is available; it feeds the aromatic
        // valence rule and also serves as the valence if that rule fails and bad valences are
        // ignored.
        calcAromaticAtomConnectivity(atom, aromaticBonds, minConnectivity);
        int valence = Element::calcValenceOfAromaticAtom(number, charge, aromaticBonds, minConnectivity);
        if (valence < 0)
        {
            if (!_ignoreBadValence)
                throw Element::Error("can not calculate valence of %s (%d aromatic bonds, min connectivity %d, charge %d)",
                                     Element::toString(number), aromaticBonds, minConnectivity, charge);
            valence = minConnectivity;
        }
        store(_valence, atom, valence);
        return valence;
    }

    const ValenceModel& model = ValenceModel::instance(_valenceMode);
    const int knownH = known(_implicitH, atom);
    const int knownRadical = known(_radicals, atom);
    int valence = connectivity;
    int hydrogens = 0;
    bool markExplicit = false;

    if (knownH >= 0 && knownRadical < 0)
    {
        bool done = false;
        // Looks for a radical that explains the known hydrogens. If the model gives 3 hydrogens
        // for radical 0 but 2 are known, the search moves on to radical 1, then 2.
        for (int radical = 0; radical <= 2 && !done; radical++)
        {
            if (model.calcValence(number, charge, radical, connectivity, valence, hydrogens, false) &&
                hydrogens == knownH)
            {
                store(_radicals, atom, radical);
                done = true;
            }
        }
        // Second attempt: the hydrogens are treated as bonds already drawn, and the model must
        // then want none. Connectivity 2 with 3 hydrogens is tested as 5, and a match makes 5 the
        // explicit valence.
        for (int radical = 0; radical <= 2 && !done; radical++)
        {
            if (model.calcValence(number, charge, radical, connectivity + knownH, valence, hydrogens, false) &&
                hydrogens == 0)
            {
                valence = connectivity + knownH;
                markExplicit = true;
                store(_radicals, atom, radical);
                done = true;
            }
        }
        // For carbon and for singly charged nitrogen or oxygen the given hydrogens are kept even
        // if the model refuses them: the valence becomes the plain sum and the radical is fixed at
        // 0.
        if (!done && (number == 6 || ((number == 7 || number == 8) && (charge == 1 || charge == -1))))
        {
            valence = connectivity + knownH;
            markExplicit = true;
            store(_radicals, atom, 0);
        }
        // Otherwise the valence stays what the last attempt (doublet, all hydrogens bonded) left.
    }
    else if (knownH >= 0)
    {
        // With both values known nothing is searched. The model must give back exactly the known
        // hydrogens, otherwise bonds plus hydrogens becomes the explicit valence.
        if (!(model.calcValence(number, charge, knownRadical, connectivity, valence, hydrogens, false) &&
              hydrogens == knownH))
        {
            valence = connectivity + knownH;
            markExplicit = true;
        }
    }
    else if (knownRadical < 0)
    {
        bool found = false;
        // Radical and hydrogens come from the same accepted attempt, so the two caches agree with
        // each other.
        for (int radical = 0; radical <= 2 && !found; radical++)
        {
            if (model.calcValence(number, charge, radical, connectivity, valence, hydrogens, false))
            {
                found = true;
                store(_radicals, atom, radical);
            }
        }
        if (!found)
            throw Element::Error("can not calculate valence on %s, charge %d, connectivity %d", Element::toString(number),
                                 charge, connectivity);
        store(_implicitH, atom, hydrogens);
    }
    else
    {
        model.calcValence(number, charge, knownRadical, connectivity, valence, hydrogens, !_ignoreBadValence);
        store(_implicitH, atom, hydrogens);
    }

    store(_valence, atom, valence);
    // Once marked, later hydrogen counts are worked out from this stored valence instead of the
    // model, which would give a different number.
    if (markExplicit)
        _atom(atom).explicitValence = true;
    return valence;
}

// The flag is read twice on purpose: computing the valence may itself set it, when the known
// hydrogens do not fit the model. A valence the model explains gives -1.
int Molecule::getExplicitValence(int atom)
{
    if (_atom(atom).explicitValence)
        return known(_valence, atom);
    if (isPseudoAtom(atom) || isRSite(atom) || isTemplateAtom(atom))
        return -1;
    try
    {
        getAtomValence(atom);
    }
    catch (Element::Error&)
    {
        return -1;
    }
    return _atom(atom).explicitValence ? known(_valence, atom) : -1;
}

int Molecule::getAtomRadical(int atom)
{
    if (isPseudoAtom(atom))
        throw Error("getAtomRadical() does not work on pseudo-atoms");
    if (isRSite(atom))
        throw Error("getAtomRadical() does not work on R-sites");
    if (isTemplateAtom(atom))
        throw Error("getAtomRadical() does not work on template atoms");

    const int cached = known(_radicals, atom);
    if (cached >= 0)
        return cached;

    // Called for its side effect, since it usually stores the radical while working out the
    // valence. It stores none for an aromatic bond or a five-valent nitrogen, and then 0 is
    // recorded below.
    getAtomValence(atom);
    const int computed = known(_radicals, atom);
    if (computed >= 0)
        return computed;
    store(_radicals, atom, 0);
    return 0;
}

// Reads the cache without computing anything, so it cannot throw for a difficult valence, but an
// unknown radical looks the same as 0.
int Molecule::getStoredRadical(int atom) const
{
    const int radical = known(_radicals, atom);
    return radical >= 0 ? radical : 0;
}

// Accepts a neutral nitrogen with connectivity 5 and no unpaired electron, or 4 and one. An
// unknown radical counts as no electrons, and the -1 of an aromatic bond never matches.
bool Molecule::isNitrogenV5ForConnectivity(int atom, int connectivity)
{
    const _Atom& record = _atom(atom);
    if (record.number != 7 || record.charge != 0)
        return false;
    const int radical = known(_radicals, atom);
    const int electrons = radical >= 0 ? Element::radicalElectrons(radical) : 0;
    return (electrons == 0 && connectivity == 5) || (electrons == 1 && connectivity == 4);
}

bool Molecule::isNitrogenV5(int atom)
{
    return isNitrogenV5ForConnectivity(atom, getAtomConnectivity_noImplH(atom));
}

int Molecule::getVacantPiOrbitals(int atom, int connectivity, int* lonePairs)
{
    const _Atom& record = _atom(atom);
    // The qualified name is needed to reach the base class calculation, as the overloads of this
    // class hide it. getAtomRadical may compute and cache the radical first, so this can throw.
    return BaseMolecule::getVacantPiOrbitals(Element::group(record.number), record.charge, getAtomRadical(atom),
                                             connectivity, lonePairs);
}

int Molecule::getVacantPiOrbitals(int atom, int* lonePairs)
{
    // Passes the connectivity with implicit hydrogens included; for an atom with an aromatic bond
    // that is -1.
    return getVacantPiOrbitals(atom, getAtomConnectivity(atom), lonePairs);
}

bool Molecule::shouldWriteHCount(Molecule& molecule, int atom)
{
    return shouldWriteHCountEx(molecule, atom, 0);
}

bool Molecule::shouldWriteHCountEx(Molecule& molecule, int atom, int hydrogensToIgnore)
{
    return _shouldWriteHCount(molecule, atom, hydrogensToIgnore, false, 0, 0);
}

// For callers that have already walked the atom's bonds: the aromaticity and connectivity passed
// in are used as they are, so they must describe the current bonds.
bool Molecule::shouldWriteHCountFor(Molecule& molecule, int atom, int aromaticity, int bondConnectivity)
{
    return _shouldWriteHCount(molecule, atom, 0, true, aromaticity, bondConnectivity);
}

// Decides whether the hydrogen count must be spelled out, by comparing the real count with the one
// the valence model would assume for radical 0. Radicals and most aromatic hetero atoms are
// settled earlier, without the comparison.
bool Molecule::_shouldWriteHCount(Molecule& molecule, int atom, int hydrogensToIgnore, bool walked,
                                  int walkedAromaticity, int walkedConnectivity)
{
    if (molecule.isPseudoAtom(atom) || molecule.isRSite(atom) || molecule.isTemplateAtom(atom))
        return false;
    // getAtomRadical answers a known radical straight from its cache.
    const int knownRadical = known(molecule._radicals, atom);
    // A radical that cannot be worked out comes back as -1 and does not force the count; the
    // checks below decide.
    if ((knownRadical >= 0 ? knownRadical : molecule.getAtomRadical_NoThrow(atom, -1)) >= 1)
        return true;

    const int number = molecule.getAtomNumber(atom);
    const int charge = molecule.getAtomCharge(atom);

    const int aromaticity = walked ? walkedAromaticity : molecule.getAtomAromaticity(atom);
    if (aromaticity == 1)
    {
        // Of the aromatic atoms only neutral carbon and oxygen may go without a count, and the two
        // tests below pick out their unusual forms.
        if (!((number == 6 || number == 8) && charge == 0))
            return true;
        int aromaticBonds, minConnectivity;
        molecule.calcAromaticAtomConnectivity(atom, aromaticBonds, minConnectivity);
        if (number == 8 && minConnectivity != 2)
            return true;
        if (number == 6 && minConnectivity > 3 && molecule.getVertex(atom).degree() > 3)
            return true;
    }

    const int hydrogens = molecule.getImplicitH_NoThrow(atom, -1);
    // Ignored hydrogens move from the bonds to the count, and a negative count stays negative as
    // the mark for unknown. A carbon with four single bonds, one of them to an ignored hydrogen,
    // has given 0 + 1 = 1.
    const int given = hydrogens < 0 ? hydrogens : hydrogens + hydrogensToIgnore;
    // The hydrogen count above has asked for the connectivity already and cached it
    // unless it is -1 (an aromatic bond); asking again changes nothing.
    const int bondConnectivity = walked ? walkedConnectivity : molecule.getAtomConnectivity_noImplH(atom);

    int expected;
    if (molecule.isNitrogenV5ForConnectivity(atom, bondConnectivity))
        expected = 0;
    else
    {
        if (given < 0)
            return false;
        // The other half of that move: the same carbon is tested at 4 - 1 = 3, where the model
        // expects 1 hydrogen, so nothing needs writing.
        const int connectivity = bondConnectivity - hydrogensToIgnore;
        // An aromatic carbon or oxygen that passed the tests above ends here, as its connectivity
        // is -1.
        if (connectivity < 0)
            return false;
        int valence;
        bool incorrect = false;
        // If the model finds no valence, or flags the one it found as incorrect, the count cannot
        // be inferred and has to be written.
        if (!ValenceModel::instance(molecule._valenceMode)
                 .calcValence(number, charge, 0, connectivity, valence, expected, false, &incorrect) ||
            incorrect)
            return true;
    }
    return given != expected;
}
