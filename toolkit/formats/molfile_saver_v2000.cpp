// MolfileSaver: the V2000 connection table (atom block, bond block, atom property lines)
// and the R-site and attachment-point lines written after it.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/output.h"
#include "formats/either_double_bond.h"
#include "formats/molfile_saver.h"
#include "formats/query_counts.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        using Pairs = std::vector<std::pair<int, int>>;

        // Writes "<opening>%3d" and up to eight " %3d %3d" pairs per line.
        void writePairLines(Output& out, const char* opening, const Pairs& pairs)
        {
            // Ten pairs give two lines, one counted 8 and one counted 2. An empty list never
            // enters the loop, so a property that no atom has leaves no line at all.
            for (size_t start = 0; start < pairs.size(); start += 8)
            {
                // The explicit size_t makes both arguments of std::min one type; the last line
                // takes whatever is left, from 1 to 8 pairs.
                const size_t count = std::min<size_t>(8, pairs.size() - start);
                out.printf("%s%3d", opening, static_cast<int>(count));
                for (size_t k = start; k < start + count; k++)
                    out.printf(" %3d %3d", pairs[k].first, pairs[k].second);
                out.writeCR();
            }
        }

        // Turns tiny values and negative zero into plain zero, so that -0.000005 is written as
        // 0.0000 and not as -0.0000. Larger values pass unchanged.
        float columnValue(float v)
        {
            return std::fabs(v) < 0.00001f ? 0.0f : v;
        }

        // The fixed-column lines are most of the text of a file, and the general printf
        // path dominates the writing time; these give byte for byte what "%*d" and
        // "%*.4f" give.
        char* putInt(char* p, int value, int width)
        {
            // An int has at most ten decimal digits; the sign never enters this buffer, so twelve
            // places are enough.
            char digits[12];
            int count = 0;
            // Widened before the negation below, because the smallest int has no positive
            // counterpart in int.
            long long v = value;
            const bool negative = v < 0;
            if (negative)
                v = -v;
            // Digits are collected from the lowest upwards and copied out in reverse. The body
            // runs at least once, so zero still yields one digit.
            do
            {
                digits[count++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v > 0);
            // For -15 in width 5 the padding is 5 - 2 - 1 = 2 blanks. A number wider than its
            // column gets no padding and is written in full, not cut.
            for (int pad = width - count - (negative ? 1 : 0); pad > 0; pad--)
                *p++ = ' ';
            if (negative)
                *p++ = '-';
            while (count > 0)
                *p++ = digits[--count];
            return p;
        }

        // False when the value is beyond the exact fast path (printf then formats it).
        bool putFixed4(char*& p, float value, int width)
        {
            const double v = value;
            // A float times 10^4 is exact in a double, so rounding it to an integer (to
            // nearest, ties to even) is what printf does with the exact decimal value.
            if (!std::isfinite(v) || std::fabs(v) > 1e12)
                return false;
            // For 1.25 this gives 12500, which splits into whole part 1 and fraction 2500 and
            // comes out as 1.2500. At the limit of 1e12 the scaled value is 1e16, still well
            // inside long long.
            const double scaled = std::nearbyint(v * 10000.0);
            long long n = static_cast<long long>(std::fabs(scaled));
            // The sign is taken from the input and not from the rounded number: -0.00003 rounds to
            // zero but keeps its minus, as it does with printf.
            const bool negative = std::signbit(v);
            char text[32];
            int length = 0;
            const long long whole = n / 10000;
            const int fraction = static_cast<int>(n % 10000);
            if (negative)
                text[length++] = '-';
            char digits[24];
            int count = 0;
            long long w = whole;
            do
            {
                digits[count++] = static_cast<char>('0' + w % 10);
                w /= 10;
            } while (w > 0);
            while (count > 0)
                text[length++] = digits[--count];
            text[length++] = '.';
            // The four decimals are taken out one by one so that leading zeros stay: a fraction of
            // 50 gives 0, 0, 5, 0.
            text[length++] = static_cast<char>('0' + fraction / 1000);
            text[length++] = static_cast<char>('0' + fraction / 100 % 10);
            text[length++] = static_cast<char>('0' + fraction / 10 % 10);
            text[length++] = static_cast<char>('0' + fraction % 10);
            // The number is built in text first because its length, sign included, must be known
            // before the padding can be written in front of it.
            for (int pad = width - length; pad > 0; pad--)
                *p++ = ' ';
            std::memcpy(p, text, length);
            p += length;
            return true;
        }
    }

    void MolfileSaver::_writeAtomLabel(Output& out, int element)
    {
        out.writeString(Element::toString(element));
    }

    // Makes one pass over the atoms that writes each atom line and at the same time gathers the
    // entries for the property lines, since those may only follow the bond block. The lists hold
    // output numbers where they go straight into pairs, and molecule indexes where the atom is
    // looked up again later.
    void MolfileSaver::_writeCtab2000(Output& out, BaseMolecule& mol, bool query)
    {
        QueryMolecule* qmol = query ? &mol.asQueryMolecule() : nullptr;

        _handleCIP(mol);
        // Has to come before the loops: the property entries, the bond lines and the two R-group
        // writers below all read atom_numbers.
        _numberAtoms(mol);

        Pairs charges;
        Pairs radicals;
        Pairs isotopes;
        Pairs unsaturated;
        Pairs substitutions;
        Pairs ringBonds;
        std::vector<int> atomLists;
        std::vector<int> longLabels;
        std::vector<int> aliases;

        // A structure of hundreds of thousands of atoms takes seconds to write.
        CancellationPoll cancellation;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (cancellation.cancelled())
                throw Error("writing has been cancelled: %s", cancellation.message());
            // Filled with blanks because the symbol field is always three characters wide; the
            // branches below overwrite only what they need.
            char symbol[3] = {' ', ' ', ' '};
            const int number = mol.getAtomNumber(i);
            const int isotope = mol.getAtomIsotope(i);
            const int charge = mol.getAtomCharge(i);
            const bool rsite = mol.isRSite(i);
            // The R-site test wins, so an atom that is an R-site and also carries a label goes out
            // as R#.
            const bool pseudo = !rsite && mol.isPseudoAtom(i);

            if (rsite)
            {
                symbol[0] = 'R';
                symbol[1] = '#';
            }
            else if (pseudo)
            {
                const char* label = mol.getPseudoAtom(i);
                // The copy has no bound of its own, so _fitsSymbolField may accept only labels of
                // up to three characters.
                if (_fitsSymbolField(label))
                    std::memcpy(symbol, label, std::strlen(label));
                else
                {
                    // A label that does not fit is replaced by A in the atom line, and its full
                    // text follows after the property lines in an "A" record.
                    symbol[0] = 'A';
                    longLabels.push_back(i);
                }
            }
            else if (mol.isTemplateAtom(i))
                throw Error("internal: template atom is not supported in V2000 format");
            else if (number == -1)
            {
                if (qmol == nullptr)
                    throw Error("internal: atom number = -1, but qmol == 0");
                std::vector<std::unique_ptr<QueryMolecule::Atom>> items;
                std::map<int, std::unique_ptr<QueryMolecule::Atom>> properties;
                const int kind = QueryMolecule::parseQueryAtomSmarts(*qmol, i, items, properties);
                // Indexed directly by kind, so the order of these labels must match the numbering
                // that parseQueryAtomSmarts returns.
                static const char* const labels[9] = {"*", "A", "X", "Q", "M", "AH", "XH", "QH", "MH"};
                if (kind >= 0 && kind <= 8)
                    std::memcpy(symbol, labels[kind], std::strlen(labels[kind]));
                else if (kind == 9 || kind == 10)
                {
                    // L only announces an atom list. The elements themselves go into an M  ALS
                    // line, for which the atom is remembered here.
                    symbol[0] = 'L';
                    atomLists.push_back(i);
                }
                else
                    symbol[0] = 'A';
            }
            else if (number == 1 && (isotope == 2 || isotope == 3))
                symbol[0] = isotope == 2 ? 'D' : 'T';
            else
            {
                const char* text = Element::toString(number);
                const size_t length = std::strlen(text);
                std::memcpy(symbol, text, std::min<size_t>(length, 3));
                if (isotope > 0)
                    isotopes.emplace_back(atom_numbers[i], isotope);
            }

            if (!rsite && !pseudo)
            {
                const int radical = mol.getAtomRadical_NoThrow(i, 0);
                if (radical >= 1 && radical <= 3)
                    radicals.emplace_back(atom_numbers[i], radical);
            }
            // Zero needs no entry, and the value -100, which _writeAtom3000 leaves out for
            // queries, also falls outside both ranges.
            if ((charge >= -15 && charge <= -1) || (charge >= 1 && charge <= 15))
                charges.emplace_back(atom_numbers[i], charge);
            if (mol.isAlias(i))
                aliases.push_back(i);

            int hydrogens = 0;
            if (qmol != nullptr)
            {
                // The column holds the count plus one, so that "no hydrogens" differs from
                // "nothing said": a result of 0 is written as 1, 2 as 3, and -1 as 0.
                hydrogens = saverHydrogenCount(mol, i, number, charge) + 1;
                if (qmol->getAtom(i).hasConstraint(QueryMolecule::OP_ATOM_UNSATURATION))
                    unsaturated.emplace_back(atom_numbers[i], 1);
                // A range constraint may report a count without a number: "or more" of the cap.
                int value = MAX_SUBSTITUTION_COUNT;
                if (saverSubstitutionCount(*qmol, i, value))
                    substitutions.emplace_back(atom_numbers[i], std::min(value, MAX_SUBSTITUTION_COUNT));
                // Set again because the substitution call may have stored its own number in the
                // shared variable.
                value = MAX_RING_BOND_COUNT;
                if (saverRingBondCount(*qmol, i, value))
                    ringBonds.emplace_back(atom_numbers[i], std::min(_writableRingBondCount(i, value),
                                                                     MAX_RING_BOND_COUNT));
            }
            else if (write_implicit_h_groups)
                _addImplicitHGroup(mol, i);

            // Zero in this column means that no valence is stated, so an explicit valence of zero
            // needs a code of its own, 15. A negative result from getExplicitValence leaves the
            // column at 0.
            int valence = 0;
            if (!rsite && !pseudo)
            {
                const int explicitValence = mol.getExplicitValence(i);
                if (explicitValence >= 1 && explicitValence <= 14)
                    valence = explicitValence;
                else if (explicitValence == 0)
                    valence = 15;
            }

            // Checked before the line is built, because a coordinate wider than its ten columns
            // would shift every later field of a fixed-column line.
            if (!_fitsV2000Columns(mol, i))
                throw Error("coordinates of atom %d cannot be written in V2000 format", i);
            const Vec3f& xyz = mol.getAtomXyz(i);
            const float x = columnValue(xyz.x);
            const float y = columnValue(xyz.y);
            const float z = columnValue(xyz.z);
            const int parity = MoleculeStereocenters::getMdlParity(mol, i);
            // The first entry is the charge column and the 0 written ahead of the array is the
            // mass difference. Both stay 0 because M  CHG and M  ISO carry these values.
            const int fields[11] = {0, parity, hydrogens, 0, valence, 0, 0, 0,
                                    mol.aamArray[i], mol.inversionArray[i], mol.exactChangeArray[i]};
            // Large enough for the widest case: three coordinates of at most 19 characters, the
            // symbol and twelve integers of at most 11 characters stay below 200.
            char line[256];
            char* p = line;
            // If any of the three coordinates is refused, the half-filled buffer is dropped and
            // the printf branch writes the whole line from the start.
            if (putFixed4(p, x, 10) && putFixed4(p, y, 10) && putFixed4(p, z, 10))
            {
                *p++ = ' ';
                *p++ = symbol[0];
                *p++ = symbol[1];
                *p++ = symbol[2];
                p = putInt(p, 0, 2);
                for (int value : fields)
                    p = putInt(p, value, 3);
                *p++ = '\n';
                out.write(line, static_cast<int>(p - line));
            }
            else
                out.printfCR("%10.4f%10.4f%10.4f %c%c%c%2d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d", x, y, z, symbol[0],
                             symbol[1], symbol[2], 0, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                             fields[6], fields[7], fields[8], fields[9], fields[10]);
        }

        int bondNumber = 0;
        for (int i = mol.edgeBegin(); i != mol.edgeEnd(); i = mol.edgeNext(i))
        {
            if (cancellation.cancelled())
                throw Error("writing has been cancelled: %s", cancellation.message());
            const Edge& edge = mol.getEdge(i);
            // Bonds are numbered from 1 in writing order, while i is an edge index that may have
            // gaps.
            bond_numbers[i] = ++bondNumber;

            int type = mol.getBondOrder(i);
            // The V2000 bond block has no type 0 either (its readers refuse it), so a
            // zero-order bond is written as in V3000.
            if (type == 0)
                type = _zeroOrderBondType(mol, i);
            else if (type < 0)
            {
                // A negative order marks a query bond. Only query types 5 to 8 have a code here;
                // without a query molecule the -1 also ends in the error below.
                const int queryType = qmol != nullptr ? QueryMolecule::getQueryBondType(qmol->getBond(i)) : -1;
                if (queryType < 5 || queryType > 8)
                {
                    Array<char> description;
                    mol.getBondDescription(i, description);
                    // Terminates the text, which the error message reads as a C string.
                    description.push(0);
                    throw Error("unrepresentable query bond: %s", description.ptr());
                }
                type = queryType;
            }

            int stereo = 0;
            // A direction that would not be read as a wedge counts as none, and the bond can then
            // still qualify for the either-double-bond mark below.
            const int direction = _isWedgeRead(mol, i) ? mol.getBondDirection(i) : 0;
            if (direction == 1)
                stereo = 1;
            else if (direction == 2)
                stereo = 6;
            else if (direction == 3)
                stereo = 4;
            else if (EitherDoubleBond::test(mol, i))
                stereo = _hasNeighborEitherBond(mol, i) ? 0 : 3;

            int topology = 0;
            int value = 0;
            // Written only when the query fixes the topology to exactly one value; with 1 or 2 it
            // goes into the column, and everything else leaves 0.
            if (qmol != nullptr && qmol->getBond(i).sureValue(QueryMolecule::OP_BOND_TOPOLOGY, value) &&
                (value == 1 || value == 2))
                topology = value;

            // The order is the column order of the bond line; the fifth column is not used and
            // stays 0.
            const int fields[7] = {atom_numbers[edge.beg], atom_numbers[edge.end], type, stereo, 0, topology,
                                   mol.reactingCenterArray[i]};
            // Seven integers of at most 11 characters and the line feed need 78 characters.
            char line[96];
            char* p = line;
            for (int value : fields)
                p = putInt(p, value, 3);
            *p++ = '\n';
            out.write(line, static_cast<int>(p - line));
        }

        writePairLines(out, "M  CHG", charges);
        writePairLines(out, "M  RAD", radicals);
        writePairLines(out, "M  ISO", isotopes);
        writePairLines(out, "M  UNS", unsaturated);
        writePairLines(out, "M  SUB", substitutions);
        writePairLines(out, "M  RBC", ringBonds);

        // Only the query branch of the atom loop adds to atomLists, so qmol is not null whenever
        // this body runs.
        for (int atom : atomLists)
        {
            std::vector<std::unique_ptr<QueryMolecule::Atom>> items;
            std::map<int, std::unique_ptr<QueryMolecule::Atom>> properties;
            // Parsed a second time because the atom loop kept only the index and not the items.
            // The kind must again be 9 or 10.
            const int kind = QueryMolecule::parseQueryAtomSmarts(*qmol, atom, items, properties);
            if (kind != 9 && kind != 10)
                throw Error("internal: atom list not recognized");
            if (items.empty())
                throw Error("internal: atom list size is zero");
            // T marks an excluding list (kind 10, written as NOT in V3000) and F a normal one.
            out.printf("M  ALS %3d%3d %c ", atom_numbers[atom], static_cast<int>(items.size()), kind == 10 ? 'T' : 'F');
            for (const auto& item : items)
            {
                if (item->type == QueryMolecule::OP_ATOM_ELEMENT)
                {
                    const char* text = Element::toString(item->min_value);
                    // Each entry takes four columns. For a one-letter symbol text[1] is the
                    // terminator and is replaced by a blank, so C and Cl both keep the entries
                    // aligned.
                    out.printf("%c%c  ", text[0], text[1] != 0 ? text[1] : ' ');
                }
                else if (item->type == QueryMolecule::OP_ATOM_PSEUDO)
                {
                    const char* label = item->text.size() > 0 ? item->text.ptr() : "";
                    // The format pads a short label to four columns and cuts a longer one to four.
                    out.printf("%-4.4s", label);
                }
            }
            out.writeCR();
        }

        for (int atom : longLabels)
        {
            out.printfCR("A  %3d", atom_numbers[atom]);
            _writeTextLine2000(out, mol.getPseudoAtom(atom));
        }
        for (int atom : aliases)
        {
            out.printfCR("A  %3d", atom_numbers[atom]);
            _writeTextLine2000(out, mol.getAlias(atom));
        }

        if (qmol != nullptr && write_query_smarts)
        {
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            {
                // SMARTS has no pseudo-atom labels: such a line would not read back.
                if (qmol->isPseudoAtom(i))
                    continue;
                const std::string smarts = QueryMolecule::getMolMrvSmaExtension(*qmol, i);
                if (!smarts.empty())
                    out.printfCR("M  MRV SMA %3u [%s]", static_cast<unsigned>(atom_numbers[i]), smarts.c_str());
            }
        }

        // The implicit-hydrogen groups added in the atom loop must still be in the molecule here,
        // so that they are written with the others; the next call takes them out again.
        _writeSGroups2000(out, mol);
        _removeImplicitHGroups(mol, _implicit_h_groups);
    }

    // Reads atom_numbers, so it must run after _writeCtab2000 for the same molecule. An atom
    // numbered 5 that allows groups 1 and 2 gives the two pairs 5 1 and 5 2.
    void MolfileSaver::_writeRGroupIndices2000(Output& out, BaseMolecule& mol)
    {
        Pairs pairs;
        Array<int> allowed;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (!mol.isRSite(i))
                continue;
            mol.getAllowedRGroups(i, allowed);
            for (int k = 0; k < allowed.size(); k++)
                pairs.emplace_back(atom_numbers[i], allowed[k]);
        }
        if (!pairs.empty())
        {
            out.printf("M  RGP%3d", static_cast<int>(pairs.size()));
            for (const auto& pair : pairs)
                out.printf(" %3d %3d", pair.first, pair.second);
            out.writeCR();
        }

        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            // The order of attachment is written only for R-sites where _checkAttPointOrder
            // reports false.
            if (!mol.isRSite(i) || _checkAttPointOrder(mol, i))
                continue;
            const int degree = mol.getVertex(i).degree();
            out.printf("M  AAL %3d%3d", atom_numbers[i], degree);
            for (int j = 0; j < degree; j++)
            {
                // An order without an attached atom is written as atom 0. Orders count from 0 in
                // the molecule and from 1 in the file.
                const int attached = mol.getRSiteAttachmentPointByOrder(i, j);
                out.printf(" %3d %3d", attached >= 0 ? atom_numbers[attached] : 0, j + 1);
            }
            out.writeCR();
        }
    }

    // Gathers one bit mask per atom before writing, because an atom may hold several attachment
    // points but gets a single entry: orders 1 and 2 on one atom give 1 + 2 = 3. The map also
    // sorts the entries by atom number.
    void MolfileSaver::_writeAttachmentValues2000(Output& out, BaseMolecule& mol)
    {
        const int orders = mol.attachmentPointCount();
        if (orders == 0)
            return;
        std::map<int, int> bits;
        for (int order = 1; order <= orders; order++)
        {
            // The points of one order are numbered from 0 without a known count; -1 ends the list.
            for (int k = 0;; k++)
            {
                const int atom = mol.getAttachmentPoint(order, k);
                if (atom == -1)
                    break;
                // The value column holds three digits: orders 1 to 9.
                if (order > 9)
                    throw Error("attachment point order %d cannot be written in V2000 format", order);
                bits[atom_numbers[atom]] |= 1 << (order - 1);
            }
        }
        if (bits.empty())
            return;
        out.printf("M  APO%3d", static_cast<int>(bits.size()));
        for (const auto& entry : bits)
            out.printf(" %3d %3d", entry.first, entry.second);
        out.writeCR();
    }
}
