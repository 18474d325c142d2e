// MoleculeFingerprintChem: atom and bond codes and the bits they set.
#include "descriptors/molecule_fingerprint_chem.h"

#include <map>

#include "base/exception.h"
#include "descriptors/molecule_pka_model.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_bits.h"
#include "search/molecule_fingerprint_builder.h"

using namespace velmor;

namespace
{
    // Descriptor positions that enter the codes: element, isotope, charge, radical,
    // connectivity.
    const int CODE_FIELDS[] = {0, 4, 2, 3, 7};

    // All arithmetic is modulo 2^32; negative values enter as their two's complement.
    uint32_t fold(uint32_t h, int value)
    {
        return h * 37u + static_cast<uint32_t>(value);
    }

    uint32_t foldAtom(uint32_t h, const Array<int>& descriptor)
    {
        for (int field : CODE_FIELDS)
            h = fold(h, descriptor[field]);
        return h;
    }

    // Byte-wise comparison of the descriptors' 32-bit little-endian values, bytes taken
    // unsigned: negative when a sorts first.
    int compareDescriptorBytes(const Array<int>& a, const Array<int>& b)
    {
        for (int i = 0; i < a.size(); i++)
        {
            const uint32_t x = static_cast<uint32_t>(a[i]);
            const uint32_t y = static_cast<uint32_t>(b[i]);
            for (int shift = 0; shift < 32; shift += 8)
            {
                const int bx = (x >> shift) & 0xFF;
                const int by = (y >> shift) & 0xFF;
                if (bx != by)
                    return bx - by;
            }
        }
        return 0;
    }
}

uint32_t MoleculeFingerprintChem::atomCode(const Array<int>& descriptor)
{
    return foldAtom(1, descriptor);
}

uint32_t MoleculeFingerprintChem::bondCode(int order, int direction, const Array<int>& begin, const Array<int>& end)
{
    const Array<int>* first = &begin;
    const Array<int>* second = &end;
    if (begin.size() == end.size() && compareDescriptorBytes(begin, end) >= 0)
    {
        first = &end;
        second = &begin;
    }
    uint32_t h = fold(fold(1, order), direction);
    h = foldAtom(h, *first);
    return foldAtom(h, *second);
}

bool MoleculeFingerprintChem::_descriptor(BaseMolecule& mol, int atom, Array<int>& descriptor)
{
    try
    {
        return MoleculePkaModel::getAtomLocalDescriptor(mol, atom, descriptor);
    }
    catch (const Exception&)
    {
        return false;
    }
}

void MoleculeFingerprintChem::calcBits(BaseMolecule& mol, unsigned char* sim, int simBytes)
{
    // Fresh hydrogen counts for the descriptors; a query has none to drop.
    try
    {
        mol.asMolecule().invalidateHCounters();
    }
    catch (const Exception&)
    {
    }

    // Each atom's descriptor is read once; the bonds reuse them.
    const int slots = mol.vertexEnd();
    Array<int> descriptors;
    descriptors.expandFill(slots * MoleculePkaModel::DESCRIPTOR_SIZE, 0);
    Array<char> described;
    described.expandFill(slots, 0);
    std::map<uint32_t, int> counts;
    Array<int> descriptor;
    for (int atom : mol.vertices())
    {
        if (!_descriptor(mol, atom, descriptor))
            continue;
        described[atom] = 1;
        for (int i = 0; i < MoleculePkaModel::DESCRIPTOR_SIZE; i++)
            descriptors[atom * MoleculePkaModel::DESCRIPTOR_SIZE + i] = descriptor[i];
        counts[atomCode(descriptor)]++;
    }

    Array<int> begin, end;
    for (int bond : mol.edges())
    {
        const Edge& edge = mol.getEdge(bond);
        if (!described[edge.beg] || !described[edge.end])
            continue;
        begin.copy(descriptors.ptr() + edge.beg * MoleculePkaModel::DESCRIPTOR_SIZE, MoleculePkaModel::DESCRIPTOR_SIZE);
        end.copy(descriptors.ptr() + edge.end * MoleculePkaModel::DESCRIPTOR_SIZE, MoleculePkaModel::DESCRIPTOR_SIZE);
        counts[bondCode(mol.getBondOrder(bond), mol.getBondDirection(bond), begin, end)]++;
    }

    // A code seen k times sets the first k states of its sequence.
    for (const auto& entry : counts)
        MoleculeFingerprintBits::setBits(entry.first, sim, simBytes, entry.second);
}

void MoleculeFingerprintChem::install()
{
    MoleculeFingerprintBuilder::setChemBitsCalculator(&calcBits);
}
