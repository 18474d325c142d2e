// HELM library monomers into superatom form: the monomer's own atoms become the base
// superatom and every R-site becomes its cap atom inside a leaving-group superatom.
#include "molecule/base_molecule.h"

#include <cstring>

#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // Attachment point names by R-group number; numbers past the fourth get no name.
    const char* attachmentIdOfRGroup(int rgroup)
    {
        switch (rgroup)
        {
        case 1:
            return "Al";
        case 2:
            return "Br";
        case 3:
            return "Cx";
        case 4:
            return "Dx";
        default:
            return "";
        }
    }

    void setText(Array<char>& target, const char* text)
    {
        // The terminating zero is copied too, so the array can be read as a C string.
        target.copy(text, static_cast<int>(std::strlen(text)) + 1);
    }
}

int BaseMolecule::transformHELMtoSGroups(Array<char>& polymerType, Array<char>& monomerName, Array<char>&,
                                         Array<char>& naturalAnalog, StringPool& capNames)
{
    int capCount = 0;
    for (int i = capNames.begin(); i != capNames.end(); i = capNames.next(i))
        capCount++;
    // The names are counted by walking the pool. Too few of them is an error raised before the
    // molecule is touched.
    if (capCount < countRSites())
        throw Error("transformHELMtoSGroups: inconsistent number of R-sites and R-groups");

    // Both lists are made before the loop below turns R-sites into ordinary atoms, after which
    // isRSite could no longer separate them.
    Array<int> baseAtoms;
    Array<int> rsites;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        if (isRSite(i))
            rsites.push(i);
        else
            baseAtoms.push(i);
    }
    if (baseAtoms.size() == 0)
        throw Error("transformHELMtoSGroups: atoms for base S-group are not found");

    const int baseIndex = sgroups.addSGroup("SUP");
    Superatom& base = static_cast<Superatom&>(sgroups.getSGroup(baseIndex));
    base.atoms.copy(baseAtoms);
    base.label.copy(monomerName);
    // Only the first seven characters are compared, so a longer type that starts with PEPTIDE also
    // gets the class "AA".
    if (polymerType.size() >= 7 && std::strncmp(polymerType.ptr(), "PEPTIDE", 7) == 0)
        setText(base.class_name, "AA");
    else
        base.class_name.copy(polymerType);
    base.natreplace.copy(naturalAnalog);

    for (int k = 0; k < rsites.size(); k++)
    {
        const int atom = rsites[k];
        Array<int> allowed;
        getAllowedRGroups(atom, allowed);
        // The R-group number selects the cap name, not the order of the R-sites: an R-site for R2
        // takes name 1 of the pool. The number has to be read before resetAtom replaces the
        // R-site.
        const int rgroup = allowed[0];
        const char* cap = capNames.at(rgroup - 1);

        const int leavingIndex = sgroups.addSGroup("SUP");
        Superatom& leaving = static_cast<Superatom&>(sgroups.getSGroup(leavingIndex));
        leaving.atoms.push(atom);
        // Only the label gains the hydrogen; the atom itself is still set from "O".
        setText(leaving.label, std::strcmp(cap, "O") == 0 ? "OH" : cap);
        setText(leaving.class_name, "LGRP");

        asMolecule().resetAtom(atom, Element::fromString(cap));

        int attachment = -1;
        const Vertex& vertex = getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int neighbour = vertex.neiVertex(i);
            bool isBase = false;
            for (int j = 0; j < baseAtoms.size() && !isBase; j++)
                isBase = baseAtoms[j] == neighbour;
            if (!isBase)
                continue;
            // The bond between the R-site and the base crosses the border of both groups and is
            // recorded in each. With several base neighbours the last one becomes the attachment
            // atom.
            base.bonds.push(vertex.neiEdge(i));
            leaving.bonds.push(vertex.neiEdge(i));
            attachment = neighbour;
        }
        if (attachment == -1)
            throw Error("internal error: attachment point was not found");

        // For R1 with cap "O" this records the base neighbour as atom, the new oxygen as
        // leaving_atom and "Al" as the name.
        Superatom::_AttachmentPoint& point = base.attachment_points.at(base.attachment_points.add());
        point.atom = attachment;
        point.leaving_atom = atom;
        setText(point.id, attachmentIdOfRGroup(rgroup));
    }
    return 1;
}
