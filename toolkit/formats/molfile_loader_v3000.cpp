// MolfileLoader, V3000 part: the connection table (counts, ATOM and BOND blocks), the
// logical-line and quoted-value readers every V3000 block uses, the R-group blocks and
// the haptic-bond endpoint lists. S-groups and collections are in
// molfile_loader_v3000_sgroups.cpp.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/molecule_attachment_groups.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/molecule_rgroups.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        using QAtom = QueryMolecule::Atom;
        using QBond = QueryMolecule::Bond;

        // The strings passed to strncmp need both blanks after the M, and V30_PREFIX_LENGTH must
        // stay equal to the length of this text, since _readMultiString reads exactly that many
        // characters before comparing.
        constexpr const char* V30_PREFIX = "M  V30 ";
        constexpr int V30_PREFIX_LENGTH = 7;

        // Counts that an atom line asks to take from the drawing, once its bonds are known.
        constexpr int AS_DRAWN_SUBSTITUENTS = 1;
        // The two AS_DRAWN values are separate bits, so one atom can ask for both: 1 | 2 gives 3,
        // and _readCtab3000 tests each bit on its own.
        constexpr int AS_DRAWN_RING_BONDS = 2;

        // The upper end of a count range that means "or more".
        constexpr int OR_MORE = 100;

        bool _startsWith(const char* text, const char* prefix)
        {
            return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
        }

        // A 1-based number of the file as a 0-based index; INT_MIN (a saturated number)
        // stays as it is rather than wrapping around.
        int _zeroBased(int number)
        {
            return number == INT_MIN ? INT_MIN : number - 1;
        }

        // Reads the next keyword of an ATOM or BOND line and the "=" after it; false at the
        // end of the line.
        bool _nextKeyword(Scanner& sc, Array<char>& keyword)
        {
            // The word stops at the "=", which is then skipped, so the scanner is left on the
            // first character of the value. The caller must consume that whole value before the
            // next call, or its remainder would be taken for a keyword.
            sc.skipSpace();
            if (sc.isEOF())
                return false;
            sc.readWord(keyword, "=");
            sc.skip(1);
            return true;
        }

        // Adds a constraint to a query atom without losing the ones it has: the existing tree is
        // taken out, joined with the leaf under an AND, and put back. An atom C with CHG=1 and
        // RAD=2 thus ends up as ((C AND charge 1) AND radical 2).
        void _andAtom(QueryMolecule& q, int atom, std::unique_ptr<QAtom> leaf)
        {
            q.resetAtom(atom, QAtom::und(q.releaseAtom(atom), std::move(leaf)));
        }

        // The bond counterpart of _andAtom, with the same release, join and reset, so the order
        // and type given at creation stay in force beside the new leaf.
        void _andBond(QueryMolecule& q, int bond, std::unique_ptr<QBond> leaf)
        {
            q.resetBond(bond, QBond::und(q.releaseBond(bond), std::move(leaf)));
        }

        std::unique_ptr<QAtom> _notElement(int element)
        {
            return QAtom::nicht(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, element));
        }

        // The OR of element leaves, in the order given.
        std::unique_ptr<QAtom> _anyOfElements(const int* elements, int count)
        {
            // The tree grows to the left, so three elements a, b, c give ((a OR b) OR c). A count
            // of 0 returns a null pointer, not an empty node.
            std::unique_ptr<QAtom> tree;
            for (int i = 0; i < count; i++)
            {
                auto leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, elements[i]);
                tree = tree ? QAtom::oder(std::move(tree), std::move(leaf)) : std::move(leaf);
            }
            return tree;
        }

        // The AND of NOT element leaves, in the order given.
        std::unique_ptr<QAtom> _noneOfElements(const int* elements, int count)
        {
            // Joining the negations with AND means that an atom must differ from all the listed
            // elements; an OR of negations would be met by practically any element. A count of 0
            // returns a null pointer.
            std::unique_ptr<QAtom> tree;
            for (int i = 0; i < count; i++)
            {
                auto leaf = _notElement(elements[i]);
                tree = tree ? QAtom::und(std::move(tree), std::move(leaf)) : std::move(leaf);
            }
            return tree;
        }

        const int HALOGENS[] = {9, 17, 35, 53, 85};
        const int HALOGENS_H[] = {9, 17, 35, 53, 85, 1};
        // Not metals: the organic non-metals, the halogens, the noble gases, then hydrogen
        // (the last entry, left out for "MH").
        const int NON_METALS[] = {6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86, 1};
        // _genericTree passes the full count, 18, for "M" and one less, 17, for "MH". Hydrogen
        // must therefore stay the last entry: an element appended after it would be the one that
        // "MH" leaves out.
        constexpr int NON_METALS_COUNT = sizeof(NON_METALS) / sizeof(NON_METALS[0]);

        // The generic symbols of the atom word and of atom lists, with their type codes.
        struct GenericSymbol
        {
            const char* symbol;
            int code;
            // Which "... inside atom list, if present, must be single" message a list with
            // this symbol among others gets.
            bool a_class;
        };

        const GenericSymbol GENERIC_SYMBOLS[] = {
            {"*", 0, true},  {"A", 2, true}, {"AH", 6, true}, {"QH", 8, true}, {"XH", 7, true},
            {"MH", 9, true}, {"Q", 4, false}, {"X", 3, false}, {"M", 5, false},
        };

        // Compares the whole word and its case, so "A" is found but "Al" and "a" are not. Null
        // means an ordinary symbol, and a hit points into the static table, so nobody has to free
        // it.
        const GenericSymbol* _findGeneric(const char* word)
        {
            for (const GenericSymbol& g : GENERIC_SYMBOLS)
            {
                if (std::strcmp(g.symbol, word) == 0)
                    return &g;
            }
            return nullptr;
        }

        // The query tree of a generic atom type code.
        std::unique_ptr<QAtom> _genericTree(int code)
        {
            // The case numbers are the codes of GENERIC_SYMBOLS, and a new symbol needs an entry
            // in both places. The variants with H differ from the plain ones only in hydrogen: "Q"
            // (4) rules out hydrogen and carbon, "QH" (8) carbon alone.
            switch (code)
            {
            case 0: {
                auto tree = std::make_unique<QAtom>();
                tree->type = QueryMolecule::OP_ATOM_ANY;
                return tree;
            }
            case 6:
                return std::make_unique<QAtom>();
            case 2:
                return _notElement(1);
            case 4:
                return QAtom::und(_notElement(1), _notElement(6));
            case 8:
                return _notElement(6);
            case 3:
                return _anyOfElements(HALOGENS, 5);
            case 7:
                return _anyOfElements(HALOGENS_H, 6);
            case 5:
                return _noneOfElements(NON_METALS, NON_METALS_COUNT);
            case 9:
                return _noneOfElements(NON_METALS, NON_METALS_COUNT - 1);
            default:
                return std::make_unique<QAtom>();
            }
        }

        // Reads one integer from text with strtol rules (leading blanks, a sign, digits);
        // false when no digit is there or the number does not fit an int.
        bool _scanInt(const char*& text, int& value)
        {
            // strtol sets errno on a range error but does not clear it on success, hence the reset
            // before the call. ERANGE catches numbers too big for a long, and the INT_MAX and
            // INT_MIN tests those that fit a wider long but not an int.
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(text, &end, 10);
            if (end == text || errno == ERANGE || v > INT_MAX || v < INT_MIN)
                return false;
            // The text pointer moves past the number only on success, so successive calls walk
            // along a line of numbers. On failure both the pointer and the value keep what they
            // held.
            text = end;
            value = static_cast<int>(v);
            return true;
        }
    }

    // Joins the physical lines of one logical line: each must start with the prefix, which is
    // dropped, and a final "-" means that the next line goes on with the text. "M  V30 1 C 0 0 -"
    // followed by "M  V30 0 0" gives "1 C 0 0 0 0". The result replaces what was in out and ends
    // with a zero.
    void MolfileLoader::_readMultiString(Array<char>& out)
    {
        out.clear();
        while (true)
        {
            char prefix[V30_PREFIX_LENGTH];
            _scanner.read(V30_PREFIX_LENGTH, prefix);
            if (std::strncmp(prefix, V30_PREFIX, V30_PREFIX_LENGTH) != 0)
                throw Error("error reading multi-string in CTAB v3000");
            // The size before the append tells whether this physical line brought any text.
            // Without it, a line holding nothing but the prefix, read after a line that ended in
            // "--", would see the dash left over from that line and ask for one more continuation.
            const int before = out.size();
            _scanner.appendLine(out, false);
            if (out.size() > before && out.top() == '-')
            {
                out.pop();
                continue;
            }
            break;
        }
        // The lines are appended without a terminator so that the last character can be tested for
        // the dash; the zero goes in once, when the logical line is complete.
        out.push(0);
    }

    // Reads one value, either in double quotes or as a run up to the next white space, and adds it
    // to out as a further line. The scanner must have at least one character left. A leading blank
    // means that there is no value, and out stays as it was. With a null out the value is consumed
    // and dropped, which keeps the scanner in step.
    void MolfileLoader::_readStringInQuotes(Scanner& scanner, Array<char>* out)
    {
        const char first = scanner.readChar();
        if (first == ' ')
            return;
        // The zero that ended the earlier value makes way for a newline, so "a" and then "b" are
        // stored as one string, "a\nb". An earlier empty value left its zero behind and therefore
        // still counts as a line of its own.
        if (out != nullptr && out->size() > 0)
        {
            if (out->top() == 0)
                out->pop();
            out->push('\n');
        }
        Array<char> value;
        if (first == '"')
        {
            // A quoted value may hold blanks; it ends at the next quote, which is consumed but not
            // stored, or at the end of the input.
            while (!scanner.isEOF())
            {
                const char c = scanner.readChar();
                if (c == '"')
                    break;
                value.push(c);
            }
        }
        else
        {
            value.push(first);
            while (!scanner.isEOF())
            {
                const char c = scanner.readChar();
                if (c == ' ' || (c >= '\t' && c <= '\r'))
                    break;
                value.push(c);
            }
        }
        if (out != nullptr)
        {
            for (int i = 0; i < value.size(); i++)
                out->push(value[i]);
            out->push(0);
        }
    }

    // Loads one connection table, from its BEGIN CTAB line through its END CTAB line. The order
    // matters: the counts size the arrays, the atoms must exist before bonds can refer to them,
    // and the as-drawn counts need the complete set of bonds. From the ATOM block on, str holds
    // the line that is to be examined next.
    void MolfileLoader::_readCtab3000()
    {
        Array<char> str;
        _scanner.readLine(str, true);
        if (!_startsWith(str.ptr(), "M  V30 BEGIN CTAB"))
            throw Error("error reading CTAB block header");

        // The fixed part is read as exactly 14 characters, so the rest of the line starts at the
        // first number. The buffer has no terminating zero and may only be used with a length
        // limit, as strncmp does here.
        char counts_prefix[14];
        _scanner.read(14, counts_prefix);
        if (std::strncmp(counts_prefix, "M  V30 COUNTS ", 14) != 0)
            throw Error("error reading COUNTS line");
        _scanner.readLine(str, true);
        int counts[5];
        const char* p = str.ptr();
        // All five numbers must be present, though only the first, second and fifth are used. "3 2
        // 0 0 1" means three atoms, two bonds and the chiral flag set. Text after the fifth number
        // is ignored.
        for (int& count : counts)
        {
            if (!_scanInt(p, count))
                throw Error("error parsing COUNTS line");
        }
        // Every atom and bond takes a line of at least the prefix and a few characters, so
        // counts beyond the input left (or below zero) cannot describe a table; refusing
        // them keeps _init from sizing its arrays from garbage.
        const long long left = _scanner.length() >= 0 ? _scanner.length() - _scanner.tell() : -1;
        // A negative length from the scanner makes left -1, which switches off the upper limit, as
        // there is nothing to compare with; negative counts are refused either way.
        if (counts[0] < 0 || counts[1] < 0 || (left >= 0 && (counts[0] > left || counts[1] > left)))
            throw Error("error parsing COUNTS line");
        _atoms_num = counts[0];
        _bonds_num = counts[1];
        _chiral = counts[4] != 0 || assume_chiral_flag;
        _init();

        // ATOM block
        std::vector<int> as_drawn(_atoms_num, 0);
        // The ATOM block can be absent only when the count is 0. The line read here is then not
        // consumed by this step, and the tests below look at it as a possible BOND header or
        // footer.
        _scanner.readLine(str, true);
        if (_startsWith(str.ptr(), "M  V30 BEGIN A"))
        {
            Array<char> line;
            for (int i = 0; i < _atoms_num; i++)
            {
                _pollCancellation();
                // A logical line may cover several physical ones, so the loop counts calls of
                // _readMultiString, not lines. The footer test after the loop then catches a block
                // that holds more atoms than the count says.
                _readMultiString(line);
                _readAtom3000(line.ptr(), i, as_drawn[i]);
            }
            _scanner.readLine(str, true);
            if (!_startsWith(str.ptr(), "M  V30 END ATOM"))
                throw Error("Error reading ATOM block footer");
            // Fetches the line after the footer, because the BOND test expects str to hold the
            // next unread line, just as when there was no ATOM block.
            _scanner.readLine(str, true);
        }
        else if (_atoms_num > 0)
            throw Error("Error reading ATOM block header");

        // BOND block
        if (_startsWith(str.ptr(), "M  V30 BEGIN BOND"))
        {
            Array<char> line;
            for (int i = 0; i < _bonds_num; i++)
            {
                _pollCancellation();
                _readMultiString(line);
                _readBond3000(line.ptr(), i);
            }
            _scanner.readLine(str, true);
            if (!_startsWith(str.ptr(), "M  V30 END BOND"))
                throw Error("Error reading BOND block footer");
            _scanner.readLine(str, true);
        }
        else if (_bonds_num > 0)
            throw Error("Error reading BOND block header");

        // Counts as drawn, now that every bond is known.
        if (_qmol != nullptr)
        {
            // These leaves could not be added while the atoms were read: the degree was still
            // unknown, and a bond becomes a ring bond only when the last bond of its ring is
            // there. For an atom with three ring bonds and one chain substituent, the substituent
            // count is 4 and the ring bond count 3.
            for (int i = 0; i < _atoms_num; i++)
            {
                if (as_drawn[i] == 0)
                    continue;
                const Vertex& vertex = _qmol->getVertex(i);
                if (as_drawn[i] & AS_DRAWN_SUBSTITUENTS)
                    _andAtom(*_qmol, i,
                             std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, vertex.degree()));
                if (as_drawn[i] & AS_DRAWN_RING_BONDS)
                {
                    int ring_bonds = 0;
                    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                    {
                        if (_qmol->getEdgeTopology(vertex.neiEdge(k)) == TOPOLOGY_RING)
                            ring_bonds++;
                    }
                    _andAtom(*_qmol, i, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, ring_bonds));
                }
            }
        }

        // Optional SGROUP and COLLECTION blocks, then the footer.
        bool sgroups_read = false;
        bool collections_read = false;
        // The two optional blocks may come in either order, each at most once. The block readers
        // must stop after their own footer, since the readLine at the end of the loop fetches the
        // line that the next turn examines.
        while (!_startsWith(str.ptr(), "M  V30 END CTAB"))
        {
            if (_startsWith(str.ptr(), "M  V30 BEGIN COLLECTION"))
            {
                if (collections_read)
                    throw Error("COLLECTION block has already been parsed");
                _readCollectionBlock3000();
                collections_read = true;
            }
            else if (_startsWith(str.ptr(), "M  V30 BEGIN SGROUP"))
            {
                if (sgroups_read)
                    throw Error("SGROUP block has already been parsed");
                _readSGroupsBlock3000();
                sgroups_read = true;
            }
            else if (_startsWith(str.ptr(), "M  V30 LINKNODE"))
                throw Error("link nodes are not supported yet (%s)", str.ptr());
            else
                throw Error("error reading CTAB block footer: %s", str.ptr());
            _scanner.readLine(str, true);
        }
    }

    // Turns one logical ATOM line into an atom of the plain or the query molecule. The fields have
    // a fixed order: number, symbol or list, x, y, z, atom mapping number, then KEY=value pairs.
    // The symbol settles the type before the atom is created, because the pairs are applied to the
    // finished atom. Requests for as-drawn counts go back through as_drawn, as the bonds are not
    // read yet.
    void MolfileLoader::_readAtom3000(const char* line, int index, int& as_drawn)
    {
        BufferScanner sc(line);
        Array<char> word;
        _readInt1(sc); // the atom number: atoms are numbered by the order of their lines
        // The format quotes an atom field that holds a blank, as a negated list does:
        // "NOT [N,O]". The field is then read from the quoted text alone.
        Array<char> quoted;
        std::unique_ptr<BufferScanner> quotedScanner;
        if (sc.lookNext() == '"')
        {
            sc.readChar();
            sc.readWord(quoted, "\"");
            // With the closing quote present, the word stops in front of it and there is still a
            // character to read. Reaching the end of the line means that the quote is missing.
            if (sc.isEOF())
                throw Error("atom field without its closing quote: %s", line);
            sc.readChar();
            quotedScanner = std::make_unique<BufferScanner>(quoted.ptr());
        }
        // From here to the end of the symbol, the code reads through field, so quoted and plain
        // text share one path. The coordinates are read from sc again, which already stands behind
        // the closing quote.
        Scanner& field = quotedScanner ? static_cast<Scanner&>(*quotedScanner) : sc;
        field.readWord(word, " [");
        // A quoted field made of a single word has no character left after it; a blank stands in
        // for the delimiter, which leads to the branch for plain symbols.
        char delimiter = quotedScanner && field.isEOF() ? ' ' : field.readChar();
        // For "NOT [N,O]" the word ends at the blank, so the bracket has to be looked for behind
        // it. The delimiter then becomes "[" and the list is parsed as for the unquoted NOT[N,O].
        // If no bracket follows, NOT is treated as an ordinary word.
        if (quotedScanner && delimiter == ' ' && std::strcmp(word.ptr(), "NOT") == 0)
        {
            field.skipSpace();
            if (field.lookNext() == '[')
                delimiter = field.readChar();
        }
        // Any other quoted field is one word, blanks and all.
        if (quotedScanner && delimiter != '[')
            word.copy(quoted);

        int type = _ATOM_ELEMENT;
        int element = -1;
        int mass = 0;
        std::unique_ptr<QAtom> list_tree;
        // Both lists gain a slot for this atom, and the final type is stored by index further
        // down. The atoms must therefore be read in the order of their indices, or slot and index
        // would no longer match.
        _atom_types.push(_ATOM_ELEMENT);
        _hcount.push(0);

        if (delimiter == '[')
        {
            if (_qmol == nullptr)
                throw Error("atom list is allowed only for queries");
            bool negated = false;
            if (std::strcmp(word.ptr(), "NOT") == 0)
                negated = true;
            else if (word.ptr()[0] != 0)
                throw Error("bad word: %s", word.ptr());
            type = negated ? _ATOM_NOTLIST : _ATOM_LIST;

            const GenericSymbol* first_generic = nullptr;
            int entries = 0;
            Array<char> entry;
            // Each turn takes one entry and the character that ended it: a comma goes on, "]" ends
            // the list. Ordinary entries build up list_tree, while a generic symbol must be the
            // sole entry and replaces the type instead.
            while (true)
            {
                field.readWord(entry, ",]");
                const char c = field.readChar();
                entries++;
                const GenericSymbol* generic = _findGeneric(entry.ptr());
                if (generic != nullptr)
                {
                    if (first_generic == nullptr)
                        first_generic = generic;
                    // The tree collected so far is dropped, since _genericTree builds the one for
                    // this code when the atom is created.
                    type = generic->code;
                    list_tree.reset();
                }
                else if (first_generic == nullptr)
                    _appendQueryAtom(entry.ptr(), list_tree);
                // The test runs after each entry, so it catches a generic symbol in any position:
                // [N,A] fails at its second entry because A is found there, and [Q,N] because Q
                // was found before. The first generic symbol decides which message is given.
                if (first_generic != nullptr && entries > 1)
                {
                    if (first_generic->a_class)
                        throw Error("'A' inside atom list, if present, must be single");
                    throw Error("'Q' inside atom list, if present, must be single");
                }
                if (c == ']')
                    break;
            }
        }
        else
        {
            element = Element::fromString2(word.ptr());
            // findWord moves the scanner, so the position is saved and restored after each search;
            // the coordinates are still to be read from here.
            const long long pos = sc.tell();
            bool template_atom = sc.findWord("CLASS");
            sc.seek(pos, SEEK_SET);
            if (!template_atom)
            {
                template_atom = sc.findWord("SEQID");
                sc.seek(pos, SEEK_SET);
            }
            // "*" is in the table too, but its code 0 keeps it out of the generic branch below. As
            // a bare word it goes on to the pseudo-atom test, and a pseudo-atom labelled "*" is
            // what _addHapticBond3000 looks for.
            const GenericSymbol* generic = _findGeneric(word.ptr());
            const bool x_symbol = std::strcmp(word.ptr(), "X") == 0 || std::strcmp(word.ptr(), "XH") == 0;

            // The template test has to come first, because template names can look like other
            // symbols: "A" with a CLASS is a template atom and not the generic A, and "D" with a
            // CLASS is not deuterium.
            if (template_atom)
                type = _ATOM_TEMPLATE;
            else if (std::strcmp(word.ptr(), "D") == 0)
            {
                // Deuterium and tritium are stored as hydrogen with a mass. A MASS keyword later
                // on the line overwrites that mass.
                element = 1;
                mass = 2;
            }
            else if (std::strcmp(word.ptr(), "T") == 0)
            {
                element = 1;
                mass = 3;
            }
            else if (generic != nullptr && generic->code != 0 && !(x_symbol && treat_x_as_pseudoatom))
            {
                type = generic->code;
                if (_mol != nullptr)
                    throw Error("'%s' atom is allowed only for queries", word.ptr());
            }
            else if (std::strcmp(word.ptr(), "R#") == 0)
                type = _ATOM_R;
            else if (element == -1)
                type = _ATOM_PSEUDO;
        }
        // The ATTCHORD branch below reads the type back from here to choose between its two forms,
        // so it must be stored before the keywords are parsed.
        _atom_types[index] = type;

        sc.skipSpace();
        const float x = _finiteCoordinate(sc.readFloat());
        sc.skipSpace();
        const float y = _finiteCoordinate(sc.readFloat());
        sc.skipSpace();
        const float z = _finiteCoordinate(sc.readFloat());
        const int aam = _readInt1(sc);

        int atom;
        // The target is either a plain molecule or a query: without _mol, the code relies on _qmol
        // being set. A plain molecule stores an element or a label, a query a tree of constraints
        // that the keywords extend.
        if (_mol != nullptr)
        {
            if (type == _ATOM_TEMPLATE)
            {
                _preparePseudoAtomLabel(word);
                atom = _mol->addTemplateAtom(word.ptr());
            }
            else if (type == _ATOM_PSEUDO)
            {
                _preparePseudoAtomLabel(word);
                atom = _mol->addAtom(Molecule::ELEM_PSEUDO);
                _mol->setPseudoAtom(atom, word.ptr());
            }
            else if (type == _ATOM_R)
                atom = _mol->addAtom(Molecule::ELEM_RSITE);
            else
                atom = _mol->addAtom(element);
        }
        else
        {
            switch (type)
            {
            case _ATOM_ELEMENT:
                atom = _qmol->addAtom(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, element));
                break;
            case _ATOM_R:
                atom = _qmol->addAtom(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RSITE, 0));
                break;
            case _ATOM_PSEUDO:
                atom = _qmol->addAtom(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, word.ptr()));
                break;
            case _ATOM_TEMPLATE:
                atom = _qmol->addTemplateAtom(word.ptr());
                break;
            case _ATOM_LIST:
                atom = _qmol->addAtom(list_tree ? std::move(list_tree) : std::make_unique<QAtom>());
                break;
            case _ATOM_NOTLIST:
                // The entries were collected without regard to NOT; the negation is put around the
                // finished list tree as a whole.
                atom = _qmol->addAtom(QAtom::nicht(list_tree ? std::move(list_tree) : std::make_unique<QAtom>()));
                break;
            default:
                atom = _qmol->addAtom(_genericTree(type));
                break;
            }
        }

        int radical = 0;
        int inversion = 0;
        int exact_change = 0;
        Array<char> keyword;
        Array<char> value;
        // The keywords may come in any order. Each branch must read its value completely, even one
        // that it does not use, and an unknown keyword ends the load with an error.
        while (_nextKeyword(sc, keyword))
        {
            const char* kw = keyword.ptr();

            if (std::strcmp(kw, "CHG") == 0)
            {
                const int charge = _readInt1(sc);
                if (_mol != nullptr)
                    _mol->setAtomCharge_Silent(atom, charge);
                else
                    _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_CHARGE, charge));
            }
            else if (std::strcmp(kw, "RAD") == 0)
            {
                radical = _readInt1(sc);
                if (_qmol != nullptr)
                    _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RADICAL, radical));
            }
            else if (std::strcmp(kw, "CFG") == 0)
                _stereo_parities[index] = _readInt1(sc);
            else if (std::strcmp(kw, "MASS") == 0)
                mass = _readInt1(sc);
            else if (std::strcmp(kw, "VAL") == 0)
            {
                const int valence = _readInt1(sc);
                // Zero is a real valence here, which the file writes as -1; the other values are
                // passed on unchanged.
                _bmol->setExplicitValence(atom, valence == -1 ? 0 : valence);
            }
            else if (std::strcmp(kw, "HCOUNT") == 0)
            {
                const int h = _readInt1(sc);
                if (_qmol == nullptr && !tolerate_query_features)
                    throw Error("H count is allowed only for queries");
                // The count is stored one higher, so that the 0 pushed at the start can mean "no
                // HCOUNT given": HCOUNT=-1, no hydrogens, becomes 1 and HCOUNT=2 becomes 3. The
                // cap at INT_MAX keeps the addition from overflowing.
                if (h == -1)
                    _hcount[index] = 1;
                else if (h > 0)
                    _hcount[index] = h < INT_MAX ? h + 1 : INT_MAX;
                else
                    throw Error("invalid HCOUNT value: %d", h);
            }
            else if (std::strcmp(kw, "STBOX") == 0)
                _stereo_care_atoms[index] = _readInt1(sc);
            else if (std::strcmp(kw, "INVRET") == 0)
                inversion = _readInt1(sc);
            else if (std::strcmp(kw, "EXACHG") == 0)
                exact_change = _readInt1(sc);
            else if (std::strcmp(kw, "SUBST") == 0)
            {
                const int s = _readInt1(sc);
                if (_qmol == nullptr)
                    throw Error("substitution count is allowed only for queries");
                // SUBST=-1 asks for no substituents, -2 for the number drawn, which is settled
                // after the BOND block, and 0 adds no constraint. Values from 1 to 5 are exact, so
                // 3 gives the range 3 to 3, while 6 stands for six or more and gives 6 to 100.
                if (s == -1)
                    _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, 0));
                else if (s == -2)
                    as_drawn |= AS_DRAWN_SUBSTITUENTS;
                else if (s > 0)
                    _andAtom(*_qmol, atom,
                             std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, s,
                                                     s < 6 ? s : OR_MORE));
                else if (s != 0)
                    throw Error("invalid SUBST value: %d", s);
            }
            else if (std::strcmp(kw, "UNSAT") == 0)
            {
                const int u = _readInt1(sc);
                if (_qmol != nullptr)
                {
                    if (u > 0)
                        _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 0));
                }
                else if (!tolerate_query_features)
                    throw Error("unsaturation flag is allowed only for queries");
            }
            else if (std::strcmp(kw, "RBCNT") == 0)
            {
                const int r = _readInt1(sc);
                if (_qmol != nullptr)
                {
                    // Coded like SUBST, but the open range starts at 4: RBCNT=3 gives 3 to 3 and
                    // RBCNT=4 gives 4 to 100. The value 1 is refused, since an atom in a ring has
                    // at least two ring bonds.
                    if (r == -1)
                        _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 0));
                    else if (r == -2)
                        as_drawn |= AS_DRAWN_RING_BONDS;
                    else if (r == 2 || r == 3)
                        _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, r, r));
                    else if (r >= 4)
                        _andAtom(*_qmol, atom,
                                 std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, r,
                                                         OR_MORE));
                    else if (r != 0)
                        throw Error("invalid RBCNT value: %d", r);
                }
                else if (!tolerate_query_features)
                    throw Error("ring bond count is allowed only for queries");
            }
            else if (std::strcmp(kw, "RGROUPS") == 0)
            {
                // The value is a list in parentheses that starts with its own length: (2 1 3)
                // allows the R-groups 1 and 3. The numbers stay 1-based, in contrast to atom
                // numbers.
                sc.skip(1);
                const int n = _readInt1(sc);
                for (int k = 0; k < n; k++)
                    _bmol->allowRGroupOnRSite(atom, _readInt1(sc));
            }
            else if (std::strcmp(kw, "ATTCHPT") == 0)
            {
                // The value is a bit mask in which bit k stands for attachment point k + 1: 1 is
                // the first point, 2 the second, 3 both. The file writes -1 for both, hence the
                // change to 3; other values below 1 add nothing.
                int a = _readInt1(sc);
                if (a == -1)
                    a = 3;
                if (a > 0)
                {
                    // A positive int has its value in bits 0 to 30, so 31 turns cover it; shifting
                    // 1 into the sign bit is avoided.
                    for (int k = 0; k < 31; k++)
                    {
                        if (a & (1 << k))
                            _bmol->addAttachmentPoint(k + 1, atom);
                    }
                }
            }
            else if (std::strcmp(kw, "ATTCHORD") == 0)
            {
                // The leading number counts values, not pairs, so (4 2 Al 3 Br) makes two turns:
                // atom 2 with the label Al and atom 3 with Br, stored under the indices 1 and 2.
                sc.skip(1);
                const int n = _readInt1(sc);
                for (int k = 0; k < n / 2; k++)
                {
                    const int neighbour = _readInt1(sc);
                    // The limit is the declared number of atoms, not the number read so far,
                    // because a neighbour may have its line further down.
                    _checkNumber("ATTCHORD", "atom", neighbour, _atoms_num);
                    if (_atom_types[index] == _ATOM_R)
                    {
                        const int order = _readInt1(sc);
                        // An R-site cannot have more attachment orders than the table has
                        // atoms; a larger number would make the order list grow to it.
                        if (order > _atoms_num)
                            throw Error("ATTCHORD order %d is outside 1..%d", order, _atoms_num);
                        _bmol->setRSiteAttachmentOrder(atom, _zeroBased(neighbour), _zeroBased(order));
                    }
                    else
                    {
                        // The label ends at a blank or at the closing parenthesis. Skipping that
                        // one character puts the scanner on the next pair or behind the list.
                        sc.readWord(value, " )");
                        sc.skip(1);
                        _bmol->setTemplateAtomAttachmentOrder(atom, _zeroBased(neighbour), value.ptr());
                    }
                }
            }
            else if (std::strcmp(kw, "CLASS") == 0)
            {
                sc.readWord(value, nullptr);
                _bmol->setTemplateAtomClass(atom, value.ptr());
            }
            else if (std::strcmp(kw, "SEQID") == 0)
                _bmol->setTemplateAtomSeqid(atom, _readInt1(sc));
            else if (std::strcmp(kw, "SEQNAME") == 0)
                sc.readWord(value, nullptr);
            else
                throw Error("unsupported property of CTAB3000: %s", kw);
        }

        // The mass is applied after the loop so that a MASS keyword can replace the one implied by
        // D or T. In a query this also leaves one isotope leaf instead of two that contradict each
        // other.
        if (mass != 0)
        {
            if (_mol != nullptr)
                _mol->setAtomIsotope(atom, mass);
            else
                _andAtom(*_qmol, atom, std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ISOTOPE, mass));
        }
        // A plain atom gets its radical even when the line has no RAD, namely 0. A query atom got
        // a leaf only if the keyword was there, so without it the radical stays unconstrained.
        if (_mol != nullptr)
            _mol->setAtomRadical(atom, radical);
        _bmol->getAAMArray()[atom] = aam;
        _bmol->getInversionArray()[atom] = inversion;
        _bmol->getExactChangeArray()[atom] = exact_change;
        _bmol->setAtomXyz(atom, x, y, z);
    }

    // Adds one bond and applies its KEY=value pairs. The atoms must all have been read. Loader
    // arrays such as _ignore_cistrans are addressed by the line index, while the molecule is
    // addressed by the bond number that it returned.
    void MolfileLoader::_readBond3000(const char* line, int index)
    {
        BufferScanner sc(line);
        _readInt1(sc); // the bond number: bonds are numbered by the order of their lines
        const int type = _readInt1(sc);
        const int a1 = _readInt1(sc);
        const int a2 = _readInt1(sc);
        // The atom numbers come straight from the file, so they are checked before they are made
        // 0-based and used as indices.
        _checkBondAtoms(index, a1, a2);

        int bond;
        if (_mol != nullptr)
            bond = _addPlainBond(_zeroBased(a1), _zeroBased(a2), type);
        else
            bond = _qmol->addBond(_zeroBased(a1), _zeroBased(a2), QueryMolecule::createQueryMoleculeBond(type, 0, 0));

        int haptic_type = BaseMolecule::HAPTIC_ATTACH_ALL;
        int reacting_center = 0;
        std::vector<int> endpoints;
        Array<char> keyword;
        Array<char> value;
        while (_nextKeyword(sc, keyword))
        {
            const char* kw = keyword.ptr();

            if (std::strcmp(kw, "CFG") == 0)
            {
                // The file's numbers and the stored directions differ in order: CFG 1 is stored as
                // 1, CFG 3 as 2 and CFG 2 as 3. CFG 2 also depends on the bond order: on a single
                // bond it is a direction, on a double bond it marks the bond in _ignore_cistrans.
                const int cfg = _readInt1(sc);
                if (cfg == 1)
                    _bmol->setBondDirection(bond, 1);
                else if (cfg == 3)
                    _bmol->setBondDirection(bond, 2);
                else if (cfg == 2)
                {
                    const int order = _bmol->getBondOrder(bond);
                    if (order == 1)
                        _bmol->setBondDirection(bond, 3);
                    else if (order == 2)
                        _ignore_cistrans[index] = 1;
                    else
                        throw Error("unknown bond CFG=%d for the bond order %d", cfg, order);
                }
                else
                    throw Error("unknown bond CFG=%d", cfg);
            }
            else if (std::strcmp(kw, "STBOX") == 0)
            {
                if (_qmol == nullptr && !tolerate_query_features)
                    throw Error("stereo care box is allowed only for queries");
                if (_readInt1(sc) != 0)
                    _stereo_care_bonds[index] = 1;
            }
            else if (std::strcmp(kw, "TOPO") == 0)
            {
                const int topology = _readInt1(sc);
                if (_qmol != nullptr)
                    _andBond(*_qmol, bond,
                             std::make_unique<QBond>(QueryMolecule::OP_BOND_TOPOLOGY,
                                                     topology == 1 ? TOPOLOGY_RING : TOPOLOGY_CHAIN));
                else if (!tolerate_query_features)
                    throw Error("bond topology setting is allowed only for queries");
            }
            else if (std::strcmp(kw, "RXCTR") == 0)
                reacting_center = _readInt1(sc);
            else if (std::strcmp(kw, "ENDPTS") == 0)
                _readEndpoints3000(sc, endpoints);
            else if (std::strcmp(kw, "ATTACH") == 0)
            {
                sc.readWord(value, nullptr);
                if (std::strcmp(value.ptr(), "ALL") == 0)
                    haptic_type = BaseMolecule::HAPTIC_ATTACH_ALL;
                else if (std::strcmp(value.ptr(), "ANY") == 0)
                    haptic_type = BaseMolecule::HAPTIC_ATTACH_ANY;
                else
                    throw Error("unknown ATTACH value in bond %d: %s", index + 1, value.ptr());
            }
            else if (std::strcmp(kw, "DISP") == 0)
                sc.readWord(value, nullptr);
            else
                throw Error("unsupported property of CTAB3000 (in BOND block): %s", kw);
        }

        // ENDPTS and ATTACH may come in either order, so the haptic bond is made only when the
        // line is finished. It is added beside the ordinary bond between a1 and a2, which already
        // exists. Without ENDPTS, an ATTACH value has no effect.
        if (!endpoints.empty())
            _addHapticBond3000(_zeroBased(a1), _zeroBased(a2), endpoints, haptic_type);
        _bmol->getReactingCenterArray()[bond] = reacting_center;
    }

    // Reads a list such as (3 1 2 5) into 0-based indices, here 0, 1, 4. The leading count must
    // match the entries, each entry must be an atom of the table, and no atom may occur twice. The
    // caller's vector is cleared first, so a second ENDPTS on a line replaces the first.
    void MolfileLoader::_readEndpoints3000(Scanner& scanner, std::vector<int>& endpoints)
    {
        endpoints.clear();
        scanner.skipSpace();
        if (scanner.isEOF() || scanner.readChar() != '(')
            throw Error("ENDPTS must be a parenthesized list");
        const int n = _readInt1(scanner);
        if (n < 1)
            throw Error("ENDPTS lists %d atoms", n);
        // One flag per atom finds a repeated entry without searching the list. As repeats are
        // refused, a huge count cannot make the list longer than the table has atoms.
        std::vector<char> listed(_atoms_num > 0 ? _atoms_num : 0, 0);
        for (int k = 0; k < n; k++)
        {
            // Blanks are skipped on both sides of the number, so that after the last entry the
            // scanner stands directly on the closing parenthesis, which is tested after the loop.
            scanner.skipSpace();
            const int a = _readInt(scanner);
            scanner.skipSpace();
            if (a < 1 || a > _atoms_num)
                throw Error("ENDPTS refers to atom %d, which is outside 1..%d", a, _atoms_num);
            if (listed[a - 1])
                throw Error("ENDPTS lists atom %d twice", a);
            listed[a - 1] = 1;
            endpoints.push_back(a - 1);
        }
        if (scanner.isEOF() || scanner.readChar() != ')')
            throw Error("ENDPTS list of %d atoms is not closed", n);
    }

    // Records a bond between a set of atoms and a single partner. With ATTACH=ALL, a star atom 6
    // bonded to atom 11 and ENDPTS=(5 1 2 3 4 5), the group holds the indices 0 to 4 and the
    // partner is 10. The atoms arrive 0-based; the messages add 1 to give the numbers of the file.
    void MolfileLoader::_addHapticBond3000(int a1, int a2, const std::vector<int>& endpoints, int type)
    {
        const auto listed = [&endpoints](int atom) {
            return std::find(endpoints.begin(), endpoints.end(), atom) != endpoints.end();
        };
        if (listed(a1))
            throw Error("ENDPTS lists atom %d, which is an end of the bond itself", a1 + 1);
        if (listed(a2))
            throw Error("ENDPTS lists atom %d, which is an end of the bond itself", a2 + 1);

        // The label is read only after isPseudoAtom has said yes, as other atoms have none.
        const auto is_star = [this](int atom) {
            return _bmol->isPseudoAtom(atom) && std::strcmp(_bmol->getPseudoAtom(atom), "*") == 0;
        };
        const bool star1 = is_star(a1);
        const bool star2 = is_star(a2);
        // a1 is the centre only when it alone is a star. If both ends are stars, or neither is, a2
        // is taken and a1 becomes the partner.
        const int star = (star1 && !star2) ? a1 : a2;
        const int partner = star == a1 ? a2 : a1;
        // The group is shared only for ATTACH=ALL with a real star at the centre. Otherwise the
        // bond gets a group of its own, with the chosen end as its anchor atom.
        const bool shared_centre = type == BaseMolecule::HAPTIC_ATTACH_ALL && (star == a1 ? star1 : star2);

        int group = -1;
        if (shared_centre)
        {
            // Several bonds may start from one star, and they then have to share a group. The
            // atoms are compared as sorted copies, so (3 1 2 3) and (3 3 2 1) count as the same
            // list and the stored order stays untouched. Different lists for one star contradict
            // each other and are refused.
            const auto found = _star_atoms.find(star);
            if (found != _star_atoms.end())
            {
                std::vector<int> mine(endpoints);
                std::vector<int> theirs(_bmol->attachmentGroups.group(found->second).atoms());
                std::sort(mine.begin(), mine.end());
                std::sort(theirs.begin(), theirs.end());
                if (mine != theirs)
                    throw Error("star atom %d is the centre of two different ENDPTS lists", star + 1);
                group = found->second;
            }
        }
        if (group < 0)
        {
            // Reached by the first bond of a shared star and by the bonds that do not share. In
            // the first case the group is entered in _star_atoms, where later bonds of the same
            // star find it.
            group = _bmol->attachmentGroups.addGroup();
            _bmol->attachmentGroups.group(group).setAtoms(endpoints);
            if (shared_centre)
                _star_atoms[star] = group;
            else
                _bmol->attachmentGroups.group(group).setAnchorAtom(star);
        }
        _bmol->addHapticBond(HapticBond::Endpoint::forGroup(group), HapticBond::Endpoint::forAtom(partner), type);
    }

    // Reads consecutive RGROUP blocks, each with an RLOGIC line and any number of CTAB fragments,
    // into the R-groups of the molecule. It ends at the end of the input or at a line that belongs
    // to what follows.
    void MolfileLoader::_readRGroups3000()
    {
        Array<char> str;
        Array<char> line;
        while (!_scanner.isEOF())
        {
            // The position is kept so that a line which is not an RGROUP header can be handed
            // back: the scanner returns to its start and the caller reads it afresh.
            long long pos = _scanner.tell();
            _scanner.readLine(str, true);
            if (!_startsWith(str.ptr(), "M  V30 BEGIN RGROUP"))
            {
                if (_startsWith(str.ptr(), "M  END") || _startsWith(str.ptr(), "M  V30 BEGIN TEMPLATE") ||
                    _startsWith(str.ptr(), "M  V30 END ") || _startsWith(str.ptr(), "M  V30 BEGIN CT"))
                {
                    _scanner.seek(pos, SEEK_SET);
                    return;
                }
                throw Error("unexpected string in rgroup: %s", str.ptr());
            }

            _rgfile = true;
            const char* p = str.ptr() + std::strlen("M  V30 BEGIN RGROUP");
            int number;
            if (!_scanInt(p, number))
                throw Error("can not read rgroup index");
            // R-groups are numbered from 1 and an R-site holds at most 32 of them; any
            // other number cannot be referenced and would only grow the R-group list.
            if (number < 1 || number > 32)
                throw Error("can not read rgroup index");
            RGroup& rgroup = _bmol->rgroups.getRGroup(number);

            _readMultiString(line);
            if (!_startsWith(line.ptr(), "RLOGIC"))
                throw Error("Error reading RGROUP block");
            BufferScanner logic(line.ptr());
            // Skips "RLOGIC" and the blank behind it, 7 characters. The minimum keeps the skip
            // inside the text when the line is the bare word.
            logic.skip(std::min<int>(7, static_cast<int>(std::strlen(line.ptr()))));
            rgroup.if_then = _readInt1(logic);
            rgroup.rest_h = _readInt1(logic);
            // The occurrence text is optional. When it is there, the ranges already held are
            // cleared first, since they would otherwise stand beside the ones read here; when it
            // is missing, they remain.
            if (!logic.isEOF())
            {
                Array<char> occurrence;
                logic.readAll(occurrence);
                occurrence.push(0);
                rgroup.occurrence.clear();
                rgroup.readOccurrence(occurrence.ptr());
            }

            while (!_scanner.isEOF())
            {
                pos = _scanner.tell();
                _scanner.readLine(str, true);
                if (std::strcmp(str.ptr(), "M  V30 BEGIN CTAB") == 0)
                {
                    // _readCtab3000 expects to read the BEGIN CTAB line itself, so the scanner
                    // goes back to the start of that line.
                    _scanner.seek(pos, SEEK_SET);
                    BaseMolecule& fragment = rgroup.addFragment(BaseMolecule::poolFactoryLike(*_bmol));
                    // The fragment gets a loader of its own, because the atom and bond counts and
                    // the per-atom arrays are loader members and would overwrite those of the main
                    // table. Both loaders use the same scanner, so this loop goes on right behind
                    // the fragment's END CTAB.
                    MolfileLoader loader(_scanner, nullptr);
                    // The fragment is loaded as a query exactly when the main molecule is one, in
                    // line with the object that poolFactoryLike makes after the model of _bmol.
                    loader._setTarget(fragment, _qmol != nullptr);
                    loader._readCtab3000();
                    loader._postLoad();
                }
                else if (std::strcmp(str.ptr(), "M  V30 END RGROUP") == 0)
                    break;
                else
                    throw Error("unexpected string in rgroup: %s", str.ptr());
            }
        }
    }
}
