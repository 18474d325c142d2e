// Stereocentres of Molfiles with 3D coordinates: wedges drawn on some centres leave the
// others to the coordinates, which give every centre they define, in the drawn centres'
// stereo type.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/buffer_scanner.h"
#include "formats/molfile_loader.h"
#include "formats_test_support.h"
#include "molecule/molecule.h"
#include "molecule/molecule_stereocenters.h"

using namespace velmor;

namespace
{
    using formats_test_support::canonicalSmiles;

    struct Atom3d
    {
        const char* symbol;
        float x, y, z;
    };

    struct Bond
    {
        int a, b;
        // Bond-block stereo column of the drawing with wedges: 1 wedge, 6 hash.
        int wedge;
    };

    // beta-D-glucopyranose as a chair (ring O5, C1..C5, then O1..O4, C6, O6), hydroxyls and
    // C6 equatorial. The wedges are those of the chair seen from above, on C2..C5 only:
    // the anomeric C1 is left to the coordinates.
    const Atom3d GLUCOSE_ATOMS[] = {
        {"O", 1.4500f, 0.0000f, -0.2500f},   {"C", 0.7250f, 1.2557f, 0.2500f},   {"C", -0.7250f, 1.2557f, -0.2500f},
        {"C", -1.4500f, 0.0000f, 0.2500f},   {"C", -0.7250f, -1.2557f, -0.2500f}, {"C", 0.7250f, -1.2557f, 0.2500f},
        {"O", 1.3971f, 2.4198f, -0.2219f},   {"O", -1.3971f, 2.4198f, 0.2219f},   {"O", -2.7942f, 0.0000f, -0.2219f},
        {"O", -1.3971f, -2.4198f, 0.2219f},  {"C", 1.3971f, -2.4198f, -0.2219f},  {"O", 2.5971f, -1.8198f, 0.2781f},
    };
    const Bond GLUCOSE_BONDS[] = {
        {1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0},  {5, 6, 0},  {6, 1, 0},
        {2, 7, 0}, {3, 8, 1}, {4, 9, 6}, {5, 10, 1}, {6, 11, 6}, {11, 12, 0},
    };

    // 1-chloro-1-fluoro-2-methylpropane, tetrahedral at both carbons; the hash on C-F gives
    // C1 the configuration of its coordinates. C2 bears two methyls: its coordinates make
    // it look like a centre that the symmetry does not allow.
    const Atom3d ISOPROPYL_ATOMS[] = {
        {"C", 0.0000f, 0.0000f, 0.0000f},   {"F", 0.8083f, 0.8083f, 0.8083f},   {"Cl", 0.9815f, -0.9815f, -0.9815f},
        {"C", -0.8660f, 0.8660f, -0.8660f}, {"C", -1.7321f, 0.0000f, -1.7321f}, {"C", -1.7321f, 1.7321f, 0.0000f},
    };
    const Bond ISOPROPYL_BONDS[] = {{1, 2, 6}, {1, 3, 0}, {1, 4, 0}, {4, 5, 0}, {4, 6, 0}};

    template <size_t A, size_t B>
    std::string molfile(const Atom3d (&atoms)[A], const Bond (&bonds)[B], bool wedges, int chiral)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "%3d%3d  0  0%3d  0  0  0  0  0999 V2000\n", static_cast<int>(A),
                      static_cast<int>(B), chiral);
        std::string text = "\n  test\n\n";
        text += line;
        for (const Atom3d& a : atoms)
        {
            std::snprintf(line, sizeof(line), "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", a.x, a.y,
                          a.z, a.symbol);
            text += line;
        }
        for (const Bond& b : bonds)
        {
            std::snprintf(line, sizeof(line), "%3d%3d  1%3d\n", b.a, b.b, wedges ? b.wedge : 0);
            text += line;
        }
        return text + "M  END\n";
    }

    struct Loaded
    {
        Molecule mol;
        std::string smiles;
    };

    void load(const std::string& text, Loaded& out, bool skip3d = false, int overrideType = 0)
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.skip_3d_stereocenters = skip3d;
        loader.abs_stereo_override = overrideType;
        loader.loadMolecule(out.mol);
        out.smiles = canonicalSmiles(out.mol);
    }

    const char* const GLUCOSE = "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O";
    const char* const GLUCOSE_WITHOUT_C1 = "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O";
}

TEST(Molfile3dStereoTest, CoordinatesGiveTheCentresTheWedgesLeaveOut)
{
    struct Case
    {
        const char* name;
        int chiral;
        bool skip3d;
        int overrideType;
        const char* smiles;
        int centres;
        int type;
        int group;
    };
    const Case cases[] = {
        {"chiral flag 1", 1, false, 0, GLUCOSE, 5, MoleculeStereocenters::ATOM_ABS, 1},
        {"chiral flag 0: one and-group", 0, false, 0, nullptr, 5, MoleculeStereocenters::ATOM_AND, 1},
        {"override to or-group", 1, false, MoleculeStereocenters::ATOM_OR, nullptr, 5, MoleculeStereocenters::ATOM_OR,
         1},
        {"3D centres skipped: the wedges alone", 1, true, 0, GLUCOSE_WITHOUT_C1, 4, MoleculeStereocenters::ATOM_ABS,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loaded wedged;
        load(molfile(GLUCOSE_ATOMS, GLUCOSE_BONDS, true, c.chiral), wedged, c.skip3d, c.overrideType);
        if (c.smiles != nullptr)
        {
            EXPECT_EQ(c.smiles, wedged.smiles);
        }
        ASSERT_EQ(c.centres, wedged.mol.stereocenters.size());
        for (int p = wedged.mol.stereocenters.begin(); p != wedged.mol.stereocenters.end();
             p = wedged.mol.stereocenters.next(p))
        {
            const int atom = wedged.mol.stereocenters.getAtomIndex(p);
            EXPECT_EQ(c.type, wedged.mol.stereocenters.getType(atom)) << atom;
            if (c.type != MoleculeStereocenters::ATOM_ABS)
            {
                EXPECT_EQ(c.group, wedged.mol.stereocenters.getGroup(atom)) << atom;
            }
        }
    }

    // The wedges agree with the chair: the coordinates alone give the same molecule.
    Loaded plain;
    load(molfile(GLUCOSE_ATOMS, GLUCOSE_BONDS, false, 1), plain);
    EXPECT_EQ(GLUCOSE, plain.smiles);
}

TEST(Molfile3dStereoTest, CoordinatesAddNoCentreThatSymmetryRules)
{
    for (const bool wedges : {true, false})
    {
        SCOPED_TRACE(wedges);
        Loaded loaded;
        load(molfile(ISOPROPYL_ATOMS, ISOPROPYL_BONDS, wedges, 1), loaded);
        EXPECT_EQ("CC(C)[C@H](F)Cl", loaded.smiles);
        EXPECT_EQ(1, loaded.mol.stereocenters.size());
        EXPECT_TRUE(loaded.mol.stereocenters.exists(0));
    }
}
