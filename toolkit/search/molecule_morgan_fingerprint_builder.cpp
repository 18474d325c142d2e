/*
 * Turns a molecule into a list of hashed atom neighbourhoods, which is either set as bits in a
 * buffer or handed back as raw hashes. Both ways first give each atom a starting hash from its own
 * properties and then widen it by one bond per iteration, mixing in the neighbours' hashes. A
 * neighbourhood is identified by the set of bonds it covers, so the same fragment reached from two
 * atoms or in two iterations is kept once. The atom and feature lists are members rebuilt by each
 * call, so calls on one builder must not overlap.
 */
#include "search/molecule_morgan_fingerprint_builder.h"

#include <algorithm>
#include <cmath>

#include "base/exception.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "search/molecule_fingerprint_bits.h"

using namespace velmor;

MoleculeMorganFingerprintBuilder::MoleculeMorganFingerprintBuilder(BaseMolecule& mol) : _mol(mol)
{
}

// Folds the properties in as h * 37 + value, starting from 1, so their order matters as much as
// their values: two heavy neighbours give 39 after the first step. Unsigned arithmetic wraps
// modulo 2^32, which also gives a negative charge a defined contribution.
unsigned MoleculeMorganFingerprintBuilder::initialStateCallback_ECFP(BaseMolecule& mol, int atom)
{
    int heavyNeighbours = 0;
    const Vertex& vertex = mol.getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        if (mol.getAtomNumber(vertex.neiVertex(i)) != 1)
            heavyNeighbours++;

    const int number = mol.getAtomNumber(atom);
    const int totalH = mol.getAtomTotalH(atom);
    const int weight = static_cast<int>(std::lround(Element::getStandardAtomicWeight(number)));

    unsigned h = 1;
    h = h * 37u + static_cast<unsigned>(heavyNeighbours);
    h = h * 37u + static_cast<unsigned>(mol.getAtomValence(atom) - totalH);
    h = h * 37u + static_cast<unsigned>(number);
    h = h * 37u + static_cast<unsigned>(weight);
    h = h * 37u + static_cast<unsigned>(mol.getAtomCharge(atom));
    h = h * 37u + static_cast<unsigned>(totalH);
    h = h * 37u + (mol.vertexInRing(atom) ? 1u : 0u);
    return h;
}

unsigned MoleculeMorganFingerprintBuilder::initialStateCallback_FCFP(BaseMolecule& /*mol*/, int /*atom*/)
{
    throw Exception("FCFP is not implemented");
}

void MoleculeMorganFingerprintBuilder::initDescriptors(Invariant invariant)
{
    feature_list.clear();
    // Emptied before the resize below so that each descriptor starts without neighbours; a second
    // call would otherwise append to the old ones.
    atom_list.clear();

    // Atoms are addressed by position, so a molecule with gaps in its atom indices gets the
    // features of its compacted copy.
    Array<int> position;
    position.expandFill(_mol.vertexEnd(), -1);
    int count = 0;
    for (int atom = _mol.vertexBegin(); atom != _mol.vertexEnd(); atom = _mol.vertexNext(atom))
        position[atom] = count++;

    // Sized by the end of the bond indices, not the bond count, since bits are addressed by index.
    // 64 indices need one word, 65 need two.
    _words = (_mol.edgeEnd() + 63) / 64;
    atom_list.resize(count);
    int k = 0;
    for (int atom = _mol.vertexBegin(); atom != _mol.vertexEnd(); atom = _mol.vertexNext(atom), k++)
    {
        AtomDescriptor& descriptor = atom_list[k];
        descriptor.current.hash = invariant(_mol, atom);
        descriptor.current.bonds.assign(_words, 0);
        descriptor.next.bonds.assign(_words, 0);
        const Vertex& vertex = _mol.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            descriptor.neighbours.push_back(BondDescriptor{_mol.getBondOrder(bond), position[vertex.neiVertex(i)], bond});
        }
    }
}

// Full ties return 1 both ways round, so callers may only test for a result below 0. The order of
// tied bonds is irrelevant, as they feed equal numbers into the hash.
int MoleculeMorganFingerprintBuilder::bondDescriptorCmp(const BondDescriptor& a, const BondDescriptor& b) const
{
    if (a.order != b.order)
        return a.order < b.order ? -1 : 1;
    return atom_list[a.neighbour].current.hash < atom_list[b.neighbour].current.hash ? -1 : 1;
}

// Reads only current descriptors and writes only next ones, so each atom sees its neighbours as
// the previous iteration left them.
void MoleculeMorganFingerprintBuilder::calculateNewAtomDescriptors(int iteration)
{
    for (AtomDescriptor& atom : atom_list)
    {
        // The hash below depends on sequence. Sorting again by the latest hashes makes it
        // independent of the order in which the molecule stores its bonds.
        std::sort(atom.neighbours.begin(), atom.neighbours.end(),
                  [this](const BondDescriptor& a, const BondDescriptor& b) { return bondDescriptorCmp(a, b) < 0; });

        unsigned hash = static_cast<unsigned>(iteration) * 37u + atom.current.hash;
        std::fill(atom.next.bonds.begin(), atom.next.bonds.end(), 0);
        for (const BondDescriptor& bond : atom.neighbours)
        {
            const FeatureDescriptor& neighbour = atom_list[bond.neighbour].current;
            hash = hash * 37u + static_cast<unsigned>(bond.order);
            hash = hash * 37u + neighbour.hash;
            // Bond 70 is bit 6 of word 1. The atom's own earlier set needs no merging: each bond
            // in it touches the atom or is in a neighbour's set.
            atom.next.bonds[bond.bond >> 6] |= 1ull << (bond.bond & 63);
            for (int w = 0; w < _words; w++)
                atom.next.bonds[w] |= neighbour.bonds[w];
        }
        atom.next.hash = hash;
    }
}

// Starting hashes are not features, so zero iterations find none. For propane's three carbons the
// first iteration finds three: each end covers one bond, the middle both. In the second, all three
// cover both bonds and nothing is added.
void MoleculeMorganFingerprintBuilder::buildDescriptors(int iterations)
{
    std::vector<const FeatureDescriptor*> layer;
    for (int i = 0; i < iterations; i++)
    {
        calculateNewAtomDescriptors(i);

        layer.clear();
        for (AtomDescriptor& atom : atom_list)
        {
            atom.current.hash = atom.next.hash;
            atom.current.bonds.swap(atom.next.bonds);

            // Among atoms covering the same bonds the lowest hash wins, whatever the atom
            // numbering. Atoms without bonds share the empty set and so yield one feature.
            auto same = std::find_if(layer.begin(), layer.end(), [&atom](const FeatureDescriptor* entry) {
                return entry->bonds == atom.current.bonds;
            });
            if (same == layer.end())
            {
                layer.push_back(&atom.current);
            }
            else if (atom.current.hash < (*same)->hash)
            {
                layer.erase(same);
                layer.push_back(&atom.current);
            }
        }

        std::stable_sort(layer.begin(), layer.end(),
                         [](const FeatureDescriptor* a, const FeatureDescriptor* b) { return a->hash < b->hash; });

        // Entries of one layer already differ in their bonds, so only features of earlier
        // iterations are compared.
        const size_t known = feature_list.size();
        for (const FeatureDescriptor* entry : layer)
        {
            bool seen = false;
            for (size_t f = 0; f < known && !seen; f++)
                seen = feature_list[f].bonds == entry->bonds;
            if (!seen)
                feature_list.push_back(*entry);
        }
    }
}

void MoleculeMorganFingerprintBuilder::setBits(unsigned hash, unsigned char* buffer, int size)
{
    MoleculeFingerprintBits::setBits(hash, buffer, size, 1);
}

void MoleculeMorganFingerprintBuilder::_pack(Invariant invariant, int iterations, Array<unsigned char>& res)
{
    // Checked before any work, so that this failure leaves res untouched.
    if (res.size() == 0)
        throw Exception("Resulting array [res] must not be empty");

    initDescriptors(invariant);
    buildDescriptors(iterations);

    std::fill(res.ptr(), res.ptr() + res.size(), static_cast<unsigned char>(0));
    for (const FeatureDescriptor& feature : feature_list)
        setBits(feature.hash, res.ptr(), res.size());
}

void MoleculeMorganFingerprintBuilder::_describe(Invariant invariant, int iterations, Array<unsigned>& res)
{
    initDescriptors(invariant);
    buildDescriptors(iterations);

    res.clear();
    for (const FeatureDescriptor& feature : feature_list)
        res.push(feature.hash);
}

void MoleculeMorganFingerprintBuilder::packFingerprintECFP(int iterations, Array<unsigned char>& res)
{
    _pack(initialStateCallback_ECFP, iterations, res);
}

void MoleculeMorganFingerprintBuilder::packFingerprintFCFP(int iterations, Array<unsigned char>& res)
{
    _pack(initialStateCallback_FCFP, iterations, res);
}

void MoleculeMorganFingerprintBuilder::calculateDescriptorsECFP(int iterations, Array<unsigned>& res)
{
    _describe(initialStateCallback_ECFP, iterations, res);
}

void MoleculeMorganFingerprintBuilder::calculateDescriptorsFCFP(int iterations, Array<unsigned>& res)
{
    _describe(initialStateCallback_FCFP, iterations, res);
}
