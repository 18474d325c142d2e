// BaseMolecule: a fully drawn molecule to its self-contained sequence form. Occurrences of
// template fragments, found by exact substructure search and confirmed by InChI, become
// template atoms; looser occurrences become superatoms carrying the template's data.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/cancellation_poll.h"
#include "molecule/aromaticity_options.h"
#include "molecule/base_molecule.h"
#include "molecule/base_molecule_edit_support.h"
#include "molecule/molecule.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"
#include "molecule/template_match_services.h"

using namespace velmor;

namespace
{
    using edit_support::textOf;

    // Condition flags of the exact search: charges, valence and radicals; isotopes; stereo.
    constexpr int ALL_CONDITIONS = 7;
    // In InChI's options this leaves stereo out of the identifier, so the comparison in
    // acceptOccurrence says nothing about stereo; in the strict passes that is left to the
    // search's conditions.
    constexpr const char* INCHI_OPTIONS = "/SNon";

    // A text shorter than the prefix simply compares unequal, because compare clamps the length:
    // "CHE" does not start with "CHEM", while "CHEMX" does.
    bool startsWith(const Array<char>& text, const char* prefix)
    {
        return textOf(text).compare(0, std::strlen(prefix), prefix) == 0;
    }

    // A template's working copy with what the search and the checks need of it.
    struct TemplateAnalysis
    {
        // Both atoms are indexes in the fragment, not in the molecule; a negative leaving atom
        // means the point has none.
        struct Point
        {
            int atom;
            int leaving;
            std::string id;
        };

        // Owned here and separate from the template's own fragment, so aromatizing it leaves the
        // template as the caller gave it.
        std::unique_ptr<BaseMolecule> fragment;
        std::vector<Point> points;
        Array<int> leavingAtoms;
    };

    // The copy keeps the template's atom indexes, so points and mappings found with it can also be
    // used on the template's own fragment. A template may spread its points over several
    // superatoms; they are gathered into one list, in group order.
    void analyse(const TGroup& tgroup, bool aromatize, TemplateAnalysis& out)
    {
        out.fragment = tgroup.fragment->neu();
        out.fragment->clone_KeepIndices(*tgroup.fragment);
        BaseMolecule& f = *out.fragment;
        out.points.clear();
        out.leavingAtoms.clear();

        Array<int> leaving;
        f.sgroups.findSGroups(MoleculeSGroups::SG_CLASS, "LGRP", leaving);
        std::set<int> leavingGroups(leaving.ptr(), leaving.ptr() + leaving.size());
        std::set<int> leavingAtoms;
        for (int i = f.sgroups.begin(); i != f.sgroups.end(); i = f.sgroups.next(i))
        {
            SGroup& group = f.sgroups.getSGroup(i);
            // Leaving groups are sorted out before the type check below, which therefore binds
            // only the remaining groups.
            if (leavingGroups.count(i) != 0)
            {
                // The set lets an atom that two leaving groups share enter the list once.
                for (int k = 0; k < group.atoms.size(); k++)
                    if (f.hasVertex(group.atoms[k]) && leavingAtoms.insert(group.atoms[k]).second)
                        out.leavingAtoms.push(group.atoms[k]);
                continue;
            }
            // One group of another type, such as a data group, ends the whole conversion with an
            // exception rather than just passing over this template.
            if (group.type != SGroup::SG_TYPE_SUP)
                throw BaseMolecule::Error("Wrong template structure was found (base SGroup is not Superatom type)");
            Superatom& base = static_cast<Superatom&>(group);
            for (int k = base.attachment_points.begin(); k != base.attachment_points.end();
                 k = base.attachment_points.next(k))
            {
                const Superatom::_AttachmentPoint& ap = base.attachment_points.at(k);
                out.points.push_back({ap.atom, ap.leaving_atom, textOf(ap.id)});
            }
        }
        // The fragment must be in the same form as the molecule: a ring drawn with alternating
        // single and double bonds would not agree with the molecule's aromatic orders, neither in
        // the search nor in the leaving bond check.
        if (aromatize)
            f.aromatize(AromaticityOptions());
    }

    // One embedding: the fragment-to-molecule mapping and the matched molecule atoms in
    // fragment atom order.
    struct Occurrence
    {
        Array<int> mapping;
        Array<int> atoms;
    };

    // The mapping gets an entry for every slot up to vertexEnd, gaps included, so it can be
    // indexed by fragment atom. With fragment atoms 0, 1 and 3 mapped to 10, 11 and nothing, the
    // mapping is 10, 11, -1, -1 and the atoms are 10, 11.
    void readOccurrence(BaseMolecule& fragment, const int* map, Occurrence& out)
    {
        out.mapping.clear();
        out.atoms.clear();
        for (int f = 0; f < fragment.vertexEnd(); f++)
        {
            const int target = fragment.hasVertex(f) ? map[f] : -1;
            out.mapping.push(target >= 0 ? target : -1);
            if (target >= 0)
                out.atoms.push(target);
        }
    }

    // Takes any index, also the -1 of a missing atom, so callers need only test the result for a
    // negative value.
    int mappedAtom(const Occurrence& occ, int fragmentAtom)
    {
        return fragmentAtom >= 0 && fragmentAtom < occ.mapping.size() ? occ.mapping[fragmentAtom] : -1;
    }

    // The fragment's bond order between a point's atom and its leaving atom, -1 when none.
    int leavingBondOrder(BaseMolecule& fragment, const TemplateAnalysis::Point& p)
    {
        if (p.leaving < 0 || !fragment.hasVertex(p.leaving) || !fragment.hasVertex(p.atom))
            return -1;
        const int bond = fragment.findEdgeIndex(p.atom, p.leaving);
        return bond == -1 ? -1 : fragment.getBondOrder(bond);
    }

    // Works on a separate submolecule, so clearing charges or isotopes for the comparison does not
    // touch the source.
    std::string submoleculeInchi(BaseMolecule& source, const Array<int>& atoms, bool zeroCharges, bool zeroIsotopes)
    {
        std::unique_ptr<BaseMolecule> sub = source.neu();
        sub->makeSubmolecule(source, atoms, nullptr,
                             BaseMolecule::OMIT_TGROUPS | BaseMolecule::OMIT_TEMPLATE_ATTACHMENT_POINTS);
        Molecule& mol = sub->asMolecule();
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            if (zeroCharges)
                mol.setAtomCharge(v, 0);
            if (zeroIsotopes)
                mol.setAtomIsotope(v, 0);
        }
        return TemplateMatchServices::inchi(mol, INCHI_OPTIONS);
    }

    // The four checks of an embedding, in order.
    bool acceptOccurrence(BaseMolecule& mol, TemplateAnalysis& ana, const Occurrence& occ, bool secondPass)
    {
        BaseMolecule& f = *ana.fragment;
        // Tells inner neighbours from outer ones in checks 1 and 3.
        std::set<int> members(occ.atoms.ptr(), occ.atoms.ptr() + occ.atoms.size());

        // 1. Every outer bond leaves from its own attachment atom, with the template's order.
        int outerBonds = 0;
        int attached = 0;
        for (int i = 0; i < occ.atoms.size(); i++)
        {
            const int m = occ.atoms[i];
            const Vertex& vertex = mol.getVertex(m);
            // Only the first outer bond of an atom can be credited to a point. An atom with two
            // outer bonds gives outerBonds 2 but attached 1, and the occurrence is refused below.
            bool counted = false;
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                if (members.count(vertex.neiVertex(k)) != 0)
                    continue;
                outerBonds++;
                if (counted)
                    continue;
                for (const TemplateAnalysis::Point& p : ana.points)
                {
                    if (mappedAtom(occ, p.atom) != m)
                        continue;
                    counted = true;
                    attached++;
                    const int order = leavingBondOrder(f, p);
                    // With no leaving bond in the template (-1) any order passes. Otherwise they
                    // must be equal: a point whose leaving atom hangs on a single bond refuses a
                    // double bond to the outside.
                    if (order != -1 && order != mol.getBondOrder(vertex.neiEdge(k)))
                        return false;
                    break;
                }
            }
        }
        // An occurrence without outer bonds passes with zero on both sides, so a free monomer can
        // become a template atom too.
        if (static_cast<int>(ana.points.size()) < outerBonds || attached < outerBonds)
            return false;

        // 2. The same compound, by InChI.
        bool charged = false;
        bool isotopes = false;
        for (int i = 0; i < occ.atoms.size(); i++)
        {
            charged = charged || mol.getAtomCharge(occ.atoms[i]) != 0;
            isotopes = isotopes || mol.getAtomIsotope(occ.atoms[i]) != 0;
        }
        Array<int> fragmentAtoms;
        // Fragment atoms without a partner, such as leaving atoms the search left out, are
        // dropped, so both identifiers describe the same number of drawn atoms.
        for (int a = 0; a < occ.mapping.size(); a++)
            if (occ.mapping[a] >= 0)
                fragmentAtoms.push(a);
        // Isotopes are cleared only in the second pass; in the first, a labelled occurrence needs
        // a template with the same labels. The template's side is always taken as it is drawn.
        if (submoleculeInchi(mol, occ.atoms, charged, secondPass && isotopes) !=
            submoleculeInchi(f, fragmentAtoms, false, false))
            return false;

        // 3. No outside atom is reached twice from the attachment atoms.
        std::set<int> outside;
        // If one outside atom were bonded to two attachment atoms, both bonds would have to end at
        // the same template atom, and replaceOccurrence moves only one bond per neighbour.
        for (const TemplateAnalysis::Point& p : ana.points)
        {
            const int m = mappedAtom(occ, p.atom);
            if (m < 0)
                continue;
            const Vertex& vertex = mol.getVertex(m);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int x = vertex.neiVertex(k);
                if (members.count(x) == 0 && !outside.insert(x).second)
                    return false;
            }
        }

        // 4. Degrees agree, except where a hydrogen leaves an attachment atom.
        for (int a = 0; a < occ.mapping.size(); a++)
        {
            const int m = occ.mapping[a];
            if (m < 0)
                continue;
            // The fragment's degree counts its leaving atoms, which stand for the outer bond in
            // the molecule. A carbonyl carbon with chain carbon, oxygen and leaving hydroxyl has
            // degree 3, and the molecule's carbon must have 3 as well.
            const int fragmentDegree = f.getVertex(a).degree();
            const int moleculeDegree = mol.getVertex(m).degree();
            bool isAttachment = false;
            bool hydrogenLeaves = false;
            for (const TemplateAnalysis::Point& p : ana.points)
            {
                if (p.atom != a)
                    continue;
                isAttachment = true;
                // Hydrogens are often not drawn: a nitrogen with one carbon and a leaving hydrogen
                // has degree 2 in the fragment but 1 at an open chain end, and that difference is
                // let through. The first point at the atom decides.
                hydrogenLeaves = p.leaving >= 0 && f.hasVertex(p.leaving) && f.getAtomNumber(p.leaving) == 1;
                break;
            }
            if (fragmentDegree != moleculeDegree && !(isAttachment && hydrogenLeaves))
                return false;
        }
        return true;
    }

    // Original bond orders, to undo the aromatization done for the search.
    struct SavedBond
    {
        // The ends are kept besides the index because the replacements remove and add bonds, and
        // an index may by then belong to a different bond.
        int beg;
        int end;
        int order;
    };
    using SavedOrders = std::map<int, SavedBond>;

    // Entries whose bond is gone, or whose index now joins other atoms, are passed over; only a
    // bond still between its recorded ends gets its old order back.
    void restoreOrders(BaseMolecule& mol, const SavedOrders& saved)
    {
        Molecule& m = mol.asMolecule();
        for (const auto& entry : saved)
        {
            const int bond = entry.first;
            if (!m.hasEdge(bond))
                continue;
            const Edge& edge = m.getEdge(bond);
            // The ends count in either direction, since moving a bond may store them the other way
            // round.
            const bool same = (edge.beg == entry.second.beg && edge.end == entry.second.end) ||
                              (edge.beg == entry.second.end && edge.end == entry.second.beg);
            if (same && m.getBondOrder(bond) != entry.second.order)
                m.setBondOrder(bond, entry.second.order, false);
        }
    }

    // The template atom for an accepted occurrence; its atoms (and the hydrogens and
    // terminal oxygens that go with it) leave the molecule.
    void replaceOccurrence(BaseMolecule& mol, const TGroup& tgroup, TemplateAnalysis& ana, Occurrence& occ,
                           SavedOrders& saved)
    {
        // Added while the occurrence is still present, so bonds can be moved over one by one; the
        // old atoms go at the very end.
        const int atom = mol.addTemplateAtom(tgroup.template_name.ptr());
        mol.setTemplateAtomClass(atom, tgroup.template_class.size() > 0 ? tgroup.template_class.ptr() : "");

        Array<int> removal;
        // The removal list and the members set start equal and grow together as neighbouring atoms
        // are taken in.
        removal.copy(occ.atoms);
        std::set<int> members(occ.atoms.ptr(), occ.atoms.ptr() + occ.atoms.size());
        for (const TemplateAnalysis::Point& p : ana.points)
        {
            const int m = mappedAtom(occ, p.atom);
            if (m < 0 || members.count(m) == 0)
                continue;
            // Collected before anything is changed, because flipBond alters the very neighbour
            // list this loop walks.
            Array<int> neighbours;
            const Vertex& vertex = mol.getVertex(m);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                if (members.count(vertex.neiVertex(k)) == 0)
                    neighbours.push(vertex.neiVertex(k));
            for (int i = 0; i < neighbours.size(); i++)
            {
                const int x = neighbours[i];
                const bool hydrogen = mol.getAtomNumber(x) == 1;
                // Such an oxygen is part of the monomer's free end, like the undrawn hydroxyl
                // hydrogen's oxygen at the end of a chain. With its hydrogen drawn it has degree
                // 2, fails this test and stays as a neighbour.
                const bool terminalOxygen = mol.getAtomNumber(x) == 8 && mol.getAtomCharge(x) == 0 &&
                                            mol.getVertex(x).degree() == 1 && mol.getAtomNumber(m) == 6;
                if (hydrogen || terminalOxygen)
                {
                    // Being a member from now on, the atom is not treated as an outside neighbour
                    // when a later point is handled.
                    members.insert(x);
                    removal.push(x);
                    continue;
                }
                if (mol.findEdgeIndex(x, atom) == -1)
                {
                    // The index has to be read before the flip, as there is no bond between x and
                    // m afterwards.
                    const int old = mol.findEdgeIndex(x, m);
                    mol.flipBond(x, m, atom);
                    const int moved = mol.findEdgeIndex(x, atom);
                    auto found = saved.find(old);
                    if (found != saved.end())
                    {
                        // The saved order follows the bond to its new index and ends. If bond 12
                        // with saved order 2 becomes bond 20, entry 12 is erased and 20 gets x,
                        // the template atom and 2; without this restoreOrders would leave the bond
                        // aromatic. The order is copied out first because erase invalidates the
                        // iterator.
                        const int order = found->second.order;
                        saved.erase(found);
                        if (moved != -1)
                            saved[moved] = SavedBond{x, atom, order};
                    }
                }
                mol.setTemplateAtomAttachmentOrder(atom, x, p.id.c_str());
                // The neighbour may be a monomer replaced earlier, whose record still names the
                // plain atom m. That atom is about to be removed, so the record is turned to the
                // new template atom; this is how two adjacent monomers end up naming each other.
                if (mol.isTemplateAtom(x) && x < mol.templateAttachmentIndex.size())
                {
                    ObjPool<int>& set = mol.templateAttachmentIndex[x];
                    for (int j = set.begin(); j != set.end(); j = set.next(j))
                    {
                        BaseMolecule::TemplateAttPoint& point = mol.templateAttachmentPoints.at(set.at(j));
                        if (point.destination == m)
                            point.destination = atom;
                    }
                }
            }
        }

        Vec2f centre;
        // Needs the atoms still in place. Hydrogens and oxygens taken in above count towards the
        // centre.
        mol.getAtomsCenterPoint(removal, centre);
        mol.setAtomXyz(atom, centre.x, centre.y, 0);

        Array<int> holders;
        mol.sgroups.findSGroups(MoleculeSGroups::SG_ATOMS, removal, holders);
        for (int i = 0; i < holders.size(); i++)
        {
            SGroup& group = mol.sgroups.getSGroup(holders[i]);
            // A superatom of just the removed size has nothing left to describe and goes. Any
            // other group found takes the template atom in place of the atoms it loses, so it
            // keeps covering the monomer.
            if (group.type == SGroup::SG_TYPE_SUP && group.atoms.size() == removal.size())
                mol.removeSGroup(holders[i]);
            else
                group.atoms.push(atom);
        }
        mol.removeAtoms(removal);
    }

    // Either flag switches on all three tests. The atom count includes leaving atoms: four core
    // atoms and two leaving atoms make 6, and the template is kept.
    bool skipTemplate(BaseMolecule& mol, const TGroup& tgroup)
    {
        if (tgroup.fragment == nullptr)
            return true;
        if (!mol.scsr_skip_small_templates && !mol.scsrSkipChemAndLinkers)
            return false;
        return startsWith(tgroup.template_class, "CHEM") || startsWith(tgroup.template_class, "LINKER") ||
               tgroup.fragment->vertexCount() < 6;
    }

    // Compares templates through their indexes, so sorting moves integers and leaves the owned
    // templates where they are.
    int cmpTemplates(const int& a, const int& b, void* context)
    {
        auto& templates = *static_cast<PtrArray<TGroup>*>(context);
        return TGroup::cmp(templates[a], templates[b]);
    }

    // Searches for the next accepted occurrence, ignoring the atoms of the list; rejected
    // occurrences' atoms join the list until a search finds none. False when none is left.
    bool findAccepted(BaseMolecule& mol, TemplateAnalysis& ana, int conditions, bool secondPass,
                      std::set<int>& ignored, Occurrence& accepted, CancellationPoll& poll)
    {
        // Each further round ignores at least one atom more than the last, so the loop must end.
        while (true)
        {
            if (poll.cancelled(64))
                throw BaseMolecule::Error("full structure to templates has been cancelled: %s", poll.message());
            Array<int> ignoredTarget;
            // The list outlives replacements, so it may name atoms that have since been removed
            // from the molecule.
            for (int a : ignored)
                if (mol.hasVertex(a))
                    ignoredTarget.push(a);
            bool found = false;
            bool rejected = false;
            Occurrence current;
            Occurrence lastRejected;
            TemplateMatchServices::exactOccurrences(*ana.fragment, mol, conditions, ana.leavingAtoms, ignoredTarget,
                                                    [&](const int* map) {
                                                        if (poll.cancelled())
                                                            throw BaseMolecule::Error(
                                                                "full structure to templates has been cancelled: %s",
                                                                poll.message());
                                                        readOccurrence(*ana.fragment, map, current);
                                                        // An empty embedding counts neither as found nor as
                                                        // rejected, so it cannot keep the loop going.
                                                        if (current.atoms.size() == 0)
                                                            return false;
                                                        if (acceptOccurrence(mol, ana, current, secondPass))
                                                        {
                                                            found = true;
                                                            // The code relies on the search stopping here:
                                                            // current is read after the call and must still hold
                                                            // this embedding.
                                                            return true;
                                                        }
                                                        rejected = true;
                                                        // Only the last rejected occurrence is kept.
                                                        // Ignoring the atoms of all of them at once could
                                                        // hide an acceptable occurrence that overlaps one;
                                                        // the others come up again in the next round if
                                                        // their atoms are still free.
                                                        lastRejected.atoms.copy(current.atoms);
                                                        return false;
                                                    });
            if (found)
            {
                accepted.mapping.copy(current.mapping);
                accepted.atoms.copy(current.atoms);
                return true;
            }
            if (!rejected)
                return false;
            const size_t before = ignored.size();
            for (int i = 0; i < lastRejected.atoms.size(); i++)
                ignored.insert(lastRejected.atoms[i]);
            if (ignored.size() == before)
                return false; // nothing new to ignore: the same occurrences would come back
        }
    }
}

bool BaseMolecule::isAtomBelongsSGroup(int atom)
{
    Array<int> value;
    value.push(atom);
    Array<int> found;
    sgroups.findSGroups(MoleculeSGroups::SG_ATOMS, value, found);
    return found.size() > 0;
}

// Stores a copy, so the caller's template stays its own and can be added to other molecules.
int BaseMolecule::addTemplate(TGroup& tgroup)
{
    const int index = tgroups.addTGroup();
    tgroups.getTGroup(index).copy(tgroup);
    return index;
}

// Returns 0 on every normal path and reports failure by exception. The caller's template array is
// changed as well: it comes back sorted and without its null entries. The order of steps matters
// throughout, since saved bond orders, used template indexes and recorded loose groups are carried
// from one to the next.
int BaseMolecule::transformFullCTABtoSCSR(PtrArray<TGroup>& templates)
{
    if (isQueryMolecule())
        throw Error("full structure to templates needs a plain molecule");
    if (!TemplateMatchServices::installed())
        throw Error("full structure to templates: the template search is not installed");

    // 1. Aromatize for the search, keeping the orders it changes.
    SavedOrders saved;
    for (int b = edgeBegin(); b != edgeEnd(); b = edgeNext(b))
        saved[b] = SavedBond{getEdge(b).beg, getEdge(b).end, getBondOrder(b)};
    const bool aromatized = aromatize(AromaticityOptions());
    // Only bonds whose order the aromatization changed stay in the map; erase hands back the next
    // iterator, so the walk goes on over the removals.
    for (auto it = saved.begin(); it != saved.end();)
        it = getBondOrder(it->first) == it->second.order ? saved.erase(it) : std::next(it);

    {
        Array<int> order;
        for (int i = 0; i < templates.size(); i++)
            if (templates.getPtr(i) != nullptr)
                order.push(i);
        // The order decides who wins where templates overlap: atoms replaced for an earlier
        // template are gone when a later one is searched.
        order.qsort(cmpTemplates, &templates);
        PtrArray<TGroup> sorted;
        // Ownership passes through a second array, so each template has one owner at any time and
        // clearing the first array destroys none of them.
        for (int i = 0; i < order.size(); i++)
            sorted.add(templates.release(order[i]));
        templates.clear();
        for (int i = 0; i < sorted.size(); i++)
            templates.add(sorted.release(i));
    }

    CancellationPoll poll;
    std::vector<int> used;
    auto markUsed = [&](int t) {
        // Indexes are noted once, in order of first use, and stay valid because the array is not
        // reordered after this point.
        if (std::find(used.begin(), used.end(), t) == used.end())
            used.push_back(t);
    };
    // For each template not skipped, every occurrence that the search under all conditions
    // accepts becomes a template atom; then, when given, afterwards goes on with the
    // template's analysis and what the search has passed over.
    using AfterStrict = std::function<void(TGroup&, TemplateAnalysis&, std::set<int>&, Occurrence&)>;
    auto strictPass = [&](bool secondPass, const AfterStrict& afterwards) {
        for (int t = 0; t < templates.size(); t++)
        {
            TGroup& tgroup = templates[t];
            if (skipTemplate(*this, tgroup))
                continue;
            TemplateAnalysis ana;
            analyse(tgroup, aromatized, ana);
            // Starts empty for each template: atoms that did not suit one template stay open to
            // the next.
            std::set<int> ignored;
            Occurrence occ;
            // The search starts afresh after each replacement, since the molecule has changed; the
            // replaced atoms are gone and cannot be found again.
            while (findAccepted(*this, ana, ALL_CONDITIONS, secondPass, ignored, occ, poll))
            {
                replaceOccurrence(*this, tgroup, ana, occ, saved);
                markUsed(t);
            }
            // The exact pass gives nullptr, which makes an empty function that tests false.
            if (afterwards)
                afterwards(tgroup, ana, ignored, occ);
        }
    };

    // 2. The exact pass.
    strictPass(false, nullptr);

    // 3. The exact pass alone leaves the bonds as they were found.
    if (scsr_exact_pass_only)
    {
        for (int t : used)
            addTemplate(templates[t]);
        if (aromatized)
            restoreOrders(*this, saved);
        return 0;
    }

    // 4. The second pass: strict, then once loose.
    int templateId = 0;
    // Finds the highest id among the given templates and the molecule's own groups, as the
    // starting point handed on for the loose groups.
    for (int t = 0; t < templates.size(); t++)
        templateId = std::max(templateId, templates[t].template_id);
    for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
        templateId = std::max(templateId, tgroups.getTGroup(i).template_id);
    std::vector<std::pair<int, int>> recorded; // {template group, template atom}

    strictPass(true, [&](TGroup& tgroup, TemplateAnalysis& ana, std::set<int>& ignored, Occurrence& occ) {
        // Searches without any conditions, but with the atoms the strict search gave up on still
        // ignored.
        while (findAccepted(*this, ana, 0, true, ignored, occ, poll))
        {
            Array<int> holders;
            sgroups.findSGroups(MoleculeSGroups::SG_ATOMS, occ.atoms, holders);
            int taken = -1;
            if (holders.size() == 0)
            {
                bool inGroup = false;
                // A single atom that already belongs to some group is enough to prevent a new
                // superatom, so partly overlapping groups do not arise here.
                for (int i = 0; i < occ.atoms.size() && !inGroup; i++)
                    inGroup = isAtomBelongsSGroup(occ.atoms[i]);
                if (!inGroup)
                    taken = _createSGroupFromFragment(occ.atoms, tgroup, occ.mapping);
            }
            else
            {
                bool created = false;
                for (int i = 0; i < holders.size(); i++)
                {
                    SGroup& holder = sgroups.getSGroup(holders[i]);
                    if (holder.type != SGroup::SG_TYPE_SUP)
                        continue;
                    Superatom& sup = static_cast<Superatom&>(holder);
                    if (sup.atoms.size() == occ.atoms.size())
                    {
                        // A superatom of the same size is reused instead of laying a second one
                        // over it; it only gets the template's replacement text.
                        taken = holders[i];
                        if (textOf(tgroup.natreplace).empty())
                        {
                            // Without a class there is no text to start the replacement with.
                            if (!textOf(tgroup.template_class).empty())
                            {
                                // Class "AA" with alias "Ala" gives "AA/Ala". The extra 1 in the
                                // length copies the closing zero.
                                const std::string text = textOf(tgroup.template_class) + "/" + textOf(tgroup.alias);
                                sup.natreplace.copy(text.c_str(), static_cast<int>(text.size()) + 1);
                            }
                        }
                        else
                            sup.natreplace.copy(tgroup.natreplace);
                        continue;
                    }
                    bool holdsTemplateAtom = false;
                    for (int k = 0; k < sup.atoms.size() && !holdsTemplateAtom; k++)
                        holdsTemplateAtom = hasVertex(sup.atoms[k]) && isTemplateAtom(sup.atoms[k]);
                    // An occurrence gets at most one new superatom here, however many larger ones
                    // hold it, and none on account of a superatom that already contains a template
                    // atom.
                    if (holdsTemplateAtom || created)
                        continue;
                    taken = _createSGroupFromFragment(occ.atoms, tgroup, occ.mapping);
                    created = true;
                }
            }
            if (taken >= 0)
            {
                const int atom = _transformSGroupToTGroup(taken, templateId);
                // Both the group and the atom are noted, because step 6 needs them to turn exactly
                // this one back.
                if (atom >= 0)
                    recorded.emplace_back(getTemplateAtomTemplateIndex(atom), atom);
            }
            // Done whether or not a group was taken; otherwise the same loose occurrence would be
            // found again without end.
            for (int i = 0; i < occ.atoms.size(); i++)
                ignored.insert(occ.atoms[i]);
        }
    });
    if (aromatized)
        restoreOrders(*this, saved);

    // 5.-6. Templates, sequence ids, and the loose occurrences back as superatoms.
    for (int t : used)
        addTemplate(templates[t]);
    // The loose occurrences are still template atoms at this moment, so they are numbered together
    // with the exact ones; the expansion below then copies the sequence id to the superatom.
    if (!used.empty() || !recorded.empty())
        _fillTemplateSeqIds();
    for (const auto& entry : recorded)
    {
        // The group index is given, so no lookup by name is made. The template group can be
        // removed only afterwards, as the expansion reads its fragment.
        _transformTGroupToSGroup(entry.second, entry.first);
        tgroups.remove(entry.first);
    }

    // 7. Monomers bonded to plain atoms go back to their full structure.
    if (scsr_revert_attached_monomers)
    {
        const bool anySuperatom = sgroups.getSGroupCount(SGroup::SG_TYPE_SUP) > 0;
        std::set<int> inSuperatom;
        for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
        {
            const SGroup& group = sgroups.getSGroup(i);
            if (group.type == SGroup::SG_TYPE_SUP)
                inSuperatom.insert(group.atoms.ptr(), group.atoms.ptr() + group.atoms.size());
        }
        // The atoms are listed first and expanded later, because each expansion adds and removes
        // vertices that this loop would be walking over.
        Array<int> revert;
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        {
            if (!isTemplateAtom(v))
                continue;
            const Vertex& vertex = getVertex(v);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int x = vertex.neiVertex(k);
                // Other monomers, hydrogens, neutral terminal oxygens and superatom atoms are
                // accepted neighbours; one neighbour of another kind is enough to send the monomer
                // back.
                if (isTemplateAtom(x) || getAtomNumber(x) == 1)
                    continue;
                if (getAtomNumber(x) == 8 && getAtomCharge(x) == 0 && getVertex(x).degree() == 1)
                    continue;
                if (anySuperatom && inSuperatom.count(x) != 0)
                    continue;
                revert.push(v);
                // Leaving at the first such neighbour keeps each template atom in the list once,
                // so none is expanded twice.
                break;
            }
        }
        // With -1 the expansion finds the group itself, by the atom's own template index first and
        // by name otherwise.
        for (int i = 0; i < revert.size(); i++)
            _transformTGroupToSGroup(revert[i], -1);
        if (revert.size() > 0)
        {
            std::set<std::string> names;
            // Read after the expansions, so a template still used by another monomer keeps its
            // name in the set and its group in the molecule.
            for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
                if (isTemplateAtom(v))
                    names.insert(getTemplateAtom(v));
            Array<int> unused;
            for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
                if (names.count(textOf(tgroups.getTGroup(i).template_name)) == 0)
                    unused.push(i);
            // Removed from a finished list, so the walk over the groups is not disturbed by its
            // own removals.
            for (int i = 0; i < unused.size(); i++)
                tgroups.remove(unused[i]);
        }
    }

    // 8. Aromatic bonds that came back with re-expanded monomers get Kekule orders.
    if (aromatized)
        dearomatize(AromaticityOptions());
    return 0;
}
