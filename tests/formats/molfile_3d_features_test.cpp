// "$3D" feature lines of V2000 query Molfiles: every feature code read into the query's 3D
// constraints (ids 1-based in the file, 0-based after the atoms' points), the fixed-atom
// list, the errors, and a read query checked against targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molfile_loader.h"
#include "molecule/molecule.h"
#include "search/molecule_3d_constraints.h"
#include "search/molecule_3d_constraints_checker.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using C = Molecule3dConstraints;

    // A chain of n carbons 1.5 apart on the x axis, then the property lines.
    std::string molfile(int n, const std::vector<std::string>& props)
    {
        char line[128];
        // V2000 counts sit in columns of three characters, hence %3d. For n = 5 the line starts
        // with "  5  4": a chain has one bond fewer than atoms.
        std::snprintf(line, sizeof(line), "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", n, n - 1);
        // Three header lines, the last one blank, so the counts line comes fourth as the format
        // requires.
        std::string text = "query\n  program\n\n";
        text += line;
        for (int i = 0; i < n; i++)
        {
            // Coordinates take ten columns each with four decimals; atom i lies at x = 1.5 * i,
            // for example 3.0000 for the third atom.
            std::snprintf(line, sizeof(line), "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0\n",
                          1.5 * i, 0.0, 0.0);
            text += line;
        }
        // Atom numbers in the file start at 1, so the bonds run 1-2, 2-3 up to (n-1)-n. A single
        // atom gets no bond line.
        for (int i = 1; i < n; i++)
        {
            std::snprintf(line, sizeof(line), "%3d%3d  1  0  0  0  0\n", i, i + 1);
            text += line;
        }
        // Property lines go in unaltered between the bonds and "M  END". The tests are therefore
        // responsible for exact columns and may also write lines that are too short.
        for (const std::string& p : props)
            text += p + "\n";
        return text + "M  END\n";
    }

    // Lets exceptions through: readFeatures turns them into text, and the short-line test inspects
    // what q holds after one. The caller's text has to outlive the call because the scanner is
    // built from its pointer.
    void loadQuery(const std::string& text, QueryMolecule& q)
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.loadQueryMolecule(q);
    }

    // Brackets make an empty list visible as "[]", which the sphere without allowed atoms relies
    // on.
    std::string list(const Array<int>& values)
    {
        std::string out = "[";
        for (int k = 0; k < values.size(); k++)
            out += (k ? "," : "") + std::to_string(values[k]);
        return out + "]";
    }

    std::string num(float v)
    {
        char buf[32];
        // Eight significant digits hide the rounding of a float such as 0.1, which nine digits
        // would show as 0.100000001, yet still tell close angles apart.
        std::snprintf(buf, sizeof(buf), "%.8g", v);
        return buf;
    }

    // Takes a vector by value so that describe() can pass a braced list of ids. Without brackets,
    // fixed ids look different from the variable lists printed by list().
    std::string ids(std::vector<int> values)
    {
        std::string out;
        for (size_t k = 0; k < values.size(); k++)
            out += (k ? "," : "") + std::to_string(values[k]);
        return out;
    }

    // The class name, its ids and its numbers.
    std::string describe(const C::Base& b)
    {
        // The type tag selects the class for each static_cast below, so tag and class must be kept
        // in step; a mismatched pair would be undefined behaviour.
        switch (b.type)
        {
        case C::POINT_BY_ATOM:
            return "PointByAtom " + std::to_string(static_cast<const C::PointByAtom&>(b).atomIdx);
        case C::POINT_BY_DISTANCE: {
            const auto& c = static_cast<const C::PointByDistance&>(b);
            return "PointByDistance " + ids({c.begId, c.endId}) + " " + num(c.distance);
        }
        case C::POINT_BY_PERCENTAGE: {
            const auto& c = static_cast<const C::PointByPercentage&>(b);
            return "PointByPercentage " + ids({c.begId, c.endId}) + " " + num(c.percentage);
        }
        // The distance keeps its sign: the table has a row with -2.
        case C::POINT_BY_NORMALE: {
            const auto& c = static_cast<const C::PointByNormale&>(b);
            return "PointByNormale " + ids({c.orgId, c.normId}) + " " + num(c.distance);
        }
        case C::CENTROID:
            return "Centroid " + list(static_cast<const C::Centroid&>(b).pointIds);
        case C::NORMALE: {
            const auto& c = static_cast<const C::Normale&>(b);
            return "Normale " + ids({c.pointId, c.planeId});
        }
        // The deviation is printed ahead of the points, the same order as in the file, where it
        // stands on the count line and the ids follow on the next.
        case C::BEST_FIT_LINE: {
            const auto& c = static_cast<const C::BestFitLine&>(b);
            return "BestFitLine " + num(c.maxDeviation) + " " + list(c.pointIds);
        }
        case C::BEST_FIT_PLANE: {
            const auto& c = static_cast<const C::BestFitPlane&>(b);
            return "BestFitPlane " + num(c.maxDeviation) + " " + list(c.pointIds);
        }
        case C::PLANE_BY_POINT: {
            const auto& c = static_cast<const C::PlaneByPoint&>(b);
            return "PlaneByPoint " + ids({c.pointId, c.lineId});
        }
        // Both angle bounds print in radians, as stored. A row with 90 and 120 degrees gives
        // 1.5707964 and 2.0943952.
        case C::ANGLE_BY_POINTS: {
            const auto& c = static_cast<const C::AngleByPoints&>(b);
            return "AngleByPoints " + ids({c.point1, c.point2, c.point3}) + " " + num(c.bottom) + " " + num(c.top);
        }
        case C::ANGLE_BY_LINES: {
            const auto& c = static_cast<const C::AngleByLines&>(b);
            return "AngleByLines " + ids({c.line1, c.line2}) + " " + num(c.bottom) + " " + num(c.top);
        }
        case C::ANGLE_BY_PLANES: {
            const auto& c = static_cast<const C::AngleByPlanes&>(b);
            return "AngleByPlanes " + ids({c.plane1, c.plane2}) + " " + num(c.bottom) + " " + num(c.top);
        }
        // A lower bound may be negative here: -30 degrees comes out as -0.52359879.
        case C::ANGLE_DIHEDRAL: {
            const auto& c = static_cast<const C::AngleDihedral&>(b);
            return "AngleDihedral " + ids({c.point1, c.point2, c.point3, c.point4}) + " " + num(c.bottom) + " " +
                   num(c.top);
        }
        case C::DISTANCE_BY_POINTS: {
            const auto& c = static_cast<const C::DistanceByPoints&>(b);
            return "DistanceByPoints " + ids({c.begId, c.endId}) + " " + num(c.bottom) + " " + num(c.top);
        }
        case C::DISTANCE_BY_LINE: {
            const auto& c = static_cast<const C::DistanceByLine&>(b);
            return "DistanceByLine " + ids({c.pointId, c.lineId}) + " " + num(c.bottom) + " " + num(c.top);
        }
        case C::DISTANCE_BY_PLANE: {
            const auto& c = static_cast<const C::DistanceByPlane&>(b);
            return "DistanceByPlane " + ids({c.pointId, c.planeId}) + " " + num(c.bottom) + " " + num(c.top);
        }
        // The centre is a point id, which may belong to an earlier feature or an atom, while the
        // allowed atoms are atom indices. The loader checks the latter against the molecule when
        // reading.
        case C::EXCLUSION_SPHERE: {
            const auto& c = static_cast<const C::ExclusionSphere&>(b);
            return "ExclusionSphere " + std::to_string(c.centerId) + " " + num(c.radius) + " " +
                   (c.allowUnconnected ? "unconnected" : "connected") + " " + list(c.allowedAtoms);
        }
        // A type without a case of its own yields text that matches no row, so it fails the
        // comparison and shows its number.
        default:
            return "kind " + std::to_string(b.type);
        }
    }

    // Entries after the atoms' points, "; "-separated, then " | fixed" and the fixed atoms;
    // or the error.
    std::string readFeatures(int atoms, const std::vector<std::string>& props)
    {
        // Reads the features into a fresh query and writes the result as one string. Errors come
        // back through the same string, so a table row needs a single expected text for either
        // outcome.
        QueryMolecule q;
        std::string text;
        try
        {
            loadQuery(molfile(atoms, props), q);
        }
        catch (Exception& e)
        {
            // Drops whatever was added before the failure; the short-line test looks at that
            // separately.
            return e.message();
        }
        const C& constraints = q.constraints_3d;
        for (int id = constraints.begin(); id != constraints.end(); id++)
        {
            // Atom points take the ids 0 to atoms - 1, so the first feature gets the id equal to
            // the atom count. With 3 atoms that is 3, which the file would call 4.
            if (id < atoms)
            {
                // The atoms come first, in order.
                EXPECT_EQ("PointByAtom " + std::to_string(id), describe(constraints.at(id)));
                // Atom points are checked but not printed, which keeps the expected texts down to
                // the features.
                continue;
            }
            text += (text.empty() ? "" : "; ") + std::to_string(id) + ":" + describe(constraints.at(id));
        }
        // Fixed atoms live in a list of their own and use up no id. The blank before the bar is
        // there even when no feature precedes it, hence " | fixed [0,2]" in the table.
        if (q.fixed_atoms_3d.size() > 0)
            text += " | fixed " + list(q.fixed_atoms_3d);
        return text;
    }

    struct Case
    {
        const char* name;
        int atoms;
        // The lines after the bonds, one string each and without line feeds, which molfile() adds.
        std::vector<std::string> props;
        // Either the printed features or the complete error message; an empty string stands for
        // neither features nor fixed atoms.
        const char* expected;
    };

    // The first line of each row announces the number of features. Every feature then starts with
    // a code in the three columns after "$3D", followed by its data lines, with ids in three
    // columns and numbers in ten. "M  $3D  1  2    1.2500" under code -1 becomes "0,1 1.25". In
    // FirstFeatureFollowsTheAtoms the centroid is id 5 with five atoms, so later lines name it as
    // 6 and it prints as 5.
    const Case CASES[] = {
        {"PointByDistance", 5, {"M  $3D  1", "M  $3D -1", "M  $3D  1  2    1.2500"}, "5:PointByDistance 0,1 1.25"},
        {"PointByPercentage", 5, {"M  $3D  1", "M  $3D -2", "M  $3D  2  5    0.2500"},
         "5:PointByPercentage 1,4 0.25"},
        {"PointByNormale", 3, {"M  $3D  1", "M  $3D -3", "M  $3D  3  4   -2.0000"}, "3:PointByNormale 2,3 -2"},
        {"BestFitLine", 4, {"M  $3D  1", "M  $3D -4", "M  $3D  3    0.1000", "M  $3D  1  2  4"},
         "4:BestFitLine 0.1 [0,1,3]"},
        {"BestFitPlane", 4, {"M  $3D  1", "M  $3D -5", "M  $3D  4    0.0000", "M  $3D  1  2  3  4"},
         "4:BestFitPlane 0 [0,1,2,3]"},
        {"PlaneByPoint", 3, {"M  $3D  1", "M  $3D -6", "M  $3D  1  2"}, "3:PlaneByPoint 0,1"},
        {"Centroid", 3, {"M  $3D  1", "M  $3D -7", "M  $3D  3", "M  $3D  1  2  3"}, "3:Centroid [0,1,2]"},
        {"Normale", 3, {"M  $3D  1", "M  $3D -8", "M  $3D  1  4"}, "3:Normale 0,3"},
        {"DistanceByPoints", 3, {"M  $3D  1", "M  $3D -9", "M  $3D  1  3    1.0000    2.5000"},
         "3:DistanceByPoints 0,2 1 2.5"},
        {"DistanceByLine", 3, {"M  $3D  1", "M  $3D-10", "M  $3D  1  4    0.0000    0.5000"},
         "3:DistanceByLine 0,3 0 0.5"},
        {"DistanceByPlane", 3, {"M  $3D  1", "M  $3D-11", "M  $3D  2  4    0.5000    1.5000"},
         "3:DistanceByPlane 1,3 0.5 1.5"},
        // Degrees in the file, radians in the list (through double).
        {"AngleByPointsInRadians", 3, {"M  $3D  1", "M  $3D-12", "M  $3D  1  2  3   90.0000  120.0000"},
         "3:AngleByPoints 0,1,2 1.5707964 2.0943952"},
        {"AngleByLines", 3, {"M  $3D  1", "M  $3D-13", "M  $3D  4  5    0.0000   10.0000"},
         "3:AngleByLines 3,4 0 0.17453292"},
        {"AngleByPlanes", 3, {"M  $3D  1", "M  $3D-14", "M  $3D  4  5   80.0000  100.0000"},
         "3:AngleByPlanes 3,4 1.3962634 1.7453293"},
        {"AngleDihedral", 4, {"M  $3D  1", "M  $3D-15", "M  $3D  1  2  3  4  -30.0000  180.0000"},
         "4:AngleDihedral 0,1,2,3 -0.52359879 3.1415927"},
        {"ExclusionSphere", 3, {"M  $3D  1", "M  $3D-16", "M  $3D  4  0  2    1.5000", "M  $3D  1  3"},
         "3:ExclusionSphere 3 1.5 connected [0,2]"},
        // Any flag but 0 lets atoms without bonds inside; a count of 0 reads no third line.
        {"ExclusionSphereFlagAndNoAtoms", 3,
         {"M  $3D  2", "M  $3D-16", "M  $3D  2  2  0    3.0000", "M  $3D -9", "M  $3D  1  2    0.0000    1.0000"},
         "3:ExclusionSphere 1 3 unconnected []; 4:DistanceByPoints 0,1 0 1"},
        {"FixedAtomsAddNoConstraint", 4, {"M  $3D  1", "M  $3D-17", "M  $3D  2", "M  $3D  1  3"}, " | fixed [0,2]"},
        // A count of 0 still takes its third line.
        {"FixedAtomsWithCountZeroTakeTheirLine", 3,
         {"M  $3D  2", "M  $3D-17", "M  $3D  0", "M  $3D", "M  $3D -6", "M  $3D  1  2"}, "3:PlaneByPoint 0,1"},
        {"FirstFeatureFollowsTheAtoms", 5,
         {"M  $3D  3", "M  $3D -7", "M  $3D  2", "M  $3D  1  5", "M  $3D -9", "M  $3D  6  3    0.0000    1.0000",
          "M  $3D -4", "M  $3D  2    0.0000", "M  $3D  6  7"},
         "5:Centroid [0,4]; 6:DistanceByPoints 5,2 0 1; 7:BestFitLine 0 [5,6]"},
        {"NoFeatureNoConstraints", 3, {"M  $3D  0"}, ""},
        // Ids may name later features (or none): they are checked when the query is used.
        {"IdsAreNotCheckedWhenRead", 3, {"M  $3D  1", "M  $3D -9", "M  $3D  1 99    0.0000    1.0000"},
         "3:DistanceByPoints 0,98 0 1"},
        // Errors.
        {"MoreFeaturesThanAnnounced", 3, {"M  $3D  1", "M  $3D -6", "M  $3D  1  2", "M  $3D -6", "M  $3D  1  2"},
         "molfile loader: 3D feature unexpected"},
        {"BestFitLineOfOnePoint", 3, {"M  $3D  1", "M  $3D -4", "M  $3D  1    0.0000", "M  $3D  1"},
         "molfile loader: invalid points amount in M $3D-4 feature"},
        {"BestFitPlaneOfTwoPoints", 3, {"M  $3D  1", "M  $3D -5", "M  $3D  2    0.0000", "M  $3D  1  2"},
         "molfile loader: invalid points amount in M $3D-5 feature"},
        {"CentroidOfNoPoint", 3, {"M  $3D  1", "M  $3D -7", "M  $3D  0", "M  $3D"},
         "molfile loader: invalid amount of points for centroid: 0"},
        {"CentroidOfMinusOnePoint", 3, {"M  $3D  1", "M  $3D -7", "M  $3D -1", "M  $3D"},
         "molfile loader: invalid amount of points for centroid: -1"},
        {"UnknownCode", 3, {"M  $3D  1", "M  $3D-18"}, "molfile loader: unknown 3D feature in createFromMolfile: -18"},
        {"PositiveCode", 3, {"M  $3D  1", "M  $3D  5"}, "molfile loader: unknown 3D feature in createFromMolfile: 5"},
        {"SphereAtomOutsideTheMolecule", 3, {"M  $3D  1", "M  $3D-16", "M  $3D  1  0  1    1.0000", "M  $3D  4"},
         "molfile loader: M  $3D refers to atom 4, which is outside 1..3"},
        {"FixedAtomOutsideTheMolecule", 3, {"M  $3D  1", "M  $3D-17", "M  $3D  1", "M  $3D  0"},
         "molfile loader: M  $3D refers to atom 0, which is outside 1..3"},
    };
}

TEST(Molfile3dFeatures, ReadsFeaturesIntoConstraints)
{
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(c.name);
        // The left side is a char pointer and the right a std::string, so this compares the
        // characters and prints both texts on failure.
        EXPECT_EQ(c.expected, readFeatures(c.atoms, c.props));
    }
}

// A line that ends before its fields is the stream's error; what was added before stays.
TEST(Molfile3dFeatures, ShortLineFailsAndKeepsEarlierFeatures)
{
    // Declared outside the call that throws, so that its contents can be examined afterwards.
    QueryMolecule q;
    // Two features are announced. The plane is complete, but the distance line stops after 1.0000,
    // where a second bound in ten more columns is due.
    const std::string text =
        molfile(3, {"M  $3D  2", "M  $3D -6", "M  $3D  1  2", "M  $3D -9", "M  $3D  1  2    1.0000"});
    EXPECT_THROW(loadQuery(text, q), Exception);
    // Three atom points and the plane make ids 0 to 3, so the end is 4 and the unfinished distance
    // has left no entry. An assertion is needed because at(3) below depends on it.
    ASSERT_EQ(4, q.constraints_3d.end());
    EXPECT_EQ("PlaneByPoint 0,1", describe(q.constraints_3d.at(3)));
}

TEST(Molfile3dFeatures, PlainMoleculesRefuseOrSkipFeatures)
{
    // The feature is well formed, so the outcome depends on the kind of molecule and the flag, not
    // on its contents.
    const std::string text = molfile(3, {"M  $3D  1", "M  $3D -9", "M  $3D  1  2    1.0000    2.0000"});
    struct Row
    {
        bool tolerate;
        const char* expected;
    };
    // Without the flag the load fails on the feature lines; with it they are passed over and the
    // three atoms are still read.
    const Row rows[] = {{false, "molfile loader: 3D features are allowed only for queries"}, {true, "3 atoms"}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.tolerate);
        Molecule mol;
        std::string result;
        try
        {
            BufferScanner scanner(text.c_str());
            MolfileLoader loader(scanner);
            // Has to be set before loadMolecule, which acts on it while reading the property
            // lines.
            loader.tolerate_query_features = r.tolerate;
            loader.loadMolecule(mol);
            // Written as text so that success and the error message can be compared with the same
            // field.
            result = std::to_string(mol.vertexCount()) + " atoms";
        }
        catch (Exception& e)
        {
            result = e.message();
        }
        EXPECT_EQ(r.expected, result);
    }
}

// A query file whose constraints ask for a 1.4-1.6 distance between its end atoms and keep
// every other target atom at least 1.0 from their midpoint; targets are checked with it.
TEST(Molfile3dFeatures, ReadQueryChecksTargets)
{
    std::ifstream file(testData("/molfile/3d/distance_and_sphere.mol"));
    // Stops the test if the data file cannot be opened, instead of handing empty text to the
    // loader.
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    QueryMolecule q;
    // The temporary string lives until the whole statement ends, so the scanner's pointer stays
    // valid throughout the load.
    loadQuery(text.str(), q);
    // Makes sure the file did bring constraints; otherwise the targets below would not be testing
    // them.
    ASSERT_TRUE(q.constraints_3d.haveConstraints());

    struct Target
    {
        const char* name;
        std::vector<Vec3f> atoms;
        const char* expected;
    };
    // The ends of the first target are 1.5 apart, inside 1.4-1.6, and its third atom lies 3 from
    // their midpoint at 0.75. The second has ends 1.8 apart, too far, with the third atom still
    // well clear. The third has a good distance again, but its last atom is just 0.5 from the
    // midpoint, below 1.0. Each failing target thus breaks one constraint alone.
    const Target targets[] = {
        {"Fits", {{0, 0, 0}, {1.5f, 0, 0}, {0.75f, 3, 0}}, "pass"},
        {"TooLong", {{0, 0, 0}, {1.8f, 0, 0}, {0.9f, 3, 0}}, "fail"},
        {"ThirdAtomInsideTheSphere", {{0, 0, 0}, {1.5f, 0, 0}, {0.75f, 0.5f, 0}}, "fail"},
    };
    for (const Target& t : targets)
    {
        SCOPED_TRACE(t.name);
        Molecule mol;
        // Carbons are added in list order, so the first two points become the atoms 0 and 1 named
        // in the mapping.
        for (const Vec3f& p : t.atoms)
            mol.setAtomXyz(mol.addAtom(6), p);
        // The bonds matter for the sphere: the third atom has one, so a flag that lets atoms
        // without bonds inside could not excuse it.
        mol.addBond(0, 1, 1);
        mol.addBond(1, 2, 1);
        // Maps the two query atoms to target atoms 0 and 1. Target atom 2 is left out of the
        // mapping, which makes it the one that the sphere has to keep away.
        const int mapping[] = {0, 1};
        Molecule3dConstraintsChecker checker(q.constraints_3d);
        EXPECT_EQ(t.expected, checker.check(mol, mapping) ? std::string("pass") : std::string("fail"));

        // Both marks start at 0, so a 1 afterwards can only come from the checker. This is tested
        // for the failing targets too, since marking does not depend on the result of check().
        int marks[] = {0, 0};
        checker.markUsedAtoms(marks, 1);
        EXPECT_EQ(1, marks[0]);
        EXPECT_EQ(1, marks[1]);
    }
}
