// MolfileLoader: entry points, header and counts line, per-table initialisation, the
// helpers shared by the V2000 and V3000 readers, and the post-load step.
#include "formats/molfile_loader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/buffer_scanner.h"
#include "base/scanner.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cip_calculator.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace
    {
        // Upper bound of the open query ranges ("n or more").
        constexpr int QUERY_RANGE_MAX = 100;

        // array becomes n zeros.
        void zeroFill(Array<int>& array, int n)
        {
            // Every element is rewritten, not only those added by growing, so values left by a
            // record read earlier with the same loader cannot show through. For n = 0 the array
            // ends up empty and its pointer is not used.
            array.clear();
            array.resize(n);
            if (n > 0)
                std::memset(array.ptr(), 0, sizeof(int) * static_cast<size_t>(n));
        }
    }

    // No target exists yet: the three molecule pointers stay null until an entry point sets them.
    // From then on _bmol is the molecule being filled and exactly one of _mol and _qmol is
    // non-null, which is how later code chooses between plain and query behaviour.
    MolfileLoader::MolfileLoader(Scanner& scanner, MonomerTemplateLibrary* library)
        : abs_stereo_override(0), _scanner(scanner), _monomer_library(library), _rgfile(false), _v2000(true),
          _atoms_num(0), _bonds_num(0), _chiral(false), _max_template_id(0), _disable_sgroups_conversion(false),
          _bmol(nullptr), _mol(nullptr), _qmol(nullptr)
    {
    }

    MolfileLoader::~MolfileLoader() = default;

    // Returns a copy of the LoaderOptions base part of this loader, so changing the result does
    // not affect the loader.
    LoaderOptions MolfileLoader::getOptions() const
    {
        return *this;
    }

    // Cancellation is reported as an ordinary Error, so it unwinds the load just as malformed
    // input does and the target molecule may be left partly filled.
    void MolfileLoader::_pollCancellation()
    {
        if (_cancellation.cancelled())
            throw Error("loading has been cancelled: %s", _cancellation.message());
    }

    // The explicit call to the base assignment replaces the option fields alone; the scanner, the
    // current target and the state of the record being read stay as they are.
    void MolfileLoader::setOptions(const LoaderOptions& options)
    {
        LoaderOptions::operator=(options);
    }

    // The stereo override and the monomer library are members of the loader itself, outside
    // LoaderOptions, so setOptions does not carry them and they are copied one by one. A new
    // setting declared outside LoaderOptions needs its own line here.
    void MolfileLoader::copyProperties(const MolfileLoader& other)
    {
        setOptions(other.getOptions());
        abs_stereo_override = other.abs_stereo_override;
        _monomer_library = other._monomer_library;
    }

    // ---------------------------------------------------------------- entry points

    void MolfileLoader::loadMolecule(Molecule& mol)
    {
        // The target is emptied and all per-record state reset before reading, so one loader can
        // take several records in turn. The valence settings go in before _loadMolecule, so they
        // already hold while atoms and bonds are being added.
        mol.clear();
        _bmol = &mol;
        _mol = &mol;
        _qmol = nullptr;
        _max_template_id = 0;
        // The flag belongs to one input: a reader reused for the next record must not
        // take a plain Molfile for an RG-file.
        _rgfile = false;
        mol.setIgnoreBadValenceFlag(ignore_bad_valence);
        mol.setValenceMode(valence_mode);
        _loadMolecule();
        if (skip_3d_stereocenters)
            return;
        // Reaching this point with no centres means that neither wedges, parities nor stated
        // stereo types produced one, so the coordinates may define them all. Otherwise the
        // coordinates only add to what is there.
        if (mol.stereocenters.size() == 0)
        {
            mol.stereocenters.buildFrom3dCoordinates(mol, stereocenters_options);
            return;
        }
        // Wedges on some centres of a 3D structure leave the others defined by their
        // coordinates; those join the drawn centres' stereo type as the post-load gave it.
        Array<int> added;
        mol.stereocenters.addFrom3dCoordinates(mol, stereocenters_options, added);
        for (int k = 0; k < added.size(); k++)
        {
            // This repeats the choice _postLoad makes for wedge centres, because these atoms were
            // added after it ran. The override wins; without it an unset chiral flag puts them
            // into AND group 1; with the flag set they keep the type they were added with.
            if (abs_stereo_override != 0)
                mol.stereocenters.setType(added[k], abs_stereo_override, 1);
            else if (!_chiral)
                mol.stereocenters.setType(added[k], MoleculeStereocenters::ATOM_AND, 1);
        }
    }

    void MolfileLoader::loadQueryMolecule(QueryMolecule& mol)
    {
        mol.clear();
        _bmol = &mol;
        _mol = nullptr;
        _qmol = &mol;
        _max_template_id = 0;
        _rgfile = false;
        _loadMolecule();
        // Coordinates are consulted only when the drawing gave no centre at all; unlike the plain
        // load, a query with some centres gets no further ones from 3D, and skip_3d_stereocenters
        // is not looked at here.
        if (mol.stereocenters.size() == 0)
            mol.stereocenters.buildFrom3dCoordinates(mol, stereocenters_options);
    }

    void MolfileLoader::loadMolBlock3000(Molecule& mol)
    {
        // A bare block has no header or counts line, and the molecule is not cleared, so atoms
        // already in it survive. That is why _postLoad widens its working arrays to the molecule's
        // real size.
        _bmol = &mol;
        _mol = &mol;
        _qmol = nullptr;
        _rgfile = false;
        _readCtab3000();
        _readRGroups3000();
        _readTGroups3000();
        // The end of the block is checked before _postLoad, so a block that stops at the wrong
        // place is reported as such and not as some later stereo error.
        _checkEndOfMolBlock3000();
        _postLoad();
    }

    void MolfileLoader::loadQueryMolBlock3000(QueryMolecule& mol)
    {
        _bmol = &mol;
        _mol = nullptr;
        _qmol = &mol;
        _rgfile = false;
        _readCtab3000();
        _readRGroups3000();
        _readTGroups3000();
        _checkEndOfMolBlock3000();
        _postLoad();
    }

    void MolfileLoader::_loadMolecule()
    {
        // The order is fixed: the header decides _rgfile, the counts line decides _v2000, and both
        // select the readers below. _postLoad comes last because it needs the complete atom, bond
        // and S-group tables.
        _readHeader();
        _readCtabHeader();

        if (_v2000)
        {
            _readCtab2000();
            if (_rgfile)
                _readRGroups2000();
        }
        else
        {
            _readCtab3000();
            _readRGroups3000();
            _readTGroups3000();

            // The line is only peeked at: the scanner goes back to its start, so "M  END" is still
            // there for whoever reads the input next.
            const long long pos = _scanner.tell();
            Array<char> line;
            _scanner.readLine(line, true);
            if (std::strncmp(line.ptr(), "M  END", 6) != 0)
                throw Error("unexpected string in molecule: %s", line.ptr());
            _scanner.seek(pos, SEEK_SET);
        }

        _postLoad();
    }

    void MolfileLoader::_readHeader()
    {
        // An RG-file begins with its "$MDL" line; a molecule name may begin with "$" too
        // ("$RDFILE 1") and then the file is a plain Molfile.
        if (_scanner.startsWith("$MDL"))
        {
            // The three skipped lines are "$MDL", "$MOL" and "$HDR"; after them comes the same
            // three-line header as in a plain Molfile. The two lines skipped at the end of the
            // method are "$END HDR" and "$CTAB", which leaves the scanner on the counts line in
            // both cases.
            _rgfile = true;
            _scanner.skipLine();
            _scanner.skipLine();
            _scanner.skipLine();
        }

        Array<char> name;
        _scanner.readLine(name, true);
        // A UTF-8 byte order mark would otherwise become part of the molecule name. The casts
        // matter where char is signed: there the byte 0xEF reads as a negative number and would
        // never equal the constant.
        if (name.size() >= 3 && static_cast<unsigned char>(name[0]) == 0xEF &&
            static_cast<unsigned char>(name[1]) == 0xBB && static_cast<unsigned char>(name[2]) == 0xBF)
            name.remove(0, 3);
        _bmol->name.copy(name);

        // Program/date line and comment line: nothing of them is kept, but the input must
        // hold them.
        Array<char> skipped;
        _scanner.readLine(skipped, false);
        _scanner.readLine(skipped, false);
        if (_rgfile)
        {
            _scanner.skipLine();
            _scanner.skipLine();
        }
    }

    void MolfileLoader::_readCtabHeader()
    {
        // The counts line is read by fixed columns, not by separators. Counted from 0, atoms are
        // in columns 0-2, bonds in 3-5, the chiral flag in 12-14 and the version in 34-38, so a
        // full line has at least 39 characters. With "100120" at the front this gives 100 atoms
        // and 120 bonds.
        Array<char> line;
        _scanner.readLine(line, false);
        BufferScanner strscan(line);

        _atoms_num = strscan.readIntFix(3);
        _bonds_num = strscan.readIntFix(3);

        // A short or malformed tail is tolerated: the table is then V2000 and the chiral
        // flag stays as the molecule had it.
        bool tailRead = false;
        int chiral = 0;
        char version[6] = {0, 0, 0, 0, 0, 0};
        try
        {
            // Any failure in these steps leaves tailRead false, so a chiral value that was read
            // before the line ran out is dropped as well. The flag and the version are accepted
            // together or not at all.
            strscan.skip(6);
            chiral = strscan.readIntFix(3);
            strscan.skip(19);
            strscan.read(5, version);
            tailRead = true;
        }
        catch (Scanner::Error&)
        {
        }

        if (tailRead)
        {
            char upper[6];
            for (int i = 0; i < 5; i++)
                upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(version[i])));
            // The comparison ignores case, and five blanks count as V2000. The error message shows
            // the text as it was in the input.
            upper[5] = 0;
            if (std::strcmp(upper, "V2000") == 0 || std::strcmp(upper, "     ") == 0)
                _v2000 = true;
            else if (std::strcmp(upper, "V3000") == 0)
                _v2000 = false;
            else
                throw Error("bad molfile version : %s", version);
            _bmol->setChiralFlag(chiral);
            _chiral = chiral != 0;
        }
        else
        {
            _v2000 = true;
            _chiral = false;
        }

        // This comes after both branches so that the option wins over a 0 in the file. It changes
        // only how this loader types the centres; the flag stored in the molecule stays the one
        // that was read.
        if (assume_chiral_flag)
            _chiral = true;

        if (_v2000)
        {
            // Every atom line holds at least 32 characters and every bond line 9; counts
            // that the rest of the input cannot hold are refused before anything is sized.
            if (_atoms_num < 0 || _bonds_num < 0)
                throw Error("invalid counts line: %d atoms, %d bonds", _atoms_num, _bonds_num);
            // For 12 atoms and 11 bonds the input must still hold 32 * 12 + 9 * 11 = 483 bytes.
            // The LL constants make the sum 64-bit, and a negative remainder skips the test.
            const long long rest = _scanner.length() - _scanner.tell();
            if (rest >= 0 && 32LL * _atoms_num + 9LL * _bonds_num > rest)
                throw Error("counts line announces %d atoms and %d bonds, more than the input holds", _atoms_num,
                            _bonds_num);
        }
    }

    void MolfileLoader::_checkEndOfMolBlock3000()
    {
        // Accepted are any V3000 "END" line, which closes an enclosing block, and the start of
        // another connection table. The line is left unread for the caller, since the scanner is
        // put back.
        const long long pos = _scanner.tell();
        Array<char> line;
        _scanner.readLine(line, true);
        if (std::strncmp(line.ptr(), "M  V30 END ", 11) != 0 && std::strncmp(line.ptr(), "M  V30 BEGIN CT", 15) != 0)
            throw Error("unexpected string in reaction: %s", line.ptr());
        _scanner.seek(pos, SEEK_SET);
    }

    void MolfileLoader::_init()
    {
        // The arrays below are sized by these counts, so both must be set before this call. The
        // checks stand here too because _readCtabHeader applies its own only to V2000 tables.
        if (_atoms_num < 0 || _bonds_num < 0)
            throw Error("invalid counts line: %d atoms, %d bonds", _atoms_num, _bonds_num);
        // Each atom and bond takes at least one byte of input; larger counts cannot be
        // honest and would only make the arrays below huge.
        const long long rest = _scanner.length() - _scanner.tell();
        // One operand is widened before the addition, so two large counts cannot overflow int and
        // slip under the limit.
        if (rest >= 0 && static_cast<long long>(_atoms_num) + _bonds_num > rest)
            throw Error("counts line announces %d atoms and %d bonds, more than the input holds", _atoms_num,
                        _bonds_num);

        // These start empty instead of zero-filled, so _hcount may be shorter than the atom count.
        // Code that walks the atoms has to test its size as well, as the loops in _postLoad do.
        _star_atoms.clear();
        _atom_types.clear();
        _hcount.clear();
        _sgroup_types.clear();
        _sgroup_mapping.clear();

        // Several of these arrays belong to the target molecule, not to the loader, so values it
        // held there before are lost. After this, atom indices below _atoms_num and bond indices
        // below _bonds_num are valid in them, and 0 stands for "nothing stated".
        Array<int>* perAtom[] = {&_stereo_care_atoms, &_stereocenter_types, &_stereocenter_groups, &_stereo_parities,
                                 &_bmol->aamArray,    &_bmol->inversionArray, &_bmol->exactChangeArray};
        for (Array<int>* a : perAtom)
            zeroFill(*a, _atoms_num);
        Array<int>* perBond[] = {&_stereo_care_bonds, &_sensible_bond_directions, &_ignore_cistrans,
                                 &_bmol->reactingCenterArray};
        for (Array<int>* a : perBond)
            zeroFill(*a, _bonds_num);
    }



    // ---------------------------------------------------------------- shared helpers

    int MolfileLoader::_getElement(const char* label)
    {
        // At most three characters are accepted, which leaves room for the terminator in symbol.
        // Reading stops at the first blank, so "Cl " is looked up as "Cl", while any other
        // non-letter before that gives -1: "R#" is not an element.
        const size_t len = std::strlen(label);
        if (len > 3)
            throw Error("Internal error in MolfileLoader::_getElement: len = %d > 3", static_cast<int>(len));

        char symbol[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < len; i++)
        {
            const unsigned char c = static_cast<unsigned char>(label[i]);
            if (std::isspace(c))
                break;
            if (!std::isalpha(c))
                return -1;
            symbol[i] = static_cast<char>(c);
        }
        return Element::fromString2(symbol);
    }

    char* MolfileLoader::_strtrim(char* s)
    {
        // Leading spaces are skipped by moving the pointer and trailing blanks are cut by writing
        // zeros, so the buffer is changed and the result points into it. "  Cl \r\n" gives "Cl",
        // and a string of spaces gives an empty one. The result lives only as long as the buffer.
        while (*s == ' ')
            s++;
        size_t len = std::strlen(s);
        while (len > 0 && (s[len - 1] == ' ' || s[len - 1] == '\t' || s[len - 1] == '\r' || s[len - 1] == '\n'))
            s[--len] = 0;
        return s;
    }

    int MolfileLoader::_asc_cmp_cb(const int& a, const int& b, void* /*context*/)
    {
        return b - a;
    }

    namespace
    {
        // The scanner read [start, end) as one number and gave value; only the two limits
        // can stand for a number that was cut, so only they are checked against the text.
        int checkedInt(Scanner& scanner, long long start, int value)
        {
            // Most numbers leave here at once, so the second reading of the text costs nothing in
            // the usual case.
            if (value != INT_MAX && value != INT_MIN)
                return value;
            const long long end = scanner.tell();
            scanner.seek(start, SEEK_SET);
            std::string text;
            // Reading exactly the characters between start and end also brings the scanner back to
            // where the number ended, so no second seek is needed.
            for (long long k = start; k < end; k++)
                text.push_back(scanner.readChar());
            size_t i = text.find_first_of("+-0123456789");
            std::string number;
            if (i != std::string::npos && (text[i] == '+' || text[i] == '-'))
                number.push_back(text[i++]);
            long long v = 0;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
            {
                // The collected text serves the sign test and the error message; the cap keeps the
                // message short for a very long run of digits.
                if (number.size() < 32)
                    number.push_back(text[i]);
                // The value is held at INT_MAX + 2 = 2147483649. That is above both limits tested
                // below, so an oversized number is still recognised, and small enough that the
                // next multiplication by ten fits in 64 bits.
                v = std::min(v * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 2);
            }
            const bool negative = !number.empty() && number[0] == '-';
            // The negative range reaches one further: "-2147483648" is a genuine INT_MIN and
            // passes, while "2147483648" throws.
            if (v > static_cast<long long>(INT_MAX) + (negative ? 1 : 0))
                throw MolfileLoader::Error("number out of range: %s", number.c_str());
            return value;
        }
    }

    int MolfileLoader::_readInt(Scanner& scanner)
    {
        // The position has to be taken before the read, because checkedInt goes back to it to look
        // at the digits again.
        const long long start = scanner.tell();
        return checkedInt(scanner, start, scanner.readInt());
    }

    int MolfileLoader::_readInt1(Scanner& scanner)
    {
        const long long start = scanner.tell();
        return checkedInt(scanner, start, scanner.readInt1());
    }

    void MolfileLoader::_checkNumber(const char* field, const char* kind, int number, int count)
    {
        // Numbers in the file are 1-based and both ends are allowed. With a count of 0 every
        // number is refused.
        if (number < 1 || number > count)
            throw Error("%s refers to %s %d, which is outside 1..%d", field, kind, number, count);
    }

    void MolfileLoader::_checkBondAtoms(int bond, int first, int second)
    {
        // The bond index is 0-based and printed plus one, to match the numbering of the file; the
        // atom numbers are passed still 1-based, so this check belongs before they are turned into
        // indices.
        char field[32];
        snprintf(field, sizeof(field), "bond %d", bond + 1);
        _checkNumber(field, "atom", first, _atoms_num);
        _checkNumber(field, "atom", second, _atoms_num);
    }

    float MolfileLoader::_finiteCoordinate(float value)
    {
        // Both infinities and NaN are refused. The value is handed back so that the check can wrap
        // a read in one expression.
        if (!std::isfinite(value))
            throw Error("coordinate is out of range");
        return value;
    }

    void MolfileLoader::_convertCharge(int code, int& charge, int& radical)
    {
        // Codes 1 to 7 follow charge = 4 - code: 3 gives +1 and 6 gives -2. Code 4 is the neutral
        // one and also sets radical to 2. Code 0 and unknown codes touch neither argument, so the
        // caller must have initialised both.
        switch (code)
        {
        case 1:
            charge = 3;
            break;
        case 2:
            charge = 2;
            break;
        case 3:
            charge = 1;
            break;
        case 4:
            radical = 2;
            charge = 0;
            break;
        case 5:
            charge = -1;
            break;
        case 6:
            charge = -2;
            break;
        case 7:
            charge = -3;
            break;
        default:
            break;
        }
    }

    void MolfileLoader::_appendQueryAtom(const char* label, std::unique_ptr<QueryMolecule::Atom>& accumulator)
    {
        // A label that is no known element becomes a pseudo-atom condition instead of an error.
        // Successive calls build an atom list: the first label becomes the tree itself, and each
        // later one is joined to it by OR, so N then O gives "N or O".
        const int element = Element::fromString2(label);
        std::unique_ptr<QueryMolecule::Atom> leaf;
        if (element > 0)
            leaf = std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, element);
        else
            leaf = std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_PSEUDO, label);

        if (!accumulator)
            accumulator = std::move(leaf);
        else
            accumulator = QueryMolecule::Atom::oder(std::move(accumulator), std::move(leaf));
    }

    void MolfileLoader::_preparePseudoAtomLabel(Array<char>& label)
    {
        // The array holds the text and its terminating zero.
        if (label.size() == 0 || label.top() != 0)
            label.push(0);
        // len leaves out the terminator. For 'Ala' in quotes it is 5, and the closing quote at
        // index 4 is removed first because removing index 0 would shift it. Two quotes with
        // nothing between them end as an empty label and throw; a lone quote is kept as it is.
        const int len = label.size() - 1;
        if (len > 1 && label[0] == '\'' && label[len - 1] == '\'')
        {
            label.remove(len - 1);
            label.remove(0);
        }
        if (label.size() <= 1)
            throw Error("empty pseudo-atom");
    }

    void MolfileLoader::_setTarget(BaseMolecule& fragment, bool query)
    {
        // All three pointers change together, so the rule that exactly one of _mol and _qmol is
        // set also holds while a fragment is read. The readers keep filling this fragment until
        // the target is set again.
        _bmol = &fragment;
        if (query)
        {
            _qmol = &fragment.asQueryMolecule();
            _mol = nullptr;
        }
        else
        {
            _mol = &fragment.asMolecule();
            _qmol = nullptr;
        }
    }

    int MolfileLoader::_addPlainBond(int beg, int end, int type)
    {
        // _mol must be set, so this serves plain targets only. Types 5 to 8 are valid in the
        // format but describe queries, hence messages of their own, apart from the one for unknown
        // numbers.
        switch (type)
        {
        case 1:
        case 2:
        case 3:
        case 4:
        case 9:
        case 10:
            return _mol->addBond_Silent(beg, end, type);
        case 5:
            throw Error("'single or double' bonds are allowed only for queries");
        case 6:
            throw Error("'single or aromatic' bonds are allowed only for queries");
        case 7:
            throw Error("'double or aromatic' bonds are allowed only for queries");
        case 8:
            throw Error("'any' bonds are allowed only for queries");
        default:
            throw Error("unknown bond type: %d", type);
        }
    }

    void MolfileLoader::_fillSGroupsParentIndices()
    {
        // All ids are gathered before any parent is looked up, because a child may come before its
        // parent. The multimap keeps repeated ids, which lets the second pass see that a reference
        // is ambiguous.
        MoleculeSGroups& sgroups = _bmol->sgroups;
        std::unordered_multimap<int, int> byId;
        for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
            byId.emplace(sgroups.getSGroup(i).id, i);

        for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
        {
            SGroup& group = sgroups.getSGroup(i);
            int parent = -1;
            if (group.parent_id.hasValue())
            {
                const int id = group.parent_id.get();
                // A parent counts only if its id is non-zero, occurs once and is not the group
                // itself. With ids 1, 2 and 2, a reference to 1 from another group resolves, and a
                // reference to 2 gives -1.
                if (id != 0 && byId.count(id) == 1)
                {
                    const int candidate = byId.find(id)->second;
                    if (candidate != i)
                        parent = candidate;
                }
            }
            // The index is set even when no parent was found, so having a value is not enough:
            // readers must also test that it is not negative.
            group.parent_index.set(parent);
        }
    }

    // ---------------------------------------------------------------- post-load

    void MolfileLoader::_buildStereocentersFromParity()
    {
        const int count = std::min(_atoms_num, _stereo_parities.size());
        for (int i = 0; i < count && i < _bmol->vertexEnd(); i++)
        {
            const int parity = _stereo_parities[i];
            if (parity != 1 && parity != 2)
                continue;
            // Centres that already exist keep their configuration; a parity only fills atoms that
            // have none and could be a centre.
            if (!_bmol->hasVertex(i) || _bmol->stereocenters.exists(i) || !_bmol->isPossibleStereocenter(i))
                continue;
            // The centre is first added with whatever neighbour order results, then its parity is
            // computed and compared. There are only two arrangements, so one inversion is enough
            // to match the file. The ABS type is provisional, since step 8 of _postLoad may still
            // change it.
            _bmol->addStereocenters(i, MoleculeStereocenters::ATOM_ABS, 0, false);
            if (MoleculeStereocenters::getMdlParity(*_bmol, i) != parity)
                _bmol->stereocenters.invertPyramid(i);
        }
    }

    // The count of an "IMPL_H<n>" value, or -1 when the value is not of that form.
    int MolfileLoader::_implicitHCount(const Array<char>& value)
    {
        const int length = value.size() > 0 && value.top() == 0 ? value.size() - 1 : value.size();
        const int prefix = DataSGroup::impl_prefix_len;
        // One or two digits must follow the prefix: "IMPL_H2" gives 2 and "IMPL_H12" gives 12,
        // while "IMPL_H" and "IMPL_H123" give -1.
        if (length <= prefix || length > prefix + 2 || std::strncmp(value.ptr(), DataSGroup::impl_prefix, prefix) != 0)
            return -1;
        int count = 0;
        for (int k = prefix; k < length; k++)
        {
            if (!std::isdigit(static_cast<unsigned char>(value[k])))
                return -1;
            count = count * 10 + (value[k] - '0');
        }
        return count;
    }

    void MolfileLoader::_postLoad()
    {
        // The numbered steps depend on their order. Step 3 may add hydrogen counts that step 4
        // reads. Step 5 marks bonds that step 9 must leave without a configuration, and steps 5
        // and 6 record the directions they explain, which step 10 checks. Step 8 needs all centres
        // in place. Atoms are removed last, because earlier steps index the working arrays by
        // atom.
        BaseMolecule& mol = *_bmol;

        // The working arrays are indexed by bond and atom slots; a caller that reads into a
        // molecule that already had atoms (bare V3000 blocks) must not make the builds below
        // read past them.
        if (_sensible_bond_directions.size() < mol.edgeEnd())
            _sensible_bond_directions.expandFill(mol.edgeEnd(), 0);
        if (_ignore_cistrans.size() < mol.edgeEnd())
            _ignore_cistrans.expandFill(mol.edgeEnd(), 0);

        // 1. R-site attachment orders.
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (!mol.isRSite(i))
                continue;
            const Vertex& v = mol.getVertex(i);
            const int degree = v.degree();
            if (degree == 1)
            {
                if (mol.getRSiteAttachmentPointByOrder(i, 0) == -1)
                    mol.setRSiteAttachmentOrder(i, v.neiVertex(v.neiBegin()), 0);
            }
            else if (degree == 2)
            {
                // Orders stated in the file are kept only if both are present; otherwise both are
                // set anew, lower atom index first. Neighbours 7 and 3 give atom 3 order 0 and
                // atom 7 order 1.
                if (mol.getRSiteAttachmentPointByOrder(i, 0) == -1 || mol.getRSiteAttachmentPointByOrder(i, 1) == -1)
                {
                    const int a = v.neiVertex(v.neiBegin());
                    const int b = v.neiVertex(v.neiNext(v.neiBegin()));
                    mol.setRSiteAttachmentOrder(i, std::min(a, b), 0);
                    mol.setRSiteAttachmentOrder(i, std::max(a, b), 1);
                }
            }
            else if (degree >= 3)
            {
                // With three or more neighbours the same holds: one missing order is enough for
                // all of them to be assigned again, so stated and derived orders are not mixed.
                bool missing = false;
                for (int k = 0; k < degree; k++)
                {
                    if (mol.getRSiteAttachmentPointByOrder(i, k) == -1)
                    {
                        missing = true;
                        break;
                    }
                }
                if (missing)
                {
                    Array<int> neighbours;
                    for (int j = v.neiBegin(); j != v.neiEnd(); j = v.neiNext(j))
                        neighbours.push(v.neiVertex(j));
                    neighbours.qsort(_asc_cmp_cb, nullptr);
                    for (int k = 0; k < neighbours.size(); k++)
                        mol.setRSiteAttachmentOrder(i, neighbours[k], k);
                }
            }
        }

        const int atomCount = std::min(_atoms_num, mol.vertexEnd());

        // 2. Hydrogen counts of a plain molecule.
        if (_mol != nullptr)
        {
            for (int i = 0; i < atomCount && i < _hcount.size(); i++)
            {
                // _hcount holds the count plus one, so that 0 can mean "not stated": 1 sets no
                // hydrogens and 3 sets two.
                if (_hcount[i] > 0 && mol.hasVertex(i))
                    _mol->setImplicitH(i, _hcount[i] - 1);
            }
        }

        // 3. Data S-group conventions.
        MoleculeSGroups& sgroups = mol.sgroups;
        // The loop header has no step because the body may remove the current group; each path
        // through the body has to advance i itself.
        for (int i = sgroups.begin(); i != sgroups.end();)
        {
            SGroup& group = sgroups.getSGroup(i);
            if (group.type != SGroup::SG_TYPE_DAT)
            {
                i = sgroups.next(i);
                continue;
            }
            DataSGroup& data = static_cast<DataSGroup&>(group);
            if (data.parent_index.hasValue() && data.parent_index.get() >= 0 && data.field_name.size() > 0 &&
                std::strcmp(data.field_name.ptr(), "SMMX:class") == 0)
            {
                const int p = data.parent_index.get();
                if (sgroups.hasSGroup(p) && sgroups.getSGroup(p).type == SGroup::SG_TYPE_SUP)
                {
                    Superatom& sup = static_cast<Superatom&>(sgroups.getSGroup(p));
                    // The data group only fills what the superatom lacks; a value stated on the
                    // superatom itself wins. This relies on parent_index having been resolved
                    // already.
                    if (sup.natreplace.size() == 0 || sup.natreplace[0] == 0)
                        sup.natreplace.copy(data.natreplace);
                    if (sup.class_name.size() == 0 || sup.class_name[0] == 0)
                        sup.class_name.copy(data.field_data);
                }
            }
            // Only a well-formed group (one atom, "IMPL_H" and a count) states a count; any
            // other group of that name stays an ordinary data group.
            if (data.isMrv_implicit() && data.atoms.size() == 1 && _implicitHCount(data.field_data) >= 0)
            {
                const int count = _implicitHCount(data.field_data);
                const int atom = data.atoms.at(0);
                _hcount.at(atom);
                if (_mol != nullptr)
                {
                    // A count already given for the atom wins over the data group. A query has no
                    // implicit hydrogens to set here, so the count goes into _hcount in its
                    // plus-one form, and step 4 turns it into a constraint.
                    if (_hcount[atom] == 0)
                        _mol->setImplicitH(atom, count);
                }
                else if (_hcount[atom] == 0)
                    _hcount[atom] = count + 1;
                // The next index is fetched while the current group still exists; after the
                // removal it could not be asked for its successor.
                const int next = sgroups.next(i);
                sgroups.remove(i);
                i = next;
                continue;
            }
            i = sgroups.next(i);
        }

        // 4. Query stereo care and hydrogen constraints.
        if (_qmol != nullptr)
        {
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            {
                if (_ignore_cistrans[b] != 0)
                    continue;
                const Edge& edge = mol.getEdge(b);
                // Stereo care is asked for either by flags on both end atoms or by a flag on the
                // bond. It is applied only where the geometry allows a cis-trans configuration.
                const bool atomsCare = edge.beg < _stereo_care_atoms.size() && edge.end < _stereo_care_atoms.size() &&
                                       _stereo_care_atoms[edge.beg] != 0 && _stereo_care_atoms[edge.end] != 0;
                const bool bondCares = b < _stereo_care_bonds.size() && _stereo_care_bonds[b] != 0;
                if (atomsCare || bondCares)
                {
                    int substituents[4];
                    if (MoleculeCisTrans::isGeomStereoBond(mol, b, substituents, false))
                        _qmol->setBondStereoCare(b, true);
                }
            }

            for (int i = 0; i < atomCount && i < _hcount.size(); i++)
            {
                const int code = _hcount[i];
                if (code <= 0 || !mol.hasVertex(i))
                    continue;
                // The constraint is on the total number of hydrogens, so those drawn as explicit
                // neighbours have to be added to the count from the file.
                const Vertex& v = mol.getVertex(i);
                int drawn = 0;
                for (int j = v.neiBegin(); j != v.neiEnd(); j = v.neiNext(j))
                {
                    if (mol.getAtomNumber(v.neiVertex(j)) == 1)
                        drawn++;
                }
                std::unique_ptr<QueryMolecule::Atom> constraint;
                // Code 1 allows no hydrogens beyond the drawn ones, an exact number. Higher codes
                // mean "at least": code 3 with one drawn hydrogen gives the range 3 to 100.
                if (code == 1)
                    constraint = std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_TOTAL_H, drawn);
                else
                    constraint = std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_TOTAL_H,
                                                                       code - 1 + drawn, QUERY_RANGE_MAX);
                // The atom's existing condition is taken out, joined with the new one by AND and
                // put back, so the constraint narrows the query and replaces nothing.
                _qmol->resetAtom(i, QueryMolecule::Atom::und(_qmol->releaseAtom(i), std::move(constraint)));
            }
        }

        // 5. "Either" bonds.
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
        {
            if (mol.getBondDirection(b) != 3)
                continue;
            int substituents[4];
            if (MoleculeCisTrans::isGeomStereoBond(mol, b, substituents, false))
            {
                _ignore_cistrans[b] = 1;
                _sensible_bond_directions[b] = 1;
                continue;
            }
            // The mark is not on a stereo double bond itself, so it may stand on a single bond
            // next to one. The neighbours of its beginning atom are searched and the first fitting
            // bond loses its configuration. If none is found, the direction stays unexplained for
            // now and step 10 may reject it.
            const Vertex& v = mol.getVertex(mol.getEdge(b).beg);
            for (int j = v.neiBegin(); j != v.neiEnd(); j = v.neiNext(j))
            {
                const int other = v.neiEdge(j);
                if (MoleculeCisTrans::isGeomStereoBond(mol, other, substituents, false))
                {
                    _ignore_cistrans[other] = 1;
                    _sensible_bond_directions[b] = 1;
                    break;
                }
            }
        }

        // 6. Stereocentres and allene centres from the wedges.
        mol.stereocenters.buildFromBonds(mol, stereocenters_options, _sensible_bond_directions.ptr());
        // Both builds get the same array as the "either" step, so a direction explained by any of
        // them counts as used in step 10.
        mol.alleneStereo.buildFromBonds(mol, stereocenters_options.ignore_errors, _sensible_bond_directions.ptr());

        // 7. Parities count only when the drawing has no coordinates.
        if (!BaseMolecule::hasCoord(mol))
            _buildStereocentersFromParity();

        // 8. Stereo types.
        {
            // The atoms are collected first and retyped afterwards, so the centres are not changed
            // while they are being walked.
            Array<int> absAtoms;
            for (int p = mol.stereocenters.begin(); p != mol.stereocenters.end(); p = mol.stereocenters.next(p))
            {
                const int atom = mol.stereocenters.getAtomIndex(p);
                if (mol.stereocenters.getType(atom) == MoleculeStereocenters::ATOM_ABS)
                    absAtoms.push(atom);
            }
            // The override comes before the chiral flag. Without either, absolute centres become
            // AND group 1, meaning relative configuration in a mixture; with the chiral flag alone
            // they stay absolute.
            if (abs_stereo_override != 0)
            {
                for (int k = 0; k < absAtoms.size(); k++)
                    mol.stereocenters.setType(absAtoms[k], abs_stereo_override, 1);
            }
            else if (!_chiral)
            {
                for (int k = 0; k < absAtoms.size(); k++)
                    mol.stereocenters.setType(absAtoms[k], MoleculeStereocenters::ATOM_AND, 1);
            }

            // Types stated for single atoms are applied after the general rule and so replace it.
            for (int i = 0; i < atomCount && i < _stereocenter_types.size(); i++)
            {
                const int type = _stereocenter_types[i];
                if (type <= 0)
                    continue;
                const int group = _stereocenter_groups[i];
                // A stated type on an atom that is no centre is skipped for a query and is an
                // error for a plain molecule. With ignore_errors, or when the atom has bonds
                // outside the graph, the centre is added without the usual check instead.
                if (mol.stereocenters.exists(i))
                    mol.stereocenters.setType(i, type, group);
                else if (!stereocenters_options.ignore_errors && !mol.hasBondsOutsideTheGraph(i))
                {
                    if (_qmol != nullptr)
                        continue;
                    throw Error("stereo type specified for atom #%d, but the bond directions does not say that it "
                                "is a stereocenter",
                                i);
                }
                else
                    mol.addStereocentersIgnoreBad(i, type, group, false);
            }
        }

        // 9. Cis-trans configurations.
        mol.cisTrans.build(mol, _ignore_cistrans.ptr());

        // 10. Every drawn direction must have been used by something.
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
        {
            if (mol.getBondDirection(b) == 0 || _sensible_bond_directions[b] != 0)
                continue;
            const Edge& edge = mol.getEdge(b);
            // An unexplained direction is tolerated when an end atom has bonds outside the graph,
            // since the missing neighbours might account for it, and also under ignore_errors and
            // for queries. The bond number in the message is 0-based.
            if (!mol.hasBondsOutsideTheGraph(edge.beg) && !mol.hasBondsOutsideTheGraph(edge.end) &&
                !stereocenters_options.ignore_errors && _qmol == nullptr)
                throw Error("direction of bond #%d makes no sense", b);
        }

        // 11.
        mol.haveXyz = true;

        // 12. CIP descriptors kept as data S-groups.
        {
            MoleculeCIPCalculator calculator;
            calculator.convertSGroupsToCIP(mol);
        }

        // 13.-15. Monomer superatoms to template atoms, nucleotides split into their parts.
        _postLoadTemplates();

        // 16. Placeholder atoms of haptic bonds.
        if (!_star_atoms.empty())
        {
            // The keys are atom indices. They are gathered for a single removal call, and the map
            // is emptied afterwards because its indices no longer refer to existing atoms.
            Array<int> stars;
            for (const auto& entry : _star_atoms)
                stars.push(entry.first);
            mol.removeAtoms(stars);
            _star_atoms.clear();
        }
    }
}
