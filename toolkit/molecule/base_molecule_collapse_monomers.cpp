// Collapse of expanded monomers: superatoms that stand for monomers drawn in full are
// replaced by template atoms, fitted onto a known template (of the molecule or of the
// monomer library) or onto a template group built from the superatom itself.
#include "molecule/base_molecule.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "molecule/base_molecule_edit_support.h"
#include "molecule/monomer_collapse_services.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    using edit_support::containsAtom;
    using edit_support::pollCancellation;
    using edit_support::textOf;
    using edit_support::setText;

    // Classes whose superatoms become template groups of their own when no known
    // template matches them; exact, case-sensitive names.
    bool isCollapsibleClass(const std::string& name)
    {
        static const std::set<std::string> classes = {
            "AA",     "dAA",     "AminoAcid", "D-AminoAcid", "MODAA",   "MODdAA",   "XLINKAA", "XLINKdAA",
            "CHEM",   "MOD",     "XLINK",     "LINKER",      "DNA",     "RNA",      "MODDNA",  "MODRNA",
            "XLINKDNA", "XLINKRNA", "SUGAR",  "BASE",        "PHOSPHATE"};
        return classes.count(name) > 0;
    }

    // Keeps the list free of duplicates, since an atom can be reached both through its superatom
    // and through an attachment point.
    void pushOnce(Array<int>& atoms, int atom)
    {
        if (!containsAtom(atoms, atom))
            atoms.push(atom);
    }

    // Whether the atom lies in a superatom of class exactly "LGRP".
    bool inLeavingGroup(MoleculeSGroups& sgroups, int atom)
    {
        for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
        {
            SGroup& group = sgroups.getSGroup(s);
            if (group.type == SGroup::SG_TYPE_SUP && textOf(static_cast<Superatom&>(group).class_name) == "LGRP" &&
                containsAtom(group.atoms, atom))
                return true;
        }
        return false;
    }
}

void BaseMolecule::transformSuperatomsToTemplates(int lastId, MonomerTemplateLibrary* library)
{
    // The running id starts at lastId and is raised before use, so the first template made through
    // the library gets lastId + 1. It is shared by both ways of collapsing.
    int templateId = lastId;
    std::unordered_map<std::string, int> templateKeys;

    // Without the canonical strings and the matcher there is no library road: every
    // monomer gets a template group of its own.
    const bool services = MonomerCollapseServices::installed();
    if (services)
    {
        for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
        {
            TGroup& tgroup = tgroups.getTGroup(i);
            std::unique_ptr<BaseMolecule> base = tgroup.getBaseStructure();
            if (!base)
                continue;
            // The key joins name, class and canonical structure, so two groups with the same name
            // but different structures stay apart. If two groups share a key, emplace keeps the
            // first. _replaceExpandedMonomerWithTemplate() builds its key in the same sequence.
            const std::string key = textOf(tgroup.template_name) + "/" + textOf(tgroup.template_class) + "/" +
                                    MonomerCollapseServices::canonicalString(*base);
            templateKeys.emplace(key, i);
        }
    }
    const bool libraryRoad = services && library != nullptr && MonomerCollapseServices::hasTemplates(*library);

    // Atoms of replaced monomers are only gathered during the loop and removed after it, because
    // later superatoms may still be bonded to them and need those bonds to find their neighbours.
    Array<int> atomsToRemove;
    for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
    {
        pollCancellation();
        SGroup& group = sgroups.getSGroup(s);
        if (group.type != SGroup::SG_TYPE_SUP)
            continue;
        const std::string className = textOf(static_cast<Superatom&>(group).class_name);
        if (className.empty())
            continue;
        // A superatom replaced here must not also be turned into a template group of its own,
        // hence the continue. When the attempt returns false, the class decides whether the second
        // way is open.
        if (libraryRoad && _replaceExpandedMonomerWithTemplate(s, templateId, *library, templateKeys, atomsToRemove))
            continue;
        if (isCollapsibleClass(className))
            _transformSGroupToTGroup(s, templateId);
    }

    if (atomsToRemove.size() > 0)
        removeAtoms(atomsToRemove);
}

// Replaces one superatom by a template atom and returns true, or returns false so that the caller
// can try another way. The atom is added only after the template has been found, matched and
// fitted, which is why the earlier steps can still be abandoned.
bool BaseMolecule::_replaceExpandedMonomerWithTemplate(int sgroup, int& templateId, MonomerTemplateLibrary& library,
                                                       std::unordered_map<std::string, int>& templateKeys,
                                                       Array<int>& atomsToRemove)
{
    SGroup& group = sgroups.getSGroup(sgroup);
    if (group.type != SGroup::SG_TYPE_SUP)
        return false;
    Superatom& superatom = static_cast<Superatom&>(group);
    const std::string label = textOf(superatom.label);
    const std::string className = textOf(superatom.class_name);
    // Label and class are both needed to name a template. Leaving groups are not monomers
    // themselves: _connectTemplateAtom() takes them away together with the monomer they belong to.
    if (label.empty() || className.empty() || className == "LGRP")
        return false;

    std::unique_ptr<BaseMolecule> monomer = neu();
    // The monomer is cut out into a molecule of its own and stripped of S-groups, so that its
    // canonical string and the match below concern just the superatom's atoms.
    monomer->makeSubmolecule(*this, superatom.atoms, nullptr, OMIT_STEREOCENTERS | OMIT_TGROUPS | OMIT_TEMPLATE_ATTACHMENT_POINTS);
    monomer->clearSGroups();

    const std::string canonical = MonomerCollapseServices::canonicalString(*monomer);
    const std::string key = expandMonomerAlias(className, label) + "/" + className + "/" + canonical;

    int index;
    bool created = false;
    bool counted = false;
    // A second monomer with the same key reuses the group of the first, so equal monomers share
    // one template.
    auto known = templateKeys.find(key);
    if (known != templateKeys.end())
        index = known->second;
    else
    {
        index = tgroups.addTGroup();
        created = true;
    }

    // A failed attempt leaves the molecule's atoms alone and takes back a group it made.
    auto fail = [&]() {
        // Only a group added by this call is removed, and the id is taken back only if this call
        // raised it. From templateId 4, a failed attempt goes to 5 and returns to 4, leaving no
        // gap in the numbering.
        if (created)
        {
            tgroups.remove(index);
            if (counted)
                templateId--;
        }
        return false;
    };

    TGroup& tgroup = tgroups.getTGroup(index);
    // A negative id marks a group that has not been set up yet. Its class and name must be filled
    // in before the library call, which reads them from the group to look up the template.
    if (tgroup.template_id < 0)
    {
        tgroup.template_id = ++templateId;
        counted = true;
        tgroup.template_class.copy(superatom.class_name);
        tgroup.template_name.copy(superatom.label);
        if (textOf(superatom.natreplace).size() > 0)
            tgroup.natreplace.copy(superatom.natreplace);
        if (!_restoreTemplateFromLibrary(tgroup, library, canonical))
            return fail();
    }

    std::unique_ptr<BaseMolecule> base = tgroup.getBaseStructure();
    if (!base)
        return fail();
    Array<int> baseToMonomer;
    // The resulting array is indexed by template atom and holds monomer atoms, the direction in
    // which the fit below reads it.
    if (!MonomerCollapseServices::exactMatch(*monomer, *base, baseToMonomer))
        return fail();

    AffineMatrix matrix;
    if (!_findAffineTransform(*base, *monomer, matrix, baseToMonomer))
        return fail();
    Transformation transform;
    // The fit is a general affine map, while a template atom stores a Transformation; a map that
    // cannot be converted ends the attempt.
    if (!affineToTransformation(transform, matrix))
        return fail();

    const int atom = addTemplateAtom(label.c_str());
    // The shift becomes the position of the template atom and is then cleared, so the stored
    // transform does not move it a second time.
    setAtomXyz(atom, transform.shift().x, transform.shift().y, 0);
    transform.setShift(Vec2f(0, 0));
    // A transform with neither a noticeable rotation nor a flip is not stored.
    if (std::fabs(transform.rotate()) > Transformation::TOLERANCE || transform.flip() != Transformation::FLIP_NONE)
        setTemplateAtomTransform(atom, transform);
    setTemplateAtomClass(atom, className.c_str());
    setTemplateAtomSeqid(atom, superatom.seqid.hasValue() ? superatom.seqid.get() : -1);
    setTemplateAtomDisplayOption(
        atom, static_cast<DisplayOption>(superatom.display_option.hasValue() ? superatom.display_option.get() : -1));
    setTemplateAtomTemplateIndex(atom, index);

    // The key is recorded only after success, so a failed attempt cannot leave it pointing at a
    // removed group. For a key already known, emplace changes nothing.
    templateKeys.emplace(key, index);
    _connectTemplateAtom(superatom, atom, atomsToRemove);
    return true;
}

// Fills the group from the library template of the same class and name. All checks come before the
// first write to the group, so a false result leaves it as the caller set it.
bool BaseMolecule::_restoreTemplateFromLibrary(TGroup& tgroup, MonomerTemplateLibrary& library,
                                               const std::string& canonical)
{
    TGroup found;
    std::string id;
    if (!MonomerCollapseServices::libraryTemplate(library, textOf(tgroup.template_class), textOf(tgroup.template_name),
                                                  textOf(tgroup.alias), found, id))
        return false;
    std::unique_ptr<BaseMolecule> base = found.getBaseStructure();
    if (!base || !found.fragment)
        return false;
    // A matching name is not enough: the library structure must have the same canonical string as
    // the monomer that is drawn.
    if (MonomerCollapseServices::canonicalString(*base) != canonical)
        return false;

    // The id belongs to this molecule's numbering, so it is saved before the texts are copied and
    // put back afterwards.
    const int ownId = tgroup.template_id;
    tgroup.copyTexts(found);
    tgroup.template_id = ownId;
    setText(tgroup.text_id, id);
    // The local found ends with this method, so its fragment is cloned into a molecule that the
    // group owns.
    tgroup.fragment = neu();
    tgroup.fragment->clone(*found.fragment, nullptr, nullptr);
    return true;
}

// Finds the plane map x' = a*x + b*y + tx, y' = c*x + d*y + ty that carries the template onto the
// monomer, by least squares. Each atom gives two equations, so six unknowns need at least three
// atoms. The z coordinates play no part.
bool BaseMolecule::_findAffineTransform(BaseMolecule& templateMolecule, BaseMolecule& monomer, AffineMatrix& matrix,
                                        const Array<int>& mapping)
{
    if (templateMolecule.vertexCount() != monomer.vertexCount() || templateMolecule.vertexCount() < 3)
        return false;

    // Normal equations of the unknowns (a, b, c, d, tx, ty). Atoms that the mapping leaves
    // out (a matcher may skip implied hydrogens) take no part in the fit.
    double n[6][6] = {};
    double rhs[6] = {};
    int used = 0;
    for (int i = templateMolecule.vertexBegin(); i != templateMolecule.vertexEnd(); i = templateMolecule.vertexNext(i))
    {
        const int j = i < mapping.size() ? mapping[i] : -1;
        if (j < 0 || !monomer.hasVertex(j))
            continue;
        used++;
        const Vec3f& p = templateMolecule.getAtomXyz(i);
        const Vec3f& q = monomer.getAtomXyz(j);
        // Each atom adds one equation per coordinate. Template point (2, 1) lying at (5, 3) in the
        // monomer gives 2a + b + tx = 5 and 2c + d + ty = 3.
        const double rowX[6] = {p.x, p.y, 0, 0, 1, 0};
        const double rowY[6] = {0, 0, p.x, p.y, 0, 1};
        for (int r = 0; r < 6; r++)
        {
            for (int c = 0; c < 6; c++)
                n[r][c] += rowX[r] * rowX[c] + rowY[r] * rowY[c];
            rhs[r] += rowX[r] * q.x + rowY[r] * q.y;
        }
    }
    // Counted again, because skipped atoms may leave fewer than three even though the molecules
    // passed the test at the top.
    if (used < 3)
        return false;

    // Gauss-Jordan elimination with partial pivoting.
    for (int col = 0; col < 6; col++)
    {
        int pivot = col;
        for (int r = col + 1; r < 6; r++)
            if (std::fabs(n[r][col]) > std::fabs(n[pivot][col]))
                pivot = r;
        // A vanishing pivot means that the atoms do not fix the map. Template atoms at (0, 0), (1,
        // 0) and (2, 0) lie on one line, so b has only zeros in its column and the fit is refused.
        if (std::fabs(n[pivot][col]) < 1e-12)
            return false;
        if (pivot != col)
        {
            for (int c = 0; c < 6; c++)
                std::swap(n[pivot][c], n[col][c]);
            std::swap(rhs[pivot], rhs[col]);
        }
        // The divisor is saved first because the loop overwrites n[col][col] with 1; the factor
        // below is saved for the same reason, as its own element becomes 0.
        const double divisor = n[col][col];
        for (int c = 0; c < 6; c++)
            n[col][c] /= divisor;
        rhs[col] /= divisor;
        for (int r = 0; r < 6; r++)
        {
            if (r == col || n[r][col] == 0)
                continue;
            const double factor = n[r][col];
            for (int c = 0; c < 6; c++)
                n[r][c] -= factor * n[col][c];
            rhs[r] -= factor * rhs[col];
        }
    }

    const double a = rhs[0], b = rhs[1], c = rhs[2], d = rhs[3], tx = rhs[4], ty = rhs[5];
    // Least squares gives a best map even for shapes that differ, so each mapped atom is checked
    // against it. An x predicted as 1.200 where the monomer has 1.201 is off by 0.001, more than
    // the allowed 0.0005, and the fit is rejected.
    for (int i = templateMolecule.vertexBegin(); i != templateMolecule.vertexEnd(); i = templateMolecule.vertexNext(i))
    {
        const int j = i < mapping.size() ? mapping[i] : -1;
        if (j < 0 || !monomer.hasVertex(j))
            continue;
        const Vec3f& p = templateMolecule.getAtomXyz(i);
        const Vec3f& q = monomer.getAtomXyz(j);
        if (std::fabs(a * p.x + b * p.y + tx - q.x) > 5e-4 || std::fabs(c * p.x + d * p.y + ty - q.y) > 5e-4)
            return false;
    }

    matrix[0] = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(tx)};
    matrix[1] = {static_cast<float>(c), static_cast<float>(d), static_cast<float>(ty)};
    return true;
}

// Moves the monomer's outer bonds to the template atom and lists the atoms to be removed. Removal
// is left to the caller, so the old atoms and their bonds can still be read here.
void BaseMolecule::_connectTemplateAtom(Superatom& superatom, int templateAtom, Array<int>& atomsToRemove)
{
    for (int i = 0; i < superatom.atoms.size(); i++)
        pushOnce(atomsToRemove, superatom.atoms[i]);

    for (int p = superatom.attachment_points.begin(); p != superatom.attachment_points.end();
         p = superatom.attachment_points.next(p))
    {
        const Superatom::_AttachmentPoint& point = superatom.attachment_points.at(p);
        const int a = point.atom;
        if (!hasVertex(a))
            continue;
        if (point.leaving_atom >= 0)
        {
            // The template holds the leaving group: all of its atoms go, not only the
            // one the point names (an explicit hydrogen of a hydroxyl would stay loose).
            if (hasVertex(point.leaving_atom))
                pushOnce(atomsToRemove, point.leaving_atom);
            for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
            {
                SGroup& group = sgroups.getSGroup(s);
                if (group.type == SGroup::SG_TYPE_SUP && textOf(static_cast<Superatom&>(group).class_name) == "LGRP" &&
                    containsAtom(group.atoms, point.leaving_atom))
                    for (int k = 0; k < group.atoms.size(); k++)
                        pushOnce(atomsToRemove, group.atoms[k]);
            }
            continue;
        }

        // The superatom's own list of crossing bonds is searched first for one that starts at the
        // point's atom. Neighbours in a leaving group are passed over, since they are not what the
        // monomer is joined to.
        int outer = -1;
        for (int k = 0; k < superatom.bonds.size() && outer == -1; k++)
        {
            const int bond = superatom.bonds[k];
            if (!hasEdge(bond))
                continue;
            const Edge& edge = getEdge(bond);
            if (edge.beg != a && edge.end != a)
                continue;
            const int other = edge.beg == a ? edge.end : edge.beg;
            if (!inLeavingGroup(sgroups, other))
                outer = other;
        }
        // When that list gives no neighbour, the first neighbour of the atom outside the superatom
        // is taken.
        if (outer == -1)
        {
            const Vertex& vertex = getVertex(a);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd() && outer == -1; k = vertex.neiNext(k))
                if (!containsAtom(superatom.atoms, vertex.neiVertex(k)))
                    outer = vertex.neiVertex(k);
        }
        if (outer == -1)
            continue;

        // Two points may lead to the same outer atom. The bond is moved only once, as a second one
        // would double the connection, but each point still gets its own record below.
        if (findEdgeIndex(outer, templateAtom) == -1)
            flipBond(outer, a, templateAtom);
        setTemplateAtomAttachmentOrder(templateAtom, outer, textOf(point.id).c_str());
        // The neighbour may itself be a monomer collapsed earlier, with a point that still leads
        // to atom a, which is about to be removed. If monomer 1 became T1 and monomer 2 now
        // becomes T2, the destination in T1 is changed from a to T2, so both ends name each other.
        if (isTemplateAtom(outer) && outer < templateAttachmentIndex.size())
        {
            ObjPool<int>& slots = templateAttachmentIndex.at(outer);
            for (int j = slots.begin(); j != slots.end(); j = slots.next(j))
            {
                const int slot = slots.at(j);
                if (templateAttachmentPoints.hasElement(slot) && templateAttachmentPoints.at(slot).destination == a)
                    templateAttachmentPoints.at(slot).destination = templateAtom;
            }
        }
    }
}
