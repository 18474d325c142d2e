// Lays out every molecule of nci-5k from SMILES with the smart layout and measures the
// drawings. Always: no failure, finite coordinates, the same coordinates in a second run.
// The quality shares are reported, for molecules with a ring of ten or more atoms apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "layout/molecule_layout.h"
#include "layout_metric_set.h"
#include "layout_metrics.h"
#include "molecule/molecule.h"

using namespace velmor;
using namespace velmor::layout_metric_set;

namespace
{
    bool hasMacrocycle(Molecule& mol)
    {
        // Looks at the rings of the smallest ring set, not at the outline of a fused system:
        // naphthalene has ten atoms but two six-rings and does not count.
        for (int i = 0; i < mol.sssrCount(); i++)
            if (mol.sssrVertices(i).size() >= 10)
                return true;
        return false;
    }
}

TEST(SmartLayoutMetrics, LaysOutTheNciSetDeterministicallyWithFiniteCoordinates)
{
    const std::vector<Record> set = readSet("nci-5k.smi");
    ASSERT_GT(set.size(), 1000u);

    // These metrics only collect failures for the printed report; a bad drawing counted here does
    // not fail the test.
    Metric bond_length{"bond length outside [0.9, 1.1] (no cage)"};
    Metric close_atoms{"non-bonded atoms closer than 0.5"};
    Metric crossings{"crossing bonds (cyclomatic number <= 4)"};
    Metric cis_trans{"cis/trans against the stored parity"};
    Metric macro_lengths{"macrocycles: bond length outside [0.9, 1.1]"};
    Metric macro_close{"macrocycles: non-bonded atoms closer than 0.5"};
    int laid_out = 0;
    int macrocycles = 0;

    for (const Record& r : set)
    {
        Molecule first, second;
        const std::string id = r.id + " " + r.smiles;
        bool loaded = false;
        // The assignment sits inside the assertion so that an exception ends the test with the
        // molecule's id. A molecule that is not loaded is skipped and stays out of the totals.
        ASSERT_NO_THROW(loaded = layOutTwice(r.smiles, true, first, second)) << id;
        if (!loaded)
            continue;
        laid_out++;
        ASSERT_TRUE(layout_metrics::allFinite(first)) << id;
        // The coordinates are compared exactly, without a tolerance, so the slightest difference
        // between the two runs fails.
        ASSERT_EQ(coordinates(first), coordinates(second)) << id;

        const bool cage = !layout_metrics::isPlanarCandidate(first);
        // A cage passes the length check unmeasured and is left out of the crossings below, but
        // its contacts and cis/trans bonds still count.
        const bool lengths_ok = cage || layout_metrics::bondLengthsWithin(first, 0.9f, 1.1f);
        const bool close = layout_metrics::hasCloseAtoms(first, 0.5f, false);
        if (!lengths_ok)
            bond_length.fail(id);
        if (close)
            close_atoms.fail(id);
        if (!cage && layout_metrics::hasCrossingBonds(first))
            crossings.fail(id);
        if (layout_metrics::wrongCisTrans(first) > 0)
            cis_trans.fail(id);
        // A molecule with a large ring is counted here in addition to the general metrics, so the
        // two tables overlap.
        if (hasMacrocycle(first))
        {
            macrocycles++;
            if (!lengths_ok)
                macro_lengths.fail(id);
            if (close)
                macro_close.fail(id);
        }
    }

    std::printf("laid out %d molecules, %d with a macrocycle\n", laid_out, macrocycles);
    for (const Metric* m : {&bond_length, &close_atoms, &crossings, &cis_trans})
    {
        // The share is taken of every molecule laid out, including the cages that two of the
        // metrics pass over.
        std::printf("%-45s %5d (%.2f%%)\n", m->name, m->failures, 100.0 * m->failures / laid_out);
        m->printFirst();
    }
    for (const Metric* m : {&macro_lengths, &macro_close})
    {
        // Printed as a plain count, which needs no division and so also works when no macrocycle
        // was found.
        std::printf("%-45s %5d of %d\n", m->name, m->failures, macrocycles);
        m->printFirst();
    }
}
