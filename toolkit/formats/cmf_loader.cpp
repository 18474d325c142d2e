/*
 * Decodes a byte-coded walk over a molecular graph in two phases. loadMolecule turns the codes
 * into atom and bond descriptors, then _buildMolecule replays those into the Molecule, so that
 * steps needing neighbours run once the whole graph exists. Bytes come either from the expanded
 * record in _plain, through a pointer pair, or from _scanner; _plainActive picks between them, and
 * a source must be set before loading. The readers share one look-ahead: `code` holds the current
 * unhandled code, and _readAtom and _readBond consume what is theirs and leave the next one in it.
 */
#include "formats/cmf_loader.h"

#include <cstdio>

#include "base/scanner.h"
#include "formats/cmf_codes.h"
#include "formats/lzw_decoder.h"
#include "formats/lzw_scanner.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Free slots are reused lowest first, so a writer never numbers a ring slot anywhere
    // near this; the cap keeps a corrupt run of 150 codes from growing the slot table.
    constexpr int MAX_CYCLE_SLOT = 65535;
}

// The scanner is borrowed, so it has to outlive the reading. _plainActive stays false, which sends
// each byte through _getNextScannerCode.
CmfLoader::CmfLoader(Scanner& scanner) : _scanner(&scanner)
{
}

CmfLoader::CmfLoader(LzwDict& dict, Scanner& scanner)
{
    setCompressedRecord(dict, scanner);
}

// _startPlain has to come last: decoding may grow _plain and move its buffer, and the read
// pointers are taken from that buffer. The option fields and the saved order are not touched, so
// they carry over from one record to the next.
void CmfLoader::setCompressedRecord(LzwDict& dict, Scanner& scanner)
{
    _plain.clear();
    LzwDecoder(dict, scanner).decodeAll(_plain);
    _startPlain();
}

// Unlike the scanner overload, this one hands the decoder _expansions, which lives as long as the
// loader and so is there again for the next record.
void CmfLoader::setCompressedRecord(LzwDict& dict, const char* data, int length)
{
    _plain.clear();
    LzwDecoder::decodeBytes(dict, data, length, _plain, _expansions);
    _startPlain();
}

void CmfLoader::setPlainRecord(const char* data, int length)
{
    _plain.copy(data, length);
    _startPlain();
}

// Rewinds reading to the first byte of _plain. From here on _plain must not change until the
// record is read, since both pointers refer into it. An empty record gives equal pointers, and the
// first _getNextCode then reports the end.
void CmfLoader::_startPlain()
{
    _plainActive = true;
    _plainNext = reinterpret_cast<const unsigned char*>(_plain.ptr());
    _plainEnd = _plainNext + _plain.size();
    _scanner = nullptr;
}

// The adapter is owned by the loader while the decoder stays the caller's; _scanner merely points
// at the adapter.
CmfLoader::CmfLoader(LzwDecoder& decoder)
{
    _lzwScanner = std::make_unique<LzwScanner>(decoder);
    _scanner = _lzwScanner.get();
}

// Defined here rather than in the header because the unique_ptr needs the complete LzwScanner type
// to delete it.
CmfLoader::~CmfLoader() = default;

// Puts options and input back to their defaults but keeps the allocated buffers. No source is set
// afterwards, so one must be supplied before the next read. The saved order arrays keep their
// contents, but with has_saved_order false _buildMolecule does not apply them.
void CmfLoader::_init()
{
    no_cis_trans = false;
    no_stereocenters = false;
    no_valence = false;
    format_version = 2;
    atom_flag_out = nullptr;
    bond_flag_out = nullptr;
    _scanner = nullptr;
    _plainActive = false;
    _sgroups.clear();
    has_saved_order = false;
}

bool CmfLoader::_getNextScannerCode(int& code)
{
    if (_scanner->isEOF())
        return false;
    code = _scanner->readByte();
    return true;
}

// Reads a multi-byte number from whichever source is active. For an expanded record the position
// is handed to a scanner as an offset from the start of _plain and taken back from tell()
// afterwards; without that last step the next _getNextCode would read the number's bytes again as
// codes.
unsigned int CmfLoader::_readPackedUInt()
{
    if (!_plainActive)
        return _scanner->readPackedUInt();
    // Rare codes: the scanner over the expanded record reads them, with its checks and errors.
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(_plain.ptr());
    _plainScanner.emplace(_plain.ptr(), _plain.size());
    _plainScanner->seek(_plainNext - begin, SEEK_SET);
    const unsigned int value = _plainScanner->readPackedUInt();
    _plainNext = begin + _plainScanner->tell();
    return value;
}

// Decodes a ring slot: each CYCLES_PLUS adds 16 and the final code adds 0 to 15, so 150, 150, 137
// gives 16 + 16 + 3 = 35. On success `code` still holds the last ring code, and the caller has to
// fetch the next one. Without a ring number `code` is left as it was.
bool CmfLoader::_readCycleNumberCode(int& code, int& slot)
{
    slot = 0;
    bool plus = false;
    while (code == CmfCodes::CYCLES_PLUS)
    {
        plus = true;
        if (slot >= MAX_CYCLE_SLOT)
            throw Error("cycle number %d is out of range", slot);
        slot += 16;
        if (!_getNextCode(code))
            throw Error("%s", "CYCLES_PLUS symbol must not be the last one");
    }
    if (code >= CmfCodes::CYCLE && code < CmfCodes::CYCLE + 16)
    {
        slot += code - CmfCodes::CYCLE;
        return true;
    }
    if (plus)
        throw Error("%s", "CYCLES_PLUS symbol must be followed by a cycle number");
    return false;
}

// Keeps in _atomStack the atom from which the next bond starts, and in _cycles the atom that
// opened each ring slot, -1 marking a free one. atomExpected is true at the start and after a
// separator, when the next atom has no bond leading to it.
void CmfLoader::loadMolecule(Molecule& mol)
{
    mol.clear();
    _atoms.clear();
    _bonds.clear();
    _labels.clear();
    _attachments.clear();
    _atomStack.clear();
    _cycles.clear();

    int code = 0;
    // A record without any code is a valid empty molecule.
    if (!_getNextCode(code))
        return;

    bool atomExpected = true;
    bool hasExtSection = false;
    bool more = true;
    while (more)
    {
        if (code == CmfCodes::END)
            break;
        if (code == CmfCodes::EXT)
        {
            hasExtSection = true;
            break;
        }

        if (!atomExpected)
        {
            // A ring number directly after an atom opens a ring there, while one after a bond
            // closes it. Several rings may open on the same atom, hence the loop.
            int slot = 0;
            bool ended = false;
            while (_readCycleNumber(code, slot))
            {
                if (slot < _cycles.size() && _cycles[slot] != -1)
                    throw Error("cycle #%d already in use", slot);
                if (slot >= _cycles.size())
                    _cycles.expandFill(slot + 1, -1);
                _cycles[slot] = _atomStack.top();
                // A record cut right after a ring opening reads the ring code as a bond.
                if (!_getNextCode(code))
                {
                    ended = true;
                    break;
                }
            }
            if (ended)
                throw Error("cannot decode bond: code %d", code);
        }

        // Ends a connected component: popping its last atom and expecting a new one starts the
        // next component without a bond.
        if (code == CmfCodes::SEPARATOR)
        {
            _atomStack.pop();
            atomExpected = true;
            more = _getNextCode(code);
            continue;
        }
        // Duplicates the top, so the branch can advance its own copy. With atom 0 current the
        // stack becomes 0, 0; reading atom 1 makes it 0, 1; CLOSE_BRANCH pops back to 0, and the
        // next bond starts there again.
        if (code == CmfCodes::OPEN_BRANCH)
        {
            const int current = _atomStack.top();
            _atomStack.push(current);
            more = _getNextCode(code);
            continue;
        }
        if (code == CmfCodes::CLOSE_BRANCH)
        {
            _atomStack.pop();
            more = _getNextCode(code);
            continue;
        }

        int openBond = -1;
        if (!atomExpected)
        {
            // Read in place (what a failed read leaves there is never built).
            const int bondIndex = _bonds.size();
            static const _BondDesc blankBond;
            _BondDesc& bond = _bonds.push();
            bond = blankBond;
            bond.beg = _atomStack.top();
            _readBond(code, bond);
            // A ring number here makes the bond a closure to the atom that opened the slot. The
            // stack is left alone, so the walk goes on from the same atom, and the slot is freed
            // for a later ring.
            int slot = 0;
            if (_readCycleNumber(code, slot))
            {
                const int target = _cycles.at(slot);
                if (target == -1)
                    throw Error("%s", "bad cycle number after bond symbol");
                bond.end = target;
                bond.closure = true;
                _cycles[slot] = -1;
                more = _getNextCode(code);
                continue;
            }
            openBond = bondIndex;
        }

        const int index = _atoms.size();
        _AtomDesc& atom = _atoms.push();
        // Copied from a constant: a temporary built field by field on the stack and read back
        // in wide words stalls on every atom.
        static const _AtomDesc blank;
        atom = blank;
        if (atomExpected)
            _atomStack.push(index);
        else
        {
            // The new atom replaces the one it was bonded to, which moves the walk one step along
            // the chain.
            _atomStack.pop();
            _atomStack.push(index);
        }
        if (openBond >= 0)
            _bonds[openBond].end = index;
        atomExpected = false;

        if ((code >= 1 && code <= CmfCodes::RSITE) || code == CmfCodes::RSITE_EXT)
            more = _readAtom(code, _atoms[index], index);
        else
            throw Error("unexpected code %d where an atom is due", code);
    }

    // Reached on END, on EXT or when the bytes simply run out after a complete item, so a closing
    // END is not required.
    _buildMolecule(mol, hasExtSection);
}

// Reads an atom and its optional properties. They are tested once, in a fixed order, so a property
// out of order is not taken here and ends up being read as a bond. Returns false when the record
// ends, which is normal for the last atom; whatever was read by then stays in the descriptor.
bool CmfLoader::_readAtom(int& code, _AtomDesc& atom, int index)
{
    if (code >= 1 && code <= 118)
        atom.element = code;
    else if (code == CmfCodes::PSEUDO_ATOM)
    {
        int length = 0;
        if (!_getNextCode(length))
            throw Error("%s", "pseudo-atom identifier must be followed by length");
        if (length == 0)
            throw Error("%s", "empty pseudo-atom");
        // The label's bytes are taken raw, so a character whose value equals END or any other code
        // does not end the record. The element stays 0, and a label index of 0 or more is what
        // marks a pseudo-atom later.
        atom.label = _labels.add(length);
        char* label = _labels.at(atom.label);
        for (int i = 0; i < length; i++)
        {
            int c = 0;
            if (!_getNextCode(c))
                throw Error("%s", "pseudo-atom label is incomplete");
            label[i] = static_cast<char>(c);
        }
    }
    else if (code == CmfCodes::RSITE)
    {
        atom.element = Molecule::ELEM_RSITE;
        int bits = 0;
        if (!_getNextCode(bits))
            return false;
        atom.rsite_bits = bits;
    }
    else
    {
        atom.element = Molecule::ELEM_RSITE;
        atom.rsite_bits = static_cast<int>(_readPackedUInt());
    }

    if (!_getNextCode(code))
        return false;

    // 156 is both charge zero and the component separator, so it is excluded here and left for
    // loadMolecule. The short codes cover -5 (151) to +8 (164); the extended form stores the
    // charge plus 128 in one byte.
    if ((code >= 151 && code <= 164 && code != CmfCodes::CHARGE_ZERO) || code == CmfCodes::CHARGE_EXT)
    {
        if (code == CmfCodes::CHARGE_EXT)
        {
            int c = 0;
            if (!_getNextCode(c))
                return false;
            atom.charge = c - 128;
        }
        else
            atom.charge = code - CmfCodes::CHARGE_ZERO;
        if (!_getNextCode(code))
            return false;
    }

    if (code >= CmfCodes::ISOTOPE_ZERO && code <= CmfCodes::ISOTOPE_OTHER)
    {
        // Only elements have a default isotope.
        const int base = (atom.element >= 1 && atom.element <= 118) ? Element::getDefaultIsotope(atom.element) : 0;
        switch (code)
        {
        case CmfCodes::ISOTOPE_ZERO:
            atom.isotope = base;
            break;
        case CmfCodes::ISOTOPE_PLUS1:
            atom.isotope = base + 1;
            break;
        case CmfCodes::ISOTOPE_PLUS2:
            atom.isotope = base + 2;
            break;
        case CmfCodes::ISOTOPE_MINUS1:
            atom.isotope = base - 1;
            break;
        case CmfCodes::ISOTOPE_MINUS2:
            atom.isotope = base - 2;
            break;
        // The byte is the difference from the base plus 100: with a base of 12, 102 gives 14.
        // Pseudo-atoms and R-sites have base 0, so for them the same byte gives 2.
        default: {
            int d = 0;
            if (!_getNextCode(d))
                throw Error("%s", "expecting mass difference");
            atom.isotope = base + d - 100;
        }
        }
        // 0 means no isotope and is skipped by _buildMolecule, so a negative result becomes unset
        // instead of being stored.
        if (atom.isotope < 0)
            atom.isotope = 0;
        if (!_getNextCode(code))
            return false;
    }

    if (code >= CmfCodes::RADICAL + 1 && code <= CmfCodes::RADICAL + 3)
    {
        atom.radical = code - CmfCodes::RADICAL;
        if (!_getNextCode(code))
            return false;
    }

    if (code >= CmfCodes::STEREO_ANY && code <= CmfCodes::STEREO_ABS + CmfCodes::STEREO_ODD)
    {
        // Codes above STEREO_ABS are the inverted forms, shifted by 9. For example 186 becomes
        // 177, which is type 3, group 2, inverted. The "any" code has no inverted form, because
        // 171 + 9 is STEREO_ABS itself.
        int plain = code;
        if (code > CmfCodes::STEREO_ABS)
        {
            atom.stereo_invert = true;
            plain = code - CmfCodes::STEREO_ODD;
        }
        if (plain == CmfCodes::STEREO_ANY)
            atom.stereo_type = 1;
        else if (plain <= CmfCodes::STEREO_OR)
        {
            atom.stereo_type = 2;
            atom.stereo_group = plain - CmfCodes::STEREO_AND;
        }
        else if (plain < CmfCodes::STEREO_ABS)
        {
            atom.stereo_type = 3;
            atom.stereo_group = plain - CmfCodes::STEREO_OR;
        }
        else
            atom.stereo_type = 4;
        if (!_getNextCode(code))
            return false;
    }

    if (code == CmfCodes::ALLENE_1 || code == CmfCodes::ALLENE_2)
    {
        atom.allene_parity = code - CmfCodes::ALLENE_1 + 1;
        if (!_getNextCode(code))
            return false;
    }

    // The range ends at 209, the value of RADICAL, without a clash: the radical codes proper start
    // at 210 and were tested earlier.
    if (code >= CmfCodes::IMPLICIT_H && code <= CmfCodes::IMPLICIT_H + 10)
    {
        atom.hydrogens = code - CmfCodes::IMPLICIT_H;
        if (!_getNextCode(code))
            return false;
    }

    if (code >= CmfCodes::VALENCE && code <= CmfCodes::VALENCE + 6)
    {
        atom.valence = code - CmfCodes::VALENCE;
        if (!_getNextCode(code))
            return false;
    }
    if (code == CmfCodes::VALENCE_EXT)
    {
        const unsigned int valence = _readPackedUInt();
        // No element reaches such a valence; a larger value is not a stored one.
        if (valence > 1000)
            throw Error("unexpected valence %u", valence);
        atom.valence = static_cast<int>(valence);
        if (!_getNextCode(code))
            return false;
    }

    // One atom may carry several attachment orders. They are stored as pairs and checked for range
    // only in _buildMolecule.
    while (code == CmfCodes::ATTACHMENT)
    {
        int order = 0;
        if (!_getNextCode(order))
            throw Error("%s", "expected attachment index");
        _attachments.push(index);
        _attachments.push(order);
        if (!_getNextCode(code))
            return false;
    }

    while (code == CmfCodes::ATOM_FLAG || code == CmfCodes::ATOM_FLAG + 1)
    {
        atom.flags |= 1 << (code - CmfCodes::ATOM_FLAG);
        if (!_getNextCode(code))
            return false;
    }

    if (code == CmfCodes::HIGHLIGHTED)
    {
        atom.highlighted = true;
        if (!_getNextCode(code))
            return false;
    }
    return true;
}

void CmfLoader::_readBond(int& code, _BondDesc& bond)
{
    switch (code)
    {
    case CmfCodes::BOND_SINGLE_CHAIN:
        bond.order = 1;
        break;
    case CmfCodes::BOND_SINGLE_RING:
        bond.order = 1;
        bond.in_ring = true;
        break;
    case CmfCodes::BOND_DOUBLE_CHAIN:
        bond.order = 2;
        break;
    case CmfCodes::BOND_DOUBLE_RING:
        bond.order = 2;
        bond.in_ring = true;
        break;
    case CmfCodes::BOND_DOUBLE_CHAIN_CIS_TRANS:
    case CmfCodes::BOND_DOUBLE_CHAIN_CIS_TRANS + 1:
        bond.order = 2;
        bond.cis_trans = code - CmfCodes::BOND_DOUBLE_CHAIN_CIS_TRANS + 1;
        break;
    case CmfCodes::BOND_DOUBLE_RING_CIS_TRANS:
    case CmfCodes::BOND_DOUBLE_RING_CIS_TRANS + 1:
        bond.order = 2;
        bond.in_ring = true;
        bond.cis_trans = code - CmfCodes::BOND_DOUBLE_RING_CIS_TRANS + 1;
        break;
    case CmfCodes::BOND_TRIPLE_CHAIN:
        bond.order = 3;
        break;
    case CmfCodes::BOND_TRIPLE_RING:
        bond.order = 3;
        bond.in_ring = true;
        break;
    case CmfCodes::BOND_AROMATIC:
        bond.order = Molecule::BOND_AROMATIC;
        bond.in_ring = true;
        break;
    case CmfCodes::BOND_DOUBLE_RING_IGNORED:
        bond.order = 2;
        bond.in_ring = true;
        bond.cis_trans = -1;
        break;
    case CmfCodes::BOND_DOUBLE_CHAIN_IGNORED:
        bond.order = 2;
        bond.cis_trans = -1;
        break;
    default:
        throw Error("cannot decode bond: code %d", code);
    }

    // Properties may come in any order. HIGHLIGHTED belongs to the bond here and to the atom
    // inside _readAtom, so position alone tells them apart. A bond has to be followed by an atom
    // or a ring number, which is why running out of bytes is an error.
    while (true)
    {
        if (!_getNextCode(code))
            throw Error("%s", "nothing is after the bond code");
        if (code >= CmfCodes::BOND_FLAG && code <= CmfCodes::BOND_FLAG + 2)
            bond.flags |= 1 << (code - CmfCodes::BOND_FLAG);
        else if (code == CmfCodes::BOND_FLAG_EXT || code == CmfCodes::BOND_FLAG_EXT + 1)
            bond.flags |= 1 << (code - CmfCodes::BOND_FLAG_EXT + 3);
        else if (code >= CmfCodes::BOND_DIR_UP && code <= CmfCodes::BOND_DIR_EITHER)
            bond.direction = code - CmfCodes::BOND_DIR_UP + 1;
        else if (code == CmfCodes::BOND_REVERSED)
            bond.reversed = true;
        else if (code == CmfCodes::HIGHLIGHTED)
            bond.highlighted = true;
        else
            return;
    }
}

// Later steps use a descriptor's index directly as the atom or bond index. That relies on the
// molecule having been cleared and on atoms and bonds being added in record order, one per
// descriptor.
void CmfLoader::_buildMolecule(Molecule& mol, bool hasExtSection)
{
    for (int i = 0; i < _atoms.size(); i++)
    {
        const _AtomDesc& desc = _atoms[i];
        const int atom = mol.addAtom(desc.label >= 0 ? Molecule::ELEM_PSEUDO : desc.element);
        if (desc.label >= 0)
            mol.setPseudoAtom(atom, _labels.at(desc.label));
        if (desc.rsite_bits > 0)
            mol.setRSiteBits(atom, desc.rsite_bits);
        // A new atom has neither charge nor isotope, and no hydrogen count yet to forget.
        if (desc.charge != 0)
            mol.setAtomCharge(atom, desc.charge);
        if (desc.isotope != 0)
            mol.setAtomIsotope(atom, desc.isotope);
        // Zero is a real stored count, so -1 stands for "not given"; valence below works the same
        // way.
        if (desc.hydrogens >= 0)
            mol.setImplicitH(atom, desc.hydrogens);
        mol.setAtomRadical(atom, desc.radical);
        if (desc.highlighted)
            mol.highlightAtom(atom);
    }

    for (int i = 0; i < _bonds.size(); i++)
    {
        const _BondDesc& desc = _bonds[i];
        // The lookup must precede adding the bond, or it would find the bond itself.
        if (desc.closure)
        {
            if (desc.beg == desc.end)
                throw Error("%s", "bond closes a ring onto its own atom");
            if (mol.findEdgeIndex(desc.beg, desc.end) != -1)
                throw Error("duplicate bond between atoms %d and %d", desc.beg, desc.end);
        }
        // The walk may cross a bond against its stored direction; the reversed mark restores which
        // atom is the begin.
        const int bond = desc.reversed ? mol.addBond_Silent(desc.end, desc.beg, desc.order)
                                       : mol.addBond_Silent(desc.beg, desc.end, desc.order);
        mol.setEdgeTopology(bond, desc.in_ring ? TOPOLOGY_RING : TOPOLOGY_CHAIN);
        if (desc.direction != 0)
            mol.setBondDirection(bond, desc.direction);
        if (desc.highlighted)
            mol.highlightBond(bond);
    }

    for (int i = 0; i < _attachments.size(); i += 2)
    {
        if (_attachments[i + 1] < 1)
            throw Error("attachment order %d is out of range", _attachments[i + 1]);
        mol.addAttachmentPoint(_attachments[i + 1], _attachments[i]);
    }

    mol.validateEdgeTopologies();

    // Input stands just past the EXT code here, and all atoms and bonds already exist.
    if (hasExtSection)
        _readExtSection(mol);

    // The flag arrays follow record order, one entry per descriptor; the reordering at the end
    // does not permute them.
    if (atom_flag_out != nullptr)
    {
        atom_flag_out->clear();
        for (int i = 0; i < _atoms.size(); i++)
            atom_flag_out->push(_atoms[i].flags);
    }
    if (bond_flag_out != nullptr)
    {
        bond_flag_out->clear();
        for (int i = 0; i < _bonds.size(); i++)
            bond_flag_out->push(_bonds[i].flags);
    }

    // Waits until all bonds are in place, since neighbours of a double bond can come later in the
    // record than the bond itself. Parity 1 or 2 is set, -1 marks the bond as ignored, and 0 needs
    // nothing.
    if (!no_cis_trans)
        for (int i = 0; i < _bonds.size(); i++)
        {
            const int parity = _bonds[i].cis_trans;
            if (parity == 1 || parity == 2)
            {
                mol.cisTrans.setParity(i, parity);
                mol.restoreSubstituents(i);
            }
            else if (parity == -1)
            {
                mol.cisTrans.ignore(i);
                mol.restoreSubstituents(i);
            }
        }

    if (!no_valence)
        for (int i = 0; i < _atoms.size(); i++)
            if (_atoms[i].valence >= 0)
                mol.setValence(i, _atoms[i].valence);

    if (!no_stereocenters)
        for (int i = 0; i < _atoms.size(); i++)
            if (_atoms[i].stereo_type != 0)
                mol.addStereocenters(i, _atoms[i].stereo_type, _atoms[i].stereo_group, _atoms[i].stereo_invert);

    for (int i = 0; i < _atoms.size(); i++)
    {
        int parity = _atoms[i].allene_parity;
        if (parity == 0)
            continue;
        int left = 0, right = 0;
        int s[4];
        bool h[4];
        if (!MoleculeAlleneStereo::possibleCenter(mol, i, left, right, s, h))
            throw Error("%s", "invalid molecule allene stereo marker");
        // Sorting each end's pair leaves the parity alone, so the stored parity refers to
        // neighbours in ascending record index. With s starting 7, 4 the pair becomes 4, 7 and
        // parity 1 stays 1.
        if (s[1] != -1 && s[1] < s[0])
            std::swap(s[0], s[1]);
        if (s[3] != -1 && s[3] < s[2])
            std::swap(s[2], s[3]);
        // Swapping a pair because of its hydrogen does flip the parity, 3 - parity turning 1 into
        // 2 and 2 into 1. When both ends are swapped the two flips cancel out.
        if (h[0])
        {
            std::swap(s[0], s[1]);
            parity = 3 - parity;
        }
        if (h[2])
        {
            std::swap(s[2], s[3]);
            parity = 3 - parity;
        }
        mol.alleneStereo.add(i, left, right, s, parity);
    }

    // Stays valid through the reordering below, which refills the same Molecule object.
    _mol = &mol;

    if (has_saved_order)
        _applySavedOrder(mol);
}

// saved_atom_order[k] is the record index of the atom that goes to position k, and the inverse
// maps a record index to its new position: 2, 0, 1 inverts to 1, 2, 0. Both saved orders must be
// permutations of the record's indices, because each value is used as an index into an array of
// the same size. The inverses remain available to the caller.
void CmfLoader::_applySavedOrder(Molecule& mol)
{
    inverse_atom_order.clear();
    inverse_atom_order.expandFill(saved_atom_order.size(), -1);
    for (int k = 0; k < saved_atom_order.size(); k++)
        inverse_atom_order[saved_atom_order[k]] = k;
    inverse_bond_order.clear();
    inverse_bond_order.expandFill(saved_bond_order.size(), -1);
    for (int k = 0; k < saved_bond_order.size(); k++)
        inverse_bond_order[saved_bond_order[k]] = k;

    // Built in a separate molecule because the source must stay intact while it is being copied in
    // the new order.
    Molecule ordered;
    ordered.makeEdgeSubmolecule(mol, saved_atom_order, saved_bond_order, nullptr);
    mol.clone(ordered, nullptr, nullptr);
}
