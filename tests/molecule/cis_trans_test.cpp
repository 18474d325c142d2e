#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "molecule/molecule_cis_trans.h"
#include "toy_molecule.h"

using namespace velmor;

namespace
{
    struct Atom
    {
        int element;
        float x, y, z;
    };

    struct Bond
    {
        int beg, end, order;
    };

    void build(ToyMolecule& mol, const std::vector<Atom>& atoms, const std::vector<Bond>& bonds)
    {
        for (const Atom& atom : atoms)
            mol.setAtomXyz(mol.addAtom(atom.element), atom.x, atom.y, atom.z);
        for (const Bond& bond : bonds)
            mol.addBond(bond.beg, bond.end, bond.order);
    }

    std::vector<int> parities(const ToyMolecule& mol)
    {
        std::vector<int> result;
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
            result.push_back(mol.cisTrans.getParity(bond));
        return result;
    }

    template <typename F> std::string errorOf(F&& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "(no error)";
    }

    const int C = 6, N = 7, F = 9, Cl = 17, H = 1;

    // F0-C1=C2-F3 with the bond C1=C2 along the x axis.
    std::vector<Bond> difluoroBonds()
    {
        return {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}};
    }
}

TEST(CisTransBuild, ParityFromCoordinates)
{
    struct Case
    {
        const char* name;
        std::vector<Atom> atoms;
        std::vector<Bond> bonds;
        std::vector<int> exclusion;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"cis in the plane", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, 1, 0}}, difluoroBonds(), {}, {0, 1, 0}},
        {"trans in the plane", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, -1, 0}}, difluoroBonds(), {}, {0, 2, 0}},
        {"cis drawn in 3D", {{F, -0.5f, 0.3f, 1}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, 0.3f, 1}}, difluoroBonds(), {}, {0, 1, 0}},
        {"trans drawn in 3D", {{F, -0.5f, 0.3f, 1}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, -0.3f, -1}}, difluoroBonds(), {}, {0, 2, 0}},
        // The first substituent of the begin atom within 5.7 degrees of the bond line.
        {"begin substituent on the bond line", {{F, -1, 0.05f, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, 1, 0}}, difluoroBonds(), {}, {0, 0, 0}},
        // Collinearity of the end's substituent is measured from the begin atom.
        {"end substituent on the bond line", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 2, 0.05f, 0}}, difluoroBonds(), {}, {0, 0, 0}},
        // Off the line seen from the begin atom, but within a sine of 0.1 seen from the end atom.
        {"undecidable side", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 0.102f, 0.0628f, 0}}, difluoroBonds(), {}, {0, 0, 0}},
        {"coincident ends", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}, {F, 1.5f, 1, 0}}, difluoroBonds(), {}, {0, 0, 0}},
        {"two substituents on one side",
         {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, 1, 0}, {Cl, -0.8f, 0.6f, 0}},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {1, 4, 1}}, {}, {0, 0, 0, 0}},
        {"two substituents on either side",
         {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, 1, 0}, {Cl, -0.5f, -1, 0}},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {1, 4, 1}}, {}, {0, 1, 0, 0}},
        {"excluded bond", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, 1, 0}}, difluoroBonds(), {0, 1, 0}, {0, 0, 0}},
        {"end with two explicit hydrogens", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {H, 1.5f, 1, 0}, {H, 1.5f, -1, 0}},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {2, 4, 1}}, {}, {0, 0, 0, 0}},
        {"end with only implicit hydrogens", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}}, {{0, 1, 1}, {1, 2, 2}}, {}, {0, 0}},
        // The nitrogen's lone pair stands in for the missing second substituent.
        {"imine nitrogen end", {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {N, 1, 0, 0}, {F, 1.5f, -1, 0}}, difluoroBonds(), {}, {0, 2, 0}},
        // Conjugated: F0-C1=C2-C3=C4-F5 drawn as a zigzag; each double bond is read alone.
        {"conjugated diene, trans then cis",
         {{F, -0.5f, -0.87f, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {C, 1.5f, 0.87f, 0}, {C, 2.5f, 0.87f, 0}, {F, 3, 0, 0}},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}}, {}, {0, 2, 0, 1, 0}},
        {"conjugated diene, cis then trans",
         {{F, -0.5f, 0.87f, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {C, 1.5f, 0.87f, 0}, {C, 2.5f, 0.87f, 0}, {F, 3, 1.74f, 0}},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}}, {}, {0, 1, 0, 2, 0}},
        // A double bond in a three-membered ring never has a configuration.
        {"cyclopropene", {{C, 0, 0, 0}, {C, 1, 0, 0}, {C, 0.5f, 0.87f, 0}, {F, -0.5f, -0.87f, 0}},
         {{0, 1, 2}, {1, 2, 1}, {2, 0, 1}, {0, 3, 1}}, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        build(mol, c.atoms, c.bonds);
        mol.cisTrans.build(mol, c.exclusion.empty() ? nullptr : c.exclusion.data());
        EXPECT_EQ(c.expected, parities(mol)) << c.name;
        for (int bond = 0; bond < static_cast<int>(c.exclusion.size()); bond++)
            EXPECT_EQ(c.exclusion[bond] != 0, mol.cisTrans.isIgnored(bond)) << c.name;
    }
}

TEST(CisTransBuild, RebuildReplacesEveryRecord)
{
    ToyMolecule mol;
    build(mol, {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, -1, 0}}, difluoroBonds());
    mol.cisTrans.ignore(1);
    mol.cisTrans.setParity(7, 1); // a stale record beyond the bonds
    mol.cisTrans.build(mol, nullptr);
    EXPECT_FALSE(mol.cisTrans.isIgnored(1));
    EXPECT_EQ(2, mol.cisTrans.getParity(1));
    EXPECT_EQ(0, mol.cisTrans.getParity(7));
    EXPECT_EQ(1, mol.cisTrans.count());
}

// The eight ring atoms of a regular octagon: every ring double bond is drawn cis.
TEST(CisTransBuild, RingBonds)
{
    ToyMolecule mol;
    const float ring[8][2] = {{1, 0}, {0.71f, 0.71f}, {0, 1}, {-0.71f, 0.71f}, {-1, 0}, {-0.71f, -0.71f}, {0, -1}, {0.71f, -0.71f}};
    for (const auto& p : ring)
        mol.setAtomXyz(mol.addAtom(C), p[0], p[1], 0);
    for (int i = 0; i < 8; i++)
        mol.addBond(i, (i + 1) % 8, i == 0 ? 2 : 1);
    const int tail = mol.addAtom(F);
    mol.setAtomXyz(tail, 2, 0, 0);
    const int chain = mol.addBond(0, tail, 1);

    mol.cisTrans.build(mol, nullptr);
    EXPECT_EQ(1, mol.cisTrans.getParity(0));
    EXPECT_FALSE(mol.cisTrans.isRingTransBond(mol, 0));

    // The same ring with the configuration stored as trans through the ring.
    mol.cisTrans.setParity(0, 2);
    EXPECT_TRUE(mol.cisTrans.isRingTransBond(mol, 0));
    EXPECT_EQ("cis-trans: is RingTransBond(): not a ring bond given",
              errorOf([&] { mol.cisTrans.isRingTransBond(mol, chain); }));
}

TEST(CisTransBuild, ParityFromSmilesMarks)
{
    struct Case
    {
        const char* name;
        std::vector<Atom> atoms;
        std::vector<Bond> bonds;
        std::vector<int> marks;
        int expected; // parity of bond 1
    };
    const std::vector<Atom> difluoro = {{F, 0, 0, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}, {F, 0, 0, 0}};
    const std::vector<Atom> withChlorine = {{F, 0, 0, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}, {F, 0, 0, 0}, {Cl, 0, 0, 0}};
    const std::vector<Bond> branched = {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {1, 4, 1}};
    // F0-C1=C2 with C2 an aromatic ring atom: its ring bonds to C3 and C4 carry the marks.
    const std::vector<Atom> exocyclic = {{F, 0, 0, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}};
    const std::vector<Bond> ringSide = {{0, 1, 1}, {1, 2, 2}, {2, 3, 4}, {2, 4, 4}};
    const Case cases[] = {
        {"F/C=C/F is trans", difluoro, difluoroBonds(), {1, 0, 1}, 2},
        {"F/C=C\\F is cis", difluoro, difluoroBonds(), {1, 0, 2}, 1},
        {"F\\C=C\\F is trans", difluoro, difluoroBonds(), {2, 0, 2}, 2},
        // The last bond stored from F3 to C2: its mark is read the other way round.
        {"reversed bond F/C=C\\F", difluoro, {{0, 1, 1}, {1, 2, 2}, {3, 2, 1}}, {1, 0, 1}, 1},
        {"no mark at the begin end", difluoro, difluoroBonds(), {0, 0, 1}, 0},
        {"no mark at the end end", difluoro, difluoroBonds(), {1, 0, 0}, 0},
        // F/C(/Cl)=C/F: the branch mark agrees with the first one.
        {"both substituents marked consistently", withChlorine, branched, {1, 0, 1, 1}, 2},
        // F/C(\Cl)=C/F: both substituents point the same way.
        {"contradictory marks at one end", withChlorine, branched, {1, 0, 1, 2}, 0},
        // FC(/Cl)=C/F: only the second substituent is marked; Cl is cis to F3, so F0 is trans.
        {"only the second substituent marked", withChlorine, branched, {0, 0, 1, 1}, 2},
        // F/C=c(/c)c: the marks of aromatic ring bonds count like those of single bonds.
        {"mark on the first aromatic ring bond", exocyclic, ringSide, {1, 0, 1, 0}, 2},
        {"marks on both aromatic ring bonds", exocyclic, ringSide, {1, 0, 1, 2}, 2},
        {"mark on the second aromatic ring bond", exocyclic, ringSide, {1, 0, 0, 1}, 1},
        {"a mark on a bond that cannot be stereo", {{F, 0, 0, 0}, {C, 0, 0, 0}, {C, 0, 0, 0}}, {{0, 1, 1}, {1, 2, 2}}, {1, 0}, 0},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        build(mol, c.atoms, c.bonds);
        mol.cisTrans.buildFromSmiles(mol, c.marks.data());
        EXPECT_EQ(c.expected, mol.cisTrans.getParity(1)) << c.name;
        if (c.expected != 0)
        {
            // The record keeps the sorted substituents.
            const int* s = mol.cisTrans.getSubstituents(1);
            EXPECT_EQ(0, s[0]) << c.name;
            EXPECT_EQ(3, s[2]) << c.name;
        }
    }
}

// Copying through any renumbering of the atoms keeps the drawn configuration: the copied
// records equal a fresh build on the copy's own coordinates.
TEST(CisTransBuild, ParityAfterMappingAgreesWithTheDrawing)
{
    const std::vector<Atom> atoms = {{F, -0.5f, -0.87f, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {C, 1.5f, 0.87f, 0},
                                     {C, 2.5f, 0.87f, 0},   {Cl, 3, 0, 0}, {F, -0.5f, 0.87f, 0}};
    const std::vector<Bond> bonds = {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {1, 6, 1}};
    ToyMolecule source;
    build(source, atoms, bonds);
    source.cisTrans.build(source, nullptr);
    ASSERT_EQ(2, source.cisTrans.count());

    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
    int checked = 0;
    do
    {
        ToyMolecule copy;
        Array<int> vertices, mapping;
        for (int v : order)
            vertices.push(v);
        copy.mergeWithSubmolecule(source, vertices, nullptr, &mapping);

        ToyMolecule redrawn;
        Array<int> identity;
        for (int v = 0; v < copy.vertexEnd(); v++)
            identity.push(v);
        redrawn.mergeWithSubmolecule(copy, identity, nullptr, nullptr, BaseMolecule::OMIT_CIS_TRANS);
        redrawn.cisTrans.build(redrawn, nullptr);

        for (int bond = copy.edgeBegin(); bond != copy.edgeEnd(); bond = copy.edgeNext(bond))
        {
            ASSERT_EQ(redrawn.cisTrans.getParity(bond), copy.cisTrans.getParity(bond));
            if (copy.cisTrans.getParity(bond) == 0)
                continue;
            const int* s = copy.cisTrans.getSubstituents(bond);
            const int* r = redrawn.cisTrans.getSubstituents(bond);
            ASSERT_EQ(std::vector<int>(r, r + 4), std::vector<int>(s, s + 4));
        }
        checked++;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(5040, checked);
}

TEST(CisTransBuild, ApplyMappingFollowsRenumbering)
{
    // Trans F0-C1=C2-F3 with a second substituent Cl4 on C1.
    ToyMolecule mol;
    build(mol, {{F, -0.5f, 1, 0}, {C, 0, 0, 0}, {C, 1, 0, 0}, {F, 1.5f, -1, 0}, {Cl, -0.5f, -1, 0}},
          {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {1, 4, 1}});
    mol.cisTrans.build(mol, nullptr);
    ASSERT_EQ(2, mol.cisTrans.getParity(1));

    struct Case
    {
        std::vector<int> mapping;
        int expected;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 2},     // identity
        {{4, 1, 2, 3, 0}, 1},     // F0 and Cl4 change their order: the pair is read reversed
        {{-1, 1, 2, 3, 4}, 1},    // only Cl4 kept: it stands on the other side
        {{0, 1, 2, -1, 4}, 0},    // the end loses its only substituent
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, mol.cisTrans.applyMapping(1, c.mapping.data(), true));
}
