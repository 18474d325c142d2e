/*
 * Checks how a molecule's stereocentre store reads centres from wedges and 3D coordinates, writes
 * wedges back, and handles ring axes, Haworth rings, substructure comparison and atom removal.
 * Most tests are tables: a loop builds a small molecule for a row, calls the store and compares
 * the outcome with the row. Atoms and bonds are numbered in the order they are added, so the
 * drawing helpers also fix the indices that the expected pyramids and bond numbers rely on. A
 * pyramid is four neighbour indices with -1 for an absent one. Where the order of its entries may
 * vary, the tests compare parity instead of the literal list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "molecule/haworth_projection_finder.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/stereocenters_options.h"
#include "toy_molecule.h"

using namespace velmor;

namespace
{
    // Turns a throwing call into a comparable string. A call that succeeds yields "(no error)", so
    // rows with and without an expected error can share one comparison. An exception of a type not
    // derived from Exception is not caught here and fails the test.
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

    // Reads exactly four ints, so p must point to a full pyramid, including its -1 entry. The copy
    // allows comparison by value and printing in failure messages.
    std::vector<int> pyramidOf(const int* p)
    {
        return std::vector<int>(p, p + 4);
    }

    // The geometry tests are protected members of the store.
    struct Geometry : MoleculeStereocenters
    {
        using MoleculeStereocenters::_onPlane;
        using MoleculeStereocenters::_removeSymmetricCenters;
        using MoleculeStereocenters::_sign;
        using MoleculeStereocenters::_xyzzy;
    };

    // Angles run counterclockwise from the positive x axis and z stays 0, so polar(90) is (0, 1,
    // 0) up to rounding. Star neighbours therefore lie at distance 1 from their centre.
    Vec3f polar(float degrees, float length = 1)
    {
        const float radians = degrees * 3.14159265f / 180;
        return Vec3f(length * std::cos(radians), length * std::sin(radians), 0);
    }

    // A neighbour of a drawn star: its angle (NAN puts it on the centre), element and the
    // wedge of its bond: 0 none, 1 up, 2 down, 3 either from the centre; -1 and -2 an up
    // or down wedge drawn from the neighbour.
    struct Ray
    {
        float angle;
        int element;
        int direction;
    };

    // Centre atom `first` at `origin`, neighbours first+1.. in order; returns the bonds.
    std::vector<int> drawStar(ToyMolecule& mol, int element, const Vec3f& origin, const std::vector<Ray>& rays)
    {
        const int centre = mol.addAtom(element);
        mol.setAtomXyz(centre, origin);
        std::vector<int> bonds;
        for (const Ray& ray : rays)
        {
            // Ray k becomes atom centre + 1 + k. For a star drawn first, that means atom k + 1 and
            // bond k, which the tables depend on.
            const int atom = mol.addAtom(ray.element);
            mol.setAtomXyz(atom, std::isnan(ray.angle) ? origin : origin + polar(ray.angle));
            // The side a wedge is drawn from is held by the order of the bond's ends, not by the
            // direction value. A negative direction therefore adds the bond from the neighbour to
            // the centre, and the next line stores the plain positive value: -2 becomes direction
            // 2 on a bond that starts at the neighbour.
            const int bond = ray.direction < 0 ? mol.addBond(atom, centre, 1) : mol.addBond(centre, atom, 1);
            mol.setBondDirection(bond, ray.direction < 0 ? -ray.direction : ray.direction);
            bonds.push_back(bond);
        }
        return bonds;
    }

    // Same configuration: the same atoms, related by an even permutation.
    bool sameConfiguration(const int* a, const int* b)
    {
        // positions[i] is the slot in b that holds a[i]; -1 is matched like any other entry. For a
        // = [1, 3, 2, -1] and b = [1, 2, 3, -1] it becomes [0, 2, 1, 3], a single swap, which is
        // odd, so the configurations differ.
        int positions[4];
        for (int i = 0; i < 4; i++)
        {
            positions[i] = -1;
            for (int j = 0; j < 4; j++)
                if (a[i] == b[j])
                    positions[i] = j;
            // An atom of a that b lacks means the two records are about different neighbours, and
            // there is no permutation whose parity could be tested.
            if (positions[i] < 0)
                return false;
        }
        return MoleculeStereocenters::isPyramidMappingRigid(positions);
    }

    // A real pyramid has four entries, so an empty vector cannot be confused with one and the
    // loops can test it with empty().
    const std::vector<int> NO_RECORD = {};
}

// ---------------------------------------------------------------- geometry tests

TEST(StereocenterGeometry, SignXyzzyAndOnPlane)
{
    struct Case
    {
        const char* name;
        std::function<int()> test;
        // Not looked at when error is set, because the call is then expected to throw before it
        // returns a value.
        int expected;
        const char* error;
    };
    const Vec3f east(1, 0, 0), north(0, 1, 0), west(-1, 0, 0), south(0, -1, 0);
    // Three directions taken counterclockwise give sign 1, clockwise -1, and a pair only 2 degrees
    // apart is rejected. For _xyzzy the pair at 30 and 150 degrees encloses north (1) but not
    // south (2); a pair on one straight line gives 4 or 8 depending on the side of the third
    // vector. The last two _onPlane rows hold the same four points with the first two arguments
    // exchanged, which flips the sign from 1 to -1.
    const Case cases[] = {
        {"counterclockwise", [&] { return Geometry::_sign(east, north, west); }, 1, nullptr},
        {"clockwise", [&] { return Geometry::_sign(east, south, west); }, -1, nullptr},
        {"near-parallel pair", [&] { return Geometry::_sign(east, polar(2), north); }, 0,
         "stereocenters: angle between bonds is too small"},
        {"collinear triangle", [&] { return Geometry::_sign(east, west, Vec3f(2, 0, 0) * 0.5f); }, 0,
         "stereocenters: angle between bonds is too small"},
        {"inside the angle", [&] { return Geometry::_xyzzy(polar(30), polar(150), north); }, 1, nullptr},
        {"outside the angle", [&] { return Geometry::_xyzzy(polar(30), polar(150), south); }, 2, nullptr},
        {"on one line, c above", [&] { return Geometry::_xyzzy(east, west, north); }, 4, nullptr},
        {"on one line, c below", [&] { return Geometry::_xyzzy(east, west, south); }, 8, nullptr},
        {"all on one line", [&] { return Geometry::_xyzzy(east, west, Vec3f(2, 0, 0)); }, 0,
         "stereocenters: degenerate case -- bonds overlap"},
        {"flat centre", [&] { return Geometry::_onPlane(east, polar(120), polar(240), Vec3f()); }, 0, nullptr},
        {"coinciding point", [&] { return Geometry::_onPlane(east, north, west, east); }, 0, nullptr},
        {"above the plane",
         [&] { return Geometry::_onPlane(Vec3f(1, 1, 1), Vec3f(1, -1, -1), Vec3f(-1, 1, -1), Vec3f(-1, -1, 1)); }, 1,
         nullptr},
        {"below the plane",
         [&] { return Geometry::_onPlane(Vec3f(1, -1, -1), Vec3f(1, 1, 1), Vec3f(-1, 1, -1), Vec3f(-1, -1, 1)); },
         -1, nullptr},
    };
    for (const Case& c : cases)
    {
        // The call is wrapped in errorOf so that the throw is compared as text; the other branch
        // calls the test directly, and an unexpected exception there fails the whole test.
        if (c.error != nullptr)
            EXPECT_EQ(c.error, errorOf([&] { c.test(); })) << c.name;
        else
            EXPECT_EQ(c.expected, c.test()) << c.name;
    }
}

// ---------------------------------------------------------------- wedge build

TEST(StereocenterBuild, ReadsOneCentreFromWedges)
{
    // One star per row: atom 0 is the centre and the rays become atoms 1, 2, 3 and so on. The
    // pyramid is compared literally, so a row also fixes the order in which the build leaves the
    // entries, not just the configuration.
    struct Case
    {
        const char* name;
        int element;
        int charge;
        std::vector<Ray> rays;
        bool bidirectional;
        int type;
        std::vector<int> pyramid; // NO_RECORD: no record
        const char* error;
    };
    // drawStar puts a neighbour with a NAN angle on the centre itself, which gives a bond of
    // length zero.
    const float SAME = NAN;
    // Neighbours 1, 2, 3 at 0, 120 and 240 degrees with an up wedge on the first read as [1, 3, 2,
    // -1]; a hash in the same place gives [1, 2, 3, -1], one swap away and thus the mirror image.
    // An explicit hydrogen goes to the last slot, as in [2, 4, 3, 1] for hydrogen atom 1. Three up
    // wedges are an error on carbon but are accepted on nitrogen, whose fourth side is a lone
    // pair. An atom that cannot be a centre gives neither a record nor an error.
    const Case cases[] = {
        {"up wedge, counterclockwise", 6, 0, {{0, 6, 1}, {120, 6, 0}, {240, 6, 0}}, false, 4, {1, 3, 2, -1}, nullptr},
        {"hash, counterclockwise", 6, 0, {{0, 6, 2}, {120, 6, 0}, {240, 6, 0}}, false, 4, {1, 2, 3, -1}, nullptr},
        {"T-shape, wedge on an outer bond", 6, 0, {{30, 6, 1}, {150, 6, 0}, {90, 6, 0}}, false, 4, {1, 2, 3, -1},
         nullptr},
        {"T-shape, wedge on the middle bond", 6, 0, {{30, 6, 0}, {150, 6, 0}, {90, 6, 1}}, false, 4, {1, 3, 2, -1},
         nullptr},
        {"four neighbours, one wedge", 6, 0, {{0, 6, 1}, {90, 6, 0}, {180, 6, 0}, {270, 6, 0}}, false, 4,
         {1, 3, 2, 4}, nullptr},
        {"four neighbours, opposite wedges", 6, 0, {{0, 6, 1}, {90, 6, 0}, {180, 6, 1}, {270, 6, 0}}, false, 4,
         {1, 3, 2, 4}, nullptr},
        {"four neighbours, hash beside", 6, 0, {{0, 6, 0}, {90, 6, 2}, {180, 6, 0}, {270, 6, 0}}, false, 4,
         {1, 3, 2, 4}, nullptr},
        {"four neighbours, one hash", 6, 0, {{0, 6, 2}, {90, 6, 0}, {180, 6, 0}, {270, 6, 0}}, false, 4,
         {1, 2, 3, 4}, nullptr},
        {"hydrogen ranks last", 6, 0, {{0, 1, 0}, {90, 6, 1}, {180, 6, 0}, {270, 6, 0}}, false, 4, {2, 4, 3, 1},
         nullptr},
        {"lone-pair nitrogen, all up", 7, 0, {{0, 6, 1}, {120, 6, 1}, {240, 6, 1}}, false, 4, {1, 3, 2, -1},
         nullptr},
        {"either bond, no geometry read", 6, 0, {{0, 6, 3}, {0, 6, 0}, {0, 6, 0}}, false, 1, {1, 2, 3, -1},
         nullptr},
        {"no wedge", 6, 0, {{0, 6, 0}, {120, 6, 0}, {240, 6, 0}}, false, 0, NO_RECORD, nullptr},
        {"wedge from the neighbour, one pass", 6, 0, {{0, 6, -1}, {120, 6, 0}, {240, 6, 0}}, false, 0, NO_RECORD,
         nullptr},
        {"wedge from the neighbour, bidirectional", 6, 0, {{0, 6, -1}, {120, 6, 0}, {240, 6, 0}}, true, 4,
         {1, 2, 3, -1}, nullptr},
        {"not a possible centre", 8, 0, {{0, 6, 1}, {120, 6, 0}, {240, 6, 0}}, false, 0, NO_RECORD, nullptr},
        {"opposite bonds mismatch", 6, 0, {{0, 6, 1}, {90, 6, 0}, {180, 6, 2}, {270, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: stereo types of the opposite bonds mismatch near atom 0"},
        {"side bonds match", 6, 0, {{0, 6, 1}, {90, 6, 1}, {180, 6, 0}, {270, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: stereo types of non-opposite bonds match near atom 0"},
        {"two hydrogens", 6, 0, {{0, 1, 0}, {90, 1, 0}, {180, 6, 1}, {270, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: 2 hydrogens near stereocenter 0"},
        {"zero bond length, four", 6, 0, {{0, 6, 1}, {SAME, 6, 0}, {180, 6, 0}, {270, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: zero bond length near atom 0"},
        {"all up", 6, 0, {{0, 6, 1}, {120, 6, 1}, {240, 6, 1}}, false, 0, NO_RECORD,
         "stereocenters: all 3 bonds up near stereoatom 0"},
        {"all down", 6, 0, {{0, 6, 2}, {120, 6, 2}, {240, 6, 2}}, false, 0, NO_RECORD,
         "stereocenters: all 3 bonds down near stereoatom 0"},
        {"up and down", 6, 0, {{0, 6, 1}, {120, 6, 2}, {240, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: one bond up, one bond down -- indefinite case near atom 0"},
        {"pivot and side alike", 6, 0, {{30, 6, 1}, {150, 6, 0}, {90, 6, 1}}, false, 0, NO_RECORD,
         "stereocenters: directions of neighbor stereo bonds match near atom 0"},
        {"plain pivot, sides differ", 6, 0, {{30, 6, 1}, {150, 6, 2}, {90, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: directions of opposite stereo bonds do not match near atom 0"},
        {"explicit hydrogen beside the implicit one", 6, 0, {{0, 6, 1}, {120, 6, 0}, {240, 1, 0}}, false, 0,
         NO_RECORD, "stereocenters: have hydrogen(s) besides implicit hydrogen near stereocenter 0"},
        // With three neighbours the pivot search meets the zero vector first.
        {"zero bond length, three", 6, 0, {{0, 6, 1}, {SAME, 6, 0}, {240, 6, 0}}, false, 0, NO_RECORD,
         "stereocenters: degenerate case -- bonds overlap"},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        drawStar(mol, c.element, Vec3f(), c.rays);
        mol.setCharge(0, c.charge);
        StereocentersOptions options;
        options.bidirectional_mode = c.bidirectional;
        // One slot per bond index, all 0 at first; the build sets a slot to 1 for a bond whose
        // direction it could account for. It has to be sized after the drawing is complete.
        std::vector<int> sensible(mol.edgeEnd(), 0);
        const std::string error =
            errorOf([&] { mol.stereocenters.buildFromBonds(mol, options, sensible.data()); });
        EXPECT_EQ(c.error != nullptr ? c.error : "(no error)", error) << c.name;
        // Rows that expect an error carry NO_RECORD too, so this also checks that a failed build
        // leaves no record for atom 0.
        if (c.pyramid.empty())
        {
            EXPECT_FALSE(mol.stereocenters.exists(0)) << c.name;
            continue;
        }
        // The getters below need a record, so the test stops here instead of going on without one.
        // The remaining rows are then not run.
        ASSERT_TRUE(mol.stereocenters.exists(0)) << c.name;
        EXPECT_EQ(c.type, mol.stereocenters.getType(0)) << c.name;
        // The wedge build puts its centres in group 1, whereas the 3D build further down gives
        // group 0.
        EXPECT_EQ(1, mol.stereocenters.getGroup(0)) << c.name;
        EXPECT_EQ(c.pyramid, pyramidOf(mol.stereocenters.getPyramid(0))) << c.name;
        // Every directed bond of the centre was accounted for.
        for (size_t k = 0; k < c.rays.size(); k++)
        {
            // Directions 1, 2 and 3 from the centre count, the either bond included. A wedge drawn
            // from the neighbour counts only in bidirectional mode, matching the rows that expect
            // no record for it in one pass.
            const bool accounted = c.rays[k].direction > 0 || (c.rays[k].direction < 0 && c.bidirectional);
            if (accounted)
            {
                // Bond k belongs to ray k because drawStar adds one bond per ray in order. Slots
                // of bonds without a direction are not checked.
                EXPECT_EQ(1, sensible[k]) << c.name << " bond " << k;
            }
        }
    }
}

TEST(StereocenterBuild, IgnoreErrorsKeepsTheOtherCentres)
{
    ToyMolecule mol;
    // This star takes atoms 0 to 3 and fails, since all three bonds of a carbon are up. The next
    // star is therefore centred on atom 4, the index expected in the second row.
    drawStar(mol, 6, Vec3f(), {{0, 6, 1}, {120, 6, 1}, {240, 6, 1}});
    drawStar(mol, 6, Vec3f(10, 0, 0), {{0, 6, 1}, {120, 6, 0}, {240, 6, 0}});
    struct Case
    {
        bool ignore;
        const char* error;
        std::vector<int> centres;
    };
    // Without ignore_errors the failure leaves the store empty, even though the second star is
    // readable. With it, the bad centre is passed over and the good one is still recorded.
    const Case cases[] = {
        {false, "stereocenters: all 3 bonds up near stereoatom 0", {}},
        {true, "(no error)", {4}},
    };
    for (const Case& c : cases)
    {
        // Both rows share one molecule, so records from the earlier row must go before the next
        // build.
        mol.stereocenters.clear();
        StereocentersOptions options;
        options.ignore_errors = c.ignore;
        // The null last argument shows that a caller may leave out the array of accounted bonds.
        EXPECT_EQ(c.error, errorOf([&] { mol.stereocenters.buildFromBonds(mol, options, nullptr); }));
        std::vector<int> centres;
        // The iteration runs over the store's own positions, which getAtomIndex turns into atom
        // indices.
        for (int i = mol.stereocenters.begin(); i != mol.stereocenters.end(); i = mol.stereocenters.next(i))
            centres.push_back(mol.stereocenters.getAtomIndex(i));
        EXPECT_EQ(c.centres, centres) << c.ignore;
    }
}

TEST(StereocenterBuild, OptionsStartAndResetToFalse)
{
    StereocentersOptions options;
    // One flag left true makes the whole expression true, so a single check covers the three
    // flags.
    EXPECT_FALSE(options.ignore_errors || options.bidirectional_mode || options.detect_haworth_projection);
    options.ignore_errors = options.bidirectional_mode = options.detect_haworth_projection = true;
    StereocentersOptions copy;
    // The copy is constructed first and assigned afterwards, so this goes through the assignment
    // operator and not the copy constructor.
    copy = options;
    EXPECT_TRUE(copy.ignore_errors && copy.bidirectional_mode && copy.detect_haworth_projection);
    options.reset();
    EXPECT_FALSE(options.ignore_errors || options.bidirectional_mode || options.detect_haworth_projection);
}

// ---------------------------------------------------------------- wedge marking

// A mark reads back as the record it was made for. Where the bond the passes would mark
// leaves the centre unclear in the drawing (the two other neighbours of a three-neighbour
// centre in one line through it, or the three other neighbours of a four-neighbour centre
// all on one side of it), the passes take the next bond that leaves it clear.
TEST(StereocenterMarking, MarkedBondsReadBackToTheSameRecord)
{
    // Each row is a round trip: a record is written to a drawing as a wedge, deleted, and read
    // back from the drawing.
    struct Case
    {
        const char* name;
        std::vector<float> angles;
        std::vector<int> pyramid;
        // The neighbour whose bond carries the mark; 0: not asked.
        int markedNeighbour = 0;
    };
    // With neighbours at 0, 180 and 90 degrees and record [1, 2, 3, -1], a mark on neighbour 3
    // would leave 1 and 2 in a straight line, so neighbour 1 is marked. An angle of 172 degrees is
    // still treated as a line. With four at 0, 60, 120 and 240, a mark on neighbour 4 would leave
    // the other three within 120 degrees of each other, so the mark again moves to the first
    // entry. In both mirrored rows the first entry is 2, and the mark follows it.
    const Case cases[] = {
        {"three, counterclockwise record", {0, 120, 240}, {1, 3, 2, -1}},
        {"three, clockwise record", {0, 120, 240}, {1, 2, 3, -1}},
        {"three, T-shape", {30, 150, 90}, {1, 2, 3, -1}},
        {"three, T-shape mirrored", {30, 150, 90}, {2, 1, 3, -1}},
        {"three, T-shape rotated", {90, 30, 150}, {1, 2, 3, -1}},
        {"three, T-shape rotated mirrored", {90, 30, 150}, {1, 3, 2, -1}},
        {"four, cross", {0, 90, 180, 270}, {1, 2, 3, 4}},
        {"four, cross mirrored", {0, 90, 180, 270}, {2, 1, 3, 4}},
        {"four, skewed", {10, 80, 200, 300}, {1, 2, 3, 4}},
        {"four, skewed mirrored", {10, 80, 200, 300}, {1, 2, 4, 3}},
        {"three, the other two in one line", {0, 180, 90}, {1, 2, 3, -1}, 1},
        {"three, the other two in one line, mirrored", {0, 180, 90}, {2, 1, 3, -1}, 2},
        {"three, nearly in one line", {0, 172, 90}, {1, 2, 3, -1}, 1},
        {"four, the other three on one side", {0, 60, 120, 240}, {1, 2, 3, 4}, 1},
        {"four, the other three on one side, mirrored", {0, 60, 120, 240}, {2, 1, 3, 4}, 2},
        {"three, clear as the passes choose", {0, 120, 240}, {1, 3, 2, -1}, 2},
        {"four, clear as the passes choose", {0, 90, 180, 270}, {1, 2, 3, 4}, 4},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        std::vector<Ray> rays;
        for (float angle : c.angles)
            rays.push_back({angle, 6, 0});
        drawStar(mol, 6, Vec3f(), rays);
        // Puts the record in by hand as type 4, group 1, on a star that has no wedges yet, so each
        // direction found afterwards comes from markBonds.
        mol.stereocenters.add(mol, 0, 4, 1, c.pyramid.data());
        mol.stereocenters.markBonds(mol);
        int marked = 0;
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
            if (mol.getBondDirection(bond) != 0)
            {
                marked++;
                // The mark has to start at the centre: the read-back below runs in one pass, which
                // takes no notice of wedges drawn from a neighbour.
                EXPECT_EQ(0, mol.getEdge(bond).beg) << c.name;
                if (c.markedNeighbour != 0)
                {
                    EXPECT_EQ(c.markedNeighbour, mol.getEdge(bond).end) << c.name;
                }
            }
        // One mark is enough to fix the configuration; a second would mean that the passes went on
        // after succeeding.
        EXPECT_EQ(1, marked) << c.name;

        // With the record gone, just the coordinates and the mark can carry the configuration into
        // the rebuild.
        mol.stereocenters.clear();
        StereocentersOptions options;
        mol.stereocenters.buildFromBonds(mol, options, nullptr);
        ASSERT_TRUE(mol.stereocenters.exists(0)) << c.name;
        // The rebuild may list the same configuration in another order. For instance [2, 1, 3, -1]
        // and [1, 3, 2, -1] differ by a cycle of three entries, which is even, so they count as
        // equal.
        EXPECT_TRUE(sameConfiguration(c.pyramid.data(), mol.stereocenters.getPyramid(0)))
            << c.name << ": read back " << ::testing::PrintToString(pyramidOf(mol.stereocenters.getPyramid(0)));
    }
}

TEST(StereocenterMarking, ChoosesTheBondAndTheMark)
{
    struct Case
    {
        const char* name;
        int type;
        // False moves all atoms to one point after the star is drawn, which stands for a molecule
        // without coordinates.
        bool coordinates;
        bool ringNeighbour; // atom 2 gets a further neighbour, so it is not terminal
        int expectedBond;
        int expectedDirection;
    };
    // Star 0 with neighbours 1, 2, 3 at 0, 120, 240 degrees and record [1, 3, 2, -1].
    const Case cases[] = {
        {"terminal last entry, up", 4, true, false, 1, 1},
        {"any centre gets either on its last neighbour", 1, true, false, 2, 3},
        {"no coordinates, nothing stored", 4, false, false, 1, 0},
        {"non-terminal last entry skipped in pass 1", 4, true, true, 0, 1},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        drawStar(mol, 6, Vec3f(), {{0, 6, 0}, {120, 6, 0}, {240, 6, 0}});
        if (c.ringNeighbour)
        {
            // The extra atom becomes atom 4 on bond 3, so the indices of the star's own bonds 0 to
            // 2 stay as the table has them.
            const int extra = mol.addAtom(6);
            mol.setAtomXyz(extra, polar(120, 2));
            mol.addBond(2, extra, 1);
        }
        if (!c.coordinates)
            for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
                mol.setAtomXyz(atom, Vec3f());
        const int pyramid[4] = {1, 3, 2, -1};
        mol.stereocenters.add(mol, 0, c.type, 1, pyramid);
        // Marks the one centre at atom 0, in contrast to markBonds, which goes through the whole
        // store.
        mol.stereocenters.markBond(mol, 0);
        for (int bond = 0; bond < 3; bond++)
            EXPECT_EQ(bond == c.expectedBond ? c.expectedDirection : 0, mol.getBondDirection(bond))
                << c.name << " bond " << bond;
    }
}

TEST(StereocenterMarking, FailuresAndClearedWedges)
{
    // Every bond carries a wedge drawn from the neighbour: nothing is left to mark.
    ToyMolecule mol;
    drawStar(mol, 6, Vec3f(), {{0, 6, -1}, {120, 6, -2}, {240, 6, -1}});
    const int pyramid[4] = {1, 2, 3, -1};
    mol.stereocenters.add(mol, 0, 4, 1, pyramid);
    // A bond that already carries a wedge from its other end is not available to this centre, and
    // with all three taken the call throws instead of overwriting one.
    EXPECT_EQ("stereocenters: no bond can be marked", errorOf([&] { mol.stereocenters.markBond(mol, 0); }));

    // A neighbour on the centre: the wedges starting at the centre are cleared first.
    ToyMolecule flat;
    // Atom 3 lies on the centre while the others do not, so the molecule has coordinates but one
    // unusable bond. That is an error, unlike the case where all atoms share one point, which is
    // passed over quietly.
    drawStar(flat, 6, Vec3f(), {{0, 6, 0}, {120, 6, 2}, {NAN, 6, 0}});
    flat.stereocenters.add(flat, 0, 4, 1, pyramid);
    EXPECT_EQ("stereocenters: zero bond length", errorOf([&] { flat.stereocenters.markBond(flat, 0); }));
    // The old hash on bond 1 is gone although the call threw, so a caller that catches the error
    // must not expect the earlier wedges to be intact.
    EXPECT_EQ(0, flat.getBondDirection(1));
}

TEST(StereocenterMarking, MarkedBondIsTurnedToStartAtTheCentre)
{
    ToyMolecule mol;
    mol.addAtom(6);
    for (float angle : {0.f, 120.f, 240.f})
    {
        const int atom = mol.addAtom(6);
        mol.setAtomXyz(atom, polar(angle));
        // Each bond starts at the neighbour and has no direction, the opposite of what a mark at
        // the centre needs.
        mol.addBond(atom, 0, 1);
    }
    const int pyramid[4] = {1, 3, 2, -1};
    mol.stereocenters.add(mol, 0, 4, 1, pyramid);
    mol.stereocenters.markBonds(mol);
    // Bond 1 leads to atom 2, the last real entry of the record. The ends must have been
    // exchanged, because a wedge starting at atom 2 would not describe the centre.
    EXPECT_EQ(0, mol.getEdge(1).beg);
    // Reads the direction as seen from atom 0 towards atom 2, which is up, as for the same star
    // and record in the table test above.
    EXPECT_EQ(1, mol.getBondDirection2(0, 2));
}

// ---------------------------------------------------------------- atropisomers

namespace
{
    // A six-membered ring of alternating single and double bonds centred at c; returns
    // its atoms in ring order, the first at angle `start`.
    std::vector<int> drawBenzene(ToyMolecule& mol, const Vec3f& c, float start)
    {
        std::vector<int> atoms;
        for (int k = 0; k < 6; k++)
        {
            const int atom = mol.addAtom(6);
            // The ring has radius 1, and corners 60 degrees apart on it are also 1 apart, so its
            // bonds are as long as those of a star.
            mol.setAtomXyz(atom, c + polar(start + 60 * k));
            atoms.push_back(atom);
        }
        // Bond k joins corners k and k + 1, double for even k. The remainder closes the ring with
        // a single bond from corner 5 to corner 0, so the alternation holds all the way round.
        for (int k = 0; k < 6; k++)
            mol.addBond(atoms[k], atoms[(k + 1) % 6], k % 2 == 0 ? 2 : 1);
        return atoms;
    }
}

TEST(StereocenterAtropisomers, FindsAxesAndTheirWedges)
{
    struct Case
    {
        const char* name;
        // A double bond between the rings is not accepted as an axis, which the second row checks.
        int axisOrder;
        bool secondRing;
        bool wedgeOnSecondRing;
        bool expectCentre;
    };
    // The three rows differ in the axis order and in what sits at its far end. An axis is
    // recognised just for a single bond with a ring on both sides.
    const Case cases[] = {
        {"biphenyl with a ring wedge", 1, true, false, true},
        {"double axis bond", 2, true, false, false},
        {"axis to a chain atom", 1, false, false, false},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        // Corner 0 lies at (1, 0, 0), facing the other end of the axis.
        const std::vector<int> a = drawBenzene(mol, Vec3f(), 0);
        int other;
        if (c.secondRing)
            other = drawBenzene(mol, Vec3f(3, 0, 0), 180)[0];
        else
        {
            other = mol.addAtom(6);
            mol.setAtomXyz(other, Vec3f(2, 0, 0));
        }
        const int axis = mol.addBond(a[0], other, c.axisOrder);
        // Ring bond a0-a1 wedged from the axis atom.
        const int wedge = mol.findEdgeIndex(a[0], a[1]);
        // The wedge must start at the axis atom to be read as belonging to it, so the ends are set
        // before the direction is stored.
        if (mol.getEdge(wedge).beg != a[0])
            mol.swapEdgeEnds(wedge);
        mol.setBondDirection(wedge, 1);

        int found = -1;
        // The call also hands back the index of the axis bond through its last argument, which is
        // compared below for the row that has an axis.
        EXPECT_EQ(c.expectCentre, mol.stereocenters.isPossibleAtropocenter(mol, a[0], found)) << c.name;
        std::vector<int> sensible(mol.edgeEnd(), 0);
        StereocentersOptions options;
        mol.stereocenters.buildFromBonds(mol, options, sensible.data());
        // The wedge is present in the negative rows too, so it is the lack of an axis, not of a
        // wedge, that leaves a0 without a record.
        EXPECT_EQ(c.expectCentre, mol.stereocenters.exists(a[0])) << c.name;
        if (!c.expectCentre)
            continue;
        EXPECT_EQ(axis, found);
        EXPECT_TRUE(mol.stereocenters.isAtropisomeric(a[0]));
        // The two kinds exclude each other for this record, so code that handles pyramids must not
        // take an axis centre for a tetrahedral one.
        EXPECT_FALSE(mol.stereocenters.isTetrahydral(a[0]));
        EXPECT_TRUE(mol.stereocenters.hasAtropoStereoBonds(mol, a[0]));
        EXPECT_EQ(1, sensible[wedge]);

        // Marking writes the ring wedge back.
        mol.clearBondDirections();
        mol.stereocenters.markBonds(mol);
        EXPECT_EQ(1, mol.getBondDirection(wedge));
    }
}

TEST(StereocenterAtropisomers, TwoAxesOnOneRingShareItsWedgesOnce)
{
    // Terphenyl: the middle ring carries both axes and one wedge at each axis atom.
    ToyMolecule mol;
    const std::vector<int> middle = drawBenzene(mol, Vec3f(), 0);
    // Started at 0 degrees around x = -3, this ring faces the middle one with its corner at (-2,
    // 0, 0), opposite corner 3 at (-1, 0, 0). The right ring mirrors this at x = 2.
    const int left = drawBenzene(mol, Vec3f(-3, 0, 0), 0)[0];
    const int right = drawBenzene(mol, Vec3f(3, 0, 0), 180)[0];
    mol.addBond(middle[3], left, 1);
    mol.addBond(middle[0], right, 1);
    int wedges[2] = {mol.findEdgeIndex(middle[0], middle[1]), mol.findEdgeIndex(middle[3], middle[4])};
    // Each wedge has to start at its own axis atom: corner 0 for the right axis, corner 3 for the
    // left.
    const int from[2] = {middle[0], middle[3]};
    for (int k = 0; k < 2; k++)
    {
        if (mol.getEdge(wedges[k]).beg != from[k])
            mol.swapEdgeEnds(wedges[k]);
        mol.setBondDirection(wedges[k], 1);
    }
    StereocentersOptions options;
    std::vector<int> sensible(mol.edgeEnd(), 0);
    mol.stereocenters.buildFromBonds(mol, options, sensible.data());
    // The first centre collects both ring wedges; the second finds none left and goes.
    EXPECT_TRUE(mol.stereocenters.exists(middle[0]));
    EXPECT_FALSE(mol.stereocenters.exists(middle[3]));
    EXPECT_TRUE(mol.stereocenters.hasAtropoStereoBonds(mol, middle[0]));
    EXPECT_EQ(1, sensible[wedges[0]]);
    // The left wedge counts as accounted for even though the centre at its own axis atom was
    // dropped, because the surviving centre took it over.
    EXPECT_EQ(1, sensible[wedges[1]]);
}

TEST(StereocenterAtropisomers, HasRingWalksUnvisitedBonds)
{
    ToyMolecule mol;
    const std::vector<int> ring = drawBenzene(mol, Vec3f(), 0);
    const int chain1 = mol.addAtom(6);
    const int chain2 = mol.addAtom(6);
    const int toRing = mol.addBond(chain1, ring[0], 1);
    mol.addBond(chain2, chain1, 1);
    std::unordered_set<int> visited;
    // The walk goes from chain2 over chain1 into the ring, although the starting atom is not in a
    // ring itself.
    EXPECT_TRUE(mol.stereocenters.hasRing(mol, chain2, visited));
    // The set holds bond indices, not atoms. With the bond into the ring entered beforehand, the
    // walk from chain2 ends at chain1 and finds no ring. A new set is used because the first one
    // has already been passed to a walk.
    std::unordered_set<int> blocked = {toRing};
    EXPECT_FALSE(mol.stereocenters.hasRing(mol, chain2, blocked));
}

// ---------------------------------------------------------------- Haworth projections

namespace
{
    // A pyranose ring drawn as a Haworth projection: corners at the far left and right,
    // the front edge below. Ring atoms 0-5: C1 (right corner), C2, C3 (front), C4 (left
    // corner), C5 (back), O (back). Substituents follow as (ring atom, dx, dy).
    struct Substituent
    {
        int ring;
        float dx;
        float dy;
    };

    // Ring atoms take indices 0 to n - 1 in the given order, and ring bond k joins k to k + 1,
    // wrapping at the end. Substituents, all oxygens, follow from atom n and bond n. The elements
    // list must be at least as long as the ring.
    void drawHaworth(ToyMolecule& mol, const std::vector<Vec3f>& ring, const std::vector<int>& elements,
                     const std::vector<Substituent>& substituents)
    {
        for (size_t k = 0; k < ring.size(); k++)
        {
            const int atom = mol.addAtom(elements[k]);
            mol.setAtomXyz(atom, ring[k]);
        }
        for (size_t k = 0; k < ring.size(); k++)
            mol.addBond(static_cast<int>(k), static_cast<int>((k + 1) % ring.size()), 1);
        for (const Substituent& s : substituents)
        {
            const int atom = mol.addAtom(8);
            // The offset is relative to the ring atom, so dx = 0 draws a vertical bond, up for
            // positive dy.
            mol.setAtomXyz(atom, ring[s.ring] + Vec3f(s.dx, s.dy, 0));
            mol.addBond(s.ring, atom, 1);
        }
    }

    // The front bond between atoms 1 and 2 is horizontal at y = -0.5 and the back bond between 4
    // and 5 at y = 1, while the corners 0 and 3 lie at y = 0.
    const std::vector<Vec3f> HAWORTH_RING = {Vec3f(2, 0, 0),  Vec3f(1, -0.5f, 0), Vec3f(-1, -0.5f, 0),
                                             Vec3f(-2, 0, 0), Vec3f(-1, 1, 0),     Vec3f(1, 1, 0)};
    const std::vector<int> PYRANOSE = {6, 6, 6, 6, 6, 8};
    // C1 down, C2 down, C3 up, C4 up, C5 up: substituent atoms 6-10.
    const std::vector<Substituent> SUBSTITUENTS = {{0, 0, -1}, {1, 0, -1}, {2, 0, 0.7f}, {3, 0, 1}, {4, 0, 1}};
}

TEST(HaworthProjection, RecognisesFlattenedRings)
{
    std::vector<Vec3f> hexagon;
    for (int k = 0; k < 6; k++)
        hexagon.push_back(polar(60.f * k, 1.5f));
    // These substituents continue the lines from the ring's centre. On a regular hexagon they
    // point along 0, 60, 120, 180 and 240 degrees, so none of them is vertical.
    std::vector<Substituent> radial;
    for (int k = 0; k < 5; k++)
        radial.push_back({k, polar(60.f * k).x, polar(60.f * k).y});
    std::vector<Vec3f> heptagon = HAWORTH_RING;
    // The extra corner goes between C5 and the oxygen, which moves the oxygen to index 6. Corners
    // 0 to 4 keep their numbers, so the same substituent list still fits.
    heptagon.insert(heptagon.begin() + 5, Vec3f(0, 1.2f, 0));

    struct Case
    {
        const char* name;
        std::vector<Vec3f> ring;
        std::vector<int> elements;
        std::vector<Substituent> substituents;
        bool recognised;
    };
    // The rejected rows each depart from the first in one respect: ring shape with matching
    // substituents, two groups on the same side of C1, ring size, or just two vertical
    // substituents.
    const Case cases[] = {
        {"Haworth pyranose", HAWORTH_RING, PYRANOSE, SUBSTITUENTS, true},
        {"regular hexagon with radial substituents", hexagon, PYRANOSE, radial, false},
        {"two substituents up at one carbon", HAWORTH_RING, PYRANOSE,
         {{0, 0, 1}, {0, 0.5f, 1}, {1, 0, -1}, {2, 0, 0.7f}, {4, 0, 1}}, false},
        {"seven-membered ring", heptagon, {6, 6, 6, 6, 6, 6, 8}, SUBSTITUENTS, false},
        {"too few vertical substituents", HAWORTH_RING, PYRANOSE, {{1, 0, -1}, {2, 0, 0.7f}}, false},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        drawHaworth(mol, c.ring, c.elements, c.substituents);
        HaworthProjectionFinder finder(mol);
        finder.find();
        // The ring is taken or refused as a whole, so its atoms must agree with each other. The
        // bond loop below goes further and expects the bonds to the substituents to be masked
        // along with the ring.
        for (int atom = 0; atom < static_cast<int>(c.ring.size()); atom++)
            EXPECT_EQ(c.recognised, finder.getAtomsMask()[atom]) << c.name << " atom " << atom;
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
            EXPECT_EQ(c.recognised, finder.getBondsMask()[bond]) << c.name << " bond " << bond;
        // find() only fills the masks; records are added by findAndAddStereocenters or by a build
        // with the detection switched on.
        EXPECT_EQ(0, mol.stereocenters.size()) << c.name;
    }
}

TEST(HaworthProjection, AddsRingCentres)
{
    ToyMolecule mol;
    drawHaworth(mol, HAWORTH_RING, PYRANOSE, SUBSTITUENTS);
    StereocentersOptions options;
    // The drawing has no wedges, so the records checked below can come only from the ring
    // detection that this option turns on.
    options.detect_haworth_projection = true;
    mol.stereocenters.buildFromBonds(mol, options, nullptr);

    // The leftmost vertex is C4 (3); C5 (4) after it lies above C3 (2) before it, so the
    // pyramids are [prev, up, next, down] with the absent side rotated to slot 3.
    struct Case
    {
        int atom;
        std::vector<int> pyramid;
    };
    // The substituent on ring atom k is atom 6 + k. C1 has previous 5, nothing up, next 1 and down
    // 6; moving the entries two places gives [1, 6, 5, -] with the gap last. A shift by two is an
    // even permutation and keeps the configuration, whereas a shift by one place is odd and would
    // invert it.
    const Case cases[] = {
        {0, {1, 6, 5, -1}}, // [5, -, 1, 6]: two rotations
        {1, {2, 7, 0, -1}}, // [0, -, 2, 7]
        {2, {1, 8, 3, -1}}, // [1, 8, 3, -]
        {3, {2, 9, 4, -1}},
        {4, {3, 10, 5, -1}},
    };
    // C1 to C5 each get a record, and with the count fixed at five no other atom can have one.
    EXPECT_EQ(5, mol.stereocenters.size());
    EXPECT_FALSE(mol.stereocenters.exists(5)); // the ring oxygen
    for (const Case& c : cases)
    {
        ASSERT_TRUE(mol.stereocenters.exists(c.atom)) << c.atom;
        EXPECT_EQ(4, mol.stereocenters.getType(c.atom));
        EXPECT_EQ(1, mol.stereocenters.getGroup(c.atom));
        // The SSSR may walk the ring either way round; the configuration is the same.
        EXPECT_TRUE(sameConfiguration(c.pyramid.data(), mol.stereocenters.getPyramid(c.atom)))
            << c.atom << ": " << ::testing::PrintToString(pyramidOf(mol.stereocenters.getPyramid(c.atom)));
    }
}

TEST(HaworthProjection, RingOrderAlongTheFrontRotatesThePyramid)
{
    // The same ring numbered the other way round: c - d < 0 at the leftmost vertex.
    std::vector<Vec3f> ring = {HAWORTH_RING[0], HAWORTH_RING[5], HAWORTH_RING[4],
                               HAWORTH_RING[3], HAWORTH_RING[2], HAWORTH_RING[1]};
    ToyMolecule mol;
    drawHaworth(mol, ring, {6, 8, 6, 6, 6, 6}, {{4, 0, 0.7f}, {5, 0, -1}, {0, 0, -1}, {3, 0, 1}});
    HaworthProjectionFinder finder(mol);
    finder.findAndAddStereocenters();
    // Atom 4 (C3, up substituent 6): [prev 3, up 6, -1, next 5] rotated three times and
    // swapped gives [prev, next, up, -1].
    ASSERT_TRUE(mol.stereocenters.exists(4));
    // In this numbering the record [C2, up, C4, -] from the previous test reads [5, 6, 3, -1].
    // Turning its first three entries gives [3, 5, 6, -1], an even change, so the result does not
    // depend on the direction of numbering.
    const int expected[4] = {3, 5, 6, -1};
    EXPECT_TRUE(sameConfiguration(expected, mol.stereocenters.getPyramid(4)))
        << ::testing::PrintToString(pyramidOf(mol.stereocenters.getPyramid(4)));
}

TEST(HaworthProjection, BoldFrontNeedsFewerVerticalBonds)
{
    // Only two vertical substituents, but the front edge C2-C3 is drawn bold between
    // wedges from C1 and from C4.
    ToyMolecule mol;
    // The same two substituents were too few in the table above; the wedges added next are what
    // makes this ring acceptable.
    drawHaworth(mol, HAWORTH_RING, PYRANOSE, {{1, 0, -1}, {2, 0, 0.7f}});
    mol.setBondDirection(mol.findEdgeIndex(0, 1), 1);
    const int c3c4 = mol.findEdgeIndex(2, 3);
    // The bond was drawn from C3 to C4. Its ends are exchanged so that the wedge starts at C4 and
    // widens towards the front edge, like the one from C1 on the other side.
    mol.swapEdgeEnds(c3c4);
    mol.setBondDirection(c3c4, 1);
    ASSERT_EQ(3, mol.getEdge(c3c4).beg);

    HaworthProjectionFinder finder(mol);
    finder.find();
    EXPECT_TRUE(finder.getAtomsMask()[0]);
    // The front bond has no direction of its own; it counts as bold because of the two wedges that
    // meet it. The wedge bond checked next is not bold itself.
    EXPECT_TRUE(finder.isBoldBond(mol.findEdgeIndex(1, 2)));
    EXPECT_FALSE(finder.isBoldBond(mol.findEdgeIndex(0, 1)));

    // The wedge build skips the masked atoms and accounts for the masked wedges.
    StereocentersOptions options;
    options.detect_haworth_projection = true;
    std::vector<int> sensible(mol.edgeEnd(), 0);
    mol.stereocenters.buildFromBonds(mol, options, sensible.data());
    // Without this, wedges that merely show the ring's perspective would be left over as
    // directions no centre explains.
    EXPECT_EQ(1, sensible[c3c4]);
    EXPECT_EQ(1, sensible[mol.findEdgeIndex(0, 1)]);
}

TEST(HaworthProjection, WithoutCoordinatesNothingIsMasked)
{
    ToyMolecule mol;
    drawHaworth(mol, std::vector<Vec3f>(6), PYRANOSE, SUBSTITUENTS);
    for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        mol.setAtomXyz(atom, Vec3f());
    HaworthProjectionFinder finder(mol);
    finder.findAndAddStereocenters();
    for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        EXPECT_FALSE(finder.getAtomsMask()[atom]);
    EXPECT_EQ(0, mol.stereocenters.size());
}

// ---------------------------------------------------------------- 3D build

namespace
{
    // Centre 0 at the origin with neighbours at tetrahedral corners; each neighbour may
    // carry a chain of further carbons pointing outward.
    void drawTetrahedral(BaseMolecule& mol, const std::vector<int>& elements, const std::vector<int>& chainLengths)
    {
        // Alternate corners of a cube, which are the directions of a regular tetrahedron. With
        // three elements the last corner stays empty and the centre has an implicit hydrogen
        // there.
        const Vec3f corners[4] = {Vec3f(1, 1, 1), Vec3f(1, -1, -1), Vec3f(-1, 1, -1), Vec3f(-1, -1, 1)};
        mol.addAtom(6);
        // A chain is added directly after its neighbour, so chains shift the later indices:
        // elements 8, 6, 6 with chains 0, 1, 2 give neighbours 1, 2 and 4.
        for (size_t k = 0; k < elements.size(); k++)
        {
            int previous = mol.addAtom(elements[k]);
            mol.setAtomXyz(previous, corners[k]);
            mol.addBond(0, previous, 1);
            // The length counts the carbons after the neighbour, so a carbon with length 1 is an
            // ethyl group. Step 1 lies at twice the corner's vector, on a straight line outwards.
            for (int step = 1; step <= chainLengths[k]; step++)
            {
                const int atom = mol.addAtom(6);
                mol.setAtomXyz(atom, corners[k] * static_cast<float>(step + 1));
                mol.addBond(previous, atom, 1);
                previous = atom;
            }
        }
    }
}

TEST(StereocenterBuild3d, ReadsAndPrunesCentres)
{
    struct Case
    {
        const char* name;
        std::vector<int> elements;
        std::vector<int> chains;
        std::vector<int> pyramid;
    };
    // Two equal branches can be exchanged without changing the molecule, which removes the centre.
    // Ethyl and propyl begin alike but differ further out, so comparing the direct neighbours
    // alone would not be enough.
    const Case cases[] = {
        {"four different neighbours", {6, 7, 8, 9}, {0, 0, 0, 0}, {1, 3, 2, 4}},
        {"implicit hydrogen, three different", {6, 7, 8}, {0, 0, 0}, {1, 3, 2, -1}},
        {"two identical ethyl groups", {8, 6, 6}, {0, 1, 1}, NO_RECORD},
        {"ethyl and propyl", {8, 6, 6}, {0, 1, 2}, {1, 4, 2, -1}},
        // No automorphism exchanges an atom with an implicit hydrogen, so the symmetry test
        // keeps this centre.
        {"explicit hydrogen beside the implicit one", {8, 6, 1}, {0, 1, 0}, {1, 4, 2, -1}},
        {"two identical methyl groups", {8, 6, 6}, {0, 0, 0}, NO_RECORD},
        {"two ethyl groups and a propyl", {6, 6, 6, 8}, {1, 1, 2, 0}, NO_RECORD},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        drawTetrahedral(mol, c.elements, c.chains);
        StereocentersOptions options;
        mol.stereocenters.buildFrom3dCoordinates(mol, options);
        if (c.pyramid.empty())
        {
            EXPECT_FALSE(mol.stereocenters.exists(0)) << c.name;
            continue;
        }
        ASSERT_TRUE(mol.stereocenters.exists(0)) << c.name;
        EXPECT_EQ(4, mol.stereocenters.getType(0));
        // A centre read from coordinates is type 4 in group 0, not in group 1 as after the wedge
        // build.
        EXPECT_EQ(0, mol.stereocenters.getGroup(0));
        EXPECT_TRUE(sameConfiguration(c.pyramid.data(), mol.stereocenters.getPyramid(0)))
            << c.name << ": " << ::testing::PrintToString(pyramidOf(mol.stereocenters.getPyramid(0)));
    }
}

TEST(StereocenterBuild3d, FlatOrQueryMoleculesKeepTheirRecords)
{
    for (bool query : {false, true})
    {
        ToyMolecule mol;
        mol.query = query;
        drawTetrahedral(mol, {6, 7, 8, 9}, {0, 0, 0, 0});
        // Each pass tests one reason to leave the store alone: the ordinary molecule is flattened,
        // while the query keeps its full 3D shape.
        if (!query)
            for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
            {
                Vec3f p = mol.getAtomXyz(atom);
                p.z = 0;
                mol.setAtomXyz(atom, p);
            }
        const int pyramid[4] = {1, 2, 3, 4};
        // Type 2 and group 7 are values the 3D build does not assign, so a record that was
        // replaced would show up in the type check below.
        mol.stereocenters.add(mol, 0, 2, 7, pyramid);
        StereocentersOptions options;
        mol.stereocenters.buildFrom3dCoordinates(mol, options);
        ASSERT_TRUE(mol.stereocenters.exists(0)) << query;
        EXPECT_EQ(2, mol.stereocenters.getType(0));
        EXPECT_EQ(pyramidOf(pyramid), pyramidOf(mol.stereocenters.getPyramid(0)));
    }
}

TEST(StereocenterBuild3d, SymmetryDecidesPseudoAsymmetricCentres)
{
    // C0 bears O1 and two branches C2(N3, C4) and C5(N6, C7), each a centre itself. With
    // equal branch configurations the swap of the branches inverts C0 only; with opposite
    // ones no symmetry keeps the branch centres, so C0 stays.
    struct Case
    {
        const char* name;
        std::vector<int> secondBranch;
        std::vector<int> kept;
    };
    // Exchanging the branches sends 2 to 5, 3 to 6 and 4 to 7, which turns [0, 3, 4, -1] into [0,
    // 6, 7, -1]. In the first row that is the record at atom 5, so the exchange is a symmetry, and
    // it turns [1, 2, 5, -1] at C0 into its mirror image. In the second row the exchange inverts
    // the branch centres and so does not count.
    const Case cases[] = {
        {"equal branches", {0, 6, 7, -1}, {2, 5}},
        {"mirror-image branches", {0, 7, 6, -1}, {0, 2, 5}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        for (int element : {6, 8, 6, 7, 6, 6, 7, 6})
            mol.addAtom(element);
        // The first element is written as a pair so that the type of the list can be deduced; the
        // plain braces after it are then converted to that type.
        for (auto bond : {std::make_pair(0, 1), {0, 2}, {0, 5}, {2, 3}, {2, 4}, {5, 6}, {5, 7}})
            mol.addBond(bond.first, bond.second, 1);
        const int centre[4] = {1, 2, 5, -1};
        const int branch[4] = {0, 3, 4, -1};
        mol.stereocenters.add(mol, 0, 4, 0, centre);
        mol.stereocenters.add(mol, 2, 4, 0, branch);
        mol.stereocenters.add(mol, 5, 4, 0, c.secondBranch.data());
        static_cast<Geometry&>(mol.stereocenters)._removeSymmetricCenters(mol);
        std::vector<int> kept;
        for (int i = mol.stereocenters.begin(); i != mol.stereocenters.end(); i = mol.stereocenters.next(i))
            kept.push_back(mol.stereocenters.getAtomIndex(i));
        EXPECT_EQ(c.kept, kept) << c.name;
    }
}

// ---------------------------------------------------------------- substructure checks

TEST(StereocenterChecks, GroupsAcrossAMapping)
{
    // Two centres 0 and 4, each with neighbours (C, N, O) drawn as stars.
    auto makePair = [](ToyMolecule& mol) {
        // Gives centre 0 with neighbours 1 to 3 and centre 4 with neighbours 5 to 7. Query and
        // target are built alike, which is why the identity mapping below fits both.
        for (int k = 0; k < 2; k++)
        {
            const int centre = mol.addAtom(6);
            for (int element : {6, 7, 8})
                mol.addBond(centre, mol.addAtom(element), 1);
        }
    };
    // The mirrored records exchange the first two entries, a single swap, and so describe the
    // opposite configuration of the same atoms.
    const int kept0[4] = {1, 2, 3, -1};
    const int mirrored0[4] = {2, 1, 3, -1};
    const int kept4[4] = {5, 6, 7, -1};
    const int mirrored4[4] = {6, 5, 7, -1};

    struct Side
    {
        // 0 means no record is added. In the rows 1 is an any centre, 2 an and-group, 3 an
        // or-group and 4 an absolute centre.
        int type;
        int group;
        bool mirrored;
    };
    struct Case
    {
        const char* name;
        Side query[2];
        Side target[2];
        bool matches;
    };
    // An and-group in the query may match mirrored, but as a unit: both centres kept or both
    // inverted, never one of each. Its centres may not be spread over two target groups, though
    // the group number may differ, as 1 against 3 does in the second row. Two absolute target
    // centres satisfy it, while an or-group in the query is not met by an and-group.
    const Case cases[] = {
        {"and-group, one kept one mirrored", {{2, 1, false}, {2, 1, false}}, {{2, 3, false}, {2, 3, true}}, false},
        {"and-group, both mirrored", {{2, 1, false}, {2, 1, false}}, {{2, 3, true}, {2, 3, true}}, true},
        {"and-group onto and- and or-group", {{2, 1, false}, {2, 1, false}}, {{2, 3, false}, {3, 3, false}}, false},
        {"and-group onto two abs", {{2, 1, false}, {2, 1, false}}, {{4, 0, false}, {4, 0, false}}, true},
        {"and-group onto two and-groups", {{2, 1, false}, {2, 1, false}}, {{2, 1, false}, {2, 2, false}}, false},
        {"or-group onto and-group", {{3, 1, false}, {0, 0, false}}, {{2, 1, false}, {0, 0, false}}, false},
        {"abs mirrored", {{4, 0, false}, {0, 0, false}}, {{4, 0, true}, {0, 0, false}}, false},
        {"abs onto a plain atom", {{4, 0, false}, {0, 0, false}}, {{0, 0, false}, {0, 0, false}}, false},
        {"any is never checked", {{1, 0, false}, {0, 0, false}}, {{4, 0, true}, {0, 0, false}}, true},
    };
    const int identity[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (const Case& c : cases)
    {
        ToyMolecule query, target;
        makePair(query);
        makePair(target);
        for (int k = 0; k < 2; k++)
        {
            // The centres sit at atoms 0 and 4, so side k of a row belongs to atom k * 4.
            const int atom = k * 4;
            if (c.query[k].type != 0)
                query.stereocenters.add(query, atom, c.query[k].type, c.query[k].group, k == 0 ? kept0 : kept4);
            if (c.target[k].type != 0)
            {
                const int* p = c.target[k].mirrored ? (k == 0 ? mirrored0 : mirrored4) : (k == 0 ? kept0 : kept4);
                target.stereocenters.add(target, atom, c.target[k].type, c.target[k].group, p);
            }
        }
        EXPECT_EQ(c.matches, MoleculeStereocenters::checkSub(query, target, identity, false, nullptr)) << c.name;
    }
}

TEST(StereocenterChecks, PyramidMappingFillsImplicitHydrogens)
{
    // Query centre with an implicit hydrogen; target centre with four heavy neighbours.
    ToyMolecule query, target;
    query.addAtom(6);
    for (int element : {6, 7, 8})
        query.addBond(0, query.addAtom(element), 1);
    target.addAtom(6);
    for (int element : {6, 7, 8, 9})
        target.addBond(0, target.addAtom(element), 1);
    const int q[4] = {1, 2, 3, -1};
    const int t[4] = {4, 1, 2, 3};
    query.stereocenters.add(query, 0, 4, 0, q);
    target.stereocenters.add(target, 0, 4, 0, t);
    const int mapping[4] = {0, 1, 2, 3};
    int out[4];
    MoleculeStereocenters::getPyramidMapping(query, target, 0, mapping, out);
    // Each slot gives the position in the target's pyramid of the mapped neighbour: atoms 1, 2 and
    // 3 are at positions 1, 2 and 3 of [4, 1, 2, 3]. The query's -1 takes the position left over,
    // 0, where the target has its fourth neighbour. The extra parentheses keep the macro from
    // splitting the braces at the commas.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), pyramidOf(out));

    Array<int> ranks;
    for (int v : {5, 1, 3})
        ranks.push(v);
    const int three[3] = {0, 1, 2};
    const int reversed[3] = {0, 2, 1};
    const int outside[3] = {0, 1, -1};
    // Looked up in ranks, 0, 1, 2 gives 5, 1, 3 with two pairs out of order, an even number. The
    // reversed list gives 5, 3, 1 with three, so it counts as inverted. An entry of -1 has no rank
    // and makes the answer false.
    EXPECT_TRUE(MoleculeStereocenters::isPyramidMappingRigid(three, 3, ranks));
    EXPECT_FALSE(MoleculeStereocenters::isPyramidMappingRigid(reversed, 3, ranks));
    EXPECT_FALSE(MoleculeStereocenters::isPyramidMappingRigid(outside, 3, ranks));
}

// Inside an aromatic ring phosphorus and sulfur stay tetrahedral (cyclophosphazenes,
// thiophenium salts, phospholes); carbon and nitrogen there are planar. An aromatic ring
// bond counts as double or single, as a Kekule structure may make it.
TEST(StereocenterChecks, OnlyPhosphorusAndSulfurCanBeAromaticCentres)
{
    struct Case
    {
        const char* name;
        int element;
        int charge;
        std::vector<int> neighbourOrders;
        bool possible;
        bool lonePair;
    };
    // Order 4 stands for the aromatic bonds. Phosphorus with 4, 4, 1, 1 can be read as one double
    // and three single bonds, which leaves no lone pair, while 4, 4, 1 as three single bonds
    // leaves one. A positive charge on that three-neighbour phosphorus takes the lone pair away,
    // and the centre with it.
    const Case cases[] = {
        {"cyclophosphazene phosphorus", 15, 0, {4, 4, 1, 1}, true, false},
        {"phosphole phosphorus", 15, 0, {4, 4, 1}, true, true},
        {"thiophenium sulfur", 16, 1, {4, 4, 1}, true, true},
        {"thiophene oxide sulfur", 16, 0, {4, 4, 2}, true, true},
        {"three-neighbour phosphonium", 15, 1, {4, 4, 1}, false, false},
        {"sulfur with a triple bond", 16, 0, {4, 4, 3}, false, false},
        {"ring carbon", 6, 0, {4, 4, 1}, false, false},
        {"ring carbon, four neighbours", 6, 0, {4, 4, 1, 1}, false, false},
        {"pyridinium nitrogen", 7, 1, {4, 4, 1}, false, false},
        {"pyrrole nitrogen", 7, 0, {4, 4, 1}, false, false},
        {"ring silicon", 14, 0, {4, 4, 1, 1}, false, false},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        const int centre = mol.addAtom(c.element);
        mol.setCharge(centre, c.charge);
        // The neighbours are separate carbons and no ring is closed, so the verdict rests on the
        // element, the charge and the bond orders around the centre.
        for (int order : c.neighbourOrders)
            mol.addBond(centre, mol.addAtom(6), order);
        // Starting implicitH at true shows that the call really writes it, and the check below
        // expects that even in rows where the atom is no possible centre.
        bool implicitH = true, lonePair = false;
        EXPECT_EQ(c.possible, mol.stereocenters.isPossibleStereocenter(mol, centre, &implicitH, &lonePair)) << c.name;
        EXPECT_FALSE(implicitH) << c.name;
        EXPECT_EQ(c.lonePair, lonePair) << c.name;
    }
}

// ---------------------------------------------------------------- upkeep of broken centres

TEST(StereocenterUpkeep, QueryCentreLosingAHeavyNeighbourIsDropped)
{
    struct Case
    {
        const char* name;
        int lostElement;
        std::vector<int> pyramid; // NO_RECORD: dropped
    };
    // Losing a hydrogen or the element 121 site leaves the record with an empty side. After losing
    // a carbon, a query centre with an open side would no longer say the same thing, so its record
    // goes.
    const Case cases[] = {
        {"query loses a carbon", 6, NO_RECORD},
        {"query loses a hydrogen", 1, {1, 2, 3, -1}},
        {"query loses an R-site", 121, {1, 2, 3, -1}},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        mol.query = true;
        mol.addAtom(6);
        for (int element : {6, 7, 8, c.lostElement})
            mol.addBond(0, mol.addAtom(element), 1);
        const int pyramid[4] = {1, 2, 3, 4};
        mol.stereocenters.add(mol, 0, 4, 1, pyramid);
        Array<int> removed;
        // Atom 4 is the fourth neighbour, the one whose element changes from row to row. The test
        // does not delete it from the molecule, so its element can still be looked up during the
        // call.
        removed.push(4);
        mol.stereocenters.removeAtoms(mol, removed);
        if (c.pyramid.empty())
        {
            EXPECT_FALSE(mol.stereocenters.exists(0)) << c.name;
            continue;
        }
        ASSERT_TRUE(mol.stereocenters.exists(0)) << c.name;
        // Compared literally: the lost atom's slot turns into -1 in place and the other three
        // entries keep their order, so the configuration is unchanged.
        EXPECT_EQ(c.pyramid, pyramidOf(mol.stereocenters.getPyramid(0))) << c.name;
    }
}
