#include "molecule/molecule_dearomatizer.h"

#include "base/bit_array.h"
#include "molecule/base_molecule.h"
#include "molecule/dearomatization_exceptions.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"

using namespace velmor;

MoleculeDearomatizer::MoleculeDearomatizer(BaseMolecule& molecule, DearomatizationsStorage& storage)
    : _molecule(molecule), _storage(storage)
{
}

void MoleculeDearomatizer::applyDearomatization(int group, int structure)
{
    const unsigned char* bits = _storage.getGroupDearomatization(group, structure);
    const int* bonds = _storage.getGroupBonds(group);
    const int count = _storage.getGroupBondCount(group);
    if (!_molecule.isQueryMolecule())
    {
        Molecule& molecule = _molecule.asMolecule();
        if (_hasDative < 0)
            _hasDative = molecule.hasDativeBond() ? 1 : 0;
        molecule.setKekuleBondOrders(bonds, bits, count, _hasDative != 0);
        return;
    }
    for (int k = 0; k < count; k++)
        _molecule.replaceBondOrder(bonds[k], bitGetBit(bits, k) ? 2 : 1, true);
}

int MoleculeDearomatizer::chooseBestDearomatization(int group)
{
    const int structures = _storage.getGroupDearomatizationCount(group);
    int best = -1;
    int bestDoubles = -1;
    for (int j = 0; j < structures; j++)
    {
        if (_storage.getGroupDearomatization(group, j) == nullptr)
            break;
        const int doubles = _doubleBondCount(group, j);
        if (doubles > bestDoubles)
        {
            best = j;
            bestDoubles = doubles;
        }
    }
    return best;
}

void MoleculeDearomatizer::addDearomatizationConnectivity(int group, int structure, Array<int>& connectivity,
                                                          Array<char>& seen)
{
    const unsigned char* bits = _storage.getGroupDearomatization(group, structure);
    const int* bonds = _storage.getGroupBonds(group);
    const int count = _storage.getGroupBondCount(group);
    for (int k = 0; k < count; k++)
    {
        const Edge& edge = _molecule.getEdge(bonds[k]);
        const int ends[2] = {edge.beg, edge.end};
        for (int atom : ends)
        {
            if (seen[atom])
                continue;
            seen[atom] = 1;
            const Vertex& vertex = _molecule.getVertex(atom);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int order = _molecule.getBondOrder(vertex.neiEdge(i));
                // Aromatic bonds come from the structure; dative and hydrogen bonds and
                // unknown orders carry no valence.
                if (order < 0 || order == Molecule::BOND_AROMATIC || order == Molecule::BOND_DATIVE ||
                    order == Molecule::BOND_HYDROGEN)
                    continue;
                connectivity[atom] += order;
            }
        }
        const int order = bitGetBit(bits, k) ? 2 : 1;
        connectivity[edge.beg] += order;
        connectivity[edge.end] += order;
    }
}

bool MoleculeDearomatizer::dearomatizeMolecule(BaseMolecule& molecule, const AromaticityOptions& options)
{
    return dearomatizeMolecule(molecule, options, nullptr);
}

bool MoleculeDearomatizer::dearomatizeMolecule(BaseMolecule& molecule, const AromaticityOptions& options,
                                               std::unique_ptr<BaseMolecule>* submoleculeStore)
{
    DearomatizationsStorage storage;
    {
        Dearomatizer dearomatizer(molecule, nullptr, options, submoleculeStore);
        dearomatizer.enumerateDearomatizations(storage);
    }

    MoleculeDearomatizer applier(molecule, storage);
    const int groups = storage.getGroupCount();

    // Every group is checked before any is converted, so that a refusal leaves the
    // molecule as it was.
    if (options.unique_dearomatization)
    {
        for (int g = 0; g < groups; g++)
        {
            if (storage.getGroupDearomatizationCount(g) > 1)
                throw NonUniqueDearomatizationException("Dearomatization is not unique");
        }
    }

    bool result = true;
    for (int g = 0; g < groups; g++)
    {
        if (storage.getGroupDearomatizationCount(g) == 0)
        {
            result = false;
            continue;
        }
        applier.applyDearomatization(g, applier.chooseBestDearomatization(g));
    }

    MoleculeRGroups& rgroups = molecule.rgroups;
    const int rgroupCount = rgroups.getRGroupCount();
    for (int n = 1; n <= rgroupCount; n++)
    {
        PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
        for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            dearomatizeMolecule(fragments.at(f), options);
    }
    return result;
}

bool MoleculeDearomatizer::sameConnectivity(int group, int first, int second)
{
    // Every atom that must take a double bond has one in every structure, so two
    // structures give the same connectivity exactly when the same atoms are double-bonded
    // (a matching gives an atom at most one).
    const unsigned char* a = _storage.getGroupDearomatization(group, first);
    const unsigned char* b = _storage.getGroupDearomatization(group, second);
    const int* bonds = _storage.getGroupBonds(group);
    const int count = _storage.getGroupBondCount(group);
    _doubleBonded.expandFill(_molecule.vertexEnd(), 0);
    for (int k = 0; k < count; k++)
    {
        const int change = bitGetBit(a, k) - bitGetBit(b, k);
        if (change == 0)
            continue;
        const Edge& edge = _molecule.getEdge(bonds[k]);
        _doubleBonded[edge.beg] += change;
        _doubleBonded[edge.end] += change;
    }
    bool same = true;
    for (int k = 0; k < count; k++)
    {
        const Edge& edge = _molecule.getEdge(bonds[k]);
        same = same && _doubleBonded[edge.beg] == 0 && _doubleBonded[edge.end] == 0;
        _doubleBonded[edge.beg] = 0;
        _doubleBonded[edge.end] = 0;
    }
    return same;
}

bool MoleculeDearomatizer::calcConnectivityByDearomatization(BaseMolecule& molecule, const AromaticityOptions& options,
                                                             Array<int>& connectivity)
{
    return _calcConnectivity(molecule, options, false, connectivity, nullptr, false);
}

namespace
{
    void enumerateStructures(BaseMolecule& molecule, const AromaticityOptions& options,
                             DearomatizationsStorage& storage)
    {
        Dearomatizer dearomatizer(molecule, nullptr, options);
        dearomatizer.enumerateDearomatizations(storage);
    }
}

bool MoleculeDearomatizer::_calcConnectivity(BaseMolecule& molecule, const AromaticityOptions& options,
                                             bool anyKekule, Array<int>& connectivity, const Array<int>* openAtoms,
                                             bool apply)
{
    connectivity.resize(molecule.vertexEnd());
    for (int v = 0; v < connectivity.size(); v++)
        connectivity[v] = 0;

    // When any Kekule structure is accepted, the structures found without the
    // re-aromatization check decide every group whose structures all give the same bond
    // orders: the checked ones are among them. Only a group where they differ needs the
    // (much dearer) checked structures, which are preferred when there are any; a group
    // that has none takes its bond orders from the unchecked ones, since its bonds were
    // drawn aromatic whatever the model says.
    const bool twoPasses = anyKekule && options.dearomatize_check;
    AromaticityOptions firstOptions = options;
    if (twoPasses)
        firstOptions.dearomatize_check = false;
    DearomatizationsStorage first;
    enumerateStructures(molecule, firstOptions, first);
    MoleculeDearomatizer firstChooser(molecule, first);

    DearomatizationsStorage checked;
    MoleculeDearomatizer checkedChooser(molecule, checked);
    bool checkedReady = false;

    Array<char> seen;
    seen.resize(molecule.vertexEnd());
    for (int v = 0; v < seen.size(); v++)
        seen[v] = 0;

    const int groups = first.getGroupCount();
    Array<MoleculeDearomatizer*> choosers;
    Array<int> choices;
    choosers.resize(groups);
    choices.resize(groups);

    bool result = true;
    for (int g = 0; g < groups; g++)
    {
        MoleculeDearomatizer* chooser = &firstChooser;
        choices[g] = -1;
        if (twoPasses && !firstChooser._structuresAgree(g))
        {
            if (!checkedReady)
            {
                enumerateStructures(molecule, options, checked);
                checkedReady = true;
            }
            if (checked.getGroupDearomatizationCount(g) > 0)
                chooser = &checkedChooser;
        }
        if (chooser->_storage.getGroupDearomatizationCount(g) == 0)
        {
            result = false;
            continue;
        }
        const int best = chooser->chooseBestDearomatization(g);
        if (options.unique_dearomatization && !chooser->_bestIsUnique(g, best))
            throw NonUniqueDearomatizationException("Dearomatization is not unique. Cannot restore hydrogens.");
        chooser->addDearomatizationConnectivity(g, best, connectivity, seen);
        choosers[g] = chooser;
        choices[g] = best;
    }

    if (openAtoms != nullptr)
    {
        Molecule& plain = molecule.asMolecule();
        for (int i = 0; i < openAtoms->size(); i++)
        {
            const int atom = openAtoms->at(i);
            if (connectivity[atom] <= 0)
                continue;
            // A connectivity the valence rules reject gives no count; storing -1 as an
            // explicit count would leave the atom claiming a value it does not have.
            const int hydrogens = plain.calcImplicitHForConnectivity(atom, connectivity[atom]);
            if (hydrogens >= 0)
                plain.setImplicitH(atom, hydrogens);
        }
    }
    // The hydrogens are set first, so the bonds written afterwards keep them.
    if (apply)
    {
        for (int g = 0; g < groups; g++)
        {
            if (choices[g] >= 0)
                choosers[g]->applyDearomatization(g, choices[g]);
        }
    }
    return result;
}

bool MoleculeDearomatizer::_structuresAgree(int group)
{
    const int count = _storage.getGroupDearomatizationCount(group);
    for (int j = 1; j < count; j++)
    {
        if (!sameConnectivity(group, 0, j))
            return false;
    }
    return true;
}

bool MoleculeDearomatizer::_bestIsUnique(int group, int best)
{
    // The choice takes the most double bonds, so only structures with as many compete
    // with it: fewer double bonds mean more hydrogens, which the choice never takes.
    const int count = _storage.getGroupDearomatizationCount(group);
    const int doubles = _doubleBondCount(group, best);
    for (int j = 0; j < count; j++)
    {
        if (j != best && _doubleBondCount(group, j) == doubles && !sameConnectivity(group, best, j))
            return false;
    }
    return true;
}

int MoleculeDearomatizer::_doubleBondCount(int group, int structure)
{
    const unsigned char* bits = _storage.getGroupDearomatization(group, structure);
    const int count = _storage.getGroupBondCount(group);
    int doubles = 0;
    for (int k = 0; k < count; k++)
        doubles += bitGetBit(bits, k);
    return doubles;
}

bool MoleculeDearomatizer::_findOpenAromaticAtoms(BaseMolecule& molecule, Array<int>& open)
{
    open.clear();
    if (molecule.isQueryMolecule())
        return false;
    Molecule& plain = molecule.asMolecule();
    bool aromaticOpenAtom = false;
    for (int v = plain.vertexBegin(); v != plain.vertexEnd(); v = plain.vertexNext(v))
    {
        if (plain.isRSite(v) || plain.isPseudoAtom(v) || plain.isTemplateAtom(v))
            continue;
        if (plain.getImplicitH_NoThrow(v, -1) != -1)
            continue;
        open.push(v);
        if (plain.getAtomAromaticity(v) == 1)
            aromaticOpenAtom = true;
    }
    return aromaticOpenAtom;
}

AromaticityOptions MoleculeDearomatizer::_restoreOptions(bool uniqueOnly)
{
    AromaticityOptions options;
    options.method = 1;
    options.dearomatize_check = true;
    options.unique_dearomatization = uniqueOnly;
    options.ignore_superatoms = false;
    return options;
}

bool MoleculeDearomatizer::restoreHydrogensByDearomatization(BaseMolecule& molecule,
                                                             const AromaticityOptions& options)
{
    Array<int> open;
    if (!_findOpenAromaticAtoms(molecule, open))
        return false;
    Array<int> connectivity;
    return _calcConnectivity(molecule, options, true, connectivity, &open, false);
}

bool MoleculeDearomatizer::restoreHydrogensByDearomatization(BaseMolecule& molecule, bool uniqueOnly)
{
    return restoreHydrogensByDearomatization(molecule, _restoreOptions(uniqueOnly));
}

void MoleculeDearomatizer::kekulizeAromaticBonds(Molecule& molecule, const AromaticityOptions& options)
{
    // Hydrogens first: a structure chosen while an aromatic atom's count is open would
    // decide that count by itself, and it would then depend on the structure. They are
    // restored as BaseMolecule::restoreAromaticHydrogens(false) does; when its groups are
    // those of the caller (superatoms not skipped) the structure that gave the hydrogens
    // is written at once.
    Array<int> open;
    if (_findOpenAromaticAtoms(molecule, open))
    {
        Array<int> connectivity;
        const bool sameGroups = !options.ignore_superatoms;
        _calcConnectivity(molecule, _restoreOptions(false), true, connectivity, &open, sameGroups);
        if (sameGroups)
            return;
    }

    AromaticityOptions loose = options;
    loose.dearomatize_check = false;
    loose.unique_dearomatization = false;
    DearomatizationsStorage storage;
    {
        Dearomatizer dearomatizer(molecule, nullptr, loose);
        dearomatizer.findFirstDearomatizations(storage);
    }
    MoleculeDearomatizer applier(molecule, storage);
    for (int g = 0; g < storage.getGroupCount(); g++)
    {
        if (storage.getGroupDearomatizationCount(g) > 0)
            applier.applyDearomatization(g, 0);
    }
}
