// Lays out every molecule of nci-5k from SMILES and measures the drawings. Always: no
// failure, finite coordinates, the same coordinates in a second run. The quality shares
// (bond lengths, close atoms, crossings, stereo, straight sp centres) are reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "layout/molecule_layout.h"
#include "layout_metric_set.h"
#include "layout_metrics.h"
#include "molecule/molecule.h"

using namespace velmor;
using namespace velmor::layout_metric_set;

TEST(MoleculeLayoutMetrics, LaysOutTheNciSetDeterministicallyWithFiniteCoordinates)
{
    const std::vector<Record> set = readSet("nci-5k.smi");
    // Without this check a missing or truncated set could pass with the loop hardly running.
    ASSERT_GT(set.size(), 1000u);

    Metric bond_length{"bond length outside [0.9, 1.1] (no cage)"};
    Metric close_atoms{"non-bonded atoms closer than 0.5"};
    Metric crossings{"crossing bonds (cyclomatic number <= 4)"};
    Metric cis_trans{"cis/trans against the stored parity"};
    Metric sp_centres{"sp centre off 180 by more than 1 degree"};
    int laid_out = 0;

    for (const Record& r : set)
    {
        Molecule first, second;
        const std::string id = r.id + " " + r.smiles;
        bool loaded = false;
        // A record that does not load is skipped and stays out of the total, whereas an exception
        // ends the whole test, before the report is printed.
        ASSERT_NO_THROW(loaded = layOutTwice(r.smiles, false, first, second)) << id;
        if (!loaded)
            continue;
        laid_out++;
        ASSERT_TRUE(layout_metrics::allFinite(first)) << id;
        // The coordinates are compared exactly, without a tolerance, so any dependence on
        // addresses or leftover state shows up.
        ASSERT_EQ(coordinates(first), coordinates(second)) << id;

        // Cages are excused from the bond length and crossing measures, since a flat drawing
        // cannot satisfy them. The other three measures still apply to cages.
        const bool cage = !layout_metrics::isPlanarCandidate(first);
        if (!cage && !layout_metrics::bondLengthsWithin(first, 0.9f, 1.1f))
            bond_length.fail(id);
        if (layout_metrics::hasCloseAtoms(first, 0.5f, false))
            close_atoms.fail(id);
        if (!cage && layout_metrics::hasCrossingBonds(first))
            crossings.fail(id);
        if (layout_metrics::wrongCisTrans(first) > 0)
            cis_trans.fail(id);
        if (layout_metrics::bentSpCentres(first, 1.0f) > 0)
            sp_centres.fail(id);
    }

    std::printf("laid out %d molecules\n", laid_out);
    for (const Metric* m : {&bond_length, &close_atoms, &crossings, &cis_trans, &sp_centres})
    {
        // Shares are taken of the molecules laid out, so 10 failures in 4000 print as 0.25%. They
        // are printed without a limit being asserted.
        std::printf("%-45s %5d (%.2f%%)\n", m->name, m->failures, 100.0 * m->failures / laid_out);
        m->printFirst();
    }
}
