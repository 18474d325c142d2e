// ToyMolecule: a minimal concrete BaseMolecule for the container tests: atoms carry an
// element, charge and isotope, bonds an order; every query answers exactly. `query`
// makes it report itself as a query molecule.
#pragma once

#include <memory>

#include "base/array.h"
#include "molecule/base_molecule.h"

namespace velmor
{
    // The graph itself lives in the base class; the four arrays hold the data beside it, three
    // indexed by atom and one by bond. They must cover every index the base hands out, so each
    // path that creates or merges atoms and bonds grows them first.
    class ToyMolecule : public BaseMolecule
    {
    public:
        // Read only by isQueryMolecule(); it changes no other answer, and neu() does not carry it
        // over.
        bool query = false;

        int addAtom(int label) override
        {
            // The base chooses the index, so it must come first; the arrays are then grown to
            // reach it. The explicit zeros below matter when the index already lies within the
            // arrays, where growing adds no fresh slot and old values could remain.
            const int atom = _addBaseAtom();
            _number.expandFill(atom + 1, 0);
            _charge.expandFill(atom + 1, 0);
            _isotope.expandFill(atom + 1, 0);
            _number[atom] = label;
            _charge[atom] = 0;
            _isotope[atom] = 0;
            return atom;
        }

        int addBond(int beg, int end, int order) override
        {
            // Same order as in addAtom: the index comes from the base, then the array grows to
            // bond + 1 entries.
            const int bond = _addBaseBond(beg, end);
            _order.expandFill(bond + 1, 0);
            _order[bond] = order;
            return bond;
        }

        int addBond_Silent(int beg, int end, int order) override
        {
            return addBond(beg, end, order);
        }

        // The atom must already have been added; nothing here grows the array or checks the index.
        void setCharge(int atom, int charge)
        {
            _charge[atom] = charge;
        }

        void setIsotope(int atom, int isotope)
        {
            _isotope[atom] = isotope;
        }

        // Gives an empty molecule of the same type, with query back at false; no atoms or bonds
        // are copied.
        std::unique_ptr<BaseMolecule> neu() const override
        {
            return std::make_unique<ToyMolecule>();
        }

        bool isQueryMolecule() override
        {
            return query;
        }

        int getAtomNumber(int atom) override
        {
            return _number[atom];
        }
        int getAtomCharge(int atom) override
        {
            return _charge[atom];
        }
        int getAtomIsotope(int atom) override
        {
            return _isotope[atom];
        }
        int getAtomRadical(int) override
        {
            return 0;
        }
        int getAtomAromaticity(int) override
        {
            return 2;
        }
        int getExplicitValence(int) override
        {
            return -1;
        }
        int getAtomValence(int) override
        {
            return 0;
        }
        // Counts neighbours and not bond orders: an atom with one double bond answers 1.
        int getAtomSubstCount(int atom) override
        {
            return getVertex(atom).degree();
        }
        int getAtomRingBondsCount(int) override
        {
            return 0;
        }
        // Also the plain degree, so it equals getAtomSubstCount() for every atom.
        int getAtomConnectivity(int atom) override
        {
            return getVertex(atom).degree();
        }
        int getAtomMaxH(int) override
        {
            return 0;
        }
        int getAtomMinH(int) override
        {
            return 0;
        }
        int getAtomTotalH(int) override
        {
            return 0;
        }
        bool isPseudoAtom(int) override
        {
            return false;
        }
        const char* getPseudoAtom(int) override
        {
            return "";
        }
        // The name is dropped. A template atom is just an atom with number 122, the value that
        // isTemplateAtom() looks for, so addAtom(122) has the same effect.
        int addTemplateAtom(const char*) override
        {
            return addAtom(122);
        }
        bool isTemplateAtom(int atom) const override
        {
            return _number[atom] == 122;
        }
        int getTemplateAtomOccurrence(int) const override
        {
            return -1;
        }
        // An R-site is made with addAtom(121); there is no separate method for it here.
        bool isRSite(int atom) override
        {
            return _number[atom] == 121;
        }
        unsigned getRSiteBits(int) override
        {
            return 0;
        }
        // Ignores the request, which is why getRSiteBits() can answer 0 for every atom.
        void allowRGroupOnRSite(int, int) override
        {
        }
        bool isSaturatedAtom(int) override
        {
            return true;
        }
        int getBondOrder(int bond) const override
        {
            return _order[bond];
        }
        int getBondTopology(int bond) override
        {
            return getEdgeTopology(bond);
        }
        // True when the atom's number is among the first count entries; a count of 0 gives false.
        bool atomNumberBelongs(int atom, const int* numbers, int count) override
        {
            for (int i = 0; i < count; i++)
                if (numbers[i] == _number[atom])
                    return true;
            return false;
        }
        // Each atom has one definite number, so "possible" comes down to equality here and in the
        // similar methods below.
        bool possibleAtomNumber(int atom, int number) override
        {
            return _number[atom] == number;
        }
        bool possibleAtomNumberAndCharge(int atom, int number, int charge) override
        {
            return _number[atom] == number && _charge[atom] == charge;
        }
        bool possibleAtomNumberAndIsotope(int atom, int number, int isotope) override
        {
            return _number[atom] == number && _isotope[atom] == isotope;
        }
        bool possibleAtomIsotope(int atom, int isotope) override
        {
            return _isotope[atom] == isotope;
        }
        bool possibleAtomCharge(int atom, int charge) override
        {
            return _charge[atom] == charge;
        }
        void getAtomDescription(int, Array<char>& description) override
        {
            description.readString("atom", true);
        }
        void getBondDescription(int, Array<char>& description) override
        {
            description.readString("bond", true);
        }
        bool possibleBondOrder(int bond, int order) override
        {
            return _order[bond] == order;
        }
        bool bondStereoCare(int) override
        {
            return false;
        }
        bool aromatize(const AromaticityOptions&) override
        {
            return false;
        }
        bool dearomatize(const AromaticityOptions&) override
        {
            return false;
        }
        int getImplicitH(int, bool) override
        {
            return 0;
        }
        // Has no effect, in step with getImplicitH(), which answers 0 whatever was set.
        void setImplicitH(int, int) override
        {
        }

    protected:
        // Copies atom and bond data from source into this molecule. vertices lists source atoms,
        // and mapping is indexed by source atom and gives the atom here.
        void _mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>* edges,
                                   const Array<int>& mapping, int) override
        {
            // Unchecked cast: source has to be a ToyMolecule too.
            ToyMolecule& other = static_cast<ToyMolecule&>(source);
            for (int i = 0; i < vertices.size(); i++)
            {
                const int from = vertices[i];
                const int to = mapping[from];
                // A negative entry marks a source atom without an image here, so it has no data to
                // place.
                if (to < 0)
                    continue;
                // Sized by the target index: mapping source atom 0 to atom 5 needs 6 entries,
                // however few atoms are merged.
                _number.expandFill(to + 1, 0);
                _charge.expandFill(to + 1, 0);
                _isotope.expandFill(to + 1, 0);
                _number[to] = other._number[from];
                _charge[to] = other._charge[from];
                _isotope[to] = other._isotope[from];
            }
            (void)edges;
            // Goes through all bonds of source and lets the graph decide. The merged bonds must
            // therefore already exist in this molecule, or they are skipped and their order is not
            // copied.
            for (int bond = other.edgeBegin(); bond != other.edgeEnd(); bond = other.edgeNext(bond))
            {
                const int image = findMappedEdge(other, *this, bond, mapping.ptr());
                if (image < 0)
                    continue;
                _order.expandFill(image + 1, 0);
                _order[image] = other._order[bond];
            }
        }

    private:
        Array<int> _number;
        Array<int> _charge;
        Array<int> _isotope;
        // Indexed by bond, unlike the three arrays above.
        Array<int> _order;
    };
}
