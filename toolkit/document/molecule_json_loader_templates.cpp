// "monomerTemplate" objects into template groups of a molecule.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "document/molecule_json_loader.h"
#include "document/molecule_json_loader_nodes.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"
#include "molecule/sgroup.h"

namespace velmor
{
    using namespace json_access;

    namespace
    {
        void setText(Array<char>& out, const std::string& text)
        {
            out.readString(text.c_str(), true);
        }

        std::string upperCased(const std::string& text)
        {
            std::string result = text;
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char can hold for non-ASCII bytes.
            for (char& c : result)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return result;
        }

        // A leaving group is named by its atoms: the symbol, then its hydrogens ("OH", "NH2").
        std::string leavingGroupName(BaseMolecule& mol, const std::vector<int>& atoms)
        {
            std::string name;
            for (int atom : atoms)
            {
                Array<char> symbol;
                mol.getAtomSymbol(atom, symbol);
                // strnlen stops at a terminating zero if the array holds one and at its size if
                // not, so the name gets no stray zero byte and the read stays within the array.
                name += symbol.size() > 0 ? std::string(symbol.ptr(), strnlen(symbol.ptr(), symbol.size())) : "";
                // These atoms contribute their symbol alone, and the hydrogen count is not asked
                // for.
                if (mol.isPseudoAtom(atom) || mol.isRSite(atom) || mol.isTemplateAtom(atom))
                    continue;
                const int hydrogens = mol.getAtomTotalH(atom);
                // One hydrogen adds just H, more add the count as well. A carbon with three
                // hydrogens followed by an oxygen with one gives CH3OH, in the order in which the
                // atoms are listed.
                if (hydrogens > 0)
                    name += "H";
                if (hydrogens > 1)
                    name += std::to_string(hydrogens);
            }
            return name;
        }

        // The group's crossing bonds and two empty brackets, as the S-group reader leaves them.
        void fillXBondsAndBrackets(BaseMolecule& mol, SGroup& group)
        {
            // The atoms of the group must be in place before this call, since the crossing bonds
            // are worked out from them.
            std::set<int> inside(group.atoms.ptr(), group.atoms.ptr() + group.atoms.size());
            for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            {
                const Edge& edge = mol.getEdge(b);
                // True when exactly one end is in the group. Bonds wholly inside or wholly outside
                // are passed over.
                if ((inside.count(edge.beg) != 0) != (inside.count(edge.end) != 0))
                    group.bonds.push(b);
            }
            for (int k = 0; k < 2; k++)
            {
                Vec2f(&bracket)[2] = group.brackets.push();
                bracket[0].set(0, 0);
                bracket[1].set(0, 0);
            }
        }

        // Checks the range first and the vertex second, so hasVertex is asked only about an index
        // below vertexEnd(). An index in range whose vertex does not exist is refused too. The key
        // serves only for the error text.
        int checkedAtom(const Value& value, const char* key, BaseMolecule& mol)
        {
            const int atom = asInt(value, key);
            if (atom < 0 || atom >= mol.vertexEnd() || !mol.hasVertex(atom))
                throw Error("'%s' names no atom of the template: %d", key, atom);
            return atom;
        }

        // Holds one parsed entry until the monomer's superatom exists, which is after all the
        // leaving groups. An index of -1 means that the entry gave no such atom.
        struct AttachmentPoint
        {
            int atom;
            int leavingAtom;
            std::string label;
        };
    }

    // Picks the class by precedence: class wins over classHELM, and CHEM is the fallback when
    // neither is present. Among HELM classes only PEPTIDE is renamed, to AA. The result is the raw
    // class, which parseMonomerTemplate passes on to monomerMolClass.
    std::string MoleculeJsonLoader::monomerTemplateClass(const rapidjson::Value& value)
    {
        if (has(value, "class"))
            return getString(value, "class");
        if (has(value, "classHELM"))
        {
            const std::string helm = getString(value, "classHELM");
            return helm == "PEPTIDE" ? "AA" : helm;
        }
        return "CHEM";
    }

    // Converts a class name to the form stored in template groups. Comparison is case-sensitive:
    // AminoAcid becomes AA and D-AminoAcid becomes dAA, while RNA, DNA and names starting with MOD
    // or XLINK stay as they are. Everything else is upper-cased, so Sugar becomes SUGAR. Names
    // shorter than a prefix simply fail to match.
    std::string MoleculeJsonLoader::monomerMolClass(const std::string& monomerClass)
    {
        if (monomerClass == "AminoAcid")
            return "AA";
        if (monomerClass == "D-AminoAcid")
            return "dAA";
        if (monomerClass == "RNA" || monomerClass == "DNA" || monomerClass.compare(0, 3, "MOD") == 0 ||
            monomerClass.compare(0, 5, "XLINK") == 0)
            return monomerClass;
        return upperCased(monomerClass);
    }

    // Reads the structure with a nested loader, then fills a new template group with names and
    // aliases, and finally describes the attachment points as superatoms of the fragment: one per
    // leaving group and one for the monomer itself. Returns the group's index in mol.tgroups.
    int MoleculeJsonLoader::parseMonomerTemplate(const rapidjson::Value& value, BaseMolecule& mol,
                                                 const StereocentersOptions& options)
    {
        requireObject(value, "a monomer template");

        // The structure first, so that a template that fails to read adds no group.
        std::unique_ptr<BaseMolecule> fragment = mol.neu();
        {
            // The nested loader takes an array of nodes, so the template is deep-copied into an
            // array of one. The document is declared before the loader and so outlives it, and
            // both are gone when the block ends.
            rapidjson::Document nodes;
            nodes.SetArray();
            rapidjson::Value copy(value, nodes.GetAllocator());
            nodes.PushBack(copy, nodes.GetAllocator());
            MoleculeJsonLoader inner(static_cast<rapidjson::Value&>(nodes));
            LoaderOptions loaderOptions;
            loaderOptions.stereocenters_options = options;
            loaderOptions.tolerate_query_features = true;
            inner.setOptions(loaderOptions);
            inner.loadMolecule(*fragment);
        }

        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        // Template ids count from 1 while the pool counts from 0, so index 0 gets id 1.
        group.template_id = index + 1;
        // Ownership moves to the group here. The local pointer is empty from now on, and the rest
        // of the method works through frag.
        group.fragment = std::move(fragment);
        BaseMolecule& frag = *group.fragment;

        // A template without an id ends here with just its number and structure: no names, aliases
        // or superatoms.
        if (!has(value, "id"))
            return index;
        setText(group.text_id, getString(value, "id"));

        std::string monomerClass = monomerMolClass(monomerTemplateClass(value));
        std::string alias;
        // An empty class skips the natural analog, alias, name, unresolved flag and modification
        // types. The full name and the aliases further down are still read.
        if (!monomerClass.empty())
        {
            std::string analog;
            // naturalAnalog takes precedence and is shortened for the class, while
            // naturalAnalogShort is used as written.
            if (has(value, "naturalAnalog"))
                analog = shortenMonomerAlias(monomerClass, getString(value, "naturalAnalog"));
            else if (has(value, "naturalAnalogShort"))
                analog = getString(value, "naturalAnalogShort");
            // Stored as class/analog, with dAA written as AA: class dAA with a short analog of A
            // gives AA/A.
            if (!analog.empty())
                setText(group.natreplace, (monomerClass == "dAA" ? std::string("AA") : monomerClass) + "/" + analog);
            // Stored before dropD runs, as dropD can change monomerClass from dAA to AA for the
            // code that follows.
            setText(group.template_class, monomerClass);

            // Strips a leading d from a dAA text and switches monomerClass, captured by reference,
            // to AA: dA becomes A. The switch also means that it strips at most once, so after an
            // alias has lost its d the name is kept whole.
            auto dropD = [&monomerClass](std::string text) {
                if (monomerClass == "dAA" && !text.empty() && text[0] == 'd')
                {
                    text.erase(0, 1);
                    monomerClass = "AA";
                }
                return text;
            };
            if (has(value, "alias"))
            {
                alias = dropD(getString(value, "alias"));
                setText(group.alias, alias);
                // The name expanded from the alias is a default, which an explicit name below
                // replaces. The call comes after dropD, so it sees the updated class and the
                // shortened alias.
                setText(group.template_name, expandMonomerAlias(monomerClass, alias));
            }
            if (has(value, "name"))
                setText(group.template_name, dropD(getString(value, "name")));
            group.unresolved = isTrue(value, "unresolved");
            if (const Value* types = find(value, "modificationTypes"))
            {
                const Value& list = asArray(*types, "modificationTypes");
                for (rapidjson::SizeType k = 0; k < list.Size(); k++)
                    setText(group.modification_types.add(), asString(list[k], "modificationTypes"));
            }
        }
        if (has(value, "fullName"))
            setText(group.full_name, getString(value, "fullName"));
        if (const Value* idt = find(value, "idtAliases"))
            setText(group.idt_alias_base, getString(asObject(*idt, "idtAliases"), "base"));
        if (has(value, "aliasHELM"))
        {
            // The flag records that the key was present, whatever its text.
            group.has_helm_alias = true;
            setText(group.helm_alias, getString(value, "aliasHELM"));
        }
        if (has(value, "aliasAxoLabs"))
            setText(group.axolabs_alias, getString(value, "aliasAxoLabs"));
        if (has(value, "aliasBILN"))
            setText(group.biln_alias, getString(value, "aliasBILN"));

        std::vector<AttachmentPoint> points;
        std::set<int> leaving;
        if (const Value* list = find(value, "attachmentPoints"))
        {
            const Value& array = asArray(*list, "attachmentPoints");
            int n = 0;
            for (rapidjson::SizeType k = 0; k < array.Size(); k++)
            {
                const Value& entry = requireObject(array[k], "an attachment point");
                // The default label comes from the running position n: Al, Br, then Cx, Dx and so
                // on. The limit of 26 keeps the first character within the letters, the last being
                // Zx at n = 25.
                AttachmentPoint point{-1, -1, std::string(1, static_cast<char>('A' + n)) +
                                                  (n == 0 ? "l" : n == 1 ? "r" : "x")};
                if (n > 25)
                    throw Error("a monomer template has more than 26 attachment points");
                if (const Value* group = find(entry, "leavingGroup"))
                {
                    const Value* atoms = find(asObject(*group, "leavingGroup"), "atoms");
                    if (atoms != nullptr)
                    {
                        const Value& atomList = asArray(*atoms, "atoms");
                        std::vector<int> members;
                        // All atoms are checked before the superatom is added, so a bad index
                        // throws without leaving an incomplete leaving group in the fragment.
                        for (rapidjson::SizeType a = 0; a < atomList.Size(); a++)
                            members.push_back(checkedAtom(atomList[a], "leavingGroup", frag));
                        const int sgroupIndex = frag.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
                        Superatom& lgrp = static_cast<Superatom&>(frag.sgroups.getSGroup(sgroupIndex));
                        for (int atom : members)
                        {
                            lgrp.atoms.push(atom);
                            // Gathered over all attachment points, since the monomer's own
                            // superatom must leave out every one of these atoms.
                            leaving.insert(atom);
                        }
                        setText(lgrp.class_name, "LGRP");
                        setText(lgrp.label, leavingGroupName(frag, members));
                        fillXBondsAndBrackets(frag, lgrp);
                        if (!members.empty())
                            point.leavingAtom = members.front();
                    }
                }
                if (const Value* atom = find(entry, "attachmentAtom"))
                    point.atom = checkedAtom(*atom, "attachmentAtom", frag);
                if (const Value* label = find(entry, "label"))
                {
                    // A label shorter than two characters is ignored and the default from n stays.
                    const std::string text = asString(*label, "label");
                    if (text.size() >= 2)
                        point.label = apLabel(text);
                }
                if (const Value* type = find(entry, "type"))
                {
                    const std::string text = asString(*type, "type");
                    if (text == "left")
                        point.label = "Al";
                    else if (text == "right")
                    {
                        // Setting n to 1 makes the increment below give 2, so the next point
                        // defaults to Cx even when the right one came first in the list.
                        point.label = "Br";
                        n = 1;
                    }
                    else if (n < 2)
                        n = 2;
                }
                points.push_back(point);
                n++;
            }
        }

        const int sgroupIndex = frag.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
        Superatom& monomer = static_cast<Superatom&>(frag.sgroups.getSGroup(sgroupIndex));
        setText(monomer.class_name, group.template_class.size() > 0 ? monomerClass : std::string());
        setText(monomer.label, alias);
        if (group.natreplace.size() > 0)
            monomer.natreplace.copy(group.natreplace);
        for (const AttachmentPoint& point : points)
        {
            // Points are copied in list order. leaving_atom stays -1 for a point without leaving
            // group atoms.
            const int p = monomer.attachment_points.add();
            Superatom::_AttachmentPoint& target = monomer.attachment_points.at(p);
            target.atom = point.atom;
            target.leaving_atom = point.leavingAtom;
            setText(target.id, point.label);
        }
        // The monomer takes every atom that no leaving group claimed. The crossing bonds found
        // next are therefore exactly those between the monomer and its leaving groups, which is
        // why the atoms go in first.
        for (int atom = frag.vertexBegin(); atom != frag.vertexEnd(); atom = frag.vertexNext(atom))
            if (leaving.count(atom) == 0)
                monomer.atoms.push(atom);
        fillXBondsAndBrackets(frag, monomer);
        return index;
    }
}
