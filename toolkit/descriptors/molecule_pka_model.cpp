// The atom descriptor of MoleculePkaModel and the atom and environment keys built from it.
#include "descriptors/molecule_pka_model.h"

#include <cstdio>
#include <cstring>

#include "molecule/base_molecule.h"
#include "molecule/element.h"

using namespace velmor;

// The descriptor and the advanced estimate both call this before they read any chemical property
// of the atom, so a pseudo-atom, R-site or template atom ends in this class's Error.
void MoleculePkaModel::_throwIfNotChemical(BaseMolecule& mol, int atom)
{
    if (mol.isPseudoAtom(atom) || mol.isRSite(atom) || mol.isTemplateAtom(atom))
    {
        std::string description;
        // The description serves the message alone, so a failure to get it is caught here and
        // cannot take the place of the Error thrown below.
        try
        {
            description = mol.getAtomDescription(atom);
        }
        catch (const Exception&)
        {
            // An R-site has no element symbol to describe it with.
            description = "R";
        }
        throw Error("pKa model can't used with atom : %s", description.c_str());
    }
}

bool MoleculePkaModel::getAtomLocalDescriptor(BaseMolecule& mol, int atom, Array<int>& descriptor)
{
    _throwIfNotChemical(mol, atom);
    const int number = mol.getAtomNumber(atom);
    if (number == 1)
        return false;

    const int valence = mol.getAtomValence(atom);
    const int charge = mol.getAtomCharge(atom);
    const int radical = mol.getAtomRadical(atom);
    const int isotope = mol.getAtomIsotope(atom);
    const int aromaticity = mol.getAtomAromaticity(atom);
    const int connectivity = mol.getAtomConnectivity(atom);
    int lonePairs = 0;
    try
    {
        BaseMolecule::getVacantPiOrbitals(Element::group(number), charge, radical, connectivity, &lonePairs);
    }
    catch (const Exception&)
    {
        // The atom still gets a descriptor and a key; the key shows -1 where an atom without lone
        // pairs shows 0.
        lonePairs = -1;
    }

    int single = 0, dbl = 0, aromatic = 0, triple = 0, zeroOrDative = 0;
    const Vertex& vertex = mol.getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        switch (mol.getBondOrder(vertex.neiEdge(i)))
        {
        case 1:
            single++;
            break;
        case 2:
            dbl++;
            break;
        case 4:
            aromatic++;
            break;
        case 3:
            triple++;
            break;
        case 0:
        case 9:
            zeroOrDative++;
            break;
        default:
            // Hydrogen bonds and unknown orders describe nothing about the site.
            break;
        }
    }

    descriptor.resize(DESCRIPTOR_SIZE);
    // The sequence is part of the key format: getAtomLocalKey prints the values in this order, so
    // moving or adding one changes the keys and the table records stop matching. Aromatic bonds
    // (order 4) stand before triple bonds (order 3).
    const int values[DESCRIPTOR_SIZE] = {number,       valence, charge, radical, isotope,  aromaticity, lonePairs,
                                         connectivity, single,  dbl,    aromatic, triple,  zeroOrDative};
    for (int i = 0; i < DESCRIPTOR_SIZE; i++)
        descriptor[i] = values[i];
    return true;
}

void MoleculePkaModel::getAtomLocalKey(BaseMolecule& mol, int atom, Array<char>& text)
{
    Array<int> descriptor;
    if (!getAtomLocalDescriptor(mol, atom, descriptor))
    {
        // A hydrogen adds no characters, but an empty buffer still needs its terminator, because
        // _compareAtomKeys reads element 0 of the result.
        if (text.size() == 0)
            text.push(0);
        return;
    }
    // 13 values of at most 11 characters each.
    char key[DESCRIPTOR_SIZE * 12 + 1];
    int length = 0;
    // Each print starts on the terminator of the one before, so the values run together: 8, 2, 0
    // begins the key as "820".
    for (int i = 0; i < DESCRIPTOR_SIZE; i++)
        length += std::snprintf(key + length, sizeof(key) - length, "%d", descriptor[i]);
    text.appendString(key, true);
}

// Keys are compared as text, not as numbers: a chlorine key starting with "17" sorts before a
// carbon key starting with "6".
int MoleculePkaModel::_compareAtomKeys(BaseMolecule& mol, int a, int b)
{
    Array<char> keyA, keyB;
    getAtomLocalKey(mol, a, keyA);
    getAtomLocalKey(mol, b, keyB);
    if (keyA[0] == 0)
        return 1;
    if (keyB[0] == 0)
        return -1;
    const int result = std::strcmp(keyA.ptr(), keyB.ptr());
    if (result != 0)
        return result;

    // Equal atoms are told apart by their neighbours' keys.
    const Vertex& va = mol.getVertex(a);
    for (int i = va.neiBegin(); i != va.neiEnd(); i = va.neiNext(i))
        getAtomLocalKey(mol, va.neiVertex(i), keyA);
    const Vertex& vb = mol.getVertex(b);
    for (int i = vb.neiBegin(); i != vb.neiEnd(); i = vb.neiNext(i))
        getAtomLocalKey(mol, vb.neiVertex(i), keyB);
    return std::strcmp(keyA.ptr(), keyB.ptr());
}

int MoleculePkaModel::_compareAtomKeysInContext(int a, int b, void* context)
{
    return _compareAtomKeys(*static_cast<BaseMolecule*>(context), a, b);
}

// A breadth-first walk that writes each atom when it is found. For a chain a-b-c started at a with
// level 2, the text is A, "|", B, "|", then the keys of a and c in sorted order.
void MoleculePkaModel::buildPkaFingerprint(BaseMolecule& mol, int atom, Array<char>& text, int level)
{
    text.clear();
    text.push(0);
    getAtomLocalKey(mol, atom, text);
    if (level <= 0)
        return;

    Array<int> depth;
    depth.expandFill(mol.vertexEnd(), 0);
    // The start atom is left out of the visited marks on purpose: it is met again from
    // its neighbours and written a second time in the second shell, which the table keys
    // were made with.
    Array<char> visited;
    visited.expandFill(mol.vertexEnd(), 0);
    Array<int> queue;
    int head = 0;

    text.appendString("|", true);
    queue.push(atom);
    int shell = 0;
    Array<int> neighbours;
    while (head < queue.size())
    {
        const int x = queue[head++];
        const int l = depth[x];
        // Atoms at the last depth already have their keys in the text; they are only kept from
        // being expanded.
        if (l >= level)
            continue;
        // The queue yields depths in rising order, so a greater depth means that a new shell
        // begins and needs its one separator.
        if (l > shell)
        {
            shell = l;
            text.appendString("|", true);
        }
        neighbours.clear();
        const Vertex& vertex = mol.getVertex(x);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            neighbours.push(vertex.neiVertex(i));
        // Lookups compare whole strings, so neighbours are written in the order of their keys and
        // not of their indices.
        neighbours.qsort(_compareAtomKeysInContext, &mol);
        for (int i = 0; i < neighbours.size(); i++)
        {
            const int n = neighbours[i];
            if (visited[n])
                continue;
            // Marking on writing, not on expansion, makes a ring atom reached from two sides
            // appear once, in the nearer shell.
            visited[n] = 1;
            queue.push(n);
            depth[n] = l + 1;
            getAtomLocalKey(mol, n, text);
        }
    }

    // A last shell that wrote nothing leaves a bare separator, as for an atom without neighbours:
    // "K|" becomes "K".
    if (text.size() >= 2 && text[text.size() - 2] == '|')
    {
        text.pop();
        text.top() = 0;
    }
}
