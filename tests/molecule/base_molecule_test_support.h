// TestMolecule: the smallest concrete BaseMolecule for tests of the base class. Atom and
// bond records are plain per-index arrays; implicit hydrogens are whatever was set.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "molecule/base_molecule.h"

namespace velmor
{
    // Answers the chemistry questions of the base class from plain stored values, so that a test
    // decides the answers itself. Adding an atom or bond first gets an index from the base class,
    // then fills the slot with that index in atomRecords or bondOrders, and the record getters
    // read the slot back. Pseudo atom text lives in a separate map keyed by atom index, while
    // template atoms hold an index into the base class's templateOccurrences. Merging carries all
    // of this over through an atom mapping and needs a source of this same type.
    class TestMolecule : public BaseMolecule
    {
    public:
        // Special atoms share the number field with real elements, so these values lie above 118,
        // the highest element number.
        enum
        {
            PSEUDO = 120,
            RSITE = 121,
            TEMPLATE = 122
        };

        // Field order matters, because addAtom and _cover fill the record by position.
        struct AtomRecord
        {
            int number;
            int charge;
            int isotope;
            int radical;
            // -1 until a test sets it; 99 makes getAtomValence throw, while getExplicitValence
            // returns it as it is.
            int explicitValence;
            int implicitH;
            // Bit r - 1 stands for R-group r, so 5 (binary 101) allows R-groups 1 and 3.
            unsigned rsiteBits;
            // Index into templateOccurrences of the owning molecule, or -1 for other atoms.
            int occurrence;
        };

        std::unique_ptr<BaseMolecule> neu() const override
        {
            return std::make_unique<TestMolecule>();
        }

        void clear() override
        {
            BaseMolecule::clear();
            atomRecords.clear();
            bondOrders.clear();
            // Labels are keyed by atom index, so one left behind would sit under an index that a
            // later atom can get.
            pseudoLabels.clear();
        }

        int addAtom(int number) override
        {
            const int atom = _addBaseAtom();
            _cover(atom);
            atomRecords[atom] = AtomRecord{number, 0, 0, 0, -1, 0, 0u, -1};
            return atom;
        }

        int addBond(int beg, int end, int order) override
        {
            const int bond = _addBaseBond(beg, end);
            bondOrders.expandFill(bond + 1, 0);
            bondOrders[bond] = order;
            return bond;
        }

        int addBond_Silent(int beg, int end, int order) override
        {
            return addBond(beg, end, order);
        }

        int addTemplateAtom(const char* name) override
        {
            const int atom = addAtom(TEMPLATE);
            const int occurrence = templateOccurrences.add();
            // Stored before the name is set, since setTemplateAtomName is given just the atom and
            // the record is where its occurrence can be looked up.
            atomRecords[atom].occurrence = occurrence;
            setTemplateAtomName(atom, name);
            return atom;
        }

        int addPseudoAtom(const char* label)
        {
            const int atom = addAtom(PSEUDO);
            pseudoLabels.insert(atom).readString(label, true);
            return atom;
        }

        int addRSite(unsigned bits)
        {
            const int atom = addAtom(RSITE);
            atomRecords[atom].rsiteBits = bits;
            return atom;
        }

        // Direct write access for test setup, without the updateEditRevision call of setImplicitH.
        // Do not keep the reference while adding atoms, because growing atomRecords may move its
        // elements.
        AtomRecord& record(int atom)
        {
            return atomRecords[atom];
        }

        int getAtomNumber(int atom) override
        {
            return atomRecords[atom].number;
        }
        int getAtomCharge(int atom) override
        {
            return atomRecords[atom].charge;
        }
        int getAtomIsotope(int atom) override
        {
            return atomRecords[atom].isotope;
        }
        int getAtomRadical(int atom) override
        {
            return atomRecords[atom].radical;
        }
        int getAtomAromaticity(int) override
        {
            return 2;
        }
        int getExplicitValence(int atom) override
        {
            return atomRecords[atom].explicitValence;
        }
        // An explicit valence of 99 stands for one that cannot be computed.
        int getAtomValence(int atom) override
        {
            if (atomRecords[atom].explicitValence == 99)
                throw Error("bad valence on atom %d", atom);
            return atomRecords[atom].explicitValence;
        }
        int getAtomSubstCount(int atom) override
        {
            return getVertex(atom).degree();
        }
        int getAtomRingBondsCount(int) override
        {
            return 0;
        }
        int getAtomConnectivity(int atom) override
        {
            return getVertex(atom).degree();
        }
        int getAtomMaxH(int atom) override
        {
            return atomRecords[atom].implicitH;
        }
        int getAtomMinH(int atom) override
        {
            return atomRecords[atom].implicitH;
        }
        // Gives the stored implicit count alone, so an explicit hydrogen neighbour adds nothing:
        // with implicitH 1 and one such neighbour the total is still 1.
        int getAtomTotalH(int atom) override
        {
            return atomRecords[atom].implicitH;
        }
        bool isPseudoAtom(int atom) override
        {
            return atomRecords[atom].number == PSEUDO;
        }
        const char* getPseudoAtom(int atom) override
        {
            return pseudoLabels.at(atom).ptr();
        }
        bool isTemplateAtom(int atom) const override
        {
            return atomRecords[atom].number == TEMPLATE;
        }
        int getTemplateAtomOccurrence(int atom) const override
        {
            if (!isTemplateAtom(atom))
                throw Error("getTemplateAtomOccurrence(): atom #%d is not a template atom", atom);
            return atomRecords[atom].occurrence;
        }
        bool isRSite(int atom) override
        {
            return atomRecords[atom].number == RSITE;
        }
        unsigned getRSiteBits(int atom) override
        {
            return atomRecords[atom].rsiteBits;
        }
        void allowRGroupOnRSite(int atom, int rgroup) override
        {
            // Adds to the groups already allowed: R-group 3 shifts by 2 and sets the value 4.
            // Numbering starts at 1, as 0 would shift by a negative amount.
            atomRecords[atom].rsiteBits |= 1u << (rgroup - 1);
        }
        bool isSaturatedAtom(int) override
        {
            return true;
        }
        int getBondOrder(int bond) const override
        {
            return bondOrders[bond];
        }
        int getBondTopology(int bond) override
        {
            return getEdgeTopology(bond);
        }
        bool atomNumberBelongs(int atom, const int* numbers, int count) override
        {
            for (int i = 0; i < count; i++)
                if (numbers[i] == atomRecords[atom].number)
                    return true;
            return false;
        }
        // An atom here has one definite number, so "possible" means equal. The charge, isotope and
        // bond order checks work the same way.
        bool possibleAtomNumber(int atom, int number) override
        {
            return atomRecords[atom].number == number;
        }
        bool possibleAtomNumberAndCharge(int atom, int number, int charge) override
        {
            return atomRecords[atom].number == number && atomRecords[atom].charge == charge;
        }
        bool possibleAtomNumberAndIsotope(int atom, int number, int isotope) override
        {
            return atomRecords[atom].number == number && atomRecords[atom].isotope == isotope;
        }
        bool possibleAtomIsotope(int atom, int isotope) override
        {
            return atomRecords[atom].isotope == isotope;
        }
        bool possibleAtomCharge(int atom, int charge) override
        {
            return atomRecords[atom].charge == charge;
        }
        using BaseMolecule::getAtomDescription;
        void getAtomDescription(int atom, Array<char>& description) override
        {
            description.readString(std::to_string(atomRecords[atom].number).c_str(), true);
        }
        void getBondDescription(int bond, Array<char>& description) override
        {
            description.readString(std::to_string(bondOrders[bond]).c_str(), true);
        }
        bool possibleBondOrder(int bond, int order) override
        {
            return bondOrders[bond] == order;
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
        int getImplicitH(int atom, bool) override
        {
            return atomRecords[atom].implicitH;
        }
        void setImplicitH(int atom, int count) override
        {
            atomRecords[atom].implicitH = count;
            updateEditRevision();
        }

        // Test access to the protected base operations.
        using BaseMolecule::_addBaseAtom;
        using BaseMolecule::_addBaseBond;
        using BaseMolecule::_flipTemplateAtomAttachmentPoint;

        Array<AtomRecord> atomRecords;
        Array<int> bondOrders;
        RedBlackObjMap<int, Array<char>> pseudoLabels;

    protected:
        // mapping is indexed by source atom and gives the target index. With vertices {2, 5},
        // mapping[2] = 0 and mapping[5] = 1, record 2 goes to slot 0, record 5 to slot 1, and the
        // order of source bond 2-5 to target bond 0-1. Each listed atom must map to 0 or more, as
        // the value is used as an index at once.
        void _mergeWithSubmolecule(BaseMolecule& source, const Array<int>& vertices, const Array<int>*,
                                   const Array<int>& mapping, int) override
        {
            TestMolecule& other = static_cast<TestMolecule&>(source);
            for (int k = 0; k < vertices.size(); k++)
            {
                const int v = vertices[k];
                const int d = mapping[v];
                _cover(d);
                atomRecords[d] = other.atomRecords[v];
                if (other.isPseudoAtom(v))
                {
                    Array<char>* label = pseudoLabels.findValue(d);
                    if (label == nullptr)
                        label = &pseudoLabels.insert(d);
                    label->copy(other.pseudoLabels.at(v));
                }
                if (other.isTemplateAtom(v))
                {
                    // The copied record still holds the source's occurrence index, which means
                    // nothing in this molecule, so a new occurrence replaces it. This has to
                    // happen before the setters below, which are given just the atom.
                    const int occurrence = templateOccurrences.add();
                    atomRecords[d].occurrence = occurrence;
                    setTemplateAtomName(d, other.getTemplateAtom(v));
                    if (other.getTemplateAtomClass(v) != nullptr)
                        setTemplateAtomClass(d, other.getTemplateAtomClass(v));
                    setTemplateAtomSeqid(d, other.getTemplateAtomSeqid(v));
                    setTemplateAtomTemplateIndex(d, other.getTemplateAtomTemplateIndex(v));
                    setTemplateAtomDisplayOption(d, other.getTemplateAtomDisplayOption(v));
                    setTemplateAtomTransform(d, other.getTemplateAtomTransform(v));
                }
            }
            bondOrders.expandFill(edgeEnd(), 0);
            for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
            {
                const Edge& edge = other.getEdge(e);
                // A negative mapping marks a source atom left out of the merge, so a bond touching
                // it has no counterpart.
                if (mapping[edge.beg] < 0 || mapping[edge.end] < 0)
                    continue;
                // The target bond must already exist, because this loop fills in orders and
                // creates no bonds; an unbonded pair is skipped.
                const int bond = findEdgeIndex(mapping[edge.beg], mapping[edge.end]);
                if (bond >= 0)
                    bondOrders[bond] = other.bondOrders[e];
            }
        }

        // The order is read from the bond between parent and from, so that bond must still exist
        // at the call. It stays in place here; removing it is not part of this method.
        void _flipBond(int parent, int from, int to) override
        {
            addBond(parent, to, bondOrders[findEdgeIndex(parent, from)]);
        }

    private:
        // Pushes blank records until the index fits: with 2 records, atom 4 adds slots 2, 3 and 4.
        // Existing records stay as they are, so repeated calls change nothing.
        void _cover(int atom)
        {
            while (atomRecords.size() <= atom)
                atomRecords.push(AtomRecord{0, 0, 0, 0, -1, 0, 0u, -1});
        }
    };

    // Builds a TestMolecule from element numbers, bonds (beg, end, order) and coordinates.
    struct TestAtom
    {
        int number;
        float x;
        float y;
        float z;
    };

    struct TestBond
    {
        int beg;
        int end;
        int order;
    };

    // Atoms go in first so that bonds can name them by index. On an empty molecule that index is
    // the position in the atoms list, so {0, 1, 2} joins the first two atoms by a double bond.
    inline void buildTestMolecule(TestMolecule& mol, std::initializer_list<TestAtom> atoms,
                                  std::initializer_list<TestBond> bonds)
    {
        for (const TestAtom& atom : atoms)
        {
            const int index = mol.addAtom(atom.number);
            mol.setAtomXyz(index, atom.x, atom.y, atom.z);
        }
        for (const TestBond& bond : bonds)
            mol.addBond(bond.beg, bond.end, bond.order);
    }
}
