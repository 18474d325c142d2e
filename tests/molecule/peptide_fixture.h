// Peptide fixtures for the template expansion and collapse tests: a glycine template
// (base superatom with "Al" and "Br" points and two leaving groups) and chains of
// template atoms standing for it, plus a bond-level signature to compare topologies and
// that of triglycine drawn in full.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mini_smiles.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace test
    {
        inline void setText(Array<char>& target, const char* text)
        {
            target.copy(text, static_cast<int>(std::strlen(text)) + 1);
        }

        inline int addSuperatom(BaseMolecule& mol, const char* label, const char* className, std::vector<int> atoms)
        {
            const int index = mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
            Superatom& group = static_cast<Superatom&>(mol.sgroups.getSGroup(index));
            setText(group.label, label);
            setText(group.class_name, className);
            for (int atom : atoms)
                group.atoms.push(atom);
            return index;
        }

        inline void addAttachmentPoint(BaseMolecule& mol, int superatom, int atom, int leaving, const char* id)
        {
            Superatom& group = static_cast<Superatom&>(mol.sgroups.getSGroup(superatom));
            Superatom::_AttachmentPoint& point = group.attachment_points.at(group.attachment_points.add());
            point.atom = atom;
            point.leaving_atom = leaving;
            setText(point.id, id);
        }

        // Glycine: N0 CA1 C2 =O3, hydroxyl O4 and the amine hydrogen H5 leave.
        inline std::unique_ptr<Molecule> glycineFragment()
        {
            auto f = std::make_unique<Molecule>();
            const int numbers[] = {7, 6, 6, 8, 8, 1};
            const float xs[] = {-1, 0, 1, 1, 2, -2};
            const float ys[] = {0, 0.5f, 0, 1, 0, 0};
            for (int i = 0; i < 6; i++)
            {
                f->addAtom(numbers[i]);
                f->setAtomXyz(i, xs[i], ys[i], 0);
            }
            f->addBond(0, 1, 1);
            f->addBond(1, 2, 1);
            f->addBond(2, 3, 2);
            f->addBond(2, 4, 1);
            f->addBond(0, 5, 1);
            const int base = addSuperatom(*f, "Gly", "AA", {0, 1, 2, 3});
            addAttachmentPoint(*f, base, 0, 5, "Al");
            addAttachmentPoint(*f, base, 2, 4, "Br");
            addSuperatom(*f, "OH", "LGRP", {4});
            addSuperatom(*f, "H", "LGRP", {5});
            return f;
        }

        inline int addGlycineTGroup(BaseMolecule& mol)
        {
            const int index = mol.tgroups.addTGroup();
            TGroup& group = mol.tgroups.getTGroup(index);
            setText(group.template_name, "Gly");
            setText(group.template_class, "AA");
            setText(group.natreplace, "AA/G");
            group.template_id = index + 1;
            group.fragment = glycineFragment();
            return index;
        }

        // count glycine template atoms in a row along x, 5 apart, each bonded to the next
        // and recorded as connected through "Br" (to the next) and "Al" (to the previous).
        inline std::vector<int> buildGlycineChain(BaseMolecule& mol, int count, DisplayOption display,
                                                  bool bonds = true)
        {
            const int group = addGlycineTGroup(mol);
            std::vector<int> atoms;
            for (int i = 0; i < count; i++)
            {
                const int atom = mol.addTemplateAtom("Gly");
                mol.setTemplateAtomClass(atom, "AA");
                mol.setTemplateAtomTemplateIndex(atom, group);
                mol.setTemplateAtomSeqid(atom, i + 1);
                mol.setTemplateAtomDisplayOption(atom, display);
                mol.setAtomXyz(atom, 5.0f * i, 0, 0);
                atoms.push_back(atom);
            }
            for (int i = 0; i + 1 < count; i++)
            {
                if (bonds)
                    mol.addBond(atoms[i], atoms[i + 1], 1);
                mol.setTemplateAtomAttachmentOrder(atoms[i], atoms[i + 1], "Br");
                mol.setTemplateAtomAttachmentOrder(atoms[i + 1], atoms[i], "Al");
            }
            return atoms;
        }

        // templateKey, when given, stands for every template atom.
        inline std::string atomKey(BaseMolecule& mol, int atom, const char* templateKey)
        {
            std::string symbol;
            if (!mol.isTemplateAtom(atom))
                symbol = std::to_string(mol.getAtomNumber(atom));
            else
                symbol = templateKey != nullptr ? templateKey : std::string("T:") + mol.getTemplateAtom(atom);
            return symbol + "/" + std::to_string(mol.getVertex(atom).degree());
        }

        // Every bond as "end/degree-end/degree:order" with the ends sorted, plus the
        // isolated atoms; equal for molecules of equal topology up to atom numbering
        // (in these small fixtures).
        inline std::vector<std::string> topology(BaseMolecule& mol, const char* templateKey = nullptr)
        {
            std::vector<std::string> out;
            for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            {
                std::string a = atomKey(mol, mol.getEdge(e).beg, templateKey);
                std::string b = atomKey(mol, mol.getEdge(e).end, templateKey);
                if (b < a)
                    std::swap(a, b);
                out.push_back(a + "-" + b + ":" + std::to_string(mol.getBondOrder(e)));
            }
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                if (mol.getVertex(v).degree() == 0)
                    out.push_back(atomKey(mol, v, templateKey));
            std::sort(out.begin(), out.end());
            return out;
        }

        // The topology of H-Gly-Gly-Gly-OH drawn in full.
        inline std::vector<std::string> triglycine()
        {
            Molecule expected;
            readMiniSmiles("NCC(=O)NCC(=O)NCC(=O)O", expected);
            const int h = expected.addAtom(1);
            expected.addBond(0, h, 1);
            return topology(expected);
        }
    }
}
