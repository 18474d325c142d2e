// Stereo records on query molecules: the MDL parity of a query centre, where a hydrogen
// neighbour without an isotope constraint stands for the plain hydrogen.
#include <gtest/gtest.h>

#include <memory>

#include "molecule/molecule_stereocenters.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using Atom = QueryMolecule::Atom;

    // Each value selects one tree shape in neighbour(), and the parity test pairs it with the
    // parity expected when that atom stands first in the pyramid.
    enum HydrogenKind
    {
        NO_ISOTOPE_CONSTRAINT,
        ISOTOPE_ZERO,
        DEUTERIUM,
        NOT_HYDROGEN
    };

    // The hydrogen leaf is built first and then returned alone or moved into a conjunction with an
    // isotope leaf. For NOT_HYDROGEN it is dropped and a carbon leaf takes its place.
    std::unique_ptr<Atom> neighbour(HydrogenKind kind)
    {
        auto hydrogen = std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 1);
        switch (kind)
        {
        case NO_ISOTOPE_CONSTRAINT:
            return hydrogen;
        case ISOTOPE_ZERO:
            return Atom::und(std::move(hydrogen), std::make_unique<Atom>(QueryMolecule::OP_ATOM_ISOTOPE, 0));
        case DEUTERIUM:
            return Atom::und(std::move(hydrogen), std::make_unique<Atom>(QueryMolecule::OP_ATOM_ISOTOPE, 2));
        case NOT_HYDROGEN:
            break;
        }
        return std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6);
    }
}

TEST(QueryStereo, HydrogenWithoutIsotopeConstraintCountsAsHighestInTheMdlParity)
{
    struct Case
    {
        const char* name;
        HydrogenKind kind;
        int parity;
    };
    // Centre 0 with pyramid [1, 5, 9, 2]; atom 1 is the neighbour under test. As the
    // hydrogen it takes the highest value, [h, 5, 9, 2], an odd permutation; otherwise
    // [1, 5, 9, 2] is even.
    const Case cases[] = {
        {"hydrogen without isotope constraint", NO_ISOTOPE_CONSTRAINT, 2},
        {"hydrogen of isotope 0", ISOTOPE_ZERO, 2},
        {"deuterium", DEUTERIUM, 1},
        {"carbon", NOT_HYDROGEN, 1},
    };
    for (const Case& c : cases)
    {
        QueryMolecule query;
        // Twelve atoms make every index used in the pyramid, up to 9, valid. Only atom 1 varies
        // between cases.
        for (int i = 0; i < 12; i++)
        {
            if (i == 1)
                query.addAtom(neighbour(c.kind));
            else
                query.addAtom(6);
        }
        // [1, 5, 9, 2] has two inversions (5 and 9 before 2), so it is even and gives parity 1.
        // With the first entry ranked highest there are five, which is odd and gives 2.
        const int pyramid[4] = {1, 5, 9, 2};
        query.stereocenters.add(query, 0, MoleculeStereocenters::ATOM_ABS, 0, pyramid);
        EXPECT_EQ(c.parity, MoleculeStereocenters::getMdlParity(query, 0)) << c.name;
    }
}

TEST(QueryStereo, IsotopeConstraintIsReportedOnlyByTheQueryTree)
{
    QueryMolecule query;
    query.addAtom(neighbour(NO_ISOTOPE_CONSTRAINT));
    query.addAtom(neighbour(DEUTERIUM));
    query.addAtom(Atom::oder(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ISOTOPE, 1),
                             std::make_unique<Atom>(QueryMolecule::OP_ATOM_ISOTOPE, 2)));
    EXPECT_FALSE(query.hasAtomIsotopeConstraint(0));
    EXPECT_EQ(-1, query.getAtomIsotope(0));
    EXPECT_TRUE(query.hasAtomIsotopeConstraint(1));
    EXPECT_TRUE(query.hasAtomIsotopeConstraint(2));
    // Two alternative isotopes leave no single value, so the answer is -1, the same as for the
    // unconstrained atom 0. Only hasAtomIsotopeConstraint() tells the two apart.
    EXPECT_EQ(-1, query.getAtomIsotope(2));
}

TEST(QueryStereo, CentreOfOpenElementWithImplicitHydrogenHasNoParity)
{
    QueryMolecule query;
    query.addAtom(Atom::oder(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
                             std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 14)));
    for (int i = 1; i < 10; i++)
        query.addAtom(6);
    // The -1 fills the place of the implicit hydrogen. The centre may be element 6 or 14, and the
    // expected result is 0, no parity.
    const int pyramid[4] = {2, 5, 9, -1};
    query.stereocenters.add(query, 0, MoleculeStereocenters::ATOM_ABS, 0, pyramid);
    EXPECT_EQ(0, MoleculeStereocenters::getMdlParity(query, 0));
}
