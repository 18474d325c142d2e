/*
 * Writes a molecule as a sequence of byte codes by following a depth-first walk of its graph. Each
 * step gives a bond and then either a new atom or the number of the ring slot being closed, with
 * separators between components and codes around side branches. The atom and bond writers depend
 * on the stream positions that saveMolecule works out beforehand, because stereo codes are
 * relative to the order of writing. Output goes through one pointer, which leads either to plain
 * bytes or to an LZW encoder, so the writers need not know which. The extension section and the
 * END code close the record.
 */
#include "formats/cmf_saver.h"

#include <algorithm>
#include <cstring>

#include "base/cancellation_poll.h"
#include "base/output.h"
#include "formats/cmf_codes.h"
#include "formats/lzw_dict.h"
#include "graph/dfs_walk.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

// Builds the chain from the inside out: the encoder over the dictionary, then the byte output over
// the encoder. _encoder and _output point into members of this object, which is sound because the
// class cannot be copied.
CmfSaver::CmfSaver(LzwDict& dict, Output& output)
{
    if (!dict.isInitialized())
        dict.init(256, 16);
    _ownEncoder.emplace(dict, output);
    _encoder = &*_ownEncoder;
    _lzwOutput.emplace(*_encoder);
    _output = &*_lzwOutput;
}

// _ownEncoder stays empty, and that is how saveMolecule knows to leave out finish().
CmfSaver::CmfSaver(LzwEncoder& encoder) : _encoder(&encoder)
{
    _lzwOutput.emplace(encoder);
    _output = &*_lzwOutput;
}

// _encoder stays null, so saveMolecule starts no code stream and the bytes go straight to the
// given output.
CmfSaver::CmfSaver(Output& output) : _output(&output)
{
}

CmfSaver::~CmfSaver() = default;

void CmfSaver::_init()
{
    keep_bond_directions = false;
    keep_highlighting = false;
    keep_mapping = false;
    atom_flag_values = nullptr;
    bond_flag_values = nullptr;
    _mol = nullptr;
    if (!_ownEncoder.has_value())
        _encoder = nullptr;
}

// The cast keeps only the low eight bits, so a caller must first bring its value into 0 to 255, as
// the offsets for charge and isotope do.
void CmfSaver::_encode(int code)
{
    _output->writeByte(static_cast<unsigned char>(code));
}

void CmfSaver::_encodePacked(unsigned int value)
{
    _output->writePackedUInt(value);
}

// Sixteen slots have a code of their own; each CYCLES_PLUS in front adds 16. Slot 35 is written as
// two CYCLES_PLUS and then CYCLE + 3.
void CmfSaver::_encodeCycleNumer(int slot)
{
    while (slot >= 16)
    {
        _encode(CmfCodes::CYCLES_PLUS);
        slot -= 16;
    }
    _encode(CmfCodes::CYCLE + slot);
}

void CmfSaver::saveMolecule(Molecule& mol)
{
    // An owned encoder is restarted too, so that a saver may write several records.
    if (_encoder != nullptr)
        _encoder->start();

    DfsWalk walk(mol);
    walk.walk();
    const Array<DfsWalk::SeqElem>& sequence = walk.getSequence();
    // Needed before the first atom is written: the stereo codes of an atom compare the positions
    // of neighbours that come later in the stream.
    walk.calcMapping(_mapping.atom_mapping);

    // Sized by vertexEnd() and not vertexCount(), as the array is indexed by atom number and the
    // numbers may have gaps.
    _branchCounters.resize(mol.vertexEnd());
    std::fill(_branchCounters.ptr(), _branchCounters.ptr() + _branchCounters.size(), 0);
    _slots.clear();
    _mapping.bond_mapping.resize(mol.edgeEnd());
    std::fill(_mapping.bond_mapping.ptr(), _mapping.bond_mapping.ptr() + _mapping.bond_mapping.size(), -1);
    _atomSequence.clear();
    _atomSequence.reserve(mol.vertexCount());
    _hasStereocenters = mol.stereocenters.size() > 0;
    _hasAlleneCenters = mol.alleneStereo.size() > 0;
    _attachmentOrders = mol.attachmentPointCount();
    int bondsWritten = 0;

    // Reserves a slot for each ring bond that will later return to this atom. The lowest free slot
    // is reused first, which keeps the numbers small; -1 marks a free one. With slots 0 and 2
    // taken, the next opening gets 1.
    auto openSlots = [&](int atom) {
        for (int k = walk.numOpenings(atom); k > 0; k--)
        {
            int slot = 0;
            while (slot < _slots.size() && _slots[slot] != -1)
                slot++;
            if (slot == _slots.size())
                _slots.push(-1);
            _slots[slot] = atom;
            _encodeCycleNumer(slot);
        }
    };
    auto writeAtom = [&](int atom) {
        _encodeAtom(mol, atom);
        _atomSequence.push(atom);
        openSlots(atom);
    };

    CancellationPoll cancellation;
    for (int i = 0; i < sequence.size(); i++)
    {
        if (cancellation.cancelled())
            throw Error("writing has been cancelled: %s", cancellation.message());
        const int a = sequence[i].idx;
        const int p = sequence[i].parent_vertex;
        const int e = sequence[i].parent_edge;
        // No parent means the walk starts a new component. The first one needs no separator in
        // front.
        if (p == -1)
        {
            if (i > 0)
                _encode(CmfCodes::SEPARATOR);
            writeAtom(a);
            continue;
        }
        // Of n branches the first n - 1 are enclosed and the last simply continues the chain. For
        // n = 3 the codes before the bonds are OPEN, then CLOSE OPEN, then CLOSE; an atom with a
        // single branch gets none.
        const int n = walk.numBranches(p);
        if (n > 1 && _branchCounters[p] > 0)
            _encode(CmfCodes::CLOSE_BRANCH);
        if (n > 1 && _branchCounters[p] < n - 1)
            _encode(CmfCodes::OPEN_BRANCH);
        if (++_branchCounters[p] > n)
            throw Error("%s", "unexpected branch");

        _encodeBond(mol, e);
        // Bonds are numbered in writing order, ring closures included. The extension section uses
        // these numbers to refer to bonds.
        _mapping.bond_mapping[e] = bondsWritten++;
        if (keep_bond_directions)
        {
            const int direction = mol.getBondDirection(e);
            if (direction != 0)
            {
                // The direction is relative to the bond's own beg and end, while the walk goes
                // from p to a. If the bond is stored the other way round, BOND_REVERSED comes
                // ahead of the direction.
                const Edge& edge = mol.getEdge(e);
                if (edge.beg == a && edge.end == p)
                    _encode(CmfCodes::BOND_REVERSED);
                else if (edge.beg != p || edge.end != a)
                    throw Error("%s", "internal");
                if (direction == 1)
                    _encode(CmfCodes::BOND_DIR_UP);
                else if (direction == 2)
                    _encode(CmfCodes::BOND_DIR_DOWN);
                else
                    _encode(CmfCodes::BOND_DIR_EITHER);
            }
        }
        // A closing bond leads back to an atom already written, so only its slot number follows.
        // If the atom holds several slots, any of them will do, and the lowest is taken and
        // released for reuse.
        if (walk.isClosure(e))
        {
            int slot = 0;
            while (slot < _slots.size() && _slots[slot] != a)
                slot++;
            if (slot == _slots.size())
                throw Error("%s", "cycle number not found");
            _encodeCycleNumer(slot);
            _slots[slot] = -1;
        }
        else
            writeAtom(a);
    }

    // Has to come after the walk, when bond_mapping is complete, and before END, which also
    // terminates the section.
    _encodeExtSection(mol, _mapping);
    _encode(CmfCodes::END);
    if (_ownEncoder.has_value())
        _ownEncoder->finish();
    // Only the address is kept, so the molecule must outlive any use of _mol.
    _mol = &mol;
}

// Writes the kind of atom first and then a code for each property that needs one. Properties are
// mostly left out at their default, so a plain atom takes a single byte.
void CmfSaver::_encodeAtom(Molecule& mol, int atom)
{
    const bool pseudo = mol.isPseudoAtom(atom);
    const bool rsite = mol.isRSite(atom);
    const int number = mol.getAtomNumber(atom);

    if (pseudo)
    {
        const char* label = mol.getPseudoAtom(atom);
        const size_t length = std::strlen(label);
        if (length == 0)
            throw Error("%s", "empty pseudo-atom");
        // The length goes out as one byte, hence the limit of 255.
        if (length > 255)
            throw Error("pseudo-atom labels %d characters long are not supported (255 is the limit)",
                        static_cast<int>(length));
        _encode(CmfCodes::PSEUDO_ATOM);
        _encode(static_cast<int>(length));
        _output->write(label, static_cast<int>(length));
    }
    else if (rsite)
    {
        const unsigned bits = mol.getRSiteBits(atom);
        // Sets that fit in one byte take the short form; larger ones use the variable-length
        // number.
        if (bits <= 255)
        {
            _encode(CmfCodes::RSITE);
            _encode(static_cast<int>(bits));
        }
        else
        {
            _encode(CmfCodes::RSITE_EXT);
            _encodePacked(bits);
        }
    }
    else
    {
        if (number < 1 || number > 118)
            throw Error("%s", "unexpected atom label");
        _encode(number);
    }

    const int charge = mol.getAtomCharge(atom);
    if (charge != 0)
    {
        // Charges from -5 to 8 are folded into the code itself. Others take a second byte shifted
        // by 128 to be non-negative: -6 is stored as 122.
        if (charge >= -5 && charge <= 8)
            _encode(CmfCodes::CHARGE_ZERO + charge);
        else if (charge >= -128 && charge <= 127)
        {
            _encode(CmfCodes::CHARGE_EXT);
            _encode(charge + 128);
        }
        else
            throw Error("unexpected atom charge: %d", charge);
    }

    const int isotope = mol.getAtomIsotope(atom);
    if (isotope > 0)
    {
        // Pseudo atoms and R-sites have no default isotope; theirs count from 0, as the
        // loader reads them.
        const bool element = number >= 1 && number <= 118;
        // Storing the distance from the default mass number keeps common isotopes to one byte:
        // with a default of 12, isotope 14 gives 2. An isotope set explicitly to the default is
        // still written, as ISOTOPE_ZERO.
        const int d = isotope - (element ? Element::getDefaultIsotope(number) : 0);
        if (d == 0)
            _encode(CmfCodes::ISOTOPE_ZERO);
        else if (d == 1)
            _encode(CmfCodes::ISOTOPE_PLUS1);
        else if (d == 2)
            _encode(CmfCodes::ISOTOPE_PLUS2);
        else if (d == -1)
            _encode(CmfCodes::ISOTOPE_MINUS1);
        else if (d == -2)
            _encode(CmfCodes::ISOTOPE_MINUS2);
        else if (d >= -100 && d <= 155)
        {
            _encode(CmfCodes::ISOTOPE_OTHER);
            // The shift by 100 maps -100..155 onto 0..255, exactly one byte.
            _encode(d + 100);
        }
        else
            throw Error("unexpected %s isotope: %d", element ? Element::toString(number) : (rsite ? "R-site" : "pseudo-atom"), isotope);
    }

    if (!pseudo && !rsite)
    {
        const int radical = mol.getAtomRadical_NoThrow(atom, 0);
        if (radical >= 1 && radical <= 3)
            _encode(CmfCodes::RADICAL + radical);
        else if (radical > 0)
            throw Error("bad radical value: %d", radical);
    }

    const int stereoType = _hasStereocenters ? mol.stereocenters.getType(atom) : 0;
    if (stereoType == 1)
        _encode(CmfCodes::STEREO_ANY);
    else if (stereoType > 0)
    {
        const int* pyramid = mol.stereocenters.getPyramid(atom);
        // A fourth entry of -1 means that the centre has only three listed neighbours.
        const int size = pyramid[3] == -1 ? 3 : 4;
        // The pyramid is given in the molecule's numbering, but a reader sees the stream order. If
        // the renumbering does not preserve the orientation, the odd variant of the code is
        // written.
        const int odd = MoleculeStereocenters::isPyramidMappingRigid(pyramid, size, _mapping.atom_mapping)
                            ? 0
                            : CmfCodes::STEREO_ODD;
        if (stereoType == 4)
            _encode(CmfCodes::STEREO_ABS + odd);
        else
        {
            const int group = mol.stereocenters.getGroup(atom);
            if (group < 1 || group > 4)
                throw Error("stereogroup number %d out of range", group);
            const int base = stereoType == 2 ? CmfCodes::STEREO_AND : CmfCodes::STEREO_OR;
            _encode(base + group + odd);
        }
    }

    if (_hasAlleneCenters && mol.alleneStereo.isCenter(atom))
    {
        int left = 0, right = 0, parity = 0;
        int substituents[4];
        mol.alleneStereo.getByAtomIdx(atom, left, right, substituents, parity);
        const Array<int>& map = _mapping.atom_mapping;
        for (int side = 0; side < 4; side += 2)
        {
            // Parity depends on which substituent of a pair comes first. Each pair whose order is
            // reversed in the stream swaps 1 and 2 through 3 - parity, so two reversed pairs
            // cancel out. A pair lacking one substituent has no order to reverse.
            const int first = substituents[side];
            const int second = substituents[side + 1];
            if (second >= 0 && map[second] >= 0 && first >= 0 && map[second] < map[first])
                parity = 3 - parity;
        }
        _encode(parity == 1 ? CmfCodes::ALLENE_1 : CmfCodes::ALLENE_2);
    }

    if (!pseudo && !rsite && Molecule::shouldWriteHCount(mol, atom))
    {
        // The fallback of -1 means the count is unknown; then nothing is written instead of an
        // error.
        const int hydrogens = mol.getImplicitH_NoThrow(atom, -1);
        if (hydrogens > 10)
            throw Error("implicit hydrogen count %d out of range", hydrogens);
        if (hydrogens >= 0)
            _encode(CmfCodes::IMPLICIT_H + hydrogens);
    }

    if (!pseudo && !rsite)
    {
        bool write = mol.isExplicitValenceSet(atom);
        // Aromatic atoms get their valence written even when it was not set explicitly, except for
        // neutral carbon and oxygen (6 and 8).
        if (!write && mol.getAtomAromaticity(atom) == 1)
            write = charge != 0 || (number != 6 && number != 8);
        if (write)
        {
            const int valence = mol.getAtomValence_NoThrow(atom, -1);
            if (valence >= 0 && valence <= 6)
                _encode(CmfCodes::VALENCE + valence);
            else if (valence > 6)
            {
                _encode(CmfCodes::VALENCE_EXT);
                _encodePacked(static_cast<unsigned>(valence));
            }
        }
    }

    // An atom may serve as attachment point for several orders, or more than once in one order,
    // and each match gets its own pair of codes. The list of an order ends at -1.
    for (int order = 1; order <= _attachmentOrders; order++)
        for (int k = 0; mol.getAttachmentPoint(order, k) != -1; k++)
            if (mol.getAttachmentPoint(order, k) == atom)
            {
                _encode(CmfCodes::ATTACHMENT);
                _encode(order);
            }

    if (atom_flag_values != nullptr)
    {
        const int flags = atom_flag_values->at(atom);
        if (flags & 1)
            _encode(CmfCodes::ATOM_FLAG);
        if (flags & 2)
            _encode(CmfCodes::ATOM_FLAG + 1);
    }

    if (keep_highlighting && mol.isAtomHighlighted(atom))
        _encode(CmfCodes::HIGHLIGHTED);
}

void CmfSaver::_encodeBond(Molecule& mol, int bond)
{
    const int order = mol.getBondOrder(bond);
    const bool ring = mol.getBondTopology(bond) == TOPOLOGY_RING;
    if (order == 1)
        _encode(ring ? CmfCodes::BOND_SINGLE_RING : CmfCodes::BOND_SINGLE_CHAIN);
    else if (order == 3)
        _encode(ring ? CmfCodes::BOND_TRIPLE_RING : CmfCodes::BOND_TRIPLE_CHAIN);
    else if (order == Molecule::BOND_AROMATIC)
        _encode(CmfCodes::BOND_AROMATIC);
    else if (order == 2)
    {
        // A double bond has three forms: with cis-trans parity, marked as ignored, or plain. The
        // parity is recomputed for the stream order, since renumbering the substituents can turn
        // it over.
        const int parity = mol.cisTrans.getParity(bond);
        if (parity != 0)
        {
            const int mapped = mol.cisTrans.applyMapping(bond, _mapping.atom_mapping.ptr(), false);
            const int base = ring ? CmfCodes::BOND_DOUBLE_RING_CIS_TRANS : CmfCodes::BOND_DOUBLE_CHAIN_CIS_TRANS;
            _encode(base + (mapped == 1 ? 0 : 1));
        }
        else if (mol.cisTrans.isIgnored(bond))
            _encode(ring ? CmfCodes::BOND_DOUBLE_RING_IGNORED : CmfCodes::BOND_DOUBLE_CHAIN_IGNORED);
        else
            _encode(ring ? CmfCodes::BOND_DOUBLE_RING : CmfCodes::BOND_DOUBLE_CHAIN);
    }
    else
        throw Error("bad bond order: %d", order);

    if (bond_flag_values != nullptr)
    {
        const int flags = bond_flag_values->at(bond);
        for (int bit = 0; bit < 3; bit++)
            if (flags & (1 << bit))
                _encode(CmfCodes::BOND_FLAG + bit);
        // Bits 3 and 4 use a separate code range, so bit 3 becomes BOND_FLAG_EXT itself and bit 4
        // the code after it.
        for (int bit = 3; bit < 5; bit++)
            if (flags & (1 << bit))
                _encode(CmfCodes::BOND_FLAG_EXT + bit - 3);
    }
    // The code is the same as for an atom; what it applies to follows from its place, here
    // straight after the codes of the bond.
    if (keep_highlighting && mol.isBondHighlighted(bond))
        _encode(CmfCodes::HIGHLIGHTED);
}
