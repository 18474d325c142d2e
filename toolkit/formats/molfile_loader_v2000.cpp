// MolfileLoader, V2000: the atom and bond blocks, the property lines (atoms, queries,
// R-groups, aliases, the SMARTS extension), the 3D feature lines and the S-group lines.
#include "formats/molfile_loader.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "formats/molfile_loader_columns.h"
#include "formats/smiles_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace
    {
        // Upper end of the open-ended ranges in the SUB and RBC lines. A SUB value of 6 means "six
        // or more" and becomes the range 6 to 100, while the smaller counts use the same number
        // for both ends.
        constexpr int QUERY_RANGE_MAX = 100;

        using QAtom = QueryMolecule::Atom;

        std::unique_ptr<QAtom> elementLeaf(int element)
        {
            return std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, element);
        }

        // Wraps a fresh element leaf in a negation. The returned tree belongs to the caller, who
        // either makes it the whole atom or joins it to others with und.
        std::unique_ptr<QAtom> notElement(int element)
        {
            return QAtom::nicht(elementLeaf(element));
        }

        // Builds "none of these elements" as a chain of negated leaves joined by und. The first
        // element becomes the tree itself and later ones wrap around it, so {1, 6} gives und(not
        // 1, not 6). An empty list would give a null tree; the calls below pass at least two
        // elements.
        std::unique_ptr<QAtom> andNotElements(std::initializer_list<int> elements)
        {
            std::unique_ptr<QAtom> result;
            for (int element : elements)
                result = result ? QAtom::und(std::move(result), notElement(element)) : notElement(element);
            return result;
        }

        // The counterpart of andNotElements for "one of these elements": plain leaves joined by
        // oder, with the first leaf standing alone until a second arrives. Here too an empty list
        // would give a null pointer.
        std::unique_ptr<QAtom> orElements(std::initializer_list<int> elements)
        {
            std::unique_ptr<QAtom> result;
            for (int element : elements)
                result = result ? QAtom::oder(std::move(result), elementLeaf(element)) : elementLeaf(element);
            return result;
        }

        // The text of the scanner from its position to the end, without the line feed that
        // the property reader appends to every line.
        std::string restOfLine(Scanner& line)
        {
            std::string text;
            while (!line.isEOF())
            {
                // The line feed is consumed but not stored. Text without one is read up to the end
                // of the scanner, so both forms give the same string.
                const char c = line.readChar();
                if (c == '\n')
                    break;
                text.push_back(c);
            }
            return text;
        }

        // Removes trailing white space in place; a text of blanks only ends up empty. The cast to
        // unsigned char is needed because isspace is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        void rtrim(std::string& text)
        {
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.pop_back();
        }

        // Replaces the whole content and ends it with NUL, so the array can be used as a C string
        // and an empty text is stored as a single NUL instead of an empty array.
        void setText(Array<char>& out, const std::string& text)
        {
            out.clear();
            for (char c : text)
                out.push(c);
            out.push(0);
        }

        // Appends text to a NUL-terminated data text, keeping it NUL-terminated.
        void appendText(Array<char>& out, const std::string& text)
        {
            // The old terminator has to go first, or the new text would sit behind a NUL and be
            // invisible to C string functions. Appending "cd" to "ab" plus NUL gives "abcd" plus
            // one NUL. An array that is still empty skips this loop.
            while (out.size() > 0 && out.top() == 0)
                out.pop();
            for (char c : text)
                out.push(c);
            out.push(0);
        }

        // Free-format number after blanks of the same line.
        float readFreeFloat(Scanner& line)
        {
            // Only blanks are passed over. The line feed at the end of a property line is left in
            // place, so the search for a number stops there.
            while (line.lookNext() == ' ')
                line.skip(1);
            return line.readFloat();
        }

        bool isLabel(const char* label, const char* text)
        {
            return std::strcmp(label, text) == 0;
        }

        // Atom type of a generic label that only a query may carry, or -1. With
        // treat_x_as_pseudoatom, 'X' is an ordinary pseudo-atom label.
        int queryOnlyAtomType(const char* label, bool treat_x_as_pseudoatom)
        {
            struct QueryLabel
            {
                const char* text;
                int type;
            };
            // Most atoms are elements: a label that cannot be one of these is passed at once.
            if (label[0] != 'A' && label[0] != 'X' && label[0] != 'Q' && label[0] != 'M')
                return -1;
            // The first letter is only a coarse filter: "Mg" starts with M, gets this far, matches
            // no entry and ends in -1, after which the caller goes on to look it up as an element.
            // The label "A" is not listed because the caller tests it earlier and also accepts it
            // outside queries.
            static const QueryLabel labels[] = {
                {"AH", MolfileLoader::_ATOM_AH}, {"X", MolfileLoader::_ATOM_X},   {"XH", MolfileLoader::_ATOM_XH},
                {"Q", MolfileLoader::_ATOM_Q},   {"QH", MolfileLoader::_ATOM_QH}, {"M", MolfileLoader::_ATOM_M},
                {"MH", MolfileLoader::_ATOM_MH},
            };
            // The treat_x_as_pseudoatom option affects the label "X" alone; "XH" keeps its query
            // type whatever the option says.
            for (const QueryLabel& entry : labels)
                if (isLabel(label, entry.text))
                    return isLabel(label, "X") && treat_x_as_pseudoatom ? -1 : entry.type;
            return -1;
        }
    }

    // Reads one whole V2000 table into the current target. The caller must have set the target and
    // read the counts line first, as _readRGroups2000 does, because the loops run to _atoms_num
    // and _bonds_num. The order is fixed: bonds name atoms by number, property lines change atoms
    // already added and can count their drawn bonds, and the closing step needs everything the
    // property lines left behind.
    void MolfileLoader::_readCtab2000()
    {
        _init();
        _readAtoms2000();
        _readBonds2000();
        _readProperties2000();
        _closeCtab2000();
    }

    // ---------------------------------------------------------------- atom block

    void MolfileLoader::_readAtoms2000()
    {
        // One buffer serves all atom lines. Each line is cut into fixed-width columns, its label
        // is classified, and then the atom is added either to the plain molecule (_mol set) or as
        // a constraint tree to the query molecule (_qmol set).
        Array<char> line;
        for (int i = 0; i < _atoms_num; i++)
        {
            _pollCancellation();
            _scanner.readLine(line, false);
            MolfileLoaderColumns s(line);

            // Three coordinates of ten columns each, then one separating column and a three-column
            // symbol. These are the required part of the line.
            const float x = _finiteCoordinate(s.readFloat(10));
            const float y = _finiteCoordinate(s.readFloat(10));
            const float z = _finiteCoordinate(s.readFloat(10));
            s.skipRequired(1);
            char symbol[4] = {0, 0, 0, 0};
            const int symbolRead = s.readChars(3, symbol);
            char* label = _strtrim(symbol);

            // Both arrays get their entry before anything else is parsed, so they stay parallel to
            // the atoms of the block: entry i belongs to atom i + 1 of the file. The property
            // lines later look up _atom_types by that number.
            _atom_types.push(_ATOM_ELEMENT);
            _hcount.push(0);
            // This is a reference into the array, so each assignment to atomType below also
            // changes the stored type. It would dangle if something were pushed to _atom_types
            // before the end of this pass.
            int& atomType = _atom_types.top();

            // The rest of the line is optional: each group of fields below ends at the first
            // field that is missing or not a number.
            int massDifference = 0;
            // A line that ends within the symbol gives fewer than three characters. The columns
            // still missing have to be skipped before the two-column mass field can be lined up;
            // with a full symbol the skip is of zero columns.
            if (s.skip(3 - symbolRead))
                s.tryInt(2, massDifference);

            // Classification of the label.
            int element = -1;
            int isotope = 0;
            if (label[0] == 0)
                throw Error("Empty atom label");
            else if (isLabel(label, "R") || (label[0] == 'R' && label[1] == '#'))
            {
                // Only "R" and labels starting with "R#" become R-sites here. Which R-groups may
                // sit on the site is not known yet; the RGP property line supplies that.
                atomType = _ATOM_R;
                element = Molecule::ELEM_RSITE;
            }
            else if (isLabel(label, "A"))
                atomType = _ATOM_A;
            else if (const int queryType = queryOnlyAtomType(label, treat_x_as_pseudoatom); queryType >= 0)
            {
                // These labels stand for sets of elements, which a plain molecule has no way to
                // store, so they are refused there. Inside a query the type selects a constraint
                // tree in the switch further down.
                if (_qmol == nullptr)
                    throw Error("'%s' label is allowed only for queries", label);
                atomType = queryType;
            }
            else if (isLabel(label, "L"))
            {
                if (_qmol == nullptr)
                    throw Error("atom lists are allowed only for queries");
                // The atom starts without an element constraint. The ALS property line brings the
                // list and joins it to the tree built here.
                atomType = _ATOM_LIST;
            }
            else if (isLabel(label, "D"))
            {
                // D and T are hydrogen with a fixed isotope. In a query, D therefore becomes the
                // element leaf 1 joined with the isotope leaf 2.
                element = 1;
                isotope = 2;
            }
            else if (isLabel(label, "T"))
            {
                element = 1;
                isotope = 3;
            }
            else if (isLabel(label, "*") && _qmol != nullptr)
                atomType = _ATOM_STAR;
            else
            {
                // Last resort for a label: an element symbol if _getElement knows it, otherwise a
                // pseudo-atom that carries the label as its name. A "*" outside a query also comes
                // this way, because the branch above asks for _qmol.
                element = _getElement(label);
                if (element == -1)
                {
                    // A pseudo-atom has no element and so no default isotope to which the mass
                    // difference could be added; a nonzero difference is refused instead of
                    // dropped.
                    atomType = _ATOM_PSEUDO;
                    if (massDifference != 0)
                        throw Error("isotope number not allowed on pseudo-atoms");
                }
                else if (massDifference != 0)
                    isotope = massDifference + Element::getDefaultIsotope(element);
            }
            if (atomType <= _ATOM_LIST && massDifference != 0)
                isotope = massDifference;

            int charge = 0;
            int radical = 0;
            int chargeCode;
            if (s.tryInt(3, chargeCode))
                _convertCharge(chargeCode, charge, radical);

            int stereoCare = 0;
            int valence = 0;
            int aam = 0;
            int inversion = 0;
            int exactChange = 0;
            int hcount = 0;
            // The conditions are chained with && so that a field is tried only when the one before
            // it was read. Those not reached keep the zeros set above, which mean "not given". The
            // parity goes straight into _stereo_parities at the position in the file.
            if (s.tryInt(3, _stereo_parities[i]) && s.tryInt(3, hcount))
            {
                // The count is kept aside in _hcount and not put into the atom's tree here. With
                // tolerate_query_features a plain molecule may carry it too, otherwise a positive
                // value is an error.
                _hcount.top() = hcount;
                if (hcount > 0 && _qmol == nullptr && !tolerate_query_features)
                    throw Error("only a query can have H count value");
                if (s.tryInt(3, stereoCare))
                {
                    if (stereoCare > 0 && _qmol == nullptr && !tolerate_query_features)
                        throw Error("only a query can have stereo care box");
                    if (s.tryInt(3, valence) && s.skip(9) && s.tryInt(3, aam) && s.tryInt(3, inversion))
                        s.tryInt(3, exactChange);
                }
            }

            int index;
            if (_mol != nullptr)
            {
                // In a plain molecule only elements, R-sites, pseudo-atoms and "A" can arrive
                // here, since the other labels were refused or need a query. "A" is added with
                // number 0 for the time being: a later alias line may turn it into a pseudo-atom,
                // and _closeCtab2000 rejects it if none does.
                int number = element;
                if (atomType == _ATOM_PSEUDO)
                    number = Molecule::ELEM_PSEUDO;
                else if (atomType == _ATOM_A)
                    number = 0;
                index = _mol->addAtom(number);
                if (atomType == _ATOM_PSEUDO)
                    _mol->setPseudoAtom(index, label);
                _mol->setAtomCharge_Silent(index, charge);
                _mol->setAtomIsotope(index, isotope);
                _mol->setAtomRadical(index, radical);
                // The field has no direct way to write a valence of zero, because 0 means that
                // none is given; 15 stands for it. So 4 sets a valence of 4, 15 sets 0, and 0
                // leaves the valence unset.
                if (valence >= 1 && valence <= 14)
                    _mol->setExplicitValence(index, valence);
                else if (valence == 15)
                    _mol->setExplicitValence(index, 0);
            }
            else
            {
                // The label decides the base of the tree, and the other fields of the line are
                // then joined to it with und. The tree is moved at each step and ends up owned by
                // the query molecule.
                std::unique_ptr<QAtom> tree;
                switch (atomType)
                {
                case _ATOM_STAR:
                    tree = std::make_unique<QAtom>();
                    tree->type = QueryMolecule::OP_ATOM_ANY;
                    break;
                case _ATOM_R:
                    tree = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RSITE, 0);
                    break;
                case _ATOM_A:
                    tree = notElement(1);
                    break;
                case _ATOM_X:
                    // The halogens, fluorine to astatine. The XH case is the same set with
                    // hydrogen added.
                    tree = orElements({9, 17, 35, 53, 85});
                    break;
                case _ATOM_Q:
                    // Any atom but hydrogen and carbon. The QH case lifts the ban on hydrogen, so
                    // only carbon remains excluded.
                    tree = andNotElements({1, 6});
                    break;
                case _ATOM_M:
                    // A metal is described by what it is not: the listed nonmetals, halogens and
                    // noble gases, and hydrogen at the end. The MH case uses the same list without
                    // hydrogen, so that hydrogen matches as well.
                    tree = andNotElements({6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86, 1});
                    break;
                case _ATOM_XH:
                    tree = orElements({9, 17, 35, 53, 85, 1});
                    break;
                case _ATOM_QH:
                    tree = notElement(6);
                    break;
                case _ATOM_MH:
                    tree = andNotElements({6, 7, 8, 9, 15, 16, 17, 34, 35, 53, 85, 2, 10, 18, 36, 54, 86});
                    break;
                case _ATOM_PSEUDO:
                    tree = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, label);
                    break;
                case _ATOM_ELEMENT:
                    tree = elementLeaf(element);
                    break;
                default: // "AH", "L": no constraint
                    tree = std::make_unique<QAtom>();
                    break;
                }
                // Only nonzero fields become constraints. A charge of 0 in the atom block thus
                // leaves the charge of the query atom open, whereas a CHG property line adds its
                // constraint even for the value 0.
                if (charge != 0)
                    tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_CHARGE, charge));
                if (isotope != 0)
                    tree =
                        QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ISOTOPE, isotope));
                if (radical != 0)
                    tree =
                        QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RADICAL, radical));
                // The same coding as in a plain molecule: 15 is written into the constraint as a
                // valence of 0, and 0 adds no constraint.
                if (valence > 0)
                    tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_VALENCE,
                                                                               valence == 15 ? 0 : valence));
                index = _qmol->addAtom(std::move(tree));
            }

            // From here on both kinds of molecule are handled alike through _bmol, using the index
            // that addAtom returned.
            _bmol->setAtomXyz(index, x, y, z);
            if (stereoCare > 0)
                _stereo_care_atoms.at(index) = 1;
            _bmol->aamArray.at(index) = aam;
            _bmol->inversionArray.at(index) = inversion;
            _bmol->exactChangeArray.at(index) = exactChange;
        }
    }

    // ---------------------------------------------------------------- bond block

    void MolfileLoader::_readBonds2000()
    {
        // Each bond line is parsed completely and its atom numbers are checked before the bond is
        // added, so a bad line never leaves a bond behind that points outside the atom block.
        Array<char> line;
        for (int i = 0; i < _bonds_num; i++)
        {
            _pollCancellation();
            _scanner.readLine(line, false);
            MolfileLoaderColumns s(line);

            // The two atom numbers and the bond type are required. Atom numbers count from 1 in
            // the file and are lowered by one only when the bond is added, so the check reports
            // them as the file writes them.
            const int first = s.readInt(3);
            const int second = s.readInt(3);
            const int type = s.readInt(3);

            // Optional fields, up to the first one that is missing or not a number.
            int stereo = 0;
            int topology = 0;
            int reactingCenter = 0;
            // The three columns between stereo and topology are skipped unread. The reacting
            // center is tried only when the topology field could be read, and stays 0 otherwise.
            if (s.tryInt(3, stereo) && s.skip(3) && s.tryInt(3, topology))
            {
                if (topology != 0 && _qmol == nullptr)
                {
                    if (!tolerate_query_features)
                        throw Error("bond topology is allowed only for queries");
                    // With tolerate_query_features the bond itself is kept and just its topology
                    // is dropped.
                    topology = 0;
                }
                s.tryInt(3, reactingCenter);
            }

            // A number outside the atom block would reach the molecule's pools as an
            // unused slot; it is the file's fault, and the message says so.
            _checkBondAtoms(i, first, second);

            int bond;
            if (_mol != nullptr)
                bond = _addPlainBond(first - 1, second - 1, type);
            else
            {
                // The query bond receives its direction at creation as well, but only for the
                // codes 1 and 6. The switch below then records the direction on the molecule for
                // both kinds of target.
                const int direction = stereo == 1 ? 1 : (stereo == 6 ? 2 : 0);
                bond = _qmol->addBond(first - 1, second - 1,
                                      QueryMolecule::createQueryMoleculeBond(type, topology, direction));
            }

            // Translates the stereo code of the file into the molecule's own direction number: 1
            // stays 1, 6 becomes 2 and 4 becomes 3. Code 3 is not a direction; it marks the bond
            // in _ignore_cistrans. Codes outside this set are errors, not silently treated as "no
            // stereo".
            switch (stereo)
            {
            case 0:
                break;
            case 1:
                _bmol->setBondDirection(bond, 1);
                break;
            case 6:
                _bmol->setBondDirection(bond, 2);
                break;
            case 4:
                _bmol->setBondDirection(bond, 3);
                break;
            case 3:
                _ignore_cistrans.at(bond) = 1;
                break;
            default:
                throw Error("unknown number for bond stereo: %d", stereo);
            }

            _bmol->reactingCenterArray.at(bond) = reactingCenter;
        }
    }

    // ---------------------------------------------------------------- property block

    void MolfileLoader::_readProperties2000()
    {
        // Number of 3D features still to come, or -1 until the first $3D line has announced it. It
        // lives outside the loop because the count and the features stand on separate lines.
        int features3d = -1;
        Array<char> line;

        while (!_scanner.isEOF())
        {
            // One property line per pass. Some entries span more lines: the alias text, the text
            // after a G line and the data lines of a 3D feature are taken from _scanner inside the
            // pass, so the next pass starts at a new entry.
            _scanner.readLine(line, false);
            if (line.size() == 0)
                continue;

            if (line[0] == 'A')
            {
                // The terminator turns the line into a C string for the scanner. The atom number
                // stands on this line and the alias text fills the next one.
                line.push(0);
                BufferScanner s(line.ptr());
                s.skip(1);
                const int atom = _readInt1(s);
                Array<char> alias;
                _scanner.readLine(alias, true);
                _preparePseudoAtomLabel(alias);
                const int type = _atom_types.at(atom - 1);
                // An element atom keeps its element and just gets the alias as extra text. For the
                // other types the alias becomes the atom's pseudo-atom name; in a query this
                // constraint is joined to the tree the atom already has.
                if (type == _ATOM_ELEMENT)
                    _bmol->setAlias(atom - 1, alias.ptr());
                else
                {
                    if (_mol != nullptr)
                        _mol->setPseudoAtom(atom - 1, alias.ptr());
                    else
                        _qmol->resetAtom(atom - 1,
                                         QAtom::und(_qmol->releaseAtom(atom - 1),
                                                    std::make_unique<QAtom>(QueryMolecule::OP_ATOM_PSEUDO, alias.ptr())));
                    // The new type matters at the end of the table: an "A" atom of a plain
                    // molecule that has been given an alias is no longer of type _ATOM_A, and
                    // _closeCtab2000 lets it pass.
                    _atom_types[atom - 1] = _ATOM_PSEUDO;
                }
                continue;
            }
            if (line[0] == 'G')
            {
                // The entry's text is on the following line. It has to be skipped here, or the
                // loop would take that text for a property line of its own.
                _scanner.skipLine();
                continue;
            }
            // A property line needs its tag; anything shorter carries nothing to read.
            if (line[0] != 'M' || line.size() < 6)
                continue;

            // Fields of a property line never reach into the next line: the line is read
            // whole and parsed with its own line feed at the end.
            line.push('\n');
            BufferScanner s(line);
            // Passes the "M" and two columns, so that the three-letter tag comes next. Every
            // reader below therefore starts right behind the tag, at column 7 of the line.
            s.skip(3);
            char tag[4] = {0, 0, 0, 0};
            s.read(3, tag);

            // The end tag leaves the loop without touching the lines after it, which belong to
            // whoever reads the scanner next, such as _readRGroups2000.
            if (isLabel(tag, "END"))
                break;
            else if (isLabel(tag, "CHG") || isLabel(tag, "RAD") || isLabel(tag, "ISO"))
            {
                // The three tags share one layout, a count followed by atom and value pairs, and
                // differ only in the property they set. The constraint type of the query molecule
                // is used as the selector for plain molecules too.
                const int kind = tag[0] == 'C' ? QueryMolecule::OP_ATOM_CHARGE
                                               : (tag[0] == 'R' ? QueryMolecule::OP_ATOM_RADICAL
                                                                : QueryMolecule::OP_ATOM_ISOTOPE);
                const int n = s.readIntFix(3);
                for (int k = 0; k < n; k++)
                {
                    const auto [atom, value] = _readAtomEntry2000(s);
                    if (_mol != nullptr)
                    {
                        if (kind == QueryMolecule::OP_ATOM_CHARGE)
                            _mol->setAtomCharge_Silent(atom, value);
                        else if (kind == QueryMolecule::OP_ATOM_RADICAL)
                            _mol->setAtomRadical(atom, value);
                        else
                            _mol->setAtomIsotope(atom, value);
                    }
                    else
                    {
                        // releaseAtom hands the tree over, and resetAtom has to give it back. The
                        // old constraint of this kind is removed first, because the line replaces
                        // the value from the atom block: und of the charges 1 and 2 could never
                        // match.
                        std::unique_ptr<QAtom> tree = _qmol->releaseAtom(atom);
                        tree->removeConstraints(kind);
                        _qmol->resetAtom(atom, QAtom::und(std::move(tree), std::make_unique<QAtom>(kind, value)));
                    }
                }
            }
            else if (isLabel(tag, "ALS"))
                _readAtomList2000(s);
            else if (isLabel(tag, "SUB"))
            {
                if (_qmol == nullptr)
                    throw Error("substitution counts are allowed only for queries");
                const int n = s.readIntFix(3);
                for (int k = 0; k < n; k++)
                {
                    const auto [atom, value] = _readAtomEntry2000(s);
                    std::unique_ptr<QAtom> leaf;
                    // Special values come first: -1 asks for no substituents at all, and -2
                    // freezes the number of bonds drawn at the atom, which is known by now since
                    // the bond block has been read. Otherwise 1 to 5 are exact counts, and 6 or
                    // more opens the range up to QUERY_RANGE_MAX. The value 0 falls through to the
                    // error.
                    if (value == -1)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, 0);
                    else if (value == -2)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN,
                                                       _qmol->getVertex(atom).degree());
                    else if (value >= 1 && value <= 5)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, value, value);
                    else if (value >= 6)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_SUBSTITUENTS, value, QUERY_RANGE_MAX);
                    else
                        throw Error("invalid SUB value: %d", value);
                    _qmol->resetAtom(atom, QAtom::und(_qmol->releaseAtom(atom), std::move(leaf)));
                }
            }
            else if (isLabel(tag, "RBC"))
            {
                // The continue belongs to the loop over lines, so the whole line is dropped when
                // query features are tolerated in a plain molecule.
                if (_skipsQueryFeature("ring bond count is allowed only for queries"))
                    continue;
                const int n = s.readIntFix(3);
                for (int k = 0; k < n; k++)
                {
                    const auto [atom, value] = _readAtomEntry2000(s);
                    std::unique_ptr<QAtom> leaf;
                    if (value == -1)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, 0);
                    else if (value == -2)
                    {
                        // "As drawn" counts the neighbours of the atom whose bond has topology 1
                        // in the query molecule, and stores that count as the constraint. An atom
                        // with three drawn bonds, two of them of that topology, gets the value 2.
                        int ringBonds = 0;
                        const Vertex& v = _qmol->getVertex(atom);
                        for (int j = v.neiBegin(); j != v.neiEnd(); j = v.neiNext(j))
                        {
                            if (_qmol->getEdgeTopology(v.neiEdge(j)) == 1)
                                ringBonds++;
                        }
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, ringBonds);
                    }
                    else if (value == 2 || value == 3)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, value, value);
                    else if (value >= 4)
                        leaf = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_RING_BONDS, value, QUERY_RANGE_MAX);
                    else
                        throw Error("ring bond count = %d makes no sense", value);
                    _qmol->resetAtom(atom, QAtom::und(_qmol->releaseAtom(atom), std::move(leaf)));
                }
            }
            else if (isLabel(tag, "UNS"))
            {
                if (_skipsQueryFeature("unaturated atoms are allowed only for queries"))
                    continue;
                const int n = s.readIntFix(3);
                for (int k = 0; k < n; k++)
                {
                    const auto [atom, value] = _readAtomEntry2000(s);
                    // The value is a switch: anything but 0 adds the constraint, and the 0 stored
                    // in the leaf is not taken from the file. An entry with value 0 leaves the
                    // atom unchanged.
                    if (value != 0)
                        _qmol->resetAtom(atom, QAtom::und(_qmol->releaseAtom(atom),
                                                          std::make_unique<QAtom>(QueryMolecule::OP_ATOM_UNSATURATION, 0)));
                }
            }
            else if (isLabel(tag, "$3D"))
            {
                // Continuation lines of a feature start with the same tag, so for a plain molecule
                // that tolerates query features each of them is dropped here in turn and none is
                // mistaken for another property.
                if (_skipsQueryFeature("3D features are allowed only for queries"))
                    continue;
                // The first $3D line holds just the number of features. Each later one seen here
                // opens a feature, whose remaining lines _read3dFeature2000 consumes itself. With
                // a count of 2, the counter goes to 1 and 0, and a third feature throws.
                if (features3d == -1)
                    features3d = s.readIntFix(3);
                else
                {
                    features3d--;
                    if (features3d < 0)
                        throw Error("3D feature unexpected");
                    _read3dFeature2000(s);
                }
            }
            else if (isLabel(tag, "AAL"))
            {
                s.skip(1);
                const int site = s.readIntFix(3) - 1;
                const int n = s.readIntFix(3);
                // This and the same call for the neighbour are made for the bounds check alone;
                // the result is not used. They stop a number outside the atom block before it
                // reaches the molecule.
                _atom_types.at(site);
                for (int k = 0; k < n; k++)
                {
                    s.skip(1);
                    const int neighbour = s.readIntFix(3) - 1;
                    s.skip(1);
                    // The order is written from 1 and stored from 0, like the atom numbers beside
                    // it.
                    const int order = s.readIntFix(3) - 1;
                    _atom_types.at(neighbour);
                    _bmol->setRSiteAttachmentOrder(site, neighbour, order);
                }
            }
            else if (isLabel(tag, "RGP"))
            {
                const int n = s.readIntFix(3);
                for (int k = 0; k < n; k++)
                {
                    const auto [atom, number] = _readAtomEntry2000(s);
                    _bmol->allowRGroupOnRSite(atom, number);
                }
            }
            else if (isLabel(tag, "LOG"))
            {
                // Passes over the count field unread: the line is taken as describing one R-group.
                // The fields behind it are three columns wide with a blank before each, and the
                // rest of the line is the occurrence text.
                s.skip(3);
                s.skip(1);
                const int number = s.readIntFix(3);
                s.skip(1);
                const int ifThen = s.readIntFix(3);
                s.skip(1);
                const int restH = s.readIntFix(3);
                s.skip(1);
                const std::string occurrence = restOfLine(s);
                // R-sites can name R-groups 1 to 32 only.
                if (number < 1 || number > 32)
                    throw Error("invalid R-group number: %d", number);
                RGroup& rgroup = _bmol->rgroups.getRGroup(number);
                // Clearing first means that a second LOG line for the same R-group replaces the
                // settings of the first. Members are not at stake in the root structure's table,
                // since _readRGroups2000 adds them from the structures that follow it.
                rgroup.clear();
                rgroup.if_then = ifThen;
                rgroup.rest_h = restH;
                rgroup.readOccurrence(occurrence.c_str());
            }
            else if (isLabel(tag, "APO"))
            {
                const int n = s.readIntFix(3);
                for (int k = 0; k < n; k++)
                {
                    auto [atom, value] = _readAtomEntry2000(s);
                    // The value is a set of bits, one for each attachment point: 1 is the first
                    // point, 2 the second and 3 both. The file may also write "both" as -1, which
                    // is mapped to 3 here.
                    if (value == -1)
                        value = 3;
                    // Besides skipping atoms without a point, this keeps negative values out of
                    // the loop below. Shifting a negative number right normally keeps its sign, so
                    // it would settle at -1 and the loop would not end.
                    if (value < 1)
                        continue;
                    // Bit 0 stands for attachment point 1, hence the + 1. For the value 2, bit 0
                    // is clear, bit 1 adds point 2 and the loop stops as nothing is left above it.
                    for (int bit = 0; (value >> bit) != 0; bit++)
                    {
                        if ((value >> bit) & 1)
                            _bmol->addAttachmentPoint(bit + 1, atom);
                    }
                }
            }
            else if (isLabel(tag, "MRV"))
                _readSmartsExtension2000(s);
            else if (isLabel(tag, "STY") || isLabel(tag, "SST") || isLabel(tag, "SLB") || isLabel(tag, "SPL") ||
                     isLabel(tag, "SBT") || isLabel(tag, "SAL") || isLabel(tag, "SBL") || isLabel(tag, "SDI") ||
                     isLabel(tag, "SDT") || isLabel(tag, "SDD") || isLabel(tag, "SCD") || isLabel(tag, "SED") ||
                     isLabel(tag, "SMT") || isLabel(tag, "SCL") || isLabel(tag, "SBV") || isLabel(tag, "SPA") ||
                     isLabel(tag, "SAP") || isLabel(tag, "SDS") || isLabel(tag, "SCN"))
                _readSGroupLine2000(tag, s);
        }
    }

    // Decides what happens to a line that only a query can hold. False means there is a query to
    // fill and the caller goes on; true means the caller must drop the line. In a plain molecule
    // that does not tolerate query features it throws the given message and does not return.
    bool MolfileLoader::_skipsQueryFeature(const char* error)
    {
        if (_qmol != nullptr)
            return false;
        if (tolerate_query_features)
            return true;
        throw Error("%s", error);
    }

    // Reads one " aaa vvv" pair, eight columns in all, and leaves the scanner at the next pair.
    // The atom comes back counted from 0 and checked against the atom block, the value as written:
    // "   3  -1" gives {2, -1}. Callers can use the atom as an index without a further check.
    std::pair<int, int> MolfileLoader::_readAtomEntry2000(Scanner& s)
    {
        s.skip(1);
        const int atom = s.readIntFix(3) - 1;
        s.skip(1);
        const int value = s.readIntFix(3);
        // A digit right after the field is the rest of a wider number: reading the field
        // alone would cut its digits silently.
        if (!s.isEOF() && std::isdigit(s.lookNext()))
            throw Error("property value has more digits than its 3-column field holds");
        _atom_types.at(atom);
        return {atom, value};
    }

    // Reads the atom number, the number of entries, the exclusion flag and then entries of four
    // columns each. The finished list is joined to the atom's present tree, so a charge or isotope
    // from the atom block stays in force beside it.
    void MolfileLoader::_readAtomList2000(Scanner& s)
    {
        if (_qmol == nullptr)
            throw Error("atom lists are allowed only for queries");

        s.skip(1);
        const int atom = s.readIntFix(3) - 1;
        const int n = s.readIntFix(3);
        s.skip(1);
        const char exclusion = s.readChar();
        s.skip(1);
        _atom_types.at(atom);

        std::unique_ptr<QAtom> list;
        for (int k = 0; k < n; k++)
        {
            char entry[5] = {0, 0, 0, 0, 0};
            int read = 0;
            // The last entry may be shorter than four columns when the line carries no trailing
            // blanks, so reading also stops at the line feed. An entry without a single character
            // means that the count promises more than the line holds.
            while (read < 4 && !s.isEOF() && s.lookNext() != '\n')
                entry[read++] = s.readChar();
            if (read == 0)
                throw Error("atom list: can not read element #%d", k);

            char symbol[5] = {0, 0, 0, 0, 0};
            int len = 0;
            // Cuts the entry at its first blank: "Cl  " gives "Cl". Four characters without a
            // blank are longer than a symbol can be and are reported as an error.
            while (len < read && entry[len] != ' ')
            {
                symbol[len] = entry[len];
                len++;
            }
            if (len == 4)
                throw Error("atom list: invalid element '%c%c%c%c'", symbol[0], symbol[1], symbol[2], symbol[3]);

            if (len == 1 && symbol[0] == 'A')
            {
                // "A" and "Q" are not elements but whole trees that are assigned to the list.
                // Beside other entries they would overwrite what had been collected, so they are
                // accepted only as the sole entry.
                if (n != 1)
                    throw Error("'A' inside atom list, if present, must be single");
                list = notElement(1);
            }
            else if (len == 1 && symbol[0] == 'Q')
            {
                if (n != 1)
                    throw Error("'Q' inside atom list, if present, must be single");
                list = andNotElements({1, 6});
            }
            else
                _appendQueryAtom(symbol, list);
        }
        // A count of zero leaves no tree to join, and the atom stays as it was.
        if (!list)
            return;
        // The flag negates the finished list as a whole, not its single entries: C and N marked
        // with T mean "neither carbon nor nitrogen".
        if (exclusion == 'T')
            list = QAtom::nicht(std::move(list));
        _qmol->resetAtom(atom, QAtom::und(_qmol->releaseAtom(atom), std::move(list)));
    }

    // Only the SMA subtag is handled: an atom number and a SMARTS text for that one atom. The text
    // is parsed into a molecule of its own, and the tree of its single atom is moved into the
    // query.
    void MolfileLoader::_readSmartsExtension2000(Scanner& s)
    {
        try
        {
            s.skip(1);
            char subtag[4] = {0, 0, 0, 0};
            s.read(3, subtag);
            if (!isLabel(subtag, "SMA"))
                return;
            if (_skipsQueryFeature("SMARTS notation allowed only for query molecules"))
                return;
            s.skip(1);
            const int atom = s.readIntFix(3) - 1;
            s.skip(1);
            const std::string smarts = restOfLine(s);
            _atom_types.at(atom);

            // The text is kept in a named string because the scanner gets a pointer to its
            // characters and reads them while the loader runs.
            BufferScanner smartsScanner(smarts.c_str());
            SmilesLoader loader(smartsScanner);
            QueryMolecule parsed;
            loader.loadSMARTS(parsed);
            if (parsed.vertexCount() != 1)
                throw Error("expected 1 atom in SMARTS expression, got %d", parsed.vertexCount());

            // The target atom is opened only now, after the SMARTS has been parsed and counted. A
            // scanner error swallowed below can thus not leave the atom without its tree.
            std::unique_ptr<QAtom> tree = _qmol->releaseAtom(atom);
            // The SMARTS states the element itself, so the element taken from the label must not
            // remain: a label C with the SMARTS [N,O] would otherwise match nothing. Other
            // constraints of the atom are kept.
            tree->removeConstraints(QueryMolecule::OP_ATOM_ELEMENT);
            _qmol->resetAtom(atom, QAtom::und(std::move(tree), parsed.releaseAtom(parsed.vertexBegin())));
        }
        catch (Scanner::Error&)
        {
            // A line too short for its fields, or a SMARTS text read past its end: the
            // extension is ignored.
        }
    }

    // ---------------------------------------------------------------- 3D features

    void MolfileLoader::_read3dFeature2000(Scanner& first)
    {
        using C = Molecule3dConstraints;
        // The rest of the opening line holds the feature code, a negative number that selects the
        // layout of the lines to follow. Those are read from _scanner and not from the scanner
        // passed in.
        const int code = first.readIntFix(3);

        // Ids 0..n-1 stand for the atoms; the features follow them.
        if (_qmol->constraints_3d.end() == 0)
            _qmol->constraints_3d.init();

        // Every further line of a feature: six unread characters ("M  $3D"), then fixed
        // fields. Ids are written 1-based.
        Array<char> buf;
        // All continuation lines go through the one buffer buf. The fields of a line must
        // therefore be read before nextLine is called again, directly or through readIds, as the
        // cases below do. The line feed is added for the same reason as in the property loop.
        auto nextLine = [&]() {
            _scanner.readLine(buf, false);
            buf.push('\n');
            auto s = std::make_unique<BufferScanner>(buf);
            s->skip(6);
            return s;
        };
        // The result can name an atom or an earlier feature, as both share one numbering. In a
        // molecule of 5 atoms, a written 6 becomes id 5, the first feature.
        auto readId = [](Scanner& s) { return s.readIntFix(3) - 1; };
        // Takes a new line and reads all ids from it, so the count has to come from the line
        // before.
        auto readIds = [&](int count, Array<int>& out) {
            auto line = nextLine();
            Scanner& s = *line;
            for (int k = 0; k < count; k++)
                out.push(readId(s));
        };
        // Written in degrees, kept in radians.
        auto readAngle = [](Scanner& s) {
            // The product is formed in double and narrowed to float once at the end. A written 90
            // becomes about 1.5708.
            return static_cast<float>(static_cast<double>(s.readFloatFix(10)) * 3.141592653589793 / 180.0);
        };
        auto readAngleLimits = [&](Scanner& s, C::AngleBase& c) {
            c.bottom = readAngle(s);
            c.top = readAngle(s);
        };
        auto readDistanceLimits = [](Scanner& s, C::DistanceBase& c) {
            c.bottom = s.readFloatFix(10);
            c.top = s.readFloatFix(10);
        };

        std::unique_ptr<C::Base> feature;
        // The cases follow one pattern: take a line, read its ids and numbers in column order, and
        // hand the object over to feature, which is added to the constraints after the switch.
        // Order within a case matters, since every read moves the same scanner.
        switch (code)
        {
        case -1: {
            auto c = std::make_unique<C::PointByDistance>();
            auto line = nextLine();
            Scanner& s = *line;
            c->begId = readId(s);
            c->endId = readId(s);
            c->distance = s.readFloatFix(10);
            feature = std::move(c);
            break;
        }
        case -2: {
            auto c = std::make_unique<C::PointByPercentage>();
            auto line = nextLine();
            Scanner& s = *line;
            c->begId = readId(s);
            c->endId = readId(s);
            c->percentage = s.readFloatFix(10);
            feature = std::move(c);
            break;
        }
        case -3: {
            auto c = std::make_unique<C::PointByNormale>();
            auto line = nextLine();
            Scanner& s = *line;
            c->orgId = readId(s);
            c->normId = readId(s);
            c->distance = s.readFloatFix(10);
            feature = std::move(c);
            break;
        }
        case -4: {
            auto c = std::make_unique<C::BestFitLine>();
            auto line = nextLine();
            Scanner& s = *line;
            const int n = s.readIntFix(3);
            c->maxDeviation = s.readFloatFix(10);
            // Two points are the least that fix a line, and the plane below needs three in the
            // same way. The count is tested before the line of ids is read.
            if (n < 2)
                throw Error("invalid points amount in M $3D-4 feature");
            readIds(n, c->pointIds);
            feature = std::move(c);
            break;
        }
        case -5: {
            auto c = std::make_unique<C::BestFitPlane>();
            auto line = nextLine();
            Scanner& s = *line;
            const int n = s.readIntFix(3);
            c->maxDeviation = s.readFloatFix(10);
            if (n < 3)
                throw Error("invalid points amount in M $3D-5 feature");
            readIds(n, c->pointIds);
            feature = std::move(c);
            break;
        }
        case -6: {
            auto c = std::make_unique<C::PlaneByPoint>();
            auto line = nextLine();
            Scanner& s = *line;
            c->pointId = readId(s);
            c->lineId = readId(s);
            feature = std::move(c);
            break;
        }
        case -7: {
            auto c = std::make_unique<C::Centroid>();
            auto line = nextLine();
            Scanner& s = *line;
            const int n = s.readIntFix(3);
            if (n < 1)
                throw Error("invalid amount of points for centroid: %d", n);
            readIds(n, c->pointIds);
            feature = std::move(c);
            break;
        }
        case -8: {
            auto c = std::make_unique<C::Normale>();
            auto line = nextLine();
            Scanner& s = *line;
            c->pointId = readId(s);
            c->planeId = readId(s);
            feature = std::move(c);
            break;
        }
        case -9: {
            auto c = std::make_unique<C::DistanceByPoints>();
            auto line = nextLine();
            Scanner& s = *line;
            c->begId = readId(s);
            c->endId = readId(s);
            readDistanceLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -10: {
            auto c = std::make_unique<C::DistanceByLine>();
            auto line = nextLine();
            Scanner& s = *line;
            c->pointId = readId(s);
            c->lineId = readId(s);
            readDistanceLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -11: {
            auto c = std::make_unique<C::DistanceByPlane>();
            auto line = nextLine();
            Scanner& s = *line;
            c->pointId = readId(s);
            c->planeId = readId(s);
            readDistanceLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -12: {
            auto c = std::make_unique<C::AngleByPoints>();
            auto line = nextLine();
            Scanner& s = *line;
            c->point1 = readId(s);
            c->point2 = readId(s);
            c->point3 = readId(s);
            readAngleLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -13: {
            auto c = std::make_unique<C::AngleByLines>();
            auto line = nextLine();
            Scanner& s = *line;
            c->line1 = readId(s);
            c->line2 = readId(s);
            readAngleLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -14: {
            auto c = std::make_unique<C::AngleByPlanes>();
            auto line = nextLine();
            Scanner& s = *line;
            c->plane1 = readId(s);
            c->plane2 = readId(s);
            readAngleLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -15: {
            auto c = std::make_unique<C::AngleDihedral>();
            auto line = nextLine();
            Scanner& s = *line;
            c->point1 = readId(s);
            c->point2 = readId(s);
            c->point3 = readId(s);
            c->point4 = readId(s);
            readAngleLimits(s, *c);
            feature = std::move(c);
            break;
        }
        case -16: {
            auto c = std::make_unique<C::ExclusionSphere>();
            auto line = nextLine();
            Scanner& s = *line;
            c->centerId = readId(s);
            c->allowUnconnected = s.readIntFix(3) != 0;
            const int n = s.readIntFix(3);
            c->radius = s.readFloatFix(10);
            // The line with the allowed atoms exists only when there are some. Reading it for a
            // count of zero would swallow the first line of the next entry.
            if (n > 0)
            {
                readIds(n, c->allowedAtoms);
                // Atom numbers, not ids: the matcher indexes its mapping with them.
                for (int k = 0; k < c->allowedAtoms.size(); k++)
                    _checkNumber("M  $3D", "atom", c->allowedAtoms[k] + 1, _atoms_num);
            }
            feature = std::move(c);
            break;
        }
        // Fixed atoms are not a constraint object. They go into fixed_atoms_3d, and the return
        // passes by the final add, so this feature takes up no id and does not shift those of the
        // features after it.
        case -17: {
            auto line = nextLine();
            Scanner& s = *line;
            const int n = s.readIntFix(3);
            Array<int> atoms;
            readIds(n < 0 ? 0 : n, atoms);
            for (int k = 0; k < atoms.size(); k++)
            {
                // _checkNumber gets the number as written in the file, counted from 1, while the
                // stored value counts from 0.
                _checkNumber("M  $3D", "atom", atoms[k] + 1, _atoms_num);
                _qmol->fixed_atoms_3d.push(atoms[k]);
            }
            return;
        }
        default:
            throw Error("unknown 3D feature in createFromMolfile: %d", code);
        }
        // Adding gives the feature its place in the shared numbering, so features must be added in
        // file order for later lines to refer to them correctly.
        _qmol->constraints_3d.add(std::move(feature));
    }

    // ---------------------------------------------------------------- S-group lines

    void MolfileLoader::_growSGroupMaps(int id)
    {
        if (id >= _sgroup_types.size())
        {
            _sgroup_types.expandFill(id + 1, -1);
            _sgroup_mapping.expandFill(id + 1, -1);
        }
    }

    // Handles one S-group line, first the tags that list several S-groups and then those that
    // describe a single one. File ids are free numbers, so every access goes through
    // _sgroup_mapping, which the STY line fills; STY must come before the other lines of the same
    // S-group.
    void MolfileLoader::_readSGroupLine2000(const char* tag, Scanner& s)
    {
        MoleculeSGroups& sgroups = _bmol->sgroups;

        // Entry-list lines: count, then (file id, value) pairs.
        if (isLabel(tag, "STY") || isLabel(tag, "SST") || isLabel(tag, "SLB") || isLabel(tag, "SPL") ||
            isLabel(tag, "SBT"))
        {
            const int n = s.readIntFix(3);
            for (int k = 0; k < n; k++)
            {
                s.skip(1);
                const int id = s.readIntFix(3);
                s.skip(1);
                if (isLabel(tag, "STY"))
                {
                    char name[4] = {0, 0, 0, 0};
                    s.read(3, name);
                    _growSGroupMaps(id);
                    // A bounds check, with the result unused. _growSGroupMaps reacts only to ids
                    // beyond the end, so a negative id arrives here without having changed the
                    // arrays.
                    _sgroup_types.at(id);
                    const int index = sgroups.addSGroup(name);
                    SGroup& group = sgroups.getSGroup(index);
                    group.id = id;
                    // The type is kept by file id so that later lines can test it before they cast
                    // the S-group to its class. If an id is declared twice, both entries point to
                    // the later S-group from then on.
                    _sgroup_types[id] = group.type;
                    _sgroup_mapping[id] = index;
                }
                else if (isLabel(tag, "SST"))
                {
                    char text[4] = {0, 0, 0, 0};
                    s.read(3, text);
                    SGroup& group = sgroups.getSGroup(_sgroup_mapping.at(id));
                    // The three known subtypes are numbered 1 to 3; other texts leave the subtype
                    // unset and raise no error.
                    if (isLabel(text, "ALT"))
                        group.subtype.set(1);
                    else if (isLabel(text, "RAN"))
                        group.subtype.set(2);
                    else if (isLabel(text, "BLO"))
                        group.subtype.set(3);
                }
                else
                {
                    const int value = s.readIntFix(3);
                    SGroup& group = sgroups.getSGroup(_sgroup_mapping.at(id));
                    if (isLabel(tag, "SLB"))
                        group.external_index = value;
                    else if (isLabel(tag, "SPL"))
                        group.parent_id.set(value);
                    else
                        group.bracket_style.set(value);
                }
            }
            return;
        }

        if (isLabel(tag, "SCN"))
        {
            const int n = s.readIntFix(3);
            for (int k = 0; k < n; k++)
            {
                s.skip(1);
                const int id = s.readIntFix(3);
                s.skip(1);
                char code[4] = {0, 0, 0, 0};
                s.read(3, code);
                // The codes have two letters in a field of three columns. In the last entry the
                // third column may be missing, and the line feed that ends the line is read in its
                // place; it is cut off here. In an earlier entry it means the line is shorter than
                // its count.
                if (code[2] == '\n')
                {
                    if (k < n - 1)
                        throw Error("Unexpected end of M SCN");
                    code[2] = 0;
                }
                // Connectivity exists only in repeating units, so entries for other types are read
                // past and ignored. The type test also makes the cast below valid. Only the first
                // two letters are compared, which lets "HT" and "HT " both give 2.
                if (_sgroup_types.at(id) == SGroup::SG_TYPE_SRU)
                {
                    RepeatingUnit& unit = static_cast<RepeatingUnit&>(sgroups.getSGroup(_sgroup_mapping[id]));
                    if (code[0] == 'H' && code[1] == 'H')
                        unit.connectivity.set(1);
                    else if (code[0] == 'H' && code[1] == 'T')
                        unit.connectivity.set(2);
                    else if (code[0] == 'E' && code[1] == 'U')
                        unit.connectivity.set(3);
                    else
                        throw Error("Undefined Sgroup connectivity: '%s'", code);
                }
            }
            return;
        }

        if (isLabel(tag, "SDS"))
        {
            s.skip(1);
            char kind[4] = {0, 0, 0, 0};
            s.read(3, kind);
            // EXP is the only kind handled. The S-groups it lists get display option 0 if they are
            // superatoms; others are passed over.
            if (!isLabel(kind, "EXP"))
                return;
            const int n = s.readIntFix(3);
            for (int k = 0; k < n; k++)
            {
                s.skip(1);
                const int id = s.readIntFix(3);
                if (_sgroup_types.at(id) == SGroup::SG_TYPE_SUP)
                    sgroups.getSGroup(_sgroup_mapping[id]).display_option.set(0);
            }
            return;
        }

        // Lines for one S-group: skip, file id, fields.
        s.skip(1);
        const int id = s.readIntFix(3);
        // The at() checks the id for both arrays, which have the same length, so the next line can
        // use plain indexing. An id that lies within the arrays but was never declared gives -1
        // for both values.
        const int type = _sgroup_types.at(id);
        const int index = _sgroup_mapping[id];

        if (isLabel(tag, "SAL") || isLabel(tag, "SBL") || isLabel(tag, "SPA"))
        {
            // Lines for an undeclared id are ignored here, before the index is used.
            if (index == -1)
                return;
            // Parent atoms are a field of multiple groups only; this test is what makes the cast
            // in the loop below valid.
            if (isLabel(tag, "SPA") && type != SGroup::SG_TYPE_MUL)
                return;
            SGroup& group = sgroups.getSGroup(index);
            const int n = s.readIntFix(3);
            const bool bonds = isLabel(tag, "SBL");
            const char* field = isLabel(tag, "SAL") ? "M  SAL" : (bonds ? "M  SBL" : "M  SPA");
            for (int k = 0; k < n; k++)
            {
                s.skip(1);
                const int number = s.readIntFix(3);
                // Numbers are checked against the counts line, bonds or atoms according to the
                // tag, while they are still counted from 1. The message then names the field and
                // the number the file contains.
                _checkNumber(field, bonds ? "bond" : "atom", number, bonds ? _bonds_num : _atoms_num);
                const int value = number - 1;
                if (isLabel(tag, "SAL"))
                    group.atoms.push(value);
                else if (isLabel(tag, "SBL"))
                    group.getBonds().push(value);
                else
                    static_cast<MultipleGroup&>(group).parent_atoms.push(value);
            }
        }
        else if (isLabel(tag, "SDI"))
        {
            if (index == -1)
                return;
            SGroup& group = sgroups.getSGroup(index);
            const int n = s.readIntFix(3);
            // A bracket is given by two points, thus four coordinates. Lines with another count
            // are ignored.
            if (n == 4)
            {
                // The coordinates are read one by one into variables because the order counts, and
                // before the bracket is pushed, so an unreadable number does not leave a
                // half-filled bracket in the S-group.
                const float x1 = _finiteCoordinate(readFreeFloat(s));
                const float y1 = _finiteCoordinate(readFreeFloat(s));
                const float x2 = _finiteCoordinate(readFreeFloat(s));
                const float y2 = _finiteCoordinate(readFreeFloat(s));
                Vec2f(&bracket)[2] = group.brackets.push();
                bracket[0].set(x1, y1);
                bracket[1].set(x2, y2);
            }
        }
        else if (isLabel(tag, "SDT") || isLabel(tag, "SDD") || isLabel(tag, "SCD") || isLabel(tag, "SED"))
        {
            // Only data S-groups hold these fields. The test also turns away ids that were never
            // declared, as their type is -1, before the index is used for the cast.
            if (type != SGroup::SG_TYPE_DAT)
                return;
            DataSGroup& data = static_cast<DataSGroup&>(sgroups.getSGroup(index));
            s.skip(1);
            if (isLabel(tag, "SDD"))
            {
                _readSGroupDisplay(s, data);
                return;
            }
            std::string text = restOfLine(s);
            if (isLabel(tag, "SDT"))
            {
                // Cuts one column range out of the description. A line may end early: a start
                // beyond its end gives an empty string, and substr shortens a range that is only
                // partly there.
                auto field = [&](size_t from, size_t width, bool trim) {
                    std::string part = from < text.size() ? text.substr(from, width) : std::string();
                    if (trim)
                        rtrim(part);
                    return part;
                };
                // The columns are counted from 0 after the blank behind the id: name 0 to 29, type
                // 30 and 31, info 32 to 51, query type 52 and 53, query operator 54 to 73. Of
                // these, only the type keeps its trailing blanks.
                setText(data.field_name, field(0, 30, true));
                setText(data.field_type, field(30, 2, false));
                setText(data.field_info, field(32, 20, true));
                setText(data.query_type, field(52, 2, true));
                setText(data.query_op, field(54, 20, true));
            }
            else if (isLabel(tag, "SCD"))
                appendText(data.field_data, text);
            else
            {
                // SCD adds a piece of a data line as it is, blanks included, and SED finishes the
                // line. "ab" from SCD and "c" from SED give "abc" and a line feed, so a following
                // SED starts a new line of the same data.
                rtrim(text);
                text.push_back('\n');
                appendText(data.field_data, text);
            }
        }
        else if (isLabel(tag, "SMT"))
        {
            s.skip(1);
            // The same tag has two meanings: for a multiple group it holds the multiplier as a
            // number, for other S-groups a text label.
            if (type == SGroup::SG_TYPE_MUL)
            {
                MultipleGroup& group = static_cast<MultipleGroup&>(sgroups.getSGroup(index));
                group.multiplier.set(_readInt(s));
                return;
            }
            SGroup& group = sgroups.getSGroup(index);
            std::string text = restOfLine(s);
            // Removes one pair of enclosing quotes, so "Ph" in quotes is stored as Ph. The length
            // test keeps a lone quote character, which is both front and back, from being taken
            // for a pair.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            setText(group.label, text);
        }
        else if (isLabel(tag, "SCL"))
        {
            if (type != SGroup::SG_TYPE_SUP)
                return;
            s.skip(1);
            setText(static_cast<Superatom&>(sgroups.getSGroup(index)).class_name, restOfLine(s));
        }
        else if (isLabel(tag, "SBV"))
        {
            if (type != SGroup::SG_TYPE_SUP)
                return;
            s.skip(1);
            const int number = s.readIntFix(3);
            _checkNumber("M  SBV", "bond", number, _bonds_num);
            const int bond = number - 1;
            // The bond number is checked and both components are read before the vector is added,
            // so that an error leaves no partly filled entry in the superatom.
            const float x = _finiteCoordinate(readFreeFloat(s));
            const float y = _finiteCoordinate(readFreeFloat(s));
            Superatom::_BondVector& vector = static_cast<Superatom&>(sgroups.getSGroup(index)).bond_vectors.push();
            vector.bond = bond;
            vector.dir.set(x, y);
        }
        else if (isLabel(tag, "SAP"))
        {
            if (type != SGroup::SG_TYPE_SUP)
                return;
            Superatom& sup = static_cast<Superatom&>(sgroups.getSGroup(index));
            const int n = s.readIntFix(3);
            for (int k = 0; k < n; k++)
            {
                s.skip(1);
                const int atomNumber = s.readIntFix(3);
                s.skip(1);
                const int leavingNumber = s.readIntFix(3);
                _checkNumber("M  SAP", "atom", atomNumber, _atoms_num);
                // 0: no leaving atom.
                if (leavingNumber != 0)
                    _checkNumber("M  SAP", "atom", leavingNumber, _atoms_num);
                const int atom = atomNumber - 1;
                const int leaving = leavingNumber - 1;
                s.skip(1);
                char name[3] = {0, 0, 0};
                s.read(2, name);
                Superatom::_AttachmentPoint& point = sup.attachment_points.at(sup.attachment_points.add());
                point.atom = atom;
                point.leaving_atom = leaving;
                point.id.clear();
                // The two columns of the name are stored as read, blanks included, and closed with
                // NUL, so the id array is three characters long.
                point.id.push(name[0]);
                point.id.push(name[1]);
                point.id.push(0);
            }
        }
    }

    // ---------------------------------------------------------------- end of the table

    void MolfileLoader::_closeCtab2000()
    {
        // Finishes what could not be decided line by line: the end of the data texts, leftover "A"
        // atoms and the links between S-groups.
        MoleculeSGroups& sgroups = _bmol->sgroups;
        for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
        {
            SGroup& group = sgroups.getSGroup(i);
            if (group.type != SGroup::SG_TYPE_DAT)
                continue;
            // Each SED line ended its text with a line feed, which separates lines but is not
            // wanted after the last one. It sits just before the NUL, at size - 2: "abc", line
            // feed, NUL has size 5, and index 3 is removed. A text that is nothing but one line
            // feed has size 2 and stays.
            Array<char>& data = static_cast<DataSGroup&>(group).field_data;
            if (data.size() > 2 && data.top() == 0 && data[data.size() - 2] == '\n')
                data.remove(data.size() - 2);
        }

        if (_mol != nullptr)
        {
            // This check has to wait until now, because an alias line can still turn an "A" atom
            // of a plain molecule into a pseudo-atom. Those that remain have no meaning outside a
            // query.
            for (int i = 0; i < _atom_types.size(); i++)
            {
                if (_atom_types[i] == _ATOM_A)
                    throw Error("'any' atoms are allowed only for queries");
            }
        }

        // Runs last, when all S-groups are in place and a parent can be found whether it was
        // declared before or after its child.
        _fillSGroupsParentIndices();
    }
}
