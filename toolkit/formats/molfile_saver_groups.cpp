// MolfileSaver: R-group definitions (the RG-file wrapper of V2000 and the V3000 R-group
// blocks) and the V3000 template block, each member or template body written as a
// connection table of its own.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "base/array_output.h"
#include "base/cancellation_poll.h"
#include "base/output.h"
#include "base/string_output.h"
#include "formats/molfile_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"
#include "molecule/sequence_layout.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // The size is tested before the first character, so an array that was never filled is not
        // read. An array holding only its terminating NUL counts as absent too, which makes unset
        // and empty texts the same to the template code.
        bool present(const Array<char>& text)
        {
            return text.size() > 0 && text[0] != 0;
        }

        // An absent text becomes the empty string, so a missing class compares equal to an empty
        // one. A present text must be NUL-terminated, because the copy runs to the first NUL.
        std::string textOf(const Array<char>& text)
        {
            return present(text) ? std::string(text.ptr()) : std::string();
        }

        // The text is rendered on its own because the M  LOG line has to know its length before
        // padding it.
        std::string occurrenceText(const RGroup& rgroup)
        {
            std::string text;
            StringOutput out(text);
            rgroup.writeOccurrence(out);
            return text;
        }

        // The names field of a template line ends at a blank and its parts at "/", and a
        // reader takes no quotes there, so such a text could not be read back.
        void checkNamePart(const Array<char>& text, int templateId)
        {
            // A missing part is accepted; _writeTGroup leaves it out of the line.
            if (!present(text))
                return;
            if (std::strpbrk(text.ptr(), " \t/\"\n\r") != nullptr)
                throw MolfileSaver::Error("template %d: the name, class or alias %s cannot be written", templateId,
                                          text.ptr());
        }
    }

    // ---------------------------------------------------------------- shared

    void MolfileSaver::_writeFragment(Output& out, BaseMolecule& fragment, bool query, bool v2000)
    {
        // Owns the Kekule copy until the function returns, since target may refer to it during the
        // whole write.
        std::unique_ptr<Molecule> kekule;
        // A query table is written from the fragment itself. For an ordinary one a null result
        // means that there were no aromatic bonds to convert, and the fragment is again written
        // directly.
        if (!query && !fragment.isQueryMolecule())
            kekule = _kekuleCopy(fragment.asMolecule());
        BaseMolecule& target = kekule != nullptr ? static_cast<BaseMolecule&>(*kekule) : fragment;

        // The undo lists describe the molecule whose table is being written; the
        // fragment's own are kept apart so that a failure puts back each molecule's groups.
        Array<int> implicitH;
        Array<int> addedCip;
        implicitH.copy(_implicit_h_groups);
        addedCip.copy(_added_cip_groups);
        // The removed groups are held by unique_ptr and cannot be copied, so the list is moved
        // out, while the two index lists above are copied.
        std::vector<std::unique_ptr<DataSGroup>> removedCip = std::move(_removed_cip_groups);
        // The fragment starts with empty lists. Otherwise an _undo on the fragment would apply
        // group indices that belong to the enclosing molecule.
        _resetUndo();
        // Puts the enclosing molecule's lists back. It moves from removedCip, so it may run only
        // once: each path below calls it a single time.
        const auto restore = [&]() {
            _resetUndo();
            _implicit_h_groups.copy(implicitH);
            _added_cip_groups.copy(addedCip);
            _removed_cip_groups = std::move(removedCip);
        };

        try
        {
            if (v2000)
                _writeFragment2000(out, target, query);
            else
                _writeCtab(out, target, query);
        }
        catch (...)
        {
            // Groups changed on a Kekule copy vanish with the copy, so only a fragment written
            // directly needs undoing. This has to come before restore(), which overwrites the
            // lists that _undo works from.
            if (kekule == nullptr)
                _undo(fragment);
            restore();
            throw;
        }
        restore();
    }

    // Applies the same checks to each R-group member and each template body, throwing at the first
    // that cannot be written. Members follow the rules of the chosen dialect, but template bodies
    // are always checked as V3000, because _writeTGroup writes them in no other form.
    void MolfileSaver::_checkFragments(BaseMolecule& mol, bool v2000)
    {
        // A reader takes no R-group or template blocks inside a member or a template body,
        // so their own definitions could not be read back.
        const auto check = [](BaseMolecule& fragment, bool fragmentV2000) {
            _checkLabels(fragment, fragmentV2000);
            // R-group numbers start at 1. An R-group without members is tolerated here, as the
            // writers skip such groups and nothing would be lost.
            for (int n = 1; n <= fragment.rgroups.getRGroupCount(); n++)
                if (fragment.rgroups.getRGroup(n).fragments.count() > 0)
                    throw Error("an R-group member or a template with R-group definitions of its own cannot be "
                                "written");
            if (fragment.tgroups.getTGroupCount() > 0)
                throw Error("an R-group member or a template with template groups of its own cannot be written");
        };
        for (int n = 1; n <= mol.rgroups.getRGroupCount(); n++)
        {
            PtrReusablePool<BaseMolecule>& fragments = mol.rgroups.getRGroup(n).fragments;
            for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
                check(fragments.at(f), v2000);
        }
        for (int t = mol.tgroups.begin(); t != mol.tgroups.end(); t = mol.tgroups.next(t))
        {
            TGroup& group = mol.tgroups.getTGroup(t);
            if (group.fragment != nullptr)
                check(*group.fragment, false);
        }
    }

    // ---------------------------------------------------------------- RG-file

    bool MolfileSaver::_rgroupMembersFitV2000(BaseMolecule& mol, bool query, int& number)
    {
        // The search ends at the first member that does not fit, and number is assigned only then;
        // when the result is true the caller's variable keeps its old value.
        for (int n = 1; n <= mol.rgroups.getRGroupCount(); n++)
        {
            PtrReusablePool<BaseMolecule>& fragments = mol.rgroups.getRGroup(n).fragments;
            for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            {
                BaseMolecule& fragment = fragments.at(f);
                // The V2000 counts line has three columns each for atoms and bonds, hence the
                // limit of 999: a member with 1000 atoms forces a misfit. Highlighting and
                // enhanced stereo are written as V3000 collections, so a member having either does
                // not fit.
                bool fits = fragment.vertexCount() <= 999 && fragment.edgeCount() <= 999 &&
                            fragment.attachmentPointCount() <= 9 && fragment.tgroups.getTGroupCount() == 0 &&
                            !fragment.hasHighlighting() && !fragment.stereocenters.haveEnhancedStereocenter();
                // Having fits in the loop condition skips the coordinate scan once a misfit is
                // known and ends it at the first atom that is too wide.
                for (int i = fragment.vertexBegin(); fits && i != fragment.vertexEnd(); i = fragment.vertexNext(i))
                    fits = _fitsV2000Columns(fragment, i);
                // _findV2000Misfit needs these to report its finding, but only its verdict is used
                // here, since the caller is told the R-group and not the atom.
                int atom = -1;
                int value = 0;
                bool isCharge = false;
                if (fits && _findV2000Misfit(fragment, query, atom, value, isCharge))
                    fits = false;
                if (!fits)
                {
                    number = n;
                    return false;
                }
            }
        }
        return true;
    }

    void MolfileSaver::_writeRGroupLogic2000(Output& out, BaseMolecule& mol)
    {
        for (int n = 1; n <= mol.rgroups.getRGroupCount(); n++)
        {
            RGroup& rgroup = mol.rgroups.getRGroup(n);
            if (rgroup.fragments.count() == 0)
                continue;
            // The 1 is the number of entries on the line, as each R-group gets a line of its own.
            out.printf("M  LOG  1 %3d %3d %3d  ", n, rgroup.if_then, rgroup.rest_h);
            const std::string occurrence = occurrenceText(rgroup);
            // Right-aligns the occurrence in three columns. For R-group 1 with both flags 0 and
            // the text ">0", one blank is added and the line reads "M  LOG  1   1   0   0   >0". A
            // text of three or more characters is written whole, without padding.
            for (size_t k = occurrence.size(); k < 3; k++)
                out.writeChar(' ');
            out.writeString(occurrence.c_str());
            out.writeCR();
        }
    }

    // A member has no title lines: its counts line follows $CTAB directly. The R-group index and
    // attachment lines belong to the property block, so they must come after the atoms and bonds
    // and before "M  END", where a reader stops.
    void MolfileSaver::_writeFragment2000(Output& out, BaseMolecule& fragment, bool query)
    {
        out.writeStringCR("$CTAB");
        _writeCtabHeader2000(out, fragment);
        _writeCtab2000(out, fragment, query);
        _writeRGroupIndices2000(out, fragment);
        _writeAttachmentValues2000(out, fragment);
        out.writeStringCR("M  END");
        out.writeStringCR("$END CTAB");
    }

    void MolfileSaver::_writeRGroupMembers2000(Output& out, BaseMolecule& mol, bool query)
    {
        for (int n = 1; n <= mol.rgroups.getRGroupCount(); n++)
        {
            PtrReusablePool<BaseMolecule>& fragments = mol.rgroups.getRGroup(n).fragments;
            // The same condition as in _writeRGroupLogic2000, so the M  LOG lines and the $RGP
            // sections name the same R-groups.
            if (fragments.count() == 0)
                continue;
            out.writeStringCR("$RGP");
            out.printfCR("%4d", n);
            // All members of one R-group share its section, each in its own $CTAB block; the
            // number is not repeated for them.
            for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
                _writeFragment(out, fragments.at(f), query, true);
            out.writeStringCR("$END RGP");
        }
    }

    // ---------------------------------------------------------------- V3000 R-groups

    void MolfileSaver::_writeRGroups3000(Output& out, BaseMolecule& mol)
    {
        for (int n = 1; n <= mol.rgroups.getRGroupCount(); n++)
            if (mol.rgroups.getRGroup(n).fragments.count() > 0)
                _writeRGroup(out, mol, n);
    }

    void MolfileSaver::_writeRGroup(Output& out, BaseMolecule& mol, int number)
    {
        RGroup& rgroup = mol.rgroups.getRGroup(number);
        out.printfCR("M  V30 BEGIN RGROUP %d", number);

        // The logic line is assembled in memory first, because _writeMultiString takes the
        // finished text with its length. With both flags 0 and an occurrence of ">0" the text is
        // "RLOGIC 0 0 >0".
        Array<char> buffer;
        {
            ArrayOutput line(buffer);
            line.printf("RLOGIC %d %d ", rgroup.if_then, rgroup.rest_h);
            rgroup.writeOccurrence(line);
        }
        _writeMultiString(out, buffer.ptr(), buffer.size());

        const bool query = mol.isQueryMolecule();
        PtrReusablePool<BaseMolecule>& fragments = rgroup.fragments;
        for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            _writeFragment(out, fragments.at(f), query, false);
        out.writeStringCR("M  V30 END RGROUP");
    }

    // ---------------------------------------------------------------- sequence ids

    void MolfileSaver::_handleMonomers(BaseMolecule& mol)
    {
        // The layout supplies both inputs of the numbering: the rows give the order of the atoms
        // along each chain, and the directions map, indexed by atom, tells which neighbour lies on
        // which side. The results are stored on mol itself, so this has to run before its atom
        // lines are written.
        SequenceLayout layout(mol);
        std::vector<std::deque<int>> rows;
        layout.sequenceExtract(rows);
        _calculateSEQIDs(mol, layout.directionsMap(), rows);
    }

    void MolfileSaver::_calculateSEQIDs(BaseMolecule& mol, const std::vector<std::map<int, int>>& directions,
                                        const std::vector<std::deque<int>>& rows)
    {
        // An atom without a class yields an empty string, which lets the comparisons below run
        // without null tests.
        auto classOf = [&mol](int atom) {
            const char* text = mol.getTemplateAtomClass(atom);
            return text == nullptr ? std::string() : std::string(text);
        };
        // The template atom of the given class that the atom's direction leads to, or -1.
        auto neighbourOfClass = [&](const std::map<int, int>& map, int direction, const char* wanted) {
            // A direction with no entry, an index that is no longer an atom, an ordinary atom and
            // a template atom of another class all give -1, so callers need a single test.
            auto found = map.find(direction);
            if (found == map.end())
                return -1;
            const int atom = found->second;
            if (atom < 0 || !mol.hasVertex(atom) || !mol.isTemplateAtom(atom) || classOf(atom) != wanted)
                return -1;
            return atom;
        };

        CancellationPoll cancellation;
        for (const std::deque<int>& row : rows)
        {
            // Each row is numbered from 1 on its own.
            int seqId = 1;
            for (const int atom : row)
            {
                if (cancellation.cancelled())
                    throw Error("writing has been cancelled: %s", cancellation.message());
                // Skipped entries do not use up a number, so the ids along a row stay consecutive.
                if (atom < 0 || !mol.hasVertex(atom) || !mol.isTemplateAtom(atom))
                    continue;
                const std::string monomerClass = classOf(atom);
                // CHEM monomers get no id even if they count as backbone, and the counter stands
                // still for them. A base gets its id through its sugar below.
                if (!isBackboneClass(monomerClass) || monomerClass == "CHEM")
                    continue;
                mol.setTemplateAtomSeqid(atom, seqId);
                // The size test must precede the indexing, as directions may be shorter than the
                // range of atom indices.
                if (monomerClass == "SUGAR" && static_cast<size_t>(atom) < directions.size() &&
                    !directions[static_cast<size_t>(atom)].empty())
                {
                    const std::map<int, int>& map = directions[static_cast<size_t>(atom)];
                    // Direction 2 of a sugar is taken as the side of its base and direction 1,
                    // below, as the side of its phosphate.
                    const int base = neighbourOfClass(map, 2, "BASE");
                    if (base >= 0)
                    {
                        mol.setTemplateAtomSeqid(base, seqId);
                        // The base's template name becomes the sequence name of the whole
                        // nucleotide: with base "A" the base, the sugar and the phosphate are all
                        // named "A". Without a base none of them is named here.
                        const std::string name = mol.getTemplateAtom(base);
                        mol.setTemplateAtomSeqName(base, name.c_str());
                        mol.setTemplateAtomSeqName(atom, name.c_str());
                        // Only the name is passed on. The phosphate gets its id when its own turn
                        // in the row comes.
                        const int phosphate = neighbourOfClass(map, 1, "PHOSPHATE");
                        if (phosphate >= 0)
                            mol.setTemplateAtomSeqName(phosphate, name.c_str());
                    }
                }
                // The counter moves after the atom has taken its id. Three amino acids in a row
                // get 1, 2 and 3, and a phosphate keeps the current number while the monomer after
                // it starts the next.
                if (isAminoAcidClass(monomerClass) || isNucleotideClass(monomerClass) || monomerClass == "PHOSPHATE")
                    seqId++;
            }
        }
    }

    // ---------------------------------------------------------------- V3000 templates

    void MolfileSaver::_writeTGroups3000(Output& out, BaseMolecule& mol)
    {
        if (mol.tgroups.getTGroupCount() == 0)
            return;

        // The (name, class) pairs of the template atoms of the table just written.
        std::set<std::pair<std::string, std::string>> written;
        // Becomes true as soon as one template atom has a class, and then stays true.
        bool classed = false;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            if (!mol.isTemplateAtom(i))
                continue;
            const char* templateClass = mol.getTemplateAtomClass(i);
            const std::string className = templateClass != nullptr ? templateClass : "";
            classed = classed || !className.empty();
            written.emplace(mol.getTemplateAtom(i), className);
        }
        // A molecule without atoms is treated as a bare collection of templates and all of them
        // are written. One with atoms gets a template block only if at least one template atom has
        // a class.
        const bool noAtoms = mol.vertexCount() == 0;
        if (!classed && !noAtoms)
            return;

        out.writeStringCR("M  V30 BEGIN TEMPLATE");
        for (int t = mol.tgroups.begin(); t != mol.tgroups.end(); t = mol.tgroups.next(t))
        {
            TGroup& group = mol.tgroups.getTGroup(t);
            // This test comes before the usage test, so an ambiguous template is refused even when
            // no atom refers to it.
            if (group.ambiguous)
                throw Error("Ambiguous monomer cannot be saved to molfile.");
            if (!noAtoms)
            {
                const std::string className = textOf(group.template_class);
                // An atom may name its template by alias or by full template name, but the class
                // must agree in both cases: an atom "A" of class "AA" does not keep a template "A"
                // of class "BASE".
                const bool used = written.count({textOf(group.alias), className}) > 0 ||
                                  written.count({textOf(group.template_name), className}) > 0;
                if (!used)
                    continue;
            }
            _writeTGroup(out, mol, t);
        }
        out.writeStringCR("M  V30 END TEMPLATE");
    }

    void MolfileSaver::_writeTGroup(Output& out, BaseMolecule& mol, int index)
    {
        TGroup& group = mol.tgroups.getTGroup(index);
        // All texts are checked before any part of the template line is built, so a refused one
        // leaves nothing of this template in the output.
        checkNamePart(group.template_class, group.template_id);
        checkNamePart(group.template_name, group.template_id);
        checkNamePart(group.alias, group.template_id);
        // These three are written as keyword values, which may be quoted, so blanks and slashes
        // are allowed in them and _checkValue3000 applies instead of checkNamePart.
        for (const Array<char>* value : {&group.natreplace, &group.comment, &group.full_name})
            if (present(*value))
                _checkValue3000(value->ptr());

        Array<char> buffer;
        {
            ArrayOutput line(buffer);
            line.printf("TEMPLATE %d ", group.template_id);
            const std::string className = textOf(group.template_class);
            // The class CHEM appears in the file as LINKER; other classes keep their names.
            // Without a class the slash is dropped as well.
            if (!className.empty())
                line.printf("%s/", className == "CHEM" ? "LINKER" : className.c_str());
            if (present(group.template_name))
                line.printf("%s", group.template_name.ptr());
            if (present(group.alias))
            {
                // Id 1, class AA, name Ala and alias A give "TEMPLATE 1 AA/Ala/A/" when AA is an
                // amino acid class; other classes end without the last slash, as in "TEMPLATE 2
                // LINKER/PEG/P". With NATREPLACE "AA/X" only a slash follows the name and the
                // alias is left out.
                if (textOf(group.natreplace) == "AA/X")
                    line.writeChar('/');
                else if (isAminoAcidClass(className))
                    line.printf("/%s/", group.alias.ptr());
                else
                    line.printf("/%s", group.alias.ptr());
            }
            // Texts with blanks are quoted, as values are in the connection table.
            const struct
            {
                const char* keyword;
                const Array<char>& value;
            } keywords[] = {{" NATREPLACE=", group.natreplace}, {" COMMENT=", group.comment},
                            {" FULLNAME=", group.full_name}};
            for (const auto& keyword : keywords)
            {
                // Each keyword carries its own leading blank, so leaving out an absent one leaves
                // no gap in the line.
                if (!present(keyword.value))
                    continue;
                line.writeString(keyword.keyword);
                _writeValue3000(line, keyword.value.ptr());
            }
        }
        _writeMultiString(out, buffer.ptr(), buffer.size());

        const bool query = mol.isQueryMolecule();
        // The body is written as a query only when both the molecule and the body are queries. A
        // plain body inside a query molecule therefore still goes through the Kekule copy in
        // _writeFragment.
        if (group.fragment != nullptr)
            _writeFragment(out, *group.fragment, query && group.fragment->isQueryMolecule(), false);
        else
        {
            // A template without a structure still needs its table for a reader.
            std::unique_ptr<BaseMolecule> empty = mol.neu();
            _writeFragment(out, *empty, query, false);
        }
    }
}
