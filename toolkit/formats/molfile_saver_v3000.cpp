// MolfileSaver: the V3000 connection table (counts, atom, bond and collection blocks,
// haptic bonds) with its logical-line continuation and coordinate format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/cancellation_poll.h"
#include "base/output.h"
#include "formats/either_double_bond.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule_tgroups.h"
#include "formats/query_counts.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    // Pseudo-atom labels and other free texts are one value of a blank-separated line: a
    // blank inside needs quotes, line breaks are left out.
    void MolfileSaver::_writeValue3000(Output& out, const char* text)
    {
        // The quotes keep a label such as "my label" one value; without them its second word would
        // be read as the next field.
        const bool quote = std::strchr(text, ' ') != nullptr || std::strchr(text, '\t') != nullptr;
        if (quote)
            out.writeChar('"');
        for (const char* p = text; *p != 0; p++)
            if (*p != '\n' && *p != '\r')
                out.writeChar(*p);
        if (quote)
            out.writeChar('"');
    }

    // Splits one logical line into physical lines of at most 70 characters of content, so that
    // prefix, content and closing '-' together stay within 78. Callers therefore build a whole
    // entry in a buffer and need not care about its length.
    void MolfileSaver::_writeMultiString(Output& out, const char* text, int length)
    {
        // A buffer built by ArrayOutput carries no terminator, but one from elsewhere may.
        while (length > 0 && text[length - 1] == 0)
            length--;
        if (length <= 0)
            return;
        // A line break inside a value (a collection text, a data line) would start a line
        // of its own, so none is written.
        std::string filtered;
        // The copy is made only when a break is really there, so ordinary lines are written
        // straight from the caller's buffer.
        if (std::memchr(text, '\n', static_cast<size_t>(length)) != nullptr ||
            std::memchr(text, '\r', static_cast<size_t>(length)) != nullptr)
        {
            for (int i = 0; i < length; i++)
                if (text[i] != '\n' && text[i] != '\r')
                    filtered.push_back(text[i]);
            // From here text points into filtered, which must therefore live until the loop below
            // has ended. If nothing but breaks was given, length is 0 and no line is written.
            text = filtered.c_str();
            length = static_cast<int>(filtered.size());
        }
        int pos = 0;
        while (pos < length)
        {
            // A text of 150 characters gives pieces of 70, 70 and 10; the first two end in '-'.
            const int piece = std::min(70, length - pos);
            out.writeString("M  V30 ");
            out.write(text + pos, piece);
            pos += piece;
            if (pos < length)
                out.writeChar('-');
            else if (text[length - 1] == '-')
                // A line that ends in '-' continues on the next: a value ending in one (a
                // label "203-") is closed by a blank, which every reader skips.
                out.writeChar(' ');
            out.writeCR();
        }
    }

    // Gives "x y z" as a terminated string, for use with %s.
    void MolfileSaver::_formatCoordinates(const Vec3f& xyz, Array<char>& out)
    {
        ArrayOutput output(out);
        const float values[3] = {xyz.x, xyz.y, xyz.z};
        for (int k = 0; k < 3; k++)
        {
            if (k > 0)
                output.writeChar(' ');
            const double value = values[k];
            const double whole = std::trunc(value);
            // Whole numbers beyond the int range are written like any other large value.
            if (std::fabs(value - whole) < 0.0001 && std::fabs(whole) < 2147483647.0)
                output.printf("%d.0", static_cast<int>(whole));
            else
                output.printf("%g", value);
        }
        // ArrayOutput leaves the text unterminated, and the callers print it with %s.
        out.push(0);
    }

    // Decides for each haptic bond how it is written: on an ordinary bond between the group's
    // anchor and the atom, as an extra bond to the anchor, or as an extra bond to a star atom that
    // stands for the group. _writeCtab needs the result before its first line, because the COUNTS
    // line already includes the extra atoms and bonds.
    void MolfileSaver::_collectHapticRecords(BaseMolecule& mol, std::vector<HapticRecord>& records,
                                             std::vector<int>& bondToRecord, std::vector<int>& groupsWithoutAnchor)
    {
        records.clear();
        // Indexed by edge index, with -1 for a bond that carries no haptic record; edgeEnd()
        // covers gaps in the indexes.
        bondToRecord.assign(mol.edgeEnd(), -1);
        groupsWithoutAnchor.clear();
        for (int i = mol.hapticBonds.begin(); i != mol.hapticBonds.end(); i = mol.hapticBonds.next(i))
        {
            const HapticBond& haptic = mol.hapticBonds.at(i);
            // Only a bond between a group and a single atom is handled; with two ends of the same
            // kind there is no atom and group to tell apart.
            if (haptic.begin().kind == haptic.end().kind)
                continue;
            const HapticBond::Endpoint& groupEnd = haptic.begin().isGroup() ? haptic.begin() : haptic.end();
            const HapticBond::Endpoint& atomEnd = haptic.begin().isGroup() ? haptic.end() : haptic.begin();
            HapticRecord record;
            record.group = groupEnd.index;
            record.atom = atomEnd.index;
            record.attach = haptic.type();
            record.anchor = mol.attachmentGroups.group(record.group).anchorAtom();
            record.bond = -1;
            // The anchor may be unset or may name an atom that is no longer in the molecule; both
            // cases end as -1.
            if (record.anchor >= 0 && mol.hasVertex(record.anchor))
            {
                const int bond = mol.findEdgeIndex(record.anchor, record.atom);
                // A bond can carry the keys of one record only. A second record on the same bond
                // keeps its anchor but gets an extra bond of its own.
                if (bond >= 0 && bondToRecord[bond] < 0)
                {
                    record.bond = bond;
                    // The index that the record will have once it is pushed at the end of this
                    // pass.
                    bondToRecord[bond] = static_cast<int>(records.size());
                }
            }
            else
                record.anchor = -1;
            if (record.bond == -1 && record.anchor == -1)
            {
                bool listed = false;
                // Several haptic bonds may share a group, and they must share one star atom too,
                // so the group is listed once.
                for (int group : groupsWithoutAnchor)
                    listed = listed || group == record.group;
                if (!listed)
                    groupsWithoutAnchor.push_back(record.group);
            }
            records.push_back(record);
        }
    }

    // Appends the keys to a bond line already begun. A group of the atoms 1, 2 and 3 gives
    // ENDPTS=(3 1 2 3), the count first.
    void MolfileSaver::_writeHapticKeys(Output& out, BaseMolecule& mol, const HapticRecord& record)
    {
        const std::vector<int>& atoms = mol.attachmentGroups.group(record.group).atoms();
        out.printf(" ENDPTS=(%d", static_cast<int>(atoms.size()));
        for (int atom : atoms)
            out.printf(" %d", atom_numbers[atom]);
        out.printf(") ATTACH=%s", record.attach == BaseMolecule::HAPTIC_ATTACH_ANY ? "ANY" : "ALL");
    }

    // Writes the content of one atom line into a buffer, without the line prefix: number, symbol,
    // coordinates and mapping number come first at fixed places, and the keys that follow are
    // written only when they have something to say.
    void MolfileSaver::_writeAtom3000(Output& line, BaseMolecule& mol, int i, bool query)
    {
        QueryMolecule* qmol = query ? &mol.asQueryMolecule() : nullptr;
        const int number = mol.getAtomNumber(i);
        int isotope = mol.getAtomIsotope(i);
        const bool rsite = mol.isRSite(i);
        // A query atom can be an R-site and carry a label at once (an alias line on an R#
        // atom); as in V2000 it is written as the R-site, with its R-groups.
        const bool pseudo = !rsite && mol.isPseudoAtom(i);
        const bool templ = mol.isTemplateAtom(i);

        line.printf("%d ", atom_numbers[i]);
        if (number == 1 && (isotope == 2 || isotope == 3))
        {
            line.writeChar(isotope == 2 ? 'D' : 'T');
            // Cleared so that the MASS key below does not repeat what the symbol D or T already
            // says.
            isotope = 0;
        }
        else if (pseudo)
            _writeLabel3000(line, mol.getPseudoAtom(i));
        else if (templ)
        {
            _checkValue3000(mol.getTemplateAtom(i));
            _writeValue3000(line, mol.getTemplateAtom(i));
        }
        else if (rsite)
            line.writeString("R#");
        else if (number < 1)
        {
            int kind = -1;
            std::vector<std::unique_ptr<QueryMolecule::Atom>> items;
            std::map<int, std::unique_ptr<QueryMolecule::Atom>> properties;
            if (qmol != nullptr)
                kind = QueryMolecule::parseQueryAtomSmarts(*qmol, i, items, properties);
            if (kind == -1)
            {
                // Only -1 stands for an atom without one definite element; any other number below
                // 1 cannot be expressed as a query symbol.
                if (number != -1)
                    throw Error("molfile 3000: can not save atom %d because of unsupported query feature", i);
                line.writeChar('A');
            }
            else
            {
                Array<char> label;
                QueryMolecule::getQueryAtomLabel(kind, label);
                // Named kinds have a label to copy. The two list kinds, 9 and 10, reach the next
                // branch when their label is empty.
                if (label.size() > 0 && label[0] != 0)
                    line.write(label.ptr(), static_cast<int>(std::strlen(label.ptr())));
                else if (kind == 9 || kind == 10)
                {
                    // An excluding list of N and O comes out as NOT[N,O], the same list without
                    // exclusion as [N,O].
                    if (kind == 10)
                        line.writeString("NOT");
                    line.writeChar('[');
                    for (size_t k = 0; k < items.size(); k++)
                    {
                        if (k > 0)
                            line.writeChar(',');
                        if (items[k]->type == QueryMolecule::OP_ATOM_ELEMENT)
                            line.writeString(Element::toString(items[k]->min_value));
                        else if (items[k]->type == QueryMolecule::OP_ATOM_PSEUDO && items[k]->text.size() > 0)
                            line.writeString(items[k]->text.ptr());
                    }
                    line.writeChar(']');
                }
            }
        }
        else
            line.writeString(Element::toString(number));

        Array<char> coordinates;
        _formatCoordinates(mol.getAtomXyz(i), coordinates);
        line.printf(" %s %d", coordinates.ptr(), mol.aamArray[i]);

        const int charge = mol.getAtomCharge(i);
        // In a query, 0 is a real condition on the charge and is written, while -100 stands for no
        // condition. In a plain molecule 0 is simply the default.
        if (query ? charge != -100 : charge != 0)
            line.printf(" CHG=%d", charge);
        if (query)
        {
            const int hydrogens = saverHydrogenCount(mol, i, number, charge);
            // An explicit zero is written as -1, because HCOUNT=0 means that nothing is stated; a
            // negative result writes no key.
            if (hydrogens > 0)
                line.printf(" HCOUNT=%d", hydrogens);
            else if (hydrogens == 0)
                line.writeString(" HCOUNT=-1");
        }
        if (!rsite && !pseudo && !templ)
        {
            const int radical = mol.getAtomRadical_NoThrow(i, 0);
            if (radical > 0)
                line.printf(" RAD=%d", radical);
        }
        const int parity = MoleculeStereocenters::getMdlParity(mol, i);
        if (parity > 0)
            line.printf(" CFG=%d", parity);
        if (isotope > 0)
            line.printf(" MASS=%d", isotope);
        const int valence = mol.getExplicitValence(i);
        // The same convention as for hydrogens: an explicit valence of zero becomes VAL=-1, and a
        // negative result means none was set.
        if (valence > 0)
            line.printf(" VAL=%d", valence);
        else if (valence == 0)
            line.writeString(" VAL=-1");
        if (mol.inversionArray[i] > 0)
            line.printf(" INVRET=%d", mol.inversionArray[i]);
        if (mol.exactChangeArray[i] > 0)
            line.printf(" EXACHG=%d", mol.exactChangeArray[i]);

        if (rsite)
        {
            Array<int> allowed;
            mol.getAllowedRGroups(i, allowed);
            if (allowed.size() > 0)
            {
                line.printf(" RGROUPS=(%d", allowed.size());
                for (int k = 0; k < allowed.size(); k++)
                    line.printf(" %d", allowed[k]);
                line.writeChar(')');
                // The order of attachment is added only where _checkAttPointOrder reports false,
                // as in the V2000 M  AAL line, and here only for an R-site that has R-groups.
                if (!_checkAttPointOrder(mol, i))
                {
                    const int degree = mol.getVertex(i).degree();
                    // The count covers both numbers of each pair, so a degree of 2 opens with 4.
                    line.printf(" ATTCHORD=(%d", degree * 2);
                    for (int l = 0; l < degree; l++)
                    {
                        const int attached = mol.getRSiteAttachmentPointByOrder(i, l);
                        line.printf(" %d %d", attached >= 0 ? atom_numbers[attached] : 0, l + 1);
                    }
                    line.writeChar(')');
                }
            }
        }

        if (templ)
        {
            const char* templateClass = mol.getTemplateAtomClass(i);
            // The class CHEM goes out under the name LINKER and gets no SEQID. A null or empty
            // class writes no CLASS key.
            const bool chem = templateClass != nullptr && std::strcmp(templateClass, "CHEM") == 0;
            if (templateClass != nullptr && templateClass[0] != 0)
            {
                line.writeString(" CLASS=");
                _checkValue3000(templateClass);
                _writeValue3000(line, chem ? "LINKER" : templateClass);
            }
            if (mol.getTemplateAtomSeqid(i) != -1 && !chem)
                line.printf(" SEQID=%d", mol.getTemplateAtomSeqid(i));
            const int points = mol.getTemplateAtomAttachmentPointsCount(i);
            // The opening count comes from getTemplateAtomAttachmentPointsCount, while the pairs
            // come from templateAttachmentIndex, so the two must agree for every template atom.
            if (mol.templateAttachmentPoints.count() > 0 && points > 0)
            {
                line.printf(" ATTCHORD=(%d", points * 2);
                // The atom's own points, in the order of the molecule's list of points: a
                // scan of the whole list for every template atom would make a long
                // sequence's Molfile quadratic in its length.
                std::vector<int> slots;
                ObjPool<int>& set = mol.templateAttachmentIndex[i];
                for (int j = set.begin(); j != set.end(); j = set.next(j))
                    slots.push_back(set.at(j));
                // The values are positions in templateAttachmentPoints, so sorting them restores
                // the order of that list whatever order the pool gives.
                std::sort(slots.begin(), slots.end());
                for (int p : slots)
                {
                    const BaseMolecule::TemplateAttPoint& point = mol.templateAttachmentPoints.at(p);
                    line.printf(" %d ", atom_numbers[point.destination]);
                    if (point.id.size() > 0)
                    {
                        _checkValue3000(point.id.ptr());
                        _writeValue3000(line, point.id.ptr());
                    }
                }
                line.writeChar(')');
            }
        }

        // Every point of every order is visited to find those on this atom, and order n sets bit n
        // - 1.
        int bits = 0;
        for (int order = 1; order <= mol.attachmentPointCount(); order++)
            for (int k = 0;; k++)
            {
                const int atom = mol.getAttachmentPoint(order, k);
                if (atom == -1)
                    break;
                if (atom == i)
                    bits |= 1 << (order - 1);
            }
        // An atom that holds both the first and the second point (1 + 2 = 3) is written as -1, the
        // V3000 code for both.
        if (bits > 0)
            line.printf(" ATTCHPT=%d", bits == 3 ? -1 : bits);

        if (qmol != nullptr)
        {
            if (qmol->getAtom(i).hasConstraint(QueryMolecule::OP_ATOM_UNSATURATION))
                line.writeString(" UNSAT=1");
            // Set before the call, since a range constraint may report a count without storing a
            // number. The same holds for the ring bond count below.
            int value = MAX_SUBSTITUTION_COUNT;
            if (saverSubstitutionCount(*qmol, i, value))
                line.printf(" SUBST=%d", value);
            value = MAX_RING_BOND_COUNT;
            if (saverRingBondCount(*qmol, i, value))
            {
                value = _writableRingBondCount(i, value);
                line.printf(" RBCNT=%d", value > MAX_RING_BOND_COUNT ? MAX_RING_BOND_COUNT : value);
            }
        }
    }

    // Writes stereo groups, then highlighting, then custom texts. It reads atom_numbers and
    // bond_numbers, so it must follow the bond block in _writeCtab.
    void MolfileSaver::_writeCollectionBlock(Output& out, BaseMolecule& mol)
    {
        out.writeStringCR("M  V30 BEGIN COLLECTION");
        Array<char> buffer;

        Array<char> written;
        // Marks atoms already listed in a stereo group, by atom index, so that each group is
        // written once, when its first member is met.
        written.expandFill(mol.vertexEnd(), 0);
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (written[i] != 0 || !mol.stereocenters.exists(i) || !_isStereocentreRead(mol, i))
                continue;
            const int type = mol.stereocenters.getType(i);
            ArrayOutput line(buffer);
            // Absolute centres form one collection without a number; the "or" and "and" groups
            // carry their group number in the name.
            if (type == MoleculeStereocenters::ATOM_ABS)
                line.writeString("MDLV30/STEABS ATOMS=(");
            else if (type == MoleculeStereocenters::ATOM_OR)
                line.printf("MDLV30/STEREL%d ATOMS=(", mol.stereocenters.getGroup(i));
            else if (type == MoleculeStereocenters::ATOM_AND)
                line.printf("MDLV30/STERAC%d ATOMS=(", mol.stereocenters.getGroup(i));
            else
                continue;
            std::vector<int> members;
            // Starting at i is enough, because an earlier member of the same group would already
            // have listed atom i. OR group 2 with the atoms 1, 3 and 7 gives MDLV30/STEREL2
            // ATOMS=(3 1 3 7).
            for (int j = i; j != mol.vertexEnd(); j = mol.vertexNext(j))
            {
                if (written[j] != 0 || !mol.stereocenters.exists(j) || !_isStereocentreRead(mol, j))
                    continue;
                if (j == i || mol.stereocenters.sameGroup(i, j))
                {
                    members.push_back(j);
                    written[j] = 1;
                }
            }
            // The count stands before the numbers, which is why the members are gathered first and
            // printed afterwards.
            line.printf("%d", static_cast<int>(members.size()));
            for (int atom : members)
                line.printf(" %d", atom_numbers[atom]);
            line.writeChar(')');
            _writeMultiString(out, buffer.ptr(), buffer.size());
        }

        if (mol.hasHighlighting())
        {
            std::vector<int> bonds;
            for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
                if (mol.isBondHighlighted(i))
                    bonds.push_back(bond_numbers[i]);
            std::vector<int> atoms;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                if (mol.isAtomHighlighted(i))
                    atoms.push_back(atom_numbers[i]);
            const struct
            {
                // Serves as the printf format and takes the number of entries, so it must keep
                // exactly one %d.
                const char* opening;
                // A reference, so the lists are not copied; bonds and atoms have to outlive this
                // array.
                const std::vector<int>& numbers;
            } lists[2] = {{"MDLV30/HILITE BONDS=(%d", bonds}, {"MDLV30/HILITE ATOMS=(%d", atoms}};
            for (const auto& list : lists)
            {
                // When only atoms or only bonds are highlighted, the other list gets no line.
                if (list.numbers.empty())
                    continue;
                ArrayOutput line(buffer);
                line.printf(list.opening, static_cast<int>(list.numbers.size()));
                for (int value : list.numbers)
                    line.printf(" %d", value);
                line.writeChar(')');
                _writeMultiString(out, buffer.ptr(), buffer.size());
            }
        }

        for (int i = mol.customCollections.begin(); i != mol.customCollections.end();
             i = mol.customCollections.next(i))
        {
            // Custom texts are passed on as they are, apart from the splitting and the removal of
            // line breaks in _writeMultiString.
            const char* text = mol.customCollections.at(i);
            _writeMultiString(out, text, static_cast<int>(std::strlen(text)));
        }
        out.writeStringCR("M  V30 END COLLECTION");
    }

    // Everything that adds atoms, bonds or S-groups to the output is settled before the COUNTS
    // line. Atoms come next, because the bond lines refer to their numbers, and the star atoms are
    // numbered after the real ones.
    void MolfileSaver::_writeCtab(Output& out, BaseMolecule& mol, bool query)
    {
        if (mol.tgroups.getTGroupCount() > 0)
            _handleMonomers(mol);
        _handleCIP(mol);
        _numberAtoms(mol);

        // Done for all atoms ahead of the output, unlike in V2000, because countSGroups() in the
        // COUNTS line must already see these groups.
        if (!query && write_implicit_h_groups)
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                _addImplicitHGroup(mol, i);

        std::vector<HapticRecord> records;
        std::vector<int> bondToRecord;
        std::vector<int> groupsWithoutAnchor;
        _collectHapticRecords(mol, records, bondToRecord, groupsWithoutAnchor);

        int extraBonds = 0;
        // Records that sit on an ordinary bond add only keys to its line; the others need a line
        // of their own and count as bonds.
        for (const HapticRecord& record : records)
            if (record.bond == -1)
                extraBonds++;

        out.writeStringCR("M  V30 BEGIN CTAB");
        // With 10 atoms, 9 bonds and one haptic bond whose group has no anchor, the counts are 11
        // atoms and 10 bonds.
        out.printfCR("M  V30 COUNTS %d %d %d 0 0", mol.vertexCount() + static_cast<int>(groupsWithoutAnchor.size()),
                     mol.edgeCount() + extraBonds, mol.countSGroups());

        // Shared by all atom and bond lines to save allocations; each line relies on a new
        // ArrayOutput starting it afresh.
        Array<char> buffer;
        out.writeStringCR("M  V30 BEGIN ATOM");
        // A structure of hundreds of thousands of atoms takes seconds to write.
        CancellationPoll cancellation;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (cancellation.cancelled())
                throw Error("writing has been cancelled: %s", cancellation.message());
            ArrayOutput line(buffer);
            _writeAtom3000(line, mol, i, query);
            _writeMultiString(out, buffer.ptr(), buffer.size());
        }
        std::vector<int> starNumbers;
        for (size_t k = 0; k < groupsWithoutAnchor.size(); k++)
        {
            // Follows directly on the real atoms, which relies on atom_numbers running from 1 to
            // vertexCount(). The entry at k belongs to groupsWithoutAnchor[k].
            const int number = mol.vertexCount() + static_cast<int>(k) + 1;
            starNumbers.push_back(number);
            Array<char> coordinates;
            // The star atom has no position of its own and is placed at the centre of its group.
            _formatCoordinates(mol.attachmentGroupCentre(groupsWithoutAnchor[k]), coordinates);
            ArrayOutput line(buffer);
            line.printf("%d * %s 0", number, coordinates.ptr());
            _writeMultiString(out, buffer.ptr(), buffer.size());
        }
        out.writeStringCR("M  V30 END ATOM");

        QueryMolecule* qmol = query ? &mol.asQueryMolecule() : nullptr;
        out.writeStringCR("M  V30 BEGIN BOND");
        int bondNumber = 0;
        for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
        {
            if (cancellation.cancelled())
                throw Error("writing has been cancelled: %s", cancellation.message());
            const Edge& edge = mol.getEdge(i);
            // Stored for the highlighting list in the collection block. The counter runs on into
            // the extra haptic bonds below, so the numbers stay consecutive.
            bond_numbers[i] = ++bondNumber;
            int type = mol.getBondOrder(i);
            if (type == 0)
                type = _zeroOrderBondType(mol, i);
            else if (type < 0)
            {
                // As in V2000, only the query types 5 to 8 have a code; a negative order without a
                // query molecule ends in the error.
                const int queryType = qmol != nullptr ? QueryMolecule::getQueryBondType(qmol->getBond(i)) : -1;
                if (queryType < 5 || queryType > 8)
                    throw Error("unrepresentable query bond");
                type = queryType;
            }

            ArrayOutput line(buffer);
            line.printf("%d %d %d %d", bondNumber, type, atom_numbers[edge.beg], atom_numbers[edge.end]);
            // The V3000 codes differ from those of V2000: direction 2 is 3 here and 6 there,
            // direction 3 is 2 here and 4 there.
            const int direction = _isWedgeRead(mol, i) ? mol.getBondDirection(i) : 0;
            if (direction == 1)
                line.writeString(" CFG=1");
            else if (direction == 2)
                line.writeString(" CFG=3");
            else if (direction == 3)
                line.writeString(" CFG=2");
            else if (EitherDoubleBond::test(mol, i) && mol.getBondOrder(i) == 2 && !_hasNeighborEitherBond(mol, i))
                line.writeString(" CFG=2"); // readers take CFG=2 on a double bond only
            if (mol.reactingCenterArray[i] != 0)
                line.printf(" RXCTR=%d", mol.reactingCenterArray[i]);
            int topology = 0;
            if (qmol != nullptr && qmol->getBond(i).sureValue(QueryMolecule::OP_BOND_TOPOLOGY, topology) &&
                (topology == 1 || topology == 2))
                line.printf(" TOPO=%d", topology);
            if (bondToRecord[i] >= 0)
                _writeHapticKeys(line, mol, records[bondToRecord[i]]);
            _writeMultiString(out, buffer.ptr(), buffer.size());
        }
        for (const HapticRecord& record : records)
        {
            // Already written as keys of an ordinary bond in the loop above.
            if (record.bond != -1)
                continue;
            // The far end is the anchor atom where there is one, and otherwise the star atom of
            // the group. _collectHapticRecords lists every such group, so the search finds a
            // number.
            int other = 0;
            if (record.anchor != -1)
                other = atom_numbers[record.anchor];
            else
                for (size_t k = 0; k < groupsWithoutAnchor.size(); k++)
                    if (groupsWithoutAnchor[k] == record.group)
                        other = starNumbers[k];
            ArrayOutput line(buffer);
            line.printf("%d %d %d %d", ++bondNumber, 9, atom_numbers[record.atom], other);
            _writeHapticKeys(line, mol, record);
            _writeMultiString(out, buffer.ptr(), buffer.size());
        }
        out.writeStringCR("M  V30 END BOND");

        // The block is opened when there is highlighting, a custom text or any stereocentre; the
        // loop below stops at the first one found.
        bool collection = mol.hasHighlighting() || mol.customCollections.begin() != mol.customCollections.end();
        for (int i = mol.vertexBegin(); i != mol.vertexEnd() && !collection; i = mol.vertexNext(i))
            collection = mol.stereocenters.exists(i);
        // A custom text that contains "Sgroups=(" refers to S-groups, so the whole block then
        // moves behind the S-group block, and a reader knows the groups before they are named.
        bool collectionLast = false;
        for (int i = mol.customCollections.begin(); i != mol.customCollections.end();
             i = mol.customCollections.next(i))
            collectionLast = collectionLast || std::strstr(mol.customCollections.at(i), "Sgroups=(") != nullptr;

        if (collection && !collectionLast)
            _writeCollectionBlock(out, mol);
        if (mol.sgroups.getSGroupCount() > 0)
            _writeSGroups3000(out, mol);
        // Takes the temporary groups out of the molecule once the S-group block is written; doing
        // it earlier would make that block disagree with COUNTS.
        _removeImplicitHGroups(mol, _implicit_h_groups);
        if (collection && collectionLast)
            _writeCollectionBlock(out, mol);
        out.writeStringCR("M  V30 END CTAB");

        // R-groups and templates are blocks of their own and stand outside the connection table,
        // after its END line.
        _writeRGroups3000(out, mol);
        _writeTGroups3000(out, mol);
    }
}
