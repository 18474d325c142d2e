// MoleculeCIPCalculator: the descriptor passes over stereocentres and stereo bonds, and the
// conversion between stored descriptors and descriptor data S-groups.
#include "molecule/molecule_cip_calculator.h"

#include <cstring>
#include <memory>

#include "base/cancellation_handler.h"
#include "molecule/base_molecule.h"
#include "molecule/cip_context.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace
    {
        // Relies on the enumerators from s to R being contiguous: a value inserted between them
        // would be counted as a resolved centre and offered a tetrahedral label.
        bool isTetrahedralCode(int code)
        {
            return code >= static_cast<int>(CIPDesc::s) && code <= static_cast<int>(CIPDesc::R);
        }

        // The size test comes before strcmp so that a group without a field name is rejected
        // before its buffer is read.
        bool isCipDataGroup(SGroup& group)
        {
            if (group.type != SGroup::SG_TYPE_DAT)
                return false;
            const DataSGroup& data = static_cast<const DataSGroup&>(group);
            return data.field_name.size() > 0 &&
                   std::strcmp(data.field_name.ptr(), MoleculeCIPCalculator::SGROUP_FIELD_NAME) == 0;
        }

        // Inverse of the _labels map filled in the constructor; the two must change together, or a
        // written label will not be read back. Other codes give null, which fillCipGroup takes as
        // no data.
        const char* labelOf(int code)
        {
            switch (code)
            {
            case static_cast<int>(CIPDesc::s):
                return "(s)";
            case static_cast<int>(CIPDesc::r):
                return "(r)";
            case static_cast<int>(CIPDesc::S):
                return "(S)";
            case static_cast<int>(CIPDesc::R):
                return "(R)";
            case static_cast<int>(CIPDesc::E):
                return "(E)";
            case static_cast<int>(CIPDesc::Z):
                return "(Z)";
            default:
                return nullptr;
            }
        }

        // A null label leaves field_data untouched, so the group still counts as a CIP group by
        // its name.
        void fillCipGroup(DataSGroup& group, const char* label)
        {
            group.field_name.readString(MoleculeCIPCalculator::SGROUP_FIELD_NAME, true);
            if (label != nullptr)
                group.field_data.readString(label, true);
            group.display_pos.set(Vec2f(0, 0));
            group.detached = true;
            group.relative = true;
        }
    }

    MoleculeCIPCalculator::MoleculeCIPCalculator()
    {
        // The lookup in convertSGroupsToCIP is exact, so parentheses and letter case matter: "(R)"
        // and "(r)" are different descriptors.
        _labels["(R)"] = static_cast<int>(CIPDesc::R);
        _labels["(S)"] = static_cast<int>(CIPDesc::S);
        _labels["(r)"] = static_cast<int>(CIPDesc::r);
        _labels["(s)"] = static_cast<int>(CIPDesc::s);
        _labels["(E)"] = static_cast<int>(CIPDesc::E);
        _labels["(Z)"] = static_cast<int>(CIPDesc::Z);
    }

    // Works in three stages: rank each centre without stereo rules, retry the tied ones with them
    // until nothing new is resolved, then label the bonds. False means either that haveCipLabels
    // was already set, with the maps left as they were, or that the run found nothing to label.
    bool MoleculeCIPCalculator::addCIPStereoDescriptors(BaseMolecule& mol)
    {
        if (mol.haveCipLabels)
            return false;

        // Every comparison runs on a hydrogen-explicit copy whose indices are the input's, so
        // that hydrogens count as ligands of the sphere lists; the records are read from mol.
        std::unique_ptr<BaseMolecule> copy = mol.neu();
        copy->clone_KeepIndices(mol);
        if (!copy->isQueryMolecule())
            copy->asMolecule().unfoldHydrogens(nullptr, -1, true);

        // Sized by the copy, not by mol: the comparisons read descriptors by indices of the copy,
        // which has further atoms once its hydrogens are unfolded.
        Array<int> atomCodes;
        atomCodes.expandFill(copy->vertexEnd(), 0);
        Array<int> bondCodes;
        bondCodes.expandFill(copy->edgeEnd(), 0);
        Array<int> pending;
        Array<AtomPair> pairs;
        bool digraph = false;

        const MoleculeStereocenters& centres = mol.stereocenters;
        for (int i = centres.begin(); i != centres.end(); i = centres.next(i))
        {
            digraph = false;
            // With stereoRules false a tied centre is queued in pending and marked UNDETERMINED
            // instead of being given up.
            _calcRSStereoDescriptor(mol, *copy, i, atomCodes, pending, false, pairs, digraph);
        }

        if (pending.size() > 0)
        {
            // Pending keeps its resolved entries and does not grow while being resolved, so the
            // gain over this count can be compared with its size. With three pending and two newly
            // labelled, 2 < 3 starts the second round.
            const int start = _getNumberOfStereoDescritors(atomCodes);
            _resolvePending(mol, *copy, atomCodes, pending, pairs, nullptr);
            // Some centres stayed unresolved. One more round, without the centres whose two
            // mirror forms a symmetry of the molecule exchanges: they have no configuration to
            // label. The round still matters for the others: a ring centre that the digraph
            // left without descriptor (1 -> 0) changes what rule 4 sees.
            if (_getNumberOfStereoDescritors(atomCodes) - start < pending.size())
            {
                // Hydrogens that could be implicit take no part in the symmetry. The search works
                // on plain molecules only: in a query every centre takes part.
                std::unique_ptr<MoleculeAutomorphismSearch> search;
                Array<int> ignored;
                if (!mol.isQueryMolecule())
                {
                    // The search is handed a raw pointer into this array, so the array must keep
                    // its size and outlive the use of the search below.
                    ignored.expandFill(mol.vertexEnd(), 0);
                    for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                        if (mol.convertableToImplicitHydrogen(i))
                            ignored[i] = 1;
                    search = std::make_unique<MoleculeAutomorphismSearch>();
                    search->excluded_vertices = ignored.ptr();
                    search->mark_invalid_stereocenters = true;
                    search->mark_invalid_cis_trans = true;
                    search->process(mol.asMolecule());
                }
                _resolvePending(mol, *copy, atomCodes, pending, pairs, search.get());
            }
        }

        // Bonds come after the centres but do not read their codes: the E/Z comparisons are given
        // bondCodes as their descriptors.
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            _calcEZStereoDescriptor(mol, *copy, e, bondCodes);

        // Only the maps are replaced; the shown marks and the CIP flag stay as they are.
        mol.atomCipLabels.clear();
        mol.bondCipLabels.clear();
        // Drops both 0 (no descriptor) and UNDETERMINED (still tied). Running over mol instead of
        // the copy also keeps unfolded hydrogens out of the maps.
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            if (atomCodes[i] > UNDETERMINED)
                mol.atomCipLabels.insert(i, static_cast<CIPDesc>(atomCodes[i]));
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (bondCodes[e] != 0)
                mol.bondCipLabels.insert(e, static_cast<CIPDesc>(bondCodes[e]));

        return mol.atomCipLabels.size() > 0 || mol.bondCipLabels.size() > 0;
    }

    // Repeats passes over the pending centres, because a descriptor found for one can break the
    // tie of another. A resolved code is not recalculated, so the count cannot fall and the loop
    // must end: if three centres gain 1, 1 and 0 descriptors in successive passes, the third pass
    // is the last.
    void MoleculeCIPCalculator::_resolvePending(BaseMolecule& mol, BaseMolecule& cmpmol, Array<int>& atomCodes,
                                                Array<int>& pending, Array<AtomPair>& pairs,
                                                MoleculeAutomorphismSearch* symmetry)
    {
        while (true)
        {
            const int before = _getNumberOfStereoDescritors(atomCodes);
            // Reset for each pass. Once a tied ring centre has needed the digraph, the ring
            // centres after it in the same pass go straight to it, so the order of pending
            // matters.
            bool digraph = false;
            for (int k = 0; k < pending.size(); k++)
            {
                const int atom = mol.stereocenters.getAtomIndex(pending[k]);
                // A skipped centre stays UNDETERMINED and therefore ends without a label.
                if (symmetry != nullptr && symmetry->stereocenterIsInvalid(atom))
                    continue;
                if (atomCodes[atom] == UNDETERMINED)
                    _calcRSStereoDescriptor(mol, cmpmol, pending[k], atomCodes, pending, true, pairs, digraph);
            }
            // Only real descriptors count as progress. A pass that merely turns UNDETERMINED into
            // 0 ends the loop, although that change can affect later comparisons; the caller's
            // second round picks it up.
            if (_getNumberOfStereoDescritors(atomCodes) == before)
                return;
        }
    }

    int MoleculeCIPCalculator::_getNumberOfStereoDescritors(const Array<int>& codes)
    {
        int count = 0;
        for (int i = 0; i < codes.size(); i++)
            if (isTetrahedralCode(codes[i]))
                count++;
        return count;
    }

    // Takes the configuration from mol and the ligand ranking from cmpmol, then combines them into
    // a descriptor. The position is an index into the stereocentre records, not an atom. A tie
    // leaves UNDETERMINED, or the digraph result for a ring centre under the stereo rules.
    void MoleculeCIPCalculator::_calcRSStereoDescriptor(BaseMolecule& mol, BaseMolecule& cmpmol, int position,
                                                        Array<int>& atomCodes, Array<int>& pending, bool stereoRules,
                                                        Array<AtomPair>& pairs, bool& digraph)
    {
        int atom = 0, type = 0, group = 0;
        int pyramid[4];
        mol.stereocenters.get(position, atom, type, group, pyramid);
        // An unknown configuration (any) has nothing to label. A record without a tetrahedral
        // pyramid (atropisomeric only) has no MDL parity, which would read as a configuration.
        if (type <= MoleculeStereocenters::ATOM_ANY || !mol.stereocenters.isTetrahydral(atom))
            return;

        const int parity = MoleculeStereocenters::getMdlParity(mol, atom);
        Array<int> ligands;
        ligands.copy(pyramid, 4);

        Array<int> path;
        path.push(atom);
        CIPContext context;
        context.molecule = &cmpmol;
        context.descriptors = &atomCodes;
        // Both branches of a comparison start from the centre itself, hence the one shared path.
        context.path1 = &path;
        context.path2 = &path;
        context.go_deeper = true;
        context.stereo_rules = stereoRules;
        context.cancellation = getCancellationHandler().get();

        if (digraph && mol.vertexInRing(atom))
        {
            atomCodes[atom] = _calcCIPDigraphDescriptor(cmpmol, atom, ligands, pairs);
            return;
        }

        // A tie means that no ranking exists yet. A chain centre still tied under the stereo rules
        // keeps UNDETERMINED, so the next pass tries it again; a ring centre takes whatever the
        // digraph yields.
        if (_checkLigandsEquivalence(ligands, pairs, context))
        {
            if (!stereoRules)
            {
                pending.push(position);
                atomCodes[atom] = UNDETERMINED;
            }
            else if (mol.vertexInRing(atom))
            {
                atomCodes[atom] = _calcCIPDigraphDescriptor(cmpmol, atom, ligands, pairs);
                digraph = true;
            }
            return;
        }

        // Highest priority first; the implicit hydrogen sorts last.
        cipSort(ligands, context);

        // The MDL parity numbers the hydrogen above all other neighbours, so it gets an index
        // greater than any in mol. Ranked ligands 7, 2, 5, -1 with vertexEnd 9 become 7, 2, 5, 9,
        // and two swaps sort them: an even order.
        const int highest = mol.vertexEnd();
        if (ligands[3] == -1)
            ligands[3] = highest;
        else
        {
            for (int k = 0; k < 4; k++)
            {
                const int ligand = ligands[k];
                // Covers plain hydrogens drawn as atoms; one with an isotope set keeps its own
                // index. Stopping at the first match keeps the four values distinct, which the
                // permutation test needs.
                if (ligand >= 0 && mol.getAtomNumber(ligand) == 1 && mol.getAtomIsotope(ligand) == 0)
                {
                    ligands[k] = highest;
                    break;
                }
            }
        }

        const bool even = MoleculeStereocenters::isPyramidMappingRigid(ligands.ptr());
        // Parity 1 describes the neighbours in ascending index order, and an odd reordering into
        // priority order flips the sense. So even with parity 1 and odd with another parity both
        // give R, and the two mixed cases give S.
        const bool rLike = (even && parity == 1) || (!even && parity != 1);
        // Must be read after the sort, since the comparisons report through the context that rule
        // 5 was needed. Such a centre is pseudoasymmetric and gets the lower-case letter.
        const bool pseudo = stereoRules && context.rule5;
        if (rLike)
            atomCodes[atom] = static_cast<int>(pseudo ? CIPDesc::r : CIPDesc::R);
        else
            atomCodes[atom] = static_cast<int>(pseudo ? CIPDesc::s : CIPDesc::S);
    }

    // Ranks the two substituents at each end of the bond separately, then turns the stored parity
    // into E or Z. Every early return leaves the code at 0, meaning no label.
    void MoleculeCIPCalculator::_calcEZStereoDescriptor(BaseMolecule& mol, BaseMolecule& cmpmol, int bond,
                                                        Array<int>& bondCodes)
    {
        const int parity = mol.cisTrans.getParity(bond);
        if (parity == 0)
            return;
        // Small rings fix the configuration; only rings of eight or more atoms get E or Z.
        if (mol.getBondTopology(bond) == TOPOLOGY_RING && mol.edgeSmallestRingSize(bond) <= 7)
            return;

        const int* substituents = mol.cisTrans.getSubstituents(bond);
        const Edge& edge = mol.getEdge(bond);
        Array<int> beginPath;
        beginPath.push(edge.beg);
        Array<int> endPath;
        endPath.push(edge.end);

        CIPContext context;
        context.molecule = &cmpmol;
        context.descriptors = &bondCodes;
        context.path1 = &beginPath;
        context.path2 = &beginPath;
        context.go_deeper = true;
        context.cancellation = getCancellationHandler().get();
        // Substituents 0 and 1 sit on the begin atom, 2 and 3 on the end atom, so each comparison
        // starts from the path of its own end.
        const int c1 = _cip_rules_cmp(substituents[0], substituents[1], &context);

        context.path1 = &endPath;
        context.path2 = &endPath;
        const int c2 = _cip_rules_cmp(substituents[2], substituents[3], &context);

        // Equal substituents at either end leave no higher-ranked side to compare.
        if (c1 == 0 || c2 == 0)
            return;
        // The parity relates substituents 0 and 2. If the ranking favours the same position at
        // both ends, cis means Z; if it favours opposite positions, the relation flips. With c1 =
        // -1, c2 = 1 and CIS, sameOrder is false and the result is E. Only the agreement of the
        // signs matters, not which sign means higher.
        const bool sameOrder = (c1 < 0) == (c2 < 0);
        const bool cis = parity == MoleculeCisTrans::CIS;
        bondCodes[bond] = static_cast<int>(sameOrder == cis ? CIPDesc::Z : CIPDesc::E);
    }

    // Adds one group per stored label and keeps the label maps. Existing CIP groups are not looked
    // for, so a second call without removeCIPSgroups adds duplicates.
    void MoleculeCIPCalculator::addCIPSgroups(BaseMolecule& mol)
    {
        for (int i = mol.atomCipLabels.begin(); i != mol.atomCipLabels.end(); i = mol.atomCipLabels.next(i))
        {
            const int atom = mol.atomCipLabels.key(i);
            const int code = static_cast<int>(mol.atomCipLabels.value(i));
            DataSGroup& group =
                static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
            group.atoms.push(atom);
            fillCipGroup(group, isTetrahedralCode(code) ? labelOf(code) : nullptr);
        }

        for (int i = mol.bondCipLabels.begin(); i != mol.bondCipLabels.end(); i = mol.bondCipLabels.next(i))
        {
            const int bond = mol.bondCipLabels.key(i);
            const int code = static_cast<int>(mol.bondCipLabels.value(i));
            DataSGroup& group =
                static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
            const Edge& edge = mol.getEdge(bond);
            // Both ends are stored next to each other because convertSGroupsToCIP reads the atoms
            // of an E or Z group in pairs.
            group.atoms.push(edge.beg);
            group.atoms.push(edge.end);
            const bool bondCode = code == static_cast<int>(CIPDesc::E) || code == static_cast<int>(CIPDesc::Z);
            fillCipGroup(group, bondCode ? labelOf(code) : nullptr);
        }
    }

    void MoleculeCIPCalculator::convertSGroupsToCIP(BaseMolecule& mol)
    {
        // Clearing first means that the "already labelled" tests below see only labels set by
        // earlier groups of this run.
        mol.clearCIP();

        Array<int> converted;
        for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
        {
            SGroup& group = mol.sgroups.getSGroup(i);
            if (!isCipDataGroup(group))
                continue;
            // Noted before the content is checked, so a group with empty data or an unknown label
            // is removed as well.
            converted.push(i);

            const DataSGroup& data = static_cast<const DataSGroup&>(group);
            if (data.field_data.size() == 0)
                continue;
            const auto found = _labels.find(std::string(data.field_data.ptr()));
            if (found == _labels.end())
                continue;
            const int code = found->second;
            const Array<int>& atoms = data.atoms;

            // A file may label an index twice (or name atoms that do not exist); the first
            // label of an index wins instead of failing the whole read.
            if (code == static_cast<int>(CIPDesc::E) || code == static_cast<int>(CIPDesc::Z))
            {
                // Atoms are taken two at a time and an odd one at the end is ignored: five atoms
                // give two pairs.
                for (int k = 0; k + 1 < atoms.size(); k += 2)
                {
                    if (!mol.hasVertex(atoms[k]) || !mol.hasVertex(atoms[k + 1]))
                        continue;
                    const int bond = mol.findEdgeIndex(atoms[k], atoms[k + 1]);
                    // A negative index means that the two atoms are not bonded, and the pair is
                    // skipped.
                    if (bond >= 0 && !mol.bondCipLabels.find(bond))
                        mol.setBondCIP(bond, static_cast<CIPDesc>(code));
                }
            }
            else
            {
                for (int k = 0; k < atoms.size(); k++)
                    if (mol.hasVertex(atoms[k]) && !mol.atomCipLabels.find(atoms[k]))
                        mol.setAtomCIP(atoms[k], static_cast<CIPDesc>(code));
            }
        }

        // Removal waits until the walk over the groups is finished, so that the iteration is not
        // disturbed. It relies on the collected indices staying valid while other groups are
        // removed.
        for (int k = 0; k < converted.size(); k++)
            mol.sgroups.remove(converted[k]);
    }

    // Removes the groups by field name whatever their data, and leaves the stored label maps
    // untouched.
    void MoleculeCIPCalculator::removeCIPSgroups(BaseMolecule& mol)
    {
        Array<int> found;
        for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
            if (isCipDataGroup(mol.sgroups.getSGroup(i)))
                found.push(i);
        for (int k = 0; k < found.size(); k++)
            mol.sgroups.remove(found[k]);
    }
}
