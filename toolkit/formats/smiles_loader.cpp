// Entry points and the first pass of the SMILES reader: the text is scanned once into
// atom and bond descriptions (and, for a query, the query's atoms and bonds).

#include "formats/smiles_loader.h"

#include <cstring>

#include "base/scanner.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    bool isBondChar(int c)
    {
        // The zero test matters because strchr also matches the terminating null, so a zero
        // character would count as a bond symbol; the sign test turns away negative values.
        return c != 0 && c > 0 && std::strchr("-=#:@!;,&~?/\\", c) != nullptr;
    }

    bool isDigit(int c)
    {
        return c >= '0' && c <= '9';
    }
}

// Puts a freshly pushed slot into its empty state. nei_tail must be -1 here, because _addNeighbour
// reads it to tell an empty list from a started one. polymer_index uses -1 for no polymer since 0
// is a real index, and hydrogens starts at -1, which leaves 0 free as a real count.
void SmilesLoader::_AtomDesc::reset()
{
    nei_head = -1;
    nei_tail = -1;
    nei_count = 0;
    parent = -1;
    label = 0;
    isotope = 0;
    charge = 0;
    hydrogens = -1;
    chirality = 0;
    chirality_class = 0;
    chirality_number = 0;
    aromatic = 0;
    aam = 0;
    ignorable_aam = false;
    brackets = false;
    star = false;
    opens_polymer = false;
    closes_polymer = false;
    polymer_index = -1;
    rsite_number = 0;
}

SmilesLoader::SmilesLoader(Scanner& scanner)
    : ignorable_aam(nullptr), inside_reaction(false), smarts_mode(false),
      ignore_closing_bond_direction_mismatch(false), ignore_cistrans_errors(false), a_means_any_non_hydrogen(false),
      coordinates_read(false), wedge_read(false), _scanner(scanner), _bmol(nullptr), _mol(nullptr),
      _qmol(nullptr), _recursion_depth(0), _balance(0), _current_compno(0), _inside_smarts_component(false)
{
}

SmilesLoader::~SmilesLoader() = default;

// The loader derives from LoaderOptions, so returning *this copies out just that base part.
LoaderOptions SmilesLoader::getOptions() const
{
    return *this;
}

// Assigns through the base class operator, which leaves the scanner and the per-load state of the
// loader untouched.
void SmilesLoader::setOptions(const LoaderOptions& options)
{
    LoaderOptions::operator=(options.only(OPTION_MEMBERS));
}

// Shared start of the load methods; they set _mol or _qmol themselves. The ring records, the atom
// stack and the pending bond texts are cleared later, in _parseMolecule.
void SmilesLoader::_start(BaseMolecule& mol)
{
    _bmol = &mol;
    _atoms.clear();
    _bonds.clear();
    _polymer_repetitions.clear();
    _neighbour_pool.clear();
    // Room for a typical drug-sized molecule up front: a fresh loader per molecule (the
    // common use) would otherwise regrow these arrays several times per load. A short
    // text (an R-group fragment, a recursive SMARTS) gets no more than it can use: many
    // such loads in a row would otherwise leave the heap full of freed blocks.
    long long room = _scanner.length() - _scanner.tell();
    // An atom takes at least one character, so the unread length bounds the number of atoms. With
    // 48 or more characters left this reserves 48 atoms, 56 bonds, 128 neighbour entries and 16
    // stack places; with 6 left it reserves 6, 7, 16 and 6. The arrays still grow past this when
    // the text needs more.
    if (room > 48)
        room = 48;
    const int atoms = room < 1 ? 1 : static_cast<int>(room);
    _atoms.reserve(atoms);
    _bonds.reserve(atoms + atoms / 6);
    _neighbour_pool.reserve(atoms * 8 / 3);
    _atom_stack.reserve(atoms < 16 ? atoms : 16);
    // Per-load state: a previous load that failed or left a branch open must not leak
    // its parenthesis balance, component group or wedge flag into this one.
    _balance = 0;
    _current_compno = 0;
    _inside_smarts_component = false;
    wedge_read = false;
}

// Of _mol and _qmol one is set and the other null. The first pass tests _qmol to decide whether to
// build query trees beside the descriptions, so a stale pointer from an earlier load has to be
// cleared here.
void SmilesLoader::loadMolecule(Molecule& mol)
{
    mol.clear();
    _mol = &mol;
    _qmol = nullptr;
    _start(mol);
    coordinates_read = false;
    mol.sourceFormat = 5;
    mol.setIgnoreBadValenceFlag(ignore_bad_valence);
    mol.setValenceMode(valence_mode);
    _loadMolecule();
}

void SmilesLoader::loadQueryMolecule(QueryMolecule& mol)
{
    mol.clear();
    _mol = nullptr;
    _qmol = &mol;
    _start(mol);
    mol.sourceFormat = 5;
    _loadMolecule();
}

void SmilesLoader::loadSMARTS(QueryMolecule& mol)
{
    // Must be set before the pass runs: _parseMolecule copies it into the read context, and uses
    // it to tell component groups from branches and to fill in unwritten bonds.
    smarts_mode = true;
    mol.clear();
    _mol = nullptr;
    _qmol = &mol;
    _start(mol);
    mol.sourceFormat = 7;
    _loadMolecule();
}

// The order is fixed. Until the first pass ends, the bond list can hold descriptions marked as
// moved and neighbour lists can hold ring placeholders, so nothing may be built from them earlier.
void SmilesLoader::_loadMolecule()
{
    _parseMolecule();
    _loadParsedMolecule();
    _validateStereoCenters();
}

// Returns an index, not a reference, because a later push can move the array.
int SmilesLoader::_addAtomDesc()
{
    _AtomDesc& desc = _atoms.push();
    desc.reset();
    return _atoms.size() - 1;
}

// An end of -1 stands until the atom or ring closure at the other side is known, an order of -1
// until a bond symbol sets it, and an index of -1 until a query bond is added.
int SmilesLoader::_addBondDesc()
{
    _BondDesc& desc = _bonds.push();
    desc.begin = -1;
    desc.end = -1;
    desc.order = -1;
    desc.dir = 0;
    desc.index = -1;
    return _bonds.size() - 1;
}

// Appends to the atom's linked list, whose elements lie in one pool shared by the atoms; nei_tail
// makes this constant time. The list keeps the order of the text, which SMILES chirality depends
// on. A value of 0 or more is an atom index, a negative one the placeholder of an open ring.
void SmilesLoader::_addNeighbour(int atom, int value)
{
    _NeighbourElem& elem = _neighbour_pool.push();
    elem.value = value;
    elem.next = -1;
    const int index = _neighbour_pool.size() - 1;
    _AtomDesc& desc = _atoms[atom];
    if (desc.nei_tail < 0)
        desc.nei_head = index;
    else
        _neighbour_pool[desc.nei_tail].next = index;
    desc.nei_tail = index;
    desc.nei_count++;
}

// Holds the place of a ring partner not read yet, and returns the pool index of that place for
// _closure. Ring number 0 is refused because -0 would read as atom 0.
int SmilesLoader::_pending(int atom, int n)
{
    if (n <= 0)
        throw Error("cycle number %d is not allowed", n);
    _addNeighbour(atom, -n);
    return _atoms[atom].nei_tail;
}

// The ring's record keeps the place of its placeholder, so that closing it does not walk
// the list of an atom that may hold thousands of open rings. It is the first -n of that
// list: every earlier ring n of the atom has been closed.
void SmilesLoader::_closure(int n, int placeholder, int partner)
{
    if (n <= 0)
        throw Error("cycle number %d is not allowed", n);
    // Overwriting the placeholder, instead of appending, keeps the partner where the ring digit
    // was written. In "C1CC1" atom 0 first has the list -1, 1; when atom 2 closes the ring it
    // becomes 2, 1.
    if (placeholder >= 0 && _neighbour_pool[placeholder].value == -n)
        _neighbour_pool[placeholder].value = partner;
}

// Reads one ring number in one of three forms: "1" gives 1, "%12" gives 12 and "%(123)" gives 123.
// A plain digit stands alone, so "12" is ring 1 followed by ring 2.
int SmilesLoader::_readCycleNumber()
{
    const int c = _scanner.lookNext();
    if (isDigit(c))
    {
        _scanner.skip(1);
        return c - '0';
    }
    if (c != '%')
        throw Error("cycle number expected");
    _scanner.skip(1);
    if (_scanner.lookNext() == '(')
    {
        _scanner.skip(1);
        int value = 0;
        int digits = 0;
        while (isDigit(_scanner.lookNext()))
        {
            // Refuses a sixth digit, so the number is at most 99999. This also bounds the ring
            // table, which _readRingClosure grows up to the number read.
            if (digits == 5)
                throw Error("cycle number is too large");
            value = value * 10 + (_scanner.readChar() - '0');
            digits++;
        }
        // Rejects both "%()" and a number whose parenthesis is not closed.
        if (digits == 0 || _scanner.lookNext() != ')')
            throw Error("invalid extended cycle number");
        _scanner.skip(1);
        if (value == 0)
            throw Error("cycle number %d is not allowed", value);
        return value;
    }
    // A 0 read here, or as a plain digit, is not refused yet; _pending throws when the ring is
    // opened.
    return _scanner.readIntFix(2);
}

// Both ends of the description must be set before the call. They serve directly as query atom
// numbers, because the pass adds one query atom for each atom description, in the same order. The
// tree is handed over to the query.
void SmilesLoader::_addQueryBondAt(int desc, std::unique_ptr<QueryMolecule::Bond> tree)
{
    _BondDesc& bond = _bonds[desc];
    bond.index = _qmol->addBond(bond.begin, bond.end, std::move(tree));
}

// Opens or closes a ring, depending on the record of its number. open_atom is set when the ring
// was opened without a bond symbol, pending_bond when it was opened with one, and both are -1 when
// the number is free. Closing frees the number again, so a text may reuse it. bond_with_symbol is
// -1 when no symbol precedes the number; otherwise it is a description whose begin is the current
// atom.
void SmilesLoader::_readRingClosure(int number, int bond_with_symbol, const char* bond_text, int bond_text_length,
                                    std::unique_ptr<QueryMolecule::Bond>& bond_tree)
{
    // Growing the table comes first, since the references to records taken below would not survive
    // a push.
    while (_cycles.size() <= number)
    {
        _RingClosureDesc& free_record = _cycles.push();
        free_record.open_atom = -1;
        free_record.pending_bond = -1;
        free_record.pending_bond_text = -1;
        free_record.placeholder = -1;
    }
    const int atom = _atom_stack.top();

    if (bond_with_symbol < 0)
    {
        _RingClosureDesc& record = _cycles[number];
        // Neither end carries a symbol, so a new description is made at the closure. It runs from
        // the closing atom to the opening one: "C1CC1" gives the bonds 0-1, 1-2 and 2-0.
        if (record.open_atom >= 0)
        {
            const int opened = record.open_atom;
            if (number <= 0)
                throw Error("cycle number %d is not allowed", number);
            const int b = _addBondDesc();
            _bonds[b].begin = atom;
            _bonds[b].end = opened;
            if (_qmol != nullptr)
                _addQueryBondAt(b, std::make_unique<QueryMolecule::Bond>());
            _addNeighbour(atom, opened);
            _closure(number, record.placeholder, atom);
            record.open_atom = -1;
        }
        else if (record.pending_bond >= 0)
        {
            // The opening had a symbol and the closure has none, as in "C=1CCC1": the description
            // made at the opening is completed with the closing atom and its order stands.
            int p = record.pending_bond;
            const int begin = _bonds[p].begin;
            _bonds[p].end = atom;
            _addNeighbour(atom, begin);
            _closure(number, record.placeholder, atom);
            if (_qmol != nullptr)
            {
                // The query bond is added now, so its description moves to the end of the
                // list: later steps find a query bond's description at its index.
                const _BondDesc moved = _bonds[p];
                // The mark is set after the copy was taken, and the copy is what gets pushed,
                // because a push can move the array under a reference into it.
                _bonds[p].begin = _MOVED_BOND;
                _bonds.push(moved);
                p = _bonds.size() - 1;
                std::unique_ptr<QueryMolecule::Bond> tree = std::make_unique<QueryMolecule::Bond>();
                // "?" marks a direction on a ring opened at an aromatic atom: the ring bond
                // is then unspecified, as if no bond symbol had been written.
                const char* text = _pending_bonds_pool.at(record.pending_bond_text);
                // The tree built at the opening was not kept, just its text, so the text is read
                // again to build the tree.
                if (std::strcmp(text, "?") != 0)
                    _readBond(text, (int)std::strlen(text), _bonds[p], &tree, smarts_mode);
                _addQueryBondAt(p, std::move(tree));
            }
            record.pending_bond = -1;
            record.pending_bond_text = -1;
        }
        else
        {
            // First use of the number: the atom waits in the record, and a placeholder holds the
            // partner's turn in its neighbour list.
            record.placeholder = _pending(atom, number);
            record.open_atom = atom;
            record.pending_bond = -1;
        }
        return;
    }

    _RingClosureDesc& record = _cycles[number];
    _BondDesc& bond = _bonds[bond_with_symbol];
    // The ring was opened without a symbol, as in "C1CCC=1", so the symbol at the closure
    // describes the bond.
    if (record.open_atom >= 0)
    {
        const int opened = record.open_atom;
        if (number <= 0)
            throw Error("cycle number %d is not allowed", number);
        bond.end = opened;
        if (_qmol != nullptr)
            _addQueryBondAt(bond_with_symbol, std::move(bond_tree));
        _closure(number, record.placeholder, atom);
        _addNeighbour(atom, opened);
        record.open_atom = -1;
    }
    else if (record.pending_bond >= 0)
    {
        const int p = record.pending_bond;
        _BondDesc& pending = _bonds[p];
        // The two ends see the bond from opposite sides, so their directions must differ; equal
        // ones are an error unless the option ignores it. 3 - dir swaps 1 and 2: a closing
        // direction of 1 gives the pending bond 2, also when the opening had none.
        if (bond.dir > 0)
        {
            if (pending.dir == bond.dir)
            {
                if (!ignore_closing_bond_direction_mismatch)
                    throw Error("cycle %d: closing bond direction does not match pending bond direction", number);
            }
            else
                pending.dir = 3 - bond.dir;
        }
        const char* stored = _pending_bonds_pool.at(record.pending_bond_text);
        if (!ignore_closing_bond_direction_mismatch)
        {
            // Slashes were replaced before the text was stored, so this compares the rest of the
            // bond and leaves direction to the check above. "C=1CCC#1" fails here, since "=" and
            // "#" differ.
            if ((int)std::strlen(stored) != bond_text_length || std::memcmp(stored, bond_text, bond_text_length) != 0)
                throw Error("cycle %d: closing bond description %.*s does not match pending bond description %s",
                            number, bond_text_length, bond_text, stored);
        }
        pending.end = atom;
        const int begin = pending.begin;
        _addNeighbour(atom, begin);
        _closure(number, record.placeholder, atom);
        // The ring bond keeps one description, at the place of its closure.
        _bonds[bond_with_symbol] = pending;
        // Marked after the copy: pending refers to this same element, so marking it first would
        // copy the mark as well.
        _bonds[p].begin = _MOVED_BOND;
        if (_qmol != nullptr)
            _addQueryBondAt(bond_with_symbol, std::move(bond_tree));
        record.pending_bond = -1;
        record.pending_bond_text = -1;
    }
    else
    {
        // First use of the number with a symbol before it. The description keeps an open end, and
        // a null-terminated copy of the symbol goes into the pool, for comparison or rereading at
        // the closure.
        record.placeholder = _pending(bond.begin, number);
        record.pending_bond = bond_with_symbol;
        _bond_text.copy(bond_text, bond_text_length);
        _bond_text.push(0);
        record.pending_bond_text = _pending_bonds_pool.add(_bond_text.ptr());
        record.open_atom = -1;
    }
}

// Puts the text of one atom into _atom_text, without the outer brackets. Nested brackets are
// counted and kept, as recursive SMARTS needs them: "[$([#6])]" gives "$([#6])".
void SmilesLoader::_readAtomText(bool& brackets)
{
    _atom_text.clear();
    const int c = _scanner.lookNext();
    if (c == '[')
    {
        _scanner.skip(1);
        int depth = 1;
        while (true)
        {
            if (_scanner.isEOF())
                throw Error("'[' without a ']'");
            const char ch = _scanner.readChar();
            if (ch == '[')
                depth++;
            else if (ch == ']')
            {
                if (--depth == 0)
                    break;
            }
            _atom_text.push(ch);
        }
        brackets = true;
        return;
    }
    if (_scanner.isEOF())
        throw Error("unexpected end of input");
    const char ch = _scanner.readChar();
    _atom_text.push(ch);
    const int next = _scanner.lookNext();
    // Outside brackets an atom is one character except for Br and Cl. "CO" gives "C" here and
    // leaves "O" for the next turn; an unknown character is passed on for _readAtom to judge.
    if ((ch == 'B' && next == 'r') || (ch == 'C' && next == 'l'))
        _atom_text.push(_scanner.readChar());
    brackets = false;
}

void SmilesLoader::_pollCancellation()
{
    if (_cancellation.cancelled())
        throw Error("loading has been cancelled: %s", _cancellation.message());
}

// A ring bond's description moves to the place of its closure; the old place is only
// marked during the pass and the list closed up once at its end, so that many open rings
// do not make every closure shift the whole list.
void SmilesLoader::_dropMovedBonds()
{
    // Closes the gaps in place and keeps the order, which for a query keeps each description at
    // the index of its query bond. kept never runs ahead of i, so no unread entry is overwritten.
    int kept = 0;
    for (int i = 0; i < _bonds.size(); i++)
        if (_bonds[i].begin != _MOVED_BOND)
            _bonds[kept++] = _bonds[i];
    _bonds.resize(kept);
}

// Answers no just when the query excludes aromaticity, or fixes an element that cannot be
// aromatic. An atom that leaves the element open counts as possibly aromatic.
bool SmilesLoader::_mayBeAromatic(int atom)
{
    QueryMolecule::Atom& tree = _qmol->getAtom(atom);
    if (!tree.possibleValue(QueryMolecule::OP_ATOM_AROMATICITY, 1))
        return false;
    int element = -1;
    if (tree.sureValue(QueryMolecule::OP_ATOM_ELEMENT, element))
        return Element::canBeAromatic(element);
    return true;
}

// Scans the text once, token by token. The top of the atom stack is the atom the next bond starts
// from, with one entry below it for each open branch. For "CC(O)N" the stack goes 0, then 1, then
// 1 1 at the parenthesis, 1 2 after the oxygen, 1 after the closing, and the nitrogen bonds to
// atom 1. first is true while the next atom starts a component and so takes no bond.
void SmilesLoader::_parseMolecule()
{
    _cycles.clear();
    _atom_stack.clear();
    _pending_bonds_pool.clear();

    bool inside_polymer = false;
    bool first = true;
    const _ReadContext context{smarts_mode, inside_reaction, a_means_any_non_hydrogen, _recursion_depth};

    while (!_scanner.isEOF())
    {
        _pollCancellation();
        const int c = _scanner.lookNext();
        // White space or a bar ends the structure text. The character is only looked at, so the
        // scanner stays in front of it.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '|')
            break;

        // A digit at the start of a component has no atom to attach to, so it is not taken as a
        // ring number and goes on to the atom reader.
        if (!first && (isDigit(c) || c == '%'))
        {
            std::unique_ptr<QueryMolecule::Bond> none;
            while (!_scanner.isEOF() && (isDigit(_scanner.lookNext()) || _scanner.lookNext() == '%'))
            {
                const int number = _readCycleNumber();
                _readRingClosure(number, -1, nullptr, 0, none);
            }
            continue;
        }

        if (c == '.')
        {
            _scanner.skip(1);
            // Inside a branch or a component group just the current atom is dropped, so that the
            // entries of the enclosing branches remain for their closing parentheses. In SMARTS a
            // dot outside parentheses also ends the component group.
            if (!smarts_mode || _balance != 0)
            {
                if (_atom_stack.size() > 0)
                    _atom_stack.pop();
            }
            else
            {
                _inside_smarts_component = false;
                _atom_stack.clear();
            }
            first = true;
            continue;
        }

        if (c == '(')
        {
            _scanner.skip(1);
            // In SMARTS a parenthesis where a component would start opens a group, not a branch.
            // "(C.C).(O)" puts both carbons in group 1 and the oxygen in group 2. Nothing is
            // pushed, as there is no atom to return to.
            if (smarts_mode && first)
            {
                if (_balance > 0)
                    throw Error("hierarchical component-level grouping is not allowed");
                _current_compno++;
                _inside_smarts_component = true;
                _balance++;
            }
            else
            {
                if (_atom_stack.size() < 1)
                    throw Error("probably misplaced '('");
                // Pushes a second copy of the branching atom. Atoms of the branch replace the
                // copy, and the closing parenthesis pops it, which uncovers the original.
                _atom_stack.push(_atom_stack.top());
                _balance++;
            }
            continue;
        }

        if (c == ')')
        {
            _scanner.skip(1);
            if (_balance < 1)
                throw Error("unexpected ')'");
            _balance--;
            _atom_stack.pop();
            continue;
        }

        // An atom, preceded by a bond unless it starts a component.
        int bond = -1;
        std::unique_ptr<QueryMolecule::Bond> bond_tree;
        if (!first)
        {
            const int begin = _atom_stack.top();
            bond = _addBondDesc();
            _bonds[bond].begin = begin;
            _bond_text.clear();
            // The run may be empty; the bond then keeps order -1, and in SMARTS its empty tree is
            // filled in after the pass.
            while (!_scanner.isEOF() && isBondChar(_scanner.lookNext()))
                _bond_text.push(_scanner.readChar());
            if (_qmol != nullptr)
                bond_tree = std::make_unique<QueryMolecule::Bond>();
            if (_bond_text.size() > 0)
                _readBond(_bond_text.ptr(), _bond_text.size(), _bonds[bond], bond_tree ? &bond_tree : nullptr,
                          smarts_mode);
            // Must follow _readBond, which needs the slashes to find the direction. The changed
            // text serves ring bonds, where the symbols of both ends are compared without their
            // direction.
            for (int i = 0; i < _bond_text.size(); i++)
            {
                if (_bond_text[i] == '/' || _bond_text[i] == '\\')
                {
                    if (_atoms[begin].aromatic && _bond_text.size() == 1)
                    {
                        _bond_text[i] = '?';
                        _bonds[bond].order = -1;
                    }
                    else
                        _bond_text[i] = '-';
                }
            }
            // A number right after the symbol, as in "C=1", makes this a ring bond. No atom is
            // read, and the stack keeps its top for what follows.
            if (_bond_text.size() > 0 && !_scanner.isEOF() &&
                (isDigit(_scanner.lookNext()) || _scanner.lookNext() == '%'))
            {
                const int number = _readCycleNumber();
                // _readRingClosure may store the text; copy it out of the shared buffer.
                std::string text(_bond_text.ptr(), _bond_text.size());
                _readRingClosure(number, bond, text.data(), (int)text.size(), bond_tree);
                continue;
            }
        }

        const int atom = _addAtomDesc();
        if (bond >= 0)
            _bonds[bond].end = atom;
        std::unique_ptr<QueryMolecule::Atom> atom_tree;
        if (_qmol != nullptr)
            atom_tree = std::make_unique<QueryMolecule::Atom>();

        bool brackets = false;
        _readAtomText(brackets);
        _readAtom(_atom_text.ptr(), _atom_text.size(), brackets, _atoms[atom], atom_tree ? &atom_tree : nullptr,
                  context);
        _atoms[atom].brackets = brackets;

        if (_qmol != nullptr)
        {
            // The atom goes in before its bond, since the bond refers to it by number.
            _qmol->addAtom(std::move(atom_tree));
            if (bond >= 0)
                _addQueryBondAt(bond, std::move(bond_tree));
        }

        if (bond >= 0)
        {
            const int begin = _bonds[bond].begin;
            // The link to the preceding atom is made before any ring number of the new atom is
            // read, so that neighbour comes first in its list.
            _addNeighbour(begin, atom);
            _addNeighbour(atom, begin);
            _atoms[atom].parent = begin;
            const _AtomDesc& begin_desc = _atoms[begin];
            // A polymer spreads along bonds from atom to atom and stops after the atom that closes
            // it. The exception is a branch opened on that closing atom, seen by two equal entries
            // on top of the stack: its atoms still belong to the polymer, while the atom after the
            // branch does not.
            if (begin_desc.polymer_index >= 0)
            {
                if (!begin_desc.closes_polymer)
                    _atoms[atom].polymer_index = begin_desc.polymer_index;
                else if (_atom_stack.size() >= 2 &&
                         _atom_stack[_atom_stack.size() - 1] == _atom_stack[_atom_stack.size() - 2])
                    _atoms[atom].polymer_index = begin_desc.polymer_index;
            }
        }

        if (smarts_mode && _inside_smarts_component)
        {
            // Atoms outside groups are filled with 0, which is why group numbers start at 1.
            _qmol->component_ids.expandFill(_atoms.size(), 0);
            _qmol->component_ids[atom] = _current_compno;
        }

        // The new atom takes the place of the one it is bonded to. A first atom has nothing to
        // replace, because the dot before it already removed the old top.
        if (!first)
            _atom_stack.pop();
        _atom_stack.push(atom);
        first = false;

        // Several brace groups may follow one atom, so this loops. An atom after which the polymer
        // is open takes the latest repetition entry as its polymer.
        while (!_scanner.isEOF() && _scanner.lookNext() == '{')
        {
            _handleCurlyBrace(atom, inside_polymer);
            if (inside_polymer)
                _atoms[atom].polymer_index = _polymer_repetitions.size() - 1;
        }
    }

    _dropMovedBonds();

    if (smarts_mode)
    {
        for (int i = 0; i < _bonds.size(); i++)
        {
            const _BondDesc& desc = _bonds[i];
            if (desc.index < 0 || desc.order == -2)
                continue;
            QueryMolecule::Bond& tree = _qmol->getBond(desc.index);
            // A tree still at OP_NONE had no symbol written. An unwritten SMARTS bond means single
            // or aromatic, but the aromatic choice is added only when both ends may be aromatic;
            // otherwise the bond is plain single.
            if (tree.type != QueryMolecule::OP_NONE)
                continue;
            std::unique_ptr<QueryMolecule::Bond> implicit =
                std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1);
            if (_mayBeAromatic(desc.begin) && _mayBeAromatic(desc.end))
                implicit = QueryMolecule::Bond::oder(std::move(implicit), std::make_unique<QueryMolecule::Bond>(
                                                                              QueryMolecule::OP_BOND_ORDER, 4));
            _qmol->resetBond(desc.index, std::move(implicit));
        }
    }

    for (int i = 0; i < _cycles.size(); i++)
        if (_cycles[i].open_atom >= 0)
            throw Error("cycle %d not closed", i);

    // An open '(' would otherwise read as if closed at the end ("CC(C" as propane): the
    // text is cut or malformed, and a molecule built from it is not the one meant.
    if (_balance != 0)
        throw Error("unclosed branch");

    if (inside_polymer)
        throw Error("polymer not closed");
}
