// MoleculeCIPCalculator: labels the stereocentres (R, S, r, s) and stereo double bonds (E, Z)
// of a molecule with Cahn-Ingold-Prelog descriptors, stored in the molecule's descriptor maps,
// and converts those descriptors to and from the data S-groups that Molfiles carry them in.
// Used by BaseMolecule::addCIP and by the Molfile reader and writer.
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class Molecule;
    class MoleculeAutomorphismSearch;
    struct CIPContext;

    class MoleculeCIPCalculator
    {
    public:
        // Raised when the thread's cancellation handler stops a long exploration.
        VELMOR_DECLARE_ERROR(TimeoutException, "CIP calculator timeout: ");

        // The field name of the data S-groups that carry descriptors.
        static constexpr const char* SGROUP_FIELD_NAME = "VELMOR_CIP_DESC";

        MoleculeCIPCalculator();

        // Computes and stores the descriptors of every stereocentre and stereo double bond;
        // true when at least one was stored. Does nothing and answers false when the molecule
        // already holds descriptors set through setAtomCIP or setBondCIP.
        bool addCIPStereoDescriptors(BaseMolecule& mol);

        // One data S-group per stored descriptor (atoms first, then bonds, ascending index).
        void addCIPSgroups(BaseMolecule& mol);
        // Replaces the stored descriptors by those of the descriptor S-groups and removes them.
        void convertSGroupsToCIP(BaseMolecule& mol);
        // Removes every descriptor S-group.
        void removeCIPSgroups(BaseMolecule& mol);

    private:
        using AtomPair = std::array<int, 2>;

        // Working code of a centre whose ligands are still tied; never stored on a molecule.
        static constexpr int UNDETERMINED = 1;
        // Comparisons walking paths longer than this treat the two branches as equal, which
        // bounds the recursion depth (and so the stack) on very long chains.
        static constexpr int MAX_PATH_LENGTH = 500;
        // A hierarchical digraph growing beyond this many atoms is abandoned: the centre
        // gets no descriptor instead of exhausting memory on large cage systems.
        static constexpr int MAX_DIGRAPH_ATOMS = 50000;

        void _calcRSStereoDescriptor(BaseMolecule& mol, BaseMolecule& cmpmol, int position, Array<int>& atomCodes,
                                     Array<int>& pending, bool stereoRules, Array<AtomPair>& pairs, bool& digraph);
        void _calcEZStereoDescriptor(BaseMolecule& mol, BaseMolecule& cmpmol, int bond, Array<int>& bondCodes);
        // Reruns the pending centres still undetermined until no pass adds a descriptor; with
        // a symmetry search, the centres it found invalid are left out.
        void _resolvePending(BaseMolecule& mol, BaseMolecule& cmpmol, Array<int>& atomCodes, Array<int>& pending,
                             Array<AtomPair>& pairs, MoleculeAutomorphismSearch* symmetry);
        static int _getNumberOfStereoDescritors(const Array<int>& codes);

        // Priority comparison: negative when a ranks higher, positive when b does, 0 for a tie.
        // -1 stands for an implicit hydrogen. May set rule flags and the reference pair of the
        // context it is given.
        static int _cip_rules_cmp(int a, int b, void* context);
        static void cipSort(Array<int>& atoms, CIPContext& context);
        // Compares every pair of the four ligands; appends the tied pairs; true when any tied.
        bool _checkLigandsEquivalence(const Array<int>& ligands, Array<AtomPair>& pairs, CIPContext& context);

        static void _sphereLists(CIPContext& context, int x, const Array<int>& path, Array<int>& neighbours,
                                 Array<int>& sphere);
        static int _rule4Compare(CIPContext& context, int d1, int d2);
        static int _topLevelTieBreak(int a, int b, CIPContext& context);
        static int _descriptorOf(const CIPContext& context, int atom);
        static int _massNumber(BaseMolecule& mol, int atom);
        static void _pollCancellation(const CIPContext& context);

        // Hierarchical digraph of a ring centre whose ligands tie by constitution.
        int _calcCIPDigraphDescriptor(BaseMolecule& src, int centre, Array<int>& ligands, const Array<AtomPair>& pairs);
        // Grows the tree below digraph atom d (copy of source atom s); false when the tree
        // outgrew MAX_DIGRAPH_ATOMS.
        bool _addNextLevel(Molecule& src, Molecule& digraph, int s, int d, Array<int>& path, Array<int>& map);
        void _calcStereocenters(Molecule& src, Molecule& digraph, const Array<int>& map);

        std::unordered_map<std::string, int> _labels;
    };
}
