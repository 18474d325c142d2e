/*
 * Writes the "|...|" block that follows a SMILES text, from a molecule and the order in which its
 * atoms and bonds were written. The numbers put out are positions in that order, never molecule
 * indexes; the constructor builds the inverse map from atom index to position that several fields
 * use. writeBlock() runs the fields in a fixed sequence for one molecule, while the methods taking
 * an offset or a "started" flag let a caller merge several molecules into shared fields. All
 * fields share one flag, _comma, which tells whether the block is already open, so a field must
 * announce itself through _startExtension() before its first character.
 */
#include "formats/smiles_extended_block_writer.h"

#include <algorithm>
#include <cstring>

#include "base/array_output.h"
#include "base/output.h"
#include "formats/query_counts.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // Labels that the reader would take for generic query atoms or polymer labels.
        const char* const SUFFIXED_LABELS[] = {"AH", "QH", "M", "MH", "X", "XH", "Pol"};

        // The minimum of three characters keeps a bare "_p" or "_e" from counting as a suffix,
        // because no label would be left in front of it.
        bool endsWithTypeSuffix(const char* label)
        {
            const size_t n = std::strlen(label);
            return n >= 3 && label[n - 2] == '_' && (label[n - 1] == 'p' || label[n - 1] == 'e');
        }

        // A null array or an index outside it reads as 0, so the optional per-bond arrays may be
        // absent or shorter than the molecule's bond range; the callers take 0 as "no mark" or "no
        // parity".
        int valueAt(const Array<int>* values, int index)
        {
            if (values == nullptr || index < 0 || index >= values->size())
                return 0;
            return (*values)[index];
        }
    }

    SmilesExtendedBlockWriter::SmilesExtendedBlockWriter(Output& output, BaseMolecule& molecule,
                                                         const Array<int>& written_atoms,
                                                         const Array<int>& written_bonds)
        : _output(output), _bmol(molecule), _mol(nullptr), _qmol(nullptr), _written_atoms(written_atoms),
          _written_bonds(written_bonds)
    {
        // Exactly one of _mol and _qmol is set from here on, and the query-only fields test _qmol
        // to decide whether they write anything.
        if (molecule.isQueryMolecule())
            _qmol = &molecule.asQueryMolecule();
        else
            _mol = &molecule.asMolecule();
        // The map covers every index below vertexEnd(), and -1 stands for an atom that is not in
        // the text. With written_atoms {4, 2}, _positions[4] is 0, _positions[2] is 1 and the
        // other entries stay -1.
        _positions.clear();
        for (int i = 0; i < molecule.vertexEnd(); i++)
            _positions.push(-1);
        for (int i = 0; i < written_atoms.size(); i++)
            _positions[written_atoms[i]] = i;
    }

    // True once the block has been opened. A caller that writes fields of its own, or uses several
    // writers for one block, carries this state between them with setComma().
    bool SmilesExtendedBlockWriter::getComma() const
    {
        return _comma;
    }

    void SmilesExtendedBlockWriter::setComma(bool comma)
    {
        _comma = comma;
    }

    // The first field opens the block with " |" and each later one is set off by a comma. Call it
    // only when a field surely has content, as otherwise an empty block or a stray comma results.
    void SmilesExtendedBlockWriter::_startExtension()
    {
        if (_comma)
            _output.writeChar(',');
        else
        {
            _output.writeString(" |");
            _comma = true;
        }
    }

    // A list field is its prefix before the first item and commas between the items.
    void SmilesExtendedBlockWriter::_startListItem(bool& started, const char* prefix)
    {
        // The flag belongs to the caller and must start as false for a new field. Items 3 and 5
        // with the prefix "ha:" give "ha:3,5": the first call writes the prefix, the second just
        // the comma.
        if (started)
        {
            _output.writeChar(',');
            return;
        }
        _startExtension();
        _output.writeString(prefix);
        started = true;
    }

    int SmilesExtendedBlockWriter::_attachmentCount() const
    {
        return attachment_orders != nullptr ? attachment_orders->size() : 0;
    }

    // The closing bar depends on _comma, so a molecule with nothing to say gets no bars at all.
    // The radical argument -1 means that no radical list is open, since no radical value equals
    // it.
    void SmilesExtendedBlockWriter::writeBlock()
    {
        _comma = false;
        writeRingCisTrans(0);
        _writeStereogroups();
        writeRadicals(0, -1);
        writePseudoAtoms(0, true);
        writeHighlightedAtoms(0, false);
        if (_bmol.hasHighlighting())
            writeHighlightedBonds(0, false);
        _writeRGroups();
        _writeSGroups();
        _writeRingBonds();
        _writeUnsaturated();
        _writeSubstitutionCounts();
        // Wedges, and the coordinates that go with them, are put out only for molecules with
        // atropisomeric bonds.
        if (_bmol.hasAtropoStereoBonds())
            _writeWedges();
        if (_comma)
            _output.writeChar('|');
    }

    // ---------------------------------------------------------------- ring cis-trans

    void SmilesExtendedBlockWriter::writeRingCisTrans(int bond_offset)
    {
        // Looks for a marked bond first, because _startExtension() writes at once and could not be
        // taken back if both lists turned out empty.
        bool any = false;
        for (int i = 0; i < _written_bonds.size() && !any; i++)
            any = valueAt(cis_trans_block_marks, _written_bonds[i]) != 0;
        if (!any)
            return;
        _startExtension();

        // The neighbour of `atom` other than `other` written first.
        auto firstWritten = [this](int atom, int other) {
            // Stays -1 when the atom has no other neighbour in the text, for instance when the
            // rest are hydrogens left out of it.
            int best = -1;
            const Vertex& vertex = _bmol.getVertex(atom);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int nei = vertex.neiVertex(k);
                if (nei == other || _positions[nei] < 0)
                    continue;
                if (best < 0 || _positions[nei] < _positions[best])
                    best = nei;
            }
            return best;
        };

        // The lists hold positions in _written_bonds and are gathered apart, so that all cis bonds
        // can go under one "c:" and all trans bonds under one "t:".
        Array<int> cis;
        Array<int> trans;
        for (int i = 0; i < _written_bonds.size(); i++)
        {
            const int bond = _written_bonds[i];
            if (valueAt(cis_trans_block_marks, bond) == 0)
                continue;
            const Edge& edge = _bmol.getEdge(bond);
            const int a = edge.beg;
            const int b = edge.end;
            const int c = firstWritten(a, b);
            const int d = firstWritten(b, a);
            // Parity is stated relative to one written substituent at each end, so a marked bond
            // without them cannot be expressed.
            if (c < 0 || d < 0)
                throw Error("_writeRingCisTrans(): internal");

            // Parity 1 is cis and 2 is trans.
            int parity = valueAt(cis_trans_parities, bond);
            if (parity == 0 && _mol != nullptr && _bmol.getAtomRingBondsCount(a) == 2 &&
                _bmol.getAtomRingBondsCount(b) == 2)
            {
                // With no stored parity and a single ring path through the bond, the geometry
                // follows from the ring: the ring neighbours of both ends lie on the same side. If
                // c and d are both ring neighbours, or both outside the ring, their bond
                // topologies agree and the result is cis; if just one is in the ring it is trans.
                const int ca = _bmol.getEdgeTopology(_bmol.findEdgeIndex(c, a));
                const int db = _bmol.getEdgeTopology(_bmol.findEdgeIndex(d, b));
                parity = ca == db ? 1 : 2;
            }
            else
            {
                // The stored parity relates s[0] at one end to s[2] at the other, while the block
                // needs it for c and d. Each end where the first written neighbour is the second
                // substituent flips it: parity 1 with c == s[1] and d == s[2] becomes 2, while a
                // flip at both ends restores 1.
                const int* s = _bmol.cisTrans.getSubstituents(bond);
                if (c != s[0])
                {
                    if (c != s[1])
                        throw Error("_writeRingCisTrans(): internal (substituent not found)");
                    parity = 3 - parity;
                }
                if (d != s[2])
                {
                    if (d != s[3])
                        throw Error("_writeRingCisTrans(): internal (substituent not found)");
                    parity = 3 - parity;
                }
            }
            if (parity == 1)
                cis.push(i);
            else
                trans.push(i);
        }

        // The offset is the number of bonds already written for earlier molecules. Cis bonds 2 and
        // 7 and trans bond 4 with offset 10 give "c:12,17,t:14".
        for (int k = 0; k < cis.size(); k++)
            _output.printf(k == 0 ? "c:%d" : ",%d", cis[k] + bond_offset);
        if (trans.size() > 0 && cis.size() > 0)
            _output.writeChar(',');
        for (int k = 0; k < trans.size(); k++)
            _output.printf(k == 0 ? "t:%d" : ",%d", trans[k] + bond_offset);
    }

    // ---------------------------------------------------------------- stereo groups

    void SmilesExtendedBlockWriter::_writeStereogroups()
    {
        // Absolute centres need no mark here, so the method writes nothing, not even the "r" flag,
        // unless at least one centre has another type. Once there is one, the absolute centres are
        // listed as well.
        MoleculeStereocenters& centres = _bmol.stereocenters;
        bool non_abs = false;
        for (int i = centres.begin(); i != centres.end() && !non_abs; i = centres.next(i))
            non_abs = centres.getType(centres.getAtomIndex(i)) != MoleculeStereocenters::ATOM_ABS;
        if (!non_abs)
            return;

        const int n = _written_atoms.size();
        // Flags are indexed by text position and keep a centre gathered into an earlier group from
        // starting a group of its own.
        Array<char> done;
        done.clear();
        for (int i = 0; i < n; i++)
            done.push(0);
        // AND and OR groups are numbered afresh from 1 in order of appearance, so the molecule's
        // own group numbers do not survive. AND centres at positions 0 and 4 in group 7 and at
        // position 2 in group 3 give "&1:0,4,&2:2".
        int and_number = 0;
        int or_number = 0;
        for (int i = 0; i < n; i++)
        {
            if (done[i])
                continue;
            const int atom = _written_atoms[i];
            const int type = centres.getType(atom);
            if (type == 0)
                continue;
            const int group = centres.getGroup(atom);
            _startExtension();
            if (type == MoleculeStereocenters::ATOM_ANY)
                _output.printf("w:%d", i);
            else if (type == MoleculeStereocenters::ATOM_ABS)
                _output.printf("a:%d", i);
            else if (type == MoleculeStereocenters::ATOM_AND)
                _output.printf("&%d:%d", ++and_number, i);
            else
                _output.printf("o%d:%d", ++or_number, i);
            done[i] = 1;
            for (int j = i + 1; j < n; j++)
            {
                const int other = _written_atoms[j];
                if (done[j] || centres.getType(other) != type)
                    continue;
                // Only AND and OR centres are split by group; centres of the other types go into
                // one list per type, whatever group number they carry.
                if ((type == MoleculeStereocenters::ATOM_AND || type == MoleculeStereocenters::ATOM_OR) &&
                    centres.getGroup(other) != group)
                    continue;
                _output.printf(",%d", j);
                done[j] = 1;
            }
        }
        if (!_bmol.isChiral())
        {
            _startExtension();
            _output.writeChar('r');
        }
    }

    // ---------------------------------------------------------------- radicals

    int SmilesExtendedBlockWriter::writeRadicals(int atom_offset, int last_radical)
    {
        // Lists the radicals by kind and returns the kind whose list is left open. Radicals 2, 1,
        // 2 on three atoms give "^1:0,2,^3:1" and return 1. If the next call gets that 1 with
        // offset 3 and its first atom has radical 1, it continues with ",3" and no prefix, so
        // nothing else may be written between the two calls.
        const int n = _written_atoms.size();
        Array<char> done;
        done.clear();
        for (int i = 0; i < n; i++)
            done.push(0);

        // R-sites and pseudo-atoms are answered before their radical is asked for, and a value
        // outside 1 to 3 counts as none.
        auto radicalOf = [this](int atom) {
            if (_bmol.isRSite(atom) || _bmol.isPseudoAtom(atom))
                return 0;
            const int radical = _bmol.getAtomRadical_NoThrow(atom, 0);
            return radical >= 1 && radical <= 3 ? radical : 0;
        };

        int current = last_radical;
        for (int i = 0; i < n; i++)
        {
            if (done[i])
                continue;
            const int radical = radicalOf(_written_atoms[i]);
            if (radical == 0)
                continue;
            // When the list of an earlier call goes on, atom i itself is still unwritten and the
            // inner loop must start with it. After a new prefix, i has just been written, so the
            // loop starts one further.
            int from = i;
            if (radical != current)
            {
                _startExtension();
                _output.writeString(radical == 1 ? "^3:" : radical == 2 ? "^1:" : "^4:");
                _output.printf("%d", i + atom_offset);
                done[i] = 1;
                current = radical;
                from = i + 1;
            }
            for (int j = from; j < n; j++)
            {
                if (!done[j] && radicalOf(_written_atoms[j]) == radical)
                {
                    _output.printf(",%d", j + atom_offset);
                    done[j] = 1;
                }
            }
        }
        return current;
    }

    // ---------------------------------------------------------------- labels

    void SmilesExtendedBlockWriter::writePseudoAtom(const char* label, Output& output)
    {
        if (label == nullptr || label[0] == 0)
            throw Error("empty pseudo-atom");
        for (const char* p = label; *p != 0; p++)
            if (*p == '\n' || *p == '\r' || *p == '\t')
                throw Error("character 0x%x is not allowed inside pseudo-atom", static_cast<unsigned char>(*p));
        // "$" ends the label field and ";" separates its entries, so either inside a label would
        // shift the labels of the atoms that follow.
        for (const char* p = label; *p != 0; p++)
            if (*p == '$' || *p == ';')
                throw Error("'%c' not allowed inside pseudo-atom", *p);

        if (std::strcmp(label, "*") == 0)
        {
            output.writeString("star_e");
            return;
        }
        // The label goes out unchanged, with "_p" added where the bare text would be read as
        // something else: "Pol" becomes "Pol_p" and "Foo_p" becomes "Foo_p_p", while "Foo" stays
        // as it is.
        output.writeString(label);
        bool suffix = endsWithTypeSuffix(label);
        for (const char* special : SUFFIXED_LABELS)
            if (std::strcmp(label, special) == 0)
                suffix = true;
        // A label that already ends in "_p" or "_e" would lose those characters on reading.
        if (suffix)
            output.writeString("_p");
    }

    void SmilesExtendedBlockWriter::writeSpecialAtom(QueryMolecule& query, int atom, Output& output)
    {
        // Only the kind returned by parseQueryAtom() matters here; the list it needs as an
        // argument is not used. A kind without a case writes nothing, which leaves the atom's
        // entry empty.
        Array<int> list;
        switch (QueryMolecule::parseQueryAtom(query, atom, list))
        {
        case 2:
            output.writeString("X_p");
            break;
        case 3:
            output.writeString("Q_e");
            break;
        case 4:
            output.writeString("M_p");
            break;
        case 5:
            // Two spellings share this kind, and the alias "*" tells which one to write.
            if (query.isAlias(atom) && std::strcmp(query.getAlias(atom), "*") == 0)
                output.writeString("star_e");
            else
                output.writeString("AH_p");
            break;
        case 6:
            output.writeString("XH_p");
            break;
        case 7:
            output.writeString("QH_p");
            break;
        case 8:
            output.writeString("MH_p");
            break;
        default:
            break;
        }
    }

    void SmilesExtendedBlockWriter::writePseudoAtoms(int atom_offset, bool own_field)
    {
        // Filled by hasRGroups() as a side effect and read by the branch that writes the "_R"
        // labels, so no other call may change it between the test and that loop.
        Array<int> allowed;
        auto hasRGroups = [this, &allowed](int atom) {
            if (!_bmol.isRSite(atom))
                return false;
            _bmol.getAllowedRGroups(atom, allowed);
            return allowed.size() > 0;
        };
        auto isSpecial = [this](int atom) {
            return _qmol != nullptr && QueryMolecule::queryAtomIsSpecial(*_qmol, atom);
        };

        if (own_field)
        {
            // Without own_field the caller writes the "$" signs and the separating comma, and
            // decides whether the field is needed.
            bool needed = _attachmentCount() > 0;
            for (int i = 0; i < _written_atoms.size() && !needed; i++)
            {
                const int atom = _written_atoms[i];
                needed = _bmol.isAlias(atom) || _bmol.isPseudoAtom(atom) || hasRGroups(atom) || isSpecial(atom);
            }
            if (!needed)
                return;
            _startExtension();
            _output.writeChar('$');
        }

        // An entry belongs to an atom by its place alone, so an atom without a label still gets
        // its separator. Three atoms of which the second is the pseudo-atom "Foo" give "$;Foo;$".
        // A positive offset means that entries of earlier molecules precede, so even the first
        // atom needs a ";".
        for (int i = 0; i < _written_atoms.size(); i++)
        {
            const int atom = _written_atoms[i];
            if (i > 0 || atom_offset > 0)
                _output.writeChar(';');
            // The first match wins. A special query atom is therefore written by its generic
            // label, and its alias is not written as text.
            if (_bmol.isPseudoAtom(atom))
                writePseudoAtom(_bmol.getPseudoAtom(atom), _output);
            else if (hasRGroups(atom))
            {
                for (int k = 0; k < allowed.size(); k++)
                    _output.printf(k == 0 ? "_R%d" : ",_R%d", allowed[k]);
            }
            else if (isSpecial(atom))
                writeSpecialAtom(*_qmol, atom, _output);
            else if (_bmol.isAlias(atom))
                writePseudoAtom(_bmol.getAlias(atom), _output);
        }
        // Attachment points come after the last atom, as if they were further atoms: with the
        // order 1, the example above becomes "$;Foo;;_AP1$".
        for (int k = 0; k < _attachmentCount(); k++)
            _output.printf(";_AP%d", (*attachment_orders)[k]);

        if (own_field)
            _output.writeChar('$');
    }

    // ---------------------------------------------------------------- highlighting

    bool SmilesExtendedBlockWriter::writeHighlightedAtoms(int atom_offset, bool started)
    {
        // The flag comes in and goes back by value, so a caller can pass the result on to the next
        // molecule, with a larger offset, and keep a single "ha:" list.
        if (!_bmol.hasHighlighting())
            return started;
        for (int i = 0; i < _written_atoms.size(); i++)
        {
            if (!_bmol.isAtomHighlighted(_written_atoms[i]))
                continue;
            _startListItem(started, "ha:");
            _output.printf("%d", i + atom_offset);
        }
        return started;
    }

    bool SmilesExtendedBlockWriter::writeHighlightedBonds(int bond_offset, bool started)
    {
        if (!_bmol.hasHighlighting())
            return started;
        for (int i = 0; i < _written_bonds.size(); i++)
        {
            if (!_bmol.isBondHighlighted(_written_bonds[i]))
                continue;
            _startListItem(started, "hb:");
            _output.printf("%d", i + bond_offset);
        }
        return started;
    }

    // ---------------------------------------------------------------- R-groups

    // The reader finds the end of a fragment by counting braces, so a fragment whose text
    // (a pseudo-atom label, say) leaves them unbalanced would swallow what follows it.
    void SmilesExtendedBlockWriter::_checkFragmentBraces(const Array<char>& text)
    {
        // Stopping at the first negative depth matters: "}{" would otherwise count back to 0 and
        // pass, although its first brace already closes the fragment.
        int depth = 0;
        for (int i = 0; i < text.size(); i++)
        {
            if (text[i] == '{')
                depth++;
            else if (text[i] == '}' && --depth < 0)
                break;
        }
        if (depth != 0)
            throw Error("unbalanced braces in an R-group fragment");
    }

    void SmilesExtendedBlockWriter::_writeRGroups()
    {
        MoleculeRGroups& rgroups = _bmol.rgroups;
        const int count = rgroups.getRGroupCount();
        bool written = false;
        bool logic = false;
        // R-groups are numbered from 1. A group whose fragments hold no atoms is left out of the
        // "RG:" list and does not trigger the logic part either.
        for (int i = 1; i <= count; i++)
        {
            RGroup& rgroup = rgroups.getRGroup(i);
            bool has_atoms = false;
            for (int f = rgroup.fragments.begin(); f != rgroup.fragments.end(); f = rgroup.fragments.next(f))
                if (rgroup.fragments.at(f).vertexCount() > 0)
                    has_atoms = true;
            if (!has_atoms)
                continue;

            if (!written)
            {
                _startExtension();
                _output.writeString("RG:");
                written = true;
            }
            else
                _output.writeChar(',');
            _output.printf("_R%d=", i);
            bool first = true;
            for (int f = rgroup.fragments.begin(); f != rgroup.fragments.end(); f = rgroup.fragments.next(f))
            {
                if (!first)
                    _output.writeChar(',');
                first = false;
                if (!save_fragment)
                    throw Error("no writer for R-group fragments");
                // The fragment goes into a buffer of its own first, so that its braces can be
                // checked before its text reaches the output.
                Array<char> text;
                ArrayOutput fragmentOutput(text);
                save_fragment(rgroup.fragments.at(f), fragmentOutput);
                _checkFragmentBraces(text);
                _output.writeChar('{');
                _output.write(text.ptr(), text.size());
                _output.writeChar('}');
            }
            if (rgroup.if_then > 0 || rgroup.rest_h != 0 || rgroup.occurrence.size() > 0)
                logic = true;
        }
        if (!logic)
            return;

        // The comma can be written directly because logic is set only after "RG:" has opened a
        // field in this same call.
        _output.writeString(",LOG={");
        // Once one written group has logic, all groups up to count are listed, including those
        // skipped above. If group 1 requires group 2 and has rest_h set, and group 2 has no
        // conditions, the result is ",LOG={_R1:_R2;H;._R2:;;}".
        for (int k = 1; k <= count; k++)
        {
            RGroup& rgroup = rgroups.getRGroup(k);
            if (k > 1)
                _output.writeChar('.');
            _output.printf("_R%d:", k);
            if (rgroup.if_then > 0)
                _output.printf("_R%d;", rgroup.if_then);
            else
                _output.writeChar(';');
            _output.writeString(rgroup.rest_h != 0 ? "H;" : ";");
            if (rgroup.occurrence.size() > 0)
                rgroup.writeOccurrence(_output);
        }
        _output.writeChar('}');
    }

    // ---------------------------------------------------------------- S-groups

    void SmilesExtendedBlockWriter::_writeSGroupText(const Array<char>& text)
    {
        static const char ESCAPED[] = ",;:|{}$";
        // Characters with a meaning in the block become numeric references, so "a,b" is written as
        // "a&#44;b". Ending at a NUL serves terminated arrays and also keeps it from strchr, which
        // would match its own terminator.
        for (int i = 0; i < text.size() && text[i] != 0; i++)
        {
            const char c = text[i];
            if (std::strchr(ESCAPED, c) != nullptr)
                _output.printf("&#%d;", static_cast<int>(c));
            else
                _output.writeChar(c);
        }
    }

    void SmilesExtendedBlockWriter::_writeSGroupAtoms(const SGroup& sgroup)
    {
        Array<int> positions;
        for (int i = 0; i < sgroup.atoms.size(); i++)
        {
            const int atom = sgroup.atoms[i];
            // Atoms left out of the text (implicit hydrogens) have no number.
            if (atom >= 0 && atom < _positions.size() && _positions[atom] >= 0)
                positions.push(_positions[atom]);
        }
        // Sorting makes the list independent of the order in which the S-group stores its atoms:
        // with positions 1 and 0 the output is "0,1".
        std::sort(positions.ptr(), positions.ptr() + positions.size());
        for (int i = 0; i < positions.size(); i++)
            _output.printf(i == 0 ? "%d" : ",%d", positions[i]);
    }

    void SmilesExtendedBlockWriter::_writeSGroups()
    {
        MoleculeSGroups& sgroups = _bmol.sgroups;
        // Generic, data and repeating-unit groups are written; other types, and groups without
        // atoms, are passed over silently. The type test is what makes the casts to the derived
        // classes below valid.
        for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
        {
            SGroup& sgroup = sgroups.getSGroup(i);
            if (sgroup.atoms.size() == 0)
                continue;
            if (sgroup.type == SGroup::SG_TYPE_GEN)
            {
                _startExtension();
                _output.writeString("Sg:gen:");
                _writeSGroupAtoms(sgroup);
                _output.writeChar(':');
            }
            else if (sgroup.type == SGroup::SG_TYPE_DAT)
            {
                // The parts are told apart by their place, so an empty part still gets its colon.
                // Atoms 0 and 1 with name "NAME", data "5" and nothing else give
                // "SgD:0,1:NAME:5::::".
                DataSGroup& dsg = static_cast<DataSGroup&>(sgroup);
                _startExtension();
                _output.writeString("SgD:");
                _writeSGroupAtoms(sgroup);
                _output.writeChar(':');
                _writeSGroupText(dsg.field_name);
                _output.writeChar(':');
                _writeSGroupText(dsg.field_data);
                _output.writeChar(':');
                _writeSGroupText(dsg.query_op);
                _output.writeChar(':');
                _writeSGroupText(dsg.field_info);
                _output.writeChar(':');
                // A separator or NUL cannot stand as the tag; ' ' means none.
                if (dsg.tag.hasValue())
                {
                    const char tag = dsg.tag.get();
                    if (tag != ' ' && tag != 0 && std::strchr(",:|", tag) == nullptr)
                        _output.writeChar(tag);
                }
                _output.writeChar(':');
            }
            else if (sgroup.type == SGroup::SG_TYPE_SRU)
            {
                RepeatingUnit& unit = static_cast<RepeatingUnit&>(sgroup);
                _startExtension();
                _output.writeString("Sg:n:");
                _writeSGroupAtoms(sgroup);
                _output.writeChar(':');
                _writeSGroupText(unit.label);
                _output.writeChar(':');
                // A unit without a stated connectivity is written as head-to-tail, and any value
                // besides the two named ones as "eu".
                if (!unit.connectivity.hasValue() || unit.connectivity.get() == RepeatingUnit::HEAD_TO_TAIL)
                    _output.writeString("ht");
                else if (unit.connectivity.get() == RepeatingUnit::HEAD_TO_HEAD)
                    _output.writeString("hh");
                else
                    _output.writeString("eu");
            }
        }
    }

    // ---------------------------------------------------------------- query counts

    void SmilesExtendedBlockWriter::_writeRingBonds()
    {
        _writeQueryCounts("rb:", saverRingBondCount);
    }

    void SmilesExtendedBlockWriter::_writeUnsaturated()
    {
        if (_qmol == nullptr)
            return;
        bool started = false;
        for (int i = 0; i < _written_atoms.size(); i++)
        {
            int value;
            // Only the presence of a definite unsaturation value counts; the value itself is not
            // written.
            if (!_qmol->getAtom(_written_atoms[i]).sureValue(QueryMolecule::OP_ATOM_UNSATURATION, value))
                continue;
            _startListItem(started, "u:");
            _output.printf("%d", i);
        }
    }

    void SmilesExtendedBlockWriter::_writeSubstitutionCounts()
    {
        _writeQueryCounts("s:", saverSubstitutionCount);
    }

    void SmilesExtendedBlockWriter::_writeQueryCounts(const char* prefix, bool (*count)(QueryMolecule&, int, int&))
    {
        // Shared by the "rb:" and "s:" fields, which differ in prefix and in the function that
        // finds the count. That function returns false for an atom to be left out. For position 3
        // with prefix "s:", a value of -2 gives "s:3:*", -1 gives "s:3:0" and 4 gives "s:3:4".
        if (_qmol == nullptr)
            return;
        bool started = false;
        for (int i = 0; i < _written_atoms.size(); i++)
        {
            int value;
            if (!count(*_qmol, _written_atoms[i], value))
                continue;
            _startListItem(started, prefix);
            if (value == -2)
                _output.printf("%d:*", i);
            else
                _output.printf("%d:%d", i, value == -1 ? 0 : value);
        }
    }

    // ---------------------------------------------------------------- wedges and coordinates

    void SmilesExtendedBlockWriter::_writeBondDirs(const char* prefix, const Array<int>& pairs)
    {
        // The array is flat, an atom position followed by a bond position: {0, 0, 3, 5} with
        // prefix "wU:" gives "wU:0.0,3.5". An empty array writes nothing.
        bool started = false;
        for (int k = 0; k + 1 < pairs.size(); k += 2)
        {
            _startListItem(started, prefix);
            _output.printf("%d.%d", pairs[k], pairs[k + 1]);
        }
    }

    void SmilesExtendedBlockWriter::_writeWedges()
    {
        Array<int> up;
        Array<int> down;
        Array<int> either;
        for (int i = 0; i < _written_bonds.size(); i++)
        {
            const int bond = _written_bonds[i];
            const int direction = _bmol.getBondDirection(bond);
            // Directions 1, 2 and 3 are up, down and either; a bond with another value has no
            // wedge and is skipped.
            Array<int>* list = direction == 1 ? &up : direction == 2 ? &down : direction == 3 ? &either : nullptr;
            if (list == nullptr)
                continue;
            // The wedge is anchored at the bond's beg atom, so the pair must name that end and not
            // the one that comes first in the text.
            list->push(_positions[_bmol.getEdge(bond).beg]);
            list->push(i);
        }
        _writeBondDirs("wU:", up);
        _writeBondDirs("wD:", down);
        _writeBondDirs("w:", either);

        // Coordinates accompany wedges only, and only if the molecule has some.
        if (up.size() + down.size() + either.size() == 0 || !BaseMolecule::hasCoord(_bmol))
            return;
        _startExtension();
        _output.writeChar('(');
        for (int i = 0; i < _written_atoms.size(); i++)
        {
            const Vec3f& xyz = _bmol.getAtomXyz(_written_atoms[i]);
            // Each entry is x and y with two decimals and an empty z after the second comma, so
            // two atoms may give "(1.00,2.00,;3.50,0.00,)".
            _output.printf(i == 0 ? "%.2f,%.2f," : ";%.2f,%.2f,", xyz.x, xyz.y);
        }
        // The reader expects an entry for every atom of the text, the ".[*:n]" placeholders
        // included; they are removed on reading, so their position does not matter.
        for (int k = 0; k < _attachmentCount(); k++)
            _output.writeString(_written_atoms.size() + k == 0 ? "0.00,0.00," : ";0.00,0.00,");
        _output.writeChar(')');
    }
}
