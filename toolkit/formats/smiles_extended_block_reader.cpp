/*
 * Reads the annotation block written between "|" bars after a SMILES string and applies it to a
 * molecule or a query molecule. read() takes the text a character at a time and _dispatch() hands
 * a known field letter to its reader, which consumes the rest of that field from the shared
 * scanner. Fields share two pieces of state: _abs_atoms, filled by "a" and consulted by "r", and
 * _atoms_to_remove, worked off after the closing bar so that atom numbers hold while fields are
 * read. Query-only fields throw on a plain molecule, and R-group fragment text goes to the
 * load_fragment callback.
 */
#include "formats/smiles_extended_block_reader.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/container_errors.h"
#include "base/scanner.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        using QAtom = QueryMolecule::Atom;

        // Takes an int so that the -1 that lookNext() gives at the end of the input can be passed
        // straight in; it compares below '0' and counts as no digit.
        bool isDigit(int c)
        {
            return c >= '0' && c <= '9';
        }

        std::unique_ptr<QAtom> element(int number)
        {
            return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, number);
        }

        std::unique_ptr<QAtom> notElement(int number)
        {
            return QAtom::nicht(element(number));
        }

        // Chains the elements with oder, one leaf at a time. The first entry is read before the
        // loop, so count must be at least 1 and must not exceed the length of the array.
        std::unique_ptr<QAtom> anyOf(const int* numbers, int count)
        {
            std::unique_ptr<QAtom> tree = element(numbers[0]);
            for (int i = 1; i < count; i++)
                tree = QAtom::oder(std::move(tree), element(numbers[i]));
            return tree;
        }

        // The negation of anyOf(), built as an und chain of notElement leaves: "neither 9 nor 17"
        // becomes not(9) and not(17). The same bounds on count apply.
        std::unique_ptr<QAtom> noneOf(const int* numbers, int count)
        {
            std::unique_ptr<QAtom> tree = notElement(numbers[0]);
            for (int i = 1; i < count; i++)
                tree = QAtom::und(std::move(tree), notElement(numbers[i]));
            return tree;
        }

        // The tables hold atomic numbers. Their lengths are repeated as literals in genericAtom(),
        // so an entry added or dropped here needs the matching count changed there.
        const int HALOGENS[] = {9, 17, 35, 53, 85};
        const int HALOGENS_H[] = {9, 17, 35, 53, 85, 1};
        // "M" and "MH" are defined by what is absent from these lists: boron (5) and silicon (14)
        // are not listed, so both labels match them.
        const int NON_METALS[] = {6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86};
        const int NON_METALS_H[] = {6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86, 1};

        // The generic query atom of a block label, or null.
        std::unique_ptr<QAtom> genericAtom(const char* label)
        {
            // Neither hydrogen nor carbon. The "QH" case below drops the hydrogen condition, so it
            // excludes carbon alone.
            if (std::strcmp(label, "Q") == 0)
                return QAtom::und(notElement(1), notElement(6));
            if (std::strcmp(label, "*") == 0)
                return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ANY, 0, 0);
            if (std::strcmp(label, "X") == 0)
                return anyOf(HALOGENS, 5);
            if (std::strcmp(label, "M") == 0)
                return noneOf(NON_METALS_H, 18);
            if (std::strcmp(label, "QH") == 0)
                return notElement(6);
            if (std::strcmp(label, "AH") == 0)
                return std::make_unique<QAtom>();
            if (std::strcmp(label, "XH") == 0)
                return anyOf(HALOGENS_H, 6);
            // Uses the list without hydrogen, so hydrogen is not excluded and matches too; "M"
            // above uses the 18-entry list that ends with it.
            if (std::strcmp(label, "MH") == 0)
                return noneOf(NON_METALS, 17);
            return nullptr;
        }

        // Adds a condition to an atom without losing those it already has. The tree is taken out
        // of the molecule, joined with the leaf and put back, so callers must not go on using a
        // reference they got from getAtom() before this call.
        void andAtom(QueryMolecule& qmol, int atom, std::unique_ptr<QAtom> leaf)
        {
            std::unique_ptr<QAtom> tree = qmol.releaseAtom(atom);
            qmol.resetAtom(atom, QAtom::und(std::move(tree), std::move(leaf)));
        }
    }

    // Exactly one of _mol and _qmol is set, and it stays so for the reader's life. The methods
    // below test _qmol for null to refuse query-only fields and to choose between setting a value
    // and adding a query condition.
    SmilesExtendedBlockReader::SmilesExtendedBlockReader(Scanner& scanner, BaseMolecule& molecule)
        : _scanner(scanner), _bmol(molecule), _mol(nullptr), _qmol(nullptr)
    {
        if (molecule.isQueryMolecule())
            _qmol = &molecule.asQueryMolecule();
        else
            _mol = &molecule.asMolecule();
    }

    // The scanner must already be past the opening bar: a "|" as the first character ends the
    // block at once. The closing bar is consumed.
    void SmilesExtendedBlockReader::read()
    {
        // Results of an earlier block are dropped, so one reader can be used for several blocks.
        // The settings that steer the reading, such as bond_indices and load_fragment, are not
        // touched.
        coordinates_read = false;
        wedge_read = false;
        _abs_atoms.clear();
        _atoms_to_remove.clear();

        char c = _scanner.readChar();
        while (c != '|')
        {
            _dispatch(c);
            c = _scanner.readChar();
        }

        // Removal waits until the closing bar because fields name atoms by number and the label
        // loop is still walking the vertices when it queues one.
        if (_atoms_to_remove.size() > 0)
            _bmol.removeAtoms(_atoms_to_remove);
    }

    // On entry c has been consumed and the character after it only peeked at. A reader therefore
    // starts right behind the first letter and, for the two-letter names "rb", "RG" and "Sg", has
    // to skip the second letter itself.
    void SmilesExtendedBlockReader::_dispatch(char c)
    {
        const int next = _scanner.lookNext();
        switch (c)
        {
        case '(':
            _readCoordinates();
            break;
        case 'w':
            _readWedges();
            break;
        case 'a':
            _readAbsolute();
            break;
        case '&':
        case 'o':
            _readStereoGroup(c);
            break;
        case 'r':
            // "r" alone is a complete field while "rb" opens a list of ring bond counts, so the
            // peeked character decides between them.
            if (next == 'b')
                _readRingBonds();
            else
                _readRelative();
            break;
        case 's':
            _readSubstitutionCounts();
            break;
        case 'u':
            _readUnsaturation();
            break;
        case '^':
            _readRadicals();
            break;
        case 'h':
            _readHighlighting();
            break;
        case 'c':
        case 't':
            _readRingCisTrans(c);
            break;
        case '$':
            _readPseudoAtoms();
            break;
        case 'R':
            if (next == 'G')
                _readRGroups();
            break;
        case 'S':
            if (next == 'g')
                _readSGroup();
            break;
        default:
            // The "," between fields and the text of unknown fields.
            break;
        }
    }

    // ---------------------------------------------------------------- helpers

    template <typename Handler> void SmilesExtendedBlockReader::_readList(Handler handle)
    {
        // Reads numbers until something other than a digit follows. The comma behind the last
        // number is consumed too, so in "a:1,3,r" the list takes "1,3," and the scanner stands on
        // "r", ready for _dispatch(). An empty list is accepted and calls nothing.
        while (isDigit(_scanner.lookNext()))
        {
            handle(_readUnsigned(MAX_NUMBER, "atom or bond number"));
            if (_scanner.lookNext() == ',')
                _scanner.skip(1);
        }
    }

    // Reads a decimal number and refuses one above max, naming it by what in the message. At least
    // one digit is required.
    int SmilesExtendedBlockReader::_readUnsigned(int max, const char* what)
    {
        if (!isDigit(_scanner.lookNext()))
            return _scanner.readUnsigned(); // fails with the scanner's own message
        long long value = 0;
        while (isDigit(_scanner.lookNext()))
        {
            // The limit is tested after each digit, so value stays within ten times max plus nine,
            // which a long long holds; a run of digits of any length cannot overflow it.
            value = value * 10 + (_scanner.readChar() - '0');
            if (value > max)
                throw Error("%s is too large (more than %d)", what, max);
        }
        return static_cast<int>(value);
    }

    // Leaves the stop character unread so that the caller can tell which one ended the word. The
    // word gets its terminating NUL even when it is empty.
    void SmilesExtendedBlockReader::_readWordUntil(Array<char>& word, const char* stops)
    {
        word.clear();
        int c;
        // strchr also finds the terminator of stops, so a NUL in the input ends the word just as a
        // listed character does.
        while ((c = _scanner.lookNext()) != -1 && std::strchr(stops, c) == nullptr)
            word.push(_scanner.readChar());
        word.push(0);
    }

    // Tests whether the input goes on with text, without moving the scanner: the position is saved
    // and restored whatever was read. Fewer characters than asked for, near the end of the input,
    // count as no match.
    bool SmilesExtendedBlockReader::_lookAhead(const char* text)
    {
        const int n = static_cast<int>(std::strlen(text));
        const long long pos = _scanner.tell();
        // Bounds the length of text: it must not exceed 16 characters. The longest one used here,
        // "_AV:" or "(-1)", has four.
        char buf[16];
        const int got = _scanner.readCharsFlexible(n, buf);
        _scanner.seek(pos, SEEK_SET);
        return got == n && std::memcmp(buf, text, n) == 0;
    }

    // Returns the number right behind prefix, or -1 when the prefix or a digit after it is
    // missing. What follows the digits is ignored, so "_R1,_R2" with prefix "_R" gives 1. Zero is
    // a valid result, hence callers compare with 0 and not for truth.
    int SmilesExtendedBlockReader::_prefixedNumber(const char* text, const char* prefix)
    {
        const size_t n = std::strlen(prefix);
        if (std::strncmp(text, prefix, n) != 0 || !isDigit(text[n]))
            return -1;
        long long value = 0;
        for (const char* p = text + n; isDigit(*p); p++)
        {
            value = value * 10 + (*p - '0');
            if (value > MAX_NUMBER)
                throw Error("number after '%s' is too large (more than %d)", prefix, MAX_NUMBER);
        }
        return static_cast<int>(value);
    }

    // Replaces "&#<code>;" by its character in place, but only for the characters in ESCAPED:
    // "a&#59;b" becomes "a;b", while "&#65;" stays as written. It has to run after the text was
    // split at its separators, or a decoded separator would split it again.
    void SmilesExtendedBlockReader::_decode(Array<char>& text)
    {
        static const char ESCAPED[] = ",;:|{}$";
        Array<char> out;
        const int n = static_cast<int>(std::strlen(text.ptr()));
        for (int i = 0; i < n; i++)
        {
            const char c = text[i];
            if (c == '&' && i + 1 < n && text[i + 1] == '#')
            {
                int j = i + 2;
                int code = 0;
                // Stopping once code reaches 128 keeps it small however many digits follow; such
                // an entity then fails the test below and is copied literally.
                while (j < n && isDigit(text[j]) && code < 128)
                    code = code * 10 + (text[j++] - '0');
                // A code of 0 must be ruled out before strchr, which would find the terminator of
                // ESCAPED and report a match.
                if (j > i + 2 && j < n && text[j] == ';' && code < 128 && code > 0 &&
                    std::strchr(ESCAPED, code) != nullptr)
                {
                    out.push(static_cast<char>(code));
                    // j is the index of the closing ";", and the loop's own increment steps past
                    // it.
                    i = j;
                    continue;
                }
            }
            out.push(c);
        }
        out.push(0);
        text.copy(out);
    }

    // Guards atom numbers taken from the text before they are used as vertex indices. hasVertex()
    // is asked rather than comparing with vertexEnd(), the bound that the message reports.
    void SmilesExtendedBlockReader::_checkAtom(int atom)
    {
        if (!_bmol.hasVertex(atom))
            throw ArrayError("invalid index %d (size=%d)", atom, _bmol.vertexEnd());
    }

    void SmilesExtendedBlockReader::_checkBond(int bond)
    {
        if (!_bmol.hasEdge(bond))
            throw ArrayError("invalid index %d (size=%d)", bond, _bmol.edgeEnd());
    }

    // R-groups count from 1, whereas _prefixedNumber() also lets 0 through, so the lower bound has
    // to be tested here.
    void SmilesExtendedBlockReader::_checkRGroupNumber(int number)
    {
        if (number < 1 || number > MAX_RGROUP_NUMBER)
            throw Error("R-group number %d is out of range", number);
    }

    // An atom that cannot be a stereocentre is left out of its group: a centre made on it
    // would be one that no other reader accepts.
    void SmilesExtendedBlockReader::_makeStereocenter(int atom, int type, int group)
    {
        // A number that names no atom is an error, in contrast to an existing atom that cannot be
        // a stereocentre, which is passed over silently. A centre that already exists just gets
        // the new type and group.
        _checkAtom(atom);
        if (_bmol.stereocenters.exists(atom))
            _bmol.stereocenters.setType(atom, type, group);
        else if (_bmol.isPossibleStereocenter(atom))
        {
            _bmol.addStereocenters(atom, type, group, false);
            _bmol.stereocenters.setTetrahydral(atom, false);
        }
    }

    // ---------------------------------------------------------------- fields

    void SmilesExtendedBlockReader::_readCoordinates()
    {
        // Coordinates carry no atom numbers: they are matched to the atoms by position, in vertex
        // order, and the list has to supply them for every atom.
        for (int i = _bmol.vertexBegin(); i != _bmol.vertexEnd(); i = _bmol.vertexNext(i))
        {
            const float x = _scanner.readFloat();
            if (_scanner.readChar() != ',')
                throw Error("expected comma after X coordinate");
            const float y = _scanner.readFloat();
            float z = 0;
            int c = _scanner.lookNext();
            if (c == ';' || c == ')')
            {
                _scanner.skip(1);
                if (_scanner.readChar() != ';')
                    throw Error("expected ';' after coordinates");
            }
            else
            {
                if (_scanner.readChar() != ',')
                    throw Error("expected comma after Y coordinate");
                // After the second comma z may be empty. "1.5,2,;" leaves z at 0 and goes on to
                // the next atom, and "1.5,2,)" does the same for the last one, with the ")" left
                // for the check behind the loop.
                c = _scanner.lookNext();
                if (c == ';')
                    _scanner.skip(1);
                else if (c != ')')
                {
                    z = _scanner.readFloat();
                    if (_scanner.lookNext() == ';')
                        _scanner.skip(1);
                }
            }
            // Infinities and NaN are refused before they reach the molecule, where they would
            // spoil later geometry.
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                throw Error("coordinate is out of range");
            _bmol.setAtomXyz(i, x, y, z);
        }
        if (_scanner.readChar() != ')')
            throw Error("expected ')' after coordinates");
        // Set only after the closing parenthesis, so a field that fails half way does not report
        // coordinates, although some atoms have already received theirs.
        coordinates_read = true;
    }

    // Handles "w", "wU" and "wD", each followed by items "atom" or "atom.bond", as in
    // "wU:1.0,3.2". The "." inside an item is why this loop does not use _readList().
    void SmilesExtendedBlockReader::_readWedges()
    {
        // 3 is the direction of a plain "w"; "U" and "D" change it to 1 and 2.
        int direction = 3;
        char letter = 0;
        const int next = _scanner.lookNext();
        if (next == 'U' || next == 'D')
        {
            letter = static_cast<char>(next);
            direction = next == 'U' ? 1 : 2;
            _scanner.skip(1);
        }
        if (_scanner.readChar() != ':')
        {
            if (letter != 0)
                throw Error("colon expected after 'w%c'", letter);
            throw Error("colon expected after 'w'");
        }

        while (isDigit(_scanner.lookNext()))
        {
            const int atom = _readUnsigned(MAX_NUMBER, "atom number");
            // Only the plain "w" says something about the atom itself: its configuration is left
            // open. The atom number is verified in this branch alone, since the bond part below
            // makes its own test.
            if (letter == 0)
            {
                _checkAtom(atom);
                bool double_bond = false;
                const Vertex& vertex = _bmol.getVertex(atom);
                for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                {
                    const int bond = vertex.neiEdge(k);
                    // A non-ring double bond at the atom takes the mark: its cis-trans
                    // configuration is ignored, and the atom is then not made a stereocentre.
                    if (_bmol.getBondOrder(bond) == 2 && _bmol.getBondTopology(bond) != TOPOLOGY_RING)
                    {
                        _bmol.cisTrans.ignore(bond);
                        double_bond = true;
                    }
                }
                // An existing centre is kept as it is, so a plain "w" does not overwrite a type
                // that the SMILES string or an earlier field gave.
                if (!double_bond && _bmol.isPossibleStereocenter(atom) && !_bmol.stereocenters.exists(atom))
                    _bmol.addStereocenters(atom, MoleculeStereocenters::ATOM_ANY, 0, false);
            }
            if (_scanner.lookNext() == '.')
            {
                _scanner.skip(1);
                const int bond = _readUnsigned(MAX_NUMBER, "bond number");
                // A pair naming an atom or bond that does not exist is skipped without an error.
                if (_bmol.hasEdge(bond) && _bmol.hasVertex(atom))
                {
                    // Only a ring bond sets the flag; wedges on chain bonds are applied but leave
                    // wedge_read false.
                    if (!wedge_read && _bmol.getBondTopology(bond) == TOPOLOGY_RING)
                        wedge_read = true;
                    // The direction is stored for a bond that begins at the marked atom, so the
                    // ends are swapped if it is written the other way round.
                    if (_bmol.getEdge(bond).end == atom)
                        _bmol.swapEdgeEnds(bond);
                    // Still false when the bond does not touch the atom at all; its direction is
                    // then left alone.
                    if (_bmol.getEdge(bond).beg == atom)
                        _bmol.setBondDirection(bond, direction);
                }
            }
            if (_scanner.lookNext() == ',')
                _scanner.skip(1);
        }
    }

    void SmilesExtendedBlockReader::_readAbsolute()
    {
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'a'");
        _readList([this](int atom) {
            _makeStereocenter(atom, MoleculeStereocenters::ATOM_ABS, 0);
            // Remembered so that a later "r" does not turn this atom into a member of a relative
            // group.
            _abs_atoms.insert(atom);
        });
    }

    // Reads "&<group>:" or "o<group>:" and a list of atoms: "&1:2,5" puts atoms 2 and 5 into AND
    // group 1. An atom that is already a centre is moved to the new group.
    void SmilesExtendedBlockReader::_readStereoGroup(char c)
    {
        const int group = _readUnsigned(MAX_NUMBER, "stereo group number");
        if (_scanner.readChar() != ':')
        {
            if (c == '&')
                throw Error("colon expected after '&'");
            throw Error("colon expected after 'o'");
        }
        const int type = c == '&' ? MoleculeStereocenters::ATOM_AND : MoleculeStereocenters::ATOM_OR;
        _readList([this, type, group](int atom) { _makeStereocenter(atom, type, group); });
    }

    // "r" has no arguments. It turns the absolute centres not named by an "a" field into AND group
    // 1, so "a" must come first in the block: atoms named after the "r" are not yet in _abs_atoms.
    // Centres of other types keep them, and with assume_chiral_flag set the field has no effect.
    void SmilesExtendedBlockReader::_readRelative()
    {
        if (assume_chiral_flag)
            return;
        MoleculeStereocenters& centres = _bmol.stereocenters;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        {
            const int atom = centres.getAtomIndex(i);
            if (centres.getType(atom) == MoleculeStereocenters::ATOM_ABS && _abs_atoms.count(atom) == 0)
                centres.setType(atom, MoleculeStereocenters::ATOM_AND, 1);
        }
    }

    // Reads items "atom:count" or "atom:*", as in "rb:0:2,3:*", and adds a ring bond condition to
    // each named atom. Commas separate items, and the loop ends where no digit follows.
    void SmilesExtendedBlockReader::_readRingBonds()
    {
        if (_qmol == nullptr)
            throw Error("'rb' is allowed only within queries");
        _scanner.skip(1);
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'rb' identifier");
        while (isDigit(_scanner.lookNext()))
        {
            const int atom = _readUnsigned(MAX_NUMBER, "atom number");
            _checkAtom(atom);
            if (_scanner.readChar() != ':')
                throw Error("colon expected after 'rb:n'");
            QAtom& tree = _qmol->getAtom(atom);
            // The old count is taken out first, because andAtom() would otherwise demand both
            // values and "2 and 3" matches nothing.
            if (tree.hasConstraint(QueryMolecule::OP_ATOM_RING_BONDS))
                tree.removeConstraints(QueryMolecule::OP_ATOM_RING_BONDS);

            std::unique_ptr<QAtom> leaf;
            if (_scanner.lookNext() == '*')
            {
                // "*" means as drawn: the ring bonds that the query atom has right now are counted
                // and stored as the wanted number. An atom with two ring bonds and one chain bond
                // gets 2.
                _scanner.skip(1);
                int ring_bonds = 0;
                const Vertex& vertex = _qmol->getVertex(atom);
                for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                    if (_qmol->getBondTopology(vertex.neiEdge(k)) == TOPOLOGY_RING)
                        ring_bonds++;
                leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, ring_bonds);
            }
            else
            {
                const int k = _readUnsigned(MAX_QUERY_COUNT, "ring bond count");
                // Counts below 4 are exact, whereas 4 and above are lower limits: 2 becomes the
                // range 2 to 2, and 4 becomes 4 to 100.
                if (k < 4)
                    leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, k, k);
                else
                    leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, k, 100);
            }
            // tree may not be used from here on, as its node is released and wrapped in a new one.
            andAtom(*_qmol, atom, std::move(leaf));
            if (_scanner.lookNext() == ',')
                _scanner.skip(1);
        }
    }

    // Works like _readRingBonds(), with items "atom:count" or "atom:*", but a given number is
    // passed on as it is, without the "4 or more" reading. For "*" the atom's present degree is
    // the wanted number.
    void SmilesExtendedBlockReader::_readSubstitutionCounts()
    {
        if (_qmol == nullptr)
            throw Error("'s' is allowed only within queries");
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 's' identifier");
        while (isDigit(_scanner.lookNext()))
        {
            const int atom = _readUnsigned(MAX_NUMBER, "atom number");
            _checkAtom(atom);
            if (_scanner.readChar() != ':')
                throw Error("colon expected after 's:n'");
            QAtom& tree = _qmol->getAtom(atom);
            if (tree.hasConstraint(QueryMolecule::OP_ATOM_SUBSTITUENTS))
                tree.removeConstraints(QueryMolecule::OP_ATOM_SUBSTITUENTS);

            std::unique_ptr<QAtom> leaf;
            if (_scanner.lookNext() == '*')
            {
                _scanner.skip(1);
                leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN,
                                               _qmol->getVertex(atom).degree());
            }
            else
                leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS,
                                               _readUnsigned(MAX_QUERY_COUNT, "substituent count"));
            andAtom(*_qmol, atom, std::move(leaf));
            if (_scanner.lookNext() == ',')
                _scanner.skip(1);
        }
    }

    // A plain atom list without values: each atom named in "u:1,4" gets the unsaturation condition
    // on top of those it has.
    void SmilesExtendedBlockReader::_readUnsaturation()
    {
        if (_qmol == nullptr)
            throw Error("'u' is allowed only within queries");
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'u' identifier");
        _readList([this](int atom) {
            _checkAtom(atom);
            andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 0));
        });
    }

    // Reads one digit, a colon and the atoms it applies to. A molecule stores the radical on the
    // atom, while a query gets it as a further condition.
    void SmilesExtendedBlockReader::_readRadicals()
    {
        const int digit = _scanner.readIntFix(1);
        int radical;
        // The digit is not the stored value and must be translated: "^1" stores 2, "^3" stores 1
        // and "^4" stores 3. Other digits, 2 among them, are refused rather than guessed at.
        if (digit == 1)
            radical = 2;
        else if (digit == 3)
            radical = 1;
        else if (digit == 4)
            radical = 3;
        else
            throw Error("unsupported radical number: %d", digit);
        if (_scanner.readChar() != ':')
            throw Error("colon expected after radical number");
        _readList([this, radical](int atom) {
            _checkAtom(atom);
            if (_mol != nullptr)
                _mol->setAtomRadical(atom, radical);
            else
                andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RADICAL, radical));
        });
    }

    // "ha:" lists atoms and "hb:" lists bonds. In a query the highlighting is recorded twice, as a
    // mark on the molecule and as a condition in the atom's or bond's tree, so both have to be
    // kept in step.
    void SmilesExtendedBlockReader::_readHighlighting()
    {
        const char c = _scanner.readChar();
        if (c != 'a' && c != 'b')
            throw Error("expected 'a' or 'b' after 'h', got '%c'", c);
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'h%c'", c);
        _readList([this, c](int n) {
            if (c == 'a')
            {
                _checkAtom(n);
                _bmol.highlightAtom(n);
                if (_qmol != nullptr)
                    andAtom(*_qmol, n, std::make_unique<QAtom>(QueryMolecule::OP_HIGHLIGHTING, 1));
            }
            else
            {
                _checkBond(n);
                _bmol.highlightBond(n);
                if (_qmol != nullptr)
                {
                    // The bond counterpart of andAtom(): the tree is released, joined with the new
                    // condition and put back.
                    std::unique_ptr<QueryMolecule::Bond> tree = _qmol->releaseBond(n);
                    _qmol->resetBond(n, QueryMolecule::Bond::und(
                                            std::move(tree),
                                            std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_HIGHLIGHTING, 1)));
                }
            }
        });
    }

    void SmilesExtendedBlockReader::_readRingCisTrans(char c)
    {
        if (_scanner.readChar() != ':')
            throw Error("colon expected after '%c' identifier", c);
        _readList([this, c](int n) {
            // With bond_indices set, the numbers in the text are positions in that array, and its
            // entries are the molecule's bond indices. The check below is made on the translated
            // index, which is the one used.
            const int bond = bond_indices != nullptr ? (*bond_indices)[n] : n;
            _checkBond(bond);
            applyRingCisTrans(_bmol, bond, c, ignore_cistrans_errors);
        });
    }

    // Converts a mark, "c" for cis and otherwise trans, into the parity stored for the bond. The
    // mark relates the lower-numbered substituent at each end, while the parity relates s[0] and
    // s[2], so it has to be flipped for each end where those differ.
    void SmilesExtendedBlockReader::applyRingCisTrans(BaseMolecule& mol, int bond, char mark, bool ignore_errors)
    {
        // In the lenient mode a bond that cannot carry such a configuration is left untouched
        // instead of being forced into one.
        if (ignore_errors && !MoleculeCisTrans::isGeomStereoBond(mol, bond, nullptr, false))
            return;
        mol.restoreSubstituents(bond);
        const int* s = mol.cisTrans.getSubstituents(bond);
        // Relies on CIS and TRANS adding up to 3, so that 3 - parity swaps them. With s = {7, 2,
        // 4, -1} and mark "c", 2 is below 7 and flips the parity to TRANS; -1 marks an absent
        // substituent and changes nothing. Two flips cancel out.
        int parity = mark == 'c' ? MoleculeCisTrans::CIS : MoleculeCisTrans::TRANS;
        if (s[1] != -1 && s[1] < s[0])
            parity = 3 - parity;
        if (s[3] != -1 && s[3] < s[2])
            parity = 3 - parity;
        mol.cisTrans.setParity(bond, parity);
    }

    // Reads "$label;label;...$", one label per atom in vertex order, after the opening "$" has
    // been consumed. An empty label leaves its atom alone: for three atoms "$;Q;$" changes the
    // second only. The closing "$" may come early, and the atoms left over then keep what they
    // have.
    void SmilesExtendedBlockReader::_readPseudoAtoms()
    {
        // The whole prefix is looked for, because "_" also starts ordinary labels such as "_R1"
        // and "_AP1". The closing "$" has to be skipped as well, or _dispatch() would take it for
        // the start of a new label field.
        if (_scanner.lookNext() == '_' && _lookAhead("_AV:"))
        {
            // Atom values are not kept.
            _scanner.skipUntil("$");
            if (_scanner.isEOF())
                throw Error("end of input while reading $...$ block");
            _scanner.skip(1);
            return;
        }

        for (int i = _bmol.vertexBegin(); i != _bmol.vertexEnd(); i = _bmol.vertexNext(i))
        {
            const bool last = _bmol.vertexNext(i) == _bmol.vertexEnd();
            bool field_ends = false;
            _label.clear();
            while (true)
            {
                if (_scanner.isEOF())
                    throw Error("end of input while reading $...$ block");
                const char c = _scanner.readChar();
                if (c == ';')
                {
                    // ";" separates labels and does not end them, so one after the last atom's
                    // label means more labels than atoms.
                    if (last)
                        throw Error("extra ';' in pseudo-atoms $...$ block");
                    break;
                }
                if (c == '$')
                {
                    field_ends = true;
                    break;
                }
                _label.push(c);
            }
            if (_label.size() > 0)
            {
                // The terminator makes the label a C string. _applyLabel() gets the buffer itself
                // and may shorten it, which does no harm as the next round clears it.
                _label.push(0);
                _applyLabel(i, _label);
            }
            if (field_ends)
                break;
        }
    }

    // Applies one label from outside a "$" field, with the same rules except for attachment
    // points.
    void SmilesExtendedBlockReader::applyLabel(int atom, const char* label)
    {
        _checkAtom(atom);
        // Acting on "_AP<n>" queues the atom for removal, and the queue is worked off only in
        // read(), so outside a block such a label has no effect.
        if (std::strlen(label) >= 4 && _prefixedNumber(label, "_AP") >= 0)
            return;
        // Copied because _applyLabel() edits its text in place.
        _label.clear();
        for (const char* p = label; *p != 0; p++)
            _label.push(*p);
        _label.push(0);
        _applyLabel(atom, _label);
    }

    // Tries the meanings of a label in a fixed order: R-site, attachment point, then a name for
    // the atom. The first two must return before the suffix handling and the alias or pseudo-atom
    // step, which would store them as mere text.
    void SmilesExtendedBlockReader::_applyLabel(int atom, Array<char>& label)
    {
        const int length = static_cast<int>(std::strlen(label.ptr()));

        const int rgroup = length >= 3 ? _prefixedNumber(label.ptr(), "_R") : -1;
        if (rgroup >= 0)
        {
            if (_qmol != nullptr)
                _qmol->resetAtom(atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RSITE, 0));
            else
                _mol->resetAtom(atom, Molecule::ELEM_RSITE);
            // An alias from an earlier field named the element this label replaces.
            if (_bmol.isAlias(atom))
                _bmol.removeAlias(atom);
            _bmol.allowRGroupOnRSite(atom, rgroup);

            // Further items "_R<n>" of the same entry, separated by ",".
            int p = 0;
            // Each round steps over one character, taken to be a separator. For "_R1,_R2" the
            // first round drops the "_" and sees "R1", which lacks the prefix, so the number
            // handled above is not added again; the second starts behind the comma and adds 2.
            while (p < length)
            {
                p++;
                const int start = p;
                while (p < length && label[p] != ',' && label[p] != ';')
                    p++;
                if (p - start >= 2)
                {
                    Array<char> word;
                    word.copy(label.ptr() + start, p - start);
                    word.push(0);
                    const int more = _prefixedNumber(word.ptr(), "_R");
                    if (more >= 0)
                        _bmol.allowRGroupOnRSite(atom, more);
                }
            }
            return;
        }

        // "_AP<n>" marks a placeholder and not a real atom: each neighbour becomes an attachment
        // point of order n, and the placeholder loses its bonds and is queued for removal.
        const int order = length >= 4 ? _prefixedNumber(label.ptr(), "_AP") : -1;
        if (order >= 0)
        {
            if (order > BaseMolecule::MAX_ATTACHMENT_ORDER)
                throw Error("attachment point order %d is too large (more than %d)", order,
                            BaseMolecule::MAX_ATTACHMENT_ORDER);
            // The bonds are collected first and removed after the loop, since removing one inside
            // it would change the neighbour list being walked.
            Array<int> bonds;
            const Vertex& vertex = _bmol.getVertex(atom);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                _bmol.addAttachmentPoint(order, vertex.neiVertex(k));
                bonds.push(vertex.neiEdge(k));
            }
            _bmol.removeBonds(bonds);
            _atoms_to_remove.push(atom);
            return;
        }

        // Must be tested before the general "_e" rule below, which would cut "star_e" to "star"
        // instead of "*".
        if (std::strcmp(label.ptr(), "star_e") == 0)
        {
            label.clear();
            label.push('*');
            label.push(0);
        }
        else if (length >= 3 && label[length - 2] == '_' && (label[length - 1] == 'p' || label[length - 1] == 'e'))
        {
            // Drops a two-character "_p" or "_e" suffix: "Foo_p" has length 5 and is cut to 3
            // characters, after which the terminator is added again. The length test above
            // guarantees that at least one character remains.
            label.resize(length - 2);
            label.push(0);
        }

        if (_qmol != nullptr)
        {
            _applyQueryLabel(atom, label.ptr());
            return;
        }
        // An atom that already is an element from 2 to 118 keeps it and the label becomes its
        // alias. Otherwise, hydrogen included, the label replaces the atom as a pseudo-atom.
        const int number = _mol->getAtomNumber(atom);
        if (number >= 2 && number <= 118)
            _bmol.setAlias(atom, label.ptr());
        else
            _mol->setPseudoAtom(atom, label.ptr());
    }

    // A generic label such as "Q" is tried first and wins even on an atom with a definite element;
    // other text becomes an alias or a pseudo-atom condition.
    void SmilesExtendedBlockReader::_applyQueryLabel(int atom, const char* label)
    {
        std::unique_ptr<QAtom> generic = genericAtom(label);
        if (generic)
        {
            // Replaces the whole tree, so conditions that earlier fields put on the atom are gone,
            // unlike in the pseudo-atom case below, which keeps the unrelated ones.
            _qmol->resetAtom(atom, std::move(generic));
            return;
        }
        const int number = _qmol->getAtomNumber(atom);
        if (number >= 2 && number <= 118)
        {
            _bmol.setAlias(atom, label);
            return;
        }
        // A label names what the atom is: it replaces an element, an R-site or a label that
        // an earlier field gave (an R-site with a label would be written as neither).
        QAtom& tree = _qmol->getAtom(atom);
        // All three are removed before the new condition is joined by und; an element left in
        // place would contradict the label and the atom could match nothing.
        tree.removeConstraints(QueryMolecule::OP_ATOM_ELEMENT);
        tree.removeConstraints(QueryMolecule::OP_ATOM_RSITE);
        tree.removeConstraints(QueryMolecule::OP_ATOM_PSEUDO);
        andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, label));
    }

    // ---------------------------------------------------------------- R-groups

    // The field runs "RG:" definition ("," definition)* ["," "LOG={" ... "}"]. A "," followed by
    // anything but another definition or the logic ends it, so that the fields written after
    // it are read as fields.
    void SmilesExtendedBlockReader::_readRGroups()
    {
        // Skips the "G" that _dispatch() only peeked at.
        _scanner.skip(1);
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'RG'");

        while (true)
        {
            if (_scanner.isEOF())
                throw Error("end of input while reading RG block");
            int c = _scanner.lookNext();
            // The bar stays unread, since read() needs to see it to end the block.
            if (c == '|')
                return;
            if (c == ',')
            {
                _scanner.skip(1);
                // The comma is already consumed at this point, so on return the scanner stands on
                // the first letter of the next field.
                if (!_lookAhead("_R") && !_lookAhead("LOG"))
                    return;
            }

            // Collects the name in front of "=", which is "_R<n>" for a definition or "LOG" for
            // the logic.
            _word.clear();
            while (true)
            {
                if (_scanner.isEOF())
                    throw Error("end of input while reading RG block");
                const char ch = _scanner.readChar();
                if (ch == '=')
                    break;
                _word.push(ch);
            }
            _word.push(0);
            // The shortest useful name has three characters, the prefix "_R" with one digit or
            // "LOG".
            if (std::strlen(_word.ptr()) <= 2)
                continue;

            const int number = _prefixedNumber(_word.ptr(), "_R");
            if (number >= 0)
            {
                _checkRGroupNumber(number);
                _readRGroupFragments(_bmol.rgroups.getRGroup(number));
            }
            else if (std::strncmp(_word.ptr(), "LOG", 3) == 0)
                _readRGroupLogic();
        }
    }

    // Reads one or more "{...}" parts, separated by commas, and adds each as a fragment to rgroup.
    // For "{A},{B},_R2=" it takes A and B and returns with the scanner on the second comma, which
    // _readRGroups() uses to see what follows.
    void SmilesExtendedBlockReader::_readRGroupFragments(RGroup& rgroup)
    {
        while (true)
        {
            if (_scanner.isEOF())
                throw Error("end of input while reading RG block");
            const int c = _scanner.lookNext();
            if (c == '{')
            {
                _scanner.skip(1);
                // A fragment may carry a block of its own with nested definitions, so the
                // braces are counted. Bounding their depth here, before any nested reader
                // runs, bounds the nesting of all levels below: each one reads a part of
                // this text.
                Array<char>& text = _fragment;
                text.clear();
                int depth = 0;
                while (true)
                {
                    if (_scanner.isEOF())
                        throw Error("end of input while reading RG block");
                    const char ch = _scanner.readChar();
                    // Only a brace at depth 0 closes the fragment. In "{A{B}C}" the inner pair
                    // raises depth to 1 and back to 0 and is copied along, so the text is "A{B}C"
                    // without the outer braces.
                    if (ch == '}' && depth == 0)
                        break;
                    if (ch == '{')
                    {
                        if (++depth >= MAX_RGROUP_NESTING)
                            throw Error("R-group fragments are nested too deeply (more than %d levels)",
                                        MAX_RGROUP_NESTING);
                    }
                    else if (ch == '}')
                        depth--;
                    text.push(ch);
                }
                text.push(0);
                // The fragment is of the same kind as the parent, query or plain. It is added
                // before its text is looked at, so "{}" gives an empty fragment and needs no
                // loader.
                BaseMolecule& fragment = rgroup.addFragment(BaseMolecule::poolFactoryLike(_bmol));
                if (text[0] != 0)
                {
                    if (!load_fragment)
                        throw Error("no reader for R-group fragments");
                    // The loader gets a pointer into _fragment, which the next fragment
                    // overwrites, so it must not keep it.
                    load_fragment(text.ptr(), fragment);
                }
            }
            else if (c == ',')
            {
                // Another fragment, or the separator before the next definition or field.
                const long long pos = _scanner.tell();
                _scanner.skip(1);
                if (_scanner.lookNext() != '{')
                {
                    // The comma belongs to the caller, so the scanner is put back in front of it.
                    _scanner.seek(pos, SEEK_SET);
                    return;
                }
            }
            else if (c == '|')
                return;
            else
                _scanner.skip(1);
        }
    }

    // Reads items "_R<n>:[_R<m>];[H];[occurrence]" that are separated by ".", inside one pair of
    // braces. "{_R1:_R2;H;>0.}" sets if_then to 2 and rest_h to 1 for R-group 1 and hands ">0" to
    // readOccurrence().
    void SmilesExtendedBlockReader::_readRGroupLogic()
    {
        while (true)
        {
            int c = _scanner.lookNext();
            // Another item has to begin with "_". Anything else ends the logic, and a "}" is
            // consumed on the way out; it is still there when the last item ended with ".".
            if (c != '{' && c != '_')
            {
                if (c == '}')
                    _scanner.skip(1);
                return;
            }
            if (c == '{')
                _scanner.skip(1);

            _word.clear();
            while (true)
            {
                if (_scanner.isEOF())
                    throw Error("end of input while reading LOG block");
                const char ch = _scanner.readChar();
                if (ch == ':')
                    break;
                _word.push(ch);
            }
            _word.push(0);
            const int number = std::strlen(_word.ptr()) > 2 ? _prefixedNumber(_word.ptr(), "_R") : -1;
            // An item under another name is passed over up to its colon, and the loop then decides
            // by the next character whether to go on.
            if (number < 0)
                continue;
            _checkRGroupNumber(number);
            RGroup& rgroup = _bmol.rgroups.getRGroup(number);

            // Both if_then and rest_h start from 0, so a later item for the same R-group does not
            // inherit them from an earlier one.
            rgroup.if_then = 0;
            if (_scanner.lookNext() == '_')
            {
                _word.clear();
                while (true)
                {
                    if (_scanner.isEOF())
                        throw Error("end of input while reading LOG block");
                    if (_scanner.lookNext() == ';')
                        break;
                    _word.push(_scanner.readChar());
                }
                _word.push(0);
                const int then = _prefixedNumber(_word.ptr(), "_R");
                // A condition that is not "_R" with a number gives -1 and is stored as 0, the same
                // value as having no condition.
                rgroup.if_then = then > 0 ? then : 0;
            }

            rgroup.rest_h = 0;
            if (_scanner.lookNext() == ';')
            {
                _scanner.skip(1);
                if (_scanner.lookNext() == 'H')
                {
                    _scanner.skip(1);
                    rgroup.rest_h = 1;
                }
            }

            if (_scanner.lookNext() == ';')
            {
                // A "." straight after the second ";" means no occurrence was written: the item
                // ends here and the R-group's occurrence is not touched.
                _scanner.skip(1);
                if (_scanner.lookNext() == '.')
                {
                    _scanner.skip(1);
                    continue;
                }
            }
            _word.clear();
            while (true)
            {
                if (_scanner.isEOF())
                    throw Error("end of input while reading LOG block");
                const char ch = _scanner.readChar();
                // "}" ends the last item if it has no "." of its own. It is consumed here, so the
                // next round finds neither "{" nor "_" and returns.
                if (ch == '.' || ch == '}')
                    break;
                _word.push(ch);
            }
            _word.push(0);
            rgroup.readOccurrence(_word.ptr());
        }
    }

    // ---------------------------------------------------------------- S-groups

    void SmilesExtendedBlockReader::_readSGroup()
    {
        // Skips the "g". The field then goes on as "D:" for a data group, ":n:" for a repeating
        // unit or ":gen:" for a generic one.
        _scanner.skip(1);
        int type = SGroup::SG_TYPE_DAT;
        const bool data = _scanner.lookNext() == 'D';
        if (data)
            _scanner.skip(1);
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'Sg'");
        if (!data)
        {
            const char c = _scanner.readChar();
            if (c == 'n')
            {
                if (_scanner.readChar() != ':')
                    throw Error("colon expected after 'Sg:n'");
                type = SGroup::SG_TYPE_SRU;
            }
            else if (c == 'g')
            {
                // The elements of a braced initializer are evaluated from left to right, so the
                // two reads fill the word in input order.
                char word[4] = {c, _scanner.readChar(), _scanner.readChar(), 0};
                if (std::strcmp(word, "gen") != 0)
                    throw Error("unexpected 'Sg' %s", word);
                if (_scanner.readChar() != ':')
                    throw Error("colon expected after 'Sg:%s'", word);
                type = SGroup::SG_TYPE_GEN;
            }
            else
                throw Error("Unsupported Sg type");
        }

        const int index = _bmol.sgroups.addSGroup(type);
        SGroup& sgroup = _bmol.sgroups.getSGroup(index);
        // Two brackets with zero corners are added whatever the text says, because
        // _readBracketPart() reads the bracket fields without storing them.
        for (int k = 0; k < 2; k++)
        {
            Vec2f* bracket = sgroup.brackets.push();
            bracket[0] = Vec2f(0, 0);
            bracket[1] = Vec2f(0, 0);
        }
        _readList([this, &sgroup](int atom) {
            _checkAtom(atom);
            sgroup.atoms.push(atom);
        });
        // The parts after the atoms are optional; without a further colon the group keeps its
        // default values.
        if (_scanner.lookNext() != ':')
            return;
        _scanner.skip(1);

        if (data)
        {
            DataSGroup& dsg = static_cast<DataSGroup&>(sgroup);
            // The array fixes the order in which the texts stand in the block. The field may stop
            // after any of them, and the members not reached stay as they were.
            Array<char>* texts[] = {&dsg.field_name, &dsg.field_data, &dsg.query_op, &dsg.field_info};
            for (Array<char>* text : texts)
            {
                // Split first and decoded second: a ":" inside a value is written as "&#58;" and
                // must not end the text.
                _readWordUntil(*text, ":,|");
                _decode(*text);
                if (_scanner.lookNext() != ':')
                    return;
                _scanner.skip(1);
            }
            const int tag = _scanner.lookNext();
            // A "|" here is the end of the block, not a tag.
            if (tag != ':' && tag != ',' && tag != 0 && tag != -1 && tag != '|')
            {
                dsg.tag.set(static_cast<char>(tag));
                _scanner.skip(1);
            }
            if (_scanner.lookNext() != ':')
                return;
            _scanner.skip(1);
            if (_scanner.lookNext() != '(')
                return;
            // "(-1)" stands for no display position. It has to be recognized before the "(" is
            // consumed, because -1 would otherwise be read as an x coordinate and the missing
            // comma reported as an error.
            if (_lookAhead("(-1)"))
            {
                _scanner.skip(4);
                return;
            }
            _scanner.skip(1);
            float x, y;
            // The order of the conditions is the order of reading, and the first mismatch stops
            // it. All four must hold before x and y are used.
            if (!_scanner.tryReadFloat(x) || _scanner.readChar() != ',' || !_scanner.tryReadFloat(y) ||
                _scanner.readChar() != ')')
                throw Error("Data S-group coord error");
            if (!std::isfinite(x) || !std::isfinite(y))
                throw Error("coordinate is out of range");
            dsg.display_pos.set(Vec2f(x, y));
            return;
        }

        Array<char> subscript;
        Array<char> connectivity;
        // Read for generic groups too, although only a repeating unit uses the two texts: the
        // scanner has to get past them to reach the bracket part.
        _readWordUntil(subscript, ":,|");
        _decode(subscript);
        if (_scanner.lookNext() == ':')
        {
            _scanner.skip(1);
            _readWordUntil(connectivity, ":,|");
            _decode(connectivity);
            // A plain comma already ended the word, so one found here was escaped: "ht&#44;f"
            // decodes to "ht,f" and is cut to "ht".
            char* comma = std::strchr(connectivity.ptr(), ',');
            if (comma != nullptr)
                *comma = 0;
        }
        else
            connectivity.push(0);

        if (type == SGroup::SG_TYPE_SRU)
        {
            RepeatingUnit& unit = static_cast<RepeatingUnit&>(sgroup);
            // An empty subscript must not replace the label the unit already has. Likewise, a
            // connectivity other than the three below leaves that property unset.
            if (subscript[0] != 0)
                unit.label.copy(subscript);
            if (std::strcmp(connectivity.ptr(), "ht") == 0)
                unit.connectivity.set(RepeatingUnit::HEAD_TO_TAIL);
            else if (std::strcmp(connectivity.ptr(), "hh") == 0)
                unit.connectivity.set(RepeatingUnit::HEAD_TO_HEAD);
            else if (std::strcmp(connectivity.ptr(), "eu") == 0)
                unit.connectivity.set(RepeatingUnit::EITHER);
        }
        _readBracketPart();
    }

    // ":" bonds ":" bonds ":(" c "," c "," eight numbers ")": read and dropped.
    void SmilesExtendedBlockReader::_readBracketPart()
    {
        // The two bond lists are optional, and an empty one is fine. The numbers are not checked
        // against the molecule because nothing is done with them.
        for (int k = 0; k < 2; k++)
        {
            if (_scanner.lookNext() != ':')
                return;
            _scanner.skip(1);
            _readList([](int) {});
        }
        if (_scanner.lookNext() != ':')
            return;
        _scanner.skip(1);
        if (_scanner.lookNext() != '(')
            return;
        // The contents are consumed to the closing parenthesis; a "(" left behind would be taken
        // by _dispatch() for the coordinates field.
        _scanner.skip(1);
        for (int k = 0; k < 2; k++)
        {
            _scanner.readChar();
            if (_scanner.readChar() != ',')
                throw Error("S-group bracket orientation format error");
        }
        for (int k = 0; k < 8; k++)
        {
            float value;
            if (!_scanner.tryReadFloat(value))
                throw Error("S-group bracket orientation format error");
            const char c = _scanner.readChar();
            // The first seven numbers must be followed by a comma. The eighth may be closed by ")"
            // or by ",)", and in the second case the extra character is read inside the condition.
            if (k < 7)
            {
                if (c != ',')
                    throw Error("S-group bracket orientation format error");
            }
            else if (c != ')' && (c != ',' || _scanner.readChar() != ')'))
                throw Error("S-group bracket orientation format error");
        }
    }
}
