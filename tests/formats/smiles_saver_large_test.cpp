// SmilesSaver on large ring-rich molecules: ladders, fused-ring chains and many rings open
// at once are written in about linear time and read back as the same graph. A quadratic
// writer shows by not finishing; no test here measures time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // The walk keeps about one ring open per rung, and ring numbers end at 99,999, so the
    // largest cases stay just below that.
#ifdef NDEBUG
    const int LADDER = 90000;
    const int FUSED_RINGS = 90000;
    const int WHEEL_RIM = 60000;
#else
    const int LADDER = 10000;
    const int FUSED_RINGS = 8000;
    const int WHEEL_RIM = 12000;
#endif

    // Two chains of n carbons, joined at every step-th position.
    void ladder(Molecule& mol, int n, int step)
    {
        for (int i = 0; i < 2 * n; i++)
            mol.addAtom(6);
        for (int i = 0; i + 1 < n; i++)
        {
            mol.addBond(2 * i, 2 * i + 2, 1);
            mol.addBond(2 * i + 1, 2 * i + 3, 1);
        }
        for (int i = 0; i < n; i += step)
            mol.addBond(2 * i, 2 * i + 1, 1);
    }

    // A hub bonded to every atom of a ring: every rim atom closes a ring on the hub, so
    // all those rings stay open until the walk comes round.
    void wheel(Molecule& mol, int rim)
    {
        const int hub = mol.addAtom(6);
        for (int i = 0; i < rim; i++)
            mol.addAtom(i % 5 == 0 ? 7 : 6);
        for (int i = 0; i < rim; i++)
        {
            mol.addBond(1 + i, 1 + (i + 1) % rim, 1);
            mol.addBond(hub, 1 + i, 1);
        }
    }

    struct Case
    {
        const char* name;
        std::function<void(Molecule&)> build;
    };

    TEST(SmilesSaverLargeTest, WritesLargeRingRichMoleculesThatReadBackAsTheSameGraph)
    {
        const std::vector<Case> cases = {
            {"ladder", [](Molecule& m) { ladder(m, LADDER, 1); }},
            {"fused six-rings", [](Molecule& m) { ladder(m, 2 * FUSED_RINGS + 1, 2); }},
            {"wheel", [](Molecule& m) { wheel(m, WHEEL_RIM); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Molecule mol;
            c.build(mol);
            std::string text;
            StringOutput out(text);
            SmilesSaver saver(out);
            saver.saveMolecule(mol);

            // Atoms numbered past 10,000 once passed for attachment points here.
            EXPECT_EQ(std::string::npos, text.find('*'));
            EXPECT_EQ(std::string::npos, text.find('|'));

            Molecule back;
            BufferScanner input(text.c_str());
            SmilesLoader loader(input);
            loader.loadMolecule(back);
            EXPECT_EQ(mol.vertexCount(), back.vertexCount());
            EXPECT_EQ(mol.edgeCount(), back.edgeCount());
            std::vector<int> degrees(8, 0);
            std::vector<int> backDegrees(8, 0);
            for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                degrees[std::min(mol.getVertex(v).degree(), 7)]++;
            for (int v = back.vertexBegin(); v != back.vertexEnd(); v = back.vertexNext(v))
                backDegrees[std::min(back.getVertex(v).degree(), 7)]++;
            EXPECT_EQ(degrees, backDegrees);
        }
    }
}
