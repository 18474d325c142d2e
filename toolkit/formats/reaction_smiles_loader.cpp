/*
 * Reads a reaction SMILES or SMARTS in stages that depend on their order: the text is cut at its
 * two ">" signs, each part is loaded as one molecule, the "|" block is applied, and then the parts
 * are divided into reaction molecules. Numbers in the block run through reactants, agents and
 * products in turn, so they are reduced to a part and a position inside it. Stereo marks, radicals
 * and labels change the part molecules at once, while fragment groups and highlights are recorded
 * and take effect when the molecules are built. A non-null _qrxn selects the query branch
 * throughout.
 */
#include "formats/reaction_smiles_loader.h"

#include <cstring>

#include "base/buffer_scanner.h"
#include "base/cancellation_poll.h"
#include "base/container_errors.h"
#include "base/scanner.h"
#include "formats/smiles_extended_block_reader.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // Block numbers are refused above what an int holds instead of wrapping.
        constexpr long long MAX_NUMBER = 2147483647;

        bool isDigit(int c)
        {
            return c >= '0' && c <= '9';
        }
    }

    // Keeps a reference to the scanner, which must therefore outlive the loader.
    RSmilesLoader::RSmilesLoader(Scanner& scanner) : _scanner(scanner)
    {
    }

    // Defined here because the header only declares BaseMolecule, and destroying the unique_ptr
    // inside _Part needs the complete type.
    RSmilesLoader::~RSmilesLoader() = default;

    // Returns the LoaderOptions base sliced out of the loader, so flags declared in this class,
    // such as smarts_mode, are not part of the result.
    LoaderOptions RSmilesLoader::getOptions() const
    {
        return *this;
    }

    // Assigns through the base class operator because the loader's own assignment is deleted.
    // Fields outside the record, such as smarts_mode, keep their values.
    void RSmilesLoader::setOptions(const LoaderOptions& options)
    {
        LoaderOptions::operator=(options.only(OPTION_MEMBERS));
    }

    // Sets all three pointers on each call, so a loader used earlier for a query does not keep a
    // stale _qrxn. They must be set before _loadReaction(), which tests _qrxn to choose between
    // plain and query handling.
    void RSmilesLoader::loadReaction(Reaction& reaction)
    {
        _brxn = &reaction;
        _rxn = &reaction;
        _qrxn = nullptr;
        reaction.sourceFormat = smarts_mode ? 7 : 5;
        _loadReaction();
    }

    // The counterpart for queries. With _qrxn set, _readPart() casts the molecules made by the
    // reaction to QueryMolecule, and the ignorable mapping flags are stored as well.
    void RSmilesLoader::loadQueryReaction(QueryReaction& reaction)
    {
        _brxn = &reaction;
        _rxn = nullptr;
        _qrxn = &reaction;
        reaction.sourceFormat = smarts_mode ? 7 : 5;
        _loadReaction();
    }

    // Returns the part and rewrites index to the position within it. With counts 3, 0 and 2, index
    // 4 becomes 1 after the reactants, passes the empty agents, and ends as index 1 of part 2. An
    // index of 5 is out of range and throws.
    int RSmilesLoader::_selectGroup(int& index, int count0, int count1, int count2) const
    {
        int other = 0;
        return _selectGroupByPair(index, other, count0, count1, count2);
    }

    // The part is chosen by lead alone, and other is shifted by the same amounts without a range
    // check here. With counts 2, 0 and 3, the pair 2 and 4 gives part 2 with lead 0 and other 2.
    // Both numbers are thus taken as belonging to one part.
    int RSmilesLoader::_selectGroupByPair(int& lead, int& other, int count0, int count1, int count2) const
    {
        if (lead < count0)
            return 0;
        lead -= count0;
        other -= count0;
        if (lead < count1)
            return 1;
        lead -= count1;
        other -= count1;
        if (lead < count2)
            return 2;
        throw Error("RSmilesLoader::_selectGroup(): Index out of range");
    }

    // Uses the end of the index range, not the number of atoms, because block numbers are matched
    // with vertex indices. If the indices have gaps, the gaps count too, and _atomOf() refuses a
    // number that falls in one.
    int RSmilesLoader::_atomCount(int part) const
    {
        return _parts[part].mol->vertexEnd();
    }

    // Block numbers for bonds refer to positions in the bond list that the part's loader reports,
    // which need not equal edge indices, so the size of that list is the count.
    int RSmilesLoader::_bondCount(int part) const
    {
        return _parts[part].bondPositions.size();
    }

    // Changes atom in place from a reaction-level number to a vertex index of the returned
    // molecule. Callers must use the changed value with that molecule and pass a copy if they
    // still need the original.
    BaseMolecule& RSmilesLoader::_atomOf(int& atom)
    {
        BaseMolecule& mol = *_parts[_selectGroup(atom, _atomCount(0), _atomCount(1), _atomCount(2))].mol;
        if (!mol.hasVertex(atom))
            throw ArrayError("invalid index %d (size=%d)", atom, mol.vertexEnd());
        return mol;
    }

    // Takes two steps: the reaction-level number is reduced to a position in the part's bond list,
    // and that position is then replaced by the edge index stored there. The edge is checked
    // because the list may hold an entry that is no edge of the molecule.
    BaseMolecule& RSmilesLoader::_bondOf(int& bond)
    {
        _Part& part = _parts[_selectGroup(bond, _bondCount(0), _bondCount(1), _bondCount(2))];
        bond = part.bondPositions[bond];
        if (!part.mol->hasEdge(bond))
            throw ArrayError("invalid index %d (size=%d)", bond, part.mol->edgeEnd());
        return *part.mol;
    }

    // ---------------------------------------------------------------- the parts

    void RSmilesLoader::_loadReaction()
    {
        // Drops what an earlier load left behind. A part's molecule may have been moved into the
        // previous reaction, and its fragment groups end up as -1 once they are built.
        _brxn->clear();
        for (_Part& part : _parts)
        {
            part.mol.reset();
            part.aam.clear();
            part.ignorable.clear();
            part.bondPositions.clear();
            part.componentGroups.clear();
            part.fragmentGroup.clear();
            part.fragments = 0;
        }

        // The text is split into buffers before it is parsed, so that each part's loader meets the
        // end of its input where the part ends. Stopping the products at "|" also keeps the
        // reaction-level block away from the product loader, which would otherwise see it as part
        // of its own text.
        Array<char> reactants;
        Array<char> agents;
        Array<char> products;
        // The scanner fails at the end of input when a ">" is missing.
        for (char c; (c = _scanner.readChar()) != '>';)
            reactants.push(c);
        for (char c; (c = _scanner.readChar()) != '>';)
            agents.push(c);
        bool block = false;
        while (!_scanner.isEOF())
        {
            const char c = _scanner.readChar();
            if (c == '|')
            {
                block = true;
                break;
            }
            products.push(c);
        }

        _readPart(reactants, _parts[0], true, false);
        _readPart(agents, _parts[1], false, false);
        // Without a block the name follows the products in the same buffer, as in "CC>>CO name",
        // and is read there. With a block the name comes after the closing "|" and is read further
        // down.
        _readPart(products, _parts[2], true, !block);

        for (_Part& part : _parts)
        {
            // Must come before the block is read, since its "f:" field numbers these fragments.
            // For a query, the component groups found while loading take part in the count. Each
            // fragment starts as its own group: three fragments give 0, 1, 2.
            part.fragments = _qrxn != nullptr ? part.mol->countComponents(part.componentGroups)
                                              : part.mol->countComponents();
            part.fragmentGroup.clear();
            for (int i = 0; i < part.fragments; i++)
                part.fragmentGroup.push(i);
        }

        _atomHighlight.clear();
        // One flag per reaction-level atom number, and below one per bond number, so the block's
        // numbers index these arrays directly. The part and the final molecule are worked out
        // later from running offsets.
        _atomHighlight.expandFill(_atomCount(0) + _atomCount(1) + _atomCount(2), 0);
        _bondHighlight.clear();
        _bondHighlight.expandFill(_bondCount(0) + _bondCount(1) + _bondCount(2), 0);
        _highlighting = false;

        if (block)
        {
            _readBlock();
            _scanner.skipSpace();
            if (!_scanner.isEOF())
                _scanner.readLine(_brxn->name, true);
        }

        _buildMolecules();
    }

    // Loads one part through its own scanner and keeps, beside the molecule, what the later stages
    // need: atom mapping, ignorable flags, bond list positions and, for a query, component groups.
    // Agents get no ignorable array, so theirs stays empty and is read as zeros when molecules are
    // built.
    void RSmilesLoader::_readPart(const Array<char>& text, _Part& part, bool withIgnorable, bool readName)
    {
        BufferScanner scanner(text.ptr(), text.size());
        SmilesLoader loader(scanner);
        loader.ignorable_aam = withIgnorable ? &part.ignorable : nullptr;
        loader.inside_reaction = true;
        loader.smarts_mode = smarts_mode;
        loader.ignore_closing_bond_direction_mismatch = ignore_closing_bond_direction_mismatch;
        loader.ignore_cistrans_errors = ignore_cistrans_errors;
        // The options record carries only the members in OPTION_MEMBERS, which is why the flags
        // above are handed over one by one.
        loader.setOptions(getOptions());

        // Parts are read into recycled molecules of the reaction: a part of one fragment
        // then becomes its reaction molecule without a copy.
        part.mol = _brxn->makeMolecule();
        if (_qrxn != nullptr)
        {
            QueryMolecule& query = static_cast<QueryMolecule&>(*part.mol);
            loader.loadQueryMolecule(query);
            query.getComponentNeighbors(part.componentGroups);
        }
        else
            loader.loadMolecule(static_cast<Molecule&>(*part.mol));
        part.aam.copy(part.mol->getAAMArray());
        loader.getBondPositions(part.bondPositions);

        if (readName)
        {
            scanner.skipSpace();
            if (!scanner.isEOF())
                scanner.readLine(_brxn->name, true);
        }
    }

    // ---------------------------------------------------------------- the block

    int RSmilesLoader::_readNumber()
    {
        if (!isDigit(_scanner.lookNext()))
            return _scanner.readUnsigned(); // fails with the scanner's own message
        // The limit is tested after each digit, so the wider type itself cannot overflow: value is
        // at most 2147483647 before the next multiplication. 2147483647 is accepted and 2147483648
        // throws.
        long long value = 0;
        while (isDigit(_scanner.lookNext()))
        {
            value = value * 10 + (_scanner.readChar() - '0');
            if (value > MAX_NUMBER)
                throw Error("number is too large (more than %lld)", MAX_NUMBER);
        }
        return static_cast<int>(value);
    }

    // Calls handle as soon as each number is read, so the numbers before a bad one have already
    // been applied when an error is thrown. In "w:1,3,^1:0" the comma after 3 is consumed too, and
    // the list stops at "^", which is left for _readBlock().
    template <typename Handler> void RSmilesLoader::_readList(Handler handle)
    {
        while (isDigit(_scanner.lookNext()))
        {
            handle(_readNumber());
            if (_scanner.lookNext() == ',')
                _scanner.skip(1);
        }
    }

    // Dispatches on the first character of each field, and the field's reader consumes the rest.
    // The closing "|" is the only normal way out; without it, reading runs into the scanner's
    // failure at the end of input.
    void RSmilesLoader::_readBlock()
    {
        while (true)
        {
            const char c = _scanner.readChar();
            switch (c)
            {
            case '|':
                return;
            case 'w':
            case 'a':
            case 'o':
            case '&':
                _readAtomStereo(c);
                break;
            case '^':
                _readRadicals();
                break;
            case 'f':
                _readFragments();
                break;
            case '$':
                _readPseudoAtoms();
                break;
            case 'h':
                _readHighlighting();
                break;
            case 'c':
            case 't':
                _readRingCisTrans(c);
                break;
            default:
                // The "," between fields and the text of fields read only in molecules.
                break;
            }
        }
    }

    // Reads a field such as "&1:3,5", which puts atoms 3 and 5 into AND group 1. A group number is
    // read for "o" and "&" only; "w" and "a" go straight to the colon and use group 0.
    void RSmilesLoader::_readAtomStereo(char c)
    {
        int type = MoleculeStereocenters::ATOM_ANY;
        int group = 0;
        if (c == 'a')
            type = MoleculeStereocenters::ATOM_ABS;
        else if (c == 'o' || c == '&')
        {
            type = c == 'o' ? MoleculeStereocenters::ATOM_OR : MoleculeStereocenters::ATOM_AND;
            group = _readNumber();
        }
        if (_scanner.readChar() != ':')
            throw Error("colon expected after '%c'", c);

        // _atomOf() turns the handler's own copy of atom into an index within mol, so the calls
        // after it use the part's numbering.
        _readList([this, type, group](int atom) {
            BaseMolecule& mol = _atomOf(atom);
            // As in a molecule's block: an atom that cannot be a stereocentre is left out (a
            // centre made on it would be one that no other reader accepts), and a group may
            // name a centre whose mark the body could not carry.
            if (mol.stereocenters.exists(atom))
                mol.stereocenters.setType(atom, type, group);
            else if (mol.isPossibleStereocenter(atom))
            {
                mol.addStereocenters(atom, type, group, false);
                mol.stereocenters.setTetrahydral(atom, false);
            }
        });
    }

    void RSmilesLoader::_readRadicals()
    {
        const int digit = _scanner.readIntFix(1);
        int radical;
        // The digit in the text is not the stored value: 1 is kept as 2, 3 as 1 and 4 as 3. Other
        // digits, 2 among them, are refused.
        switch (digit)
        {
        case 1:
            radical = 2;
            break;
        case 3:
            radical = 1;
            break;
        case 4:
            radical = 3;
            break;
        default:
            throw Error("unsupported radical number: %d", digit);
        }
        if (_scanner.readChar() != ':')
            throw Error("colon expected after radical number");
        _readList([this, radical](int atom) {
            BaseMolecule& mol = _atomOf(atom);
            if (mol.isQueryMolecule())
            {
                QueryMolecule& query = mol.asQueryMolecule();
                // The atom's existing condition tree is taken out, joined by AND with the radical
                // condition and put back, so the constraints read from the body still hold.
                std::unique_ptr<QueryMolecule::Atom> tree = query.releaseAtom(atom);
                query.resetAtom(atom, QueryMolecule::Atom::und(std::move(tree),
                                                               std::make_unique<QueryMolecule::Atom>(
                                                                   QueryMolecule::OP_ATOM_RADICAL, radical)));
            }
            else
                mol.asMolecule().setAtomRadical(atom, radical);
        });
    }

    // Each number after a "." joins the fragment of the first number. With three reactant
    // fragments, "f:0.2" sets the group of fragment 2 to 0, giving groups 0, 1, 0 and later two
    // molecules. Numbers count fragments over all parts, and a number without a "." changes
    // nothing.
    void RSmilesLoader::_readFragments()
    {
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'f'");
        const int f0 = _parts[0].fragments, f1 = _parts[1].fragments, f2 = _parts[2].fragments;
        while (isDigit(_scanner.lookNext()))
        {
            const int first = _readNumber();
            while (_scanner.lookNext() == '.')
            {
                _scanner.skip(1);
                // Both values are set afresh for each pair because the selection rewrites them in
                // place, while first must stay a reaction-level number for the next ".".
                int lead = first;
                int other = _readNumber();
                Array<int>& groups = _parts[_selectGroupByPair(lead, other, f0, f1, f2)].fragmentGroup;
                groups.at(other) = lead;
            }
            if (_scanner.lookNext() == ',')
                _scanner.skip(1);
        }
    }

    void RSmilesLoader::_readPseudoAtoms()
    {
        // Looks ahead for "_AV:" and returns to the saved position in either case, so an ordinary
        // label that begins with "_" is still read from its first character.
        if (_scanner.lookNext() == '_')
        {
            const long long pos = _scanner.tell();
            char head[4];
            const bool values = _scanner.readCharsFlexible(4, head) == 4 && std::memcmp(head, "_AV:", 4) == 0;
            _scanner.seek(pos, SEEK_SET);
            if (values)
            {
                // Atom values are not kept.
                _scanner.skipUntil("$");
                if (_scanner.isEOF())
                    throw Error("end of input while reading $...$ block");
                _scanner.skip(1);
                return;
            }
        }

        const int total = _atomCount(0) + _atomCount(1) + _atomCount(2);
        Array<char> label;
        bool fieldEnds = total == 0;
        // Labels are matched to atoms by position over all parts, and an empty one leaves its atom
        // alone. For three atoms, "$A;;B$" labels atoms 0 and 2. A "$" that comes before the last
        // atom's label is an error, while a ";" after that label leaves fieldEnds false.
        for (int i = 0; i < total && !fieldEnds; i++)
        {
            label.clear();
            while (true)
            {
                if (_scanner.isEOF())
                    throw Error("end of input while reading $...$ block");
                const char c = _scanner.readChar();
                if (c == ';')
                    break;
                if (c == '$')
                {
                    if (i != total - 1)
                        throw Error("only %d atoms found in pseudo-atoms $...$ block", i + 1);
                    fieldEnds = true;
                    break;
                }
                label.push(c);
            }
            if (label.size() == 0)
                continue;
            label.push(0);
            // A copy is passed because _atomOf() rewrites its argument, and i must go on counting
            // over the whole reaction.
            int atom = i;
            BaseMolecule& mol = _atomOf(atom);
            SmilesExtendedBlockReader labels(_scanner, mol);
            labels.applyLabel(atom, label.ptr());
        }
        if (!fieldEnds)
        {
            // Labels beyond the last atom name nothing; the field still ends at its "$".
            _scanner.skipUntil("$");
            if (_scanner.isEOF())
                throw Error("end of input while reading $...$ block");
            _scanner.skip(1);
        }
    }

    // Only records flags, because the block is read before the reaction molecules exist. For
    // "ha:0,2" the atom flags 0 and 2 are set, and for "hb:" the numbers are bond list positions.
    // Both are carried over when the molecules are built.
    void RSmilesLoader::_readHighlighting()
    {
        const char kind = _scanner.readChar();
        if (kind != 'a' && kind != 'b')
            throw Error("expected 'a' or 'b' after 'h', got '%c'", kind);
        if (_scanner.readChar() != ':')
            throw Error("colon expected after 'h%c'", kind);
        Array<int>& flags = kind == 'a' ? _atomHighlight : _bondHighlight;
        _readList([&flags](int n) { flags.at(n) = 1; });
        _highlighting = true;
    }

    // The numbers are bond list positions, which _bondOf() turns into edge indices before the "c"
    // or "t" mark is applied to the part's molecule.
    void RSmilesLoader::_readRingCisTrans(char c)
    {
        if (_scanner.readChar() != ':')
            throw Error("colon expected after '%c'", c);
        _readList([this, c](int bond) {
            BaseMolecule& mol = _bondOf(bond);
            SmilesExtendedBlockReader::applyRingCisTrans(mol, bond, c, ignore_cistrans_errors);
        });
    }

    // ---------------------------------------------------------------- molecules

    void RSmilesLoader::_buildMolecules()
    {
        int atomOffset = 0;
        int bondOffset = 0;
        Array<int> vertices;
        Array<int> mapping;
        Array<int> aam;
        Array<int> ignorable;
        Array<int> atomFlags;
        Array<int> bondFlags;
        // Each fragment walks the whole part: the poll counts that walk.
        CancellationPoll cancellation;

        for (int p = 0; p < 3; p++)
        {
            _Part& part = _parts[p];
            const int side = p == 0 ? BaseReaction::REACTANT : (p == 1 ? BaseReaction::CATALYST : BaseReaction::PRODUCT);
            // Both counts are taken before _takeWholePart(), which may move the molecule out of
            // the part; _atomCount() would then dereference a null pointer.
            const int atoms = _atomCount(p);
            const int bonds = _bondCount(p);
            if (_takeWholePart(part, side, atomOffset, bondOffset))
            {
                atomOffset += atoms;
                bondOffset += bonds;
                continue;
            }
            BaseMolecule& source = *part.mol;
            // The components of a query are counted again with the same groups, so that the
            // decomposition read next numbers fragments as fragmentGroup does.
            if (_qrxn != nullptr)
                source.countComponents(part.componentGroups);
            const Array<int>& decomposition = source.getDecomposition();
            // Bond-list position of every molecule bond, for the bond flags.
            Array<int> bondPosition;
            // The inverse of bondPositions; -1 marks an edge that has no place in the bond list
            // and so cannot be highlighted.
            bondPosition.expandFill(source.edgeEnd(), -1);
            for (int k = 0; k < part.bondPositions.size(); k++)
                if (part.bondPositions[k] >= 0 && part.bondPositions[k] < source.edgeEnd())
                    bondPosition[part.bondPositions[k]] = k;

            for (int c = 0; c < part.fragments; c++)
            {
                const int group = part.fragmentGroup[c];
                if (group == -1)
                    continue;
                // The cost passed to the poll grows with the part: 1000 separate atoms mean 1000
                // walks over 1000 vertices, so a long load can be stopped between fragments.
                if (cancellation.cancelled(source.vertexEnd() + part.fragments))
                    throw Error("loading has been cancelled: %s", cancellation.message());
                std::unique_ptr<BaseMolecule> acc = source.neu();
                aam.clear();
                ignorable.clear();
                atomFlags.clear();
                bondFlags.clear();

                // A group is collected at its lowest fragment.
                for (int j = c; j < part.fragments; j++)
                {
                    if (part.fragmentGroup[j] != group)
                        continue;
                    // Marks the fragment as done, so the outer loop skips it when it gets there.
                    // With groups 0, 1, 0 the first pass takes fragments 0 and 2, the second takes
                    // 1, and the third finds -1.
                    part.fragmentGroup[j] = -1;
                    vertices.clear();
                    for (int v = source.vertexBegin(); v != source.vertexEnd(); v = source.vertexNext(v))
                        if (decomposition[v] == j)
                            vertices.push(v);
                    acc->mergeWithSubmolecule(source, vertices, nullptr, &mapping);
                    // These arrays follow the numbering of acc and grow with each merged fragment,
                    // so the values of fragments merged earlier must survive the call. New entries
                    // start at 0.
                    aam.expandFill(acc->vertexEnd(), 0);
                    ignorable.expandFill(acc->vertexEnd(), 0);
                    atomFlags.expandFill(acc->vertexEnd(), 0);
                    for (int k = 0; k < vertices.size(); k++)
                    {
                        const int v = vertices[k];
                        const int target = mapping[v];
                        aam[target] = v < part.aam.size() ? part.aam[v] : 0;
                        ignorable[target] = v < part.ignorable.size() ? part.ignorable[v] : 0;
                        atomFlags[target] = _atomHighlight[atomOffset + v];
                    }
                    bondFlags.expandFill(acc->edgeEnd(), 0);
                    for (int e = source.edgeBegin(); e != source.edgeEnd(); e = source.edgeNext(e))
                    {
                        const Edge& edge = source.getEdge(e);
                        // mapping was filled for the vertices of fragment j, so edges of other
                        // fragments must be left out before it is used.
                        if (decomposition[edge.beg] != j || decomposition[edge.end] != j)
                            continue;
                        // The edge is looked up by its mapped ends because merging may give it
                        // another index than it had in the part.
                        const int target = acc->findEdgeIndex(mapping[edge.beg], mapping[edge.end]);
                        if (target < 0)
                            throw Error("internal: can not find edge");
                        if (bondPosition[e] >= 0)
                            bondFlags[target] = _bondHighlight[bondOffset + bondPosition[e]];
                    }
                }

                int index;
                if (p == 0)
                    index = _brxn->addReactantCopy(*acc, nullptr, nullptr);
                else if (p == 1)
                    index = _brxn->addCatalystCopy(*acc, nullptr, nullptr);
                else
                    index = _brxn->addProductCopy(*acc, nullptr, nullptr);

                // The arrays are in the numbering of acc and are applied to the copy by index, so
                // this relies on the copy keeping that numbering. Highlights are set on the
                // reaction's molecule, as acc is discarded.
                _brxn->getAAMArray(index).copy(aam);
                if (_qrxn != nullptr)
                    _qrxn->getIgnorableAAMArray(index).copy(ignorable);
                if (_highlighting)
                {
                    BaseMolecule& mol = _brxn->getBaseMolecule(index);
                    for (int k = 0; k < atomFlags.size(); k++)
                        if (atomFlags[k] != 0)
                            mol.highlightAtom(k);
                    for (int k = 0; k < bondFlags.size(); k++)
                        if (bondFlags[k] != 0)
                            mol.highlightBond(k);
                }
            }
            atomOffset += atoms;
            bondOffset += bonds;
        }
    }

    // Returns false without changing anything when the part has several fragments or gaps in its
    // indices, and the caller then builds by copying. On success the molecule has moved to the
    // reaction and part.mol is null.
    bool RSmilesLoader::_takeWholePart(_Part& part, int side, int atomOffset, int bondOffset)
    {
        // A part of one fragment with dense indices becomes its reaction molecule as it is:
        // the copy would give the same molecule with the same indices.
        BaseMolecule& source = *part.mol;
        // An end index equal to the count means that no index is unused, so the part's numbering
        // can serve unchanged for the mapping, ignorable and highlight arrays.
        if (part.fragments != 1 || part.fragmentGroup[0] == -1 || source.vertexEnd() != source.vertexCount() ||
            source.edgeEnd() != source.edgeCount())
            return false;
        part.fragmentGroup[0] = -1;

        Array<int> bondFlags;
        bondFlags.expandFill(source.edgeEnd(), 0);
        for (int k = 0; k < part.bondPositions.size(); k++)
        {
            const int e = part.bondPositions[k];
            if (e >= 0 && e < source.edgeEnd())
                bondFlags[e] = _bondHighlight[bondOffset + k];
        }
        // Clears what the part's own load may have set, as on the copying path, where the molecule
        // starts out new from neu().
        source.sourceFormat = 0;
        source.name.clear();
        const int index = _brxn->addMolecule(side, std::move(part.mol));
        BaseMolecule& mol = _brxn->getBaseMolecule(index);

        Array<int>& aam = _brxn->getAAMArray(index);
        aam.clear();
        aam.expandFill(mol.vertexEnd(), 0);
        // Atoms beyond the saved mapping get 0, the same fallback as on the copying path.
        for (int v = 0; v < mol.vertexEnd(); v++)
            aam[v] = v < part.aam.size() ? part.aam[v] : 0;
        if (_qrxn != nullptr)
        {
            Array<int>& ignorable = _qrxn->getIgnorableAAMArray(index);
            ignorable.clear();
            ignorable.expandFill(mol.vertexEnd(), 0);
            for (int v = 0; v < mol.vertexEnd(); v++)
                ignorable[v] = v < part.ignorable.size() ? part.ignorable[v] : 0;
        }
        if (_highlighting)
        {
            for (int v = 0; v < mol.vertexEnd(); v++)
                if (_atomHighlight[atomOffset + v] != 0)
                    mol.highlightAtom(v);
            for (int e = 0; e < bondFlags.size(); e++)
                if (bondFlags[e] != 0)
                    mol.highlightBond(e);
        }
        return true;
    }
}
