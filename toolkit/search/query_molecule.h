// QueryMolecule: the molecule of search queries. Every atom and bond owns a constraint tree
// (QueryMolecule::Atom, QueryMolecule::Bond) instead of a plain element or order; the
// BaseMolecule questions are answered from those trees. Query loaders fill it, matchers and
// savers read it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/ptr_array.h"
#include "base/ptr_reusable_pool.h"
#include "molecule/base_molecule.h"
#include "search/molecule_3d_constraints.h"
#include "search/query_molecule_aromaticity.h"

namespace velmor
{
    class Output;
    class StandardizeOptions;

    class QueryMolecule : public BaseMolecule
    {
    public:
        // Node kinds of the constraint trees: four operators, then the leaves.
        enum OpType
        {
            OP_NONE = 0,
            OP_AND = 1,
            OP_OR = 2,
            OP_NOT = 3,
            OP_ATOM_ANY = 4,
            OP_ATOM_ELEMENT = 5,
            OP_ATOM_PSEUDO = 6,
            OP_ATOM_RSITE = 7,
            OP_ATOM_CHARGE = 8,
            OP_ATOM_ISOTOPE = 9,
            OP_ATOM_RADICAL = 10,
            OP_ATOM_VALENCE = 11,
            OP_ATOM_CONNECTIVITY = 12,
            OP_ATOM_BOND_ORDER_SUM = 13,
            OP_ATOM_TOTAL_H = 14,
            OP_ATOM_IMPLICIT_H = 15,
            OP_ATOM_SUBSTITUENTS = 16,
            OP_ATOM_SUBSTITUENTS_AS_DRAWN = 17,
            OP_ATOM_RING_COUNT = 18,
            OP_ATOM_SMALLEST_RING = 19,
            OP_ATOM_RING_BONDS = 20,
            OP_ATOM_RING_BONDS_AS_DRAWN = 21,
            OP_ATOM_UNSATURATION = 22,
            OP_ATOM_FRAGMENT = 23,
            OP_ATOM_AROMATICITY = 24,
            OP_ATOM_TEMPLATE = 25,
            OP_ATOM_RESERVED_INT = 26,
            OP_ATOM_RESERVED_TEXT = 27,
            OP_ATOM_PI_BONDED = 28,
            OP_ATOM_CHIRALITY = 29,
            OP_BOND_ORDER = 30,
            OP_BOND_TOPOLOGY = 31,
            OP_BOND_ANY = 32,
            OP_HIGHLIGHTING = 33
        };

        // Trees stored in a query molecule are at most this deep (a fragment sub-query
        // counts FRAGMENT_DEPTH_WEIGHT levels), so that the recursive questions, writers
        // and copies cannot exhaust the stack on hostile input. Destruction is iterative
        // and safe at any depth.
        static constexpr int MAX_TREE_DEPTH = 1000;
        static constexpr int FRAGMENT_DEPTH_WEIGHT = 8;

        // A constraint tree node: an operator with owned children, or a leaf.
        class Node
        {
        public:
            explicit Node(int type);
            virtual ~Node();

            Node(const Node&) = delete;
            Node& operator=(const Node&) = delete;

            bool possibleValue(int what, int value) const;
            bool possibleValueInv(int what, int value) const;
            bool possibleValuePair(int what1, int value1, int what2, int value2) const;
            bool possibleValuePairInv(int what1, int value1, int what2, int value2) const;
            bool sureValue(int what, int& value) const;
            bool sureValueInv(int what, int& value) const;
            bool sureValueBelongs(int what, const int* values, int count) const;
            bool sureValueBelongsInv(int what, const int* values, int count) const;

            bool hasConstraint(int what) const;
            bool hasNoConstraintExcept(int what) const;
            bool hasNoConstraintExcept(int what1, int what2) const;
            bool hasNoConstraintExcept(std::vector<int> whats) const;
            bool hasOP_OR() const;

            void removeConstraints(int what);
            void optimize();

            Node* child(int index) const;

            int type;
            PtrArray<Node> children;

        protected:
            // The combinators; each takes both operands and returns the resulting tree,
            // which may be one of them.
            static std::unique_ptr<Node> _und(std::unique_ptr<Node> a, std::unique_ptr<Node> b);
            static std::unique_ptr<Node> _oder(std::unique_ptr<Node> a, std::unique_ptr<Node> b);
            static std::unique_ptr<Node> _nicht(std::unique_ptr<Node> a);

            virtual std::unique_ptr<Node> _neu() const = 0;
            virtual bool _possibleValue(int what, int value) const = 0;
            virtual bool _possibleValuePair(int what1, int value1, int what2, int value2) const = 0;
            virtual bool _sureValue(int what, int& value) const = 0;
            virtual bool _sureValueBelongs(int what, const int* values, int count) const = 0;
            virtual void _optimize();

            // Moves the subtrees owned by this node (children, and for an atom the trees of
            // its fragment sub-query) to out; used by the iterative destructor.
            virtual void _detachSubtrees(std::vector<std::unique_ptr<Node>>& out);

            static bool _isOperator(int type);

            friend class QueryMolecule;
        };

        // The constraint tree of an atom; all children of an Atom are Atoms.
        class Atom : public Node
        {
        public:
            VELMOR_DECLARE_ERROR(Error, "query atom: ");

            Atom();
            // A range leaf with min = max = value; only range kinds are accepted.
            Atom(int type, int value);
            // A range leaf without kind check (also the chirality leaf).
            Atom(int type, int min, int max);
            // OP_ATOM_FRAGMENT only; takes the sub-query.
            Atom(int type, std::unique_ptr<QueryMolecule> fragment);
            // OP_ATOM_PSEUDO, OP_ATOM_TEMPLATE and OP_ATOM_RESERVED_TEXT only.
            Atom(int type, const char* text);
            ~Atom() override;

            static std::unique_ptr<Atom> und(std::unique_ptr<Atom> a, std::unique_ptr<Atom> b);
            static std::unique_ptr<Atom> oder(std::unique_ptr<Atom> a, std::unique_ptr<Atom> b);
            static std::unique_ptr<Atom> nicht(std::unique_ptr<Atom> a);

            Atom* child(int index) const;

            bool hasConstraintWithValue(int what, int value) const;
            bool valueWithinRange(int value) const;
            // The only leaf of the kind outside NOT subtrees when there is no other one
            // anywhere; else null.
            Atom* sureConstraint(int what);
            // The first leaf of the kind met depth-first gets min = max = value.
            bool updateConstraintWithValue(int what, int value);

            std::unique_ptr<Atom> clone() const;
            // Makes this node a deep copy of other; other may lie inside this node.
            void copy(const Atom& other);

            int min_value;
            int max_value;
            int template_occurrence;
            Array<char> text;
            std::unique_ptr<QueryMolecule> fragment;

        protected:
            std::unique_ptr<Node> _neu() const override;
            bool _possibleValue(int what, int value) const override;
            bool _possibleValuePair(int what1, int value1, int what2, int value2) const override;
            bool _sureValue(int what, int& value) const override;
            bool _sureValueBelongs(int what, const int* values, int count) const override;
            void _optimize() override;
            void _detachSubtrees(std::vector<std::unique_ptr<Node>>& out) override;

            Atom* _findSureConstraint(int what, int& count);
            // The tree of the first atom of a non-empty fragment sub-query, else null.
            const Atom* _fragmentRoot() const;
        };

        // The constraint tree of a bond.
        class Bond : public Node
        {
        public:
            Bond();
            explicit Bond(int type);
            Bond(int type, int value);
            Bond(int type, int value, int direction);

            static std::unique_ptr<Bond> und(std::unique_ptr<Bond> a, std::unique_ptr<Bond> b);
            static std::unique_ptr<Bond> oder(std::unique_ptr<Bond> a, std::unique_ptr<Bond> b);
            static std::unique_ptr<Bond> nicht(std::unique_ptr<Bond> a);

            Bond* child(int index) const;
            std::unique_ptr<Bond> clone() const;

            int value;
            int direction;

        protected:
            std::unique_ptr<Node> _neu() const override;
            bool _possibleValue(int what, int value) const override;
            bool _possibleValuePair(int what1, int value1, int what2, int value2) const override;
            bool _sureValue(int what, int& value) const override;
            bool _sureValueBelongs(int what, const int* values, int count) const override;
        };

        QueryMolecule();
        ~QueryMolecule() override;

        static PtrReusablePool<BaseMolecule>::Factory poolFactory();

        // ---------------------------------------------------------------- whole molecule
        void clear() override;
        std::unique_ptr<BaseMolecule> neu() const override;
        QueryMolecule& asQueryMolecule() override;
        bool isQueryMolecule() override;

        // Optimizes every atom tree (bond trees are left alone).
        void optimize();

        // Bumps the edit revision and rewrites the query in place as the options ask;
        // defined with MoleculeStandardizer in the descriptors library.
        bool standardize(const StandardizeOptions& options);

        bool aromatize(const AromaticityOptions& options) override;
        bool dearomatize(const AromaticityOptions& options) override;

        // ---------------------------------------------------------------- trees
        Atom& getAtom(int atom);
        Bond& getBond(int bond);
        std::unique_ptr<Atom> releaseAtom(int atom);
        std::unique_ptr<Bond> releaseBond(int bond);
        void resetAtom(int atom, std::unique_ptr<Atom> tree);
        void resetBond(int bond, std::unique_ptr<Bond> tree);

        int addAtom(std::unique_ptr<Atom> tree);
        int addBond(int beg, int end, std::unique_ptr<Bond> tree);

        // ---------------------------------------------------------------- atom questions
        int getAtomNumber(int atom) override;
        int getAtomCharge(int atom) override;
        int getAtomIsotope(int atom) override;
        int getAtomRadical(int atom) override;
        int getAtomAromaticity(int atom) override;
        int getExplicitValence(int atom) override;
        int getAtomValence(int atom) override;
        int getAtomSubstCount(int atom) override;
        int getAtomRingBondsCount(int atom) override;
        int getAtomConnectivity(int atom) override;

        void setExplicitValence(int atom, int valence) override;

        int getAtomMaxH(int atom) override;
        int getAtomMinH(int atom) override;
        int getAtomTotalH(int atom) override;

        bool isPseudoAtom(int atom) override;
        const char* getPseudoAtom(int atom) override;

        int addTemplateAtom(const char* name) override;
        bool isTemplateAtom(int atom) const override;
        int getTemplateAtomOccurrence(int atom) const override;

        bool isRSite(int atom) override;
        unsigned getRSiteBits(int atom) override;
        void allowRGroupOnRSite(int atom, int rgroup) override;

        bool isSaturatedAtom(int atom) override;

        bool atomNumberBelongs(int atom, const int* numbers, int count) override;
        bool possibleAtomNumber(int atom, int number) override;
        bool possibleAtomNumberAndCharge(int atom, int number, int charge) override;
        bool possibleAtomNumberAndIsotope(int atom, int number, int isotope) override;
        bool possibleAtomIsotope(int atom, int isotope) override;
        bool possibleAtomCharge(int atom, int charge) override;
        virtual bool possibleAtomRadical(int atom, int radical);

        using BaseMolecule::getAtomDescription;
        void getAtomDescription(int atom, Array<char>& description) override;
        void getBondDescription(int bond, Array<char>& description) override;

        bool possibleNitrogenV5(int atom) override;

        // ---------------------------------------------------------------- bond questions
        int getBondOrder(int bond) const override;
        int getBondTopology(int bond) override;
        bool possibleBondOrder(int bond, int order) override;
        bool possibleAromaticBond(int bond) override;

        bool bondStereoCare(int bond) override;
        void setBondStereoCare(int bond, bool flag);

        // ---------------------------------------------------------------- atoms and bonds by code
        int addAtom(int label) override;
        int addBond(int beg, int end, int order) override;
        int addBond_Silent(int beg, int end, int order) override;

        void registerUnfoldedHydrogenQueryComponent(int atom, int hydrogen) override;

        bool hasAtomChargeConstraint(int atom) override;
        bool hasAtomRadicalConstraint(int atom) override;
        bool hasAtomIsotopeConstraint(int atom) override;
        // The OP_ATOM_IMPLICIT_H value the tree makes sure, else -1.
        int getSureImplicitH(int atom) override;
        // A new tree holding only OP_BOND_ORDER = order; keepConnectivity has no meaning
        // for a query.
        void replaceBondOrder(int bond, int order, bool keepConnectivity) override;
        // One set per SMARTS component group with two or more atoms.
        void getComponentNeighbors(Graph::VertexGroups& groups);

        void invalidateAtom(int atom, int flags) override;

        // ---------------------------------------------------------------- hydrogen estimates
        // Sum of bond orders plus attachment points; -1 when a bond has no usable order.
        int _calcAtomConnectivity(int atom);
        int calcAtomMaxH(int atom, int connectivity);
        int getAtomConnectedH(int atom);
        int getImplicitH(int atom, bool noThrow) override;
        void setImplicitH(int atom, int count) override;
        int getAtomMaxExteralConnectivity(int atom);
        static int _getAtomMinH(Atom* tree);

        // ---------------------------------------------------------------- text (query_molecule_text.cpp)
        static void writeSmartsAtom(Output& out, Atom* atom, int aam, int chirality, int depth, bool has_or_parent,
                                    bool has_not_parent, int source_format);
        static void writeSmartsBond(Output& out, Bond* bond, bool has_or_parent);
        static std::string getSmartsAtomStr(Atom* atom, int source_format, bool no_brackets);
        static std::string getSmartsBondStr(Bond* bond);
        static std::string getMolMrvSmaExtension(QueryMolecule& qm, int atom);
        static void _getAtomDescription(Atom* atom, Output& out, int depth);
        static void _getBondDescription(Bond* bond, Output& out);
        static void _getAtomChiralityDescription(Atom* atom, Output& out);

        static void getQueryAtomLabel(int code, Array<char>& label);
        static int getAtomType(const char* label);
        static bool isOrganicSubset(int element);
        static bool isOrganicSubset(Atom* atom);
        static bool isAromaticByCaseAtom(int element);
        static bool isAromaticByCaseAtom(Node* node);

        // ---------------------------------------------------------------- classification (query_molecule_classify.cpp)
        static std::unique_ptr<Bond> createQueryMoleculeBond(int type, int topology, int direction);
        static int getQueryBondType(Bond& bond);
        static int getQueryBondType(Bond& bond, int& direction, bool& negated);
        static Bond* getBondOrderTerm(Bond& bond, bool& ambiguous);
        static bool isOrBond(Bond& bond, int order1, int order2);
        static bool isSingleOrDouble(Bond& bond);

        static int parseQueryAtom(QueryMolecule& qm, int atom, Array<int>& list);
        static int parseQueryAtom(Atom& tree, Array<int>& list);
        static int parseQueryAtomSmarts(QueryMolecule& qm, int atom, std::vector<std::unique_ptr<Atom>>& list,
                                        std::map<int, std::unique_ptr<Atom>>& properties);
        static bool collectAtomList(Atom& tree, Array<int>& list, bool& negated);
        static Atom* stripKnownAttrs(Atom& tree);
        static bool isKnownAttr(Atom& tree);
        static bool isNotAtom(Atom& tree, int element);
        static bool queryAtomIsRegular(QueryMolecule& qm, int atom);
        static bool queryAtomIsSpecial(QueryMolecule& qm, int atom);
        static bool queryAtomIsSpecial(int code);
        static bool isAtomProperty(OpType type);

        // ---------------------------------------------------------------- members
        Molecule3dConstraints constraints_3d;
        Array<int> fixed_atoms_3d;
        QueryMoleculeAromaticity aromaticity;
        Array<char> fragment_smarts;
        Array<int> component_ids;
        Array<int> min_h_cache;
        Array<int> max_h_cache;
        Array<int> implicit_h_cache;
        Array<bool> bond_stereo_care;
        PtrArray<Atom> atom_trees;
        PtrArray<Bond> bond_trees;

    protected:
        static bool _isAtomOrListAndProps(Atom* tree, std::vector<std::unique_ptr<Atom>>& list, bool& negated,
                                          std::map<int, std::unique_ptr<Atom>>& properties);
        static bool _isAtomListOr(Atom* tree, std::vector<std::unique_ptr<Atom>>& list);
        static bool _tryToConvertToList(Atom* tree, std::vector<std::unique_ptr<Atom>>& list,
                                        std::map<int, std::unique_ptr<Atom>>& properties);

        void _mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                   const Array<int>& mapping, int skipFlags) override;
        void _postMergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                       const Array<int>& mapping, int skipFlags) override;
        void _flipBond(int parent, int from, int to) override;
        void _removeAtoms(const Array<int>& indices, const int* mapping) override;
        void _removeBonds(const Array<int>& indices) override;
        void _collectComponentNeighbors(Graph::VertexGroups& groups) override;

    private:
        const Atom& _tree(int atom) const;
        const Bond& _bondTree(int bond) const;
        // Raises the depth error for a tree deeper than MAX_TREE_DEPTH.
        static void _checkTreeDepth(const Node& tree);
        // Forgets the three hydrogen estimates of the atom.
        void _resetHydrogenCaches(int atom);
        // A template leaf copied from source gets an occurrence of its own in this molecule.
        void _copyTemplateOccurrences(Atom& tree, BaseMolecule& source);
    };
}
