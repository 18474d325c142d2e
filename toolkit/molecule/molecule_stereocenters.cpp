/*
 * Keeps the stereocentres of a molecule, keyed by atom, and answers questions about their type,
 * group and handedness. A centre's configuration is the order of its neighbours in a four-slot
 * pyramid, where -1 stands for an implicit hydrogen or lone pair; an even reordering keeps the
 * configuration and an odd one mirrors it. The editing methods therefore reorder slots by even
 * permutations or replace a neighbour in place. Atropisomeric data sits in a second map under the
 * same atom keys. The substructure and automorphism checks match two pyramids slot by slot and
 * look at the parity of the result.
 */
#include "molecule/molecule_stereocenters.h"

#include <climits>
#include <utility>
#include <vector>

#include "graph/filter.h"
#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // Rows of the possible-centre table: element, charge, degree, double bonds, positions.
        struct _PossibleRow
        {
            int element;
            int charge;
            // Counts explicit neighbours only; an implicit hydrogen or lone pair shows up as a
            // positions value that differs from, or equals, this count.
            int degree;
            int doubleBonds;
            // Places around the centre that need an occupant. Four places with degree 3 leave one
            // for an implicit hydrogen, while three places mean that the remaining corner is a
            // lone pair.
            int positions;
        };

        // A row {7, 0, 3, 0, 3} reads: neutral nitrogen with three neighbours, no double bond and
        // a lone pair. An atom needs to fit just one row, and a combination that is not listed
        // cannot be a centre.
        const _PossibleRow POSSIBLE_ROWS[] = {
            {6, 0, 3, 0, 4},  {6, 0, 4, 0, 4},  {14, 0, 3, 0, 4}, {14, 0, 4, 0, 4}, {33, 0, 4, 0, 4}, {5, -1, 4, 0, 4},
            {7, 1, 3, 0, 4},  {7, 1, 4, 0, 4},  {7, 0, 4, 1, 4},  {7, 0, 3, 0, 3},  {16, 0, 4, 2, 4}, {16, 1, 3, 0, 3},
            {16, 1, 4, 1, 4}, {16, 0, 3, 1, 3}, {15, 0, 3, 0, 3}, {15, 1, 4, 0, 4}, {15, 0, 4, 1, 4},
        };

        // The pyramid of a centre through the read-only accessor (fails for a non-centre).
        const int* pyramidOf(const BaseMolecule& mol, int atom)
        {
            // The const reference selects the const overload of getPyramid. Through a non-const
            // molecule the other overload would be chosen, which returns null for a non-centre.
            return mol.stereocenters.getPyramid(atom);
        }

        // Parity of the permutation that sorts n values ascending (true when even).
        bool evenPermutation(const int* values, int n)
        {
            // The parity of a permutation equals the parity of its inversions. For 2, 0, 1, 3 the
            // pairs (2, 0) and (2, 1) are out of order, two in all, so the permutation is even.
            int inversions = 0;
            for (int i = 0; i < n; i++)
                for (int j = i + 1; j < n; j++)
                    if (values[i] > values[j])
                        inversions++;
            return inversions % 2 == 0;
        }
    }

    MoleculeStereocenters::MoleculeStereocenters() = default;

    MoleculeStereocenters::~MoleculeStereocenters() = default;

    MoleculeStereocenters::MoleculeStereocenters(const MoleculeStereocenters& other)
    {
        _copyFrom(other);
    }

    MoleculeStereocenters& MoleculeStereocenters::operator=(const MoleculeStereocenters& other)
    {
        // Without this test a self-assignment would clear the very records it is about to copy.
        if (this != &other)
        {
            clear();
            _copyFrom(other);
        }
        return *this;
    }

    // Adds the records of other to this object without clearing first, so the callers provide an
    // empty one: the constructor starts empty and the assignment calls clear.
    void MoleculeStereocenters::_copyFrom(const MoleculeStereocenters& other)
    {
        for (int i = other._stereocenters.begin(); i != other._stereocenters.end(); i = other._stereocenters.next(i))
            _stereocenters.insert(other._stereocenters.key(i), other._stereocenters.value(i));
        for (int i = other._atropocenters.begin(); i != other._atropocenters.end(); i = other._atropocenters.next(i))
        {
            const _AtropoCenter& source = other._atropocenters.value(i);
            _AtropoCenter& target = _atropocenters.insert(other._atropocenters.key(i));
            target.atropo_bond = source.atropo_bond;
            for (int j = source.bond_directions.begin(); j != source.bond_directions.end();
                 j = source.bond_directions.next(j))
                target.bond_directions.insert(source.bond_directions.key(j), source.bond_directions.value(j));
        }
    }

    void MoleculeStereocenters::clear()
    {
        _stereocenters.clear();
        _atropocenters.clear();
    }

    bool MoleculeStereocenters::exists(int atom) const
    {
        return _stereocenters.find(atom);
    }

    // Returns 0 for an atom that is not a centre, so callers can ask about any atom. getGroup and
    // the flag getters go through at() instead and expect an existing centre.
    int MoleculeStereocenters::getType(int atom) const
    {
        const _Atom* record = _stereocenters.findValue(atom);
        return record == nullptr ? 0 : record->type;
    }

    int MoleculeStereocenters::getGroup(int atom) const
    {
        return _stereocenters.at(atom).group;
    }

    // Returns the live slots, or null for a non-centre. Writing through the pointer changes the
    // stored configuration, and the pointer must not be kept once the centre is removed.
    int* MoleculeStereocenters::getPyramid(int atom)
    {
        _Atom* record = _stereocenters.findValue(atom);
        return record == nullptr ? nullptr : record->pyramid;
    }

    const int* MoleculeStereocenters::getPyramid(int atom) const
    {
        return _stereocenters.at(atom).pyramid;
    }

    bool MoleculeStereocenters::isAtropisomeric(int atom) const
    {
        return _stereocenters.at(atom).is_atropisomeric;
    }

    bool MoleculeStereocenters::isTetrahydral(int atom) const
    {
        return _stereocenters.at(atom).is_tetrahydral;
    }

    // This overload takes an atom index; the one with an extra atom output takes a position of the
    // iteration. Both begin with a plain int, so only the argument list tells them apart.
    void MoleculeStereocenters::get(int atom, int& type, int& group, int* pyramid) const
    {
        const _Atom& record = _stereocenters.at(atom);
        type = record.type;
        group = record.group;
        // The pyramid output is optional: null skips it, otherwise room for four ints is needed.
        if (pyramid != nullptr)
            for (int k = 0; k < 4; k++)
                pyramid[k] = record.pyramid[k];
    }

    void MoleculeStereocenters::setType(int atom, int type)
    {
        _stereocenters.at(atom).type = type;
    }

    void MoleculeStereocenters::setType(int atom, int type, int group)
    {
        _Atom& record = _stereocenters.at(atom);
        record.type = type;
        record.group = group;
    }

    void MoleculeStereocenters::setGroup(int atom, int group)
    {
        _stereocenters.at(atom).group = group;
    }

    void MoleculeStereocenters::setAtropisomeric(int atom, bool value)
    {
        _stereocenters.at(atom).is_atropisomeric = value;
    }

    void MoleculeStereocenters::setTetrahydral(int atom, bool value)
    {
        _stereocenters.at(atom).is_tetrahydral = value;
    }

    // One swap is an odd permutation and so turns the centre into its mirror image; a second call
    // restores it. With three neighbours the -1 stays in slot 3, because only slots 0 and 1 change
    // places.
    void MoleculeStereocenters::invertPyramid(int atom)
    {
        int* pyramid = _stereocenters.at(atom).pyramid;
        std::swap(pyramid[0], pyramid[1]);
    }

    // True only when at least one bond direction is stored for the atom; an atropisomeric entry
    // without directions does not count.
    bool MoleculeStereocenters::hasAtropoStereoBonds(BaseMolecule& /*mol*/, int atom) const
    {
        const _AtropoCenter* centre = _atropocenters.findValue(atom);
        return centre != nullptr && centre->bond_directions.size() > 0;
    }

    int MoleculeStereocenters::size() const
    {
        return _stereocenters.size();
    }

    // Together with next and end this walks positions of the map, which are not atom indices.
    // getAtomIndex or the positional get turns a position into its atom.
    int MoleculeStereocenters::begin() const
    {
        return _stereocenters.begin();
    }

    int MoleculeStereocenters::next(int position) const
    {
        return _stereocenters.next(position);
    }

    int MoleculeStereocenters::end() const
    {
        return _stereocenters.end();
    }

    int MoleculeStereocenters::getAtomIndex(int position) const
    {
        return _stereocenters.key(position);
    }

    void MoleculeStereocenters::get(int position, int& atom, int& type, int& group, int* pyramid) const
    {
        const _Atom& record = _stereocenters.value(position);
        atom = _stereocenters.key(position);
        type = record.type;
        group = record.group;
        if (pyramid != nullptr)
            for (int k = 0; k < 4; k++)
                pyramid[k] = record.pyramid[k];
    }

    // Lists the atoms whose type and group number both match. Both are needed because and-groups
    // and or-groups are numbered separately: and-group 1 and or-group 1 are different sets.
    void MoleculeStereocenters::_getGroup(int type, int group, Array<int>& indices) const
    {
        indices.clear();
        for (int i = begin(); i != end(); i = next(i))
        {
            const _Atom& record = _stereocenters.value(i);
            if (record.type == type && record.group == group)
                indices.push(_stereocenters.key(i));
        }
    }

    // Collects each group number once, in the order in which the centres are met, so the result is
    // not sorted. The linear search for repeats grows with the number of distinct groups.
    void MoleculeStereocenters::_getGroups(int type, Array<int>& numbers) const
    {
        numbers.clear();
        for (int i = begin(); i != end(); i = next(i))
        {
            const _Atom& record = _stereocenters.value(i);
            if (record.type != type)
                continue;
            bool seen = false;
            for (int k = 0; k < numbers.size() && !seen; k++)
                seen = numbers[k] == record.group;
            if (!seen)
                numbers.push(record.group);
        }
    }

    void MoleculeStereocenters::getAbsAtoms(Array<int>& indices) const
    {
        indices.clear();
        for (int i = begin(); i != end(); i = next(i))
            if (_stereocenters.value(i).type == ATOM_ABS)
                indices.push(_stereocenters.key(i));
    }

    void MoleculeStereocenters::getAndGroup(int group, Array<int>& indices) const
    {
        _getGroup(ATOM_AND, group, indices);
    }

    void MoleculeStereocenters::getOrGroup(int group, Array<int>& indices) const
    {
        _getGroup(ATOM_OR, group, indices);
    }

    void MoleculeStereocenters::getAndGroups(Array<int>& numbers) const
    {
        _getGroups(ATOM_AND, numbers);
    }

    void MoleculeStereocenters::getOrGroups(Array<int>& numbers) const
    {
        _getGroups(ATOM_OR, numbers);
    }

    bool MoleculeStereocenters::haveAbs() const
    {
        for (int i = begin(); i != end(); i = next(i))
            if (_stereocenters.value(i).type == ATOM_ABS)
                return true;
        return false;
    }

    // True also for a molecule without centres, as no record contradicts it; a caller that needs
    // at least one absolute centre has to ask haveAbs as well. The two checks after this one treat
    // an empty collection in the same way.
    bool MoleculeStereocenters::haveAllAbs() const
    {
        for (int i = begin(); i != end(); i = next(i))
            if (_stereocenters.value(i).type != ATOM_ABS)
                return false;
        return true;
    }

    bool MoleculeStereocenters::haveAllAbsAny() const
    {
        for (int i = begin(); i != end(); i = next(i))
        {
            const int type = _stereocenters.value(i).type;
            if (type != ATOM_ABS && type != ATOM_ANY)
                return false;
        }
        return true;
    }

    // True when the centres, leaving aside those of type ATOM_ANY, all belong to one single
    // and-group. A second and-group, an or-group or an absolute centre makes it false.
    bool MoleculeStereocenters::haveAllAndAny() const
    {
        bool haveGroup = false;
        int commonGroup = 0;
        for (int i = begin(); i != end(); i = next(i))
        {
            const _Atom& record = _stereocenters.value(i);
            if (record.type == ATOM_ANY)
                continue;
            if (record.type != ATOM_AND)
                return false;
            // The first and-centre fixes the group number to compare with. A separate flag is used
            // so that no group number has to be reserved for "none yet".
            if (!haveGroup)
            {
                haveGroup = true;
                commonGroup = record.group;
            }
            else if (record.group != commonGroup)
                return false;
        }
        return true;
    }

    bool MoleculeStereocenters::haveEnhancedStereocenter() const
    {
        for (int i = begin(); i != end(); i = next(i))
        {
            const int type = _stereocenters.value(i).type;
            if (type == ATOM_AND || type == ATOM_OR)
                return true;
        }
        return false;
    }

    // Two atoms that are both no centres count as being in the same group, while one centre and
    // one non-centre do not.
    bool MoleculeStereocenters::sameGroup(int atom1, int atom2) const
    {
        const _Atom* a = _stereocenters.findValue(atom1);
        const _Atom* b = _stereocenters.findValue(atom2);
        if (a == nullptr && b == nullptr)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        // Absolute centres form one common set, so their group numbers are not compared.
        if (a->type == ATOM_ABS)
            return b->type == ATOM_ABS;
        if (a->type == ATOM_AND || a->type == ATOM_OR)
            return b->type == a->type && b->group == a->group;
        // A centre of another type, such as ATOM_ANY, shares a group with nothing, not even with
        // itself.
        return false;
    }

    // Stores a centre as tetrahedral and not atropisomeric. Other callers change the flags
    // afterwards with setAtropisomeric and setTetrahydral. No check is made here, as that is up to
    // the add methods.
    void MoleculeStereocenters::_insert(int atom, int type, int group, const int* pyramid)
    {
        _Atom record;
        record.type = type;
        record.group = group;
        record.is_atropisomeric = false;
        record.is_tetrahydral = true;
        for (int k = 0; k < 4; k++)
            record.pyramid[k] = pyramid[k];
        _stereocenters.insert(atom, record);
    }

    void MoleculeStereocenters::add(BaseMolecule& /*mol*/, int atom, int type, int group, const int pyramid[4])
    {
        if (atom < 0)
            throw Error("stereocenter index is invalid");
        // Slot 3 is not tested, because -1 is legal there and means that the fourth place is not
        // an explicit neighbour. The first three slots have to be real atoms.
        if (pyramid[0] == -1 || pyramid[1] == -1 || pyramid[2] == -1)
            throw Error("stereocenter (%d) pyramid must have at least 3 atoms", atom);
        _insert(atom, type, group, pyramid);
    }

    // Builds the pyramid from the neighbours in the molecule, so the bonds of the atom must exist
    // before the call. Its errors reach the caller, unlike those of the add_ignore overload with
    // the same arguments.
    void MoleculeStereocenters::add(BaseMolecule& mol, int atom, int type, int group, bool inverse)
    {
        int pyramid[4];
        _restorePyramid(mol, atom, pyramid, inverse);
        add(mol, atom, type, group, pyramid);
    }

    // Differs from add in accepting an incomplete pyramid: only the atom index is checked, so
    // slots may be -1 anywhere.
    void MoleculeStereocenters::add_ignore(BaseMolecule& /*mol*/, int atom, int type, int group, const int pyramid[4])
    {
        if (atom < 0)
            throw Error("stereocenter index is invalid");
        _insert(atom, type, group, pyramid);
    }

    void MoleculeStereocenters::add_ignore(BaseMolecule& mol, int atom, int type, int group, bool inverse)
    {
        int pyramid[4];
        try
        {
            _restorePyramid(mol, atom, pyramid, inverse);
        }
        catch (const Exception&)
        {
            // Neighbours that cannot be arranged in a pyramid leave the atom without a record.
            return;
        }
        add_ignore(mol, atom, type, group, pyramid);
    }

    void MoleculeStereocenters::remove(int atom)
    {
        _stereocenters.remove(atom);
    }

    // Fills the four slots from the neighbours of the atom, sorted by ascending index, which gives
    // a fixed default configuration; inverse selects the mirror image. A neighbour count that does
    // not fit is reported by an exception, but fewer than three neighbours are left for add to
    // reject.
    void MoleculeStereocenters::_restorePyramid(BaseMolecule& mol, int atom, int* pyramid, bool inverse) const
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int k = 0; k < 4; k++)
            pyramid[k] = -1;

        // Three neighbours take slots 0 to 2 whatever their elements are, and slot 3 keeps its -1.
        if (vertex.degree() == 3)
        {
            int slot = 0;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                pyramid[slot++] = vertex.neiVertex(i);
        }
        else
        {
            bool hydrogenInLast = false;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int nei = vertex.neiVertex(i);
                // Only hydrogen without an isotope is treated specially. Deuterium is a distinct
                // neighbour and is placed like any heavy atom, so a centre with one H and one D is
                // accepted while one with two plain hydrogens is not.
                if (mol.getAtomNumber(nei) == 1 && mol.getAtomIsotope(nei) == 0)
                {
                    if (hydrogenInLast)
                        throw Error("restorePyramid(): extra hydrogen");
                    if (pyramid[3] != -1)
                        throw Error("restorePyramid(): stereocenter has more than 4 neighbors");
                    pyramid[3] = nei;
                    hydrogenInLast = true;
                    continue;
                }
                int slot = 0;
                while (slot < 4 && pyramid[slot] != -1)
                    slot++;
                if (slot == 4)
                    throw Error("restorePyramid(): stereocenter has more than 4 neighbors");
                pyramid[slot] = nei;
            }
        }

        // The number of slots to sort. With slot 3 empty only the first three are ordered, because
        // sorting all four would carry the -1 to the front.
        int sorted = 0;
        if (pyramid[3] != -1)
            sorted = 4;
        else if (pyramid[0] != -1 && pyramid[1] != -1 && pyramid[2] != -1)
            sorted = 3;
        for (int i = 1; i < sorted; i++)
            for (int j = i; j > 0 && pyramid[j - 1] > pyramid[j]; j--)
                std::swap(pyramid[j - 1], pyramid[j]);

        // One swap after sorting makes the order odd. Neighbours 3, 5, 8, 9 give 3, 5, 8, 9 by
        // default and 3, 8, 5, 9 when inverse is set. Slot 3 is not involved, so a -1 there stays
        // last.
        if (inverse)
            std::swap(pyramid[1], pyramid[2]);
    }

    // Decides whether element, charge, neighbour count and double bonds fit a row of the table.
    // Query atoms and bonds may allow several values, so the test asks for what is possible rather
    // than for one fixed state. Both optional outputs are reset first and are thus false whenever
    // the answer is no.
    bool MoleculeStereocenters::isPossibleStereocenter(BaseMolecule& mol, int atom, bool* possibleImplicitH,
                                                       bool* possibleLonePair) const
    {
        const Vertex& vertex = mol.getVertex(atom);
        const int degree = vertex.degree();
        if (possibleImplicitH != nullptr)
            *possibleImplicitH = false;
        if (possibleLonePair != nullptr)
            *possibleLonePair = false;
        if (degree != 3 && degree != 4)
            return false;

        // Certain double bonds and those that merely could be double are counted apart, since
        // together they bound the number that a row may require.
        int doubleCount = 0;
        int possibleDoubleCount = 0;
        bool aromatic = false;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            const int order = mol.getBondOrder(bond);
            // A centre with a triple bond is ruled out at once, as no row provides for one.
            if (order == 3)
                return false;
            if (order == 4)
                aromatic = true;
            else if (order == 2)
                doubleCount++;
            else if (mol.possibleBondOrder(bond, 2))
                possibleDoubleCount++;
        }
        // A Kekule structure gives an aromatic atom at most one double bond among its ring
        // bonds.
        if (aromatic)
            possibleDoubleCount++;

        bool possible = false;
        for (const _PossibleRow& row : POSSIBLE_ROWS)
        {
            if (row.degree != degree)
                continue;
            // Only phosphorus and sulfur stay tetrahedral inside an aromatic ring (a
            // cyclophosphazene, a thiophenium); ring carbon and nitrogen are planar there.
            if (aromatic && row.element != 15 && row.element != 16)
                continue;
            // The row's count must lie between the certain and the largest possible number. With
            // one fixed double bond and one bond that may be double, rows asking for 1 or 2 pass
            // and rows asking for 0 fail.
            if (row.doubleBonds < doubleCount || row.doubleBonds > doubleCount + possibleDoubleCount)
                continue;
            if (!mol.possibleAtomNumberAndCharge(atom, row.element, row.charge))
                continue;
            // The scan goes on after a hit, because another row may raise the other flag: a query
            // atom can allow both an implicit hydrogen and a lone pair.
            possible = true;
            if (row.positions == 4 && degree == 3 && possibleImplicitH != nullptr)
                *possibleImplicitH = true;
            if (row.positions == 3 && possibleLonePair != nullptr)
                *possibleLonePair = true;
        }
        return possible;
    }

    // Gives the parity number of the MDL molfile: 0 for no tetrahedral centre, 3 for an
    // unspecified one, and 1 or 2 for the two configurations. The neighbours are compared by atom
    // index with hydrogen ranked highest. The work is done on a copy, so the stored pyramid does
    // not change.
    int MoleculeStereocenters::getMdlParity(BaseMolecule& mol, int atom)
    {
        const _Atom* record = mol.stereocenters._stereocenters.findValue(atom);
        if (record == nullptr || !record->is_tetrahydral || record->type == 0)
            return 0;
        if (record->type == ATOM_ANY)
            return 3;

        int pyramid[4];
        for (int k = 0; k < 4; k++)
            pyramid[k] = record->pyramid[k];
        // Above every atom index: the place of the hydrogen in the parity order.
        const int highest = mol.vertexEnd();

        if (pyramid[3] == -1)
        {
            // An atom of no definite element in a query gives no ground for assuming a hydrogen in
            // the empty slot, so no parity is given.
            if (mol.isQueryMolecule() && mol.getAtomNumber(atom) == -1)
                return 0;
            // For slots 4, 2, 7, -1 in a molecule whose vertexEnd is 9 the order becomes 4, 2, 7,
            // 9. It has one inversion, so the parity is 2.
            pyramid[3] = highest;
        }
        else
        {
            for (int k = 0; k < 4; k++)
            {
                const int nei = pyramid[k];
                if (nei < 0 || mol.getAtomNumber(nei) != 1)
                    continue;
                // A query hydrogen without an isotope constraint reports no fixed isotope
                // but stands for the plain hydrogen.
                const int isotope = mol.getAtomIsotope(nei);
                if (isotope == 0 || (mol.isQueryMolecule() && !mol.hasAtomIsotopeConstraint(nei)))
                {
                    // Just the rank is replaced, not the position, so the hydrogen keeps its
                    // corner. The loop stops here, as a second hydrogen given the same rank would
                    // make the order ambiguous.
                    pyramid[k] = highest;
                    break;
                }
            }
        }
        return isPyramidMappingRigid(pyramid) ? 1 : 2;
    }

    // Puts -1 in the slot of the given atom without moving the others, so the result can have -1
    // in any slot. The callers then move it to slot 3, where the rest of the class expects it.
    void MoleculeStereocenters::_convertAtomToImplicitHydrogen(int* pyramid, int atom)
    {
        for (int k = 0; k < 4; k++)
            if (pyramid[k] == atom)
            {
                pyramid[k] = -1;
                return;
            }
        throw Error("Specified atom %d wasn't found in the stereopyramid", atom);
    }

    // Updates one centre for the loss of its bond to lost. Depending on what is left, the
    // neighbour becomes an implicit hydrogen or the record is dropped.
    void MoleculeStereocenters::_removeBondDir(BaseMolecule& mol, int lost, int centre)
    {
        _Atom* record = _stereocenters.findValue(centre);
        if (record == nullptr)
            return;
        // A neighbour the pyramid does not hold (a bond that has already been handed to
        // another atom) changes nothing about the centre.
        bool held = false;
        for (int k = 0; k < 4; k++)
            held = held || record->pyramid[k] == lost;
        if (!held)
            return;
        if (record->pyramid[3] == -1)
        {
            // Losing a neighbour would leave fewer than three: the centre goes.
            _stereocenters.remove(centre);
            // The record pointer refers to the entry just removed and must not be used any
            // further.
            return;
        }
        if (!mol.isQueryMolecule() || mol.possibleAtomNumber(lost, 1) || mol.isRSite(lost))
        {
            _convertAtomToImplicitHydrogen(record->pyramid, lost);
            // The move uses an even reordering, so the remaining neighbours keep their handedness.
            // For slots 3, 5, 8, 9 the loss of 5 gives 3, -1, 8, 9 and finally 9, 8, 3, -1.
            moveImplicitHydrogenToEnd(record->pyramid);
            return;
        }
        // A query neighbour that cannot be a hydrogen cannot be replaced by the implicit
        // one; keeping the record would leave a pyramid naming a removed atom.
        _stereocenters.remove(centre);
    }

    // Has to run while the atoms and their bonds are still in the molecule, because the affected
    // centres are found through the neighbours of each atom. A centre that loses two of four
    // neighbours is first reduced to three and then removed.
    void MoleculeStereocenters::removeAtoms(BaseMolecule& mol, const Array<int>& indices)
    {
        for (int i = 0; i < indices.size(); i++)
        {
            const int atom = indices[i];
            if (_stereocenters.find(atom))
                _stereocenters.remove(atom);
            const Vertex& vertex = mol.getVertex(atom);
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
                _removeBondDir(mol, atom, vertex.neiVertex(j));
        }
    }

    void MoleculeStereocenters::removeBonds(BaseMolecule& mol, const Array<int>& indices)
    {
        for (int i = 0; i < indices.size(); i++)
        {
            const Edge& edge = mol.getEdge(indices[i]);
            // A bond can matter to a centre at either end, so the edge is handled once in each
            // direction. The bonds must still exist at this point.
            _removeBondDir(mol, edge.beg, edge.end);
            _removeBondDir(mol, edge.end, edge.beg);
        }
    }

    // Adjusts the pyramids when the bond between parent and from is moved to run between parent
    // and to. All three atoms may be centres: from loses a neighbour, to gains one and parent has
    // one replaced.
    void MoleculeStereocenters::flipBond(int parent, int from, int to)
    {
        _Atom* fromRecord = _stereocenters.findValue(from);
        if (fromRecord != nullptr)
        {
            // Already down to three neighbours, from would keep only two, which is too few for a
            // configuration.
            if (fromRecord->pyramid[3] == -1)
                _stereocenters.remove(from);
            else
            {
                _convertAtomToImplicitHydrogen(fromRecord->pyramid, parent);
                // The slot that parent left can be any of the four, so the -1 is brought to the
                // end by an even reordering.
                moveElementToEnd(fromRecord->pyramid, -1);
            }
        }

        _Atom* toRecord = _stereocenters.findValue(to);
        if (toRecord != nullptr)
        {
            if (toRecord->pyramid[3] != -1)
                throw Error("Bad bond flipping. Stereocenter pyramid is already full");
            // The new neighbour takes the place of the implicit hydrogen, which keeps the
            // arrangement of the other three. A full pyramid has no such place, hence the check
            // above.
            toRecord->pyramid[3] = parent;
        }

        _Atom* parentRecord = _stereocenters.findValue(parent);
        if (parentRecord != nullptr)
        {
            for (int k = 0; k < 4; k++)
                if (parentRecord->pyramid[k] == from)
                {
                    // Replacing in the same slot keeps the configuration of parent; no reordering
                    // is needed.
                    parentRecord->pyramid[k] = to;
                    break;
                }
        }
    }

    // Call it when an implicit hydrogen becomes a real atom. The new index goes into slot 3, where
    // the -1 stood, so the handedness does not change. Atoms that are not centres are ignored.
    void MoleculeStereocenters::registerUnfoldedHydrogen(int atom, int hydrogen)
    {
        _Atom* record = _stereocenters.findValue(atom);
        if (record == nullptr)
            return;
        if (record->pyramid[3] != -1)
            throw Error("cannot unfold hydrogens for stereocenter without implicit hydrogens");
        record->pyramid[3] = hydrogen;
    }

    // Carries the centres of super over to sub. The mapping leads from atoms of super to atoms of
    // sub, with a negative entry for those left out. The atoms and bonds of sub must be in place
    // already, as neighbours count only if their bond exists there.
    void MoleculeStereocenters::buildOnSubmolecule(BaseMolecule& sub, const BaseMolecule& super, const int* mapping)
    {
        const MoleculeStereocenters& source = super.stereocenters;
        for (int i = source.begin(); i != source.end(); i = source.next(i))
        {
            const int centre = source._stereocenters.key(i);
            const int image = mapping[centre];
            if (image < 0)
                continue;
            const _Atom& record = source._stereocenters.value(i);
            _Atom copy = record;

            if (record.is_tetrahydral)
            {
                int kept = 0;
                for (int k = 0; k < 4; k++)
                {
                    const int nei = record.pyramid[k];
                    int mapped = -1;
                    // The first test guards the array access, since a slot may be -1. An atom that
                    // was copied without its bond to the centre is treated like one that was not
                    // copied.
                    if (nei >= 0 && mapping[nei] >= 0 && sub.findEdgeIndex(image, mapping[nei]) >= 0)
                        mapped = mapping[nei];
                    copy.pyramid[k] = mapped;
                    if (mapped >= 0)
                        kept++;
                }
                // A centre left with fewer than three neighbours has no configuration.
                if (kept < 3)
                    continue;
                // With one neighbour gone the smallest value is the -1, which thus lands in slot
                // 3. With all four kept it is merely the smallest index that moves, and the
                // reordering is even, so the configuration is the same either way.
                moveMinimalToEnd(copy.pyramid);

                const Vertex& vertex = super.getVertex(centre);
                for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
                {
                    const int nei = vertex.neiVertex(j);
                    const int direction = super.getBondDirection(vertex.neiEdge(j));
                    // Bonds without a direction are skipped, so a direction already present in sub
                    // is not overwritten by 0.
                    if (mapping[nei] < 0 || direction == 0)
                        continue;
                    const int subBond = sub.findEdgeIndex(image, mapping[nei]);
                    if (subBond >= 0)
                        sub.setBondDirection(subBond, direction);
                }
            }
            else
            {
                // Without a tetrahedral configuration the slots mean nothing in sub. Copying them
                // would leave atom indices of super in the record.
                for (int k = 0; k < 4; k++)
                    copy.pyramid[k] = -1;
            }

            if (record.is_atropisomeric)
            {
                const _AtropoCenter* atropo = source._atropocenters.findValue(centre);
                if (atropo != nullptr)
                {
                    _AtropoCenter* target = _atropocenters.findValue(image);
                    if (target == nullptr)
                        target = &_atropocenters.insert(image);
                    // Starts as "no axis" and is replaced only if both ends of the axis were
                    // copied, because bond indices differ between the two molecules.
                    target->atropo_bond = -1;
                    if (atropo->atropo_bond >= 0)
                    {
                        const Edge& axis = super.getEdge(atropo->atropo_bond);
                        if (mapping[axis.beg] >= 0 && mapping[axis.end] >= 0)
                            target->atropo_bond = sub.findEdgeIndex(mapping[axis.beg], mapping[axis.end]);
                    }
                    // An entry for this atom may exist from before, and its directions must not
                    // mix with the new ones.
                    target->bond_directions.clear();
                    for (int j = atropo->bond_directions.begin(); j != atropo->bond_directions.end();
                         j = atropo->bond_directions.next(j))
                    {
                        const Edge& edge = super.getEdge(atropo->bond_directions.key(j));
                        if (mapping[edge.beg] < 0 || mapping[edge.end] < 0)
                            continue;
                        const int subBond = sub.findEdgeIndex(mapping[edge.beg], mapping[edge.end]);
                        if (subBond < 0)
                            continue;
                        const int direction = atropo->bond_directions.value(j);
                        target->bond_directions.insert(subBond, direction);
                        // The direction is kept in two places, in the entry of the centre and on
                        // the bond itself, and both have to be filled for sub.
                        sub.setBondDirection(subBond, direction);
                    }
                }
            }

            _stereocenters.insert(image, copy);
        }
    }

    void MoleculeStereocenters::rotatePyramid(int* pyramid)
    {
        const int first = pyramid[0];
        // With an empty last slot only the first three turn, so 4, 6, 9, -1 becomes 6, 9, 4, -1. A
        // turn of three places equals two swaps, which leaves the configuration as it was.
        if (pyramid[3] == -1)
        {
            pyramid[0] = pyramid[1];
            pyramid[1] = pyramid[2];
            pyramid[2] = first;
        }
        else
        {
            pyramid[0] = pyramid[1];
            pyramid[1] = pyramid[2];
            pyramid[2] = pyramid[3];
            pyramid[3] = first;
        }
    }

    // Brings the element to slot 3 without changing the handedness. For -1, 5, 6, 7 one rotation
    // gives 5, 6, 7, -1, and the closing swap makes it 6, 5, 7, -1.
    void MoleculeStereocenters::moveElementToEnd(int* pyramid, int element)
    {
        if (pyramid[3] == element)
            return;
        // A four-place rotation is an odd permutation: an odd count of them is undone by
        // one swap of slots 0 and 1.
        int rotations = 0;
        while (pyramid[3] != element)
        {
            // Four rotations bring back the original order, so an element that has not shown up by
            // then is not in the pyramid. Without the limit the loop would never end.
            if (rotations == 4)
                throw Error("moveElementToEnd(): internal error");
            const int first = pyramid[0];
            pyramid[0] = pyramid[1];
            pyramid[1] = pyramid[2];
            pyramid[2] = pyramid[3];
            pyramid[3] = first;
            rotations++;
        }
        if (rotations % 2 == 1)
            std::swap(pyramid[0], pyramid[1]);
    }

    // As atom indices are not negative, a -1 is the minimum whenever there is one, and it is what
    // gets moved.
    void MoleculeStereocenters::moveMinimalToEnd(int* pyramid)
    {
        int minimal = pyramid[0];
        for (int k = 1; k < 4; k++)
            if (pyramid[k] < minimal)
                minimal = pyramid[k];
        moveElementToEnd(pyramid, minimal);
    }

    void MoleculeStereocenters::moveImplicitHydrogenToEnd(int* pyramid)
    {
        moveMinimalToEnd(pyramid);
        // If the smallest slot is not -1, all four are real atoms and there is no hydrogen to
        // move.
        if (pyramid[3] != -1)
            throw Error("moveImplicitHydrogenToEnd(): no implicit hydrogen");
    }

    // Takes four values that should be distinct, such as the slot numbers from getPyramidMapping,
    // and reports whether sorting them is an even permutation, that is, whether the configuration
    // is kept.
    bool MoleculeStereocenters::isPyramidMappingRigid(const int* values)
    {
        return evenPermutation(values, 4);
    }

    bool MoleculeStereocenters::isPyramidMappingRigid(const int* pyramid, int size, const Array<int>& ranks)
    {
        if (size != 3 && size != 4)
            throw Error("IsPyramidMappingRigid: size = %d", size);
        int values[4];
        for (int k = 0; k < size; k++)
        {
            // An atom without a rank cannot be ordered, and an index outside the array must not be
            // read. The answer false then means "not comparable" and not "mirrored".
            if (pyramid[k] < 0 || pyramid[k] >= ranks.size())
                return false;
            values[k] = ranks[pyramid[k]];
        }
        if (size == 4)
            return evenPermutation(values, 4);
        // Three ranks: rotate the smallest to the front, then the order of the other two.
        while (values[0] > values[1] || values[0] > values[2])
        {
            const int first = values[0];
            values[0] = values[1];
            values[1] = values[2];
            values[2] = first;
        }
        return values[1] < values[2];
    }

    // Sorts the pyramid by the mapped index of its atoms and tells whether an even number of swaps
    // was needed. The caller's pyramid is changed: it ends up in sorted order, and atoms without
    // an image are overwritten with -1.
    bool MoleculeStereocenters::isPyramidMappingRigid_Sort(int* pyramid, const int* mapping)
    {
        int keys[4];
        for (int k = 0; k < 4; k++)
        {
            if (pyramid[k] < 0 || mapping[pyramid[k]] < 0)
                pyramid[k] = -1;
            // Slots without an image get the largest key and sink to the end, where the -1
            // belongs.
            keys[k] = pyramid[k] < 0 ? INT_MAX : mapping[pyramid[k]];
        }
        int swaps = 0;
        // Adjacent swaps are counted, so the parity of the count is that of the permutation. Keys
        // 3, 1, INT_MAX, 2 take three swaps and give false. Equal keys are not swapped, which ends
        // the inner loop for two empty slots.
        for (int i = 1; i < 4; i++)
            for (int j = i; j > 0 && keys[j - 1] > keys[j]; j--)
            {
                std::swap(keys[j - 1], keys[j]);
                std::swap(pyramid[j - 1], pyramid[j]);
                swaps++;
            }
        return swaps % 2 == 0;
    }

    // For each slot of the query pyramid, out receives the slot of the target pyramid that it
    // corresponds to. Slots with a mapped atom are settled first, and the open ones then take what
    // is left. Both atoms must be centres, and a pairing that cannot be found throws.
    void MoleculeStereocenters::getPyramidMapping(BaseMolecule& query, BaseMolecule& target, int queryAtom,
                                                  const int* mapping, int* out, bool /*flag*/)
    {
        const int* q = pyramidOf(query, queryAtom);
        const int* t = pyramidOf(target, mapping[queryAtom]);
        bool used[4] = {false, false, false, false};
        for (int k = 0; k < 4; k++)
            out[k] = -1;

        for (int i = 0; i < 4; i++)
        {
            const int atom = q[i];
            if (atom == -1)
                continue;
            const int image = mapping[atom];
            if (image >= 0)
            {
                int j = 0;
                while (j < 4 && t[j] != image)
                    j++;
                if (j == 4)
                    throw Error("cannot map pyramid");
                // With query slots 4, 5, 6, -1 mapped to 10, 12, 11 and target slots 10, 11, 12,
                // -1, out becomes 0, 2, 1, 3. That is one inversion, so the centres are mirror
                // images.
                out[i] = j;
                used[j] = true;
            }
            else if (query.getAtomNumber(atom) != 1)
                throw Error("unmapped non-hydrogen atom (atom number %d)", query.getAtomNumber(atom));
        }

        for (int i = 0; i < 4; i++)
        {
            if (out[i] != -1)
                continue;
            int j = 0;
            for (; j < 4; j++)
            {
                if (t[j] == -1)
                    break;
                // An explicit hydrogen of the target can stand for an unmapped query hydrogen. An
                // empty query slot demands less and accepts any neighbour that is still free.
                if (!used[j] && (target.getAtomNumber(t[j]) == 1 || q[i] == -1))
                    break;
            }
            if (j == 4)
                throw Error("cannot map pyramid");
            out[i] = j;
            used[j] = true;
        }
    }

    // Tells whether a mapping of query atoms to target atoms respects the stereo of the query.
    // Absolute centres are judged one at a time, and-groups and or-groups as a whole. The mapping
    // is indexed by query atom, with a negative entry for an unmapped one.
    bool MoleculeStereocenters::checkSub(BaseMolecule& query, BaseMolecule& target, const int* mapping,
                                         bool resetHydrogenIsotopes, const Filter* filter)
    {
        const MoleculeStereocenters& centres = query.stereocenters;
        std::vector<int> atoms;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
            atoms.push_back(centres._stereocenters.key(i));
        // Marks centres dealt with as members of an earlier group, so that a group is checked once
        // and not again from each of its atoms.
        std::vector<char> visited(atoms.size(), 0);

        for (size_t n = 0; n < atoms.size(); n++)
        {
            if (visited[n])
                continue;
            visited[n] = 1;
            const int atom = atoms[n];
            const _Atom& record = centres._stereocenters.at(atom);
            if (mapping[atom] < 0)
                continue;
            if (filter != nullptr && !filter->valid(atom))
                continue;
            if (record.type <= ATOM_ANY || !record.is_tetrahydral)
                continue;

            if (record.type == ATOM_ABS)
            {
                try
                {
                    int pyramidMapping[4];
                    getPyramidMapping(query, target, atom, mapping, pyramidMapping, resetHydrogenIsotopes);
                    if (!isPyramidMappingRigid(pyramidMapping))
                        return false;
                }
                catch (const Exception&)
                {
                    // Pyramids that cannot be matched count as a mismatch, not as an error of the
                    // caller.
                    return false;
                }
                continue;
            }

            // And- and or-groups: every member of the query group at once.
            bool metAnd = false, metOr = false, metAbs = false;
            int andGroup = -1, orGroup = -1;
            // Holds -1 until the first member is compared. After that, 0 means that the members
            // agree with the target and 1 that they are mirrored.
            int inversion = -1;
            // Starting at n is enough: earlier centres were either handled with their own group or
            // skipped by the tests above.
            for (size_t m = n; m < atoms.size(); m++)
            {
                const _Atom& member = centres._stereocenters.at(atoms[m]);
                if (member.type != record.type || member.group != record.group)
                    continue;
                const int image = mapping[atoms[m]];
                if (image < 0)
                    return false;
                const _Atom* targetRecord = target.stereocenters._stereocenters.findValue(image);
                // The types are compared as numbers, so the result depends on the order in which
                // the type constants are defined.
                if (targetRecord == nullptr || targetRecord->type < record.type)
                    return false;
                visited[m] = 1;

                if (targetRecord->type == ATOM_AND)
                {
                    // The images of one query group must all be of the same kind, and for
                    // and-centres and or-centres also of the same target group. Otherwise their
                    // configurations would not be tied to one another in the target.
                    if (metOr || metAbs)
                        return false;
                    if (metAnd && targetRecord->group != andGroup)
                        return false;
                    metAnd = true;
                    andGroup = targetRecord->group;
                }
                else if (targetRecord->type == ATOM_OR)
                {
                    if (metAnd || metAbs)
                        return false;
                    if (metOr && targetRecord->group != orGroup)
                        return false;
                    metOr = true;
                    orGroup = targetRecord->group;
                }
                else if (targetRecord->type == ATOM_ABS)
                {
                    if (metAnd || metOr)
                        return false;
                    metAbs = true;
                }

                int pyramidMapping[4];
                getPyramidMapping(query, target, atoms[m], mapping, pyramidMapping, resetHydrogenIsotopes);
                const int inverted = isPyramidMappingRigid(pyramidMapping) ? 0 : 1;
                if (inversion == -1)
                    inversion = inverted;
                else if (inversion != inverted)
                    return false;
            }
        }
        return true;
    }

    // Checks that mapping the molecule onto itself keeps its stereo: a considered centre has to
    // land on a centre of the same type and of the same handedness. Group numbers are not
    // compared.
    bool MoleculeStereocenters::isAutomorphism(BaseMolecule& mol, const Array<int>& mapping, const Filter* filter)
    {
        const MoleculeStereocenters& centres = mol.stereocenters;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        {
            const int atom = centres._stereocenters.key(i);
            const _Atom& record = centres._stereocenters.value(i);
            if (filter != nullptr && !filter->valid(atom))
                continue;
            const int image = mapping[atom];
            if (image < 0)
                continue;
            int mappedCount = 0;
            for (int k = 0; k < 4; k++)
                if (record.pyramid[k] >= 0 && mapping[record.pyramid[k]] >= 0)
                    mappedCount++;
            // With fewer than three neighbours mapped the handedness cannot be judged, so the
            // centre is passed over rather than rejected. Exactly three are enough, since the
            // fourth slot follows from the others.
            if (mappedCount < 3 || record.type <= ATOM_ANY)
                continue;
            const _Atom* imageRecord = centres._stereocenters.findValue(image);
            if (imageRecord == nullptr || imageRecord->type != record.type)
                return false;
            int pyramidMapping[4];
            // Query and target are the same molecule here, so the pyramid of the atom is compared
            // with that of its image.
            getPyramidMapping(mol, mol, atom, mapping.ptr(), pyramidMapping);
            if (!isPyramidMappingRigid(pyramidMapping))
                return false;
        }
        return true;
    }
}
